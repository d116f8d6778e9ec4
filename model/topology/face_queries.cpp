// The read-only questions asked of a face: its area, where a point or a loop
// lies against it, which side the viewer sees, how deep it lies in the view
// and where a ray meets it.
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line_intersections.h"
#include "common/geometry/point2d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/operations/face_line_intervals.h"
#include "model/operations/opening.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/geom_filter.h"
#include "model/topology/bounded_line3d.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/point_procs.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::utils::CColor;

namespace {

// Positive on the side the normal points to. It is a true distance only while (a, b, c) has unit
// length: for the plane (0, 0, 1, -2) a point at z = 5 gives 3.
double SignedDistance(const CPlane3d& plane, const CPoint3d& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// The border counts as part of the face here, so a point on a vertex or an edge is as good as one
// inside.
bool IsOnFace(int code) {
  return code == FacePointClass::kInside || code == FacePointClass::kOnVertex || code == FacePointClass::kOnEdge;
}

IModelView* ModelViewOf(IDesignView* view) { return view != nullptr ? view->GetModelView() : nullptr; }

// An axis other than 0 or 1 gives z, so callers must keep to 0, 1 and 2.
double FaceQueriesCoordinate(const CPoint3d& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

// Culling needs a model view with rendering options, a render mode other than 0, an opaque model
// and no back edges drawn. If one of these is lacking the answer is false and back faces stay in
// play.
bool FaceCullingApplies(IDesignView* view) {
  IModelView* modelView = ModelViewOf(view);
  const CRenderingOptions* options = modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
  return options != nullptr && options->GetRenderMode() != 0 && !options->GetModelTransparency() &&
         !options->GetDrawBackEdges();
}

// Without a filter every face passes. With one, only the bounding box is tested, so a face may
// pass although just its box, and not the face, touches the filter.
bool CFace::PassesGeomFilter(mirova::geometry::IGeomFilter* filter) {
  return filter == nullptr || filter->TouchesBox(GetBounds());
}

// Loop areas are summed in size only: the outer loop adds, other loops subtract, and so does each
// opening. An outer loop of 10 with a hole of 2 and an opening of 1 gives 7.
double CFace::ComputeArea(const CTransform* transform) {
  const CPlane3d plane = transform != nullptr ? transform->TransformPlane(plane_) : plane_;
  // The normal comes from the plane after the transform, because the loops are measured after it
  // too. Mixing the two spaces would give wrong areas.
  const CUnitVector3d unit = plane.GetNormal();
  const CVector3d normal(unit.x, unit.y, unit.z);
  double area = 0.0;
  for (int index = 0; index < loops_.GetCount(); ++index) {
    const CLoop* loop = GetLoopAt(index);
    if (loop == nullptr) continue;
    // The sign only tells which way the loop winds about the normal, so it is dropped and IsOuter
    // decides between adding and subtracting.
    const double x = std::abs(loop->ComputeSignedArea(normal, transform));
    area += loop->IsOuter() ? x : -x;
  }
  std::unique_ptr<CEnumOpeningLoop> openings(NewOpeningLoopEnumerator(nullptr));
  COpeningLoop* opening = nullptr;
  while (openings->Next(opening)) area -= opening->GetArea(transform);
  return area;
}

// Picks the first of the two coordinates kept when the face is flattened, the second being the
// next one cyclically. The dropped coordinate is the one with the largest normal component, so the
// projection can't collapse to a line. A normal of (0, 0, 1) gives 0, keeping x and y; (1, 0, 0)
// gives 1, keeping y and z.
int CFace::GetProjectionAxis() const {
  const double ax = std::abs(plane_.a);
  const double ay = std::abs(plane_.b);
  const double az = std::abs(plane_.c);
  if (ax >= ay && ax >= az) return 1;
  if (ay >= az) return 2;
  return 0;
}

// Goes from cheap tests to costly ones: plane, bounding box, outer loop, holes, then openings. The
// first test that settles the matter returns. Being inside a hole or an opening means being
// outside the face, while lying on its border means being on the face's border.
int CFace::ClassifyPoint(const CPoint3d& point, double tolerance, bool ignoreOpenings) {
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr) return FacePointClass::kNoLoops;
  if (std::abs(SignedDistance(plane_, point)) > tolerance) return FacePointClass::kOffPlane;
  if (!GetCachedBounds().Contains(point)) return FacePointClass::kOutside;
  const int axis = GetProjectionAxis();
  const int code = outer->ClassifyPoint(point, tolerance, axis);
  // Loop codes are handed back as face codes here and below, so the two sets of constants must
  // agree in value for outside, vertex and edge.
  if (code != LoopPoint::kInside) return code;
  // Starts at 1 because the outer loop, already tested, is expected in slot 0.
  for (int index = 1; index < loops_.GetCount(); ++index) {
    const CLoop* hole = GetLoopAt(index);
    if (hole == nullptr) continue;
    const int inHole = hole->ClassifyPoint(point, tolerance, axis);
    if (inHole == LoopPoint::kInside) return FacePointClass::kOutside;
    if (inHole == LoopPoint::kOnVertex || inHole == LoopPoint::kOnEdge) return inHole;
  }
  // Callers that want the face as bounded by its own loops alone stop here, so a point within an
  // opening still counts as inside.
  if (ignoreOpenings) return FacePointClass::kInside;
  std::unique_ptr<CEnumOpeningLoop> openings(NewOpeningLoopEnumerator(nullptr));
  COpeningLoop* opening = nullptr;
  while (openings->Next(opening)) {
    const CLoop* loop = opening->GetLoop();
    if (loop == nullptr) continue;
    // The opening's loop is kept in its own space, so its transform goes along to bring it to the
    // face.
    const int inOpening = loop->ClassifyPoint(point, tolerance, axis, &opening->GetTransform());
    if (inOpening == LoopPoint::kInside) return FacePointClass::kOutside;
    if (inOpening == LoopPoint::kOnVertex || inOpening == LoopPoint::kOnEdge) return inOpening;
  }
  return FacePointClass::kInside;
}

// Tells whether a loop, moved by the transform if there is one, nests with the face: kInside when
// it lies within the outer loop, kOutside when it surrounds it, kNotNested when they touch or
// cross. It tests vertices both ways round, first the loop's against the outer loop, then the
// face's against the loop.
int CFace::ClassifyLoop(const CLoop* loop, bool againstOuterOnly, const CTransform* transform) {
  const CLoop* outer = GetOuterLoop();
  if (loop == nullptr || loop->GetFirstEdgeUse() == nullptr || outer == nullptr) return FacePointClass::kNoLoops;
  const int axis = GetProjectionAxis();
  // A negative side means that no vertex has been classified yet; the first one sets it and the
  // rest must match. A result of 0 means that no vertex has ruled the loop out.
  int side = -1;
  int result = 0;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    const CVertex* vertex = use->GetStartVertex();
    CPoint3d p = vertex != nullptr ? vertex->GetPosition() : CPoint3d();
    if (transform != nullptr) p = transform->TransformPoint(p);
    // Written as a negated "less than" so that a NaN distance also counts as off the plane.
    if (!(std::abs(SignedDistance(plane_, p)) < kTolerance)) {
      result = FacePointClass::kOffPlane;
      return false;
    }
    const int code = outer->ClassifyPoint(p, kTolerance, axis);
    // Only the first vertex needs the border test. Later ones must equal a side that is never a
    // border code, so a border vertex fails the comparison.
    if (side < 0) {
      if (code == LoopPoint::kOnVertex || code == LoopPoint::kOnEdge) {
        result = FacePointClass::kNotNested;
        return false;
      }
      side = code;
    } else if (code != side) {
      result = FacePointClass::kNotNested;
      return false;
    }
    return true;
  });
  if (result != 0) return result;
  // The loop inside the face leaves every vertex of the face outside it; a
  // loop round the face holds them all.
  const int expected = side == LoopPoint::kInside ? LoopPoint::kOutside : LoopPoint::kInside;
  auto agrees = [&](const CVertex* vertex) {
    return vertex != nullptr && loop->ClassifyPoint(vertex->GetPosition(), kTolerance, axis, transform) == expected;
  };
  bool nested = true;
  // With againstOuterOnly the holes are left out of account. Otherwise the vertices from the
  // face's enumerator must all agree, so a loop that takes in or touches a hole's vertex is not
  // nested.
  if (againstOuterOnly) {
    outer->ForEachEdgeUse([&](CEdgeUse* use) { return nested = agrees(use->GetStartVertex()); });
  } else {
    std::unique_ptr<CEnumVertex> vertices(NewVertexEnumerator());
    CVertex* vertex = nullptr;
    while (nested && vertices->Next(vertex)) nested = agrees(vertex);
  }
  if (!nested) return FacePointClass::kNotNested;
  return side == LoopPoint::kInside ? FacePointClass::kInside : FacePointClass::kOutside;
}

