// Picking a section plane: its framing rectangle, its cut, and the markers
// at the rectangle's corners, through the pick helper's filter, section
// clipper and pick ray.
#include <cmath>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/interval.h"
#include "common/geometry/line3d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/transform.h"
#include "common/geometry/xyz_math.h"
#include "model/components/component.h"
#include "model/core/design_view.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"
#include "model/topology/polygon2d.h"
#include "model/topology/section_plane_slice.h"
#include "model/topology/triangle_lists.h"

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CInterval;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;

namespace {

// These are the pick kinds that Pick tells apart; another value ends in its default branch with 0.
constexpr int kPointPick = 1;
constexpr int kInsidePick = 2;
constexpr int kCrossingPick = 3;
constexpr int kSelectAll = 4;

// A side thinner than this is widened by what the view shows of 100 pixels.
constexpr double kThinSide = 0.001;
constexpr double kThinSidePixels = 100.0;

// Only the lowest bit of a filter answer counts as a pass: 1 and 3 pass, 0 and 2 do not.
bool SectionPlanePickingPasses(int test) { return (test & 1) != 0; }

double Extent(const CInterval& interval) { return interval.min <= interval.max ? interval.max - interval.min : 0.0; }

using mirova::geometry::detail::Dot;

const CRenderingOptions* SectionPlanePickingOptionsOf(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  return modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
}

// The rectangle as its two triangles, as the helper's section clipper
// leaves them.
std::vector<CPoint3d> ClippedRectangle(IPickHelper* picker, const CPoint3d corners[4]) {
  // The corners go round the rectangle, so 0-1-2 and 0-2-3 share the diagonal 0-2 and together
  // cover it exactly once. What the clipper keeps of them can be empty.
  const std::vector<CPoint3d> triangles{corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
  const CSectionClipper* clipper = picker->GetSectionClipper();
  if (clipper == nullptr) return triangles;
  std::vector<CPoint3d> kept;
  clipper->ClipTriangles(triangles, kept, false);
  return kept;
}

// Where the ray meets the plane; false when it runs parallel.
bool RayMeetsPlane(const CLine3d& ray, const CPlane3d& plane, CPoint3d& hit, double* parameter = nullptr) {
  // The parameter's sign is not checked here; PickSymbol asks for it to refuse hits behind the
  // ray's start. On false, hit and parameter keep their old values.
  double t = 0.0;
  if (!plane.IntersectSegmentParameter(ray, t)) return false;
  hit = ray.origin + ray.direction * t;
  if (parameter != nullptr) *parameter = t;
  return true;
}

// The distance along the ray to where it comes closest to the segment's
// line; false when they run parallel.
bool DepthToLine(const CLine3d& ray, const CPoint3d& start, const CPoint3d& end, double& depth) {
  CPoint3d onRay, onSegment;
  // The edge counts as an endless line here, which is enough because the callers have first passed
  // the segment itself through the helper's filter.
  if (!mirova::geometry::ClosestPointsOfLines(ray, CLine3d(start, end), onRay, onSegment)) return false;
  depth = ray.origin.Distance(onRay);
  return true;
}

bool InsideTriangle(const CPoint3d& point, const CPoint3d* triangle) {
  return mirova::geometry::ClassifyPointInTriangle(point, triangle[0], triangle[1], triangle[2]) !=
         mirova::geometry::kOutsidePolygon;
}

}  // namespace

// Widens the rectangle in place, in the plane's own two coordinates: first a side too thin to aim
// at, then both sides by a margin. Sides of 10 and 4 give a margin of (10 + 4) * 0.5 / 10 = 0.7, a
// tenth of their average.
void CSectionPlane::GrowRectangle(IDesignView* view, const CTransform& frame, CBoundingBox2d& rectangle) {
  CInterval x(rectangle.xmin, rectangle.xmax);
  CInterval y(rectangle.ymin, rectangle.ymax);
  if (Extent(x) < kThinSide || Extent(y) < kThinSide) {
    const CPoint2d centre = rectangle.GetCenter();
    const CPoint3d at = frame.TransformPoint(CPoint3d(centre.x, centre.y, 0.0));
    IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
    const double length = modelView != nullptr ? modelView->ScaledPixelsToModel(kThinSidePixels, at) : 0.0;
    if (Extent(x) < kThinSide) x.Grow(length / 2.0);
    if (Extent(y) < kThinSide) y.Grow(length / 2.0);
  }
  const double margin = (Extent(x) + Extent(y)) * 0.5 / 10.0;
  x.Grow(margin);
  y.Grow(margin);
  rectangle = CBoundingBox2d(x.min, x.max, y.min, y.max);
}

void CSectionPlane::GetPickCorners(IDesignView* view, CPoint3d corners[4]) {
  // The stored rectangle is brought up to date before it is read. The growth below works on a
  // local copy, so repeated picks do not add up.
  UpdateBoundsRectangle();
  CBoundingBox2d rectangle = GetBoundsRectangle();
  const CTransform frame = GetFrame();
  GrowRectangle(view, frame, rectangle);
  // The order runs round the rectangle, so corner i and corner (i + 1) % 4 bound an edge. The edge
  // loops and the split into two triangles rely on it.
  corners[0] = frame.TransformPoint(CPoint3d(rectangle.xmin, rectangle.ymin, 0.0));
  corners[1] = frame.TransformPoint(CPoint3d(rectangle.xmax, rectangle.ymin, 0.0));
  corners[2] = frame.TransformPoint(CPoint3d(rectangle.xmax, rectangle.ymax, 0.0));
  corners[3] = frame.TransformPoint(CPoint3d(rectangle.xmin, rectangle.ymax, 0.0));
}

// Returns 1 for a hit and 0 for none; 2 means that the visibility could not be had, or that an
// inside or crossing pick met a hidden rectangle.
int CSectionPlane::Pick(IPickHelper* picker, int /*mode*/) {
  // Reset before the first return, so that a pick that fails leaves no depth from an earlier one.
  ResetPickDepth();
  if (picker == nullptr) return 0;
  IDesignView* view = picker->GetView();
  bool visible = false, cutShown = false;
  if (!GetVisibility(view, visible, cutShown)) return 2;
  const CRenderingOptions* options = SectionPlanePickingOptionsOf(view);
  const bool filled = options != nullptr && options->GetSectionCutFilled();
  CPoint3d corners[4];
  GetPickCorners(view, corners);
  switch (picker->GetPickKind()) {
    case kPointPick:
      return PickPoint(picker, corners, visible, cutShown, filled);
    case kInsidePick:
      if (!visible) return 2;
      return PickInside(picker, corners) ? 1 : 0;
    case kCrossingPick: {
      if (!visible) return 2;
      int kind = SectionPlaneHit::kNone;
      return PickRectangle(picker, corners, kind) ? 1 : 0;
    }
    case kSelectAll:
      if (visible) SelectAllEdges(picker, corners);
      return 1;
    default:
      return 0;
  }
}

// Sets the order of precedence: a rectangle edge, the cut, a corner marker, then the rectangle's
// inside. PickRectangle runs once at the top, and an inside hit it finds is held in rectangleKind
// until the others have missed.
int CSectionPlane::PickPoint(IPickHelper* picker, const CPoint3d corners[4], bool visible, bool cutShown,
                             bool filled) {
  int rectangleKind = SectionPlaneHit::kNone;
  if (visible && PickRectangle(picker, corners, rectangleKind) && rectangleKind == SectionPlaneHit::kOutline) {
    picker->SetHitValue(SectionPlaneHit::kOutline);
    return 1;
  }
  if (cutShown) {
    int cutKind = SectionPlaneHit::kNone;
    if (PickCut(GetSlice(false), filled, picker, cutKind)) {
      picker->SetHitValue(cutKind);
      return 1;
    }
  }
  if (!visible) return 0;
  if (PickSymbol(picker, corners)) {
    picker->SetHitValue(SectionPlaneHit::kOutline);
    return 1;
  }
  // The inside comes last: an edge, the cut or a marker in front of it is
  // what the user aims at.
  if (rectangleKind == SectionPlaneHit::kFace) {
    picker->SetHitValue(SectionPlaneHit::kFace);
    return 1;
  }
  return 0;
}

bool CSectionPlane::PickRectangle(IPickHelper* picker, const CPoint3d corners[4], int& kind) {
  kind = SectionPlaneHit::kNone;
  CLine3d ray;
  const bool hasRay = picker->GetPickRay(ray);
  // All four edges are tried even after one has passed, so that each one hit passes on its depth.
  for (int index = 0; index < 4; ++index) {
    const CPoint3d& start = corners[index];
    const CPoint3d& end = corners[(index + 1) % 4];
    if (!SectionPlanePickingPasses(picker->TestSegment(start, end))) continue;
    // A pick without a ray (a crossing window) takes the edge as it is.
    double depth = 0.0;
    if (hasRay) {
      // An edge parallel to the ray has no single closest point and hence no depth, so it is
      // passed over although the filter took it.
      if (!DepthToLine(ray, start, end, depth)) continue;
      UpdatePickDepth(depth);
    }
    kind = SectionPlaneHit::kOutline;
  }
  if (kind == SectionPlaneHit::kOutline) return true;

  CPoint3d hit;
  if (!hasRay || !RayMeetsPlane(ray, plane_, hit)) return false;
  const std::vector<CPoint3d> triangles = ClippedRectangle(picker, corners);
  // The loop below takes three points at a time without checking the end, so a count that is not a
  // multiple of three is refused first.
  if (triangles.empty() || triangles.size() % 3 != 0) return false;
  for (size_t first = 0; first < triangles.size(); first += 3) {
    if (InsideTriangle(hit, &triangles[first])) {
      kind = SectionPlaneHit::kFace;
      return true;
    }
  }
  return false;
}

bool CSectionPlane::PickCut(const CSectionPlaneSlice* slice, bool filled, IPickHelper* picker, int& kind) {
  kind = SectionPlaneHit::kNone;
  if (slice == nullptr) return false;
  CLine3d ray;
  if (!picker->GetPickRay(ray)) return false;
  const std::vector<CPoint3d>& lines = slice->GetCutPoints();
  // The cut points come in pairs, one pair per segment: points 0 and 1, then 2 and 3. The bound
  // keeps a leftover single point from being read as a segment.
  for (size_t first = 0; first + 1 < lines.size(); first += 2) {
    double depth = 0.0;
    if (!SectionPlanePickingPasses(picker->TestSegment(lines[first], lines[first + 1])) ||
        !DepthToLine(ray, lines[first], lines[first + 1], depth))
      continue;
    UpdatePickDepth(depth);
    kind = SectionPlaneHit::kCutEdge;
  }
  if (kind == SectionPlaneHit::kCutEdge) return true;

  CPoint3d hit;
  if (!filled || !RayMeetsPlane(ray, plane_, hit) || !SectionPlanePickingPasses(picker->TestPoint(hit))) return false;
  const std::vector<CPoint3d>& fill = slice->GetFillTriangles();
  for (size_t first = 0; first + 2 < fill.size(); first += 3) {
    const CPoint3d* t = &fill[first];
    // A triangle also counts when the point misses it but one of its sides passes the filter, so a
    // pick close beside the fill can still land.
    if (InsideTriangle(hit, t) || SectionPlanePickingPasses(picker->TestSegment(t[0], t[1])) || SectionPlanePickingPasses(picker->TestSegment(t[1], t[2])) ||
        SectionPlanePickingPasses(picker->TestSegment(t[2], t[0]))) {
      kind = SectionPlaneHit::kCutFill;
      return true;
    }
  }
  return false;
}

bool CSectionPlane::PickRectangleOrCut(bool cut, IPickHelper* picker, const CPoint3d corners[4], bool filled,
                                       int& kind) {
  return cut ? PickCut(GetSlice(false), filled, picker, kind) : PickRectangle(picker, corners, kind);
}

// Each marker is a disc with an arrow, standing at right angles to the section plane at a corner.
// One box test turns away distant picks; then the ray is met with each marker's plane, where the
// disc and the arrow are tried in turn.
bool CSectionPlane::PickSymbol(IPickHelper* picker, const CPoint3d corners[4]) {
  const CUnitVector3d normal = plane_.GetNormal();
  // The marker stands up towards the viewer.
  const CUnitVector3d view = picker->GetViewDirection();
  CUnitVector3d first, second;
  CUnitVector3d::GetArbitraryAxes(normal, first, second);
  const double alongFirst = Dot(view, first);
  const double alongSecond = Dot(view, second);
  CUnitVector3d up;
  // The in-plane axis lying closer to the view direction is chosen and signed to point against it.
  // With alongFirst = 0.8 and alongSecond = -0.3 the first axis wins, and as it runs with the view
  // it is turned round to -first.
  if (std::fabs(alongFirst) > std::fabs(alongSecond)) {
    up = alongFirst < 0.0 ? first : -first;
  } else {
    up = alongSecond < 0.0 ? second : -second;
  }
  const CUnitVector3d side(normal.Cross(up));

  double diagonal = 0.0;
  if (auto* parent = dynamic_cast<CComponent*>(GetParent())) diagonal = parent->GetBounds().GetDiagonal();
  // The marker follows the component's size: a diagonal of 200 gives a size of 5 and a disc radius
  // of about 3.54. Dividing by the square root of two makes the disc just touch the arrow's two
  // slanted sides.
  const double size = 0.05 * 0.5 * diagonal;
  const double disc = size / 1.4142135623730951;

  CBoundingBox3d reach;
  CBoundingBox3d frame;
  for (int index = 0; index < 4; ++index) {
    // A marker's centre lies disc beyond its corner and the arrow's base reaches size further,
    // hence size + disc. Both directions are added because the outward one is settled only in the
    // loop below.
    reach.Add(corners[index] + side * (size + disc));
    reach.Add(corners[index] - side * (size + disc));
    frame.Add(corners[index]);
  }
  reach.Add(corners[0] + normal * size);
  reach.Add(corners[0] - normal * disc);
  if (!SectionPlanePickingPasses(picker->TestBox(reach))) return false;

  CLine3d ray;
  if (!picker->GetPickRay(ray)) return false;
  const CSectionClipper* clipper = picker->GetSectionClipper();
  const CPoint3d centre = frame.GetCenter();
  bool hit = false;
  for (int index = 0; index < 4; ++index) {
    const CPoint3d& corner = corners[index];
    if (clipper != nullptr && !clipper->IsPointVisible(corner)) continue;
    // Each marker sits outside the rectangle, beyond its corner.
    const CUnitVector3d outward = Dot(corner - centre, side) < 0.0 ? -side : side;
    const CPoint3d marker = corner + outward * disc;
    CPoint3d at;
    double along = 0.0;
    // The marker's plane has up as its normal, so it holds both side and the section plane's
    // normal. The negated comparison refuses a hit at or behind the ray's start and also a
    // parameter that is not a number.
    if (!RayMeetsPlane(ray, CPlane3d(marker, up), at, &along) || !(along > 0.0)) continue;
    const double distance = at.Distance(marker);
    // No part of the disc or the arrow is further than size from the centre, so this spares the
    // polygon test.
    if (distance > size) continue;
    bool onMarker = distance <= disc;
    if (!onMarker) {
      // The inverse transform takes the marker's plane to local x and y, where the arrow can be
      // tested as a flat triangle.
      const CTransform toMarker = CTransform(marker, up).Inverse();
      mirova::geometry::CPolygon2d arrow;
      for (const CPoint3d& tip : {marker + outward * size, marker - outward * size, marker + normal * size}) {
        const CPoint3d local = toMarker.TransformPoint(tip);
        arrow.AddPoint(CPoint2d(local.x, local.y));
      }
      const CPoint3d local = toMarker.TransformPoint(at);
      onMarker = arrow.Classify(CPoint2d(local.x, local.y)) != mirova::geometry::kOutsidePolygon;
    }
    if (onMarker) {
      UpdatePickDepth(along);
      hit = true;
    }
  }
  return hit;
}

bool CSectionPlane::PickInside(IPickHelper* picker, const CPoint3d corners[4]) {
  const mirova::geometry::IGeomFilter* filter = picker->GetGeomFilter();
  if (filter == nullptr) return false;
  const CSectionClipper* clipper = picker->GetSectionClipper();
  // With clip entries the points of the kept triangles are tested, so a part that is cut away need
  // not lie inside the window.
  const std::vector<CPoint3d> points = clipper != nullptr && clipper->GetEntryCount() > 0
                                           ? ClippedRectangle(picker, corners)
                                           : std::vector<CPoint3d>(corners, corners + 4);
  for (const CPoint3d& point : points)
    if (!filter->TestPoint(point)) return false;
  return true;
}

// Needs the whole cut inside: the line points through the helper's own test and, when the cut is
// filled, the clipped fill through the geometry filter.
bool CSectionPlane::PickCutInside(const CSectionPlaneSlice* slice, bool filled, IPickHelper* picker) {
  if (slice == nullptr) return false;
  for (const CPoint3d& point : slice->GetCutPoints())
    if (!SectionPlanePickingPasses(picker->TestPoint(point))) return false;
  if (!filled) return true;
  const mirova::geometry::IGeomFilter* filter = picker->GetGeomFilter();
  if (filter == nullptr) return false;
  std::vector<CPoint3d> fill = slice->GetFillTriangles();
  if (const CSectionClipper* clipper = picker->GetSectionClipper()) {
    std::vector<CPoint3d> kept;
    clipper->ClipTriangles(fill, kept, false);
    fill.swap(kept);
  }
  for (const CPoint3d& point : fill)
    if (!filter->TestPoint(point)) return false;
  return true;
}

void CSectionPlane::SelectAllEdges(IPickHelper* picker, const CPoint3d corners[4]) {
  CSectionClipper* clipper = picker->GetSectionClipper();
  // The flag is kept and put back after the loop, or later picks through the same clipper would
  // run with it still set.
  const bool skipped = clipper != nullptr && clipper->GetSkipLast();
  if (clipper != nullptr) clipper->SetSkipLast(true);
  for (int index = 0; index < 4; ++index) picker->TestSegment(corners[index], corners[(index + 1) % 4]);
  if (clipper != nullptr) clipper->SetSkipLast(skipped);
}
