// The off-screen context on Mesa's GLX: drawing into its framebuffer and
// reading it back, resizing, and failures with their log lines.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/gl/glx/glx_offscreen_context.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {
namespace {

using imageutils::ImageRep;

// Starts the WGL utilities before each test and ends them after it. Without a display SetUp()
// skips, but TearDown() still runs; Terminate() then merely returns false, which is ignored.
class GlxOffscreenContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
  }
  void TearDown() override { WGLUtils::Terminate(); }

  // The lines in the order they were logged; false when one is missing or out of order.
  bool LoggedInOrder(const std::vector<std::string>& lines) const {
    // Each search resumes behind the previous match, so other lines may lie between, but a line
    // listed twice must also have been logged twice.
    const std::string text = log_.Text();
    size_t at = 0;
    for (const std::string& line : lines) {
      at = text.find(line, at);
      if (at == std::string::npos) return false;
      at += line.size();
    }
    return true;
  }

  testing::GraphicsLogCapture log_;
};

// Draws an upright rectangle at one depth. With identity matrices the coordinates run from -1 to 1
// across the viewport, and z -0.5 and 0.5 become depths 0.25 and 0.75.
void Quad(float left, float right, float bottom, float top, float z) {
  glBegin(GL_QUADS);
  glVertex3f(left, bottom, z);
  glVertex3f(right, bottom, z);
  glVertex3f(right, top, z);
  glVertex3f(left, top, z);
  glEnd();
}

TEST_F(GlxOffscreenContextTest, DrawsWithDepthIntoItsFramebufferAndReadsItBack) {
  std::unique_ptr<OffScreenGLContext> context = CreateOffScreenGLContext(64, 48, 24, 8, 8, 0, 0, 0);
  ASSERT_NE(context, nullptr) << log_.Text();
  // Refers into the object that context owns, so it must not be used after the reset() near the
  // end.
  auto& win = dynamic_cast<COffScreenGLContextWin&>(*context);
  EXPECT_TRUE(context->IsOffScreen());
  EXPECT_TRUE(context->IsCurrent());
  EXPECT_NE(context->GetDrawingHelper(), nullptr);
  EXPECT_EQ(context->GetPixelFormatInfo()->doubleBuffer, 0);
  EXPECT_EQ(context->GetDrawingHelperType(1), 0);

  // Depth 0 asked for a depth attachment; stencil 8 for a stencil one.
  const OffscreenFramebuffer& framebuffer = win.GetFramebuffer();
  ASSERT_NE(framebuffer.framebuffer, 0u);
  EXPECT_TRUE(framebuffer.alpha);
  EXPECT_TRUE(framebuffer.depth);
  EXPECT_TRUE(framebuffer.stencil);
  EXPECT_NE(testing::FramebufferAttachmentType(GL_DEPTH_ATTACHMENT), GL_NONE);
  EXPECT_NE(testing::FramebufferAttachmentType(GL_STENCIL_ATTACHMENT), GL_NONE);
  int32_t width = 0;
  int32_t height = 0;
  context->GetSize(width, height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);

  // GL_MAX_VIEWPORT_DIMS writes two integers, width then height, so the array needs both places.
  GLint dimensions[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dimensions);
  EXPECT_TRUE(context->GetMaxViewportSize(width, height));
  EXPECT_EQ(width, dimensions[0]);
  EXPECT_EQ(height, dimensions[1]);

  // The near green quad first, the far red one after: only the depth test
  // keeps red out of the overlap. Both fill the lower half only.
  glViewport(0, 0, 64, 48);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
  // In a 64 pixel wide viewport this covers columns 16 to 63 and the red quad below covers 0 to
  // 47, so they overlap in 16 to 47. Green stores depth 0.25 there, and red at 0.75 then fails
  // GL_LESS.
  Quad(-0.5f, 1.0f, -1.0f, 0.0f, -0.5f);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  Quad(-1.0f, 0.5f, -1.0f, 0.0f, 0.5f);
  glDisable(GL_DEPTH_TEST);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // ReadImage() returns a raw pointer that the caller must delete, hence the unique_ptr around
  // each call.
  const std::unique_ptr<ImageRep> image(context->ReadImage());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetPixelType(), ImageRep::kRGBA) << "24 colour and 8 alpha bits";
  ASSERT_EQ(image->GetWidth(), 64);
  ASSERT_EQ(image->GetHeight(), 48);
  struct Region {
    int32_t column;
    int32_t row;
    utils::CColor color;
  };
  // Column 4 lies left of green's edge at 16, 30 lies under both quads, and 60 lies right of red's
  // edge at 48. Image rows count from the top, so the drawn lower half is rows 24 to 47, and row 5
  // shows the clear colour.
  const Region regions[] = {
      {4, 40, utils::CColor(255, 0, 0, 255)},  // red alone
      {30, 40, utils::CColor(0, 255, 0, 255)}, // the overlap
      {60, 30, utils::CColor(0, 255, 0, 255)}, // green alone
      {30, 5, utils::CColor(0, 0, 0, 255)},    // the empty top half
  };
  for (const Region& region : regions) {
    EXPECT_EQ(image->GetPixelColor(region.column, region.row), region.color)
        << region.column << ", " << region.row;
  }

  // Nothing to present: the pixels stay.
  context->SwapBuffers();
  const std::unique_ptr<ImageRep> again(context->ReadImage());
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->Equals(*image));

  ASSERT_TRUE(context->Resize(32, 16)) << log_.Text();
  context->GetFramebufferSize(width, height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);
  context->GetSize(width, height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);
  const std::unique_ptr<ImageRep> small(context->ReadImage());
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetWidth(), 32);
  EXPECT_EQ(small->GetHeight(), 16);
  EXPECT_TRUE(framebuffer.alpha && framebuffer.stencil && framebuffer.depth) << "the switches it had";

  // Destroying the context must also leave none current, and it has to happen while the library
  // still runs, before TearDown().
  context.reset();
  EXPECT_EQ(WGLUtils::GetCurrentContext(), nullptr);
  EXPECT_EQ(log_.Count("Could not create framebuffers.\n"), 0);
}