// Without a camera the face counts as front facing, so callers fall back to the front side's
// material and colour.
bool CFace::IsFrontFacing(IDesignView* view, const CInstancePath* path) {
  const CCamera* camera = view != nullptr ? view->GetCamera() : nullptr;
  if (camera == nullptr) return true;
  // The face is compared with the camera in model space: through the view's
  // model transform and the path's instances, innermost first.
  CTransform placement;
  if (IModelView* modelView = view->GetModelView())
    if (const CTransform* model = modelView->GetModelTransform()) placement = *model;
  if (path != nullptr) {
    for (int index = 0; index < path->GetInstanceCount(); ++index)
      if (const CComponentInstance* instance = path->GetInstance(index)) placement = placement * instance->GetTransform();
  }
  const CPlane3d plane = placement.TransformPlane(plane_);
  // In perspective the eye's position decides: the face is seen from the front when the eye is on
  // the normal's side. An eye exactly in the plane gives 0 and so counts as the back.
  if (camera->Perspective) return SignedDistance(plane, camera->Eye) > 0.0;
  const CUnitVector3d direction = camera->GetDirection();
  // In a parallel view only the direction matters, and a front face looks against it. A normal of
  // (0, 0, 1) seen along (0, 0, -1) gives -1, so it is front; an edge-on face gives 0 and is not.
  return plane.a * direction.x + plane.b * direction.y + plane.c * direction.z < 0.0;
}

