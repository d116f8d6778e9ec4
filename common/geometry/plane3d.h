// The plane a*x + b*y + c*z + d = 0 with (a, b, c) a unit normal, so that
// n.p + d is the signed distance of p, positive on the side the normal points to.
#pragma once

#include "common/geometry/line3d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {

class CBoundingBox3d;
class CCircle3d;

class CPlane3d {
 public:
  double a = 0.0;
  double b = 0.0;
  double c = 1.0;
  double d = 0.0;

  // The plane z = 0.
  constexpr CPlane3d() = default;
  // Oriented by the right-hand rule on p1, p2, p3; collinear points give (0, 0, 0, 0).
  CPlane3d(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3);
  // The normal is taken as it is.
  CPlane3d(const CPoint3d& p, const CUnitVector3d& normal);
  // The four values as they are, not normalised.
  constexpr CPlane3d(double a_, double b_, double c_, double d_) : a(a_), b(b_), c(c_), d(d_) {}

  // Stores and normalises; a normal too short to normalise becomes zero (d kept).
  bool Set(double a, double b, double c, double d);
  // Stores only when (a, b, c) already has unit length.
  bool SetIfUnit(double a, double b, double c, double d);
  bool Normalize();

  // (a, b, c), not normalised again.
  CUnitVector3d GetNormal() const { return CUnitVector3d::FromRaw(a, b, c); }
  double DistanceTo(const CPoint3d& p) const;
  CPoint3d ProjectPoint(const CPoint3d& p) const;
  // The plane's point nearest the world origin (the origin itself within tolerance).
  CPoint3d GetPointOnPlane() const;
  bool IsValid() const;
  // With oriented clear, a plane equals its own reverse.
  bool IsEqual(const CPlane3d& q, bool oriented, double tol) const;
  // Coordinates in the plane's own 2D frame, shared with its reverse.
  CPoint2d ProjectTo2d(const CPoint3d& p) const;
  CUnitVector3d GetCanonicalNormal() const;

  void Reverse();
  // Through the origin: the first of z, y, x reaching the tolerance is positive;
  // otherwise d > 0.
  void Canonicalize();
  // Moves the plane by dist along its normal; returns the new d.
  double Offset(double dist);
  void Translate(const CVector3d& v);
  void TranslateInverse(const CVector3d& v);

  // The parameter where the line crosses; false when |n . direction| is below threshold.
  bool IntersectSegmentParameter(const CLine3d& line, double& t, double threshold = kToleranceSquared) const;
  bool IntersectLine(const CLine3d& line, CPoint3d& point, double threshold = kToleranceSquared) const;
  bool IntersectPoints(const CPoint3d& origin, const CUnitVector3d& direction, CPoint3d& point) const;
  // The line where two planes meet; false when they are parallel.
  bool Intersect(const CPlane3d& other, CLine3d& line) const;
  CLine3d ProjectLine(const CLine3d& line) const;
  CUnitVector3d ProjectDirection(const CVector3d& v) const;
  // Keeps the part of segment pq on the negative side: 1 wholly positive,
  // -1 wholly negative (or in the plane), 0 when an end was moved.
  int ClipSegment(CPoint3d& p, CPoint3d& q) const;
  // 1 wholly on the positive side, 2 wholly on the negative side, 3 otherwise.
  int ClassifyBox(const CBoundingBox3d& box) const;
  bool IsBoxBelow(const CBoundingBox3d& box) const;

  // Plane of a closed loop of n points, oriented by its winding.
  bool SetFromLoop(const CPoint3d* points, int n);

  bool ContainsLine(const CLine3d& line) const;
  // The points (or angles) where the plane meets a circle.
  int IntersectCircle(const CCircle3d& circle, CPoint3d& first, CPoint3d& second) const;
  int IntersectCircleAngles(const CCircle3d& circle, double& firstAngle, double& secondAngle,
                            CPoint3d* first = nullptr, CPoint3d* second = nullptr) const;
};

}  // namespace mirova::geometry
