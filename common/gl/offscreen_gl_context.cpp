/*
 * Reads the context's image back through the shared pixel reader, and answers small questions
 * about colour depths and pixel formats.
 */
#include "common/gl/offscreen_gl_context.h"

#include <GL/glew.h>

#include "common/gl/log_printf.h"
#include "common/gl/texture_utils.h"

namespace mirova::gl {

imageutils::ImageRep* OffScreenGLContext::ReadImage() {
  int32_t width = 0;
  int32_t height = 0;
  // The size comes from the subclass's GetSize, not straight from width_ and height_.
  GetSize(width, height);
  return ReadPixelsToImage(width, height, colorBits_ + alphaBits_, 0);
}

void CheckColorBits(int32_t bits) {
  if (bits == 15 || bits == 16 || bits == 24) return;
  LogPrintf("CheckColorBits() encountered unexpected color depth: %d\n", bits);
}

// Green takes the remainder, so the parts always add up to bits: 32 gives 10, 12, 10.
void SplitColorBits(int32_t bits, int32_t& red, int32_t& green, int32_t& blue) {
  red = bits / 3;
  green = bits - 2 * (bits / 3);
  blue = bits / 3;
}

int32_t BytesPerPixelOfFormat(uint32_t format) {
  switch (format) {
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA: return 4;
    default: return 0;
  }
}

// Relies on 0 meaning unknown.
bool IsSupportedPixelFormat(uint32_t format) { return BytesPerPixelOfFormat(format) != 0; }

bool IsBgrPixelFormat(uint32_t format) { return format == GL_BGR || format == GL_BGRA; }

}  // namespace mirova::gl