// No instance path is passed on, so a caller working on a face within a component instance can't
// have that placement taken into account here. The same holds for GetDisplayColor.
CMaterial* CFace::GetEffectiveMaterial(IDesignView* view) { return GetSideMaterial(view, IsFrontFacing(view)); }

CColor CFace::GetDisplayColor(IDesignView* view) { return GetSideColor(view, IsFrontFacing(view)); }

bool CFace::HasRepeatedVertex() const {
  for (int index = 0; index < loops_.GetCount(); ++index) {
    const CLoop* loop = GetLoopAt(index);
    if (loop == nullptr) continue;
    // The set is renewed for each loop, so a vertex shared by two loops is not a repeat; only one
    // loop passing through it twice is.
    std::unordered_set<const CVertex*> seen;
    bool repeated = false;
    // Returning false must end the walk at the first repeat, since the next vertex would overwrite
    // the flag.
    loop->ForEachEdgeUse([&](CEdgeUse* use) { return !(repeated = !seen.insert(use->GetStartVertex()).second); });
    if (repeated) return true;
  }
  return false;
}

// Feeds the edges of the outer loop and the holes alike to the interval builder, which turns them
// into parameters along the line. If Init refuses the plane and line, the list is left untouched.
bool CFace::GetLineIntervals(const CLine3d& line, std::vector<double>& out) const {
  mirova::FaceLineIntervals intervals;
  if (!intervals.Init(plane_, line)) return false;
  for (int index = 0; index < loops_.GetCount(); ++index) {
    const CLoop* loop = GetLoopAt(index);
    if (loop == nullptr) continue;
    // Marks the first edge added from each loop, so the builder doesn't treat it as continuing the
    // previous loop. It is cleared only once an edge is really added, as edges lacking a vertex
    // are skipped.
    bool first = true;
    loop->ForEachEdgeUse([&](CEdgeUse* use) {
      const CVertex* start = use->GetStartVertex();
      const CVertex* end = use->GetEndVertex();
      if (start != nullptr && end != nullptr) {
        intervals.AddEdge(first, start->GetPosition(), end->GetPosition());
        first = false;
      }
      return true;
    });
  }
  return intervals.GetParameterList(out);
}

