/*
 * Implements the model's edge: a segment between two shared vertices that may belong to a curve
 * and is used by faces through a ring of edge uses. Positions live in the vertices, so lengths,
 * bounds and directions are worked out on demand. The links run both ways: vertices list their
 * edges, the curve counts its edges, and uses point back to the edge, so a change on one side has
 * to be matched on the other. Erase undoes these links in a fixed order, and Serialize builds them
 * only when both vertices accept the edge. Most face and loop queries walk the ring of uses from
 * the first one.
 */
#include "model/topology/edge.h"

#include <set>
#include <utility>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/plane_fitting.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/component.h"
#include "model/components/layer.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/scenes/rendering_options.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/topology/curve.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/edge_use.h"
#include "model/topology/use_list.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;

MIROVA_IMPLEMENT_SERIAL(CEdge, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 2)

// Millions of these make a large model: a field added here costs a whole
// pool block per object once the size passes a multiple of 8.
static_assert(sizeof(CEdge) <= 56);

namespace {

// The uses of an edge in ring order.
// Each use of the edge's ring, from its first, bounded like every ring walk.
template <class Visit>
void WalkUses(const CEdge* edge, Visit&& visit) {
  // The walk ends at a missing partner, on coming back to the first use, or after kMaxRingWalk
  // steps, so a damaged ring cannot hang it. The partner is read after the visit, so a visitor
  // must not erase the use it is given.
  CEdgeUse* first = edge->GetFirstUse();
  int walked = 0;
  for (CEdgeUse* use = first; use != nullptr && walked < kMaxRingWalk; ++walked) {
    visit(use);
    use = use->GetPartner();
    if (use == first) break;
  }
}

// A snapshot, which lets callers stop early or look at pairs of uses, neither of which WalkUses
// offers.
std::vector<CEdgeUse*> RingOf(const CEdge* edge) {
  std::vector<CEdgeUse*> uses;
  WalkUses(edge, [&](CEdgeUse* use) { uses.push_back(use); });
  return uses;
}

// The start positions of a face's outer loop, in ring order.
void AddOuterLoopPositions(const CFace* face, std::vector<CPoint3d>& points) {
  // Positions are appended, so calls for two faces gather both outlines in one vector. A face
  // without an outer loop adds nothing.
  const CLoop* loop = face->GetOuterLoop();
  if (loop == nullptr) return;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    if (const CVertex* vertex = use->GetStartVertex()) points.push_back(vertex->GetPosition());
    return true;
  });
}

[[noreturn]] void EdgeThrowBadRecord(CArchive& archive) { archive.ThrowException(CArchiveException::genericException); }

// A vertex first read with a failed edge record that no edge lists.
void EraseIfFreshAndBare(CVertex* vertex, bool fresh) {
  if (vertex != nullptr && fresh && !vertex->HasEdges()) vertex->Erase();
}

}  // namespace

// Each end given is told of the edge at once, so it is listed by its vertices from the start. A
// null end is left open and can be set later through SetStartVertex or SetEndVertex.
CEdge::CEdge(CVertex* start, CVertex* end, bool splitCurves) : start_(start), end_(end) {
  if (start_ != nullptr) start_->AddEdge(this, splitCurves);
  if (end_ != nullptr) end_->AddEdge(this, splitCurves);
}

// Copies the pointers only: the vertices do not list the copy, the curve does not count it and the
// uses still point to the source.
CEdge::CEdge(const CEdge& source)
    : CDrawingElement(source),
      start_(source.start_),
      end_(source.end_),
      firstUse_(source.firstUse_),
      curveDirection_(source.curveDirection_),
      curve_(source.curve_) {}

