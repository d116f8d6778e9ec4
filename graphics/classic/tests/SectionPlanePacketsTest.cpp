// The section plane's packets: where the symbols stand (against numpy), what
// the outline packet does to the stipple, and the drawer's five packets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/unit_vector3d.h"
#include "common/gl/vertex_cache.h"
#include "graphics/classic/build_display_lists_traversal.h"
#include "graphics/classic/section_plane_packets.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "testsupport/NullDrawingHelper.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
namespace symbols = SectionPlaneSymbols;

// Writes one line of input per view, lets a numpy script work out the expected vectors, then walks
// the views again in the same order and compares. The second half checks the label size against
// its formula.
TEST(SectionPlaneSymbols, PlacementsAndFacingMatchNumpy) {
  mirova::gl::VertexCache face;
  face.Init(0, mirova::gl::kTriangleFan, false);
  const CPoint3d corners[4] = {{-2, -1, 0}, {3, -1, 0}, {3, 2, 0}, {-2, 2, 0}};
  // The cache takes floats while the script gets the doubles. The corners are small whole numbers,
  // exact in both, so the conversion adds no error to the 1e-9 comparison.
  for (const CPoint3d& c : corners) face.AddPosition(float(c.x), float(c.y), float(c.z));
  const double r = 0.5;
  // For each view, v goes to FacingAxis, and u goes to FacingRotation together with the axis that
  // came out.
  struct View {
    CVector3d v, u;
  };
  // Six views along the coordinate axes and two oblique ones, whose vectors are neither exactly of
  // unit length nor perpendicular to each other.
  const View views[] = {{{1, 0, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}},
                        {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}},
                        {{0.6, -0.6, -0.53}, {0.3, 0.2, 0.93}},           {{-0.2, 0.7, 0.68}, {0.9, -0.1, 0.4}}};
  std::ostringstream input;
  // Seventeen digits carry a double through text unchanged. The default of six would round the
  // oblique vectors' derived axes and break the 1e-9 comparison.
  input.precision(17);
  for (const View& view : views) {
    const CVector3d a = symbols::FacingAxis(view.v);
    CUnitVector3d x, y;
    // The choice of x and y around an axis is arbitrary, so the script is given the axes used here
    // and need not repeat that choice.
    CUnitVector3d::GetArbitraryAxes(CUnitVector3d(a.x, a.y, a.z), x, y);
    // A line holds 25 numbers: v, u, the radius, four corners and the two axes, that is 3 + 3 + 1
    // + 12 + 6. The script relies on this order.
    input << view.v.x << ' ' << view.v.y << ' ' << view.v.z << ' ' << view.u.x << ' ' << view.u.y << ' ' << view.u.z
          << ' ' << r;
    for (const CPoint3d& c : corners) input << ' ' << c.x << ' ' << c.y << ' ' << c.z;
    input << ' ' << x.x << ' ' << x.y << ' ' << x.z << ' ' << y.x << ' ' << y.y << ' ' << y.z << '\n';
  }
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  // Stops the test before a null pointer would be turned into a std::string below.
  ASSERT_NE(source, nullptr);
  // Running the script under the name __main__ makes its main block execute, as it would from the
  // command line.
  const auto expected = mirova::testing::RunPython(
      "import runpy\nrunpy.run_path('" + std::string(source) +
          "/graphics/classic/tests/section_symbols_expected.py', run_name='__main__')\n",
      input.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream lines(*expected);
  // Each call takes the next three numbers from the shared stream, so the calls must follow the
  // script's output order. A view uses eight vectors: the axis, three rotation axes and four
  // origins. One call too many or too few would shift all later comparisons.
  auto expectVector = [&](const CVector3d& actual, const char* what) {
    double x = 0, y = 0, z = 0;
    lines >> x >> y >> z;
    EXPECT_NEAR(actual.x, x, 1e-9) << what;
    EXPECT_NEAR(actual.y, y, 1e-9) << what;
    EXPECT_NEAR(actual.z, z, 1e-9) << what;
  };
  auto vectorOf = [](const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); };
  for (const View& view : views) {
    SCOPED_TRACE(::testing::Message() << view.v.x << "," << view.v.y << "," << view.v.z);
    const CVector3d a = symbols::FacingAxis(view.v);
    expectVector(a, "a");
    const auto facing = symbols::FacingRotation(view.u, a);
    expectVector(vectorOf(facing.GetXAxis()), "F x");
    expectVector(vectorOf(facing.GetYAxis()), "F y");
    expectVector(vectorOf(facing.GetZAxis()), "F z");
    for (int i = 0; i < 4; ++i) {
      const auto placement = symbols::Placement(face, i, a, r);
      const CPoint3d o = placement.GetOrigin();
      expectVector(CVector3d(o.x, o.y, o.z), "P origin");
      // Compared with the axis that was passed in, without reading from the stream, so the
      // script's output stays in step.
      EXPECT_NEAR(placement.GetZAxis().x, a.x, 1e-12);
      EXPECT_NEAR(placement.GetZAxis().y, a.y, 1e-12);
    }
  }

  // The label: h = r / sqrt(2), w = min(aspect, 2) h.
  for (const auto& [aspect, widthFactor] : {std::pair{1.5, 1.5}, std::pair{3.0, 2.0}}) {
    double w = 0, h = 0;
    symbols::LabelSize(r, aspect, w, h);
    // With r = 0.5, h is about 0.3536. An aspect of 1.5 gives w of about 0.5303, while an aspect
    // of 3 is capped at 2 and gives about 0.7071.
    EXPECT_DOUBLE_EQ(h, r / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(w, widthFactor * h);
  }
}

