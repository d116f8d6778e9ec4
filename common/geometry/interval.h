// A one-dimensional range with the rules of the boxes; empty is [1e30, -1e30].
#pragma once

#include "common/geometry/bounding_box3d.h"

namespace mirova::geometry {

class CInterval {
 public:
  double min = kEmptyBoxMin;
  double max = kEmptyBoxMax;

  // The empty interval.
  constexpr CInterval() = default;
  constexpr CInterval(double min_, double max_) : min(min_), max(max_) {}

  void Add(double v);
  // Skipped when the other interval is empty.
  void Add(const CInterval& other);
  CInterval operator+(const CInterval& other) const;
  CInterval operator+(double v) const;
  void Grow(double d);
  bool IsValid() const;

  bool ContainsStrictly(double v) const;
  bool ContainsStrictly(const CInterval& other) const;
  bool Intersects(const CInterval& other) const;
  bool IntersectsWithin(const CInterval& other, double t) const;
  CInterval Intersection(const CInterval& other) const;
  bool IntersectionWithin(const CInterval& other, CInterval& out) const;
};

}  // namespace mirova::geometry
