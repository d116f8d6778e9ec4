// Picking a face: the pick ray against its plane and loops, its vertices and
// edges for picks beside it, and region picks, all through what the active
// section planes leave of the face.
#include <algorithm>
#include <memory>

#include "common/geometry/line3d.h"
#include "common/geometry/line_intersections.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "model/core/design_view.h"
#include "model/styles/section_clipper.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/polygon_clipper.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::kTolerance;

namespace {

// Only the lowest bit decides: a test result of 3 passes and 2 does not.
bool Passes(int test) { return (test & 1) != 0; }

bool FacePickingIsOnFace(int code) { return (code & FacePointClass::kOnFace) != 0; }

// The picker's section planes, when any of them cuts.
const CSectionClipper* ActiveSections(IPickHelper* picker) {
  const CSectionClipper* clipper = picker->GetSectionClipper();
  if (clipper == nullptr || clipper->IsDisabled() || clipper->GetActiveCount() == 0) return nullptr;
  return clipper;
}

// The face's outer ring as the section planes leave it; false when the face
// lies in one of them or nothing is left.
bool ClipOuterRing(CFace* face, IPickHelper* picker, const CSectionClipper& sections, PolygonClipper& polygon,
                   bool& changed) {
  // The caller learns through changed whether to work with the clipped polygon or with the face's
  // own vertices and edges.
  if (sections.GetCutPlaneMask(face->GetPlane()) != 0) return false;
  polygon.SetFace(face, &picker->GetTransform(), true);
  return sections.IsFaceVisible(polygon, &changed);
}

}  // namespace

// The pick kind comes from the picker, and the parameter is ignored. Selecting everything skips
// the bounds test. For point and crossing picks, any ray result other than a hit leads on to the
// boundary, even a cut-away one, because another part of the face may still be showing.
int CFace::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr || GetOuterLoop() == nullptr || !picker->AcceptsElement(this)) return PickResult::kMissed;
  const int mode = picker->GetPickKind();
  if (mode != PickMode::kSelectAll && !picker->TestBounds(GetCachedBounds())) return PickResult::kMissed;
  switch (mode) {
    case PickMode::kPoint:
    case PickMode::kCrossing:
      if (PickRay(picker) == PickResult::kHit) return PickResult::kHit;
      return PickBoundary(picker);
    case PickMode::kWindow:
    case PickMode::kSelectAll:
      return PickAllInside(picker);
    default:
      return PickResult::kMissed;
  }
}

// Tests the one point where the ray meets the plane. It must survive the section planes, pass the
// picker's own test and then lie on the face, since the plane runs on beyond the loops.
int CFace::PickRay(IPickHelper* picker) {
  CLine3d ray;
  CPoint3d hit;
  if (!picker->GetPickRay(ray) || !mirova::geometry::IntersectLinePlane(ray, plane_, hit)) return PickResult::kMissed;
  if (const CSectionClipper* sections = ActiveSections(picker)) {
    if (sections->GetCutPlaneMask(plane_) != 0 || !sections->IsPointVisible(hit)) return PickResult::kCutAway;
  }
  if (!Passes(picker->TestPoint(hit))) return PickResult::kMissed;
  // The smaller tolerance applies, so a picker with a wide reach cannot make a point beside the
  // face count as on it. Near misses are left to the boundary test.
  const double tolerance = std::min(kTolerance, picker->GetToleranceAt(hit));
  if (!FacePickingIsOnFace(ClassifyPoint(hit, tolerance, false))) return PickResult::kMissed;
  picker->AddHit(this, false, false);
  return PickResult::kHit;
}

