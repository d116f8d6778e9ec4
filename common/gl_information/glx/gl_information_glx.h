// The graphics check's own OpenGL context: a hidden window of the GLX layer
// with its device context, the WGL utilities' best pixel format for a fixed
// request, a compatibility context made current, GLEW's entry points, and
// whether the graphics card in use is the computer's best.
#pragma once

#include <memory>

#include "common/gl/glx/glx_utils.h"
#include "common/gl_information/gl_information.h"

namespace mirova::systemcheck {

class GlInformationWin : public GlInformation {
 public:
  GlInformationWin(ProgressCallback progressCallback, ResultCallback resultCallback);
  // Takes down whatever the set-up reached.
  ~GlInformationWin() override;

  bool InitializeGL() override;

  // Logs the call about to be made while the WGL utilities trace calls.
  static void TraceCall(int line, const char* callName);

 private:
  // On X the class and the window are one thing: the display that the
  // window will live on must be open.
  bool RegisterWindowClass();
  bool UnregisterWindowClass();
  std::unique_ptr<platform::glx::GlxDeviceContext> CreateDummyWindow();
  void ReleaseGL();
  // A set-up failure: status 4 with the failure details; always false.
  bool Fail(const mirova_ustring& message);
  // The message, the name of the last WGL utilities result and a point.
  mirova_ustring WithErrorName(const char16_t* message) const;

  // The window and its device context: an X window of the GLX layer, made
  // when its pixel format is set.
  std::unique_ptr<platform::glx::GlxDeviceContext> deviceContext;
  gl::HGLRC glContext = nullptr;
  int wglError = gl::WGLUtils::kUnknown;
  std::unique_ptr<gl::WGLUtils::WGLImpl> wgl;
  gl::PixelFormatConfig pixelFormatRequest{8, 8, 8, 8, 24, 8, 0, 1, 0};
  std::unique_ptr<gl::WGLUtils::Impl::PixelFormatImpl> pixelFormat;
  // OpenGL 1.0 asked for: a compatibility context of the driver's highest version.
  gl::WGLUtils::ContextConfig contextConfig;
};

}  // namespace mirova::systemcheck
