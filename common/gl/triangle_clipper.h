// Clips index triangles of a shared point list against axis-aligned
// half-spaces, appending the cut points to that list; the shadow builders
// cut their triangles at the ground with it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"

namespace mirova::geometry {

// The half-space coordinate <= value, or >= value when keepAbove is set.
struct AxisClipPlane {
  AxisClipPlane(bool keepAbove_, double value_, int32_t axis_) : keepAbove(keepAbove_), value(value_), axis(axis_) {}

  bool keepAbove;
  double value;
  // 0 x, 1 y, 2 z.
  int32_t axis;
};

// Three indices into the point list, in winding order.
struct TriangleIndices {
  int32_t i0;
  int32_t i1;
  int32_t i2;

  bool operator==(const TriangleIndices&) const = default;
};

class TriangleClipper {
 public:
  // The point list is borrowed and must outlive the clipper.
  explicit TriangleClipper(std::vector<CPoint3d>& points) : points_(&points) {}
  TriangleClipper(std::vector<CPoint3d>& points, const std::vector<AxisClipPlane>& planes)
      : points_(&points), planes_(planes) {}
  virtual ~TriangleClipper() = default;

  // The plane's index.
  uint32_t AddPlane(const AxisClipPlane& plane);
  // Appends the given corners to the point list; existing indices lead.
  TriangleIndices AddTriangle(CPoint3d p0, CPoint3d p1, CPoint3d p2);
  TriangleIndices AddTriangle(int32_t i0, CPoint3d p1, CPoint3d p2);
  TriangleIndices AddTriangle(int32_t i0, int32_t i1, CPoint3d p2);

  // Appends the parts of the triangle inside every plane to out, keeping its
  // winding. An index outside the point list raises std::out_of_range
  // before anything is appended.
  void Clip(const TriangleIndices& triangle, std::vector<TriangleIndices>& out);

  // Where segment a -> b crosses the plane; (+inf, +inf, +inf) when a and b
  // have exactly the same coordinate on its axis.
  static CPoint3d IntersectEdge(const AxisClipPlane& plane, const CPoint3d& a, const CPoint3d& b);

  const std::vector<AxisClipPlane>& GetPlanes() const { return planes_; }

 protected:
  // y <= ymax, y >= ymin, x <= xmax, x >= xmin, their indices in order.
  void AddBoxSides(double xmin, double xmax, double ymin, double ymax, int32_t* indices);

 private:
  void ClipAgainst(const AxisClipPlane& plane, const TriangleIndices& triangle, std::vector<TriangleIndices>& out);

  std::vector<CPoint3d>* points_;
  std::vector<AxisClipPlane> planes_;
};

// Keeps the part inside a box in x and y.
class TriangleClipper2D : public TriangleClipper {
 public:
  TriangleClipper2D(std::vector<CPoint3d>& points, const CBoundingBox2d& box);

  const CBoundingBox2d& GetBox() const { return box_; }

 private:
  CBoundingBox2d box_;
  // y <= ymax, y >= ymin, x <= xmax, x >= xmin.
  int32_t planeIndices_[4];
};

// Keeps the part inside a box.
class TriangleClipper3D : public TriangleClipper {
 public:
  TriangleClipper3D(std::vector<CPoint3d>& points, const CBoundingBox3d& box);

  const CBoundingBox3d& GetBox() const { return box_; }

 private:
  CBoundingBox3d box_;
  // As the 2D clipper's, then z <= zmax, z >= zmin.
  int32_t planeIndices_[6];
};

}  // namespace mirova::geometry
