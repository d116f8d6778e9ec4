/*
 * Keeps a point's position together with a list of pointers to the edges that meet there, and
 * answers questions about neighbouring edges, faces, loops and curves by walking that list.
 * Changes to the position or the list generally call NotifyChanged before touching the state, so
 * the old state is still there to be recorded, and a move afterwards resets the boxes of the faces
 * around. Adding and removing edges also maintains the curves shared by several edges: a curve is
 * split when another edge arrives and arcs may be joined when one leaves. Merging and redundancy
 * removal build on those steps, and the validity check can prune the list. Two free functions fit
 * a plane to a run of vertices and read a vertex reference.
 */
#include "model/topology/vertex.h"

#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/plane_fitting.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;

MIROVA_IMPLEMENT_SERIAL(CVertex, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 0)

// Millions of these make a large model: a field added here costs a whole
// pool block per object once the size passes a multiple of 8.
static_assert(sizeof(CVertex) <= 56);

// The edge pointers are copied, but the edges are not told about the copy and still name the
// source as their end. Faces are found through those same edges, so the call below resets the
// boxes of the faces around the source.
CVertex::CVertex(const CVertex& source)
    : CEntity(source), position_(source.position_), edges_(source.edges_), persistentId_(source.persistentId_) {
  InvalidateFaceBounds();
}

void CVertex::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring())
    archive << position_;
  else
    archive >> position_;
}

void CVertex::Erase() {
  NotifyChanged(true);
  // The forward walk relies on DetachVertex leaving this list alone; if entries were removed here,
  // every second edge would be passed over.
  for (int index = 0; index < GetEdgeCount(); ++index)
    if (CEdge* edge = GetEdgeAt(index)) edge->DetachVertex(this);
  CEntity::Erase();
}

void CVertex::Transform(const mirova::geometry::CTransform& transform) {
  NotifyChanged(true);
  position_ = transform.TransformPoint(position_);
  InvalidateFaceBounds();
}

CEntity* CVertex::Clone() { return new CVertex(*this); }

void CVertex::Swap(CEntity* other) {
  CEntity::Swap(other);
  // The cast is unchecked: other must be a CVertex.
  auto* vertex = static_cast<CVertex*>(other);
  std::swap(position_, vertex->position_);
  edges_.Swap(vertex->edges_);
}

bool CVertex::TakesPersistentId() const { return true; }

CEntity* CVertex::GetParent() const {
  if (CEntity* parent = CEntity::GetParent()) return parent;
  for (int index = 0; index < GetEdgeCount(); ++index) {
    const CEdge* edge = GetEdgeAt(index);
    if (edge != nullptr && edge->GetParent() != nullptr) return edge->GetParent();
  }
  return nullptr;
}

int CVertex::GetType() const { return EntityType::kVertex; }

void CVertex::SetPosition(const CPoint3d& position) {
  NotifyChanged(true);
  position_ = position;
  InvalidateFaceBounds();
}

void CVertex::InvalidateFaceBounds() {
  CEnumFaceVertex faces(this);
  CFace* face = nullptr;
  while (faces.Next(face)) face->ResetBounds();
}

// The limit is tested before the notice, so a refused edge records no change. The split comes
// before the edge is listed, while the pair found by GetCurveEdgePair is still the two edges on
// either side of this vertex; a new edge with a curve of its own would make three and the pair
// would no longer be recognised.
int CVertex::AddEdge(CEdge* edge, bool splitCurves) {
  if (edges_.GetCount() >= ShortPtrArray::kMaxCount) return 0;
  NotifyChanged(true);
  CEdge* first = nullptr;
  CEdge* second = nullptr;
  // A curve running through the vertex ends here once a third edge meets it.
  if (splitCurves && HasEdges() && GetCurveEdgePair(first, second)) first->GetCurve()->SplitAt(this, first, second);
  return edges_.Add(edge);
}

