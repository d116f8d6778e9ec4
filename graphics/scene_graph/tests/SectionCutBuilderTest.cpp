// Section cuts filled from their plane's slice, and rebuilt only when the
// plane dropped the slice or the cut was cleared.
#include <gtest/gtest.h>

#include <vector>

#include "common/geometry/plane3d.h"
#include "common/gl/vertex_cache.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_cut_builder.h"
#include "model/core/tests/TestModel.h"
#include "model/styles/section_plane.h"
#include "model/topology/section_plane_slice.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;

// A slice with a fixed cut that counts how often it is computed.
struct FixedCountingSlice : CSectionPlaneSlice {
  explicit FixedCountingSlice(CComponent* component) : CSectionPlaneSlice(component) {}
  // Ignores the plane and hands over whatever the static vectors hold at that moment, so a test
  // changes the next cut by editing them and having the slice computed again.
  void Build(CSectionPlane*) override {
    ++computed;
    SetCut(segments, triangles, points);
  }
  static CSectionPlaneSlice* Make(CComponent* component) { return new FixedCountingSlice(component); }
  // The factory is a plain function pointer and the test never holds the slice it makes, so the
  // counter and the geometry are static. They outlive a test, which is why SetUp assigns all four
  // again.
  static inline int computed = 0;
  static inline std::vector<CPoint3d> segments;
  static inline std::vector<CPoint3d> triangles;
  static inline std::vector<CPoint3d> points;
};

class SectionCutBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FixedCountingSlice::computed = 0;
    // Points are taken in pairs, one pair per segment: the corner (1, 0, 0.5) appears twice
    // because it ends the first segment and starts the second. Two segments therefore give four
    // line vertices.
    FixedCountingSlice::segments = {CPoint3d(0, 0, 0.5), CPoint3d(1, 0, 0.5), CPoint3d(1, 0, 0.5),
                                    CPoint3d(1, 1, 0.5)};
    FixedCountingSlice::triangles = {CPoint3d(0, 0, 0.5), CPoint3d(1, 0, 0.5), CPoint3d(1, 1, 0.5)};
    FixedCountingSlice::points = {CPoint3d(0.25, 0.5, 0.5)};
    // Installed before the plane exists, so that its slices come from Make; the replaced factory
    // is kept for TearDown.
    previous_ = CSectionPlaneSlice::SetFactory(&FixedCountingSlice::Make);
    plane_ = new CSectionPlane;
    plane_->SetPlane(mirova::geometry::CPlane3d(0, 0, -1, 0.5));
    m_.root->AddEntity(plane_);
    m_.root->SetActiveSectionPlane(plane_);
  }
  // The factory is shared by the whole process, so leaving the counting one in place would leak it
  // into later tests.
  void TearDown() override { CSectionPlaneSlice::SetFactory(previous_); }

  // What a drawer does before drawing a cut.
  void DrawOnce(SectionCut& cut) {
    if (!cut.NeedsRebuild()) return;
    // A new builder for each draw carries nothing over; what decides the next rebuild lives in the
    // cut and the plane.
    SectionCutBuilder builder(nullptr, m_.model.GetRenderingOptions());
    builder.Build(cut);
  }

  testentities::TestModel m_;
  CSectionPlane* plane_ = nullptr;

 private:
  CSectionPlaneSlice::Factory previous_ = nullptr;
};

// The steps share one cut and must run in this order, since each starts from the state the
// previous one left.
TEST_F(SectionCutBuilderTest, SlicesOnlyForNewStaleAndClearedCuts) {
  SectionCut cut(nullptr, plane_);
  struct Step {
    const char* state;
    void (*before)(SectionCut&, CSectionPlane*);
    int slices;
  };
  // The last row leaves the plane's slice alone and still expects one computation: clearing the
  // cut is enough to have it sliced again.
  const Step steps[] = {
      {"new", [](SectionCut&, CSectionPlane*) {}, 1},
      {"current", [](SectionCut&, CSectionPlane*) {}, 0},
      {"current again", [](SectionCut&, CSectionPlane*) {}, 0},
      {"stale", [](SectionCut&, CSectionPlane* plane) { plane->ClearSlice(); }, 1},
      {"cleared", [](SectionCut& c, CSectionPlane*) { c.SetBuilt(false); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    step.before(cut, plane_);
    // The counter keeps running over the steps, reaching 1, 1, 1, 2 and 3, so each step compares
    // the difference.
    const int before = FixedCountingSlice::computed;
    DrawOnce(cut);
    EXPECT_EQ(FixedCountingSlice::computed - before, step.slices);
    EXPECT_TRUE(cut.IsBuilt());
    EXPECT_FALSE(cut.NeedsRebuild());
    // Refilled, never appended to.
    EXPECT_EQ(cut.GetLines().GetVertexCount(), 4u);
    EXPECT_EQ(cut.GetFill().GetVertexCount(), 3u);
    EXPECT_EQ(cut.GetTroubleshootPoints().size(), 1u);
  }
  EXPECT_EQ(cut.GetLines().GetMode(), 1u);
  EXPECT_EQ(cut.GetFill().GetMode(), 4u);
  // The data is one array of floats, with stride and offset counted in floats. Vertex 3 is the end
  // of the second segment, (1, 1, 0.5), whose coordinates a float holds exactly.
  const auto& data = cut.GetLines().GetData();
  const size_t stride = cut.GetLines().GetStride();
  const size_t at = static_cast<size_t>(cut.GetLines().GetPositionOffset());
  EXPECT_EQ(data[3 * stride + at + 0], 1.0f);
  EXPECT_EQ(data[3 * stride + at + 1], 1.0f);
  EXPECT_EQ(data[3 * stride + at + 2], 0.5f);
  // A box that wrongly started from the origin would show zmin as 0.
  const auto& box = cut.GetLines().GetBounds();
  EXPECT_EQ(box.xmax, 1.0);
  EXPECT_EQ(box.ymax, 1.0);
  EXPECT_EQ(box.zmin, 0.5);
  EXPECT_EQ(cut.GetTroubleshootPoints()[0].x, 0.25);
}

TEST_F(SectionCutBuilderTest, AnEmptySliceCountsAsBuilt) {
  SectionCut cut(nullptr, plane_);
  DrawOnce(cut);
  // Proves that the cut was filled first, so the zero counts further down mean it was emptied.
  ASSERT_EQ(cut.GetLines().GetVertexCount(), 4u);
  FixedCountingSlice::segments.clear();
  FixedCountingSlice::triangles.clear();
  FixedCountingSlice::points.clear();
  plane_->ClearSlice();
  DrawOnce(cut);
  // Being built is separate from having vertices; otherwise a plane that cuts nothing would be
  // sliced again at every draw.
  EXPECT_TRUE(cut.IsBuilt());
  EXPECT_FALSE(cut.NeedsRebuild());
  EXPECT_EQ(cut.GetLines().GetVertexCount(), 0u);
  EXPECT_EQ(cut.GetFill().GetVertexCount(), 0u);
  EXPECT_TRUE(cut.GetTroubleshootPoints().empty());
  EXPECT_EQ(cut.GetLines().GetMode(), 1u);
  EXPECT_EQ(cut.GetFill().GetMode(), 4u);
}

}  // namespace
}  // namespace vellomar::graphics