// Writing and reading must keep the same order: start vertex, end vertex, curve. While reading,
// the ends stay in locals until both vertices have listed the edge, so a failed read never leaves
// start_ or end_ newly set.
void CEdge::Serialize(CArchive& archive) {
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    archive.WriteObject(start_);
    archive.WriteObject(end_);
    archive.WriteObject(curve_);
    return;
  }
  CVertex* start = nullptr;
  CVertex* end = nullptr;
  bool freshStart = false;
  bool freshEnd = false;
  CCurve* curve = nullptr;
  bool freshCurve = false;
  try {
    ReadVertexRef(archive, start);
    // Asked right after each read, because the answer is about the latest read only. Fresh means
    // that the object came with this record rather than from an earlier one.
    freshStart = start != nullptr && !archive.LastReadWasReference();
    ReadVertexRef(archive, end);
    freshEnd = end != nullptr && !archive.LastReadWasReference();
    curve_ = nullptr;
    curveDirection_ = 0;
    // Records of class version 0 carry no curve, so nothing may be read for it.
    if (GetClassVersion(&classCEdge) >= 1) {
      // The chain is checked once the whole model is read.
      curve = static_cast<CCurve*>(archive.ReadObject(&CCurve::classCCurve));
      freshCurve = curve != nullptr && !archive.LastReadWasReference();
      if (curve != nullptr) {
        // Set directly and not through SetCurve, so the curve's edge count is left alone here; the
        // registry sets it once the chain is walked.
        curve_ = curve;
        CurveLoadRegistry::Register(curve, this);
      }
    }
    // An edge registers with both ends; a missing one would be followed.
    if (start == nullptr || end == nullptr) EdgeThrowBadRecord(archive);
    // An answer of 0 means that the vertex did not take the edge, which makes the record unusable.
    if (start->AddEdge(this, false) == 0) EdgeThrowBadRecord(archive);
    if (end->AddEdge(this, false) == 0) {
      // The start vertex has already listed the edge and would otherwise keep a pointer to an
      // object about to be deleted.
      start->RemoveEdge(this, false);
      EdgeThrowBadRecord(archive);
    }
    start_ = start;
    end_ = end;
  } catch (...) {
    // The archive deletes the edge; vertices it brought along that no other
    // edge holds go with it.
    // An end read as a reference to a fresh start is not fresh itself.
    EraseIfFreshAndBare(end, freshEnd);
    EraseIfFreshAndBare(start, freshStart);
    curve_ = nullptr;
    // A curve that came with the edge and that no other edge names goes too.
    if (CurveLoadRegistry::Unregister(curve, this) && freshCurve) curve->Erase();
    DiscardElementOfFailedRead();
    throw;
  }
}

// The order matters. The registry forgets the edge first, so that no record names it; the curve is
// dissolved while start_ is still set, because the walk over its edges begins there; then the
// vertices, the uses and the element part go.
void CEdge::Erase() {
  CurveLoadRegistry::ForgetEdge(this);
  NotifyChanged(true);
  if (curve_ != nullptr) DissolveCurve();
  for (PackedPointer<CVertex>* field : {&start_, &end_}) {
    // The field is cleared before the vertex is touched, so that whatever the vertex calls back
    // into no longer finds it through this edge.
    CVertex* vertex = std::exchange(*field, nullptr);
    if (vertex == nullptr) continue;
    vertex->NotifyChanged(true);
    vertex->RemoveEdge(this, true);
    // A vertex shared with other edges stays; one left without edges is erased with this edge.
    if (vertex->HasEdges()) continue;
    // A damaged edge may start and end at one vertex listed once.
    if (end_ == vertex) end_ = nullptr;
    vertex->Erase();
  }
  EraseUses();
  CDrawingElement::Erase();
}

bool CEdge::CollectForErase(CEntitySet* set) {
  // When the element part answers false, neither the vertices nor the curve are visited.
  if (!CDrawingElement::CollectForErase(set)) return false;
  if (start_ != nullptr) start_->CollectForErase(set);
  if (end_ != nullptr) end_->CollectForErase(set);
  if (curve_ != nullptr) curve_->CollectForErase(set);
  return true;
}

void CEdge::Transform(const mirova::geometry::CTransform& transform) {
  (void)transform;
  // The edge holds no coordinates of its own to transform. What depends on them here are the
  // bounds cached by the faces around it.
  for (CEdgeUse* use : RingOf(this))
    if (CFace* face = use->GetFace()) face->ResetBounds();
}

CEntity* CEdge::Clone() { return new CEdge(*this); }

// Exchanges the contents of two edges while both objects stay where they are. Vertices, curves and
// uses are not told, so their back pointers keep naming the same objects as before. The other
// entity must be a CEdge, as the cast is unchecked.
void CEdge::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* edge = static_cast<CEdge*>(other);
  std::swap(start_, edge->start_);
  std::swap(end_, edge->end_);
  std::swap(firstUse_, edge->firstUse_);
  std::swap(curve_, edge->curve_);
  std::swap(curveDirection_, edge->curveDirection_);
}

