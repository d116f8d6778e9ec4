/*
 * Answers questions about an endless line given by an origin and a direction: parameters,
 * projections, and meetings with planes of constant z, other lines, segments and boxes. Parameters
 * are signed distances from the origin, which relies on the direction having unit length. Most
 * results come back through reference arguments beside a bool, and the box test follows the line
 * only forwards from its origin.
 */
#include "common/geometry/line3d.h"

#include <cmath>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

double CLine3d::GetParameter(const CPoint3d& p) const { return detail::Dot(p - origin, direction); }

CPoint3d CLine3d::ProjectPoint(const CPoint3d& p) const {
  return origin.Offset(GetParameter(p), detail::AsVector(direction));
}

bool CLine3d::GetParameterAtZ(double z, double& t) const {
  // A line that is almost horizontal has no usable crossing; t is then left unset.
  if (std::fabs(direction.z) < kZeroLength) return false;
  t = (z - origin.z) / direction.z;
  return true;
}

bool CLine3d::GetPointAtZ(double z, CPoint3d& p) const {
  double t;
  if (!GetParameterAtZ(z, t)) return false;
  p = origin.Offset(t, detail::AsVector(direction));
  return true;
}

// Compares the stored origin and direction, so one line described from two distant origins is
// unequal here; IsCoincident handles that case.
bool CLine3d::IsEqual(const CLine3d& other, double tol) const {
  return origin.IsWithin(other.origin, tol) &&
         CPoint3d(direction.x, direction.y, direction.z)
             .IsEqual(CPoint3d(other.direction.x, other.direction.y, other.direction.z), tol);
}

bool CLine3d::IsCoincident(const CLine3d& other) const {
  return origin.IsOnLine(other) && direction.IsParallelTo(other.direction);
}

bool CLine3d::IsValid() const { return origin.IsValid() && direction.IsValid(); }

bool ClosestPointsOfLines(const CLine3d& first, const CLine3d& second, CPoint3d& onFirst,
                          CPoint3d& onSecond) {
  return LineLineClosestPoints(first.origin, first.direction, second.origin, second.direction, onFirst, onSecond);
}

bool CLine3d::Intersect(const CLine3d& other, CPoint3d& point) const {
  CPoint3d a;
  CPoint3d b;
  const bool crossing = ClosestPointsOfLines(*this, other, a, b);
  // Written before the result is known, so point changes even when false is returned.
  point.SetWeighted(0.5, a, 0.5, b);
  return crossing && a.IsWithin(b, kTolerance);
}

bool CLine3d::IntersectSegment(const CPoint3d& a, const CPoint3d& b, double& t) const {
  const CVector3d dir = detail::AsVector(direction);
  const CVector3d v = b - a;
  // A segment this short has no reliable direction, so its midpoint stands for it.
  if (detail::LengthSquared(v) < kToleranceSquared) {
    CPoint3d m;
    m.SetWeighted(0.5, a, 0.5, b);
    t = detail::Dot(m - origin, dir);
    return ProjectPoint(m).IsWithin(m, kTolerance);
  }
  const CVector3d s = v.Cross(dir);
  const double e = detail::LengthSquared(s);
  // The segment is parallel to the line. Either all of it lies on the line or none does, so a is
  // tested alone and t refers to a.
  if (std::fabs(e) < kZeroLength) {
    t = detail::Dot(a - origin, dir);
    return ProjectPoint(a).IsWithin(a, kTolerance);
  }
  const CVector3d w = origin - a;
  // Crossing a + u * v = origin + t * dir with dir removes t and leaves u. For the x axis and a
  // segment from (2, -1, 0) to (2, 3, 0), u is 0.25, p is (2, 0, 0) and t is 2.
  const double u = detail::Dot(s / e, w.Cross(dir));
  const CPoint3d p = a.Offset(u, v);
  // u is a fraction of the segment and not a distance, so overshoot at the ends is judged by the
  // distance from p to a or b.
  if ((u < 0.0 || u > 1.0) && !p.IsWithin(a, kTolerance) && !p.IsWithin(b, kTolerance)) return false;
  t = detail::Dot(p - origin, dir);
  return true;
}

bool CLine3d::IntersectBox(const CBoundingBox3d& box, CPoint3d& point, int& faceCode) const {
  faceCode = 0;
  if (box.xmin > box.xmax) return false;
  const double o[3] = {origin.x, origin.y, origin.z};
  const double d[3] = {direction.x, direction.y, direction.z};
  const double mn[3] = {box.xmin, box.ymin, box.zmin};
  const double mx[3] = {box.xmax, box.ymax, box.zmax};
  double candidate[3] = {0.0, 0.0, 0.0};
  int code[3] = {0, 0, 0};
  // For each axis on which the origin lies outside, picks the nearer face. The codes match the
  // face numbers of GetFaceCenterAndNormal. An origin inside the box has no such face and is
  // itself returned, with faceCode 0.
  for (int i = 0; i < 3; ++i) {
    if (mn[i] > o[i]) {
      candidate[i] = mn[i];
      code[i] = 2 * i + 1;
    } else if (o[i] > mx[i]) {
      candidate[i] = mx[i];
      code[i] = 2 * i + 2;
    }
  }
  if (code[0] == 0 && code[1] == 0 && code[2] == 0) {
    point = origin;
    return true;
  }
  double t[3];
  for (int i = 0; i < 3; ++i) {
    // -1 marks an axis that has no face to reach or along which the line does not move.
    t[i] = (code[i] == 0 || d[i] == 0.0) ? -1.0 : (candidate[i] - o[i]) / d[i];
  }
  // The line can be inside the box only once it has reached the last of these planes, hence the
  // largest t. From (-5, 5, 5) along +x into a box from 0 to 10, t is 5, the point (0, 5, 5) and
  // the code 1.
  int chosen = 0;
  for (int i = 1; i < 3; ++i) {
    if (t[i] > t[chosen]) chosen = i;
  }
  if (t[chosen] < 0.0) return false;
  double p[3];
  for (int j = 0; j < 3; ++j) {
    if (j == chosen) {
      p[j] = candidate[j];
    } else {
      p[j] = o[j] + t[chosen] * d[j];
      // Also rejects a line that moves away from, or parallel to, a slab it starts outside of.
      if (p[j] < mn[j] || p[j] > mx[j]) return false;
    }
  }
  point = CPoint3d(p[0], p[1], p[2]);
  faceCode = code[chosen];
  return true;
}

}  // namespace mirova::geometry