// Reports vertices or edges when the ray has not hit the face. If the section planes change the
// ring, the clipped outline is tested instead; if they leave it unchanged, the face's own vertices
// and edges are used.
int CFace::PickBoundary(IPickHelper* picker) {
  if (const CSectionClipper* sections = ActiveSections(picker)) {
    PolygonClipper polygon;
    bool changed = false;
    if (!ClipOuterRing(this, picker, *sections, polygon, changed)) return PickResult::kCutAway;
    if (changed) {
      // What the planes left is reported by the nearest vertex or edge of
      // the face, or the face itself.
      bool reported = false;
      auto report = [&](const CPoint3d& at) {
        if (CEntity* nearest = FindNearestElement(at)) picker->AddHit(nearest, false, false);
        reported = true;
      };
      // Every corner of the first ring that passes is reported, and the sides are tried only when
      // none did.
      for (int index = 0; index < polygon.GetRingSize(0); ++index) {
        const CPoint3d& point = polygon.GetPoint(0, index);
        if (Passes(picker->TestPoint(point))) report(point);
      }
      if (reported) return PickResult::kHit;
      CLine3d ray;
      const bool hasRay = picker->GetPickRay(ray);
      for (int ring = 0; ring < polygon.GetRingCount(); ++ring) {
        for (int index = 0; index < polygon.GetRingSize(ring); ++index) {
          CPoint3d start, end;
          const CEdge* edge = polygon.GetSegment(ring, index, start, end);
          if (!Passes(picker->TestSegment(start, end))) continue;
          // A side without a model edge behind it counts only if it really crosses the face.
          if (edge == nullptr && !SegmentCrossesFace(picker, start, end)) continue;
          CPoint3d at;
          if (hasRay) {
            mirova::geometry::ClosestPointOnSegment(start, end, ray, ray.direction, at);
          } else {
            // With no ray to measure from, the middle of the side stands for it: ends at (0,0,0)
            // and (4,0,0) give (2,0,0).
            at.SetWeighted(0.5, start, 0.5, end);
          }
          report(at);
        }
      }
      return reported ? PickResult::kHit : PickResult::kMissed;
    }
  }
  // Vertices come before edges, because a pick close to a corner would also pass for the edges
  // ending there. The first one that passes ends the search.
  std::unique_ptr<CEnumVertex> vertices(NewVertexEnumerator());
  CVertex* vertex = nullptr;
  while (vertices->Next(vertex)) {
    if (vertex != nullptr && Passes(picker->TestPoint(vertex->GetPosition()))) {
      picker->AddHit(vertex, false, false);
      return PickResult::kHit;
    }
  }
  std::unique_ptr<CEnumEdge> edges(NewEdgeEnumerator());
  CEdge* edge = nullptr;
  while (edges->Next(edge)) {
    if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) continue;
    if (Passes(picker->TestSegment(edge->GetStartVertex()->GetPosition(), edge->GetEndVertex()->GetPosition()))) {
      picker->AddHit(edge, false, false);
      return PickResult::kHit;
    }
  }
  return PickResult::kMissed;
}

// Succeeds only if the whole outline passes, and the first failure ends the test. Nothing is added
// to the picker's hits here; the answer is just the returned code. Holes need no test, as they lie
// within the outer ring.
int CFace::PickAllInside(IPickHelper* picker) {
  int result = PickResult::kMissed;
  if (const CSectionClipper* sections = ActiveSections(picker)) {
    PolygonClipper polygon;
    bool changed = false;
    if (!ClipOuterRing(this, picker, *sections, polygon, changed)) return PickResult::kCutAway;
    if (changed) {
      for (int index = 0; index < polygon.GetRingSize(0); ++index) {
        // The variable keeps the latest code, so a full pass returns that of the last corner, and
        // an empty ring returns the initial miss.
        result = picker->TestPoint(polygon.GetPoint(0, index));
        if (!Passes(result)) return result;
      }
      return result;
    }
  }
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr) return PickResult::kMissed;
  outer->ForEachEdgeUse([&](CEdgeUse* use) {
    const CVertex* start = use->GetStartVertex();
    const CVertex* end = use->GetEndVertex();
    // A use that lacks a vertex counts as a miss and fails the whole face, since its side cannot
    // be shown to lie inside.
    result = start != nullptr && end != nullptr ? picker->TestSegment(start->GetPosition(), end->GetPosition())
                                                : PickResult::kMissed;
    return Passes(result);
  });
  return result;
}
