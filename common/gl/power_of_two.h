// Powers of two of unsigned 64-bit sizes, for texture and framebuffer sides.
#pragma once

#include <bit>
#include <cstdint>

namespace mirova::gl {

// At most one bit set: 0 counts too.
constexpr bool IsPowerOfTwo(uint64_t n) { return (n & (n - 1)) == 0; }
// The smallest power of two at least n; 1 for 0, and 0 above 2^63, where
// no such 64-bit value exists.
constexpr uint64_t NextPowerOfTwo(uint64_t n) {
  if (n > (uint64_t{1} << 63)) return 0;
  return std::bit_ceil(n);
}
// n itself when a power of two, else the largest power of two below it; 0 for 0.
constexpr uint64_t PreviousPowerOfTwo(uint64_t n) { return std::bit_floor(n); }
// NextPowerOfTwo(n) - 1, all 64 bits above 2^63; 0 for 0.
constexpr uint64_t PowerOfTwoMask(uint64_t n) { return n == 0 ? 0 : NextPowerOfTwo(n) - 1; }

}  // namespace mirova::gl