int CVertex::AddReadEdge(CEdge* edge, bool unseen) {
  // Most vertices of a read mesh end with five or six edges: their lists
  // pass through six entries on the way to the growth rule's eight, so that
  // such a list takes 48 bytes, not 64 (8 bytes a face of a triangle mesh).
  const int count = edges_.GetCount();
  // Only a list that is exactly full is enlarged: 4 entries in a capacity of 4 go to 6, and 6 in 6
  // go to 8, while 4 entries in a capacity of 8 are left alone.
  if ((count == 4 || count == 6) && edges_.GetCapacity() == count) edges_.SetCapacity(count + 2);
  if (!unseen) return AddEdge(edge, false);
  // This path bypasses AddEdge, so the limit has to be tested here as well.
  if (count >= ShortPtrArray::kMaxCount) return 0;
  return edges_.Add(edge);
}

void CVertex::RemoveEdge(CEdge* edge, bool mergeArcs) {
  NotifyChanged(true);
  edges_.Remove(edge);
  // The merge looks at the list after the removal, since the edge just taken out might be the very
  // one that kept two arcs apart.
  if (mergeArcs && HasEdges()) MergeArcsMeetingHere();
}

// Works in three stages: find exactly two arc edges among the listed ones, prove that their arcs
// lie on one circle and continue each other at this vertex, then move b's edges over to a. Nothing
// is changed until the tests have passed, so an early return leaves both curves as they were.
void CVertex::MergeArcsMeetingHere() {
  CEdge* arcEdges[2] = {nullptr, nullptr};
  int collected = 0;
  for (int index = 0; index < GetEdgeCount(); ++index) {
    CEdge* edge = GetEdgeAt(index);
    if (edge == nullptr) continue;
    CCurve* curve = edge->GetCurve();
    if (curve != nullptr && curve->GetType() == EntityType::kArcCurve) {
      if (curve->GetEdgeCount() == 0) continue;
      if (collected < 2) arcEdges[collected] = edge;
      // Counting goes on past the two stored edges, so that a third arc edge gives 3 and stops the
      // merge below.
      ++collected;
    } else if (!edge->GetFlagBit3()) {
      return;
    }
  }
  if (collected != 2 || arcEdges[0]->GetCurve() == arcEdges[1]->GetCurve()) return;
  auto* a = static_cast<CArcCurve*>(arcEdges[0]->GetCurve());
  auto* b = static_cast<CArcCurve*>(arcEdges[1]->GetCurve());
  const mirova::geometry::CArc3d& arcA = a->GetArc();
  const mirova::geometry::CArc3d& arcB = b->GetArc();
  // Passing false also accepts planes that face opposite ways; sameWay tells the two cases apart
  // further down.
  if (!arcA.plane.IsEqual(arcB.plane, false, kTolerance) || !arcA.center.IsWithin(arcB.center, kTolerance)) return;
  // With plane and center already matched, this compares size: two points of B, a quarter turn
  // apart, are each looked up on A at the same angle. For circles of radius 5 and 5.1 the points
  // lie 0.1 apart, and the merge is refused if that exceeds the tolerance.
  for (double angle : {0.0, 1.5707963267948966}) {
    const CPoint3d onB = arcB.PointAt(angle);
    if (!onB.IsWithin(arcA.PointAt(arcA.AngleOf(onB)), kTolerance)) return;
  }
  const bool sameWay = arcA.plane.IsEqual(arcB.plane, true, kTolerance);
  // Arcs that turn the same way continue each other when one starts where the other ends. With
  // opposite normals one of them runs backwards, so they must both start or both end here.
  const bool continues = sameWay ? (this == a->GetStartVertex() && this == b->GetEndVertex()) ||
                                       (this == a->GetEndVertex() && this == b->GetStartVertex())
                                 : (this == a->GetStartVertex() && this == b->GetStartVertex()) ||
                                       (this == a->GetEndVertex() && this == b->GetEndVertex());
  if (!continues) return;
  a->NotifyChanged(true);
  b->NotifyChanged(true);
  // The edges are gathered beforehand because b loses them, and finally itself, during the loop.
  std::vector<CEdge*> moving;
  b->GetEdges(moving);
  // The release of b's last count erases it: it is not read again.
  bool bAlive = true;
  for (CEdge* edge : moving) {
    edge->SetCurve(a);
    if (bAlive) {
      // The count is read before the release, as b may be gone after it. With two edges, the first
      // pass sees 2 and b lives on; the second sees 1, so that release is the last and b is not
      // touched again.
      bAlive = b->GetEdgeCount() != 1;
      b->Release();
    }
  }
  a->RecomputeEnds(arcEdges[0]);
  a->RecomputeFromVertices(true, false);
}

