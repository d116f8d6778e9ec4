// Integer rectangles (edges) and float rectangles (origin and size).
#pragma once

#include <cstdint>

namespace mirova::utils {

struct IntRect;

struct CRect2f {
  float x = 0, y = 0, width = 0, height = 0;
  // Truncates toward zero: left = x, top = y, right = left + width,
  // bottom = top + height.
  IntRect ToIntRect() const;
};

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  IntRect() = default;
  IntRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  // y is the bottom edge here, so this is not the inverse of ToIntRect.
  CRect2f ToRect2f() const {
    return {static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right - left),
            static_cast<float>(bottom - top)};
  }
  // Edges included.
  bool Contains(int32_t x, int32_t y) const { return left <= x && x <= right && top <= y && y <= bottom; }
};

inline IntRect CRect2f::ToIntRect() const {
  const int32_t l = static_cast<int32_t>(x);
  const int32_t t = static_cast<int32_t>(y);
  return {l, t, l + static_cast<int32_t>(width), t + static_cast<int32_t>(height)};
}

}  // namespace mirova::utils
