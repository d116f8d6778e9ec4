// A pixel format described as nine numbers, or a request for one in which -1
// leaves a field open.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::gl {

struct PixelFormatConfig {
  int redBits = 8;
  int greenBits = 8;
  int blueBits = 8;
  int alphaBits = 8;
  int depthBits = 24;
  int stencilBits = 8;
  int samples = 0;
  int doubleBuffer = 1;
  // 1 when a buffer swap copies the back buffer and leaves it intact ("fast feedback").
  int swapCopy = 0;

  // Any value in a request.
  static constexpr int kAny = -1;

  bool operator==(const PixelFormatConfig&) const = default;

  // True when every field of the pattern is kAny or equal to this one's.
  bool MatchesPattern(const PixelFormatConfig& pattern) const;

  int GetColorBitsSum() const { return redBits + greenBits + blueBits; }
  int GetColorAndAlphaBitsSum() const { return GetColorBitsSum() + alphaBits; }

  // "DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:0 FF:0".
  utils::mirova_ustring ToString() const;
};

}  // namespace mirova::gl