// Records stipples and draws.
struct StippleRecorder : mirova::testing::NullDrawingHelper {
  // Gives back what was last set, so that a packet can save the pattern it found and restore it
  // afterwards.
  mirova::gl::LineStipplePattern GetLineStipple() const override { return current; }
  void SetLineStipple(mirova::gl::LineStipplePattern pattern) override {
    current = pattern;
    log.push_back("stipple " + std::to_string(pattern.GetBits16()));
  }
  // Logs the pattern in force at each draw. Which cache is drawn plays no part, so the log shows
  // just the order and the stipples.
  void DrawVertexCache(mirova::gl::VertexCache* /*cache*/) override {
    log.push_back("draw " + std::to_string(current.GetBits16()));
  }
  // 0x0F0F is 3855 in the log. It differs from the dashed 0x3333 (13107) and the solid 0xFFFF
  // (65535), so a restored pattern can be told from one that the packet set itself.
  mirova::gl::LineStipplePattern current{0x0F0F};
  std::vector<std::string> log;
};

TEST(SectionPlanePackets, AGhostedOutlineIsDashedAndItsSymbolsSolid) {
  SectionPlaneDisplayData data;
  data.face.Init(0, mirova::gl::kTriangleFan, false);
  for (const CPoint3d& c : {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(1, 1, 0), CPoint3d(0, 1, 0)})
    data.face.AddPosition(float(c.x), float(c.y), float(c.z));
  data.symbolRadius = 0.2;
  for (bool ghosted : {true, false}) {
    StippleRecorder helper;
    SectionPlaneLinesRenderPacket packet(&data, CColor(1, 2, 3, 255), ghosted, true, -1, CVector3d(0, 0, -1));
    packet.Draw(helper);
    // Five draws: the outline, then one symbol for each of the four corners. The outline is
    // dashed, the pattern turns solid once for all the symbols, and the last entry puts back the
    // pattern found at the start.
    const std::vector<std::string> dashed = {"stipple 13107", "draw 13107", "stipple 65535", "draw 65535",
                                             "draw 65535",    "draw 65535", "draw 65535",    "stipple 3855"};
    // Without ghosting no pattern is set before the draws, so all five use the one already in
    // force; the closing restore still takes place.
    const std::vector<std::string> plain = {"draw 3855", "draw 3855", "draw 3855", "draw 3855", "draw 3855",
                                            "stipple 3855"};
    EXPECT_EQ(helper.log, ghosted ? dashed : plain);
  }
}

