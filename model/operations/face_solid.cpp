// Point and solid classification against a solid's bounding faces.
#include "model/operations/face_solid.h"

#include <cmath>
#include <memory>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/line_intersections.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::kTolerance;

// The tolerant side of the horizontal line through the point, in plan.
int FaceSolidSide(double y, const CPoint3d& point) {
  const double offset = y - point.y;
  // The zero band lets the crossing count tell an end on the line from one above or below it.
  if (std::fabs(offset) < kTolerance) return 0;
  return offset > 0.0 ? 1 : -1;
}

// The end of the edge of the outer loop's first use: a point of the face's
// boundary, and so of the solid's surface.
bool FaceSolidFirstCorner(const FaceSolid& solid, CPoint3d& out) {
  // Looks at the first face alone; if any link is missing, out stays untouched.
  if (solid.faces.empty() || solid.faces.front() == nullptr) return false;
  const CLoop* outer = solid.faces.front()->GetOuterLoop();
  const CEdgeUse* use = outer != nullptr ? outer->GetFirstEdgeUse() : nullptr;
  const CEdge* edge = use != nullptr ? use->GetEdge() : nullptr;
  if (edge == nullptr || edge->GetEndVertex() == nullptr) return false;
  out = edge->GetEndVertex()->GetPosition();
  return true;
}

}  // namespace

bool SliceFaceWithPlane(const mirova::geometry::CPlane3d& plane, CFace* face, std::vector<CPoint3d>& points) {
  if (face == nullptr) return false;
  mirova::geometry::CLine3d line;
  // Planes that meet in no line, such as parallel ones, add nothing.
  if (!mirova::geometry::IntersectPlanes(line, face->GetPlane(), plane)) return false;
  std::vector<double> parameters;
  if (!face->GetLineIntervals(line, parameters) || parameters.empty()) return false;
  // The parameters come in pairs bounding stretches, so the points are appended in pairs too;
  // SliceAtHeight depends on that.
  for (double t : parameters) points.push_back(line.origin + line.direction * t);
  return true;
}

bool FaceSolid::SliceAtHeight(const CPoint3d& point, SlicePolylines& out) const {
  // The plane z = point.z, written as 0x + 0y + 1z - point.z = 0.
  const mirova::geometry::CPlane3d plane(0.0, 0.0, 1.0, -point.z);
  std::vector<CPoint3d> points;
  for (CFace* face : faces)
    if (face != nullptr && plane.ClassifyBox(face->GetCachedBounds()) == 3) SliceFaceWithPlane(plane, face, points);

  // Points 2k and 2k + 1 are the ends of stretch k, so 8 points make 4 stretches.
  const size_t count = points.size() / 2;
  std::vector<bool> used(count, false);
  for (size_t k = 0; k < count; ++k) {
    if (used[k]) continue;
    used[k] = true;
    std::vector<CPoint3d> chain = {points[2 * k], points[2 * k + 1]};
    bool closed = true;
    // A stretch whose ends coincide counts as closed at once and ends up as a single point.
    if (!chain.front().IsWithin(chain.back(), kTolerance)) {
      closed = false;
      for (;;) {
        const CPoint3d last = chain.back();
        bool extended = false;
        // Starting after k is enough, as every earlier stretch is already used.
        for (size_t j = k + 1; j < count && !extended; ++j) {
          if (used[j]) continue;
          // Stretches have no common direction, so either end may join the chain and the opposite
          // end becomes the new tip.
          if (points[2 * j].IsWithin(last, kTolerance)) {
            chain.push_back(points[2 * j + 1]);
          } else if (points[2 * j + 1].IsWithin(last, kTolerance)) {
            chain.push_back(points[2 * j]);
          } else {
            continue;
          }
          used[j] = true;
          extended = true;
        }
        // An open chain bounds nothing: every step uses up a stretch, so the
        // walk ends here at the latest.
        if (!extended) break;
        if (chain.back().IsWithin(chain.front(), kTolerance)) {
          closed = true;
          break;
        }
      }
    }
    if (!closed) continue;
    // The last point repeats the first: a square gives a chain of 5 points and a polyline of 4.
    chain.pop_back();
    out.push_back(std::move(chain));
  }
  return !out.empty();
}

