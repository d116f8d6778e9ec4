// The byte and fraction rules that the pixel operations share with colours.
#pragma once

#include <cstdint>

namespace mirova::imageutils {

// byte ÷ 255 in single precision, widened.
inline double ByteToFraction(uint8_t value) { return static_cast<double>(static_cast<float>(value) / 255.0f); }

// ≤ 0 gives 0, ≥ 1 gives 255, else truncated × 255.
inline uint8_t FractionToByte(double fraction) {
  if (fraction <= 0.0) return 0;
  if (fraction >= 1.0) return 255;
  return static_cast<uint8_t>(fraction * 255.0);
}

}  // namespace mirova::imageutils
