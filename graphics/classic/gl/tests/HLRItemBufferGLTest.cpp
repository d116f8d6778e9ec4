// The hidden-line item buffer on Mesa: of two squares, one in front of the
// other: a face wholly hidden is not read back, one partly hidden is.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "common/gl/tests/GLWindowContext.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/hidden_line_item_buffer.h"
#include "graphics/classic/hlr_item_buffer_view.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/frame_params.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/view_definition.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// Draws squares of known overlap off screen and checks which faces' runtime ids the hidden-line
// item buffer hands back. SetUp makes the context, a test adds its squares to the held model, and
// Build then renders a frame, builds the item buffer from that renderer's scene and returns the
// ids. Squares have to be added before Build, which draws the model as it stands. Build also
// leaves the size of the finished buffer in builtWidth_ and builtHeight_ for the size test.
class HLRItemBufferGLTest : public ::testing::Test {
 protected:
  static constexpr int kBufferWidth = 120;
  static constexpr int kBufferHeight = 90;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    context_ = mirova::gl::CreateOffScreenGLContext(kBufferWidth, kBufferHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too, and then there is no context to drop.
    if (context_ == nullptr) return;
    context_.reset();
    mirova::gl::WGLUtils::Terminate();
  }

  // A square at height z, from (x0, y0) to (x0 + side, y0 + side).
  CFace* Square(double x0, double y0, double z, double side) {
    CVertex* v[4] = {new CVertex(CPoint3d(x0, y0, z)), new CVertex(CPoint3d(x0 + side, y0, z)),
                     new CVertex(CPoint3d(x0 + side, y0 + side, z)), new CVertex(CPoint3d(x0, y0 + side, z))};
    // The corners run counter-clockwise seen from +z, the side the camera is on.
    return operationstest::AddFace(model_.m.root, {v[0], v[1], v[2], v[3]});
  }

  std::set<int32_t> Build() {
    auto* renderer = new ClassicRenderer();
    std::unique_ptr<ClassicRenderer> owner(renderer);
    renderer->SetViewStages(nullptr, nullptr, nullptr);
    // From here the fixture holds no context, until the end of this method makes a new one.
    renderer->SetGLContext(context_.release());
    renderer->SetModel(model_.get());
    CViewDefinition& view = renderer->GetViewDefinition();
    // The eye looks straight down from z = 40, so a square at z = 5 stands in front of one at z =
    // 0.
    view.SetCameraLookAt(CPoint3d(0, 0, 40), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
    view.SetViewportSize(kBufferWidth, kBufferHeight);
    renderer->Render(FrameParams{}, nullptr, nullptr, 0);
    std::set<int32_t> ids;
    // Declared after the renderer's owner, so it is destroyed before the renderer whose helper and
    // scene it was given.
    HLRItemBufferView itemBuffer(model_.get(), &view, renderer->GetDrawingHelper(), renderer->GetScene());
    EXPECT_TRUE(itemBuffer.Build(kBufferWidth, kBufferHeight, ids));
    builtWidth_ = itemBuffer.GetFramebuffer().width;
    builtHeight_ = itemBuffer.GetFramebuffer().height;
    // Refills context_, without which TearDown would return early and leave out Terminate.
    context_ = mirova::gl::CreateOffScreenGLContext(kBufferWidth, kBufferHeight, 24, 8, 8, 24, 0, 0);
    return ids;
  }

  std::unique_ptr<mirova::gl::OffScreenGLContext> context_;
  testing::HeldModel model_;
  int32_t builtWidth_ = 0, builtHeight_ = 0;
};

TEST_F(HLRItemBufferGLTest, AFaceWhollyBehindAnotherIsNotReported) {
  Square(-2, -2, 0, 4);
  // In perspective the front square reaches 4/35 of its distance from the eye and the back one
  // 2/40, so the back one is covered with room to spare.
  CFace* front = Square(-4, -4, 5, 8);
  EXPECT_EQ(Build(), (std::set<int32_t>{front->GetRuntimeId()}));
}

TEST_F(HLRItemBufferGLTest, AFacePartlyBehindAnotherIsReportedWithIt) {
  CFace* back = Square(-4, -4, 0, 8);
  // Here the front square reaches 2/35 against 4/40, which leaves a rim of the back one in sight
  // all round.
  CFace* front = Square(-2, -2, 5, 4);
  EXPECT_EQ(Build(), (std::set<int32_t>{back->GetRuntimeId(), front->GetRuntimeId()}));
}

TEST_F(HLRItemBufferGLTest, AViewBeyondTheSizeLimitIsReadSmallerInTheSameShape) {
  CFace* back = Square(-4, -4, 0, 8);
  CFace* front = Square(-2, -2, 5, 4);
  const int32_t limit = GetHiddenLineItemBufferSize();
  SetHiddenLineItemBufferSize(60);
  const std::set<int32_t> ids = Build();
  // The limit outlives the test, so the former value goes back as soon as the build is done.
  SetHiddenLineItemBufferSize(limit);
  EXPECT_EQ(ids, (std::set<int32_t>{back->GetRuntimeId(), front->GetRuntimeId()}));
  // The longer side, 120, is cut to 60; the same factor of 0.5 takes 90 to 45.
  EXPECT_EQ(builtWidth_, 60);
  EXPECT_EQ(builtHeight_, 45);
}

}  // namespace
}  // namespace vellomar::graphics