// Only the outer loop is walked: holes lie within it, so none of their vertices can be farther
// from a line than its farthest one. A missing loop, edge or end vertex gives 0.
double CFace::GetMaxDistanceFromLine(const CEdge* edge) const {
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr || edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr)
    return 0.0;
  CDistanceFromLineProc proc(CLine3d(edge->GetStartVertex()->GetPosition(), edge->GetEndVertex()->GetPosition()));
  outer->ForEachVertexPosition(proc);
  return proc.GetDistance();
}

// For an edge the distance is to its whole line, not to the stretch between its ends. Null and
// other element types give 0, which a caller can't tell from touching.
double CFace::GetDistanceToElement(const CPoint3d& point, const CEntity* element) const {
  if (element == nullptr) return 0.0;
  if (element->GetType() == EntityType::kVertex) return point.Distance(static_cast<const CVertex*>(element)->GetPosition());
  if (element->GetType() == EntityType::kEdge) return point.DistanceToLine(static_cast<const CEdge*>(element)->GetLine());
  return 0.0;
}

// Returns the first element within tolerance rather than comparing distances. Vertices go before
// edges, since a point at a corner is also close to the lines of the edges meeting there. If
// nothing is close enough the face itself is returned, or null when it has no usable vertex or
// edge.
CEntity* CFace::FindNearestElement(const CPoint3d& point) {
  bool any = false;
  std::unique_ptr<CEnumVertex> vertices(NewVertexEnumerator());
  CVertex* vertex = nullptr;
  while (vertices->Next(vertex)) {
    if (vertex == nullptr) continue;
    any = true;
    if (point.Distance(vertex->GetPosition()) < kTolerance) return vertex;
  }
  std::unique_ptr<CEnumEdge> edges(NewEdgeEnumerator());
  CEdge* edge = nullptr;
  while (edges->Next(edge)) {
    if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) continue;
    any = true;
    const CPoint3d start = edge->GetStartVertex()->GetPosition();
    const double length = start.Distance(edge->GetEndVertex()->GetPosition());
    const CLine3d line = edge->GetLine();
    const double along = line.GetParameter(point);
    // Both ends are excluded because the vertex pass has dealt with them, and the length test
    // keeps out points that are on the line but beyond the edge.
    if (along > 0.0 && along < length && point.DistanceToLine(line) < kTolerance) return edge;
  }
  return any ? this : nullptr;
}

// The answer rests on one point, the middle of what the pick volume leaves of the segment. With a
// picker that cuts (0, 0, 0)-(10, 0, 0) at x = 4, the point tested is (2, 0, 0). Without a volume
// it is the middle of the whole segment.
bool CFace::SegmentCrossesFace(IPickHelper* picker, const CPoint3d& p, const CPoint3d& q) {
  CPoint3d a = p;
  CPoint3d b = q;
  CPlane3d planes[5];
  if (picker != nullptr && picker->GetVolumePlanes(planes)) {
    // ClipSegment shortens a and b in place, so each plane works on what the earlier ones left; a
    // result of 1 ends the test as a miss.
    for (const CPlane3d& plane : planes)
      if (plane.ClipSegment(a, b) == 1) return false;
  }
  CPoint3d middle;
  middle.SetWeighted(0.5, a, 0.5, b);
  return IsOnFace(ClassifyPoint(middle, kTolerance, false));
}

