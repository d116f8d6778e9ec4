/*
 * Compares a pixel format with a request field by field and prints a format as one line of text;
 * neither operation changes the object.
 */
#include "common/gl/pixel_format_config.h"

namespace mirova::gl {

bool PixelFormatConfig::MatchesPattern(const PixelFormatConfig& pattern) const {
  // The wildcard counts on the request's side only: a wanted -1 fits 0 and 24 alike, a wanted 24
  // fits just 24, and a -1 held by this object fits only a wanted -1.
  auto fits = [](int wanted, int value) { return wanted == kAny || wanted == value; };
  return fits(pattern.redBits, redBits) && fits(pattern.greenBits, greenBits) &&
         fits(pattern.blueBits, blueBits) && fits(pattern.alphaBits, alphaBits) &&
         fits(pattern.depthBits, depthBits) && fits(pattern.stencilBits, stencilBits) &&
         fits(pattern.samples, samples) && fits(pattern.doubleBuffer, doubleBuffer) &&
         fits(pattern.swapCopy, swapCopy);
}

utils::mirova_ustring PixelFormatConfig::ToString() const {
  utils::mirova_ustring text;
  text.Format(u"%SRGBA:%d-%d-%d-%d Depth:%d Stencil:%d MSAA:%d FF:%d", doubleBuffer ? "DBL " : "SGL ", redBits,
              greenBits, blueBits, alphaBits, depthBits, stencilBits, samples, swapCopy);
  return text;
}

}  // namespace mirova::gl
