// Images to OpenGL textures and the frame buffer back to images, on the
// current context.
#pragma once

#include <cstdint>

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

// A 2D texture of the image, fitted to the texture size rule; its name, 0
// for a missing or invalid image. The texture unit's binding is kept.
uint32_t CreateTextureFromImage(const imageutils::ImageRep* image, bool mipmaps, bool linearFiltering,
                                bool repeatWrap);
void DeleteTexture(uint32_t name);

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
