/*
 * Keeps a dash pattern in one of two forms: 16 steps sit in a plain 16-bit field, and other counts
 * own a heap array whose first two bytes are mirrored in that field. Setting bits chooses the
 * form, and copying, comparing and reading a step test the count before they touch the array.
 * Texture creation and run measuring go through the step reader, while the cache key hashes the
 * stored bits directly.
 */
#include "common/utils/gl/line_stipple_pattern.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/utils/image/image_rep.h"

namespace mirova::gl {

namespace {

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char byte : bytes) {
    // The cast makes the byte unsigned, so bytes above 127 hash alike whether char is signed or
    // not.
    hash ^= static_cast<uint8_t>(byte);
    hash *= 1099511628211ull;
  }
  return hash;
}

// "%f" of the classic locale, whatever the process locale is.
void AppendFixed(std::string& text, double value) {
  // The largest double has 309 digits before the point; with sign, point and six decimals that is
  // 317 characters, so 400 suffice.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  if (error == std::errc()) text.append(digits, end);
}

}  // namespace

LineStipplePattern::~LineStipplePattern() { delete[] bits_; }

// Expects bits_ to be null on entry: it neither frees an old array nor resets the pointer, so
// assignment does both first.
void LineStipplePattern::CopyFrom(const LineStipplePattern& other) {
  bits16_ = other.bits16_;
  count_ = other.count_;
  // A 16-step pattern copies its 16 bits only, whatever array it carries.
  if (count_ != 0 && count_ != 16 && other.bits_ != nullptr) {
    bits_ = new uint8_t[ByteCount()];
    std::memcpy(bits_, other.bits_, ByteCount());
  }
}

LineStipplePattern::LineStipplePattern(const LineStipplePattern& other) { CopyFrom(other); }

LineStipplePattern& LineStipplePattern::operator=(const LineStipplePattern& other) {
  if (this != &other) {
    delete[] bits_;
    bits_ = nullptr;
    CopyFrom(other);
  }
  return *this;
}

LineStipplePattern::LineStipplePattern(LineStipplePattern&& other) noexcept
    : bits_(std::exchange(other.bits_, nullptr)), count_(std::exchange(other.count_, 0)), bits16_(other.bits16_) {}

LineStipplePattern& LineStipplePattern::operator=(LineStipplePattern&& other) noexcept {
  if (this != &other) {
    bits16_ = other.bits16_;
    count_ = std::exchange(other.count_, 0);
    std::swap(bits_, other.bits_);
  }
  return *this;
}

bool LineStipplePattern::operator==(const LineStipplePattern& other) const {
  // One side may carry the array that GetData made and the other not, so 16-step patterns are
  // compared by their field alone.
  if (count_ == 16 && other.count_ == 16) return bits16_ == other.bits16_;
  if (bits16_ != other.bits16_ || count_ != other.count_) return false;
  if (bits_ == nullptr || other.bits_ == nullptr) return bits_ == other.bits_;
  // Whole bytes are compared, including the unused high bits of the last one: at 20 steps, third
  // bytes 0x01 and 0x11 differ.
  return std::memcmp(bits_, other.bits_, ByteCount()) == 0;
}

bool LineStipplePattern::operator<(const LineStipplePattern& other) const {
  if (count_ != other.count_) return count_ < other.count_;
  if (count_ == 16) return bits16_ < other.bits16_;
  // At equal counts a pattern without an array sorts before one with an array, and two without are
  // equivalent.
  if (bits_ == nullptr || other.bits_ == nullptr) return bits_ == nullptr && other.bits_ != nullptr;
  return std::memcmp(bits_, other.bits_, ByteCount()) < 0;
}

uint8_t LineStipplePattern::GetBit(size_t index) const {
  if (index >= count_) return 255;
  if (count_ == 16) return (bits16_ >> index) & 1;
  if (bits_ == nullptr) return 255;
  return (bits_[index / 8] >> (index % 8)) & 1;
}

const uint8_t* LineStipplePattern::GetData() {
  if (bits_ == nullptr && count_ == 16) {
    bits_ = new uint8_t[2]{static_cast<uint8_t>(bits16_ & 0xFF), static_cast<uint8_t>(bits16_ >> 8)};
  }
  return bits_;
}