namespace {

// The quad the view's corners make on the face's plane, in the face's 2D
// projection, counter-clockwise; each side remembers its 3D ends.
struct ViewQuad {
  CPoint2d corners[4];
  CPoint3d corners3d[4];
  CPoint2d sides[4];

  void Orient() {
    ComputeSides();
    // A negative cross product of the first two sides means clockwise order. Reversing the corners
    // puts the interior on the left of each side, which Outcode relies on. The 3D corners are
    // swapped in step so that side k stays the same side in both arrays.
    if (sides[0].x * sides[1].y - sides[0].y * sides[1].x < 0.0) {
      std::swap(corners[0], corners[3]);
      std::swap(corners[1], corners[2]);
      std::swap(corners3d[0], corners3d[3]);
      std::swap(corners3d[1], corners3d[2]);
      ComputeSides();
    }
  }
  void ComputeSides() {
    for (int k = 0; k < 4; ++k) {
      const CPoint2d& from = corners[k];
      const CPoint2d& to = corners[(k + 1) % 4];
      CPoint2d side(to.x - from.x, to.y - from.y);
      const double squared = side.x * side.x + side.y * side.y;
      // Unit sides make the cross product in Outcode a distance that can be held against the
      // tolerance. A side shorter than 1e-10 is left as it is, to avoid dividing by almost
      // nothing.
      if (squared >= 1e-20) {
        const double length = std::sqrt(squared);
        side = CPoint2d(side.x / length, side.y / length);
      }
      sides[k] = side;
    }
  }
  // Bit k: the point lies right of side k by the tolerance or more.
  int Outcode(const CPoint2d& p) const {
    int code = 0;
    for (int k = 0; k < 4; ++k) {
      // For the unit square starting at (0, 0) and (1, 0), the point (0.5, -1) has a cross product
      // of -1 with side 0 and positive ones with the others, so its code is 1. A code of 0 means
      // within the quad or on its border.
      const double cross = sides[k].x * (p.y - corners[k].y) - sides[k].y * (p.x - corners[k].x);
      if (cross <= -kTolerance) code |= 1 << k;
    }
    return code;
  }
};

}  // namespace

