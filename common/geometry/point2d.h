// A position in a 2D frame: a plane's own coordinates, texture or screen space.
#pragma once

#include "common/geometry/tolerance.h"

namespace mirova::geometry {

class CPoint2d {
 public:
  double x = 0.0;
  double y = 0.0;

  constexpr CPoint2d() = default;
  constexpr CPoint2d(double x_, double y_) : x(x_), y(y_) {}
  // Two consecutive single-precision values, x first.
  explicit CPoint2d(const float* xy) : x(xy[0]), y(xy[1]) {}

  // Every coordinate and the distance strictly below tol.
  bool IsWithin(const CPoint2d& q, double tol) const;
  bool IsValid() const;

  // 1 inside, 2 on an edge, 4 on a vertex, 8 outside the closed loop of n points.
  int ClassifyInPolygon(const CPoint2d* polygon, int n) const;
};

}  // namespace mirova::geometry