// Records the section plane packets of a test model seen from above, keeping those drawn under
// clip plane 0 so that the planes of other components stay out of the way.
class SectionPlaneDrawerTest : public ::testing::Test {
 protected:
  SectionPlaneDrawerTest() {
    graph_.SetModel(&m_.model);
    view_.SetViewportSize(800, 600);
    view_.SetCameraLookAt(CPoint3d(15, 25, 300), CPoint3d(15, 25, 0), CUnitVector3d(0, 1, 0));
    view_.SetNearFar(1, 1000, true);
  }
  // The graph drops its pointers into the model while the model still exists.
  ~SectionPlaneDrawerTest() override { graph_.SetModel(nullptr); }

  // Every plane's packets as (queue, packet), in queue order; the root's
  // plane is the one drawn under the first clip plane alone.
  std::vector<std::pair<int, RenderPacket*>> RecordRootPlane() {
    // The packets returned by the previous call are gone after this, so callers must finish with
    // one result before asking for the next.
    sink_.ClearAll();
    graph_.BeginFrame(nullptr, &view_);
    BuildDisplayListsTraversal walk;
    walk.Start(&graph_, &sink_);
    graph_.Traverse(walk);
    graph_.GetInstancePath().PopFadeMode();
    std::vector<std::pair<int, RenderPacket*>> out;
    // Going through the queues by rising number sorts the result by queue and, within a queue, by
    // the order of recording. The test below finds packets by these positions.
    for (int queue = 0; queue < PacketQueue::kCount; ++queue) {
      RenderPacketQueue& q = sink_.GetQueue(queue);
      for (size_t i = 0; i < q.GetCount(); ++i) {
        RenderPacket* p = q.GetAt(i);
        // A value that is neither -1 for no plane nor a plane index, so a packet that matches
        // neither cast is dropped by the test for 0.
        int clip = -2;
        if (auto* symbol = dynamic_cast<SectionPlaneSymbolPacket*>(p)) clip = symbol->clipIndex;
        if (auto* face = dynamic_cast<SectionPlaneFaceRenderPacket*>(p)) clip = face->clipIndex;
        if (clip == 0) out.push_back({queue, p});
      }
    }
    return out;
  }

  testing::SceneTestModel m_;
  SceneGraph graph_;
  RenderPacketSink sink_;
  CViewDefinition view_;
};

