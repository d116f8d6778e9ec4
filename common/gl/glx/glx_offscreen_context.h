// The off-screen context over GLX: a context on a hidden, never mapped 1x1
// window whose drawing goes into a framebuffer object of the asked size.
#pragma once

#include <memory>

#include "common/gl/glx/glx_utils.h"
#include "common/gl/offscreen_framebuffer.h"
#include "common/gl/offscreen_gl_context.h"

namespace mirova::gl {

class COffScreenGLContextWin : public OffScreenGLContext {
 public:
  // Only stores its arguments; nothing of X or GL is made yet.
  COffScreenGLContextWin(int32_t width, int32_t height, int32_t colorBits, int32_t alphaBits, int32_t stencilBits,
                         int32_t depthBits);
  ~COffScreenGLContextWin() override;

  // Makes the context current, loads GLEW's entry points, makes the
  // framebuffer on the first activation and binds it; false when any of
  // that fails (an incomplete framebuffer too).
  bool Activate() override;
  bool IsCurrent() override;
  // There is no window buffer to present.
  void SwapBuffers() override {}
  const PixelFormatConfig* GetPixelFormatInfo() override { return &pixelFormatInfo_; }
  // The hidden window with its pixel format and the GL context; the option is unused.
  bool Create(int option) override;
  bool Destroy() override;
  int GetDrawingHelperType(int /*option*/) override { return 0; }

  bool GetMaxViewportSize(int32_t& width, int32_t& height) override;
  bool Resize(int32_t width, int32_t height) override;
  void GetSize(int32_t& width, int32_t& height) override;
  void GetFramebufferSize(int32_t& width, int32_t& height) override;

  // The framebuffer at the stored size, with alpha, stencil and depth as
  // the bit counts ask.
  bool CreateFramebuffer();
  void ReleaseFramebuffer();
  const OffscreenFramebuffer& GetFramebuffer() const { return framebuffer_; }

 private:
  bool CreateHiddenWindow();
  // Deletes the GL context, the WGL object and the window; the window
  // stays when the context cannot be deleted.
  bool ReleaseHiddenWindow();

  OffscreenFramebuffer framebuffer_;
  // What the hidden window's format offers, reported as single-buffered.
  PixelFormatConfig pixelFormatInfo_;
  HGLRC glContext_ = nullptr;
  // The window's device context, borrowed from the window.
  HDC deviceContext_ = nullptr;
  std::unique_ptr<platform::glx::GlxDeviceContext> window_;
  std::unique_ptr<WGLUtils::WGLImpl> wgl_;
};

// An initialised off-screen context of the size and bit counts (depth 0
// asks for 24); null, after a log line, when it cannot be initialised.
// `unused` is accepted and ignored.
std::unique_ptr<OffScreenGLContext> CreateOffScreenGLContext(int32_t width, int32_t height, int32_t colorBits,
                                                             int32_t alphaBits, int32_t stencilBits,
                                                             int32_t depthBits, int32_t unused, int option);

}  // namespace mirova::gl
