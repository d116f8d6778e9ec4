// The hidden-line item buffer's face drawer on a recording helper over the
// scene test model's faces: which faces it draws, in which colours, and
// which its per-face culling drops.
#include <gtest/gtest.h>

#include <vector>

#include "common/gl/vertex_cache.h"
#include "graphics/classic/hlr_item_buffer_traversal.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/topology/face.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

// Each draw: its vertex count, the colour of its first vertex as bytes, its box.
class HLRItemBufferHelper : public mirova::testing::NullDrawingHelper {
 public:
  struct Draw {
    size_t vertices;
    CColor color;
    mirova::geometry::CBoundingBox3d bounds;
  };
  void DrawVertexCache(mirova::gl::VertexCache* cache) override {
    // Takes the first vertex to stand for the whole draw, so the cache must have a colour
    // attribute and at least one vertex.
    const float* c = &cache->GetData()[static_cast<size_t>(cache->GetColorOffset())];
    // Rounds to the nearest byte. Plain truncation could turn 86 / 255 * 255 into 85 and so report
    // another face's id.
    const auto byte = [](float v) { return static_cast<int>(v * 255 + 0.5f); };
    draws.push_back({cache->GetVertexCount(), CColor(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])), cache->GetBounds()});
  }
  std::vector<Draw> draws;
};

TEST(HLRItemBufferFaceIdColor, TheLow24BitsGoToRedGreenAndBlueAndAlphaIsOpaque) {
  struct Case {
    int32_t id;
    CColor color;
  };
  // The lowest byte goes to red: 0x123456 gives red 0x56, green 0x34, blue 0x12. Higher bits are
  // dropped, so 0x1000005 has the colour of id 5, and ids 2^24 apart cannot be told apart. A
  // negative id works by its bit pattern.
  const Case cases[] = {
      {0, CColor(0, 0, 0, 255)},
      {0x123456, CColor(0x56, 0x34, 0x12, 255)},
      {0x1000005, CColor(5, 0, 0, 255)},
      {-1, CColor(255, 255, 255, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(FaceIdColor(c.id).GetPacked(), c.color.GetPacked()) << std::hex << c.id;
}

class HLRItemBufferDrawerTest : public ::testing::Test {
 protected:
  HLRItemBufferDrawerTest() {
    graph_.SetModel(&m_.model);
    view_.SetViewportSize(800, 600);
    Aim(CPoint3d(20.5, 0.5, 0.5));
    view_.SetNearFar(1, 1000, true);
  }
  // Detaches the graph while the model still exists. m_ is declared before graph_, so the model
  // also outlives the graph itself.
  ~HLRItemBufferDrawerTest() override { graph_.SetModel(nullptr); }

  void Aim(const CPoint3d& target) {
    // Looks straight down from 30 above the target. Up is y because z is the viewing direction
    // here.
    view_.SetCameraLookAt(CPoint3d(target.x, target.y, target.z + 30), target, CUnitVector3d(0, 1, 0));
  }
  // The group's draws in a fresh frame with the given least group size.
  std::vector<HLRItemBufferHelper::Draw> Draw(FaceGroup* group, int32_t leastPixels = 0, bool frustumTest = true) {
    HLRItemBufferHelper helper;
    FrameParams params;
    params.minGroupPixels = leastPixels;
    graph_.BeginFrame(&helper, &view_, params);
    HLRItemBufferTraversal walk;
    // Start connects the walk to the graph's current frame, so it comes after BeginFrame and
    // before the face drawer is used.
    walk.Start(&graph_, nullptr);
    // Under this path entry, with its three flags false, faces outside the view are drawn as well.
    // It is popped after the draw because the graph is shared by later calls in the same test.
    if (!frustumTest) graph_.GetInstancePath().Push(nullptr, false, false, false);
    walk.GetFaceDrawer().DrawFaceGroup(group);
    if (!frustumTest) graph_.GetInstancePath().Pop();
    return helper.draws;
  }

  testing::SceneTestModel m_;
  SceneGraph graph_;
  CViewDefinition view_;
};

TEST_F(HLRItemBufferDrawerTest, EachFaceIsOneDrawInItsIdColourInListOrder) {
  FaceGroup group;
  // The cube faces are listed in reverse with a null between them: the null must be skipped, and
  // the order of draws must follow the list, not the model.
  group.GetItems() = {m_.cube[1], nullptr, m_.cube[0]};
  const auto draws = Draw(&group);
  ASSERT_EQ(draws.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const CFace* face = i == 0 ? m_.cube[1] : m_.cube[0];
    // A square face as two separate triangles.
    EXPECT_EQ(draws[i].vertices, 6u);
    EXPECT_EQ(draws[i].color.GetPacked(), FaceIdColor(face->GetRuntimeId()).GetPacked());
    // The face's own box: the top at z 1, the bottom at z 0.
    EXPECT_EQ(draws[i].bounds.zmin, i == 0 ? 1.0 : 0.0);
    EXPECT_EQ(draws[i].bounds.zmax, i == 0 ? 1.0 : 0.0);
  }
  // Equal colours would make the two faces indistinguishable in an item buffer.
  EXPECT_NE(draws[0].color.GetPacked(), draws[1].color.GetPacked());
}

TEST_F(HLRItemBufferDrawerTest, NullRejectedAndEmptyGroupsDrawNothing) {
  EXPECT_TRUE(Draw(nullptr).empty());
  FaceGroup empty;
  EXPECT_TRUE(Draw(&empty).empty());
  FaceGroup group;
  group.GetItems() = {m_.cube[0]};
  // Mode 0 rejects the group as a whole. The same group draws again under mode 2, which shows that
  // the mode was the cause and that a rejection leaves nothing behind.
  m_.model.GetRenderingOptions()->SetRenderMode(0);
  EXPECT_TRUE(Draw(&group).empty());
  m_.model.GetRenderingOptions()->SetRenderMode(2);
  EXPECT_EQ(Draw(&group).size(), 1u);
}

TEST_F(HLRItemBufferDrawerTest, FacesAreCulledByTheirOwnBoxes) {
  FaceGroup group;
  group.GetItems() = {m_.cube[0]};
  struct Case {
    const char* what;
    CPoint3d target;
    int32_t leastPixels;
    bool frustumTest;
    size_t draws;
  };
  // The cases work in pairs. The far target drops the face with the frustum test and keeps it
  // without; in the same view, a least size of 5000 drops the face and 2 keeps it. A negative
  // least size does not cull.
  const Case cases[] = {
      {"in view", {20.5, 0.5, 0.5}, 0, true, 1},
      {"out of view", {500, 500, 0}, 0, true, 0},
      {"out of view, no frustum test", {500, 500, 0}, 0, false, 1},
      {"least size off at 0 and below", {20.5, 0.5, 0.5}, -5, true, 1},
      {"smaller than the least size", {20.5, 0.5, 0.5}, 5000, true, 0},
      {"larger than the least size", {20.5, 0.5, 0.5}, 2, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The camera has to be moved before Draw, which begins the frame with this view.
    Aim(c.target);
    EXPECT_EQ(Draw(&group, c.leastPixels, c.frustumTest).size(), c.draws);
  }
}

}  // namespace
}  // namespace vellomar::graphics
