/*
 * Compares 2D points and vectors within tolerances and measures the angle between vectors. The
 * tests for direction scale both vectors to unit length and compare their tips, so length does not
 * matter, whereas the perpendicular test uses the raw dot product, which grows with length.
 */
#include <algorithm>
#include <cmath>

#include "common/geometry/point2d.h"
#include "common/geometry/vector2d.h"

namespace mirova::geometry {

namespace {

double SafeLength2d(double x, double y) {
  const double s = x * x + y * y;
  return s > kZeroLengthSquared ? std::sqrt(s) : 0.0;
}

bool IsNearZero2d(double dx, double dy) { return CPoint2d(dx, dy).IsWithin(CPoint2d(), kTolerance); }

}  // namespace

bool CPoint2d::IsWithin(const CPoint2d& q, double tol) const {
  const double dx = x - q.x;
  const double dy = y - q.y;
  // The per-axis test rejects early and also turns NaN away. With tol = 1, (0.9, 0.9) passes it
  // but fails the radius test, as 1.62 is not below 1.
  if (!(std::fabs(dx) < tol && std::fabs(dy) < tol)) return false;
  return dx * dx + dy * dy < tol * tol;
}

bool CPoint2d::IsValid() const { return IsFiniteDouble(x) && IsFiniteDouble(y); }

bool CVector2d::IsPerpendicularTo(const CVector2d& v) const {
  return std::fabs(x * v.x + y * v.y) < kTolerance;
}

bool CVector2d::IsSameDirection(const CVector2d& v) const {
  const double lu = SafeLength2d(x, y);
  const double lv = SafeLength2d(v.x, v.y);
  if (lu < kZeroLength || lv < kZeroLength) return false;
  return IsNearZero2d(x / lu - v.x / lv, y / lu - v.y / lv);
}

bool CVector2d::IsParallelTo(const CVector2d& v) const {
  const double lu = SafeLength2d(x, y);
  const double lv = SafeLength2d(v.x, v.y);
  if (lu < kZeroLength || lv < kZeroLength) return false;
  return IsNearZero2d(x / lu - v.x / lv, y / lu - v.y / lv) ||
         IsNearZero2d(x / lu + v.x / lv, y / lu + v.y / lv);
}

bool CVector2d::SetLength(double length) {
  const double l = SafeLength2d(x, y);
  // A vector too short to have a direction stays unchanged. A negative length reverses the vector.
  if (l < kZeroLength) return false;
  x *= length / l;
  y *= length / l;
  return true;
}

double AngleBetween2d(const CVector2d& a, const CVector2d& b) {
  const double dot = a.x * b.x + a.y * b.y;
  // Tested before the lengths, so a zero vector yields kRightAngle and not 0.
  if (std::fabs(dot) < kTolerance) return kRightAngle;
  const double la = SafeLength2d(a.x, a.y);
  const double lb = SafeLength2d(b.x, b.y);
  if (la < kTolerance || lb < kTolerance) return 0.0;
  double c = dot / la / lb;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  c = std::min(c, 1.0);
  c = std::max(c, -1.0);
  return std::acos(c);
}

}  // namespace mirova::geometry
