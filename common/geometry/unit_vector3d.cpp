/*
 * Keeps directions at unit length by normalising on assignment and in Set, with input that is too
 * short turned into the zero vector. SetIfUnit and Reverse do not normalise. Comparisons work per
 * component within the model tolerance, and GetArbitraryAxes derives a repeatable frame from a
 * normal alone.
 */
#include "common/geometry/unit_vector3d.h"

#include <cmath>

#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

CUnitVector3d& CUnitVector3d::operator=(const CUnitVector3d& u) {
  x = u.x;
  y = u.y;
  z = u.z;
  // Copying normalises too, so values made by FromRaw do not stay raw once assigned.
  Normalize();
  return *this;
}

CUnitVector3d& CUnitVector3d::operator=(const CVector3d& v) {
  x = v.x;
  y = v.y;
  z = v.z;
  Normalize();
  return *this;
}

double CUnitVector3d::Set(double x_, double y_, double z_) {
  x = x_;
  y = y_;
  z = z_;
  const double l = detail::SafeLength(*this);
  if (l < kZeroLength) {
    x = y = z = 0.0;
  } else {
    const double f = 1.0 / l;
    x *= f;
    y *= f;
    z *= f;
  }
  // The input length is returned even when the vector was zeroed: (0, 3, 4) gives 5, and (5e-11,
  // 0, 0) gives 5e-11.
  return l;
}

double CUnitVector3d::SetFromPoints(const CPoint3d& p, const CPoint3d& q) {
  return Set(q.x - p.x, q.y - p.y, q.z - p.z);
}

bool CUnitVector3d::SetIfUnit(double x_, double y_, double z_) {
  if (std::fabs(x_ * x_ + y_ * y_ + z_ * z_ - 1.0) >= kUnitLengthDeviation) return false;
  x = x_;
  y = y_;
  z = z_;
  return true;
}

bool CUnitVector3d::Normalize() {
  const double s = detail::LengthSquared(*this);
  if (s < kZeroLengthSquared) {
    x = y = z = 0.0;
    return false;
  }
  // Leaves an exact unit vector bit for bit as it is, so repeated copies do not drift.
  if (std::fabs(s - 1.0) <= kZeroLengthSquared) return true;
  const double f = 1.0 / std::sqrt(s);
  x *= f;
  y *= f;
  z *= f;
  return true;
}

bool CUnitVector3d::IsValid() const {
  if (!(IsFiniteDouble(x) && IsFiniteDouble(y) && IsFiniteDouble(z))) return false;
  return std::fabs(detail::LengthSquared(*this) - 1.0) < kToleranceSquared;
}

bool CUnitVector3d::operator==(const CUnitVector3d& v) const {
  return std::fabs(x - v.x) <= kTolerance && std::fabs(y - v.y) <= kTolerance &&
         std::fabs(z - v.z) <= kTolerance;
}

bool CUnitVector3d::IsParallelTo(const CUnitVector3d& v) const {
  if (*this == v) return true;
  return std::fabs(x + v.x) <= kTolerance && std::fabs(y + v.y) <= kTolerance &&
         std::fabs(z + v.z) <= kTolerance;
}

double CUnitVector3d::AngleTo(const CUnitVector3d& v) const {
  const double c = detail::Dot(*this, v);
  // Rounding can push the dot product just past 1 or -1, where acos would return NaN.
  if (c >= 1.0) return 0.0;
  if (c <= -1.0) return kPi;
  return std::acos(c);
}

CVector3d CUnitVector3d::Cross(const CUnitVector3d& v) const { return detail::Cross<CVector3d>(*this, v); }

void CUnitVector3d::Reverse() {
  x = -x;
  y = -y;
  z = -z;
}

void CUnitVector3d::GetArbitraryAxes(const CUnitVector3d& n, CUnitVector3d& xAxis,
                                     CUnitVector3d& yAxis) {
  const CUnitVector3d zRef = FromRaw(0.0, 0.0, 1.0);
  const CUnitVector3d yRef = FromRaw(0.0, 1.0, 0.0);
  // Close to the z axis, the cross product with z would almost vanish, so y serves as reference.
  // For n = (0, 0, 1) this yields X = (1, 0, 0) and Y = (0, 1, 0).
  const bool nearZ = n == zRef || n == -zRef;
  const CUnitVector3d& reference = nearZ ? yRef : zRef;
  xAxis = reference.Cross(n);
  yAxis = n.Cross(xAxis);
}

}  // namespace mirova::geometry
