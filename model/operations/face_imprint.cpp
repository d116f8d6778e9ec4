// Where the faces of two components (or of one against itself) cross, new
// edges, merged in so that every face lies wholly on one side of the other.
#include "model/operations/face_imprint.h"

#include <memory>
#include <set>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/line_intersections.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "model/components/component.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/operations/merge_controller.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/element_box_octree.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace face_imprint_detail {

// Copies the face pointers into a vector, so callers loop over that snapshot and not over the
// component's live entity list.
std::vector<CFace*> ImprintFacesOf(CComponent* component) {
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  return faces;
}

// Both vertices are new on each call, so edges that meet at a point share no vertex here; joining
// them is left to the later merge.
CEdge* NewFreeEdge(const mirova::geometry::CPoint3d& p0, const mirova::geometry::CPoint3d& p1) {
  return new CEdge(new CVertex(p0), new CVertex(p1));
}

}  // namespace face_imprint_detail

bool SegmentOnFaceBoundary(const mirova::geometry::CPoint3d& p0, const mirova::geometry::CPoint3d& p1, CFace* face) {
  using mirova::geometry::CPoint3d;
  using mirova::geometry::kTolerance;
  if (face == nullptr) return false;
  CEdgeUse* found = nullptr;
  std::unique_ptr<CEnumEdgeUse> uses(face->NewEdgeUseEnumerator());
  for (CEdgeUse* use = nullptr; found == nullptr && uses->Next(use);)
    if (use != nullptr && use->GetStartVertex() != nullptr && use->GetStartVertex()->GetPosition().IsWithin(p0, kTolerance))
      found = use;
  if (found == nullptr) return false;

  // Each walk stops on coming round to the found use, so that a loop whose
  // corners all lie on the segment cannot hold it.
  CEdgeUse* use = found;
  // Forward walk. With p0 at x = 0, p1 at x = 10 and a corner between them at x = 4, the first end
  // (4) is on the segment but is not p1, so the walk steps on and matches at 10. A corner off the
  // segment ends it.
  CPoint3d end = use->GetEndVertex()->GetPosition();
  if (end.IsWithin(p1, kTolerance)) return true;
  while (CPoint3d::IsOnSegment(p0, p1, end, kTolerance)) {
    use = use->GetNext();
    if (use == nullptr || use == found) break;
    end = use->GetEndVertex()->GetPosition();
    if (end.IsWithin(p1, kTolerance)) return true;
  }

  // The loop may run from p1 towards p0, so the same test goes backward, now reading start
  // vertices: the previous use starts one corner before p0.
  use = found->GetPrevious();
  if (use == nullptr || use == found) return false;
  CPoint3d start = use->GetStartVertex()->GetPosition();
  if (start.IsWithin(p1, kTolerance)) return true;
  while (CPoint3d::IsOnSegment(p0, p1, start, kTolerance)) {
    use = use->GetPrevious();
    if (use == nullptr || use == found) break;
    start = use->GetStartVertex()->GetPosition();
    if (start.IsWithin(p1, kTolerance)) return true;
  }
  return false;
}

bool AddOverlapEdges(const mirova::geometry::CLine3d& line, CFace* fa, CFace* fb, const std::vector<double>& ta,
                     const std::vector<double>& tb, CEntitySet* sa, CEntitySet* sb) {
  using mirova::geometry::CPoint3d;
  using mirova::geometry::kTolerance;
  std::vector<CPoint3d> points;
  auto emit = [&](double t) { points.push_back(line.origin + line.direction * t); };
  // Exact comparisons: the parameters of both faces come from one line.
  size_t i = 0, j = 0;
  // Sweeps both lists pair by pair and drops the pair that ends first. For ta = {0, 4, 6, 10} and
  // tb = {2, 8} it emits 2 and 4, moves on in ta, then emits 6 and 8: two stretches, 2 to 4 and 6
  // to 8.
  while (i + 1 < ta.size() && j + 1 < tb.size()) {
    const double a = ta[i], b = ta[i + 1], c = tb[j], f = tb[j + 1];
    if (c > a) {
      if (c < b) {
        emit(c);
        if (f < b) {
          emit(f);
          j += 2;
        } else {
          emit(b);
          i += 2;
        }
      } else {
        // fa's stretch ends before fb's begins or just where it begins; a shared end point alone
        // emits nothing.
        i += 2;
      }
    } else if (f > a) {
      emit(a);
      if (f > b) {
        emit(b);
        i += 2;
      } else {
        emit(f);
        j += 2;
      }
    } else {
      j += 2;
    }
  }

  bool made = false;
  // Each overlap above emitted its start and then its end, so the points pair up by twos.
  for (size_t k = 0; k + 1 < points.size(); k += 2) {
    const CPoint3d& p0 = points[k];
    const CPoint3d& p1 = points[k + 1];
    if (p0.IsWithin(p1, kTolerance)) continue;
    if (sb != nullptr) {
      if (!SegmentOnFaceBoundary(p0, p1, fa)) {
        if (sa != nullptr) sa->Insert(face_imprint_detail::NewFreeEdge(p0, p1));
        made = true;
      }
      if (!SegmentOnFaceBoundary(p0, p1, fb)) {
        sb->Insert(face_imprint_detail::NewFreeEdge(p0, p1));
        made = true;
      }
    } else {
      if (SegmentOnFaceBoundary(p0, p1, fa) || SegmentOnFaceBoundary(p0, p1, fb)) continue;
      if (sa != nullptr) sa->Insert(face_imprint_detail::NewFreeEdge(p0, p1));
      made = true;
    }
  }
  return made;
}

