/*
 * Cuts loose edges into a clean network and walks that network into faces with holes. The vertex
 * octree is shared by the early steps: IntersectLooseEdges puts crossings in it,
 * SplitEdgesAtVertices adds the edge ends and cuts edges at the vertices it holds, and
 * MergeDuplicateEdges goes through its vertices. The set filled by CollectDanglingEdges has to be
 * ready before the walk, because WalkFace steps around its edges. FindFacesFromLooseEdges sorts
 * the walked faces into two lists, which NestFaces then combines.
 */
#include "model/operations/loose_edge_faces.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/xyz_math.h"
#include "model/components/component.h"
#include "model/core/entity_type.h"
#include "model/operations/octree.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/element_box_octree.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace looseedges {

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;
using mirova::geometry::detail::Cross;
using mirova::geometry::detail::Dot;

CEdge* AsEdge(CDrawingElement* element) {
  return element != nullptr && element->GetType() == EntityType::kEdge ? static_cast<CEdge*>(element) : nullptr;
}

bool HasBothEnds(const CEdge* edge) { return edge->GetStartVertex() != nullptr && edge->GetEndVertex() != nullptr; }

// The unit vector from p to q, or false when they are too close to give one.
bool UnitFromTo(const CPoint3d& p, const CPoint3d& q, CVector3d& out) {
  out = q - p;
  const double length = std::sqrt(Dot(out, out));
  // The negated comparison also turns away a length that is not a number. On failure out holds the
  // unscaled difference and must not be used as a direction.
  if (!(length > mirova::geometry::kZeroLength)) return false;
  out = out / length;
  return true;
}

// Twice the loop's vector area: its direction follows the loop's winding.
CVector3d NewellNormal(const std::vector<CPoint3d>& points) {
  CVector3d sum;
  for (size_t i = 0; i < points.size(); ++i) {
    const CPoint3d& p = points[i];
    const CPoint3d& q = points[(i + 1) % points.size()];
    // For the square (0,0), (1,0), (1,1), (0,1) at z = 0, only the third side adds to z, (1 - 0) *
    // (1 + 1) = 2: twice the area, and positive because the corners run counterclockwise.
    sum += CVector3d((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
  }
  return sum;
}

// The start vertex of the edge of the loop's first use.
CVertex* FirstEdgeStart(const CLoop* loop) {
  const CEdgeUse* use = loop != nullptr ? loop->GetFirstEdgeUse() : nullptr;
  return use != nullptr && use->GetEdge() != nullptr ? use->GetEdge()->GetStartVertex() : nullptr;
}

// The edges of the vertex, from the last to the second, that run to the far
// end of its first edge; each once.
std::vector<CEdge*> RepeatsOfFirstEdge(const CVertex* v) {
  std::vector<CEdge*> repeats;
  // The vertex must have at least one edge; MergeDuplicateEdges checks this before calling.
  CEdge* first = v->GetEdgeAt(0);
  const CVertex* q = first->GetOtherVertex(v);
  for (int index = v->GetEdgeCount() - 1; index >= 1; --index) {
    CEdge* edge = v->GetEdgeAt(index);
    // With edges a to q, b to r and c to q, in that order, the result is c alone. An edge that
    // closes on its own vertex can be listed there twice, so the first edge may turn up again and
    // is passed over.
    if (edge == first || edge->GetOtherVertex(v) != q) continue;
    if (std::find(repeats.begin(), repeats.end(), edge) == repeats.end()) repeats.push_back(edge);
  }
  return repeats;
}

}  // namespace looseedges

void IntersectLooseEdges(CComponent* component, mirova::geometry::VertexOctree& octree) {
  if (component == nullptr) return;
  std::vector<CEdge*> edges;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (CEdge* edge = looseedges::AsEdge(element); edge != nullptr && looseedges::HasBothEnds(edge))
      edges.push_back(edge);
  });
  ElementBoxOctree boxes(component->GetFreshBounds());
  for (CEdge* edge : edges) boxes.Insert(edge);
  std::set<CEdge*> processed;
  std::set<CDrawingElement*> near;
  for (CEdge* a : edges) {
    // Marking the edge before its neighbours are read keeps it from being tried against itself,
    // and later edges from trying it again.
    processed.insert(a);
    near.clear();
    boxes.CollectIntersecting(a->GetBounds(), near);
    for (CDrawingElement* element : near) {
      // The cast holds because nothing but edges was put into this octree.
      auto* b = static_cast<CEdge*>(element);
      if (processed.count(b) != 0) continue;
      mirova::geometry::CPoint3d at;
      const int meeting = mirova::geometry::IntersectSegments3d(
          at, a->GetStartVertex()->GetPosition(), a->GetEndVertex()->GetPosition(),
          b->GetStartVertex()->GetPosition(), b->GetEndVertex()->GetPosition());
      // Both flags are required. Where an edge merely ends on another, that end is a vertex
      // already, and SplitEdgesAtVertices cuts the other edge there.
      if (meeting != (mirova::geometry::kMeetsFirstInside | mirova::geometry::kMeetsSecondInside)) continue;
      auto* crossing = new CVertex(at);
      // A vertex already there serves; the new one was never seen by anyone.
      if (octree.Insert(crossing) != crossing) delete crossing;
    }
  }
}

