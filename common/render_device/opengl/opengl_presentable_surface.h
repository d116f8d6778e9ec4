// The OpenGL side of the main view's surface; the OpenGL device reaches it
// from its IPresentableSurface by dynamic cast.
#pragma once

#include "common/gl/pixel_format_config.h"

namespace mirova::opengl {

class IOpenGLPresentableSurface {
 public:
  virtual ~IOpenGLPresentableSurface() = default;
  // Forwarded by the view to its renderer; no device calls it.
  virtual void Present() = 0;
  // The device calls it with false once it has attached the surface.
  virtual void SetAttached(bool attached) = 0;
  // The pixel format of the view's context; its sample count picks a
  // multisampled or a plain surface target.
  virtual gl::PixelFormatConfig GetPixelFormatInfo() const = 0;
};

}  // namespace mirova::opengl
