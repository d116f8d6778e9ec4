/*
 * Cuts indexed triangles by axis-aligned planes, one plane after another. Clip hands the pieces
 * left by each plane to the next; ClipAgainst keeps, drops or splits a piece by how many corners
 * are inside, with IntersectEdge giving the cut points and AddTriangle appending them. The shared
 * point list only grows: points of pieces that a later plane drops stay in it. The box clippers
 * just add their planes on construction.
 */
#include "common/gl/triangle_clipper.h"

#include <limits>
#include <stdexcept>

namespace mirova::geometry {

namespace {

// Any axis other than 0 or 1 reads z.
double Coordinate(const CPoint3d& p, int32_t axis) {
  switch (axis) {
    case 0: return p.x;
    case 1: return p.y;
    default: return p.z;
  }
}

// A corner on the plane is inside; a NaN coordinate is outside.
bool IsInside(const AxisClipPlane& plane, const CPoint3d& p) {
  const double c = Coordinate(p, plane.axis);
  return plane.keepAbove ? c >= plane.value : c <= plane.value;
}

}  // namespace

uint32_t TriangleClipper::AddPlane(const AxisClipPlane& plane) {
  planes_.push_back(plane);
  return static_cast<uint32_t>(planes_.size() - 1);
}

// The points come by value: appending may move the list they were read from.
TriangleIndices TriangleClipper::AddTriangle(CPoint3d p0, CPoint3d p1, CPoint3d p2) {
  const auto n = static_cast<int32_t>(points_->size());
  points_->push_back(p0);
  points_->push_back(p1);
  points_->push_back(p2);
  return {n, n + 1, n + 2};
}

TriangleIndices TriangleClipper::AddTriangle(int32_t i0, CPoint3d p1, CPoint3d p2) {
  const auto n = static_cast<int32_t>(points_->size());
  points_->push_back(p1);
  points_->push_back(p2);
  return {i0, n, n + 1};
}

TriangleIndices TriangleClipper::AddTriangle(int32_t i0, int32_t i1, CPoint3d p2) {
  const auto n = static_cast<int32_t>(points_->size());
  points_->push_back(p2);
  return {i0, i1, n};
}

CPoint3d TriangleClipper::IntersectEdge(const AxisClipPlane& plane, const CPoint3d& a, const CPoint3d& b) {
  const double d = Coordinate(b, plane.axis) - Coordinate(a, plane.axis);
  // ClipAgainst does not get here: its edges join an inside and an outside corner, whose
  // coordinates differ. The infinite point is for direct callers with an edge parallel to the
  // plane.
  if (d == 0.0) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, inf};
  }
  // The fraction of the way from a to b: with coordinates 0 and 4 and the plane at 3, t is 0.75.
  // It is not clamped, so a plane beyond the segment gives a point on its extension.
  const double t = (plane.value - Coordinate(a, plane.axis)) / d;
  return a + (b - a) * t;
}

void TriangleClipper::Clip(const TriangleIndices& triangle, std::vector<TriangleIndices>& out) {
  // Checked before any plane, so a bad triangle adds nothing anywhere.
  for (int32_t i : {triangle.i0, triangle.i1, triangle.i2}) {
    if (i < 0 || static_cast<size_t>(i) >= points_->size()) throw std::out_of_range("invalid vector subscript");
  }
  // With no planes the triangle passes through unchanged. A plane can split each piece in two, so
  // the working list may grow from plane to plane.
  std::vector<TriangleIndices> working{triangle};
  for (const AxisClipPlane& plane : planes_) {
    if (working.empty()) break;
    std::vector<TriangleIndices> next;
    for (const TriangleIndices& t : working) ClipAgainst(plane, t, next);
    working = std::move(next);
  }
  out.insert(out.end(), working.begin(), working.end());
}

void TriangleClipper::ClipAgainst(const AxisClipPlane& plane, const TriangleIndices& triangle,
                                  std::vector<TriangleIndices>& out) {
  const int32_t corners[3] = {triangle.i0, triangle.i1, triangle.i2};
  int inside = 0;
  int lastInside = 0;
  int lastOutside = 0;
  for (int k = 0; k < 3; ++k) {
    if (IsInside(plane, points_->at(static_cast<size_t>(corners[k])))) {
      ++inside;
      lastInside = k;
    } else {
      lastOutside = k;
    }
  }
  if (inside == 0) return;
  if (inside == 3) {
    // An uncut triangle keeps its indices and adds no points.
    out.push_back(triangle);
    return;
  }
  // Returns a copy, so no reference into the list is held while AddTriangle appends to it.
  const auto corner = [&](int k) { return (*points_)[static_cast<size_t>(corners[k % 3])]; };
  if (inside == 1) {
    // The kept corner leads, then the cut on its outgoing edge, then the one on its incoming edge,
    // which preserves the winding. For x <= 1 and corners (0,0), (2,0), (2,2) the result is (0,0),
    // (1,0), (1,1).
    const int k = lastInside;
    const CPoint3d a = IntersectEdge(plane, corner(k), corner(k + 1));
    const CPoint3d b = IntersectEdge(plane, corner(k + 2), corner(k));
    out.push_back(AddTriangle(corners[k], a, b));
    return;
  }
  // Cutting off one corner leaves the quad prev, a, b, next, split along prev to b with the
  // winding kept. For x <= 1 and corners (0,0), (2,0), (0,2) this gives (0,0), (1,0), (1,1) and
  // (0,2), (0,0), (1,1). Point b is appended twice, once for each triangle.
  const int k = lastOutside;
  const int32_t prev = corners[(k + 2) % 3];
  const int32_t next = corners[(k + 1) % 3];
  const CPoint3d a = IntersectEdge(plane, corner(k + 2), corner(k));
  const CPoint3d b = IntersectEdge(plane, corner(k), corner(k + 1));
  out.push_back(AddTriangle(prev, a, b));
  out.push_back(AddTriangle(next, prev, b));
}

void TriangleClipper::AddBoxSides(double xmin, double xmax, double ymin, double ymax, int32_t* indices) {
  indices[0] = static_cast<int32_t>(AddPlane({false, ymax, 1}));
  indices[1] = static_cast<int32_t>(AddPlane({true, ymin, 1}));
  indices[2] = static_cast<int32_t>(AddPlane({false, xmax, 0}));
  indices[3] = static_cast<int32_t>(AddPlane({true, xmin, 0}));
}

TriangleClipper2D::TriangleClipper2D(std::vector<CPoint3d>& points, const CBoundingBox2d& box)
    : TriangleClipper(points), box_(box) {
  AddBoxSides(box.xmin, box.xmax, box.ymin, box.ymax, planeIndices_);
}

TriangleClipper3D::TriangleClipper3D(std::vector<CPoint3d>& points, const CBoundingBox3d& box)
    : TriangleClipper(points), box_(box) {
  // The sides take plane indices 0 to 3 in the still empty plane list, so the z planes become 4
  // and 5.
  AddBoxSides(box.xmin, box.xmax, box.ymin, box.ymax, planeIndices_);
  planeIndices_[4] = static_cast<int32_t>(AddPlane({false, box.zmax, 2}));
  planeIndices_[5] = static_cast<int32_t>(AddPlane({true, box.zmin, 2}));
}

}  // namespace mirova::geometry
