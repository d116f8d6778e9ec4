// The section cut's packets: which are recorded, in which queue and colour,
// with which stipple, and how they switch their clip plane off.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/gl/vertex_cache.h"
#include "graphics/classic/build_display_lists_traversal.h"
#include "graphics/classic/section_cut_packets.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/topology/section_plane_slice.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using testing::SceneTestModel;

// Every plane cuts the same square, with three troubleshooting points.
struct SquareSlice : CSectionPlaneSlice {
  explicit SquareSlice(CComponent* component) : CSectionPlaneSlice(component) {}
  void Build(CSectionPlane*) override {
    // The plane argument is ignored. The first list holds point pairs, which is why (1, 0, 0.5)
    // appears twice: four points make two segments, the four vertices the outline test expects.
    // The other two lists hold three points each, matching the three vertices of the fill and the
    // three troubleshooting points.
    SetCut({CPoint3d(0, 0, 0.5), CPoint3d(1, 0, 0.5), CPoint3d(1, 0, 0.5), CPoint3d(1, 1, 0.5)},
           {CPoint3d(0, 0, 0.5), CPoint3d(1, 0, 0.5), CPoint3d(1, 1, 0.5)},
           {CPoint3d(0, 0, 0.5), CPoint3d(1, 0, 0.5), CPoint3d(1, 1, 0.5)});
  }
  static CSectionPlaneSlice* Make(CComponent* component) { return new SquareSlice(component); }
};

// What one Record() call found. The packets stay in the fixture's sink, so these pointers must not
// be used after the next Record(), which clears it.
struct Recorded {
  std::vector<std::pair<int, SectionCutRenderPacket*>> lines;  // queue 6
  std::vector<std::pair<int, SectionFillRenderPacket*>> fills;  // queue, packet
};

// Sets up a model, its scene graph and a view, and swaps in SquareSlice so that vertex counts are
// known beforehand. Tests change the options or the planes, call Record() and look at the packets
// it returns.
class SectionCutDrawerTest : public ::testing::Test {
 protected:
  SectionCutDrawerTest() {
    // The factory is shared by the whole process, so the earlier one is kept for the destructor.
    // It is replaced before the graph gets its model, so that slices made from then on are
    // SquareSlices.
    previous_ = CSectionPlaneSlice::SetFactory(&SquareSlice::Make);
    options_ = m_.model.GetRenderingOptions();
    // Fill and edges both start switched on, so that a test can turn one off and see what
    // disappears.
    options_->SetSectionCutFilled(true);
    options_->SetSectionCutDrawEdges(true);
    graph_.SetModel(&m_.model);
    view_.SetViewportSize(800, 600);
    // The camera looks straight down from 300 units above the plane z = 0, which lies well inside
    // the near and far limits of 1 and 1000.
    view_.SetCameraLookAt(CPoint3d(15, 25, 300), CPoint3d(15, 25, 0), CUnitVector3d(0, 1, 0));
    view_.SetNearFar(1, 1000, true);
  }
  ~SectionCutDrawerTest() override {
    // The graph lets go of the model while both still exist. The earlier factory comes back last,
    // so that later tests in the same process do not get SquareSlices.
    graph_.SetModel(nullptr);
    CSectionPlaneSlice::SetFactory(previous_);
  }

  // The cut packets of the root's plane (their lines are the root cut's).
  Recorded Record() {
    // Without this, packets of an earlier call would remain and front() could return a stale one.
    sink_.ClearAll();
    graph_.BeginFrame(nullptr, &view_);
    BuildDisplayListsTraversal walk;
    walk.Start(&graph_, &sink_);
    graph_.Traverse(walk);
    // This must wait until the traversal is over. Tests call Record() repeatedly on one graph, and
    // each call has to leave the path's fade modes as it found them.
    graph_.GetInstancePath().PopFadeMode();
    Recorded out;
    // The faces come before the lines, so an outline wrongly put in a face queue would be at the
    // front of the list and fail the queue check.
    for (int queue : {PacketQueue::kOpaqueFaces, PacketQueue::kTransparentFaces, PacketQueue::kLines}) {
      RenderPacketQueue& q = sink_.GetQueue(queue);
      for (size_t i = 0; i < q.GetCount(); ++i) {
        // Packets of other kinds share these queues; both casts give null for them and they are
        // passed over.
        if (auto* cut = dynamic_cast<SectionCutRenderPacket*>(q.GetAt(i))) out.lines.push_back({queue, cut});
        if (auto* fill = dynamic_cast<SectionFillRenderPacket*>(q.GetAt(i))) out.fills.push_back({queue, fill});
      }
    }
    return out;
  }

