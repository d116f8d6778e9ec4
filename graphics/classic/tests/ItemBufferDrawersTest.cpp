// The item-buffer walk without GL, on a recording helper: what it draws of a
// section cut after the slice changed, and the windings of mirrored instances.
#include <gtest/gtest.h>

#include <vector>

#include "common/gl/vertex_cache.h"
#include "graphics/classic/npr_item_buffer_traversal.h"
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

// The square every slice cuts, at a height the test moves.
double gItemBufferDrawersSliceZ = 0.5;

struct ItemBufferDrawersSlice : CSectionPlaneSlice {
  explicit ItemBufferDrawersSlice(CComponent* component) : CSectionPlaneSlice(component) {}
  void Build(CSectionPlane*) override {
    const double z = gItemBufferDrawersSliceZ;
    SetCut({CPoint3d(20, 0, z), CPoint3d(21, 0, z), CPoint3d(21, 0, z), CPoint3d(21, 1, z)},
           {CPoint3d(20, 0, z), CPoint3d(21, 0, z), CPoint3d(21, 1, z)}, {});
  }
  static CSectionPlaneSlice* Make(CComponent* component) { return new ItemBufferDrawersSlice(component); }
};

// Each draw with the bounds of what was drawn and the front face then set.
class ItemBufferDrawersHelper : public mirova::testing::NullDrawingHelper {
 public:
  struct Draw {
    mirova::geometry::CBoundingBox3d bounds;
    uint32_t frontFace;
    uint32_t cull;
    bool lines;
  };
  uint32_t GetCullFace() const override { return cull_; }
  void SetCullFace(uint32_t face) override { cull_ = face; }
  uint32_t GetFrontFace() const override { return front_; }
  void SetFrontFace(uint32_t face) override { front_ = face; }
  void DrawVertexCache(mirova::gl::VertexCache* cache) override { 
    draws.push_back({cache->GetBounds(), front_, cull_, cache->GetMode() == mirova::gl::kLines});
  }
  std::vector<Draw> draws;

 private:
  uint32_t cull_ = 1029;
  uint32_t front_ = 2305;
};

class ItemBufferDrawersTest : public ::testing::Test {
 protected:
  ItemBufferDrawersTest() {
    gItemBufferDrawersSliceZ = 0.5;
    previous_ = CSectionPlaneSlice::SetFactory(&ItemBufferDrawersSlice::Make);
    CRenderingOptions* options = m_.model.GetRenderingOptions();
    options->SetSectionCutFilled(true);
    graph_.SetModel(&m_.model);
    view_.SetViewportSize(800, 600);
    view_.SetCameraLookAt(CPoint3d(15, 25, 300), CPoint3d(15, 25, 0), CUnitVector3d(0, 1, 0));
    view_.SetNearFar(1, 1000, true);
  }
  ~ItemBufferDrawersTest() override {
    graph_.SetModel(nullptr);
    CSectionPlaneSlice::SetFactory(previous_);
  }

  std::vector<ItemBufferDrawersHelper::Draw> Walk() {
    ItemBufferDrawersHelper helper;
    graph_.BeginFrame(&helper, &view_);
    NPRItemBufferTraversal walk;
    walk.Start(&graph_, nullptr);
    graph_.Traverse(walk);
    graph_.GetInstancePath().PopFadeMode();
    return helper.draws;
  }
  // Triangles flat at that height from x on (the cube's column).
  static int FlatAt(const std::vector<ItemBufferDrawersHelper::Draw>& draws, double z, double xmin) {
    int count = 0;
    for (const auto& d : draws)
      count += !d.lines && std::abs(d.bounds.zmin - z) < 1e-6 && std::abs(d.bounds.zmax - z) < 1e-6 && d.bounds.xmin >= xmin - 1e-6;
    return count;
  }

  testing::SceneTestModel m_;
  SceneGraph graph_;
  CViewDefinition view_;

 private:
  CSectionPlaneSlice::Factory previous_ = nullptr;
};

TEST_F(ItemBufferDrawersTest, AChangedSliceIsCutAgainBeforeItsFillHidesAnything) {
  const auto first = Walk();
  // The root's cut and the two drawn instances' cuts (every slice here cuts
  // the same square).
  EXPECT_EQ(FlatAt(first, 0.5, 20), 3);
  for (const auto& d : first) {
    if (!d.lines && std::abs(d.bounds.zmin - 0.5) < 1e-6 && d.bounds.xmin >= 20 - 1e-6) {
      EXPECT_EQ(d.cull, 0u);
    }
  }
  // The root's plane moves: its slice goes, and the very next walk draws its
  // new fill; the instances' cuts stay.
  gItemBufferDrawersSliceZ = 0.25;
  m_.rootPlane->ClearSlice();
  const auto second = Walk();
  EXPECT_EQ(FlatAt(second, 0.25, 20), 1);
  EXPECT_EQ(FlatAt(second, 0.5, 20), 2);
  // Without a filled cut nothing of it is drawn.
  m_.model.GetRenderingOptions()->SetSectionCutFilled(false);
  EXPECT_EQ(FlatAt(Walk(), 0.25, 20), 0);
}

TEST_F(ItemBufferDrawersTest, MirroredInstancesDrawWithTheOtherWinding) {
  // The Box face (the unit square at z = 0 in its own coordinates) under the
  // plain instance, then the mirrored one; the hidden one draws nothing.
  // Both sides are drawn, so culling is off.
  std::vector<uint32_t> fronts;
  for (const auto& d : Walk()) {
    const auto& b = d.bounds;
    if (d.lines || b.xmin != 0 || b.xmax != 1 || b.ymin != 0 || b.ymax != 1 || b.zmin != 0 || b.zmax != 0) continue;
    fronts.push_back(d.frontFace);
    EXPECT_EQ(d.cull, 0u);
  }
  EXPECT_EQ(fronts, (std::vector<uint32_t>{2305, 2304}));
}

}  // namespace
}  // namespace vellomar::graphics
