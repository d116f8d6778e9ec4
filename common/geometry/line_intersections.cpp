/*
 * Finds where lines meet planes and circles, and where planes meet each other or a circle. A plane
 * against a circle is reduced to a line: the two planes are intersected first, and the resulting
 * line is then tested against the circle. The variant with angles runs the point search and orders
 * what it found. Outputs beyond the returned count are not meaningful.
 */
#include "common/geometry/line_intersections.h"

#include <cmath>
#include <utility>

#include "common/geometry/circle3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {


}  // namespace

void CLine3d::Transform(const CTransform& transform) {
  origin = transform.TransformPoint(origin);
  direction = transform.TransformVector(detail::AsVector(direction));
}

bool CPlane3d::ContainsLine(const CLine3d& line) const {
  return line.origin.IsOnPlane(*this) &&
         detail::AsVector(line.direction).IsPerpendicularTo(CVector3d(a, b, c));
}

bool IntersectLinePlane(const CLine3d& line, const CPlane3d& plane, CPoint3d& point) {
  return plane.IntersectLine(line, point);
}

bool IntersectLinePlaneParameter(const CLine3d& line, const CPlane3d& plane, double& t, double tolerance) {
  return plane.IntersectSegmentParameter(line, t, tolerance);
}

bool IntersectPlanes(CLine3d& line, const CPlane3d& first, const CPlane3d& second) {
  const CVector3d n1(first.a, first.b, first.c);
  const CVector3d n2(second.a, second.b, second.c);
  const double d1 = first.d, d2 = second.d;
  const CVector3d v = n1.Cross(n2);
  // For unit normals this length is the sine of the angle between the planes, so nearly parallel
  // planes leave before the divisions below.
  if (detail::SafeLength(v) < kZeroLength) return false;
  line.direction.Set(v.x, v.y, v.z);
  const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  // Dividing by the largest component keeps the divisor well away from zero. The planes x = 2 and
  // y = 3 (d of -2 and -3) give v = (0, 0, 1) and the origin (2, 3, 0).
  if (ax >= ay && ax >= az) {
    line.origin = CPoint3d(0.0, (n1.z * d2 - n2.z * d1) / v.x, (n2.y * d1 - n1.y * d2) / v.x);
  } else if (ay >= az) {
    line.origin = CPoint3d((n2.z * d1 - n1.z * d2) / v.y, 0.0, (n1.x * d2 - n2.x * d1) / v.y);
  } else {
    line.origin = CPoint3d((n1.y * d2 - n2.y * d1) / v.z, (n2.x * d1 - n1.x * d2) / v.z, 0.0);
  }
  return true;
}

int CLine3d::IntersectCircle(const CCircle3d& circle, CPoint3d& first, CPoint3d& second) const {
  const CPoint3d& c = circle.center;
  const double r2 = circle.radius * circle.radius;
  if (circle.plane.ContainsLine(*this)) {
    const CPoint3d f = ProjectPoint(c);
    const double l = detail::LengthSquared(c - f);
    // A line touching the rim counts once, and second is left unwritten.
    if (std::fabs(l - r2) < kToleranceSquared) {
      first = f;
      return 1;
    }
    if (l > r2) return 0;
    CVector3d u;
    // With the foot on the centre, c - f has no direction to build on, so the line's own is used.
    // Otherwise u may run against the line: centre (0, 3, 0), normal +z, radius 5 and the x axis
    // give h = 4 and u = (-1, 0, 0), so first is (4, 0, 0).
    if (l < kToleranceSquared) {
      u = detail::AsVector(direction);
    } else {
      const CUnitVector3d toCentre(c - f);
      u = detail::AsVector(CUnitVector3d(circle.plane.GetNormal().Cross(toCentre)));
    }
    const double h = std::sqrt(r2 - l);
    first = f.Offset(-h, u);
    second = f.Offset(h, u);
    return 2;
  }
  CPoint3d x;
  // A line crossing the circle's plane must hit the rim itself; passing through the disc inside it
  // gives 0.
  if (circle.plane.IntersectLine(*this, x) && std::fabs(detail::LengthSquared(x - c) - r2) < kToleranceSquared) {
    first = x;
    return 1;
  }
  return 0;
}

int CLine3d::IntersectCircleWithAngles(const CCircle3d& circle, double& firstAngle, double& secondAngle,
                                       CPoint3d* first, CPoint3d* second) const {
  CPoint3d p1, p2;
  CPoint3d& q1 = first ? *first : p1;
  CPoint3d& q2 = second ? *second : p2;
  const int count = IntersectCircle(circle, q1, q2);
  const CVector3d n = detail::AsVector(circle.plane.GetNormal());
  const CVector3d x = detail::AsVector(circle.xAxis);
  const auto angleOf = [&](const CPoint3d& q) {
    const CVector3d rho = detail::AsVector(CUnitVector3d(q - circle.center));
    return std::atan2(detail::Dot(n, x.Cross(rho)), detail::Dot(x, rho));
  };
  if (count >= 1) firstAngle = angleOf(q1);
  if (count == 2) {
    secondAngle = angleOf(q2);
    // atan2 measures from xAxis, counter-clockwise about the normal, and jumps at pi. Angles of 3
    // and -1 become -1 and 3, and the points are swapped along with them, in the caller's
    // variables too, so that each angle keeps its point.
    if (secondAngle < firstAngle) {
      std::swap(firstAngle, secondAngle);
      std::swap(q1, q2);
    }
  }
  return count;
}

int CPlane3d::IntersectCircle(const CCircle3d& circle, CPoint3d& first, CPoint3d& second) const {
  CLine3d line;
  if (!Intersect(circle.plane, line)) return 0;
  return line.IntersectCircle(circle, first, second);
}

int CPlane3d::IntersectCircleAngles(const CCircle3d& circle, double& firstAngle, double& secondAngle,
                                    CPoint3d* first, CPoint3d* second) const {
  CLine3d line;
  if (!Intersect(circle.plane, line)) return 0;
  return line.IntersectCircleWithAngles(circle, firstAngle, secondAngle, first, second);
}

}  // namespace mirova::geometry