void CComponent::SplitEdgesAtVertices(mirova::geometry::VertexOctree& octree) {
  OrderedSet<CDrawingElement*>& list = GetEntityList();
  // This pass has to finish before any edge is cut: an edge early in the list may need cutting at
  // the end of a later one, which must be in the octree by then. An end that coincides with an
  // indexed vertex is merged into that vertex.
  list.ForEach([&](CDrawingElement* element) {
    CEdge* edge = looseedges::AsEdge(element);
    if (edge == nullptr) return;
    for (bool start : {true, false}) {
      CVertex* v = start ? edge->GetStartVertex() : edge->GetEndVertex();
      if (v == nullptr) continue;
      CVertex* found = octree.Insert(v);
      if (found != v) CVertex::MergeVertex(found, v);
    }
  });
  std::vector<CVertex*> near;
  list.ForEach([&](CDrawingElement* element) {
    CEdge* edge = looseedges::AsEdge(element);
    if (edge == nullptr || !looseedges::HasBothEnds(edge)) return;
    mirova::geometry::CBoundingBox3d box = edge->GetSegmentBounds();
    box.Grow(mirova::geometry::kTolerance);
    // The edge's own two ends are in the box, so a count of two means there is nothing to cut at.
    if (octree.CollectInBox(box, near) == 2) return;
    const mirova::geometry::CPoint3d s = edge->GetStartVertex()->GetPosition();
    mirova::geometry::CVector3d d;
    if (!looseedges::UnitFromTo(s, edge->GetEndVertex()->GetPosition(), d)) return;
    double length = s.Distance(edge->GetEndVertex()->GetPosition());
    for (CVertex* v : near) {
      const mirova::geometry::CVector3d w = v->GetPosition() - s;
      // With d of unit length, the length of this product is the vertex's distance from the edge's
      // line, and the dot product is how far along it lies. For an edge from (0, 0, 0) to (10, 0,
      // 0), a vertex at (4, 0, 0) gives 0 and 4.
      const mirova::geometry::CVector3d off = looseedges::Cross<mirova::geometry::CVector3d>(d, w);
      const double along = looseedges::Dot(d, w);
      if (!(looseedges::Dot(off, off) < mirova::geometry::kToleranceSquared)) continue;
      // Leaves out the edge's own ends, which lie at 0 and at the full length, and anything too
      // near them to leave a usable piece.
      if (!(along >= mirova::geometry::kTolerance && along <= length - mirova::geometry::kTolerance)) continue;
      if (edge->InsertVertex(v) == nullptr) continue;
      // The cut can change where the edge ends, so direction and length are taken again. If an
      // edge of length 10 now ends at 4, a vertex at 7 fails the range test from here on.
      if (!looseedges::UnitFromTo(s, edge->GetEndVertex()->GetPosition(), d)) return;
      length = s.Distance(edge->GetEndVertex()->GetPosition());
    }
  });
}

