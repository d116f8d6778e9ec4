// A closed polygon in a plane's own 2D frame (a face loop projected into its
// face's plane), for point and loop containment tests.
#pragma once

#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/point2d.h"

class CLoop;

namespace mirova::geometry {

class CPolygon2d {
 public:
  // In order; the edge from the last point back to the first is implied.
  std::vector<CPoint2d> points;
  CBoundingBox2d bounds;
  // The loop the polygon was projected from; not owned.
  CLoop* m_sourceLoop = nullptr;

  CPolygon2d() = default;
  CPolygon2d(const CPolygon2d&) = default;
  CPolygon2d& operator=(const CPolygon2d&) = default;
  virtual ~CPolygon2d() = default;

  void AddPoint(const CPoint2d& point);
  // 1 inside, 2 on an edge, 4 on a vertex, 8 outside.
  int Classify(const CPoint2d& point) const;
  // Every point of the other polygon inside this one (or, with allowBoundary,
  // on its boundary), and no point of this one strictly inside the other.
  bool Contains(const CPolygon2d& other, bool allowBoundary) const;
  // The same points in the same cyclic order, from any starting point.
  bool IsEqual(const CPolygon2d& other) const;
  // Positive for counter-clockwise points.
  double GetArea() const;
  // A point of either inside or on the other, or crossing edges.
  bool Overlaps(const CPolygon2d& other) const;

 private:
  int Count() const { return static_cast<int>(points.size()); }
};

}  // namespace mirova::geometry