// Counts the edges crossed by a ray from the point towards larger x, comparing x and y alone once
// the vertex and segment tests are past. An odd count is inside.
int PointInSlicePolylines(const CPoint3d& point, const SlicePolylines& polylines) {
  for (const std::vector<CPoint3d>& polyline : polylines) {
    if (polyline.empty()) continue;
    // Starting from the last point makes the first edge the one that closes the polyline.
    CPoint3d q = polyline.back();
    if (q.IsWithin(point, kTolerance)) return FacePointClass::kOnVertex;
    int d = FaceSolidSide(q.y, point);
    int count = 0;
    for (const CPoint3d& r : polyline) {
      if (r.IsWithin(point, kTolerance)) return FacePointClass::kOnVertex;
      const int h = FaceSolidSide(r.y, point);
      if (d != h) {
        if (CPoint3d::IsOnSegment(q, r, point, kTolerance)) return FacePointClass::kOnEdge;
        if (d == -h) {
          // How far right of the point the edge crosses its height. For q (4, 0), r (4, 10) and
          // point (1, 5) this is 0 * 5 / 10 + 4 - 1 = 3, so it counts. The ends lie on opposite
          // sides, so the divisor is not zero.
          const double x = (r.x - q.x) * (point.y - q.y) / (r.y - q.y) + q.x - point.x;
          if (std::fabs(x) < kTolerance) return FacePointClass::kOnEdge;
          if (x > 0.0) ++count;
        } else if (d + h == -1) {
          // One end on the line, the other below: counted once per pass
          // through the line, from the side below.
          const double onLine = d != 0 ? r.x : q.x;
          // A peak touching the line from below counts twice and cancels out, a valley touching it
          // from above counts not at all, and an outline passing through the vertex counts once.
          if (point.x < onLine) ++count;
        }
      } else if (d == 0 && (point.x - r.x) * (point.x - q.x) < 0.0) {
        return FacePointClass::kOnEdge;
      }
      d = h;
      q = r;
    }
    if (count % 2 == 1) return FacePointClass::kInside;
  }
  return FacePointClass::kOutside;
}

int FaceSolid::ClassifyPoint(const CPoint3d& point) const {
  if (empty != 0) return FacePointClass::kOutside;
  SlicePolylines polylines;
  // No closed outline at this height means the point is outside.
  if (!SliceAtHeight(point, polylines)) return FacePointClass::kOutside;
  return PointInSlicePolylines(point, polylines);
}

// Contact between an edge and a face is looked for first. Failing that, one corner of each solid
// is tested in the other and stands for its whole solid, which presumes that the surfaces do not
// cross.
int FaceSolid::Relation(const FaceSolid& other) const {
  using mirova::geometry::CLine3d;
  for (CFace* fa : faces) {
    if (fa == nullptr) continue;
    for (CFace* fb : other.faces) {
      if (fb == nullptr || !fa->GetCachedBounds().Intersects(fb->GetCachedBounds())) continue;
      std::unique_ptr<CEnumEdge> edges(fb->NewEdgeEnumerator());
      for (CEdge* edge = nullptr; edges->Next(edge);) {
        if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) continue;
        const CPoint3d s = edge->GetStartVertex()->GetPosition();
        const CPoint3d e = edge->GetEndVertex()->GetPosition();
        const double length = s.Distance(e);
        // An edge this short gives no usable direction for the line.
        if (length < kTolerance * kTolerance) continue;
        const CLine3d line(s, e);
        double t = 0.0;
        if (!fa->GetPlane().IntersectSegmentParameter(line, t)) continue;
        // t is compared with the edge's length, so the line's direction has to be of unit length.
        // An edge of length 10 accepts hits from 0 to 10, widened by the tolerance at both ends.
        if (t < -kTolerance || t > length + kTolerance) continue;
        const CPoint3d hit = line.origin + line.direction * t;
        if (fa->ClassifyPoint(hit, kTolerance, true) != FacePointClass::kOutside) return SolidRelation::kTouching;
      }
    }
  }
  CPoint3d corner;
  // A corner on the other solid's surface does not count as inside.
  if (FaceSolidFirstCorner(*this, corner) && other.ClassifyPoint(corner) == FacePointClass::kInside)
    return SolidRelation::kFirstInside;
  if (FaceSolidFirstCorner(other, corner) && ClassifyPoint(corner) == FacePointClass::kInside)
    return SolidRelation::kSecondInside;
  return SolidRelation::kApart;
}