  // The model is declared first and so destroyed last: options_ points into it and the graph
  // refers to it.
  SceneTestModel m_;
  CRenderingOptions* options_;
  SceneGraph graph_;
  RenderPacketSink sink_;
  CViewDefinition view_;

 private:
  CSectionPlaneSlice::Factory previous_ = nullptr;
};

TEST_F(SectionCutDrawerTest, OutlineAndFillByOptionsAndSelection) {
  // One change to the options or to the root's plane, with the fill it should lead to. The lambdas
  // capture nothing, which is what lets them be stored as plain function pointers.
  struct Case {
    const char* name;
    void (*set)(CRenderingOptions&, CSectionPlane&);
    int fillQueue;  // -1: no fill
    bool selected;
    int fillAlpha;  // -1: the default fill colour's
  };
  const Case cases[] = {
      {"plain", [](CRenderingOptions&, CSectionPlane&) {}, PacketQueue::kOpaqueFaces, false, -1},
      {"unfilled", [](CRenderingOptions& o, CSectionPlane&) { o.SetSectionCutFilled(false); }, -1, false, -1},
      {"selected", [](CRenderingOptions&, CSectionPlane& p) { p.SetSelectedBit(true); }, PacketQueue::kOpaqueFaces,
       true, -1},
      {"x-ray", [](CRenderingOptions& o, CSectionPlane&) { o.SetModelTransparency(true); },
       PacketQueue::kTransparentFaces, false, 128},
      {"x-ray sorted", [](CRenderingOptions& o, CSectionPlane&) {
         // An opacity of 0.3 gives 0.3 * 255 = 76.5, hence the 77 in this row; the comparison
         // allows a difference of 1 for the rounding.
         o.SetModelTransparency(true);
         o.SetTransparencySort(2);
         o.SetXrayOpacity(0.3);
       },
       PacketQueue::kTransparentFaces, false, 77},
      {"see-through", [](CRenderingOptions& o, CSectionPlane&) { o.SetSeeThroughSelected(true); },
       PacketQueue::kTransparentFaces, false, 153},
  };
  // Copied after the constructor's changes, so every case starts with fill and edges on.
  const CRenderingOptions defaults = *options_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options_->CopyFrom(defaults);
    // The selection is kept on the plane and not in the options, so restoring the options does not
    // undo it.
    m_.rootPlane->SetSelectedBit(false);
    c.set(*options_, *m_.rootPlane);
    const Recorded r = Record();
    // The root's cut first (its node comes before the instances'); the
    // instances' cuts are the Box's.
    ASSERT_FALSE(r.lines.empty());
    SectionCutRenderPacket* outline = r.lines.front().second;
    EXPECT_EQ(r.lines.front().first, PacketQueue::kLines);
    // Read after the case has changed the options, so that the expected colours come from the same
    // state as the recorded ones.
    const CColor highlight = options_->GetHighlightColor();
    EXPECT_EQ(outline->color, c.selected ? highlight : options_->GetSectionDefaultCutColor());
    EXPECT_EQ(outline->width, options_->GetSectionCutWidth());
    // All 16 bits set is a solid line.
    EXPECT_EQ(outline->stipple.GetBits16(), 0xFFFF);
    EXPECT_EQ(outline->geometry->GetVertexCount(), 4u);
    // The outline borrows its geometry, unlike the troubleshooting markers, which own theirs.
    EXPECT_FALSE(outline->ownsGeometry);
    // The root's plane is the innermost active plane where the root cut is drawn.
    EXPECT_EQ(outline->clipIndex, 0);
    // The unfilled case ends here, since everything below reads the front of the fill list.
    if (c.fillQueue < 0) {
      EXPECT_TRUE(r.fills.empty());
      continue;
    }
    ASSERT_FALSE(r.fills.empty());
    const auto [queue, fill] = r.fills.front();
    EXPECT_EQ(queue, c.fillQueue);
    EXPECT_FALSE(fill->lightingEnabled);
    EXPECT_EQ(fill->cullFace, 0u);
    EXPECT_EQ(fill->geometry->GetVertexCount(), 3u);
    CColor expected = options_->GetSectionDefaultFillColor();
    // A selected fill is a lighter form of the highlight: a channel of 200 should become (200 +
    // 255) / 2 = 227.5, and the tolerance of 1 accepts 227 or 228.
    if (c.selected) {
      // Half-way to white.
      EXPECT_NEAR(fill->color.GetRed(), (highlight.GetRed() + 255) / 2.0, 1);
      EXPECT_NEAR(fill->color.GetGreen(), (highlight.GetGreen() + 255) / 2.0, 1);
      EXPECT_NEAR(fill->color.GetBlue(), (highlight.GetBlue() + 255) / 2.0, 1);
    } else {
      EXPECT_EQ(fill->color.GetRed(), expected.GetRed());
      EXPECT_NEAR(fill->color.GetAlpha(), c.fillAlpha < 0 ? expected.GetAlpha() : c.fillAlpha, 1);
    }
  }
}

