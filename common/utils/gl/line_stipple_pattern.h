// A dash pattern as a string of steps along a line, one bit each (1 drawn,
// 0 left out); the common 16-step patterns live in 16 bits without the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

class LineStipplePattern {
 public:
  // The most steps a pattern holds.
  static constexpr size_t kMaxCount = 65535;

  // Empty: no steps.
  LineStipplePattern() = default;
  // 16 steps, bit i the step i.
  explicit LineStipplePattern(uint16_t bits16) : count_(16), bits16_(bits16) {}
  ~LineStipplePattern();

  LineStipplePattern(const LineStipplePattern& other);
  LineStipplePattern& operator=(const LineStipplePattern& other);
  // Leaves the source empty.
  LineStipplePattern(LineStipplePattern&& other) noexcept;
  // Swaps the arrays: the source keeps (and later frees) the destination's
  // former array, with count 0.
  LineStipplePattern& operator=(LineStipplePattern&& other) noexcept;

  bool operator==(const LineStipplePattern& other) const;
  bool operator!=(const LineStipplePattern& other) const { return !(*this == other); }
  // By count first, then by the bytes (unsigned) or the 16 bits.
  bool operator<(const LineStipplePattern& other) const;

  // 1 drawn, 0 not drawn, 255 for a step at or beyond the count (or of a
  // pattern whose bits are missing).
  uint8_t GetBit(size_t index) const;
  uint16_t GetBits16() const { return bits16_; }
  size_t GetCount() const { return count_; }
  // The bits, least significant first in each byte, (count+7)/8 bytes. A
  // 16-step pattern gets (and keeps) a two-byte copy of its 16 bits, low
  // byte first. Null for a pattern without bits.
  const uint8_t* GetData();
  // Copies the first (count+7)/8 bytes; the count is capped at kMaxCount.
  // Without data (or with count 0) the pattern has no bits.
  void SetBits(const uint8_t* data, size_t count);
  // 16 steps, or any other count with its bits.
  bool IsValid() const;
  // The shortest run of drawn steps (runs end at the pattern's end); the
  // count when nothing is drawn.
  size_t GetShortestDashRun() const;

  // An RGBA image `width` pixels wide and `height` (at least 2) high, white
  // and transparent but for its two middle rows, where pixel j is opaque
  // black when step j is drawn. The steps repeat across the width, or with
  // `runOn` run on past the count as not drawn. Null for width 0 or height below 2.
  std::unique_ptr<imageutils::ImageRep> CreateTextureImage(int32_t width, int32_t height, bool runOn) const;

  // The cache key of the pattern's stipple texture at a stipple factor and
  // line width (64-bit FNV-1a); 0 for an invalid pattern.
  uint64_t ComputeTextureKey(double factor, double width) const;

  // The pattern of a short dash code such as "-.-"; solid for any other text.
  static LineStipplePattern FromCode(const char* code);

  static constexpr uint16_t kSolid = 0xFFFF;
  static constexpr uint16_t kNothing = 0x0000;
  static constexpr uint16_t kShortDashes = 0x3333;
  static constexpr uint16_t kDots = 0x8888;
  static constexpr uint16_t kDashDotDash = 0x1C47;
  static constexpr uint16_t kFourOnFourOff = 0x0F0F;
  static constexpr uint16_t kEightOnEightOff = 0x00FF;

 private:
  size_t ByteCount() const { return (count_ + 7) / 8; }
  void CopyFrom(const LineStipplePattern& other);

  uint8_t* bits_ = nullptr;
  size_t count_ = 0;
  uint16_t bits16_ = 0;
};

}  // namespace mirova::gl