int CEdge::GetType() const { return EntityType::kEdge; }

void CEdge::ExtendBounds(const mirova::geometry::CTransform& transform, CBoundingBox3d& box) {
  // An open end is skipped, so an edge with one vertex still adds that point and one with none
  // leaves the box as it was.
  if (start_ != nullptr) box.Add(transform.TransformPoint(start_->GetPosition()));
  if (end_ != nullptr) box.Add(transform.TransformPoint(end_->GetPosition()));
}

void CEdge::ExtendBounds(CBoundingBox3d& box) {
  if (start_ != nullptr) box.Add(start_->GetPosition());
  if (end_ != nullptr) box.Add(end_->GetPosition());
}

bool CEdge::PassesGeomFilter(mirova::geometry::IGeomFilter* filter) {
  (void)filter;
  return true;
}

bool CEdge::UsesHighlightColor() const { return false; }

// Takes the positions straight from the vertices, so a pair made with a transform holds
// untransformed points after this. An end without a vertex keeps its former value.
void CEdgePointPair::Reread() {
  if (edge == nullptr) return;
  if (edge->GetStartVertex() != nullptr) start = edge->GetStartVertex()->GetPosition();
  if (edge->GetEndVertex() != nullptr) end = edge->GetEndVertex()->GetPosition();
}

CEdgePointPair CEdge::GetPointPairForSegment(const mirova::geometry::CTransform* transform) const {
  CEdgePointPair pair;
  pair.edge = const_cast<CEdge*>(this);
  pair.Reread();
  if (transform != nullptr) {
    pair.start = transform->TransformPoint(pair.start);
    pair.end = transform->TransformPoint(pair.end);
  }
  return pair;
}

CLine3d CEdge::GetLine() const {
  // An edge with an open end has no direction of its own; callers get a line along the Z axis
  // instead.
  if (start_ == nullptr || end_ == nullptr) return CLine3d(CPoint3d(), CUnitVector3d(0, 0, 1));
  return CLine3d(start_->GetPosition(), CUnitVector3d(start_->GetPosition(), end_->GetPosition()));
}

CVertex* CEdge::GetCommonVertex(const CEdge* other) const {
  if (other == nullptr) return nullptr;
  // The start vertex is tried first, so for two edges that share both vertices the answer is this
  // edge's start.
  if (other->UsesVertex(start_)) return start_;
  if (other->UsesVertex(end_)) return end_;
  return nullptr;
}

// The field must be start_ or end_ of this very edge, since its address tells which end is the
// other one. The old vertex drops the edge before the new one lists it, and is erased when no edge
// is left on it. A null v leaves the end open.
void CEdge::ReplaceEnd(PackedPointer<CVertex>& field, CVertex* v, bool splitCurves) {
  if (field == v) return;
  NotifyChanged(true);
  if (CVertex* old = field) {
    old->RemoveEdge(this, true);
    // A damaged edge may start and end at the old vertex: it stays for the other end.
    const CVertex* otherEnd = &field == &start_ ? end_ : start_;
    if (!old->HasEdges() && otherEnd != old) old->Erase();
  }
  field = v;
  if (v != nullptr) v->AddEdge(this, splitCurves);
}

void CEdge::SetStartVertex(CVertex* v, bool splitCurves) { ReplaceEnd(start_, v, splitCurves); }

void CEdge::SetEndVertex(CVertex* v, bool splitCurves) { ReplaceEnd(end_, v, splitCurves); }

bool CEdge::ReplaceVertex(CVertex* oldV, CVertex* newV) {
  // The start is preferred, so an edge with oldV at both ends has only its start replaced by one
  // call.
  PackedPointer<CVertex>& field = start_ == oldV ? start_ : end_;
  if (field != oldV) return false;
  const bool unchanged = field == newV;
  ReplaceEnd(field, newV, true);
  return unchanged;
}

// Only clears the pointers; the vertex's own list is not changed, so the caller has to see to that
// side.
void CEdge::DetachVertex(const CVertex* v) {
  if (start_ == v) start_ = nullptr;
  if (end_ == v) end_ = nullptr;
}

