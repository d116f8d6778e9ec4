/*
 * Builds circles from a centre and axis or from three points, and keeps their derived values in
 * step. The centre, x axis and plane normal are the source; UpdateDerived computes the radius,
 * plane offset and y axis from them, so it has to run after they are set. Three points go through
 * bisector planes first, and the constructor falls back to a huge circle when that fails. The
 * comparisons and setters then work on the stored values.
 */
#include "common/geometry/circle3d.h"

#include <cmath>

#include "common/geometry/line3d.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

// How far the centre of the straight-line stand-in lies from the points.
constexpr double kStraightLineRadius = 1e9;

bool IsZeroLength(const CVector3d& v) { return detail::LengthSquared(v) < kZeroLengthSquared; }

}  // namespace

CCircle3d::CCircle3d(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3) {
  if (!SetThroughPoints(p1, p2, p3)) SetStraightLineStandIn(p1, p2, p3);
}

CCircle3d::CCircle3d(const CPoint3d& centre, const CVector3d& xAxis_, const CUnitVector3d& normal) {
  Set(centre, xAxis_, normal);
}

// The radius is the length of xAxis_. That vector should be perpendicular to normal, since
// otherwise the y axis, a cross product of the two, comes out shorter than the radius.
void CCircle3d::Set(const CPoint3d& centre, const CVector3d& xAxis_, const CUnitVector3d& normal) {
  center = centre;
  xAxis = xAxis_;
  plane = CPlane3d(centre, normal);
  UpdateDerived(true);
}

bool CCircle3d::SetThroughPoints(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3) {
  const CVector3d e1 = p2 - p1;
  const CVector3d e2 = p3 - p1;
  if (IsZeroLength(e1) || IsZeroLength(e2)) return false;
  // Unit vectors make this a test of the angle alone, whatever the spacing of the points. It also
  // catches p2 equal to p3, where both directions agree.
  if (IsZeroLength(CUnitVector3d(e1).Cross(CUnitVector3d(e2)))) return false;

  // The centre is where the two bisector planes meet the circle's plane.
  const auto bisector = [](const CPoint3d& p, const CPoint3d& q) {
    // The plane has its normal along pq and passes through the midpoint: (0, 0, 0) and (4, 0, 0)
    // give n = (1, 0, 0) and d = -2, the plane x = 2.
    const CUnitVector3d n(q - p);
    return CPlane3d(n.x, n.y, n.z, -detail::Dot(n, AddPoints(p, q)) / 2.0);
  };
  const CPlane3d through(p1, p2, p3);
  CLine3d axis;
  CPoint3d centre;
  // Results go into locals, so a failure here leaves the circle as it was.
  if (!bisector(p1, p2).Intersect(bisector(p2, p3), axis) || !through.IntersectLine(axis, centre)) {
    return false;
  }
  center = centre;
  plane = through;
  xAxis = p1 - centre;
  UpdateDerived(true);
  return true;
}

// Points on one line have no circle; a huge one through the two farthest
// apart approximates their line, so that arcs built on it stay usable.
void CCircle3d::SetStraightLineStandIn(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3) {
  *this = CCircle3d();
  // Squared distances are enough to rank the pairs. For points at 0, 1 and 5 on a line they are 1,
  // 25 and 16, so p1 and p3 are taken; p2 and p3 are the default when neither test below holds.
  const double d12 = p1.DistanceSquared(p2);
  const double d13 = p1.DistanceSquared(p3);
  const double d23 = p2.DistanceSquared(p3);
  CPoint3d a = p2, b = p3;
  if (d12 > d13 && d12 > d23) {
    a = p1;
    b = p2;
  } else if (d13 > d23) {
    a = p1;
    b = p3;
  }
  CPoint3d middle;
  middle.SetWeighted(0.5, a, 0.5, b);
  const CVector3d u = detail::AsVector(CUnitVector3d(b - a));
  const CVector3d up(0.0, 0.0, 1.0);
  const CVector3d across = up.Cross(u);
  // Used when the line runs along z and across vanishes. Otherwise the normal is the part of z
  // perpendicular to the line, so a horizontal line gets (0, 0, 1).
  CUnitVector3d normal(0.0, 1.0, 0.0);
  if (!IsZeroLength(across)) normal = CUnitVector3d(u.Cross(across));
  plane = CPlane3d(a, normal);
  // Placing the centre along normal x u makes the counter-clockwise turn run from a towards b,
  // with angle 0 at a.
  center = middle.Offset(kStraightLineRadius, detail::AsVector(normal).Cross(u));
  xAxis = a - center;
  UpdateDerived(true);
}

// Pass false to keep a y axis that is not normal x xAxis, such as one from a non-uniform
// transform.
void CCircle3d::UpdateDerived(bool withYAxis) {
  radius = detail::SafeLength(xAxis);
  const CVector3d n(plane.a, plane.b, plane.c);
  plane.d = -detail::Dot(n, center);
  if (withYAxis) yAxis = n.Cross(xAxis);
}

// Changes only the plane; the y axis follows the new normal after UpdateDerived(true).
bool CCircle3d::SetNormal(const CVector3d& v) {
  if (detail::LengthSquared(v) <= kZeroLengthSquared) return false;
  return plane.Set(v.x, v.y, v.z, plane.d);
}

bool CCircle3d::SetNormalIfUnit(const CVector3d& v) { return plane.SetIfUnit(v.x, v.y, v.z, plane.d); }

bool CCircle3d::SetRadius(double newRadius) {
  if (std::fabs(newRadius) < kTolerance) return false;
  // A circle without an x axis has no direction to grow along.
  if (radius == 0.0) return false;
  // The stored radius must still equal the length of xAxis, or the scaled axes will not match
  // newRadius. Going from 2 to 5 multiplies both by 2.5.
  const double f = newRadius / radius;
  xAxis *= f;
  yAxis *= f;
  radius = newRadius;
  return true;
}

bool CCircle3d::IsValid() const {
  if (!(center.IsValid() && xAxis.IsFinite() && yAxis.IsFinite() && IsFiniteDouble(plane.a) &&
        IsFiniteDouble(plane.b) && IsFiniteDouble(plane.c) && IsFiniteDouble(plane.d))) {
    return false;
  }
  const CVector3d n(plane.a, plane.b, plane.c);
  // For perpendicular axes of radius r the triple product is r * r, and it drops to 0 when the
  // axes are parallel or lie in a plane containing the normal.
  return std::fabs(detail::Dot(xAxis.Cross(yAxis), n)) >= kToleranceSquared && IsFiniteDouble(radius);
}

// tol does not reach the axis comparisons. The radius test is strict, so a tol of 0 never gives
// equality.
bool CCircle3d::IsEqual(const CCircle3d& other, double tol) const {
  return center.IsWithin(other.center, tol) && xAxis == other.xAxis && yAxis == other.yAxis &&
         plane.IsEqual(other.plane, true, tol) && std::fabs(radius - other.radius) < tol;
}

bool CCircle3d::IsSameCircle(const CCircle3d& other) const {
  return center.IsWithin(other.center, kTolerance) && plane.IsEqual(other.plane, false, kTolerance) &&
         std::fabs(radius - other.radius) < kTolerance;
}

}  // namespace mirova::geometry
