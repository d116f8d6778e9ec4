// A pick ray: a half line from its origin, optionally ending at a parameter.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {

class CRay3d {
 public:
  // An end at or beyond this is no end at all.
  static constexpr double kUnbounded = 1e30;

  CPoint3d origin;
  CUnitVector3d direction;
  // Parameter of the far end along the direction.
  double end = kUnbounded;

  CRay3d() = default;
  CRay3d(const CPoint3d& origin_, const CUnitVector3d& direction_, double end_ = kUnbounded)
      : origin(origin_), direction(direction_), end(end_) {}

  bool IsEndBounded() const { return end < kUnbounded; }
};

}  // namespace mirova::geometry
