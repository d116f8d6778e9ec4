// The immediate-mode drawing interface of the renderers: textures, a few
// fixed-function switches and begin/end primitives. Lower layers draw and
// own textures only through it; the OpenGL layer implements it.
#pragma once

#include <cstdint>

#include "common/geometry/point3d.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

// Primitive modes of Begin, with OpenGL's values.
inline constexpr int32_t kLineLoop = 2;
inline constexpr int32_t kLineStrip = 3;
inline constexpr int32_t kTriangles = 4;
inline constexpr int32_t kTriangleFan = 6;
// Alpha test comparison of SetAlphaFunc, with OpenGL's value.
inline constexpr int32_t kAlphaGreater = 0x0204;

class IDrawingHelper {
 public:
  virtual ~IDrawingHelper() = default;
  virtual void SetAlphaFunc(int32_t function, float reference) = 0;
  virtual void EnableAlphaTest(bool on) = 0;
  virtual void EnableTexture2D(bool on) = 0;
  // Binds the texture named by the absolute value; a negative name (a
  // one-channel texture) is sampled as alpha only, so it draws in the
  // current colour.
  virtual void BindTexture(int32_t name) = 0;
  // A texture of the image's pixels; its name, negative for one-channel images.
  virtual int32_t CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                                bool repeatWrap) = 0;
  // Deletes the texture named by the absolute value of `name`.
  virtual void DeleteTexture(int32_t name) = 0;
  // Replace (on) or modulate (off) as the texture environment.
  virtual bool IsTextureReplace() const = 0;
  virtual void SetTextureReplace(bool on) = 0;
  virtual void Begin(int32_t mode) = 0;
  virtual void End() = 0;
  virtual void Vertex(double x, double y, double z) = 0;
  virtual void Vertex(const geometry::CPoint3d& point) = 0;
  virtual void Normal(double x, double y, double z) = 0;
  virtual void TexCoord(double s, double t) = 0;
};

// The process-wide current helper; null when none is set.
IDrawingHelper* GetDrawingHelper();
// Returns the previous helper.
IDrawingHelper* SetDrawingHelper(IDrawingHelper* helper);

}  // namespace mirova::gl
