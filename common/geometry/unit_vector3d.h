// A direction that renormalises itself whenever it is built or assigned;
// degenerate input becomes the zero vector, never NaN.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

class CUnitVector3d {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 1.0;

  // The z axis.
  CUnitVector3d() = default;
  CUnitVector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) { Normalize(); }
  explicit CUnitVector3d(const CVector3d& v) : x(v.x), y(v.y), z(v.z) { Normalize(); }
  // Pointing from p to q.
  CUnitVector3d(const CPoint3d& p, const CPoint3d& q) : x(q.x - p.x), y(q.y - p.y), z(q.z - p.z) {
    Normalize();
  }
  CUnitVector3d(const CUnitVector3d& u) : x(u.x), y(u.y), z(u.z) { Normalize(); }
  CUnitVector3d& operator=(const CUnitVector3d& u);
  CUnitVector3d& operator=(const CVector3d& v);

  // The three values exactly as given, not normalised: for stored values
  // (a plane's normal, a file's direction) whose validity is asked afterwards.
  static CUnitVector3d FromRaw(double x, double y, double z) { return CUnitVector3d(x, y, z, Raw{}); }

  // The bisecting direction; zero for opposite directions.
  CUnitVector3d operator+(const CUnitVector3d& v) const { return CUnitVector3d(x + v.x, y + v.y, z + v.z); }

  // Store and normalise with the length rule of vectors; return the input length.
  double Set(double x, double y, double z);
  double SetFromPoints(const CPoint3d& p, const CPoint3d& q);
  // Stores the values unchanged only when they already have unit length.
  bool SetIfUnit(double x, double y, double z);

  bool Normalize();
  bool IsValid() const;
  bool operator==(const CUnitVector3d& v) const;
  bool operator!=(const CUnitVector3d& v) const { return !(*this == v); }
  // Same or opposite direction.
  bool IsParallelTo(const CUnitVector3d& v) const;
  double AngleTo(const CUnitVector3d& v) const;

  CVector3d Cross(const CUnitVector3d& v) const;
  CVector3d operator*(const CUnitVector3d& v) const { return Cross(v); }
  CVector3d operator*(double f) const { return {x * f, y * f, z * f}; }
  CUnitVector3d operator-() const { return FromRaw(-x, -y, -z); }
  void Reverse();

  // Two unit axes perpendicular to n making the right-handed frame (X, Y, n);
  // fixes the 2D frame of planes.
  static void GetArbitraryAxes(const CUnitVector3d& n, CUnitVector3d& xAxis, CUnitVector3d& yAxis);

 private:
  struct Raw {};
  CUnitVector3d(double x_, double y_, double z_, Raw) : x(x_), y(y_), z(z_) {}
};

inline CVector3d operator*(double f, const CUnitVector3d& u) { return u * f; }

}  // namespace mirova::geometry