// Adds a count to the new curve but releases none on the old one. A caller that moves an edge off
// a curve has to settle the old count itself, as the registry does by setting it to zero.
void CEdge::SetCurve(CCurve* curve) {
  NotifyChanged(true);
  NotifyReferrers(this, 5, curve);
  curve_ = curve;
  // Zero means not worked out yet: the direction belonged to the former curve and is asked for
  // again when next needed.
  curveDirection_ = 0;
  if (curve == nullptr) return;
  curve->AddEdgeCount();
  // The curve is placed under the same parent as the edge.
  SetParent(curve, GetParent());
  CVellomarModel* model = g_activeModel;
  if (model != nullptr && model->GetPIDManager() != nullptr) curve->AssignPersistentId(model->GetPIDManager());
}

CArcCurve* CEdge::GetArcCurve() const { return curve_ != nullptr ? curve_->AsArcCurve() : nullptr; }

bool CEdge::IsFirstEdgeOfCurve() const { return curve_ != nullptr && curve_->GetFirstEdge() == this; }

bool CEdge::IsLastEdgeOfCurve() const { return curve_ != nullptr && curve_->GetLastEdge() == this; }

CEdge* CEdge::GetCurveFirstEdge() const { return curve_ != nullptr ? curve_->GetFirstEdge() : nullptr; }

CEdge* CEdge::GetCurveLastEdge() const { return curve_ != nullptr ? curve_->GetLastEdge() : nullptr; }

int CEdge::GetCurveEdges(std::vector<CEdge*>& out) const { return curve_ != nullptr ? curve_->GetEdges(out) : 0; }

int32_t CEdge::GetCurveDirection() const {
  // Worked out on first use and then kept, even though the method is const. Code that changes
  // curve_ therefore has to reset the direction to 0 as well.
  if (curveDirection_ == 0 && curve_ != nullptr) curveDirection_ = curve_->GetEdgeDirection(this);
  return curveDirection_;
}

// Makes every edge reachable along the curve let go of it, not just this one. Each edge that lets
// go releases one count, and the last release erases the curve, so only the local pointer is used
// and never after that release.
void CEdge::DissolveCurve() {
  CCurve* curve = curve_;
  if (curve == nullptr) return;
  curve->NotifyChanged(true);
  std::set<CEdge*> edges;
  curve->CollectReachableEdges(start_, edges);
  // Also when a damaged edge cannot reach itself.
  edges.insert(this);
  bool alive = true;
  for (CEdge* edge : edges) {
    // The set may hold edges that do not name this curve; they have no count to give back.
    if (edge->curve_ != curve) continue;
    edge->NotifyChanged(true);
    NotifyReferrers(edge, 5, nullptr);
    edge->curve_ = nullptr;
    edge->curveDirection_ = 0;
    // The release of the last count erases the curve: it is not read again.
    if (alive && curve->GetEdgeCount() != 0) {
      // Decided before the release, because the count cannot be read afterwards. With a count of 2
      // and three edges, the second release ends the curve and the third edge only clears its
      // pointer.
      alive = curve->GetEdgeCount() != 1;
      curve->Release();
    }
  }
}

void CEdge::SetCurvePolygonFlag() {
  // A curve already marked as a polygon is left alone, so no needless change is announced.
  if (curve_ == nullptr || curve_->IsPolygon()) return;
  curve_->NotifyChanged(true);
  curve_->SetPolygonFlag(true);
}

// Answers which kind of point was found: 0 for none, 1 for the midpoint of an open curve, and 2 to
// 5 for the quadrant points of a closed one. The point p is written only when the answer is not 0.
int CEdge::GetSnapPointOnCurve(CPoint3d& p) const {
  if (curve_ == nullptr || start_ == nullptr || end_ == nullptr) return 0;
  const CPoint3d& a = start_->GetPosition();
  const CPoint3d& b = end_->GetPosition();
  if (!curve_->IsClosed(true)) {
    CPoint3d mid;
    // A midpoint that falls on one of the edge's vertices is not reported, nor is one that lies on
    // another edge of the curve.
    if (!curve_->GetMidPoint(mid) || mid == a || mid == b || !CPoint3d::IsOnSegment(a, b, mid, kTolerance)) return 0;
    p = mid;
    return 1;
  }
  CPoint3d quadrants[4];
  if (!curve_->GetQuadrantPoints(quadrants[0], quadrants[1], quadrants[2], quadrants[3])) return 0;
  for (int index = 0; index < 4; ++index) {
    if (!CPoint3d::IsOnSegment(a, b, quadrants[index], kTolerance)) continue;
    // A quadrant point on a vertex ends the search at once, without trying the remaining ones.
    if (quadrants[index] == a || quadrants[index] == b) return 0;
    p = quadrants[index];
    // The third quadrant point, at index 2, gives 4.
    return 2 + index;
  }
  return 0;
}

