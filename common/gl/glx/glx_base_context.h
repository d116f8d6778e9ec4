// The OpenGL context of a window, on the window's device context.
#pragma once

#include <memory>

#include "common/gl/gl_context.h"
#include "common/gl/glx/glx_utils.h"

namespace mirova::gl {

class CBaseGLContextWin : public IGLContext {
 public:
  // Only stores its arguments; the device context stays the caller's.
  CBaseGLContextWin(HDC deviceContext, const PixelFormatConfig& desired, const WGLUtils::ContextConfig& config);
  ~CBaseGLContextWin() override;

  // Makes the context current and loads GLEW's entry points for it; nothing
  // when it is current already.
  bool Activate() override;
  bool IsCurrent() override;
  void SwapBuffers() override;
  // The format in use: the chosen one once created.
  const PixelFormatConfig* GetPixelFormatInfo() override { return &pixelFormat_; }
  // Sets the best format for the request on the device context and creates
  // and activates a context of the configuration there. The option is unused.
  bool Create(int option) override;
  bool Destroy() override;
  int GetDrawingHelperType(int /*option*/) override { return 0; }

  HGLRC GetContextHandle() const { return context_; }

 private:
  HDC deviceContext_;
  HGLRC context_ = nullptr;
  PixelFormatConfig desired_;
  PixelFormatConfig pixelFormat_;
  WGLUtils::ContextConfig contextConfig_;
};

// An initialised context for the window's device context; null, after a
// log line, when it cannot be initialised.
std::unique_ptr<IGLContext> WGLViewHelper(HDC deviceContext, const PixelFormatConfig& desired,
                                          const WGLUtils::ContextConfig& config);

}  // namespace mirova::gl
