/*
 * Makes and tears down the OpenGL context that the graphics tests run in, using GLX on an X
 * display. InitializeGL goes from display to window, pixel format, context and entry points, and
 * stops at the first step that fails, with an error delivered through Fail. Whatever was made by
 * then stays in the members until ReleaseGL, called by the destructor, undoes it in reverse. The
 * utility calls share wglError, so its value belongs to the latest call that wrote it.
 */
#include "common/gl_information/glx/gl_information_glx.h"

#include <GL/glew.h>

#include <optional>
#include <utility>

#include "common/gl/log_printf.h"

namespace mirova::systemcheck {

namespace glx = platform::glx;
namespace WGLUtils = gl::WGLUtils;
using gl::LogPrintf;

// Defined here so that the base class's own source need not name the derived class.
std::unique_ptr<GlInformation> GlInformation::Create(ProgressCallback progressCallback,
                                                     ResultCallback resultCallback) {
  return std::make_unique<GlInformationWin>(std::move(progressCallback), std::move(resultCallback));
}

GlInformationWin::GlInformationWin(ProgressCallback progressCallback, ResultCallback resultCallback)
    : GlInformation(std::move(progressCallback), std::move(resultCallback)) {}

// The base destructor would be too late, as the context and window are members of this class.
GlInformationWin::~GlInformationWin() { ReleaseGL(); }

void GlInformationWin::TraceCall(int line, const char* callName) {
  if (WGLUtils::IsCallTracingOn()) LogPrintf("%S(%d): Calling %S\n", "gl_information_glx.cpp", line, callName);
}

bool GlInformationWin::RegisterWindowClass() {
  TraceCall(__LINE__, "XOpenDisplay");
  return glx::OpenDisplay();
}

bool GlInformationWin::UnregisterWindowClass() {
  // Windows of the layer need no class of their own.
  return true;
}

std::unique_ptr<glx::GlxDeviceContext> GlInformationWin::CreateDummyWindow() {
  // 1 x 1 below the root window, never shown.
  return std::make_unique<glx::GlxDeviceContext>(0, 1, 1);
}

// Returns false in every case, so a setup step can report and leave in one statement.
bool GlInformationWin::Fail(const mirova_ustring& message) {
  Deliver(SystemResult(SystemResult::kError, message, failureDetails, SystemResult::kStatusOpenGLSetupFailed));
  return false;
}

// Reads wglError at the time of the call, so build the message before another utility call
// overwrites the code.
mirova_ustring GlInformationWin::WithErrorName(const char16_t* message) const {
  return message + WGLUtils::GetErrorName(wglError) + u".";
}

bool GlInformationWin::InitializeGL() {
  if (RegisterWindowClass()) deviceContext = CreateDummyWindow();
  if (deviceContext == nullptr) return Fail(u"Could not create window and/or device context.");

  wgl = WGLUtils::CreateWGLForHDC(deviceContext.get(), &wglError);
  // Only slow configurations (or the utilities' switch) read as unaccelerated:
  // a software renderer such as llvmpipe is a full OpenGL implementation.
  if (wglError != WGLUtils::kNoHardwareAcceleration) hardwareAccelerated = true;
  // Only logged; the answer does not change hardwareAccelerated.
  if (const std::optional<bool> accelerated = glx::IsRendererAccelerated(); accelerated.has_value()) {
    LogPrintf("GlInformationWin: The display's renderer is %S.\n",
              *accelerated ? "a hardware renderer" : "a software renderer");
  }
  // An instance that comes with an error code counts as a failure too.
  if (wgl == nullptr || wglError != WGLUtils::kSuccess) {
    return Fail(WithErrorName(u"Could not create WGL instance: "));
  }

  pixelFormat = wgl->GetBestPixelFormat(pixelFormatRequest, &wglError);
  // The utilities give no format only with an error; a missing one fails all the same.
  if (pixelFormat == nullptr) return Fail(WithErrorName(u"Could not retrieve the best pixel format: "));
  // Copied out so that Report can print them after the format is released, and early enough that
  // they survive a failure in the steps below.
  colorBits = pixelFormat->config.GetColorBitsSum();
  depthBits = pixelFormat->config.depthBits;
  stencilBits = pixelFormat->config.stencilBits;

  wgl->SetPixelFormat(*pixelFormat, &wglError);
  if (wglError != WGLUtils::kSuccess) return Fail(WithErrorName(u"Could not set the pixel format: "));

  glContext = wgl->CreateGLContext(contextConfig, &wglError);
  if (glContext == nullptr || wglError != WGLUtils::kSuccess) {
    return Fail(WithErrorName(u"Could not create OpenGL render context: "));
  }

  TraceCall(__LINE__, "glXMakeContextCurrent");
  if (!glx::MakeContextCurrent(deviceContext.get(), glContext)) {
    return Fail(WithErrorName(u"Could not make the OpenGL context current: "));
  }

  TraceCall(__LINE__, "glewInit");
  // GLEW looks up the entry points through the current context, so this must follow
  // MakeContextCurrent; the base class's tests call through them.
  const GLenum glewStatus = glewInit();
  if (glewStatus != GLEW_OK) {
    return Fail(u"Could not initialize glew: " +
                mirova_ustring(reinterpret_cast<const char*>(glewGetErrorString(glewStatus))));
  }

  const int tier = wgl->GetGpuPerformanceTier(glContext);
  // Tier 0 is reported as an error but does not end the setup, which still returns true.
  if (tier == 0) {
    Deliver(SystemResult(SystemResult::kError, WithErrorName(u"Could not determine the GPU performance tier type: "),
                         failureDetails, SystemResult::kStatusOpenGLSetupFailed));
  }
  if (tier < WGLUtils::GetMaxGpuPerformanceTier()) optimalGpu = false;

  Deliver(SystemResult(SystemResult::kPassed, u"Initialization phase completed.", {}, SystemResult::kStatusPassed));
  return true;
}

// Each handle is cleared once released, so a second call finds nothing left to do.
void GlInformationWin::ReleaseGL() {
  // Only the check's own context is released: another one current on this
  // thread belongs to someone else. Steps with nothing to act on are skipped,
  // so that they log nothing.
  if (glContext != nullptr && WGLUtils::GetCurrentContext() == glContext) {
    TraceCall(__LINE__, "glXMakeContextCurrent");
    glx::MakeContextCurrent(nullptr, nullptr);
  }
  // Deletes the context even when it was not the current one here.
  if (glContext != nullptr) {
    WGLUtils::DeleteGLContext(glContext, &wglError);
    glContext = nullptr;
  }
  // The WGL instance was made over the window's device context, so it goes before the window does.
  pixelFormat.reset();
  wgl.reset();
  if (deviceContext != nullptr) {
    TraceCall(__LINE__, "XDestroyWindow");
    deviceContext.reset();
  }
  UnregisterWindowClass();
}

}  // namespace mirova::systemcheck