// Unlike DissolveCurve, this releases no count and announces nothing, and it concerns this edge
// alone. An edge that names another curve by now is left as it is.
void CEdge::DetachCurve(const CCurve* curve) {
  if (curve_ != curve) return;
  curve_ = nullptr;
  curveDirection_ = 0;
}

// True when this edge is the only one at one of its vertices or at both. Edges of a curve and
// edges with an open end never qualify.
bool CEdge::IsFreeEnd() const {
  if (start_ == nullptr || end_ == nullptr || curve_ != nullptr) return false;
  return start_->GetEdgeCount() == 1 || end_->GetEdgeCount() == 1;
}

void CEdge::SetFirstUse(CEdgeUse* use) {
  NotifyChanged(true);
  firstUse_ = use;
}

int CEdge::GetUseCount() const {
  int count = 0;
  // The bound of WalkUses applies, so a damaged ring gives at most kMaxRingWalk.
  WalkUses(this, [&](CEdgeUse*) { ++count; });
  return count;
}

// The enumerator is made with new and the edge keeps no hold on it.
CEnumEdgeUse* CEdge::NewEdgeUseEnumerator() const { return new CEnumEdgeUseEdge(this); }

CEnumFace* CEdge::NewFaceEnumerator() const { return new CEnumFaceEdge(this); }

CEnumLoop* CEdge::NewLoopEnumerator() const { return new CEnumLoopEdge(this); }

// Answers the first match in ring order when the face uses the edge more than once. A null face
// matches a use that has no face.
CEdgeUse* CEdge::FindUseOnFace(const CFace* face) const {
  for (CEdgeUse* use : RingOf(this))
    if (use->GetFace() == face) return use;
  return nullptr;
}

CEdgeUse* CEdge::FindUseInLoop(const CLoop* loop) const {
  for (CEdgeUse* use : RingOf(this))
    if (use->GetLoop() == loop) return use;
  return nullptr;
}

CLoop* CEdge::GetLoopOnFace(const CFace* face) const {
  const CEdgeUse* use = FindUseOnFace(face);
  return use != nullptr ? use->GetLoop() : nullptr;
}

// Looks at the first use only; a face further round the ring gives false.
bool CEdge::IsFirstUseFace(const CFace* face) const { return firstUse_ != nullptr && firstUse_->GetFace() == face; }

CLoop* CEdge::FindInnerLoop() const {
  for (CEdgeUse* use : RingOf(this))
    if (use->GetLoop() != nullptr && !use->GetLoop()->IsOuter()) return use->GetLoop();
  return nullptr;
}

// The answer follows this edge's ring order, so with two faces in common the two edges may give
// different ones.
CFace* CEdge::GetCommonFace(const CEdge* other) const {
  if (other == nullptr) return nullptr;
  for (CEdgeUse* use : RingOf(this)) {
    CFace* face = use->GetFace();
    if (face != nullptr && other->HasFace(face)) return face;
  }
  return nullptr;
}

int CEdge::CountUsesInPlane(const CPlane3d& plane) const {
  const std::vector<CEdgeUse*> uses = RingOf(this);
  if (uses.empty()) return 0;
  // The first use is counted without comparing its plane, so the plane is expected to be that of
  // its face. With three uses of which only the second also lies in the plane, the answer is 2.
  int count = 1;
  for (size_t index = 1; index < uses.size(); ++index) {
    const CFace* face = uses[index]->GetFace();
    if (face != nullptr && face->GetPlane().IsEqual(plane, false, kTolerance)) ++count;
  }
  return count;
}

