// Axis-aligned box in a 2D frame, with the rules of the 3D box.
#pragma once

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point2d.h"

namespace mirova::geometry {

// Four public bounds with no order enforced; an axis is empty while its maximum is below its
// minimum. The defaults start that way, so the first point added becomes both ends: adding (5, 7)
// gives x = [5, 5] and y = [7, 7].
class CBoundingBox2d {
 public:
  double xmin = kEmptyBoxMin;
  double xmax = kEmptyBoxMax;
  double ymin = kEmptyBoxMin;
  double ymax = kEmptyBoxMax;

  // The empty box.
  constexpr CBoundingBox2d() = default;
  // Arguments go axis by axis, not corner by corner. Swapped ends are stored as given and make
  // that axis empty.
  constexpr CBoundingBox2d(double xmin_, double xmax_, double ymin_, double ymax_)
      : xmin(xmin_), xmax(xmax_), ymin(ymin_), ymax(ymax_) {}

  void Add(const CPoint2d& p) { AddXY(p.x, p.y); }
  void AddXY(double x, double y);
  void Add(const CBoundingBox2d& other);
  CBoundingBox2d operator+(const CBoundingBox2d& other) const;
  CBoundingBox2d operator+(const CPoint2d& p) const;

  // The empty box gives (0, 0), because 1e30 and -1e30 cancel, so the centre does not reveal
  // emptiness.
  CPoint2d GetCenter() const { return {(xmin + xmax) / 2.0, (ymin + ymax) / 2.0}; }
  // Bit 0 picks xmax, bit 1 ymax.
  CPoint2d GetCorner(int bits) const;
  double GetDiagonal() const;
  double GetDiagonalSquared() const;
  bool IsValid() const;

  bool Contains(const CPoint2d& p) const;
  bool ContainsStrictly(const CPoint2d& p) const;
  bool ContainsBox(const CBoundingBox2d& other) const;
  bool ContainsBoxStrictly(const CBoundingBox2d& other) const;
  bool Intersects(const CBoundingBox2d& other) const;
  CBoundingBox2d Intersection(const CBoundingBox2d& other) const;
  bool IntersectionWithin(const CBoundingBox2d& other, CBoundingBox2d& out) const;
};

}  // namespace mirova::geometry
