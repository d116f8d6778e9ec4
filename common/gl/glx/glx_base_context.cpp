/*
 * Opens an OpenGL context on a device context that belongs to the caller and removes it again at
 * the end. Creation is a fixed chain: wrap the device context, choose a format, set it, create the
 * context, make it current and load GLEW; the first step that fails logs a line and ends the
 * chain. The steps share context_, which stays null until a context exists. Activate and IsCurrent
 * treat null as not current, and Destroy resets it.
 */
#include "common/gl/glx/glx_base_context.h"

#include <GL/glew.h>

#include "common/gl/glx/glx_utils_internal.h"
#include "common/gl/log_printf.h"

namespace mirova::gl {

namespace glx = platform::glx;

namespace {
// X's BadMatch: what GLX raises for a context and drawable of different formats.
constexpr unsigned kXBadMatch = 8;
}  // namespace

CBaseGLContextWin::CBaseGLContextWin(HDC deviceContext, const PixelFormatConfig& desired,
                                     const WGLUtils::ContextConfig& config)
    : deviceContext_(deviceContext), desired_(desired), contextConfig_(config) {
  if (deviceContext_ == nullptr) {
    LogPrintf("CBaseGLContextWin ctor passed NULL HDC. Things will go badly from here on.\n");
  }
}

CBaseGLContextWin::~CBaseGLContextWin() {
  Uninitialize();
  // A context whose initialisation failed after it was created is still ours.
  if (!IsInitialized()) Destroy();
}

bool CBaseGLContextWin::Create(int /*option*/) {
  // Needed only during creation: it goes at the end of the function, while context_ and
  // pixelFormat_ keep what has to last.
  const std::unique_ptr<WGLUtils::WGLImpl> wgl = WGLUtils::CreateWGLForHDC(deviceContext_);
  if (!wgl) {
    LogPrintf("CBaseGLContextWin::Create(): Unable to initialize WGL for the supplied device context.\n");
    return false;
  }
  const std::unique_ptr<WGLUtils::Impl::PixelFormatImpl> format = wgl->GetBestPixelFormat(desired_);
  if (!format) {
    LogPrintf(
        "CBaseGLContextWin::Create(): Unable to retrieve an acceptable pixel format for the supplied device "
        "context.\n");
    return false;
  }
  if (!wgl->SetPixelFormat(*format)) {
    LogPrintf("CBaseGLContextWin::Create(): SetPixelFormat failed with error %u\n", glx::GetLastError());
    return false;
  }
  // Stored only once the device context has accepted the format, so a format that was merely a
  // candidate is not reported.
  pixelFormat_ = format->config;
  context_ = wgl->CreateGLContext(contextConfig_);
  if (context_ == nullptr) {
    LogPrintf("CBaseGLContextWin::Create(): Unable to create a GL context.");
    return false;
  }
  // A failure here leaves context_ set, so that Destroy still has a handle to delete.
  if (!Activate()) {
    LogPrintf("CBaseGLContextWin::Create(): Unable to activate the created context.");
    return false;
  }
  return true;
}

bool CBaseGLContextWin::Activate() {
  if (IsCurrent()) return true;
  // Without a handle the call would release whatever is current instead.
  bool made = false;
  if (context_ != nullptr) {
    MIROVA_TRACE_GLX_CALL("glXMakeContextCurrent");
    made = glx::MakeContextCurrent(deviceContext_, context_);
    const unsigned error = glx::GetLastError();
    if (error == glx::kErrorInvalidPixelFormat || error == kXBadMatch) {
      LogPrintf("CBaseGLContextWin::Activate(): Bad pixel format.");
    }
  }
  if (!made) {
    LogPrintf("CBaseGLContextWin::Activate(): Failed.");
    return false;
  }
  // GLEW looks its entry points up through the current context, so this has to come after the
  // switch above.
  const GLenum status = glewInit();
  if (status != GLEW_OK) {
    LogPrintf("Error: glewInit failed: %S\n", reinterpret_cast<const char*>(glewGetErrorString(status)));
    return false;
  }
  return true;
}

bool CBaseGLContextWin::IsCurrent() { return context_ != nullptr && WGLUtils::GetCurrentContext() == context_; }

void CBaseGLContextWin::SwapBuffers() {
  MIROVA_TRACE_GLX_CALL("glXSwapBuffers");
  if (!glx::SwapBuffers(deviceContext_)) {
    LogPrintf("CBaseGLContextWin::SwapBuffers(): Swap failed. HGLRC = %p, HDC = %p\n",
              static_cast<void*>(WGLUtils::GetCurrentContext()), static_cast<void*>(glx::GetCurrentDeviceContext()));
  }
}

bool CBaseGLContextWin::Destroy() {
  if (context_ != nullptr) {
    // GLX keeps a current context alive until it is released, so release first.
    MIROVA_TRACE_GLX_CALL("glXMakeContextCurrent");
    glx::MakeContextCurrent(nullptr, nullptr);
    MIROVA_TRACE_GLX_CALL("glXDestroyContext");
    glx::DestroyContext(context_);
    // With the handle cleared, IsCurrent answers false and a second Destroy skips this block.
    context_ = nullptr;
  }
  return true;
}

std::unique_ptr<IGLContext> WGLViewHelper(HDC deviceContext, const PixelFormatConfig& desired,
                                          const WGLUtils::ContextConfig& config) {
  auto context = std::make_unique<CBaseGLContextWin>(deviceContext, desired, config);
  // On failure the unique_ptr deletes the half-made object, and its destructor deals with a
  // context that was already created.
  if (!context->Initialize(0)) {
    LogPrintf("WGLViewHelper: Failed to initialize context.\n");
    return nullptr;
  }
  return context;
}

}  // namespace mirova::gl