void CEdge::EraseUses() {
  NotifyChanged(true);
  // The first use is read afresh on every pass, since erasing a use is what moves firstUse_ on.
  while (CEdgeUse* use = firstUse_) {
    // A use of another edge would not move this edge's first use on.
    if (use->GetEdge() != this) {
      firstUse_ = nullptr;
      break;
    }
    use->Erase();
  }
}

void CEdge::RemoveInnerLoops() {
  // The search starts over after each removal because the ring may have changed. The number of
  // uses at the start bounds the passes, so the loop ends even if a removal leaves its loop in
  // place.
  for (int left = GetUseCount(); left > 0; --left) {
    CLoop* loop = FindInnerLoop();
    if (loop == nullptr) return;
    // A loop that belongs to a face is removed through the face; one without a face is erased
    // directly.
    if (CFace* face = loop->GetFace()) {
      face->RemoveLoop(loop, true);
    } else {
      loop->Erase();
    }
  }
}

// Tries the pairs of uses in ring order, for three uses 0-1, 0-2 and 1-2, and decides on the first
// pair that lies in one plane. It also accepts one face that uses the edge twice in the same loop
// in opposite directions, and then answers that face for both.
bool CEdge::GetCoplanarFacePair(CFace*& first, CFace*& second, bool checkOrientation) const {
  const std::vector<CEdgeUse*> uses = RingOf(this);
  for (size_t i = 0; i + 1 < uses.size(); ++i) {
    CEdgeUse* p = uses[i];
    for (size_t j = i + 1; j < uses.size(); ++j) {
      CEdgeUse* q = uses[j];
      CFace* pFace = p->GetFace();
      CFace* qFace = q->GetFace();
      if (pFace == nullptr || qFace == nullptr) continue;
      if (pFace != qFace) {
        const CUnitVector3d pNormal = pFace->GetNormal();
        const CUnitVector3d qNormal = qFace->GetNormal();
        // Parallel normals are the cheap test. Two parallel faces may still lie in different
        // planes, which the fit through both outlines below rules out.
        if (!pNormal.IsParallelTo(qNormal)) continue;
        std::vector<CPoint3d> points;
        AddOuterLoopPositions(pFace, points);
        AddOuterLoopPositions(qFace, points);
        CPlane3d fitted;
        if (points.size() <= 2 || !FitPlaneToPoints(fitted, static_cast<int>(points.size()), points.data())) continue;
        if (checkOrientation) {
          const bool sameNormal = pNormal == qNormal;
          const bool sameDirection = p->IsReversed() == q->IsReversed();
          // Two faces with equal normals should run along a shared edge in opposite directions,
          // and faces with opposite normals in the same one. Equal normals with both uses
          // unreversed give true and true, so the whole search ends with false.
          if (sameNormal == sameDirection) return false;
        }
        const bool pOuter = p->GetLoop()->IsOuter();
        const bool qOuter = q->GetLoop()->IsOuter();
        if (pOuter && qOuter) {
          first = pFace;
          second = qFace;
        } else if (pOuter) {
          first = qFace;
          second = pFace;
        } else if (qOuter) {
          first = pFace;
          second = qFace;
        } else {
          return false;
        }
        return true;
      }
      if (p->GetLoop() == q->GetLoop() && p->IsReversed() != q->IsReversed()) {
        first = second = pFace;
        return true;
      }
    }
  }
  return false;
}

double CEdge::GetLength() const {
  if (start_ == nullptr || end_ == nullptr) return 0.0;
  return start_->GetPosition().Distance(end_->GetPosition());
}

