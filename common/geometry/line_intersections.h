// Lines meeting planes: the crossing point or parameter, and the line where two planes meet.
#pragma once

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"

namespace mirova::geometry {

// False when |normal . direction| is below kToleranceSquared.
bool IntersectLinePlane(const CLine3d& line, const CPlane3d& plane, CPoint3d& point);
// False when |normal . direction| is below the tolerance.
bool IntersectLinePlaneParameter(const CLine3d& line, const CPlane3d& plane, double& t,
                                 double tolerance = kToleranceSquared);
// The line where two planes meet, with its origin on the coordinate plane
// across its main direction; false when they are parallel.
bool IntersectPlanes(CLine3d& line, const CPlane3d& first, const CPlane3d& second);

}  // namespace mirova::geometry
