// Cursors that walk the pixels of one image row in blue, green, red(, alpha) order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace mirova::imageutils {

// Steps through a row of pixels held as consecutive bytes, reading and writing channels relative
// to a current pointer. Attach, Allocate or SetBuffer gives the row, and owns_ records whether the
// destructor must free it; copying is barred because two cursors would free the same block.
// Channel access does no checks, so a row has to be set and the position must lie inside it.
// PixelRGBA widens the step to four bytes and adds alpha at offset 3.
class PixelRGB {
 public:
  PixelRGB() = default;
  PixelRGB(const PixelRGB&) = delete;
  PixelRGB& operator=(const PixelRGB&) = delete;
  virtual ~PixelRGB() { ReleaseOwned(); }

  virtual int32_t BytesPerPixel() const { return step_; }

  // Points the cursor at a row of `length` pixels that someone else owns.
  bool Attach(uint8_t* row, int32_t length) {
    // Frees the old block while row_ still points at it; overwriting the pointer first would leak
    // it.
    ReleaseOwned();
    if (length <= 0 || row == nullptr) {
      current_ = row_ = nullptr;
      length_ = 0;
      return false;
    }
    current_ = row_ = row;
    length_ = length;
    return true;
  }

  // Gives the cursor a row buffer of its own.
  bool Allocate(int32_t length) {
    ReleaseOwned();
    current_ = row_ = nullptr;
    length_ = 0;
    if (length < 1) return false;
    // calloc zeroes the row, so a fresh one reads as black, and with PixelRGBA as fully
    // transparent.
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length), static_cast<size_t>(step_)));
    if (block == nullptr) return false;
    current_ = row_ = block;
    owns_ = true;
    length_ = length;
    return true;
  }

  // Callers bound their walk by the image width; a one-pixel row cannot step.
  bool Next() {
    if (length_ == 1) return false;
    current_ += step_;
    return true;
  }
  bool Seek(int32_t column) {
    if (column < 0) return false;
    // Widening before the product avoids 32-bit overflow: column 5 at 4 bytes lands 20 bytes in.
    // The upper end is left to the caller.
    current_ = row_ + static_cast<std::ptrdiff_t>(column) * step_;
    return true;
  }
  void Rewind() { current_ = row_; }

  void SetBuffer(uint8_t* row) {
    ReleaseOwned();
    row_ = current_ = row;
  }

  uint8_t* Current() const { return current_; }
  uint8_t* RowStart() const { return row_; }
  int32_t Length() const { return length_; }

  uint8_t GetRed() const { return current_[red_]; }
  uint8_t GetGreen() const { return current_[green_]; }
  uint8_t GetBlue() const { return current_[blue_]; }
  double GetRedF() const { return Fraction(GetRed()); }
  double GetGreenF() const { return Fraction(GetGreen()); }
  double GetBlueF() const { return Fraction(GetBlue()); }
  void GetRGB(uint8_t& r, uint8_t& g, uint8_t& b) const {
    r = GetRed();
    g = GetGreen();
    b = GetBlue();
  }
  void SetRGB(uint8_t r, uint8_t g, uint8_t b) {
    current_[red_] = r;
    current_[green_] = g;
    current_[blue_] = b;
  }
  void SetRed(uint8_t v) { current_[red_] = v; }
  void SetGreen(uint8_t v) { current_[green_] = v; }
  void SetBlue(uint8_t v) { current_[blue_] = v; }

 protected:
  explicit PixelRGB(int32_t step) : step_(step) {}
  static double Fraction(uint8_t v) { return static_cast<double>(static_cast<float>(v) / 255.0f); }

  uint8_t* current_ = nullptr;
  uint8_t* row_ = nullptr;
  bool owns_ = false;
  int32_t length_ = 0;
  int32_t red_ = 2;
  int32_t blue_ = 0;
  int32_t green_ = 1;

 private:
  // Leaves row_ dangling after the free, so each caller sets it anew or, in the destructor, drops
  // it.
  void ReleaseOwned() {
    if (owns_) std::free(row_);
    owns_ = false;
  }

  int32_t step_ = 3;
};

class PixelRGBA : public PixelRGB {
 public:
  PixelRGBA() : PixelRGB(4) {}

  uint8_t GetAlpha() const { return current_[3]; }
  double GetAlphaF() const { return Fraction(GetAlpha()); }
  void GetRGBA(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    GetRGB(r, g, b);
    a = GetAlpha();
  }
  void SetRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetRGB(r, g, b);
    current_[3] = a;
  }
  void SetAlpha(uint8_t v) { current_[3] = v; }
};

}  // namespace mirova::imageutils
