// Images to OpenGL textures and the frame buffer back to images, on the
// current context.
#pragma once

#include <cstdint>

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

class Uniform1i;

// A 2D texture of the image, fitted to the texture size rule; its name, 0
// for a missing or invalid image. The texture unit's binding is kept.
uint32_t CreateTextureFromImage(const imageutils::ImageRep* image, bool mipmaps, bool linearFiltering,
                                bool repeatWrap);
void DeleteTexture(uint32_t name);
// For the bound 2D texture: edge clamping and nearest filtering.
void SetNearestClampParameters();
// A texture of that storage without data, nearest filtering and edges
// clamped: a render target's attachment. The texture unit's binding is kept.
uint32_t CreateEmptyTexture(int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type);

// Binds the 2D texture on unit GL_TEXTURE0 + unit and makes unit 0 active
// again; the drawing code keeps unit 0 active.
void BindTextureOnUnit(int32_t unit, uint32_t texture);
// The same, pointing the program's sampler at the unit.
void BindSamplerTexture(Uniform1i& sampler, int32_t unit, uint32_t texture);

// Puts the active unit's 2D texture binding back when the scope ends: code
// that makes or copies textures must not leave a binding that the state
// cache believes is another.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding();
  ~ScopedTextureBinding();
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  int32_t previous_ = 0;
};

// The upload format and internal format of the image's pixel type.
uint32_t GetGLPixelFormat(const imageutils::ImageRep& image);
uint32_t GetGLInternalFormat(const imageutils::ImageRep& image);

// Reads width × height from the bottom left of the buffer (GL_FRONT,
// GL_BACK or GL_COLOR_ATTACHMENT0; 0 keeps the current read buffer) into
// an image owned by the caller: RGB for 24 bits, else RGBA, top row first.
imageutils::ImageRep* ReadPixelsToImage(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t buffer);

// Lets the texture size rule ask the current context for GL_MAX_TEXTURE_SIZE.
void InstallDriverMaxTextureSizeReader();

}  // namespace mirova::gl
