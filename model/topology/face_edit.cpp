// The face edits: merging and splitting faces and their loops, handing holes
// and glued entities to the face that now holds them, and turning connected
// faces to agree. The ring surgery itself is the loop's.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/layer.h"
#include "model/core/entity_set.h"
#include "model/core/relationship.h"
#include "model/core/vellomar_model.h"
#include "model/operations/face_projection2d.h"
#include "model/operations/opening.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/loop.h"
#include "model/topology/polygon2d.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygon2d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

namespace {

// The orientation walk's mark in the visit bits: bit 10 alone.
constexpr int kOrientedMark = 1;

// Both vectors have unit length, so the result is the cosine of the angle between them.
double FaceEditDot(const CUnitVector3d& a, const CUnitVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A tag the face carries itself, other than the default tag.
bool HasOwnTag(const CDrawingElement* element) {
  if (element->HasNoLayer()) return false;
  const CLayer* layer = element->GetLayer();
  return layer != nullptr && !layer->IsDefaultLayer();
}

// The visitor's answer ends the whole walk and not just the current loop: goOn carries a false out
// of the inner walk so that the outer one returns too. It starts as true for each loop, so a null
// loop is passed over and the walk goes on.
void ForEachUseOfFace(const CFace* face, const std::function<bool(CEdgeUse*)>& visit) {
  for (int index = 0; index < face->GetLoopCount(); ++index) {
    bool goOn = true;
    if (const CLoop* loop = face->GetLoopAt(index)) loop->ForEachEdgeUse([&](CEdgeUse* use) {
        goOn = visit(use);
        return goOn;
      });
    if (!goOn) return;
  }
}

// Of the faces around the edge (null faces, `skipFace` and the face of
// `skipUse` left out), the one whose normal, turned into the reference's
// hemisphere, lies nearest the reference normal; the first of equals.
CFace* MostParallelAround(const CEdge* edge, const CUnitVector3d& reference, const CFace* skipFace,
                          const CEdgeUse* skipUse) {
  CFace* best = nullptr;
  // This start value lies above any angle computed below, which is at most half of pi, so the
  // first face that qualifies is taken. Null comes back when none does.
  double bestAngle = 2 * std::numbers::pi;
  CEnumEdgeUseEdge uses(edge);
  for (CEdgeUse* use = nullptr; uses.Next(use);) {
    CFace* face = use->GetFace();
    if (use == skipUse || face == nullptr || face == skipFace) continue;
    double dot = FaceEditDot(face->GetNormal(), reference);
    // Folding the sign makes a face and its reversed twin count alike: dots of 0.9 and -0.9 both
    // give an angle of about 0.451. Faces can therefore be compared before they have been turned
    // to agree.
    if (dot < 0) dot = -dot;
    // Rounding can push the dot of two parallel unit normals just above 1, where acos gives NaN.
    // NaN compares false with bestAngle, so without the clamp the best match would be skipped.
    const double angle = std::acos(std::min(1.0, dot));
    if (angle < bestAngle) {
      bestAngle = angle;
      best = face;
    }
  }
  return best;
}

// The map of an enclosing component that lists the relationship.
CRelationshipMap* MapHolding(const CEntity* entity, CRelationship* relationship) {
  // The climb ends at the first parent that is not a component, so a map further up is not found.
  for (CEntity* at = entity->GetParent(); at != nullptr && at->IsKindOf(&CComponent::classCComponent);
       at = at->GetParent()) {
    CRelationshipMap* map = static_cast<CComponent*>(at)->GetRelationshipMap();
    if (map != nullptr && map->Contains(relationship)) return map;
  }
  return nullptr;
}

// The centre of the box of the relationship's second entity, when that is a
// drawing element with a box.
bool ElementCentre(const CRelationship* relationship, CPoint3d& centre) {
  CEntity* second = relationship->GetSecond();
  if (second == nullptr || !second->IsDrawingElement()) return false;
  const CBoundingBox3d box = static_cast<CDrawingElement*>(second)->GetBounds();
  // A box whose minimum exceeds its maximum holds nothing, and its centre would be a meaningless
  // point.
  if (box.xmin > box.xmax) return false;
  centre = box.GetCenter();
  return true;
}

}  // namespace

// Joins the other face into this one along the shared edge. Materials and tag are settled first
// because both depend on comparing the two areas, and merging the rings changes this face's area.
// When either face has no loop on the edge, the return comes after materials, tag and
// relationships have already been handled.
void CFace::MergeWithFace(CFace* other, CEdge* sharedEdge) {
  if (other == nullptr || other == this || sharedEdge == nullptr) return;
  NotifyChanged(true);
  CopyMaterialsFromLarger(other);
  AdoptTagFromLarger(other);
  RedirectRelationships(other, this);
  CLoop* q = sharedEdge->GetLoopOnFace(this);
  CLoop* r = sharedEdge->GetLoopOnFace(other);
  if (q == nullptr || r == nullptr) return;
  q->MergeAlongEdge(r, sharedEdge);
  if (other->GetLoopCount() > 1) {
    // The holes are gathered before any is moved, since removing a loop shifts the indices of the
    // list being read. The ring r is left out because it has just been merged into q.
    std::vector<CLoop*> holes;
    for (int index = other->GetLoopCount() - 1; index >= 0; --index) {
      CLoop* loop = other->GetLoopAt(index);
      if (loop != nullptr && loop != r && !loop->IsOuter()) holes.push_back(loop);
    }
    if (!holes.empty()) other->NotifyChanged(true);
    for (CLoop* hole : holes) {
      // The hole leaves the old face's list and loses its link to that face before it is added
      // here, so the two faces do not list it at the same time.
      other->loops_.Remove(hole);
      other->ResetBounds();
      hole->SetFace(nullptr);
      AddInnerLoop(hole);
    }
  }
  // The plane is worked out again only now, when the joined ring and the holes taken over are all
  // in place.
  RecomputePlane(nullptr, true);
  NotifyReferrers(other, 3, this);
}

// Only sides that already carry a material are repainted, and only when the other face is strictly
// larger; equal areas keep what is here. With area 4 here, 9 there and just the front painted, the
// front takes the other's front material and the back stays bare.
void CFace::CopyMaterialsFromLarger(CFace* other) {
  if (other == nullptr) return;
  const bool front = GetMaterial() != nullptr;
  const bool back = GetBackMaterial() != nullptr;
  if (!front && !back) return;
  if (other->ComputeArea() <= ComputeArea()) return;
  const CFaceTextureCoords* theirs = CFaceTextureCoords::FromEntity(other);
  // Without texture coordinates on the other face the material is still taken over, but this
  // face's mapping stays as it is.
  const bool mapped = theirs != nullptr && !theirs->IsEmpty();
  if (front) {
    SetMaterial(other->GetMaterial());
    if (mapped) CFaceTextureCoords::SetSideMapping(this, true, theirs->GetFrontMapping());
  }
  if (back) {
    // An equal back material is not set again, yet the mapping below is still copied, because the
    // same material can be laid out differently on the two faces.
    if (other->GetBackMaterial() != GetBackMaterial()) SetBackMaterial(other->GetBackMaterial());
    if (mapped) CFaceTextureCoords::SetSideMapping(this, false, theirs->GetBackMapping());
  }
}

void CFace::AdoptTagFromLarger(CFace* other) {
  if (other == nullptr || !HasOwnTag(other)) return;
  // Size matters only when both faces have a tag of their own. An untagged face of area 10 takes
  // the tag of a face of area 2, while a tagged one of area 10 keeps its own.
  if (!HasOwnTag(this) || other->ComputeArea() > ComputeArea()) SetLayer(other->GetLayer());
}

void CFace::RedirectRelationships(CFace* from, CFace* to) {
  if (from != nullptr && to != nullptr && from != to) from->ReplaceInRelationships(to);
}

// Both uses are expected to lie on one edge, as only the edge of use1 is handed to the merge. Uses
// on the same loop give null, since there is no second ring to join. The surviving loop is
// returned, and the other is removed from this face.
CLoop* CFace::MergeLoopsAtUses(CEdgeUse* use1, CEdgeUse* use2) {
  if (use1 == nullptr || use2 == nullptr) return nullptr;
  CLoop* a = use1->GetLoop();
  CLoop* b = use2->GetLoop();
  if (a == nullptr || b == nullptr || a == b) return nullptr;
  // The outer loop has to be the one that survives; otherwise the removal below would take the
  // face's outer boundary away.
  if (!a->IsOuter() && b->IsOuter()) std::swap(a, b);
  a->MergeAlongEdge(b, use1->GetEdge());
  RemoveLoop(b, true);
  return a;
}

// Joins two loops into one, with the outer loop receiving the other whichever position it is
// passed in. Vertex and edge belong to the loop of the same number, so all three change places
// together. If the bridge fails, neither loop is removed.
bool CFace::BridgeLoops(CVertex* a1, CEdge* edge1, CLoop* loop1, CVertex* a2, CEdge* edge2, CLoop* loop2) {
  NotifyChanged(true);
  if (loop1 == nullptr || loop2 == nullptr) return false;
  if (!loop1->IsOuter() && loop2->IsOuter()) {
    if (!loop2->BridgeToLoop(a2, edge2, a1, edge1, loop1)) return false;
    RemoveLoop(loop1, true);
    return true;
  }
  if (!loop1->BridgeToLoop(a1, edge1, a2, edge2, loop2)) return false;
  RemoveLoop(loop2, true);
  return true;
}

// Each pass joins one pair of loops and then searches afresh, because the merge and the removal
// make the uses and indices found before unreliable. Stray holes are cleared once at the end,
// after the rings have taken their final shape.
void CFace::MergeTouchingLoops() {
  int merged = 0;
  while (GetLoopCount() > 1) {
    CEdgeUse* use = nullptr;
    CEdgeUse* partner = nullptr;
    bool found = false;
    for (int index = 0; index < GetLoopCount() && !found; ++index)
      if (const CLoop* loop = GetLoopAt(index)) found = loop->FindSiblingLoopUse(use, partner);
    if (!found) break;
    CLoop* a = use->GetLoop();
    CLoop* b = partner->GetLoop();
    if (a == nullptr || b == nullptr) return;
    if (!a->IsOuter() && b->IsOuter()) std::swap(a, b);
    a->MergeAlongEdge(b, use->GetEdge());
    RemoveLoop(b, true);
    // Loops that shared more than one edge still meet after the first merge, so the joined ring
    // runs along another common edge twice. Splitting there gives two rings, and their polygons
    // decide which is kept.
    if (CEdge* twice = a->FindEdgeUsedTwice()) {
      if (CLoop* piece = a->SplitAtEdge(twice)) {
        CPolygon2d around;
        CPolygon2d inner;
        a->ProjectToPolygon(plane_, around);
        piece->ProjectToPolygon(plane_, inner);
        if (around.Contains(inner, false)) {
          // Inside an outer ring the piece bounds a hole. Inside a hole it would bound a hole in
          // space that is already empty, so it is erased.
          if (a->IsOuter()) {
            AddInnerLoop(piece);
          } else {
            piece->Erase();
          }
        } else if (inner.Contains(around, false) && !piece->IsOuter()) {
          RemoveLoop(a, true);
          AddInnerLoop(piece);
        } else {
          // A piece beside the loop would need a face of its own, which this
          // operation cannot hand back: it goes rather than being left
          // outside every face with its uses still in the edges' rings.
          piece->Erase();
        }
      }
    }
    ++merged;
  }
  if (merged > 0) RemoveStrayInnerLoops();
}

// Cuts the loop at an edge. A piece that is an outer ring gets a face of its own with the same
// plane, while any other piece stays here as a hole. The loop is returned in both cases, and null
// means that nothing was split.
CLoop* CFace::SplitLoopAtEdge(CEdge* edge) {
  CLoop* loop = edge != nullptr ? edge->GetLoopOnFace(this) : nullptr;
  if (loop == nullptr) return nullptr;
  CLoop* piece = loop->SplitAtEdge(edge);
  if (piece == nullptr) return nullptr;
  if (piece->IsOuter()) {
    auto* face = new CFace(plane_, piece);
    MoveHolesOutside(face);
    TransferRelationships(face);
    face->CopyDisplayFlags(this);
  } else {
    AddInnerLoop(piece);
  }
  return piece;
}

CFace* CFace::SplitByEdgeChain(int count, CEdge* const* edges, CLoop* loop) {
  NotifyChanged(true);
  if (loop == nullptr) return nullptr;
  CLoop* piece = loop->SplitByEdgeChain(edges, count);
  if (piece == nullptr) return nullptr;
  // Holes need sorting only when the outer ring was cut. Cutting an inner loop leaves the outer
  // boundary as it was, so the other holes still lie within it.
  return MakeFaceOfSplitRing(piece, loop == GetOuterLoop());
}

// Expects the ring to be cut off already, so that this face's own loops show just what remains.
// The new face starts with this plane, and then both planes are recomputed from their own rings.
// Holes and relationships are sorted after that, because both steps measure against this face's
// remaining outline.
CFace* CFace::MakeFaceOfSplitRing(CLoop* ring, bool moveHoles) {
  auto* face = new CFace(plane_, ring);
  RecomputePlane(nullptr, true);
  face->RecomputePlane(nullptr, true);
  if (moveHoles) MoveHolesOutside(face);
  TransferRelationships(face);
  face->CopyDisplayFlags(this);
  NotifyReferrers(this, 4, face);
  ResetBounds();
  return face;
}

// Hands over the holes that no longer lie within this face. It must run after the outer ring has
// been cut, as the projection is taken from the face as it stands. Index 0 is passed over as the
// place of the outer ring.
void CFace::MoveHolesOutside(CFace* newFace) {
  if (newFace == nullptr || GetLoopCount() < 2) return;
  const FaceProjection2d projection(this);
  std::vector<bool> marked(GetLoopCount(), false);
  for (int index = 1; index < GetLoopCount(); ++index) {
    const CLoop* loop = GetLoopAt(index);
    if (loop == nullptr || loop->IsOuter()) continue;
    loop->ForEachEdgeUse([&](CEdgeUse* use) {
      const CVertex* vertex = use->GetStartVertex();
      // One vertex outside is enough to mark the hole, and the walk over its uses then stops. A
      // vertex classified as anything but outside does not mark it.
      if (vertex != nullptr && projection.ClassifyPoint(vertex->GetPosition()) == FacePoint::kOutside)
        marked[index] = true;
      return !marked[index];
    });
  }
  bool first = true;
  // Running from the end keeps the lower indices in step with the marks. With holes 1 and 3
  // marked, removing 3 first leaves hole 1 in place; removing 1 first would move hole 3 to index
  // 2, and its mark would no longer fit.
  for (int index = GetLoopCount() - 1; index >= 1; --index) {
    if (!marked[index]) continue;
    // Both faces are told once, before the first hole moves, and not at all when no hole is
    // marked.
    if (first) {
      NotifyChanged(true);
      newFace->NotifyChanged(true);
      first = false;
    }
    CLoop* hole = GetLoopAt(index);
    loops_.RemoveAt(index);
    hole->SetFace(newFace);
    newFace->PushLoopEntry(hole);
  }
  if (!first) {
    ResetBounds();
    newFace->ResetBounds();
  }
}

// Decides for each relationship of this face whether it now belongs to the new one. Openings are
// judged by their outline first, and by the centre of their definition's box when they fit in
// neither ring. Other elements are judged by the centre of their own box. What cannot be placed
// stays here.
void CFace::TransferRelationships(CFace* newFace) {
  if (newFace == nullptr || newFace == this) return;
  std::vector<CRelationship*> relationships;
  if (CollectRelationshipsFrom(relationships) == 0) return;
  CLoop* outer = GetOuterLoop();
  CLoop* theirs = newFace->GetOuterLoop();
  if (outer == nullptr || theirs == nullptr) return;
  CPolygon2d here;
  CPolygon2d there;
  // Both rings are projected to this face's plane, so the two polygons share one set of 2D axes
  // and can be compared.
  outer->ProjectToPolygon(plane_, here);
  theirs->ProjectToPolygon(plane_, there);
  const bool nested = here.Contains(there, true);
  for (CRelationship* relationship : relationships) {
    CPoint3d point;
    COpening opening;
    if (opening.InitFromRelationship(relationship, nullptr)) {
      const bool inThere = opening.IsInsidePolygon(there);
      if (opening.IsInsidePolygon(here)) {
        // When the new ring lies inside this one, an opening within the new ring is inside both
        // polygons, and the inner face must win. With a 2 by 2 ring cut in a 10 by 10 face, an
        // opening inside the small square goes to the new face, and one elsewhere in the large
        // square stays.
        if (nested && inThere) relationship->SetFirst(newFace);
        continue;
      }
      if (inThere) {
        relationship->SetFirst(newFace);
        continue;
      }
      const CComponentDefinition* definition = opening.GetDefinition();
      if (definition == nullptr) continue;
      const CBoundingBox3d box = const_cast<CComponentDefinition*>(definition)->GetBounds();
      if (box.xmin > box.xmax) continue;
      point = opening.GetInstanceTransform().TransformPoint(box.GetCenter());
    } else if (!ElementCentre(relationship, point)) {
      continue;
    }
    // The centre of a solid element usually lies off the plane, so it is dropped onto the plane
    // before the 2D test.
    const CPoint3d onPlane = plane_.ProjectPoint(point);
    if (there.Classify(plane_.ProjectTo2d(onPlane)) == 1) relationship->SetFirst(newFace);
  }
}

// Shares this face's relationships out among the pieces that replace it. The first piece in the
// list that does not find the centre outside takes the relationship, so on a border between two
// pieces the order of the list decides. A relationship whose second entity gives no centre is left
// untouched.
void CFace::RelinkRelationshipsToPieces(const std::vector<CFace*>& pieces) {
  std::vector<CRelationship*> relationships;
  if (CollectRelationshipsFrom(relationships) == 0) return;
  for (CRelationship* relationship : relationships) {
    CPoint3d centre;
    if (!ElementCentre(relationship, centre)) continue;
    const CPoint3d point = plane_.ProjectPoint(centre);
    CFace* holder = nullptr;
    for (CFace* piece : pieces) {
      if (piece != nullptr && piece->ClassifyPoint(point, kTolerance, true) != FacePointClass::kOutside) {
        holder = piece;
        break;
      }
    }
    if (holder != nullptr) {
      relationship->SetFirst(holder);
      continue;
    }
    // The map must let go of the relationship before it is erased, or it would keep a pointer to
    // an erased entity.
    if (CRelationshipMap* map = MapHolding(this, relationship)) map->RemoveRelationship(relationship);
    relationship->Erase();
  }
}

// Sorts the inner loops that do not belong into three lists, without removing any. A loop lands in
// at most one list, because its m_sourceLoop is cleared as soon as it is reported and later tests
// skip it. With fewer than two loops the lists are not even cleared, so callers should pass empty
// ones.
void CFace::FindStrayInnerLoops(std::vector<CLoop*>& outside, std::vector<CLoop*>& insideHole,
                                std::vector<CLoop*>& coincident, bool testOutside) {
  const int count = GetLoopCount();
  if (count < 2) return;
  outside.clear();
  insideHole.clear();
  coincident.clear();
  std::vector<CPolygon2d> polygons(count);
  for (int index = 0; index < count; ++index)
    if (CLoop* loop = GetLoopAt(index)) loop->ProjectToPolygon(plane_, polygons[index]);
  int left = count;
  if (testOutside) {
    for (int index = 1; index < count; ++index) {
      CLoop* loop = polygons[index].m_sourceLoop;
      if (loop == nullptr || loop->IsOuter()) continue;
      if (!polygons[0].Contains(polygons[index], true)) {
        outside.push_back(loop);
        polygons[index].m_sourceLoop = nullptr;
        --left;
      }
    }
  }
  // The count includes the outer ring, so 1 means that no hole is left to compare.
  if (left <= 1) return;
  for (int i = 1; i < count; ++i) {
    if (polygons[i].m_sourceLoop == nullptr) continue;
    for (int j = 1; j < count; ++j) {
      CLoop* other = polygons[j].m_sourceLoop;
      if (j == i || other == nullptr) continue;
      // One of several equal holes survives: with holes 1, 2 and 3 alike, the pass for 1 reports 2
      // and 3 as coincident, and their own passes are then skipped.
      if (polygons[i].Contains(polygons[j], false)) {
        insideHole.push_back(other);
      } else if (polygons[i].IsEqual(polygons[j])) {
        coincident.push_back(other);
      } else {
        continue;
      }
      polygons[j].m_sourceLoop = nullptr;
    }
  }
}

void CFace::RemoveStrayInnerLoops() {
  std::vector<CLoop*> outside;
  std::vector<CLoop*> insideHole;
  std::vector<CLoop*> coincident;
  FindStrayInnerLoops(outside, insideHole, coincident, true);
  // Coincident loops are found but deliberately not removed here. The two lists share no loop, so
  // none is removed twice.
  for (const std::vector<CLoop*>* list : {&outside, &insideHole})
    for (CLoop* loop : *list) RemoveLoop(loop, true);
}

// Turns the direct neighbours of this face to agree with it and queues them, so the caller can
// repeat the step from each. A marked face counts as settled, so marks left from an earlier walk
// must be cleared beforehand.
void CFace::OrientNeighbours(std::vector<CFace*>& queue) {
  SetVisitMark(kOrientedMark);
  ForEachUseOfFace(this, [&](CEdgeUse* use) {
    CEdge* edge = use->GetEdge();
    if (edge == nullptr || edge->GetUseCount() < 2) return true;
    CEnumEdgeUseEdge around(edge);
    for (CEdgeUse* other = nullptr; around.Next(other);) {
      CFace* face = other->GetFace();
      if (face == nullptr || face->GetVisitMark() == kOrientedMark) continue;
      // Two faces agree when they run along their common edge in opposite directions. Two uses
      // that are both unreversed, or both reversed, mean that the neighbour has to be turned.
      if (other->IsReversed() == use->IsReversed()) face->Reverse();
      face->SetVisitMark(kOrientedMark);
      queue.push_back(face);
    }
    return true;
  });
}

// Turns all faces reachable over shared edges to agree with this one, which itself keeps its
// direction. The set is both result and guard: faces already in it on entry are neither turned nor
// walked through.
void CFace::OrientConnectedFaces(CEntitySet& visited) {
  const CUnitVector3d startNormal = GetNormal();
  visited.Insert(this);
  std::vector<CFace*> stack{this};
  while (!stack.empty()) {
    CFace* item = stack.back();
    stack.pop_back();
    std::set<CFace*> preferred;
    std::set<CFace*> second;
    ForEachUseOfFace(item, [&](CEdgeUse* use) {
      CEdge* edge = use->GetEdge();
      if (edge == nullptr) return true;
      const int uses = edge->GetUseCount();
      if (uses == 1) return true;
      // Where three or more uses meet, the faces cannot all agree in pairs, so the one most
      // parallel to the start face is followed first and the rest wait in the second set.
      CFace* best = uses >= 3 ? MostParallelAround(edge, startNormal, this, nullptr) : nullptr;
      CEnumEdgeUseEdge around(edge);
      for (CEdgeUse* other = nullptr; around.Next(other);) {
        CFace* face = other->GetFace();
        if (face == nullptr || face == item || visited.Contains(face)) continue;
        // Entering the face before it is turned ensures that it is turned at most once, even when
        // it shares several edges with the item.
        visited.Insert(face);
        (best != nullptr && best != face ? second : preferred).insert(face);
        if (other->IsReversed() == use->IsReversed()) face->Reverse();
      }
      return true;
    });
    for (CFace* face : second) stack.push_back(face);
    // The stack gives back what was pushed last, so pushing the preferred faces after the others
    // makes the walk continue with them. Within one set the order follows pointer values and may
    // differ between runs.
    for (CFace* face : preferred) stack.push_back(face);
  }
}

void CFace::OrientConnectedFaces() {
  CEntitySet visited;
  OrientConnectedFaces(visited);
}

// Collects the faces reached over edges that have flag bit 3 and exactly two uses. When the
// options are missing or hidden edges are drawn, the walk does not start. The result is the size
// of the whole set, including what the caller had put in.
int CFace::CollectSoftConnectedFaces(CEntitySet& set) {
  set.Insert(this);
  const CVellomarModel* model = GetModel();
  const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  if (options == nullptr || options->GetDrawHidden()) return static_cast<int>(set.Size());
  std::vector<CFace*> stack{this};
  while (!stack.empty()) {
    CFace* face = stack.back();
    stack.pop_back();
    ForEachUseOfFace(face, [&](CEdgeUse* use) {
      CEdge* edge = use->GetEdge();
      if (edge == nullptr || !edge->GetFlagBit3() || edge->GetUseCount() != 2) return true;
      CEnumFaceEdge faces(edge);
      // Insert succeeds only for a face not yet in the set, which keeps the walk from circling for
      // ever.
      for (CFace* neighbour = nullptr; faces.Next(neighbour);)
        if (neighbour != nullptr && neighbour != face && set.Insert(neighbour)) stack.push_back(neighbour);
      return true;
    });
  }
  return static_cast<int>(set.Size());
}

// Differs from the collecting walk in two ways: missing options do not end the test, and any edge
// with more than one use counts, so three faces on a flagged edge give true here.
bool CFace::HasSharedSoftEdge() const {
  const CVellomarModel* model = GetModel();
  const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  if (options != nullptr && options->GetDrawHidden()) return false;
  bool found = false;
  ForEachUseOfFace(this, [&](CEdgeUse* use) {
    const CEdge* edge = use->GetEdge();
    found = edge != nullptr && edge->GetFlagBit3(options) && edge->GetUseCount() > 1;
    return !found;
  });
  return found;
}

// Looks for a hole in a coplanar face that holds all edges of this face's outer ring. The partners
// of the first use supply the candidates, since a matching hole must contain that edge too; later
// uses strike out loops that lack their edge. The hole may have further edges of its own.
CLoop* CFace::FindFilledHole() const {
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr) return nullptr;
  std::vector<CLoop*> candidates;
  bool first = true;
  outer->ForEachEdgeUse([&](CEdgeUse* use) {
    if (first) {
      first = false;
      CEnumEdgeUsePartners partners(use);
      for (CEdgeUse* partner = nullptr; partners.Next(partner);) {
        CLoop* loop = partner->GetLoop();
        const CFace* face = loop != nullptr && !loop->IsOuter() ? loop->GetFace() : nullptr;
        if (face != nullptr && face->GetPlane().IsEqual(plane_, false, kTolerance)) candidates.push_back(loop);
      }
    } else {
      std::erase_if(candidates, [&](const CLoop* loop) { return !loop->ContainsEdge(use->GetEdge()); });
    }
    return !candidates.empty();
  });
  return candidates.empty() ? nullptr : candidates.front();
}

CEdge* CFace::FindCommonEdge(const CFace* other) const {
  if (other == nullptr) return nullptr;
  for (int i = 0; i < GetLoopCount(); ++i) {
    const CLoop* mine = GetLoopAt(i);
    if (mine == nullptr) continue;
    for (int j = 0; j < other->GetLoopCount(); ++j) {
      const CLoop* theirs = other->GetLoopAt(j);
      if (theirs == nullptr) continue;
      // The first match in loop order is returned, so faces that share several edges yield just
      // one of them.
      if (CEdge* edge = mine->FindEdgeSharedWith(theirs)) return edge;
    }
  }
  return nullptr;
}

// Gives null when no other face meets at the edge. The sign of the normals plays no part, so the
// face found may point the opposite way.
CFace* CFace::FindMostParallelFaceAtEdge(const CEdgeUse* use) const {
  if (use == nullptr || use->GetEdge() == nullptr) return nullptr;
  return MostParallelAround(use->GetEdge(), GetNormal(), this, use);
}