// Only fills the edge sets; the new edges join no component until they are passed to
// MergeNewEdges. Triangulation comes first because each face is then cut by its one plane, and the
// index and face lists must be built from the faces it leaves.
void CComponent::ImprintIntersections(CComponent* other, CEntitySet* ownEdges, CEntitySet* otherEdges) {
  using mirova::geometry::CBoundingBox3d;
  using mirova::geometry::kTolerance;
  if (other == nullptr) return;
  const bool self = other == this;
  TriangulateNonPlanarFaces();
  if (!self) other->TriangulateNonPlanarFaces();

  ElementBoxOctree index(other->GetBounds());
  for (CFace* face : face_imprint_detail::ImprintFacesOf(other)) index.Insert(face);

  std::set<CFace*> visited;
  for (CFace* fa : face_imprint_detail::ImprintFacesOf(this)) {
    // Entered before its candidates are tested, so a face is never paired with itself and each
    // pair is handled once: with faces A and B, A meets B, and B then skips A.
    if (self) visited.insert(fa);
    const CBoundingBox3d boundsA = fa->GetCachedBounds();
    std::set<CDrawingElement*> candidates;
    index.CollectIntersecting(boundsA, candidates);
    for (CDrawingElement* element : candidates) {
      // The cast holds because only faces were inserted into the index.
      auto* fb = static_cast<CFace*>(element);
      if (self && visited.count(fb) != 0) continue;
      if (!boundsA.IntersectsWithin(fb->GetCachedBounds(), kTolerance)) continue;
      // Parallel and coincident planes meet in no line; the merge deals with
      // coincident faces.
      mirova::geometry::CLine3d line;
      if (!mirova::geometry::IntersectPlanes(line, fa->GetPlane(), fb->GetPlane())) continue;
      std::vector<double> ta, tb;
      if (!fa->GetLineIntervals(line, ta) || ta.empty()) continue;
      if (!fb->GetLineIntervals(line, tb) || tb.empty()) continue;
      AddOverlapEdges(line, fa, fb, ta, tb, ownEdges, self ? nullptr : otherEdges);
    }
  }
  index.Clear();
}

// Adds the edges, merges the component's whole content with itself, then triangulates faces whose
// boundary repeats a vertex. A null set skips only the adding.
void CComponent::MergeNewEdges(CEntitySet* newEdges) {
  if (newEdges != nullptr)
    for (CEntity* entity : *newEdges)
      if (entity != nullptr && entity->IsDrawingElement()) AddEntity(dynamic_cast<CDrawingElement*>(entity));

  // Gathered after the adding above, so the merge sees the new edges together with the old
  // elements.
  CEntitySet all;
  GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr) all.Insert(element);
  });
  {
    CMergeController controller(this, &all);
    controller.SetAddFoundFaces(true);
    controller.Merge(false, false, true, nullptr);
  }

  // The faces are picked before the first one is triangulated, so the resulting pieces are not
  // tested in turn.
  std::vector<CFace*> touching;
  for (CFace* face : face_imprint_detail::ImprintFacesOf(this))
    if (face->HasRepeatedVertex()) touching.push_back(face);
  for (CFace* face : touching) {
    std::vector<CFace*> pieces;
    face->Triangulate(this, nullptr, pieces, nullptr, true);
  }
}