void CComponent::MergeDuplicateEdges(mirova::geometry::VertexOctree& octree) {
  std::vector<CVertex*> vertices;
  octree.CollectAll(vertices);
  for (CVertex* v : vertices) {
    // A vertex without edges, such as a crossing where nothing was cut, has no first edge to
    // compare with.
    if (!v->HasEdges()) continue;
    CVertex* q = v->GetEdgeAt(0)->GetOtherVertex(v);
    for (CEdge* repeat : looseedges::RepeatsOfFirstEdge(v)) {
      // Unlinked from both ends first, so that erasing it frees the edge
      // and nothing else.
      v->RemoveEdge(repeat, false);
      if (q != nullptr && q != v) q->RemoveEdge(repeat, false);
      // An edge that closes on its own vertex is listed there twice, so it is taken out a second
      // time.
      if (q == v) v->RemoveEdge(repeat, false);
      repeat->DetachVertex(v);
      if (q != nullptr) repeat->DetachVertex(q);
      if (!EraseEntity(repeat)) repeat->Erase();
    }
  }
}

void CComponent::RemoveZeroLengthEdges() {
  // Edges are erased while the list is being walked, so ForEach has to allow the visited element
  // to be removed.
  GetEntityList().ForEach([&](CDrawingElement* element) {
    CEdge* edge = looseedges::AsEdge(element);
    if (edge == nullptr || !looseedges::HasBothEnds(edge)) return;
    if (!edge->GetStartVertex()->GetPosition().IsWithin(edge->GetEndVertex()->GetPosition(),
                                                         mirova::geometry::kTolerance))
      return;
    // Out of the list first: the erase frees the edge at once while undo is
    // not recorded.
    EraseEntity(edge);
  });
}

int CountUnmarkedEdges(const CVertex* vertex, const std::set<CEdge*>& marked) {
  // Zero, unlike one, does not make an edge dangling, so a missing end is no reason to mark it.
  if (vertex == nullptr) return 0;
  int count = 0;
  for (int index = 0; index < vertex->GetEdgeCount(); ++index)
    if (marked.count(vertex->GetEdgeAt(index)) == 0) ++count;
  return count;
}

void CollectDanglingEdges(OrderedSet<CDrawingElement*>& entities, std::set<CEdge*>& dangling) {
  for (bool added = true; added;) {
    added = false;
    entities.ForEach([&](CDrawingElement* element) {
      CEdge* edge = looseedges::AsEdge(element);
      if (edge == nullptr || dangling.count(edge) != 0) return;
      // The edge is itself unmarked, so a count of 1 means that nothing else is left at that end.
      // For a tail P-Q, Q-R hanging from a square at P, Q-R is marked first because R is free, and
      // then P-Q because Q has become free. P still has two square edges, so the marking stops. A
      // bridge between two rings is not marked, as both its ends keep other edges.
      if (CountUnmarkedEdges(edge->GetStartVertex(), dangling) == 1 ||
          CountUnmarkedEdges(edge->GetEndVertex(), dangling) == 1) {
        dangling.insert(edge);
        added = true;
      }
    });
  }
}

