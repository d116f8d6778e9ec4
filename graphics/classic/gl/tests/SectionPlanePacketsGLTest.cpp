// The section plane's label packet on Mesa: the program path draws the same
// label as the drawing helper, from one texture made on first use and
// deleted with the display data.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/load_program_state.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/section_plane_packets.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/section_plane_display_data.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CVector3d;
using mirova::utils::CColor;

class SectionPlanePacketsGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 64;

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
    const CColor clear(255, 255, 255, 255);
    renderer_->Render(FrameParams{}, nullptr, &clear, 0);
    helper_ = renderer_->GetDrawingHelper();
    ASSERT_NE(helper_, nullptr);
    cache_ = helper_->GetGLContext()->GetStateCache();
    ASSERT_NE(cache_, nullptr);
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  // Looking along +y with z up: x from -3 to 3 across, z from -1.5 to 1.5.
  void LookAlongY() {
    helper_->SetViewport(0, 0, kWidth, kHeight);
    helper_->LoadIdentity(5889);
    helper_->SetOrtho(5889, -3, 3, -1.5, 1.5, -10, 10);
    const double modelView[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    helper_->LoadMatrix(5888, modelView);
    helper_->SetClearColor(CColor(255, 255, 255, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    helper_->SetDepthTestEnabled(false);
    helper_->SetLightingEnabled(false);
  }

  std::vector<GLubyte> Pixels() {
    glFinish();
    std::vector<GLubyte> pixels(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  testing::HeldModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  mirova::gl::IDrawingHelper* helper_ = nullptr;
  mirova::gl::GLStateCache* cache_ = nullptr;
};

TEST_F(SectionPlanePacketsGLTest, TheLabelDrawsThroughTheFaceProgramAsThroughTheHelper) {
  // A box of diagonal 40 gives symbols of radius 1/sqrt(2); the plane is
  // its own frame, the rectangle 2 by 2 about the origin.
  auto held = std::make_unique<SectionPlaneDisplayData>();
  SectionPlaneDisplayData& data = *held;
  data.Build(mirova::geometry::CBoundingBox3d(0, 40, 0, 0, 0, 0), mirova::geometry::CBoundingBox2d(-1, 1, -1, 1),
             mirova::geometry::CTransform(), u"AB", true);
  ASSERT_TRUE(data.labelImage->IsValid());
  const CColor red(255, 0, 0, 255);
  SectionPlaneSymbolTextRenderPacket packet(&data, red, -1, CVector3d(0, 1, 0), CVector3d(0, 0, 1));

  // The program path first: it makes the texture the helper then reuses.
  mirova::gl::FaceShaderProgram program;
  ASSERT_TRUE(program.Compile());
  LookAlongY();
  mirova::gl::LoadFaceProgramState(*helper_, program);
  cache_->SetShaderProgram(&program);
  const int32_t alphaFunc = program.alphaFunc.Get(), envMode = program.textureEnvMode.Get(),
                lighting = program.lightingEnabled.Get(), textured = program.texture0Enabled.Get();
  const bool texturing = cache_->IsTexturingEnabled(), blend = cache_->IsBlendEnabled();
  packet.DrawWithProgram(*cache_, program);
  const std::vector<GLubyte> throughProgram = Pixels();
  const uint32_t texture = data.labelTexture;
  ASSERT_NE(texture, 0u);
  EXPECT_TRUE(glIsTexture(texture));
  // What the packet changed on the program and the cache is as it was.
  EXPECT_EQ(program.alphaFunc.Get(), alphaFunc);
  EXPECT_EQ(program.textureEnvMode.Get(), envMode);
  EXPECT_EQ(program.lightingEnabled.Get(), lighting);
  EXPECT_EQ(program.texture0Enabled.Get(), textured);
  EXPECT_EQ(cache_->IsTexturingEnabled(), texturing);
  EXPECT_EQ(cache_->IsBlendEnabled(), blend);
  cache_->SetShaderProgram(nullptr);
  program.Release();

  LookAlongY();
  uint32_t helperAlphaFunc = 0;
  float helperAlphaRef = 0;
  helper_->GetAlphaFunc(&helperAlphaFunc, &helperAlphaRef);
  const bool helperBlend = helper_->IsBlendEnabled(), replaced = helper_->IsTextureReplaceMode(),
             helperTexturing = helper_->IsTexturingEnabled();
  const CColor helperColor = helper_->GetColor();
  packet.Draw(*helper_);
  const std::vector<GLubyte> throughHelper = Pixels();
  EXPECT_EQ(data.labelTexture, texture);
  uint32_t alphaFuncAfter = 0;
  float alphaRefAfter = 0;
  helper_->GetAlphaFunc(&alphaFuncAfter, &alphaRefAfter);
  EXPECT_EQ(alphaFuncAfter, helperAlphaFunc);
  EXPECT_EQ(alphaRefAfter, helperAlphaRef);
  EXPECT_EQ(helper_->IsBlendEnabled(), helperBlend);
  EXPECT_EQ(helper_->IsTextureReplaceMode(), replaced);
  EXPECT_EQ(helper_->IsTexturingEnabled(), helperTexturing);
  EXPECT_EQ(helper_->GetColor(), helperColor);

  int labelled = 0, wrong = 0;
  for (size_t i = 0; i < throughHelper.size(); i += 4) {
    // The label's pixels take the packet's colour; the rest keep the clear colour.
    if (throughHelper[i + 1] < 128) ++labelled;
    for (size_t k = 0; k < 3; ++k)
      if (std::abs(int(throughHelper[i + k]) - int(throughProgram[i + k])) > 3 && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << i / 4 << "[" << k << "] helper " << int(throughHelper[i + k]) << " program "
                      << int(throughProgram[i + k]);
  }
  EXPECT_GT(labelled, 10);
  EXPECT_EQ(wrong, 0);

  // The display data deletes the texture by the name the packet kept.
  held.reset();
  EXPECT_FALSE(glIsTexture(texture));
}

}  // namespace
}  // namespace vellomar::graphics
