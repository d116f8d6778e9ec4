// A position in model space.
#pragma once

#include <iosfwd>

#include "common/geometry/tolerance.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

class CUnitVector3d;
class CLine3d;
class CPlane3d;
class CMatrix3x3;

class CPoint3d {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr CPoint3d() = default;
  constexpr CPoint3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  // Axis 0 is x, 1 is y, anything else z.
  double GetCoordinate(int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

  CVector3d operator-(const CPoint3d& q) const { return {x - q.x, y - q.y, z - q.z}; }
  CPoint3d operator+(const CVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  CPoint3d operator-(const CVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  CPoint3d& operator+=(const CVector3d& v);
  CPoint3d& operator-=(const CVector3d& v);

  // p + t * v
  CPoint3d Offset(double t, const CVector3d& v) const;
  void SetSum(const CVector3d& v, const CPoint3d& p);
  void SetOffset(const CPoint3d& p, double t, const CVector3d& v);
  // a * p + b * q: midpoints with a = b = 0.5, points along segments with a = 1 - t, b = t.
  void SetWeighted(double a, const CPoint3d& p, double b, const CPoint3d& q);
  // Writes the cross product of two 3-double values into this point.
  void CrossOf(const CPoint3d& u, const CPoint3d& v);

  double DistanceSquared(const CPoint3d& q) const;
  double Distance(const CPoint3d& q) const;
  // Whichever of p and q is nearer to this point; p on a tie.
  CPoint3d GetNearer(const CPoint3d& p, const CPoint3d& q) const;

  // Closed box test: every coordinate differs by at most tol.
  bool IsEqual(const CPoint3d& q, double tol) const;
  bool operator==(const CPoint3d& q) const { return IsEqual(q, kTolerance); }
  bool operator!=(const CPoint3d& q) const { return !(*this == q); }
  // Open test: every coordinate and the Euclidean distance strictly below tol.
  bool IsWithin(const CPoint3d& q, double tol) const;
  // Ordering with tolerance: x, then y, then z decide.
  bool operator<(const CPoint3d& q) const;
  bool operator>(const CPoint3d& q) const;

  bool IsValid() const;

  // Moves an eye-space point along its ray from the eye onto z = -dist.
  bool ProjectToDepth(double dist);
  bool ScaleFromEye(double eye);

  // The unit vector from q to this point.
  CUnitVector3d DirectionFrom(const CPoint3d& q) const;

  // Distances to lines (the direction may be given separately).
  double DistanceSquaredToLine(const CPoint3d& origin, const CUnitVector3d& direction) const;
  double DistanceSquaredToLine(const CLine3d& line) const;
  double DistanceToLine(const CLine3d& line, const CUnitVector3d& direction) const;
  double DistanceToLine(const CLine3d& line) const;
  bool IsOnLine(const CLine3d& line) const;
  bool IsOnLine(const CLine3d& line, const CUnitVector3d& direction) const;

  // Distances to planes.
  double DistanceToPlane(const CPlane3d& plane) const;
  bool IsOnPlane(const CPlane3d& plane) const;
  CPoint3d ProjectOnto(const CPlane3d& plane) const;

  // p within tol of segment ab (of its nearer end beyond the segment).
  static bool IsOnSegment(const CPoint3d& a, const CPoint3d& b, const CPoint3d& p, double tol);

  // The matrix product with (x, y, z) taken as a column; no division.
  void TransformByMatrix3x3(const CMatrix3x3& m, CPoint3d& out) const;
};

inline CPoint3d operator*(double f, const CPoint3d& p) { return {p.x * f, p.y * f, p.z * f}; }

// p + t * v
CPoint3d OffsetPoint(const CPoint3d& p, double t, const CVector3d& v);
// The component sum of two 3-double values.
CPoint3d AddPoints(const CPoint3d& p, const CPoint3d& q);

std::ostream& operator<<(std::ostream& os, const CPoint3d& p);

}  // namespace mirova::geometry
