// The window's OpenGL context on Mesa's GLX: its start-up sequence, its
// failures with their log lines, and buffer swaps.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/gl/glx/glx_base_context.h"
#include "common/gl/tests/GLWindowContext.h"

// Last: X's macros (Status, None) would reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirova::gl {
namespace {

using GlxBaseContextTest = testing::GLWindowContextTest;

// A context that wants a drawing helper of a kind nobody makes.
class OtherHelperContext : public CBaseGLContextWin {
 public:
  using CBaseGLContextWin::CBaseGLContextWin;
  int GetDrawingHelperType(int) override { return 1; }
};

CBaseGLContextWin& AsWindowContext(IGLContext& context) { return dynamic_cast<CBaseGLContextWin&>(context); }

TEST_F(GlxBaseContextTest, InitialisesOnceWithEverythingItOwns) {
  const PixelFormatConfig expected{8, 8, 8, 8, 24, 8, 0, 1, 0};
  EXPECT_EQ(*context_->GetPixelFormatInfo(), expected);
  EXPECT_TRUE(context_->IsCurrent());
  EXPECT_FALSE(context_->IsOffScreen());
  EXPECT_EQ(context_->ReadImage(), nullptr);
  ASSERT_NE(context_->GetCapabilities(), nullptr);
  EXPECT_TRUE(context_->GetCapabilities()->IsInitialized());
  ASSERT_NE(context_->GetStateCache(), nullptr);
  EXPECT_EQ(context_->GetStateCache()->GetCapabilities(), context_->GetCapabilities());
  EXPECT_NE(context_->GetDrawingHelper(), nullptr);

  const HGLRC handle = AsWindowContext(*context_).GetContextHandle();
  EXPECT_TRUE(context_->Initialize(0));
  EXPECT_EQ(AsWindowContext(*context_).GetContextHandle(), handle);
  EXPECT_EQ(WGLUtils::GetCurrentContext(), handle);
}

TEST_F(GlxBaseContextTest, ActivatingTheCurrentContextCallsNothing) {
  ASSERT_TRUE(WGLUtils::SetLogAllCalls(true));
  log_.Clear();
  EXPECT_TRUE(context_->Activate());
  EXPECT_EQ(log_.Count("Calling glXMakeContextCurrent"), 0) << log_.Text();

  // Once released, it is made current again and GL answers.
  ASSERT_TRUE(platform::glx::MakeContextCurrent(nullptr, nullptr));
  EXPECT_FALSE(context_->IsCurrent());
  EXPECT_TRUE(context_->Activate());
  EXPECT_EQ(log_.Count("Calling glXMakeContextCurrent"), 1) << log_.Text();
  EXPECT_TRUE(context_->IsCurrent());
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

TEST_F(GlxBaseContextTest, AfterUninitialiseTheWindowKeepsItsFormat) {
  EXPECT_TRUE(context_->Uninitialize());
  EXPECT_FALSE(context_->IsInitialized());
  EXPECT_EQ(AsWindowContext(*context_).GetContextHandle(), nullptr);
  EXPECT_EQ(WGLUtils::GetCurrentContext(), nullptr);
  EXPECT_EQ(context_->GetDrawingHelper(), nullptr);
  EXPECT_EQ(context_->GetStateCache(), nullptr);
  EXPECT_EQ(context_->GetCapabilities(), nullptr);
  EXPECT_TRUE(context_->GetDriverInfo().gathered);
  EXPECT_TRUE(context_->Uninitialize());

  log_.Clear();
  EXPECT_FALSE(context_->Initialize(0));
  EXPECT_EQ(log_.Count("WGLUtils::SetPixelFormat: Setting the pixel format when it is already set.\n"), 1);
  EXPECT_EQ(log_.Count("IGLContext::Initialize(): Call to subclass Create() failed.\n"), 1);
}

TEST_F(GlxBaseContextTest, AHelperOfAnotherKindFailsTheStateStep) {
  platform::glx::GlxDeviceContext window(0, kWidth, kHeight);
  OtherHelperContext context(&window, PixelFormatConfig{}, WGLUtils::ContextConfig{});
  log_.Clear();
  EXPECT_FALSE(context.Initialize(0));
  EXPECT_EQ(log_.Count("IGLContext::Initialize(): Call to InitializeContextState() failed.\n"), 1);
  EXPECT_FALSE(context.IsInitialized());
  EXPECT_EQ(context.GetDrawingHelper(), nullptr);
}

TEST_F(GlxBaseContextTest, AFailedCreationGivesNoContext) {
  platform::glx::GlxDeviceContext window(0, kWidth, kHeight);
  ASSERT_TRUE(WGLUtils::SetFailCreateContext(true));
  log_.Clear();
  EXPECT_EQ(WGLViewHelper(&window, PixelFormatConfig{}, WGLUtils::ContextConfig{}), nullptr);
  EXPECT_EQ(log_.Count("CBaseGLContextWin::Create(): Unable to create a GL context."), 1);
  EXPECT_EQ(log_.Count("WGLViewHelper: Failed to initialize context.\n"), 1);
  WGLUtils::SetFailCreateContext(false);

  CBaseGLContextWin never(nullptr, PixelFormatConfig{}, WGLUtils::ContextConfig{});
  EXPECT_EQ(log_.Count("CBaseGLContextWin ctor passed NULL HDC. Things will go badly from here on.\n"), 1);
  EXPECT_TRUE(never.Uninitialize());
  EXPECT_FALSE(never.Initialize(0));
}

// The pixel at the window's top left as the X server holds it, 0xRRGGBB.
// The window is raised first: other tests' windows may lie over it (there is
// no window manager and no backing store), and what they covered is lost.
unsigned long RaisedWindowPixel(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return ~0UL;
  XRaiseWindow(display, window);
  XSync(display, False);
  unsigned long pixel = ~0UL;
  if (XImage* image = XGetImage(display, window, 0, 0, 1, 1, AllPlanes, ZPixmap)) {
    pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixel;
}

TEST_F(GlxBaseContextTest, SwapShowsTheBackBuffer) {
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  EXPECT_NE(RaisedWindowPixel(window_->GetWindow()), 0xFF0000UL);
  // llvmpipe keeps no front buffer contents to read back after a swap, so
  // the window itself is looked at; the copy reaches the server a little
  // later. A window of a test running beside this one may cover it between
  // the swap and the read, so the frame is drawn and swapped again until it
  // is seen.
  unsigned long shown = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    glClear(GL_COLOR_BUFFER_BIT);
    context_->SwapBuffers();
    glFinish();
    if ((shown = RaisedWindowPixel(window_->GetWindow())) == 0xFF0000UL) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(shown, 0xFF0000UL);
  EXPECT_EQ(log_.Count("Swap failed"), 0);
}

}  // namespace
}  // namespace mirova::gl
