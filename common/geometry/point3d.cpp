/*
 * Implements the arithmetic, comparison and distance measures of a 3D position. Comparisons come
 * in two kinds, a box test per coordinate and a stricter one that also limits the Euclidean
 * distance. The line measures reduce to one cross product with a unit direction, and the IsOnLine
 * tests compare that length with kTolerance.
 */
#include "common/geometry/point3d.h"

#include <cmath>
#include <ostream>

#include "common/geometry/line3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

CPoint3d& CPoint3d::operator+=(const CVector3d& v) {
  x += v.x;
  y += v.y;
  z += v.z;
  return *this;
}

CPoint3d& CPoint3d::operator-=(const CVector3d& v) {
  x -= v.x;
  y -= v.y;
  z -= v.z;
  return *this;
}

CPoint3d CPoint3d::Offset(double t, const CVector3d& v) const {
  return {x + t * v.x, y + t * v.y, z + t * v.z};
}

// Each coordinate is computed from its own axis alone, so p may be this very point.
void CPoint3d::SetSum(const CVector3d& v, const CPoint3d& p) {
  x = v.x + p.x;
  y = v.y + p.y;
  z = v.z + p.z;
}

void CPoint3d::SetOffset(const CPoint3d& p, double t, const CVector3d& v) { *this = p.Offset(t, v); }

void CPoint3d::SetWeighted(double a, const CPoint3d& p, double b, const CPoint3d& q) {
  x = a * p.x + b * q.x;
  y = a * p.y + b * q.y;
  z = a * p.z + b * q.z;
}

// The product is complete before it is assigned, so u or v may be this point.
void CPoint3d::CrossOf(const CPoint3d& u, const CPoint3d& v) { *this = detail::Cross<CPoint3d>(u, v); }

double CPoint3d::DistanceSquared(const CPoint3d& q) const { return detail::LengthSquared(*this - q); }

double CPoint3d::Distance(const CPoint3d& q) const { return detail::SafeLength(*this - q); }

CPoint3d CPoint3d::GetNearer(const CPoint3d& p, const CPoint3d& q) const {
  return DistanceSquared(q) < DistanceSquared(p) ? q : p;
}

bool CPoint3d::IsEqual(const CPoint3d& q, double tol) const {
  return std::fabs(x - q.x) <= tol && std::fabs(y - q.y) <= tol && std::fabs(z - q.z) <= tol;
}

bool CPoint3d::IsWithin(const CPoint3d& q, double tol) const {
  const double dx = x - q.x;
  const double dy = y - q.y;
  const double dz = z - q.z;
  // Written as a negated conjunction so that a NaN difference fails. With tol 1, the difference
  // (0.8, 0.8, 0) passes here but fails below, since 1.28 is not less than 1.
  if (!(std::fabs(dx) < tol && std::fabs(dy) < tol && std::fabs(dz) < tol)) return false;
  return dx * dx + dy * dy + dz * dz < tol * tol;
}

bool CPoint3d::operator<(const CPoint3d& q) const {
  return CVector3d(x, y, z) < CVector3d(q.x, q.y, q.z);
}

bool CPoint3d::operator>(const CPoint3d& q) const {
  return CVector3d(q.x, q.y, q.z) < CVector3d(x, y, z);
}

bool CPoint3d::IsValid() const { return IsFiniteDouble(x) && IsFiniteDouble(y) && IsFiniteDouble(z); }

bool CPoint3d::ProjectToDepth(double dist) {
  if (std::fabs(z) < kZeroLength) return false;
  // The point (2, 4, -2) with dist 1 gives f = 0.5 and becomes (1, 2, -1). z is then set directly,
  // which spares it the rounding of the product.
  const double f = -dist / z;
  x *= f;
  y *= f;
  z = -dist;
  return true;
}

bool CPoint3d::ScaleFromEye(double eye) {
  if (std::fabs(z) < kZeroLength) return false;
  // With eye 10, the point (1, 1, 5) gives f = 2 and becomes (2, 2, 10). A point with z near zero
  // is left unchanged and reported as false.
  const double f = eye / (eye - z);
  x *= f;
  y *= f;
  z *= f;
  return true;
}

CUnitVector3d CPoint3d::DirectionFrom(const CPoint3d& q) const { return CUnitVector3d(q, *this); }

double CPoint3d::DistanceSquaredToLine(const CPoint3d& origin, const CUnitVector3d& direction) const {
  // The cross product with a unit direction has the length of the perpendicular part, so no
  // division is needed; a direction of another length would scale the result.
  return detail::LengthSquared(detail::Cross<CVector3d>(direction, *this - origin));
}

double CPoint3d::DistanceSquaredToLine(const CLine3d& line) const {
  return DistanceSquaredToLine(line.origin, line.direction);
}

double CPoint3d::DistanceToLine(const CLine3d& line, const CUnitVector3d& direction) const {
  // Only the line's origin is read here; the given direction stands in for the line's own.
  return detail::SafeLength(detail::Cross<CVector3d>(direction, *this - line.origin));
}

double CPoint3d::DistanceToLine(const CLine3d& line) const { return DistanceToLine(line, line.direction); }

bool CPoint3d::IsOnLine(const CLine3d& line) const { return DistanceToLine(line) < kTolerance; }

bool CPoint3d::IsOnLine(const CLine3d& line, const CUnitVector3d& direction) const {
  return DistanceToLine(line, direction) < kTolerance;
}

CPoint3d OffsetPoint(const CPoint3d& p, double t, const CVector3d& v) { return p.Offset(t, v); }

CPoint3d AddPoints(const CPoint3d& p, const CPoint3d& q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }

std::ostream& operator<<(std::ostream& os, const CPoint3d& p) {
  return os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

}  // namespace mirova::geometry