// Finds the depths of the part of the face within the view. The extremes of a flat region lie at
// its corners, so three kinds of point are enough: view corners that land on the face, face
// vertices inside the view, and crossings of face edges with the view's sides. On a false return
// the outputs hold no usable range.
bool CFace::GetDepthRange(IDesignView* view, double& nearest, double& farthest) {
  nearest = std::numeric_limits<double>::infinity();
  farthest = -std::numeric_limits<double>::infinity();
  IModelView* modelView = ModelViewOf(view);
  IModelView::ViewCorners frame;
  if (modelView == nullptr || !modelView->GetViewCorners(frame) || GetOuterLoop() == nullptr) return false;
  const CPoint3d& eye = frame.eyeLine.origin;
  const CUnitVector3d& direction = frame.eyeLine.direction;
  // Depth is measured along the view direction, not straight from the eye, so points in a plane
  // across the view share one depth.
  auto depthOf = [&](const CPoint3d& p) {
    return (p.x - eye.x) * direction.x + (p.y - eye.y) * direction.y + (p.z - eye.z) * direction.z;
  };
  auto take = [&](double depth) {
    nearest = std::min(nearest, depth);
    farthest = std::max(farthest, depth);
  };
  const int u = GetProjectionAxis();
  const int v = (u + 1) % 3;
  auto flat = [u, v](const CPoint3d& p) { return CPoint2d(FaceQueriesCoordinate(p, u), FaceQueriesCoordinate(p, v)); };
  ViewQuad quad;
  for (int k = 0; k < 4; ++k) {
    const CPoint3d& corner = frame.corners[k];
    // Perspective lines fan out from the eye through the corners; parallel ones start at the
    // corners and share the view direction.
    const CLine3d line = frame.perspective ? CLine3d(eye, corner) : CLine3d(corner, direction);
    CPoint3d hit;
    if (!mirova::geometry::IntersectLinePlane(line, plane_, hit)) return false;
    const double depth = depthOf(hit);
    // The plane lies behind the eye at this corner.
    if (depth < kTolerance) return false;
    if ((ClassifyPoint(hit, kTolerance, true) & FacePointClass::kOnFace) != 0) take(depth);
    quad.corners3d[k] = hit;
    quad.corners[k] = flat(hit);
  }
  quad.Orient();
  for (int index = 0; index < loops_.GetCount(); ++index) {
    const CLoop* loop = GetLoopAt(index);
    if (loop == nullptr) continue;
    loop->ForEachEdgeUse([&](CEdgeUse* use) {
      const CVertex* startVertex = use->GetStartVertex();
      const CVertex* endVertex = use->GetEndVertex();
      if (startVertex == nullptr || endVertex == nullptr) return true;
      const CPoint3d s = startVertex->GetPosition();
      const CPoint3d e = endVertex->GetPosition();
      const int cs = quad.Outcode(flat(s));
      const int ce = quad.Outcode(flat(e));
      // Both ends lie beyond the same side, so the edge can't reach the quad.
      if ((cs & ce) != 0) return true;
      // Only the start is taken, because in a closed loop each edge's end is the next edge's
      // start.
      if (cs == 0) take(depthOf(s));
      // A bit that differs means the ends are on opposite sides of that side's line. The crossing
      // may still miss the side itself, hence the segment test. Two codes of 0 differ in nothing,
      // and a convex quad then holds the whole edge.
      const int differ = cs ^ ce;
      for (int k = 0; k < 4; ++k) {
        if ((differ & (1 << k)) == 0) continue;
        CPoint3d crossing;
        if (mirova::geometry::DoSegmentsIntersect(crossing, s, e, quad.corners3d[k], quad.corners3d[(k + 1) % 4]))
          take(depthOf(crossing));
      }
      return true;
    });
  }
  // Depths behind the eye are raised to 0. If no point was taken, nearest stays infinite and
  // farthest becomes 0, so nearest above farthest marks an empty range although the result is
  // true.
  nearest = std::max(nearest, 0.0);
  farthest = std::max(farthest, 0.0);
  return true;
}

// Cheap tests run first: hidden state, bounding box, then the plane, with the full point
// classification last. The hit and distance are written only on success, so a caller may keep its
// best hit so far in them.
bool CFace::IntersectRay(const CRay3d& ray, IDesignView* view, CPoint3d& hit, double& distance, bool skipHidden) {
  if (skipHidden && IsHidden(view)) return false;
  if (GetOuterLoop() == nullptr) return false;
  CBoundingBox3d box = GetCachedBounds();
  // The box of a face lying across an axis has no thickness, so it is grown to keep rounding from
  // losing a true hit.
  box.Grow(kTolerance);
  CBoundedLine3d line;
  line.origin = ray.origin;
  line.direction = ray.direction;
  line.start = 0.0;
  line.end = ray.IsEndBounded() ? ray.end : CBoundedLine3d::kUnbounded;
  if (!line.IntersectsBox(box)) return false;
  double t = 0.0;
  if (!plane_.IntersectSegmentParameter(CLine3d(ray.origin, ray.direction), t)) return false;
  // A hit slightly behind the origin, or just past a bounded end, is still accepted within the
  // tolerance.
  if (t <= -kTolerance) return false;
  if (ray.IsEndBounded() && t - ray.end >= kTolerance) return false;
  const CPoint3d at = ray.origin + ray.direction * t;
  // Openings are not ignored here, so a ray passes through them as it does through holes.
  if (!IsOnFace(ClassifyPoint(at, kTolerance, false))) return false;
  hit = at;
  distance = t;
  return true;
}