CFace* WalkFace(CEdge* edge, bool reversed, const mirova::geometry::CPlane3d& plane,
                const std::set<CEdge*>& dangling) {
  using mirova::geometry::CPoint3d;
  using mirova::geometry::CVector3d;
  if (edge == nullptr || !looseedges::HasBothEnds(edge)) return nullptr;
  CVertex* const first = reversed ? edge->GetEndVertex() : edge->GetStartVertex();
  CVertex* v = edge->GetOtherVertex(first);
  const CVector3d normal = mirova::geometry::detail::AsVector(plane.GetNormal());
  // Keyed by the edge itself: runtime ids are all 0 while numbering is off.
  std::unordered_map<const CEdge*, bool> walkedTwice{{edge, false}};
  std::vector<CPoint3d> points{first->GetPosition()};
  std::vector<CEdge*> ring{edge};
  CPoint3d previous = first->GetPosition();
  for (;;) {
    const CPoint3d& here = v->GetPosition();
    points.push_back(here);
    CVector3d c;
    // The direction of arrival is what turns are measured from, so a step too short to have one
    // ends the walk.
    if (!looseedges::UnitFromTo(previous, here, c)) return nullptr;
    CEdge* best = nullptr;
    double bestTurn = 0.0;
    for (int index = 0; index < v->GetEdgeCount(); ++index) {
      CEdge* h = v->GetEdgeAt(index);
      // Leaving by the edge just walked would turn the walk straight back.
      if (h == ring.back() || dangling.count(h) != 0) continue;
      const CVertex* far = h->GetOtherVertex(v);
      if (far == nullptr || !(std::fabs(plane.DistanceTo(far->GetPosition())) <= mirova::geometry::kTolerance))
        continue;
      CVector3d w;
      if (!looseedges::UnitFromTo(here, far->GetPosition(), w)) continue;
      // Runs from 0 straight on to -2 for turning back, and the sign is flipped for right turns,
      // so the largest value is the sharpest right. With the normal along z and arrival along x,
      // leaving along -y gives 1, straight on 0 and along +y -1, so -y is taken.
      double turn = looseedges::Dot(c, w) - 1.0;
      if (looseedges::Dot(looseedges::Cross<CVector3d>(c, w), normal) < 0) turn = -turn;
      // On equal turns the edge listed earlier at the vertex stays.
      if (best == nullptr || turn > bestTurn) {
        best = h;
        bestTurn = turn;
      }
    }
    if (best == nullptr) return nullptr;
    // An edge already present keeps its stored flag, since emplace does not overwrite.
    const auto [entry, fresh] = walkedTwice.emplace(best, false);
    if (!fresh) {
      if (entry->second) return nullptr;
      entry->second = true;
    }
    ring.push_back(best);
    CVertex* next = best->GetOtherVertex(v);
    // The first corner is already in the list, so corners and edges come out equal in number: a
    // triangle gives three of each.
    if (next == first) break;
    previous = here;
    v = next;
  }
  mirova::geometry::CPlane3d fitted;
  if (!fitted.SetFromLoop(points.data(), static_cast<int>(points.size()))) fitted = mirova::geometry::CPlane3d();
  // Three corners orient the fitted plane, and a walk that crosses a bridge
  // twice passes some corners twice, so that three of them may run against
  // the whole walk: the walk's own area decides the side.
  if (looseedges::Dot(looseedges::NewellNormal(points), mirova::geometry::detail::AsVector(fitted.GetNormal())) < 0)
    fitted.Reverse();
  return new CFace(static_cast<int>(ring.size()), ring.data(), fitted);
}

bool FindFacesFromLooseEdges(OrderedSet<CDrawingElement*>& entities, const mirova::geometry::CPlane3d& plane,
                             std::vector<CFace*>& kept, std::vector<CFace*>& discarded,
                             const std::set<CEdge*>& dangling) {
  const mirova::geometry::CVector3d normal = mirova::geometry::detail::AsVector(plane.GetNormal());
  entities.ForEach([&](CDrawingElement* element) {
    CEdge* edge = looseedges::AsEdge(element);
    // An edge with a use already belongs to a face, often one made from an earlier edge of this
    // same list.
    if (edge == nullptr || dangling.count(edge) != 0 || edge->GetUseCount() != 0) return;
    std::set<CEdge*> network;
    for (CFace* face = WalkFace(edge, false, plane, dangling); face != nullptr;) {
      CEnumEdgeUseLoop uses(face->GetOuterLoop());
      for (CEdgeUse* use = nullptr; uses.Next(use);) network.insert(use->GetEdge());
      // Turning right at each vertex walks the inside of a ring clockwise about the normal, so
      // real faces point against it and are kept. The walk around the outside runs
      // counterclockwise and points along it. Two squares sharing a side give two kept faces and
      // one outline of six edges.
      const bool along = looseedges::Dot(mirova::geometry::detail::AsVector(face->GetNormal()), normal) > 0;
      (along ? discarded : kept).push_back(face);
      face = nullptr;
      for (CEdge* member : network) {
        // One use means that the other side of the edge has no face yet.
        if (member->GetUseCount() != 1) continue;
        // The second side is walked against the direction of the existing use: if that runs from
        // start to end, the new walk sets out from the end. The search then starts over, because
        // the new face changes the use counts.
        face = WalkFace(member, !member->GetFirstUse()->IsReversed(), plane, dangling);
        break;
      }
    }
  });
  return true;
}