void LineStipplePattern::SetBits(const uint8_t* data, size_t count) {
  // The old array goes before the new data is read, so data must not point into this pattern's own
  // array.
  delete[] bits_;
  bits_ = nullptr;
  count_ = std::min(count, kMaxCount);
  if (data == nullptr || count_ == 0) {
    bits16_ = 0;
    return;
  }
  bits_ = new uint8_t[ByteCount()];
  std::memcpy(bits_, data, ByteCount());
  // Low byte first: the bytes 0x47, 0x1C give 0x1C47.
  bits16_ = bits_[0];
  if (ByteCount() >= 2) bits16_ |= static_cast<uint16_t>(bits_[1] << 8);
  if (count_ == 16) {
    delete[] bits_;
    bits_ = nullptr;
  }
}

bool LineStipplePattern::IsValid() const { return count_ == 16 || (count_ != 0 && bits_ != nullptr); }

size_t LineStipplePattern::GetShortestDashRun() const {
  size_t shortest = count_;
  size_t run = 0;
  // Runs one index past the last step so that a dash reaching the end is closed and measured too.
  // 0xFF00 has a single run, steps 8 to 15, and gives 8.
  for (size_t i = 0; i <= count_; ++i) {
    if (i < count_ && GetBit(i) == 1) {
      ++run;
    } else if (run > 0) {
      shortest = std::min(shortest, run);
      run = 0;
    }
  }
  return shortest;
}

std::unique_ptr<imageutils::ImageRep> LineStipplePattern::CreateTextureImage(int32_t width, int32_t height,
                                                                             bool runOn) const {
  if (width <= 0 || height < 2) return nullptr;
  auto image = std::make_unique<imageutils::ImageRep>();
  image->Create(width, height, imageutils::ImageRep::kRGBA);
  if (!image->IsValid()) return nullptr;
  // Blue, green, red, alpha.
  constexpr uint8_t kTransparentWhite[4] = {255, 255, 255, 0};
  constexpr uint8_t kOpaqueBlack[4] = {0, 0, 0, 255};
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* pixel = image->GetRow(row);
    // Height 2 makes both rows middle ones; height 5 picks rows 1 and 2.
    const bool middle = row == height / 2 - 1 || row == height / 2;
    size_t step = 0;
    for (int32_t column = 0; column < width; ++column, pixel += 4) {
      // Without the wrap, steps past the count read as 255, which is not 1, so the rest of the row
      // stays transparent.
      if (!runOn && step >= count_) step = 0;
      const bool drawn = middle && GetBit(step) == 1;
      std::memcpy(pixel, drawn ? kOpaqueBlack : kTransparentWhite, 4);
      ++step;
    }
  }
  return image;
}

uint64_t LineStipplePattern::ComputeTextureKey(double factor, double width) const {
  if (!IsValid()) return 0;
  std::string text;
  if (count_ <= 16) {
    text = std::to_string(bits16_);
    // A shorter pattern would otherwise share its key with any other of
    // the same first bits: 3 steps of 0b011 and 8 steps of 0b00000011.
    if (count_ != 16) {
      text += '/';
      text += std::to_string(count_);
    }
  } else {
    // Raw pattern bytes may include zeros, hence the explicit length.
    text.assign(reinterpret_cast<const char*>(bits_), ByteCount());
  }
  AppendFixed(text, factor);
  AppendFixed(text, width);
  return Fnv1a64(text);
}

LineStipplePattern LineStipplePattern::FromCode(const char* code) {
  struct Entry {
    const char* code;
    uint16_t bits;
  };
  // Bits are read from the lowest up: 0xF840 is six steps of gap, one drawn, four of gap, five
  // drawn.
  static constexpr Entry kCodes[] = {
      {"-", 0x3333},   {"--", 0x3333},   {"---", 0x3333}, {"----", 0x3333}, {".", 0x8888},
      {"..", 0x8888},  {"...", 0x8888},  {"....", 0x8888}, {"_", 0xF0F0},   {"__", 0xFF00},
      {"___", 0xFFF0}, {"____", 0xFFFF}, {"-.", 0xE4E4},  {"-.-.", 0xE4E4}, {"_.", 0xF840},
      {"_._.", 0xF840}, {"- -", 0xC0C0}, {"-.-", 0x1C47},  {". .", 0x8080},
  };
  if (code != nullptr) {
    const std::string_view text(code);
    for (const Entry& entry : kCodes) {
      if (text == entry.code) return LineStipplePattern(entry.bits);
    }
  }
  return LineStipplePattern(kSolid);
}

}  // namespace mirova::gl