// The mirror of the request above: depth is asked for by its bits, stencil and alpha are 0. So the
// stencil attachment is absent and the image comes back as kRGB instead of kRGBA.
TEST_F(GlxOffscreenContextTest, NoStencilBitsNoStencilAttachment) {
  std::unique_ptr<OffScreenGLContext> context = CreateOffScreenGLContext(16, 8, 24, 0, 0, 24, 0, 0);
  ASSERT_NE(context, nullptr) << log_.Text();
  EXPECT_EQ(testing::FramebufferAttachmentType(GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);
  EXPECT_EQ(testing::FramebufferAttachmentType(GL_STENCIL_ATTACHMENT), GL_NONE);
  const std::unique_ptr<ImageRep> image(context->ReadImage());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetPixelType(), ImageRep::kRGB);
}

TEST_F(GlxOffscreenContextTest, ForcedFailuresLogTheirStepThenInitialisationThenCreation) {
  struct Case {
    bool (*force)(bool);
    const char* wglLine;
    const char* stepLine;
  };
  // The two switches stop the hidden window's set-up at successive steps: choosing a format, then
  // creating the context. The last two expected lines are the same for both rows.
  const Case cases[] = {
      {&WGLUtils::SetFailBestPixelFormat, "WGLUtils::GetBestPixelFormat: Failure forced for testing.\n",
       "CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to get pixel format for the HDC.\n"},
      {&WGLUtils::SetFailCreateContext, "WGLUtils::CreateGLContext: Failure forced for testing.\n",
       "CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to create a GL context.\n"},
  };
  for (const Case& c : cases) {
    // Without this the second row could find the shared closing lines left by the first.
    log_.Clear();
    ASSERT_TRUE(c.force(true));
    // A non-fatal check, so that the switch is turned off again below even if a context was
    // created after all.
    EXPECT_EQ(CreateOffScreenGLContext(64, 48, 24, 8, 8, 0, 0, 0), nullptr);
    ASSERT_TRUE(c.force(false));
    EXPECT_TRUE(LoggedInOrder({c.wglLine, c.stepLine, "IGLContext::Initialize(): Call to subclass Create() failed.\n",
                               "CreateOffScreenGLContext: Failed to initialize context.\n"}))
        << log_.Text();
    EXPECT_EQ(WGLUtils::GetCurrentContext(), nullptr);
  }
  // Nothing of either failure stays in the way of the next context.
  EXPECT_NE(CreateOffScreenGLContext(8, 8, 24, 8, 0, 24, 0, 0), nullptr) << log_.Text();
}

// Run by the test "mirova_gl_without_display", in a process without DISPLAY.
TEST(OffScreenGLContextWithoutDisplayTest, NoDisplayNoWindow) {
  if (testing::HasXDisplay()) GTEST_SKIP() << "needs a process without an X display";
  testing::GraphicsLogCapture log;
  // Initialize() would already fail without an X server. Starting with an empty device list gets
  // past that, so the failure seen here is that of the hidden window.
  ASSERT_TRUE(WGLUtils::InitializeWithoutDisplay({}));
  EXPECT_EQ(CreateOffScreenGLContext(64, 48, 24, 8, 8, 0, 0, 0), nullptr);
  EXPECT_EQ(log.Count("CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to create window.\n"), 1)
      << log.Text();
  EXPECT_EQ(log.Count("CreateOffScreenGLContext: Failed to initialize context.\n"), 1);
  WGLUtils::Terminate();
}

}  // namespace
}  // namespace mirova::gl