bool NestFaces(std::vector<CFace*>& kept, std::vector<CFace*>& discarded) {
  for (CFace* f : kept) {
    for (CFace* g : discarded) {
      if (!f->GetCachedBounds().IntersectsWithin(g->GetCachedBounds(), mirova::geometry::kTolerance)) continue;
      // One corner speaks for the whole outline, which relies on the edges having been cut
      // wherever they cross.
      const CVertex* probe = looseedges::FirstEdgeStart(g->GetOuterLoop());
      // Strictly inside is required, so a face does not take its own outline as a hole: the
      // corners of that outline lie on the face's boundary.
      if (probe == nullptr ||
          f->ClassifyPoint(probe->GetPosition(), mirova::geometry::kTolerance, true) != FacePointClass::kInside)
        continue;
      // Goes from the last loop down, so that removing one does not shift those still to be looked
      // at, and stops before the outer loop at 0.
      for (int index = f->GetLoopCount() - 1; index >= 1; --index) {
        CLoop* hole = f->GetLoopAt(index);
        const CVertex* inner = looseedges::FirstEdgeStart(hole);
        if (inner != nullptr &&
            g->ClassifyPoint(inner->GetPosition(), mirova::geometry::kTolerance, true) == FacePointClass::kInside)
          f->RemoveLoop(hole, true);
      }
      // Added after the holes it surrounds are gone: if a small outline was nested first and a
      // larger one around it comes later, only the larger remains as a hole.
      f->AddInnerLoop(g->GetOuterLoop());
    }
  }
  return true;
}

CVertex* CVertex::FindNearestIndexed(const mirova::geometry::VertexOctree& octree, double radius) const {
  mirova::geometry::CBoundingBox3d box;
  box.Add(position_);
  // The radius limits each axis, not the straight distance, so a vertex off by the full radius on
  // all three axes still qualifies.
  box.Grow(radius);
  std::vector<CVertex*> near;
  // This vertex is expected to be in the octree itself, so fewer than two found means that it has
  // no neighbour.
  if (octree.CollectInBox(box, near) < 2) return nullptr;
  CVertex* nearest = nullptr;
  double best = 0.0;
  for (CVertex* v : near) {
    if (v == this) continue;
    const mirova::geometry::CVector3d gap = v->GetPosition() - position_;
    const double squared = looseedges::Dot(gap, gap);
    if (nearest == nullptr || squared < best) {
      nearest = v;
      best = squared;
    }
  }
  return nearest;
}

bool CVertex::SnapToNearest(mirova::geometry::VertexOctree& octree, double radius) {
  // Only a free end may move. Of two free ends close together, the first merges into the second,
  // which then has two edges and stays where it is.
  if (GetEdgeCount() != 1) return false;
  CVertex* target = FindNearestIndexed(octree, radius);
  // Snapping to the far end of its own edge would shrink that edge to nothing.
  if (target == nullptr || target == GetEdgeAt(0)->GetOtherVertex(this)) return false;
  // Taken out while its position is still the one it was indexed under, and before the merge can
  // do away with it.
  octree.Remove(this);
  SetPosition(target->GetPosition());
  MergeVertex(target, this);
  return true;
}

void CComponent::SnapDanglingVertices(OrderedSet<CDrawingElement*>& entities,
                                      mirova::geometry::VertexOctree& octree, double radius) {
  entities.ForEach([&](CDrawingElement* element) {
    CEdge* edge = looseedges::AsEdge(element);
    if (edge == nullptr) return;
    // The start may merge away; the end is read afterwards.
    if (CVertex* start = edge->GetStartVertex()) start->SnapToNearest(octree, radius);
    if (CVertex* end = edge->GetEndVertex()) end->SnapToNearest(octree, radius);
  });
}
