/*
 * Turns a cairo image surface into the image's own pixel block. The surface's format picks the
 * pixel type, Create allocates the block, and each row is then copied or unpacked pixel by pixel.
 * A surface in an error state, of another kind or in another format leaves the image freed.
 */
#include <cairo.h>

#include <cstring>

#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {

namespace {

// Divides the alpha back out, rounding to nearest: channel 64 at alpha 128 gives (16320 + 64) /
// 128 = 128. Alpha must not be 0. A channel above its alpha would pass 255, hence the cap.
uint8_t Unpremultiply(uint8_t channel, uint8_t alpha) {
  const int value = (channel * 255 + alpha / 2) / alpha;
  return static_cast<uint8_t>(value > 255 ? 255 : value);
}

}  // namespace

bool ImageRep::LoadFromBitmap(cairo_surface_t* bitmap) {
  if (bitmap == nullptr) return IsValid();
  if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(bitmap) != CAIRO_SURFACE_TYPE_IMAGE) {
    Free();
    return false;
  }
  const cairo_format_t format = cairo_image_surface_get_format(bitmap);
  int32_t pixelType;
  switch (format) {
    case CAIRO_FORMAT_ARGB32: pixelType = kRGBA; break;
    case CAIRO_FORMAT_RGB24: pixelType = kRGB; break;
    case CAIRO_FORMAT_A8: pixelType = kGrey; break;
    default: Free(); return false;
  }
  const int32_t width = cairo_image_surface_get_width(bitmap);
  const int32_t height = cairo_image_surface_get_height(bitmap);
  Create(width, height, pixelType);
  if (!IsValid()) {
    Free();
    return false;
  }
  // Cairo may still hold pending drawing; the flush must come before the bytes are read.
  cairo_surface_flush(bitmap);
  const uint8_t* data = cairo_image_surface_get_data(bitmap);
  const int stride = cairo_image_surface_get_stride(bitmap);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = data + static_cast<size_t>(y) * stride;
    uint8_t* target = GetRow(y);
    if (format == CAIRO_FORMAT_A8) {
      std::memcpy(target, source, static_cast<size_t>(width));
      continue;
    }
    for (int32_t x = 0; x < width; ++x, source += 4) {
      uint32_t packed;
      // Cairo keeps a pixel as one native-endian 32-bit word, so shifting the word finds the
      // channels on either byte order.
      std::memcpy(&packed, source, 4);
      const uint8_t alpha = static_cast<uint8_t>(packed >> 24);
      uint8_t blue = static_cast<uint8_t>(packed);
      uint8_t green = static_cast<uint8_t>(packed >> 8);
      uint8_t red = static_cast<uint8_t>(packed >> 16);
      if (format == CAIRO_FORMAT_RGB24) {
        *target++ = blue;
        *target++ = green;
        *target++ = red;
        continue;
      }
      // Nothing can be recovered at alpha 0, and dividing by it would fail.
      if (alpha == 0) {
        blue = green = red = 0;
      } else if (alpha != 255) {
        blue = Unpremultiply(blue, alpha);
        green = Unpremultiply(green, alpha);
        red = Unpremultiply(red, alpha);
      }
      *target++ = blue;
      *target++ = green;
      *target++ = red;
      *target++ = alpha;
    }
  }
  return IsValid();
}

}  // namespace mirova::imageutils