CPoint3d CEdge::GetMidpoint() const {
  if (start_ == nullptr || end_ == nullptr) return CPoint3d();
  const CPoint3d& a = start_->GetPosition();
  const CPoint3d& b = end_->GetPosition();
  return CPoint3d((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}

bool CEdge::ContainsPoint(const CPoint3d& p) const {
  if (start_ == nullptr || end_ == nullptr) return false;
  return CPoint3d::IsOnSegment(start_->GetPosition(), end_->GetPosition(), p, kTolerance);
}

CBoundingBox3d CEdge::GetSegmentBounds() const {
  CBoundingBox3d box;
  if (start_ != nullptr) box.Add(start_->GetPosition());
  if (end_ != nullptr) box.Add(end_->GetPosition());
  return box;
}

// Gives the direction in which the edge leaves the given point, which is expected to be one of its
// ends.
CUnitVector3d CEdge::GetDirectionFrom(const CPoint3d& at) const {
  if (start_ == nullptr || end_ == nullptr) return CUnitVector3d();
  const CArcCurve* arc = GetArcCurve();
  if (arc != nullptr && !arc->IsPolygon()) {
    const CUnitVector3d normal = arc->GetArc().plane.GetNormal();
    // The tangent is the plane normal crossed with the radius to the point. With the normal along
    // Z and the point at (1, 0, 0) from the centre, it is (0, 1, 0). At the arc's end vertex it is
    // reversed, to point back into the arc.
    CUnitVector3d tangent(normal.Cross(CUnitVector3d(arc->GetArc().center, at)));
    const CVertex* arcEnd = arc->GetEndVertex();
    if (arcEnd != nullptr && at == arcEnd->GetPosition()) tangent.Reverse();
    return tangent;
  }
  CUnitVector3d direction(start_->GetPosition(), end_->GetPosition());
  // Only the end position turns the direction round; any other point gets start to end.
  if (at == end_->GetPosition()) direction.Reverse();
  return direction;
}

// Only a vertex that no other edge uses may move, so that no neighbour is distorted. The end
// vertex is preferred when both are free, and when neither is, nothing moves and the answer is
// null.
CVertex* CEdge::SetLengthFromFixedEnd(double length) {
  if (start_ == nullptr || end_ == nullptr) return nullptr;
  CVertex* moved = nullptr;
  CVertex* fixed = nullptr;
  if (end_->GetEdgeCount() == 1) {
    moved = end_;
    fixed = start_;
  } else if (start_->GetEdgeCount() == 1) {
    moved = start_;
    fixed = end_;
  } else {
    return nullptr;
  }
  const CUnitVector3d direction(fixed->GetPosition(), moved->GetPosition());
  // With the fixed vertex at x = 0 and the other at x = 2, a length of 5 puts the moved one at x =
  // 5.
  moved->SetPosition(fixed->GetPosition() + direction * length);
  return end_;
}

bool CEdge::GetFlagBit3(const CRenderingOptions* options) const {
  // Without options the setting counts as switched on, so the edge's own softness decides.
  return IsSoft() && (options == nullptr || options->GetHideSoftEdges());
}

bool CEdge::GetFlagBit4(const CRenderingOptions* options) const {
  return IsSmooth() && (options == nullptr || options->GetAverageSoftNormals());
}

void CEdge::AdoptTagFrom(const CEdge* other) {
  // The tag field never holds the default tag: a held one is a real tag.
  if (other == nullptr || other->HasNoLayer()) return;
  // The longer edge's layer wins; at equal length this edge keeps its own.
  if (HasNoLayer() || other->GetLength() > GetLength()) SetLayer(other->GetLayer());
}

void CEdge::AdoptMaterialFrom(const CEdge* other) {
  if (other == nullptr || other->GetMaterial() == nullptr) return;
  // The same rule as for the layer: an edge without a material takes the other's, otherwise only a
  // longer edge replaces it.
  if (GetMaterial() == nullptr || other->GetLength() > GetLength()) SetMaterial(other->GetMaterial());
}

// Goes from the edge's own part outwards: vertices, curve, duplicate edges, then the ring of uses.
// A result of kUnusable or worse ends the check at once, while milder ones are combined and
// reported at the end.
int CEdge::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  // A result already settled for this object is answered straight away.
  if (ValidityCheck::IsSettled(this, &classCEdge, context, result)) return result;
  try {
    result = CheckElementPart(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (start_ == nullptr || end_ == nullptr) {
      ValidityLog::AppendMessage("One of the vertices for %s is NULL.\n", GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    // The class is checked before any vertex method that relies on it is called.
    if (!ValidityCheck::HoldsClass(start_, &CVertex::classCVertex) ||
        !ValidityCheck::HoldsClass(end_, &CVertex::classCVertex)) {
      if (!start_->IsKindOf(&CVertex::classCVertex)) {
        ValidityLog::AppendMessage("The start vertex for %s is not a CVertex\n", GetDisplayName());
        ValidityNumbering::SetResult(context, start_, ValidityResult::kFatal);
      }
      if (!end_->IsKindOf(&CVertex::classCVertex)) {
        ValidityLog::AppendMessage("The end vertex for %s is not a CVertex\n", GetDisplayName());
        ValidityNumbering::SetResult(context, end_, ValidityResult::kFatal);
      }
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    // Neighbouring objects are checked only with a context to hold their results.
    if (context != nullptr) {
      for (CVertex* vertex : {start_, end_}) {
        const int vertexResult = vertex->CheckValidity(mode, context);
        if (vertexResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, vertexResult, context);
        result = CombineValidityResults(result, vertexResult);
      }
    }
    // These checks are left out right after a load.
    if (mode != ValidityMode::kAfterLoad) {
      if (start_ == end_ || start_->GetPosition().IsWithin(end_->GetPosition(), kTolerance)) {
        ValidityLog::AppendMessage("The start and end vertices are identical for %s\n", GetDisplayName());
        return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
      }
      for (CVertex* vertex : {start_, end_}) {
        if (vertex->HasEdge(this)) continue;
        ValidityLog::AppendMessage("%s is not referenced by %s", GetDisplayName(), vertex->GetDisplayName());
        // Restores the missing back link, and passes false so that listing the edge splits no
        // curve.
        ValidityCheck::RepairOrMark(mode, result, [&] {
          vertex->NotifyChanged(true);
          vertex->AddEdge(this, false);
        });
      }
      if (curve_ != nullptr && !ValidityCheck::HoldsClass(curve_, &CCurve::classCCurve)) {
        ValidityLog::AppendMessage("The curve pointer for %s is not valid", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          curve_ = nullptr;
          curveDirection_ = 0;
        });
      } else if (curve_ != nullptr && context != nullptr) {
        // The curve checks its end edges: this edge's provisional answer
        // ends the round trip.
        int curveResult = ValidityResult::kValid;
        if (!ValidityNumbering::Lookup(context, curve_, curveResult)) {
          ValidityNumbering::SetResult(context, this, result);
          curveResult = curve_->CheckValidity(mode, context);
        }
        if (curveResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, curveResult, context);
        result = CombineValidityResults(result, curveResult);
      }
      // Every edge between the same two vertices is also listed by the start vertex, so searching
      // its list is enough.
      for (int index = start_->GetEdgeCount() - 1; index >= 0; --index) {
        CEdge* other = start_->GetEdgeAt(index);
        if (other == nullptr || other == this || !other->UsesVertex(end_)) continue;
        ValidityLog::AppendMessage("%s and %s connect the same 2 vertices", GetDisplayName(), other->GetDisplayName());
        if (ValidityCheck::ReportFixed(mode)) {
          auto* component = dynamic_cast<CComponent*>(GetParent());
          // The other edge takes over from this one before this one is erased, so the merge has to
          // come first.
          other->MergeDuplicate(this, component);
          // This edge goes now: nothing more of it may be looked at.
          EraseWithHealing(component, true, false);
          // Answered as a plain value and not through Report, which would be handed an edge that
          // is gone.
          return ValidityResult::kValid;
        }
        result = CombineValidityResults(result, ValidityResult::kFixable);
        break;
      }
    }
    // The uses are gathered first, so that checking one of them cannot disturb the walk round the
    // ring.
    UseList ring;
    WalkUses(this, [&](CEdgeUse* use) { ring.push_back(use); });
    for (CEdgeUse* use : ring) {
      if (!ValidityCheck::HoldsClass(use, &CEdgeUse::classCEdgeUse)) {
        ValidityLog::AppendMessage("An edge use for %s is not a CEdgeUse\n", GetDisplayName());
        ValidityNumbering::SetResult(context, use, ValidityResult::kFatal);
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      if (context != nullptr) {
        const int useResult = use->CheckValidity(mode, context);
        if (useResult >= ValidityResult::kUnusable) {
          ValidityNumbering::SetResult(context, use, useResult);
          return ValidityNumbering::Report(this, useResult, context);
        }
        result = CombineValidityResults(result, useResult);
      }
      // A use in the ring that names another edge means that the links disagree; both the use and
      // this edge are marked unusable.
      if (use->GetEdge() != this) {
        ValidityLog::AppendMessage("The edge use (%s) for %s is not valid\n", use->GetDisplayName(), GetDisplayName());
        ValidityNumbering::SetResult(context, use, ValidityResult::kUnusable);
        return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