TEST_F(SectionPlaneDrawerTest, FivePacketsInOrderWithTheirColours) {
  CRenderingOptions& options = *m_.model.GetRenderingOptions();
  // Two colours that differ from each other, so that an outline painted with the wrong one is
  // noticed.
  options.SetSectionActiveColor(CColor(10, 200, 30, 255));
  options.SetSectionInactiveColor(CColor(90, 90, 90, 255));
  // A second, inactive plane beside the root's active one.
  CSectionPlane* other = m_.AddPlane(m_.root, mirova::geometry::CPlane3d(1, 0, 0, -0.25));
  // Despite its name the layer starts out visible; the last case is what hides it.
  CLayer* hiddenTag = m_.Layers().CreateNamedLayer(u"Hidden planes");
  // The changes pile up, since nothing is undone between cases. The order therefore matters: the
  // plane stays selected after the second case, and the third adds the hidden layer.
  struct Case {
    const char* name;
    void (*set)(CSectionPlane*, CLayer*);
    bool selectedColour;
    bool ghosted;
  };
  const Case cases[] = {
      {"inactive", [](CSectionPlane*, CLayer*) {}, false, false},
      {"selected", [](CSectionPlane* p, CLayer*) { p->SetSelectedBit(true); }, true, false},
      {"selected on a hidden tag",
       [](CSectionPlane* p, CLayer* tag) {
         p->SetSelectedBit(true);
         p->SetLayer(tag);
         tag->SetHidden(true);
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(other, hiddenTag);
    // The selection notices would queue the root; here all is rebuilt by hand.
    graph_.GetRegistry().RebuildAll();
    const auto packets = RecordRootPlane();
    // Both planes of the root, five packets each, the root's plane active.
    ASSERT_EQ(packets.size(), 10u);
    // The ten packets are split by the display data they point to, which the five packets of one
    // plane share. The first group belongs to whichever plane's face was recorded first, so its
    // name is provisional until the outlines are looked at.
    std::vector<std::pair<int, RenderPacket*>> active, inactive;
    for (const auto& entry : packets) {
      SectionPlaneDisplayData* data = nullptr;
      // Each of the ten packets matches one of these two casts, or it would not have been
      // returned, so data is set by the time it is compared.
      if (auto* symbol = dynamic_cast<SectionPlaneSymbolPacket*>(entry.second)) data = symbol->data;
      if (auto* face = dynamic_cast<SectionPlaneFaceRenderPacket*>(entry.second)) data = face->data;
      (data == static_cast<SectionPlaneFaceRenderPacket*>(packets[0].second)->data ? active : inactive).push_back(entry);
    }
    ASSERT_EQ(active.size(), 5u);
    // Listed by queue: the face (4), the outline (6), fill then label (9), diameter (10).
    const int queues[5] = {PacketQueue::kTransparentFaces, PacketQueue::kLines, PacketQueue::kSectionSymbolFills,
                           PacketQueue::kSectionSymbolFills, PacketQueue::kSectionSymbolLines};
    for (auto* group : {&active, &inactive}) {
      ASSERT_EQ(group->size(), 5u);
      // The fill and the label share a queue, so the queue numbers cannot tell them apart; the
      // type checks that follow pin their order.
      for (size_t i = 0; i < 5; ++i) EXPECT_EQ((*group)[i].first, queues[i]);
      EXPECT_NE(dynamic_cast<SectionPlaneSymbolFillRenderPacket*>((*group)[2].second), nullptr);
      EXPECT_NE(dynamic_cast<SectionPlaneSymbolTextRenderPacket*>((*group)[3].second), nullptr);
      EXPECT_NE(dynamic_cast<SectionPlaneSymbolLineRenderPacket*>((*group)[4].second), nullptr);
      // The face has the same fill colour for both planes and in every case: being active,
      // selected or ghosted shows in the outline instead.
      EXPECT_EQ(static_cast<SectionPlaneFaceRenderPacket*>((*group)[0].second)->color,
                options.GetSectionPlaneFillColor());
    }
    auto* rootLines = dynamic_cast<SectionPlaneLinesRenderPacket*>(active[1].second);
    auto* otherLines = dynamic_cast<SectionPlaneLinesRenderPacket*>(inactive[1].second);
    ASSERT_NE(rootLines, nullptr);
    ASSERT_NE(otherLines, nullptr);
    // Settles which outline is the active plane's by its own flag. Just these two pointers are
    // exchanged; the groups stay as they are.
    if (!rootLines->active) std::swap(rootLines, otherLines);
    EXPECT_TRUE(rootLines->active);
    EXPECT_EQ(rootLines->color, CColor(10, 200, 30, 255));
    // The root's plane keeps its active colour and is not ghosted in any case, so the changes to
    // the other plane do not spill over to it.
    EXPECT_FALSE(rootLines->ghosted);
    // Selection wins over the inactive colour, on a hidden layer too.
    EXPECT_EQ(otherLines->color, c.selectedColour ? options.GetHighlightColor() : CColor(90, 90, 90, 255));
    // Ghosting is expected in the last case alone, where the plane is selected and its layer is
    // hidden.
    EXPECT_EQ(otherLines->ghosted, c.ghosted);
  }
}

}  // namespace
}  // namespace vellomar::graphics
