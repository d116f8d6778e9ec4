/*
 * Finds the plane of a loop from points fed in one at a time. AddPoint uses pointCount as its
 * state and moves on only when a point adds something new; GetPlane then crosses the two kept
 * directions at the first point.
 */
#include "common/geometry/plane_builder.h"

#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

bool CPlaneBuilder::AddPoint(const CPoint3d& p) {
  switch (pointCount) {
    case 0:
      firstPoint = p;
      pointCount = 1;
      return true;
    case 1:
      if (p.IsWithin(firstPoint, kTolerance)) return true;
      secondPoint = p;
      firstDirection = CUnitVector3d(firstPoint, p);
      pointCount = 2;
      return true;
    case 2: {
      const CVector3d w = p - secondPoint;
      const double along = detail::Dot(w, firstDirection);
      // Squared distance of p from the line through the first two points, by Pythagoras. A nearly
      // collinear p is dropped but still answered with true.
      if (detail::LengthSquared(w) - along * along > kZeroLength) {
        secondDirection = CUnitVector3d(w);
        pointCount = 3;
      }
      return true;
    }
    default:
      return false;
  }
}

bool CPlaneBuilder::GetPlane(CPlane3d& plane) const {
  if (pointCount <= 2) return false;
  const CUnitVector3d n(firstDirection.Cross(secondDirection));
  if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) return false;
  plane = CPlane3d(firstPoint, n);
  return true;
}

}  // namespace mirova::geometry
