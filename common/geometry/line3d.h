// The unbounded line: an origin and a unit direction; parameters are signed
// distances along it.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {

class CBoundingBox3d;
class CCircle3d;
class CTransform;

class CLine3d {
 public:
  CPoint3d origin;
  CUnitVector3d direction;

  CLine3d() = default;
  CLine3d(const CPoint3d& origin_, const CUnitVector3d& direction_) : origin(origin_), direction(direction_) {}
  // Through p, pointing towards q.
  CLine3d(const CPoint3d& p, const CPoint3d& q) : origin(p), direction(p, q) {}

  double GetParameter(const CPoint3d& p) const;
  // The foot of the perpendicular from p.
  CPoint3d ProjectPoint(const CPoint3d& p) const;
  void ProjectPointOnto(const CPoint3d& p, CPoint3d& foot) const { foot = ProjectPoint(p); }
  bool GetParameterAtZ(double z, double& t) const;
  bool GetPointAtZ(double z, CPoint3d& p) const;

  // Same origin (within tol, per axis and by radius) and same direction.
  bool IsEqual(const CLine3d& other, double tol) const;
  // The same set of points, in either direction.
  bool IsCoincident(const CLine3d& other) const;
  bool IsValid() const;

  // True when the lines are not parallel and their closest points are within
  // kTolerance; the midpoint of the closest points is written in every case.
  bool Intersect(const CLine3d& other, CPoint3d& point) const;
  // The parameter where the carrier of segment ab comes closest to this line.
  bool IntersectSegment(const CPoint3d& a, const CPoint3d& b, double& t) const;
  // The first point of the ray from the origin in the box, and the code of the
  // face it enters by (0 when the origin is inside).
  bool IntersectBox(const CBoundingBox3d& box, CPoint3d& point, int& faceCode) const;

  void Transform(const CTransform& transform);
  // 0, 1 or 2 intersection points with a circle.
  int IntersectCircle(const CCircle3d& circle, CPoint3d& first, CPoint3d& second) const;
  // The same count with the angles on the circle in ascending order.
  int IntersectCircleWithAngles(const CCircle3d& circle, double& firstAngle, double& secondAngle,
                                CPoint3d* first = nullptr, CPoint3d* second = nullptr) const;
};

// The closest point on each line; false (with the first origin and its foot on
// the second line) when they are parallel.
bool ClosestPointsOfLines(const CLine3d& first, const CLine3d& second, CPoint3d& onFirst, CPoint3d& onSecond);

}  // namespace mirova::geometry
