// A solid given by the faces that bound it: where a point lies against it
// and how two of them relate, answered from the faces alone without
// building topology.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"

namespace mirova::geometry {
class CPlane3d;
}  // namespace mirova::geometry
class CFace;

// Closed chains of a slice, each without its closing point.
using SlicePolylines = std::vector<std::vector<mirova::geometry::CPoint3d>>;

// How one solid stands to another (FaceSolid::Relation).
namespace SolidRelation {
inline constexpr int kFirstInside = 0;
inline constexpr int kSecondInside = 1;
inline constexpr int kApart = 2;
inline constexpr int kTouching = 3;
}  // namespace SolidRelation

class FaceSolid {
 public:
  // Not owned.
  std::vector<CFace*> faces;
  // While set every point lies outside.
  int32_t empty = 0;

  // FacePointClass::kInside, kOnVertex, kOnEdge (on a stretch of the slice
  // through the point) or kOutside.
  int ClassifyPoint(const mirova::geometry::CPoint3d& point) const;
  // The faces cut by the horizontal plane through the point, their stretches
  // chained into closed polylines appended to out. A chain that no free
  // stretch continues (an open surface, a gap wider than the tolerance)
  // bounds nothing and is dropped. True when a polyline was made.
  bool SliceAtHeight(const mirova::geometry::CPoint3d& point, SlicePolylines& out) const;
  // One of SolidRelation. Only the other solid's edges are tried against
  // this solid's faces; then each solid's first corner is classified in the
  // other.
  int Relation(const FaceSolid& other) const;
};

// Appends the two ends of every stretch where the face meets the plane, in
// order along the line where the planes meet. False when the planes are
// parallel or the line misses the face.
bool SliceFaceWithPlane(const mirova::geometry::CPlane3d& plane, CFace* face,
                        std::vector<mirova::geometry::CPoint3d>& points);
// Crossings of the horizontal ray from the point towards +x, in plan, with
// the tolerance of the model on both axes: the first polyline with an odd
// count makes the point inside (later chains are not consulted).
int PointInSlicePolylines(const mirova::geometry::CPoint3d& point, const SlicePolylines& polylines);
