// A planar direction or displacement.
#pragma once

#include "common/geometry/tolerance.h"

namespace mirova::geometry {

class CVector2d {
 public:
  double x = 0.0;
  double y = 0.0;

  constexpr CVector2d() = default;
  constexpr CVector2d(double x_, double y_) : x(x_), y(y_) {}

  CVector2d operator+(const CVector2d& v) const { return {x + v.x, y + v.y}; }
  static void Add(const CVector2d& u, const CVector2d& v, CVector2d& out) { out = u + v; }

  // On the raw dot product, without normalising.
  bool IsPerpendicularTo(const CVector2d& v) const;
  bool IsSameDirection(const CVector2d& v) const;
  // Same or opposite direction.
  bool IsParallelTo(const CVector2d& v) const;
  bool SetLength(double length);
};

// The angle between two planar vectors, with the rules of CVector3d::AngleTo.
double AngleBetween2d(const CVector2d& a, const CVector2d& b);

}  // namespace mirova::geometry
