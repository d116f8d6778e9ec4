/*
 * Draws without a visible window: a GL context needs a drawable to be current on, so a hidden
 * window supplies one while the pixels go to a framebuffer object. Setup has two stages, because
 * framebuffer calls need a current context: Create makes the window, the WGL object and the
 * context, and the first Activate makes the framebuffer. Destroy goes the other way, from the
 * framebuffer to the context, the WGL object and the window. width_ and height_ hold the wanted
 * size; framebuffer_ carries its own.
 */
#include "common/gl/glx/glx_offscreen_context.h"

#include <GL/glew.h>

#include "common/gl/glx/glx_utils_internal.h"
#include "common/gl/log_printf.h"

namespace mirova::gl {

namespace glx = platform::glx;

COffScreenGLContextWin::COffScreenGLContextWin(int32_t width, int32_t height, int32_t colorBits, int32_t alphaBits,
                                               int32_t stencilBits, int32_t depthBits)
    : OffScreenGLContext(width, height, colorBits, alphaBits, stencilBits, depthBits) {}

COffScreenGLContextWin::~COffScreenGLContextWin() {
  Uninitialize();
  // A context whose initialisation failed still holds its window and GL
  // context; its framebuffer names are only ours to delete while current.
  if (!IsInitialized()) {
    if (IsCurrent()) ReleaseFramebuffer();
    ReleaseHiddenWindow();
  }
}

bool COffScreenGLContextWin::Create(int /*option*/) { return CreateHiddenWindow(); }

bool COffScreenGLContextWin::CreateHiddenWindow() {
  // X has no window classes to register, and no 0x0 windows: the window is
  // 1x1, made by the device context when its pixel format is set.
  MIROVA_TRACE_GLX_CALL("XOpenDisplay");
  if (!glx::OpenDisplay()) {
    LogPrintf("CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to create window.\n");
    return false;
  }
  window_ = std::make_unique<glx::GlxDeviceContext>(0, 1, 1);
  // Borrowed from window_ and valid only while that lives.
  deviceContext_ = window_.get();

  wgl_ = WGLUtils::CreateWGLForHDC(deviceContext_);
  if (!wgl_) {
    LogPrintf("CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to initialize WGL for HDC.\n");
    return false;
  }
  const std::unique_ptr<WGLUtils::Impl::PixelFormatImpl> format =
      wgl_->GetBestPixelFormat(PixelFormatConfig{8, 8, 8, 8, 24, 8, 0, 1, 0});
  if (!format) {
    LogPrintf("CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to get pixel format for the HDC.\n");
    return false;
  }
  pixelFormatInfo_ = format->config;
  // Usable formats are double-buffered, but drawing lands in the framebuffer and SwapBuffers does
  // nothing, so one buffer is reported. Only this copy changes, not the format that is set below.
  pixelFormatInfo_.doubleBuffer = 0;
  if (!wgl_->SetPixelFormat(*format)) {
    LogPrintf(
        "CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to set the retrieved pixel format on the "
        "HDC.\n");
    return false;
  }
  glContext_ = wgl_->CreateGLContext(WGLUtils::ContextConfig{});
  if (glContext_ == nullptr) {
    LogPrintf("CHardwareOffScreenGLContextWin:CreateHiddenWindow: Unable to create a GL context.\n");
    return false;
  }
  return true;
}

bool COffScreenGLContextWin::Activate() {
  if (glContext_ == nullptr) return false;
  MIROVA_TRACE_GLX_CALL("glXMakeContextCurrent");
  if (!glx::MakeContextCurrent(deviceContext_, glContext_)) return false;
  const GLenum status = glewInit();
  if (status != GLEW_OK) {
    LogPrintf("Error: glewInit failed: %S\n", reinterpret_cast<const char*>(glewGetErrorString(status)));
    return false;
  }
  bool result = true;
  // A zero name means there is no framebuffer yet; later activations only bind the existing one.
  if (framebuffer_.framebuffer == 0) result = CreateFramebuffer();
  framebuffer_.Bind();
  return result;
}

bool COffScreenGLContextWin::IsCurrent() {
  return glContext_ != nullptr && WGLUtils::GetCurrentContext() == glContext_;
}

bool COffScreenGLContextWin::Destroy() {
  // Deleting framebuffer names needs the context current, so it comes before the context is
  // released.
  ReleaseFramebuffer();
  return ReleaseHiddenWindow();
}

bool COffScreenGLContextWin::ReleaseHiddenWindow() {
  bool released = true;
  if (glContext_ != nullptr) {
    MIROVA_TRACE_GLX_CALL("glXMakeContextCurrent");
    // DeleteGLContext refuses a current context with kResourceInUse, so it has to be released
    // first.
    glx::MakeContextCurrent(nullptr, nullptr);
    released = WGLUtils::DeleteGLContext(glContext_);
    glContext_ = nullptr;
  }
  // The device context is the window's own: releasing it only forgets it.
  if (released) deviceContext_ = nullptr;
  // The WGL object refers to the window's device context, so it goes before the window.
  wgl_.reset();
  // The handle is null by now even if deleting failed, so a second call skips the block above and
  // drops the window.
  if (!released) return false;
  window_.reset();
  return true;
}

bool COffScreenGLContextWin::CreateFramebuffer() {
  // Only whether a count is above zero matters: 16 and 24 depth bits both ask for a depth buffer,
  // 0 for none.
  return framebuffer_.Create(width_, height_, alphaBits_ > 0, stencilBits_ > 0, depthBits_ > 0);
}

void COffScreenGLContextWin::ReleaseFramebuffer() { framebuffer_.Release(); }

bool COffScreenGLContextWin::GetMaxViewportSize(int32_t& width, int32_t& height) {
  GLint dimensions[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dimensions);
  width = dimensions[0];
  height = dimensions[1];
  return true;
}

bool COffScreenGLContextWin::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // The context must be current here, as both steps make GL calls. The size is stored first
  // because CreateFramebuffer reads width_ and height_.
  ReleaseFramebuffer();
  return CreateFramebuffer();
}

void COffScreenGLContextWin::GetSize(int32_t& width, int32_t& height) {
  width = width_;
  height = height_;
}

void COffScreenGLContextWin::GetFramebufferSize(int32_t& width, int32_t& height) {
  width = framebuffer_.width;
  height = framebuffer_.height;
}

std::unique_ptr<OffScreenGLContext> CreateOffScreenGLContext(int32_t width, int32_t height, int32_t colorBits,
                                                             int32_t alphaBits, int32_t stencilBits,
                                                             int32_t depthBits, int32_t /*unused*/, int option) {
  auto context = std::make_unique<COffScreenGLContextWin>(width, height, colorBits, alphaBits, stencilBits,
                                                          depthBits == 0 ? 24 : depthBits);
  if (!context->Initialize(option)) {
    LogPrintf("CreateOffScreenGLContext: Failed to initialize context.\n");
    return nullptr;
  }
  return context;
}

}  // namespace mirova::gl
