/*
 * Measures the difference between two colours as an HSL shift, applies such a shift to one colour
 * through AdjustPixelHsl, and repaints a pixel block in two colours in place, keeping no state
 * between calls.
 */
#include "common/utils/image/color_shift.h"

#include <cmath>

#include "common/utils/image/image_filters.h"

namespace mirova::imageutils {

using mirova::utils::CColor;

void GetHslShift(double& hue, double& lightness, double& saturation, CColor reference, CColor target,
                 bool hueIsRelative) {
  double hueA = 0, lightnessA = 0, saturationA = 0;
  reference.ToHsl(hueA, lightnessA, saturationA);
  target.ToHsl(hue, lightness, saturation);
  lightness -= lightnessA;
  // A gray target needs no hue change and, from a coloured reference, a saturation change of -1.
  // With a gray reference and a coloured target neither branch runs, so hue and saturation stay
  // the target's own values.
  if (target.IsGray()) {
    hue = 0;
    saturation = reference.IsGray() ? 0 : -1;
  } else if (!reference.IsGray()) {
    saturation -= saturationA;
    if (hueIsRelative) hue -= hueA;
  }
}

void AdjustColorHsl(uint8_t& red, uint8_t& green, uint8_t& blue, const mirova::geometry::CVector3d& shift,
                    bool hueIsRelative) {
  AdjustPixelHsl(red, green, blue, shift.x, shift.y, shift.z, hueIsRelative);
}

bool RemapTwoColors(uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowStride,
                    const uint8_t key[3], const uint8_t matching[3], const uint8_t other[3]) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (pixels == nullptr || width <= 0 || height <= 0) return true;
  const int32_t step = bitsPerPixel / 8;
  const int64_t stride = rowStride != 0 ? rowStride : static_cast<int64_t>(width) * step;
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* p = pixels + r * stride;
    for (int32_t c = 0; c < width; ++c, p += step) {
      // Pixels lie in memory as blue, green, red, while the colour arguments run red, green, blue,
      // hence the crossed indices.
      const bool isKey = p[2] == key[0] && p[1] == key[1] && p[0] == key[2];
      const uint8_t* colour = isKey ? matching : other;
      p[2] = colour[0];
      p[1] = colour[1];
      p[0] = colour[2];
    }
  }
  return true;
}

}  // namespace mirova::imageutils