void CVertex::DissolveCurves() {
  for (int index = 0; index < GetEdgeCount(); ++index) {
    CEdge* edge = GetEdgeAt(index);
    CCurve* curve = edge != nullptr ? edge->GetCurve() : nullptr;
    if (curve == nullptr) continue;
    // The edge drops its pointer before the count is released, so it never points at a curve that
    // the release has erased.
    edge->SetCurve(nullptr);
    curve->Release();
  }
}

CEdge* CVertex::FindEdgeTo(const CVertex* other) const {
  for (int index = 0; index < GetEdgeCount(); ++index) {
    CEdge* edge = GetEdgeAt(index);
    if (edge != nullptr && edge->UsesVertex(other)) return edge;
  }
  return nullptr;
}

bool CVertex::IsEndOf(const CEdge* edge) const { return edge != nullptr && edge->UsesVertex(this); }

// When the given edge is one of exactly two, this is the edge on the other side of the vertex;
// with more, it is merely the first that differs.
CEdge* CVertex::GetOtherEdge(const CEdge* edge) const {
  for (int index = 0; index < GetEdgeCount(); ++index)
    if (GetEdgeAt(index) != edge) return GetEdgeAt(index);
  return nullptr;
}

bool CVertex::IsUsedByFace(const CFace* face) const { return FindEdgeUseOnFace(face) != nullptr; }

// Unlike FindEdgeTo, this calls straight through the listed pointers, so the list must hold no
// null entry.
CEdgeUse* CVertex::FindEdgeUseOnFace(const CFace* face) const {
  for (int index = 0; index < GetEdgeCount(); ++index)
    if (CEdgeUse* use = GetEdgeAt(index)->FindUseOnFace(face)) return use;
  return nullptr;
}

CEdgeUse* CVertex::FindEdgeUseInLoop(const CLoop* loop) const {
  for (int index = 0; index < GetEdgeCount(); ++index)
    if (CEdgeUse* use = GetEdgeAt(index)->FindUseInLoop(loop)) return use;
  return nullptr;
}

int CVertex::GetFaceCount() const { return CEnumFaceVertex(this).GetCount(); }

int CVertex::GetLoopCount() const { return CEnumLoopVertex(this).GetCount(); }

CEnumEdge* CVertex::NewEdgeEnumerator() const { return new CEnumEdgeArray(this); }

CEnumFace* CVertex::NewFaceEnumerator() const { return new CEnumFaceVertex(this); }

CEnumLoop* CVertex::NewLoopEnumerator() const { return new CEnumLoopVertex(this); }

bool CVertex::GetCurveEdgePair(CEdge*& first, CEdge*& second) const {
  first = second = nullptr;
  int withCurve = 0;
  for (int index = 0; index < GetEdgeCount(); ++index) {
    CEdge* edge = GetEdgeAt(index);
    if (edge == nullptr || edge->GetCurve() == nullptr) continue;
    if (withCurve == 0)
      first = edge;
    else if (withCurve == 1)
      second = edge;
    // Counting continues after two so that a third edge with a curve makes the answer false. The
    // count test below also comes first because first and second may still be null.
    ++withCurve;
  }
  return withCurve == 2 && first->GetCurve() == second->GetCurve();
}