TEST_F(SectionCutDrawerTest, NothingWithoutCutEdgesOrCutsShown) {
  // Filling is still switched on here, so this shows that the fill disappears together with the
  // edges.
  options_->SetSectionCutDrawEdges(false);
  Recorded r = Record();
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(r.fills.empty());
  // The edges come back on, so that the display bit alone accounts for the second empty result.
  options_->SetSectionCutDrawEdges(true);
  options_->SetSectionDisplayBits(kSectionDisplayCuts, false);
  r = Record();
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(r.fills.empty());
}

TEST_F(SectionCutDrawerTest, HiddenPathsAreDashedAndTroubleshootingAddsBlueMarkers) {
  options_->SetDrawHiddenObjects(true);
  // Troubleshooting is set on the Box's plane and not on the root's, so the root cut adds no
  // markers to the count.
  m_.boxPlane->SetTroubleshooting(true);
  const Recorded r = Record();
  int dashed = 0;
  int markers = 0;
  for (const auto& [queue, packet] : r.lines) {
    // Opaque blue is what tells a marker from a cut line.
    if (packet->color == CColor(0, 0, 255, 255)) {
      ++markers;
      // Three points with two segments each, at two vertices a segment, make the 12 vertices. They
      // are built for this packet, so it owns them.
      EXPECT_TRUE(packet->ownsGeometry);
      EXPECT_EQ(packet->geometry->GetVertexCount(), 12u);  // six segments
      EXPECT_EQ(packet->width, 1.0);
      continue;
    }
    // 0x3333 repeats two bits on and two bits off, which gives the dashes.
    if (packet->stipple.GetBits16() == 0x3333) {
      ++dashed;
      // The factor shrinks as the line gets wider: a cut width of 2 gives 0.5.
      EXPECT_DOUBLE_EQ(packet->stippleFactorScale, 1.0 / options_->GetSectionCutWidth());
    }
  }
  // Three instances of the Box (plain, mirrored, hidden) each draw the Box's
  // cut with markers; only the hidden one is dashed.
  EXPECT_EQ(markers, 3);
  EXPECT_EQ(dashed, 1);
}

// Records the clip-plane switches.
struct ClipRecorder : mirova::testing::NullDrawingHelper {
  void SetClipPlaneEnabled(int index, bool enabled) override {
    // Plane 2 going off is logged as "2-" and coming back on as "2+".
    calls.push_back(std::to_string(index) + (enabled ? "+" : "-"));
  }
  std::vector<std::string> calls;
};

TEST(SectionCutPackets, TheirClipPlaneIsOffWhileTheyDraw) {
  // An index of -1 means that no clip plane belongs to the packet, so nothing may be switched; 2
  // stands for an ordinary plane.
  for (int clipIndex : {-1, 2}) {
    ClipRecorder helper;
    SectionCutRenderPacket outline(clipIndex, CColor(1, 2, 3, 255), 2, 1.0, mirova::gl::LineStipplePattern(0xFFFF));
    SectionFillRenderPacket fill(clipIndex);
    outline.Draw(helper);
    fill.Draw(helper);
    // Each packet switches its plane off and on again by itself, so the plane is back before the
    // next packet draws. Neither was given geometry here, and the switching is still complete.
    if (clipIndex < 0)
      EXPECT_TRUE(helper.calls.empty());
    else
      EXPECT_EQ(helper.calls, (std::vector<std::string>{"2-", "2+", "2-", "2+"}));
  }
}

}  // namespace
}  // namespace vellomar::graphics
