// Collects three well-spread points of a loop, one at a time, to find its plane.
#pragma once

#include <cstdint>

#include "common/geometry/plane3d.h"

namespace mirova::geometry {

class CPlaneBuilder {
 public:
  CPoint3d firstPoint;
  CPoint3d secondPoint;
  CUnitVector3d firstDirection{0.0, 0.0, 1.0};
  CUnitVector3d secondDirection{0.0, 0.0, 1.0};
  std::int32_t pointCount = 0;

  CPlaneBuilder() = default;

  // Ignores points too near the ones taken; false once three are taken.
  bool AddPoint(const CPoint3d& p);
  bool GetPlane(CPlane3d& plane) const;
};

}  // namespace mirova::geometry
