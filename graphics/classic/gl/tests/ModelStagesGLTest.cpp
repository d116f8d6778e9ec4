// The opaque and edge stages on Mesa: which face program a frame's queues
// choose, and dashes of a lines packet whose stipple factor is doubled.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/gl/face_shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/shape_builders.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;

class ModelStagesGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 32;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(model_.get());
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
    const mirova::utils::CColor clear(255, 255, 255, 255);
    renderer_->Render(FrameParams{}, nullptr, &clear, 0);
    helper_ = renderer_->GetDrawingHelper();
    ASSERT_NE(helper_, nullptr);
    context_.model = model_.get();
    context_.drawingHelper = helper_;
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  // Window pixels: x right, y up, one unit a pixel.
  void PixelSpace() {
    helper_->LoadIdentity(5888);
    helper_->LoadIdentity(5889);
    helper_->SetOrtho(5889, 0, kWidth, 0, kHeight, -1, 1);
    helper_->SetViewport(0, 0, kWidth, kHeight);
  }

  testing::HeldModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  mirova::gl::IDrawingHelper* helper_ = nullptr;
  RenderContext context_;
};

TEST_F(ModelStagesGLTest, ClipPlanesInAQueueChooseTheClippingProgramForTheVariantThatPlaysIt) {
  model_->GetShadowInfo()->SetDisplayShadowsQuiet(true);
  model_->GetShadowInfo()->SetDisplayOnAllFacesQuiet(true);
  auto square = std::make_unique<mirova::gl::VertexCache>();
  BuildTexturedRectangle(*square, CPoint3d(0, 0, 0), CPoint3d(1, 1, 0), false);
  const double plane[4] = {0, 0, 1, 0};
  struct Case {
    const char* name;
    bool shadows;
    bool clipInShadowedQueue;
    bool fullClips;
    bool noShadowClips;
  };
  const Case cases[] = {
      {"clip planes in queue 1 only, with shadows", true, true, true, false},
      {"no clip planes", true, false, false, false},
      {"clip planes in queue 1 only, without shadows", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_->GetShadowInfo()->SetDisplayShadowsQuiet(c.shadows);
    RenderOpaqueStage stage;
    RenderPacketSink sink;
    stage.SetContext(&sink);
    auto* face = new (sink.GetPool(), FaceSideRenderPacket::kPoolIndex) FaceSideRenderPacket();
    face->SetSharedGeometry(square.get());
    sink.Submit(PacketQueue::kOpaqueFaces, face);
    if (c.clipInShadowedQueue) {
      sink.Submit(PacketQueue::kShadowedFaces, new PushClipPlanePacket(0, plane));
      sink.Submit(PacketQueue::kShadowedFaces, face);
    }
    stage.Render(context_);
    EXPECT_EQ(stage.GetFullShadows().GetProgram() == &stage.GetClippingProgram(), c.fullClips);
    EXPECT_EQ(stage.GetNoShadow().GetProgram() == &stage.GetClippingProgram(), c.noShadowClips);
    // Queue 0 is played and cleared; queue 1 is the shadow path's alone
    // (the display-list stage leaves it empty in frames without shadows).
    EXPECT_EQ(sink.GetQueue(PacketQueue::kOpaqueFaces).GetCount(), 0u);
    if (c.shadows) {
      EXPECT_EQ(sink.GetQueue(PacketQueue::kShadowedFaces).GetCount(), 0u);
    }
    EXPECT_TRUE(stage.GetPlainProgram().IsLinked() || stage.GetClippingProgram().IsLinked());
    EXPECT_FALSE(stage.GetPlainProgram().IsWithClipping());
    stage.ReleaseResources();
  }
}

TEST_F(ModelStagesGLTest, AStippleFactorScaleOfTwoDoublesTheDashesOnScreen) {
  auto segment = std::make_unique<mirova::gl::VertexCache>();
  BuildSegment(*segment, CPoint3d(0, 16.5, 0), CPoint3d(kWidth, 16.5, 0), false);
  auto dashesFor = [&](double scale) {
    EdgesRenderStage stage;
    RenderPacketSink sink;
    stage.SetContext(&sink);
    auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
    lines->SetSharedGeometry(segment.get());
    lines->color = mirova::utils::CColor(0, 0, 0, 255);
    lines->width = 1.0;
    lines->stipple = mirova::gl::LineStipplePattern(0x00FF);
    lines->stippleFactorScale = scale;
    sink.Submit(PacketQueue::kEdges, lines);
    helper_->SetClearColor(mirova::utils::CColor(255, 255, 255, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    helper_->SetDepthTestEnabled(false);
    PixelSpace();
    stage.Render(context_);
    glFinish();
    std::vector<GLubyte> row(kWidth * 4);
    glReadPixels(0, 16, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    // Runs of dark pixels along the row.
    int runs = 0;
    bool dark = false;
    for (int x = 0; x < kWidth; ++x) {
      const bool now = row[x * 4] < 128;
      if (now && !dark) ++runs;
      dark = now;
    }
    stage.ReleaseResources();
    return runs;
  };
  const int single = dashesFor(1.0);
  const int doubled = dashesFor(2.0);
  ASSERT_GT(single, 2);
  // Dashes twice as long: half as many along the same row, give or take the ends.
  EXPECT_NEAR(doubled * 2, single, 1);
}

}  // namespace
}  // namespace vellomar::graphics