// A single edge in the plane is enough for true; with none the answer is false and direction is
// not written. The direction given is that of the first such edge in list order.
bool CVertex::GetCollinearDirectionInPlane(const CVector3d& normal, CUnitVector3d* direction) const {
  bool found = false;
  CUnitVector3d kept;
  for (int index = 0; index < GetEdgeCount(); ++index) {
    const CEdge* edge = GetEdgeAt(index);
    const CVertex* other = edge->GetOtherVertex(this);
    if (other == nullptr) continue;
    // The way the edge leaves this vertex: along the arc's tangent for an
    // edge of a smooth arc.
    CUnitVector3d leaving(position_, other->position_);
    const CArcCurve* arc = edge->GetArcCurve();
    if (arc != nullptr && !arc->IsPolygon()) {
      const CUnitVector3d arcNormal = arc->GetArc().plane.GetNormal();
      // Normal cross radius is the tangent in the arc's own running direction: normal (0,0,1) and
      // radius direction (1,0,0) give (0,1,0). At the arc's end vertex the edge leaves against
      // that direction, hence the reversal to (0,-1,0).
      leaving = CUnitVector3d(arcNormal.Cross(CUnitVector3d(position_ - arc->GetArc().center)));
      if (arc->GetEndVertex() == this) leaving.Reverse();
    }
    // The normal is not scaled here, so it should have unit length: only then is the product the
    // sine of the angle between edge and plane, and the tolerance means the same for each caller.
    if (std::abs(leaving.x * normal.x + leaving.y * normal.y + leaving.z * normal.z) >= kTolerance) continue;
    if (!found) {
      kept = leaving;
      found = true;
    } else if (!kept.IsParallelTo(leaving)) {
      return false;
    }
  }
  if (found && direction != nullptr) *direction = kept;
  return found;
}

bool CVertex::MergeVertex(CVertex* target, CVertex* other) {
  if (target == nullptr || other == nullptr || target == other) return false;
  if (!target->position_.IsWithin(other->position_, kTolerance)) return false;
  NotifyReferrers(other, 3, target);
  target->NotifyChanged(true);
  // Without edges there is no last departure to erase other, so it is erased directly.
  if (!other->HasEdges()) {
    other->Erase();
    return true;
  }
  // Last listed first: each move takes the edge out of other's list, and the
  // last one to leave erases other.
  for (int index = other->GetEdgeCount() - 1; index >= 0; --index) {
    // The count was read once, before the loop, and other is not used after index 0, when it may
    // already be gone.
    CEdge* edge = other->GetEdgeAt(index);
    if (edge->GetStartVertex() == other)
      edge->SetStartVertex(target, false);
    else
      edge->SetEndVertex(target, false);
  }
  return true;
}

bool CVertex::RemoveIfRedundant(CComponent* component, bool mergeCollinear) {
  NotifyChanged(true);
  if (!HasEdges()) {
    Erase();
    return true;
  }
  if (!mergeCollinear || GetEdgeCount() != 2) return false;
  CEdge* first = GetEdgeAt(0);
  CEdge* second = GetEdgeAt(1);
  const CVertex* p = first->GetOtherVertex(this);
  const CVertex* q = second->GetOtherVertex(this);
  if (p == nullptr || q == nullptr || p == this || q == this) return false;
  // The vertex must lie between the far ends, not just on their line. With ends at x = 0 and x =
  // 4, a vertex at x = 2 may be joined away, but one at x = 5, where the edges fold back, stays.
  if (!CPoint3d::IsOnSegment(p->GetPosition(), q->GetPosition(), position_, kTolerance)) return false;
  return first->MergeCollinear(second, this, component, true);
}

namespace {

// The log names of the entries of a vertex's list.
mirova::utils::mirova_ustring NameOf(CEntity* entity) { return entity->GetDisplayName(); }

}  // namespace

