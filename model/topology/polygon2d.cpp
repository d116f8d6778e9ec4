/*
 * Answers containment, equality, area and overlap for a polygon, mostly through Classify, which
 * tries the bounds before the crossing test. The bounds must therefore cover every point: AddPoint
 * grows both together, while a point pushed straight into the public vector could be classified as
 * outside.
 */
#include "model/topology/polygon2d.h"

#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"

namespace mirova::geometry {

void CPolygon2d::AddPoint(const CPoint2d& point) {
  points.push_back(point);
  bounds.Add(point);
}

int CPolygon2d::Classify(const CPoint2d& point) const {
  // The bounds answer most points far cheaper than the crossing test.
  if (!bounds.Contains(point)) return kOutsidePolygon;
  return point.ClassifyInPolygon(points.data(), Count());
}

bool CPolygon2d::Contains(const CPolygon2d& other, bool allowBoundary) const {
  if (!bounds.Intersects(other.bounds)) return false;
  for (const CPoint2d& p : other.points) {
    const int code = Classify(p);
    const bool accepted = code == kInsidePolygon ||
                          (allowBoundary && (code == kOnPolygonEdge || code == kOnPolygonVertex));
    if (!accepted) return false;
  }
  // A notch of this outline can reach into the other polygon without touching its vertices; a
  // point of this one strictly inside the other gives that away.
  for (const CPoint2d& p : points) {
    if (other.Classify(p) == kInsidePolygon) return false;
  }
  return true;
}

bool CPolygon2d::IsEqual(const CPolygon2d& other) const {
  const int n = Count();
  if (n < 1 || other.Count() != n) return false;
  int first = 0;
  while (first < n && !other.points[first].IsWithin(points[0], kTolerance)) ++first;
  if (first == n) return false;
  for (int j = 1; j < n; ++j) {
    if (!other.points[(first + j) % n].IsWithin(points[j], kTolerance)) return false;
  }
  return true;
}

double CPolygon2d::GetArea() const {
  const int n = Count();
  double area = 0.0;
  for (int i = 0; i < n; ++i) {
    const CPoint2d& p = points[i];
    const CPoint2d& q = points[(i + 1) % n];
    // Signed trapezoid between the edge and the x axis. For (0,0), (1,0), (1,1), (0,1) only the
    // top edge counts: (1 - 0) * (1 + 1) / 2 = 1; the reverse order gives -1.
    area += (p.x - q.x) * (p.y + q.y) / 2.0;
  }
  return area;
}

bool CPolygon2d::Overlaps(const CPolygon2d& other) const {
  for (const CPoint2d& p : points) {
    if (other.Classify(p) != kOutsidePolygon) return true;
  }
  for (const CPoint2d& p : other.points) {
    if (Classify(p) != kOutsidePolygon) return true;
  }
  // Two bars crossing like a plus sign have no vertex in each other, so only their edges reveal
  // the overlap.
  const int n = Count();
  const int m = other.Count();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      if (IntersectSegments2d(points[i], points[(i + 1) % n], other.points[j], other.points[(j + 1) % m])) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace mirova::geometry
