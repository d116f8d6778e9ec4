// A displacement or direction in model space, of any length.
#pragma once

#include <iosfwd>

#include "common/geometry/tolerance.h"

namespace mirova::geometry {

class CBoundingBox3d;
class CPoint3d;

class CVector3d {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr CVector3d() = default;
  constexpr CVector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  CVector3d operator+(const CVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  CVector3d Add(const CVector3d& v) const { return *this + v; }
  CVector3d operator-(const CVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  CVector3d operator-() const { return {-x, -y, -z}; }
  CVector3d operator*(double f) const { return {x * f, y * f, z * f}; }
  CVector3d operator/(double f) const { return {x / f, y / f, z / f}; }
  CVector3d& operator+=(const CVector3d& v);
  CVector3d& operator-=(const CVector3d& v);
  CVector3d& operator*=(double f);
  CVector3d& operator/=(double f);
  void Reverse();

  void SetWeighted(double a, const CVector3d& u, double b, const CVector3d& v);
  void SetWeighted3(double a, const CVector3d& u, double b, const CVector3d& v, double c,
                    const CVector3d& w);

  // The cross product, not normalised. operator* between vectors is the same.
  CVector3d Cross(const CVector3d& v) const;
  CVector3d operator*(const CVector3d& v) const { return Cross(v); }
  static CVector3d CrossProduct(const CVector3d& u, const CVector3d& v) { return u.Cross(v); }

  // Equal when every component differs by at most kTolerance.
  bool operator==(const CVector3d& v) const;
  bool operator!=(const CVector3d& v) const { return !(*this == v); }
  // Ordering with tolerance: x, then y, then z decide.
  bool operator<(const CVector3d& v) const;

  // All three components finite.
  bool IsFinite() const;
  // Anything but the exact zero vector (a NaN component counts as non-zero).
  bool IsValid() const;
  // On the raw dot product: callers pass unit vectors.
  bool IsPerpendicularTo(const CVector3d& v) const;

  bool Normalize();
  bool Normalize(double* length);
  bool GetLengthAndNormalize(double* length) { return Normalize(length); }
  bool SetLength(double length);

  double AngleTo(const CVector3d& v) const;
  // Angle in [0, 2pi) from u to v, counter-clockwise about this vector.
  double AngleAround(const CVector3d& u, const CVector3d& v) const;

  // The box corners with the least and the greatest projection on this direction.
  void GetExtremeCorners(const CBoundingBox3d& box, CPoint3d& low, CPoint3d& high) const;
};

inline CVector3d operator*(double f, const CVector3d& v) { return v * f; }

std::ostream& operator<<(std::ostream& os, const CVector3d& v);

}  // namespace mirova::geometry
