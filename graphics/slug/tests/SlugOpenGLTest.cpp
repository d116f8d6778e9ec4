// The renderer on the OpenGL device (Mesa's llvmpipe under Xvfb): its
// multisampled targets, stages and resources are made and a frame is read
// back. Skipped without a display.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/slug/slug_render_targets.h"
#include "graphics/slug/slug_renderer.h"
#include "graphics/slug/slug_resource_context.h"

namespace vellomar::graphics {
namespace {

class SlugOpenGLTest : public mirova::gl::testing::OffScreenContextTest {
 protected:
  SlugOpenGLTest() : OffScreenContextTest(64, 48) {}
};

TEST_F(SlugOpenGLTest, AnOffscreenFrameIsBuiltAndReadBack) {
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer renderer(request);
  renderer.CreateDeviceResources();
  ASSERT_NE(renderer.GetDevice(), nullptr);
  renderer.InitializeOffscreen(64, 48);
  ASSERT_TRUE(renderer.IsReady());
  renderer.GetViewDefinition().SetViewportSize(64, 48);
  const mirova::utils::CColor blue(0, 0, 255, 255);
  FrameParams params;
  renderer.Render(params, nullptr, &blue, 0);
  renderer.Render(params, nullptr, &blue, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Every render-target texture exists for the frame slot, at the view's size.
  for (SlugRenderTexture* texture : renderer.GetMainTarget()->colorAttachments) {
    ASSERT_NE(texture->GetTexture(0), nullptr);
    EXPECT_EQ(texture->GetTexture(0)->GetDesc().width, 64u);
  }
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer.GetRenderedImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 64);
  EXPECT_EQ(image->GetHeight(), 48);
  EXPECT_NE(renderer.GetResources()->GetGlobalSet(0), nullptr);
  // Every library's GLSL compiles and links on the device: each stage with a
  // library has its pipeline and stays on.
  for (SlugRenderStage* stage : renderer.GetStages()) {
    EXPECT_TRUE(stage->IsEnabled()) << stage->GetName().ToUtf8();
    if (!stage->GetDesc().shaderLibraryName.empty()) {
      EXPECT_NE(stage->GetPipeline(), nullptr) << stage->GetName().ToUtf8();
    }
  }
}

}  // namespace
}  // namespace vellomar::graphics