// After a load only the base part and the class of each list entry are checked; the other modes
// add parent, position, back references and duplicates. Repairs are passed to RepairOrMark as
// small functions, so the list changes only if drop is actually called.
int CVertex::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCVertex, context, result)) return result;
  try {
    result = CheckEntityPart(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    const bool detailed = mode != ValidityMode::kAfterLoad;
    if (detailed && CEntity::GetParent() != nullptr) {
      ValidityLog::AppendMessage("The parent for %s is not NULL", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        SetParent(this, nullptr);
      });
    }
    if (detailed && !position_.IsValid()) {
      ValidityLog::AppendMessage("The position for %s is not valid", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        position_ = CPoint3d();
      });
    }
    // Entries to drop are marked first and dropped together, so that the
    // list keeps its order and a fatal entry found later leaves no gaps.
    // Made at the first drop: a sound vertex takes no list.
    std::vector<bool> dropped;
    bool recorded = false;
    auto drop = [&](int index) {
      if (!recorded) NotifyChanged(true);
      if (!recorded) dropped.assign(GetEdgeCount(), false);
      recorded = true;
      dropped[index] = true;
    };
    // The recorded test must come first: dropped is empty until the first drop.
    auto isDropped = [&](int index) { return recorded && dropped[index]; };
    // Slides the kept entries forward and cuts the tail. For A, B, A, C with index 2 dropped, A,
    // B, C are written to 0 to 2 and RemoveRange(3, 1) removes the leftover.
    auto compact = [&] {
      if (!recorded) return;
      int kept = 0;
      const int count = GetEdgeCount();
      for (int index = 0; index < count; ++index)
        if (!isDropped(index)) edges_.SetAt(kept++, edges_.GetAt(index));
      edges_.RemoveRange(kept, count - kept);
    };
    for (int index = 0; index < GetEdgeCount(); ++index) {
      CEdge* edge = GetEdgeAt(index);
      // An entry that is not an edge ends the check at once, since the calls that follow would use
      // it as one. Drops already marked are still carried out first.
      if (edge == nullptr || !ValidityCheck::HoldsClass(edge, &CEdge::classCEdge)) {
        ValidityLog::AppendMessage("Edge %d attached to %s not a CEdge\n", index, GetDisplayName());
        if (edge != nullptr) ValidityNumbering::SetResult(context, edge, ValidityResult::kFatal);
        compact();
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      if (context != nullptr && detailed && !edge->UsesVertex(this)) {
        ValidityLog::AppendMessage("%s references %s that does not use it", GetDisplayName(), NameOf(edge));
        ValidityCheck::RepairOrMark(mode, result, [&] { drop(index); });
      }
    }
    if (detailed) {
      for (int index = 0; index < GetEdgeCount(); ++index) {
        CEdge* edge = GetEdgeAt(index);
        if (isDropped(index)) continue;
        // The first occurrence stays and later ones are dropped, so the order of first
        // registration survives. Skipping dropped entries keeps a third copy from being reported
        // again.
        for (int later = index + 1; later < GetEdgeCount(); ++later) {
          if (GetEdgeAt(later) != edge || isDropped(later)) continue;
          ValidityLog::AppendMessage("%s references %s more than once", GetDisplayName(), NameOf(edge));
          ValidityCheck::RepairOrMark(mode, result, [&] { drop(later); });
        }
      }
    }
    compact();
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// Null entities are skipped without counting. The second loop goes on from where the first
// stopped, so only vertices after those used for the fit are tested against the plane. The casts
// are unchecked: the iterator must yield vertices only.
int FitPlaneToVertices(IEntityIterator& vertices, CPlane3d& plane) {
  mirova::geometry::PlaneFitter fitter;
  CEntity* entity = nullptr;
  while (fitter.GetPointCount() < 3) {
    if (!vertices.Next(entity)) return 1;
    if (entity != nullptr) fitter.AddPoint(static_cast<CVertex*>(entity)->GetPosition());
  }
  if (!fitter.Compute(plane)) return 2;
  while (vertices.Next(entity))
    if (entity != nullptr && !static_cast<CVertex*>(entity)->GetPosition().IsOnPlane(plane)) return 3;
  return 0;
}

void ReadVertexRef(CArchive& archive, CVertex*& vertex) {
  vertex = static_cast<CVertex*>(archive.ReadObject(&CVertex::classCVertex));
}
