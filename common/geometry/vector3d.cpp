/*
 * Implements arithmetic, tolerant comparison, normalisation and angle measurement on three
 * doubles. Code that divides by a length first tests it against a tolerance, so a very short
 * vector gives a failure or a fixed result rather than huge components. The angle about an axis
 * works differently: it first projects both directions onto the plane across the axis and then
 * uses the sign of their cross product to tell the two half turns apart.
 */
#include "common/geometry/vector3d.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

CVector3d& CVector3d::operator+=(const CVector3d& v) {
  x += v.x;
  y += v.y;
  z += v.z;
  return *this;
}

CVector3d& CVector3d::operator-=(const CVector3d& v) {
  x -= v.x;
  y -= v.y;
  z -= v.z;
  return *this;
}

CVector3d& CVector3d::operator*=(double f) {
  x *= f;
  y *= f;
  z *= f;
  return *this;
}

CVector3d& CVector3d::operator/=(double f) {
  x /= f;
  y /= f;
  z /= f;
  return *this;
}

void CVector3d::Reverse() {
  x = -x;
  y = -y;
  z = -z;
}

// Each component reads only the same component of u and v, so either of them may be this vector
// itself.
void CVector3d::SetWeighted(double a, const CVector3d& u, double b, const CVector3d& v) {
  x = a * u.x + b * v.x;
  y = a * u.y + b * v.y;
  z = a * u.z + b * v.z;
}

void CVector3d::SetWeighted3(double a, const CVector3d& u, double b, const CVector3d& v, double c,
                             const CVector3d& w) {
  x = a * u.x + b * v.x + c * w.x;
  y = a * u.y + b * v.y + c * w.y;
  z = a * u.z + b * v.z + c * w.z;
}

CVector3d CVector3d::Cross(const CVector3d& v) const { return detail::Cross<CVector3d>(*this, v); }

// A NaN component fails its comparison, so such a vector is not equal even to itself.
bool CVector3d::operator==(const CVector3d& v) const {
  return std::fabs(x - v.x) <= kTolerance && std::fabs(y - v.y) <= kTolerance &&
         std::fabs(z - v.z) <= kTolerance;
}

namespace {

// -1: a is before b, +1: after, 0: every coordinate within the tolerance.
int CompareWithTolerance(double ax, double ay, double az, double bx, double by, double bz) {
  const double d[3] = {ax - bx, ay - by, az - bz};
  for (double di : d) {
    if (di <= -kTolerance) return -1;
    if (di >= kTolerance) return 1;
  }
  return 0;
}

}  // namespace

bool CVector3d::operator<(const CVector3d& v) const {
  return CompareWithTolerance(x, y, z, v.x, v.y, v.z) < 0;
}

bool CVector3d::IsFinite() const { return IsFiniteDouble(x) && IsFiniteDouble(y) && IsFiniteDouble(z); }

bool CVector3d::IsValid() const { return !(x == 0.0 && y == 0.0 && z == 0.0); }

bool CVector3d::IsPerpendicularTo(const CVector3d& v) const {
  return std::fabs(detail::Dot(*this, v)) < kTolerance;
}

bool CVector3d::Normalize() {
  const double s = detail::LengthSquared(*this);
  if (s < kZeroLengthSquared) {
    *this = CVector3d();
    return false;
  }
  *this *= 1.0 / std::sqrt(s);
  return true;
}

bool CVector3d::Normalize(double* length) {
  const double l = detail::SafeLength(*this);
  // Written before the test, so the caller learns the length on failure as well.
  if (length) *length = l;
  if (l < kZeroLength) {
    *this = CVector3d();
    return false;
  }
  *this *= 1.0 / l;
  return true;
}

bool CVector3d::SetLength(double length) {
  const double l = detail::SafeLength(*this);
  // On failure the vector stays as it was, where Normalize would zero it. For (3, 0, 4) and length
  // 10, l is 5 and the factor 2 gives (6, 0, 8).
  if (l < kZeroLength) return false;
  *this *= length / l;
  return true;
}

double CVector3d::AngleTo(const CVector3d& v) const {
  const double dot = detail::Dot(*this, v);
  // A zero vector also ends here, since its dot product is 0, and so yields the right angle.
  if (std::fabs(dot) < kTolerance) return kRightAngle;
  const double lu = detail::SafeLength(*this);
  const double lv = detail::SafeLength(v);
  if (lu < kTolerance || lv < kTolerance) return 0.0;
  double c = dot / lu / lv;
  // Rounding can push the quotient for parallel vectors just past 1 or -1, where acos returns NaN.
  c = std::min(c, 1.0);
  c = std::max(c, -1.0);
  return std::acos(c);
}

namespace {

// The part of w perpendicular to the axis a (scaled by |a|^2), as a unit vector
// or the zero vector.
CUnitVector3d PerpendicularUnit(const CVector3d& a, const CVector3d& w) {
  return CUnitVector3d(a.Cross(w).Cross(a));
}

bool IsExactZero(const CUnitVector3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

}  // namespace

double CVector3d::AngleAround(const CVector3d& u, const CVector3d& v) const {
  const CUnitVector3d up = PerpendicularUnit(*this, u);
  if (IsExactZero(up)) return 0.0;
  const CUnitVector3d vp = PerpendicularUnit(*this, v);
  if (IsExactZero(vp)) return 0.0;
  const double c = detail::Dot(up, vp);
  double theta;
  if (c >= 1.0) {
    theta = 0.0;
  } else if (c <= -1.0) {
    theta = kPi;
  } else {
    theta = std::acos(c);
  }
  // acos covers only half a turn; the cross product pointing against the axis means the other
  // half. For axis (0, 0, 1), u = (1, 0, 0) and v = (0, -1, 0), theta is a quarter turn, the cross
  // product is (0, 0, -1), and the result is three quarters of a turn.
  if (detail::Dot(*this, up.Cross(vp)) < 0.0) return kTwoPi - theta;
  return theta;
}

void CVector3d::GetExtremeCorners(const CBoundingBox3d& box, CPoint3d& low, CPoint3d& high) const {
  const auto pick = [](double component, double mn, double mx, double& lo, double& hi) {
    // Direction (1, -2, 0) gives low = (xmin, ymax, zmin) and high = (xmax, ymin, zmax); a zero
    // component counts as positive.
    if (component >= 0.0) {
      lo = mn;
      hi = mx;
    } else {
      lo = mx;
      hi = mn;
    }
  };
  pick(x, box.xmin, box.xmax, low.x, high.x);
  pick(y, box.ymin, box.ymax, low.y, high.y);
  pick(z, box.zmin, box.zmax, low.z, high.z);
}

std::ostream& operator<<(std::ostream& os, const CVector3d& v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

}  // namespace mirova::geometry
