// Axis-aligned box in model space; the empty box holds +1e30 minima and
// -1e30 maxima, and each axis is empty when its maximum is below its minimum.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

inline constexpr double kEmptyBoxMin = 1e30;
inline constexpr double kEmptyBoxMax = -1e30;

class CBoundingBox3d {
 public:
  double xmin = kEmptyBoxMin;
  double xmax = kEmptyBoxMax;
  double ymin = kEmptyBoxMin;
  double ymax = kEmptyBoxMax;
  double zmin = kEmptyBoxMin;
  double zmax = kEmptyBoxMax;

  // The empty box.
  constexpr CBoundingBox3d() = default;
  constexpr CBoundingBox3d(double xmin_, double xmax_, double ymin_, double ymax_, double zmin_, double zmax_)
      : xmin(xmin_), xmax(xmax_), ymin(ymin_), ymax(ymax_), zmin(zmin_), zmax(zmax_) {}

  // Growing; empty axes of a box argument are skipped.
  void Add(const CPoint3d& p) { AddCoordinates(p.x, p.y, p.z); }
  void AddCoordinates(double x, double y, double z);
  void Add(const CBoundingBox3d& other);
  CBoundingBox3d operator+(const CBoundingBox3d& other) const;
  CBoundingBox3d operator+(const CPoint3d& p) const;
  void Grow(double d);
  void GrowByVector(const CVector3d& v);
  // Gives axes thinner than the tolerance a thickness of factor times the
  // largest extent on each side.
  void InflateFlatAxes(double factor);
  // Axis 0 is x, 1 is y, anything else z.
  void SetMin(int axis, double value);
  void SetMax(int axis, double value);

  // Axis 0 is x, 1 is y, anything else z.
  double GetMin(int axis) const { return axis == 0 ? xmin : axis == 1 ? ymin : zmin; }
  double GetMax(int axis) const { return axis == 0 ? xmax : axis == 1 ? ymax : zmax; }
  // Max - min, or 0 for an empty axis.
  double GetExtent(int axis) const;
  // The lower or upper half of the box cut at the middle of the axis.
  CBoundingBox3d GetHalf(int axis, bool upper) const;
  CPoint3d GetMin() const { return {xmin, ymin, zmin}; }
  CPoint3d GetMax() const { return {xmax, ymax, zmax}; }
  CPoint3d GetCenter() const;
  CPoint3d Center() const { return GetCenter(); }
  // Bit 0 picks xmax, bit 1 ymax, bit 2 zmax.
  CPoint3d GetCorner(int bits) const;
  void GetCorner(int bits, CPoint3d& corner) const { corner = GetCorner(bits); }
  double GetDiagonal() const;
  double GetDiagonalSquared() const;
  double GetFarthestDistanceSquared(const CPoint3d& p) const;
  // Faces 1 to 6: xmin, xmax, ymin, ymax, zmin, zmax, with outward normals.
  void GetFaceCenterAndNormal(int face, CPoint3d& center, CVector3d& normal) const;
  bool IsValid() const;

  bool Contains(const CPoint3d& p) const;
  bool ContainsStrictly(const CPoint3d& p) const;
  bool ContainsHalfOpen(const CPoint3d& p) const;
  bool ContainsBox(const CBoundingBox3d& other) const;
  bool ContainsBoxStrictly(const CBoundingBox3d& other) const;
  // Touching counts.
  bool Intersects(const CBoundingBox3d& other) const;
  // A gap of up to 2t counts.
  bool IntersectsWithin(const CBoundingBox3d& other, double t) const;

  CBoundingBox3d Intersection(const CBoundingBox3d& other) const;
  // False at the first axis whose overlap is below the tolerance.
  bool IntersectionWithin(const CBoundingBox3d& other, CBoundingBox3d& out) const;

  // Clips segment first-second against the box, moving the first point onto
  // the box; false when the segment misses it.
  bool ClipSegment(CPoint3d& first, const CPoint3d& second) const;
};

}  // namespace mirova::geometry
