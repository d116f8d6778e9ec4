// A circle in space: centre, the reference axis its angles start from, its
// plane and its radius.
#pragma once

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {

class CCircle3d {
 public:
  CPoint3d center;
  // Angle 0 on the circle; lies in the plane.
  CUnitVector3d xAxis{1.0, 0.0, 0.0};
  CPlane3d plane;
  double radius = 0.0;
};

}  // namespace mirova::geometry
