// The drawing helper that owns textures for the renderers; lower layers
// only create and delete textures through it, the OpenGL layer implements it.
#pragma once

#include <cstdint>

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

class IDrawingHelper {
 public:
  virtual ~IDrawingHelper() = default;
  // A texture of the image's pixels; its name, negative for one-channel images.
  virtual int32_t CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                                bool repeatWrap) = 0;
  // Deletes the texture named by the absolute value of `name`.
  virtual void DeleteTexture(int32_t name) = 0;
};

// The process-wide current helper; null when none is set.
IDrawingHelper* GetDrawingHelper();
// Returns the previous helper.
IDrawingHelper* SetDrawingHelper(IDrawingHelper* helper);

}  // namespace mirova::gl
