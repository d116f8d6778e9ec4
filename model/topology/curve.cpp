/*
 * Keeps a chain of edges as one unit by storing only its two end edges and a count, and
 * rediscovers everything between them through the edge lists of the shared vertices. The walks
 * stop at the stored last edge, at a vertex with no further edge of the curve, or at an edge
 * already met, so forks and rings in damaged data cannot trap them. Edits such as splitting move
 * edges to another curve first and derive the ends afterwards, because the derivation walks
 * whichever edges name the curve at that moment. The validity check compares the stored ends and
 * count with what a walk reaches, and repairs a mismatch by splitting or dissolving the chain.
 * Both repairs can end in the curve erasing itself, so they come last in whatever path calls them.
 */
#include "model/topology/curve.h"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "common/geometry/plane3d.h"
#include "common/geometry/plane_fitting.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/undo_operation.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;

// Class version 4 has no case of its own in ReadFields: it takes the default branch, which reads
// the polygon flag and the count but no ends.
MIROVA_IMPLEMENT_SERIAL(CCurve, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 4)

namespace {

// The vertex an edge's walk along the curve comes from, by its direction.
CVertex* StartSide(const CEdge* edge, int direction) {
  // A direction of 0, the answer for a broken curve, is treated like 1 and gives the start vertex.
  return direction == 2 ? edge->GetEndVertex() : edge->GetStartVertex();
}

// The first listed edge at v other than skip whose curve is the curve.
CEdge* NextCurveEdge(const CVertex* v, const CEdge* skip, const CCurve* curve) {
  // At a fork the result depends on the order of the vertex's edge list. Callers that must not
  // pick a branch use GetOtherCurveEdgeAt, which refuses when there are several.
  if (v == nullptr) return nullptr;
  for (int index = 0; index < v->GetEdgeCount(); ++index) {
    CEdge* edge = v->GetEdgeAt(index);
    if (edge != nullptr && edge != skip && edge->GetCurve() == curve) return edge;
  }
  return nullptr;
}

// The vertex must not be null. A sound chain gives 1 at an open end and 2 at an inner vertex or
// anywhere on a ring; 3 or more is a fork.
int CountCurveEdges(const CVertex* v, const CCurve* curve) {
  int count = 0;
  for (int index = 0; index < v->GetEdgeCount(); ++index) {
    const CEdge* edge = v->GetEdgeAt(index);
    count += edge != nullptr && edge->GetCurve() == curve;
  }
  return count;
}

CVector3d CurveAsVector(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

}  // namespace

// The vertex must not be null. An edge without any curve counts as foreign too; one with flag bit
// 3 set is passed over.
bool CurveMeetsHardForeignEdge(const CVertex* v, const CCurve* curve) {
  for (int index = 0; index < v->GetEdgeCount(); ++index) {
    const CEdge* edge = v->GetEdgeAt(index);
    if (edge != nullptr && edge->GetCurve() != curve && !edge->GetFlagBit3()) return true;
  }
  return false;
}

// Copies the edge pointers and the count as plain values. The edges still name the source, so the
// copy owns no place in the chain and its count is not backed by edges naming it.
CCurve::CCurve(const CCurve& source)
    : CEntity(source),
      firstEdge_(source.firstEdge_),
      lastEdge_(source.lastEdge_),
      edgeCount_(source.edgeCount_),
      polygon_(source.polygon_) {}

CCurve::~CCurve() { ForgetObjectHandle(this); }

void CCurve::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    // Generation 3000 is the form that stores the end edges, and class version 3 reads the same
    // order back: first, last, polygon flag, count. Other generations below version 4 get the
    // entity part alone.
    if (generation == 3000) {
      archive.WriteObject(firstEdge_);
      archive.WriteObject(lastEdge_);
      archive << polygon_ << edgeCount_;
    } else if (IsVersionAtLeast4(generation)) {
      archive << polygon_ << edgeCount_;
    }
    return;
  }
  // An edge that a curve record brings along must be one of the curve's:
  // nothing else would own it.
  auto readEdge = [this, &archive]() {
    // Three outcomes are possible: null or a back reference is returned as it is, an edge first
    // read here must already name this curve, and a new edge naming something else aborts the
    // read.
    auto* edge = static_cast<CEdge*>(archive.ReadObject(&CEdge::classCEdge));
    if (edge != nullptr && !archive.LastReadWasReference() && edge->GetCurve() != this) {
      // An edge of another curve stays with that curve's record.
      if (edge->GetCurve() == nullptr) CurveLoadRegistry::AdoptOrphan(edge);
      archive.ThrowException(mirova::mfc::CArchiveException::genericException);
    }
    return edge;
  };
  // Cleared before reading, so versions that carry no ends, and reads that fail half way, leave
  // null pointers here instead of stale ones.
  firstEdge_ = lastEdge_ = nullptr;
  try {
    ReadFields(archive, readEdge);
  } catch (...) {
    // The registry and the attributes drop what the failed read left behind before the exception
    // goes on to the caller.
    CurveLoadRegistry::DiscardFailedCurve(this);
    DiscardAttributesOfFailedRead();
    throw;
  }
}

template <class ReadEdge>
void CCurve::ReadFields(CArchive& archive, ReadEdge&& readEdge) {
  switch (GetClassVersion(&classCCurve)) {
    case 0:
      // Ends of this form are not trusted: the registry rebuilds them.
      readEdge();
      // Both edges must still be read although the results are dropped, since the archive position
      // has to pass them and ReadObject may bring in objects that later records refer to.
      readEdge();
      break;
    case 1:
      break;
    case 2:
      archive >> polygon_;
      break;
    case 3:
      firstEdge_ = readEdge();
      lastEdge_ = readEdge();
      archive >> polygon_ >> edgeCount_;
      break;
    default:
      archive >> polygon_ >> edgeCount_;
      break;
  }
}

bool CCurve::CollectForErase(CEntitySet* set) {
  // The base answers false for a curve that is already in the set. Stopping there keeps the edges
  // from being collected over and over when they lead back to their curve.
  if (!CEntity::CollectForErase(set)) return false;
  std::vector<CEdge*> edges;
  GetEdges(edges);
  for (CEdge* edge : edges) edge->CollectForErase(set);
  return true;
}

void CCurve::OnErase() {
  CEntity::OnErase();
  CurveLoadRegistry::ForgetCurve(this);
}

void CCurve::Transform(const CTransform& transform) { (void)transform; }

CEntity* CCurve::Clone() { return new CCurve(*this); }

void CCurve::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* curve = static_cast<CCurve*>(other);
  std::swap(firstEdge_, curve->firstEdge_);
  std::swap(lastEdge_, curve->lastEdge_);
  std::swap(edgeCount_, curve->edgeCount_);
  std::swap(polygon_, curve->polygon_);
}

bool CCurve::TakesPersistentId() const { return true; }

int CCurve::GetType() const { return EntityType::kCurve; }

int CCurve::GetEdgeDirection(const CEdge* edge) const {
  // Walks from the edge's start vertex away from the edge and sees which end of the chain comes
  // up. Arriving at the first edge means the start faces the chain's beginning, so the edge runs
  // along (1); otherwise it runs against (2). The walk is limited to edgeCount_ steps, and running
  // out of them gives 0.
  if (edge == nullptr || firstEdge_ == nullptr || lastEdge_ == nullptr) return 0;
  if (firstEdge_->GetCurve() != this || lastEdge_->GetCurve() != this) return 0;
  const CEdge* at = edge;
  const CVertex* v = edge->GetStartVertex();
  for (int step = 0; step < edgeCount_; ++step) {
    CEdge* next = NextCurveEdge(v, at, this);
    if (next == nullptr) return at == firstEdge_ ? 1 : 2;
    if (next == lastEdge_) {
      // With two edges the last one is a direct neighbour of the first, so the seam test below
      // would mislead. In an open chain of two whose first edge starts at the shared vertex, the
      // walk meets the last edge at once and the right answer is 2, not 1.
      if (edgeCount_ == 2) return 2;
      // Stepping straight from the first edge to the last crosses the seam of a ring backwards,
      // which means the edge runs along. Reaching the last edge from any other one means the walk
      // went forwards.
      return at == firstEdge_ ? 1 : 2;
    }
    at = next;
    v = next->GetOtherVertex(v);
  }
  return 0;
}

bool CCurve::IsClosed(bool test) const {
  if (!test) return false;
  const CVertex* start = GetStartVertex();
  const CVertex* end = GetEndVertex();
  return start != nullptr && end != nullptr && start->GetPosition().IsWithin(end->GetPosition(), kTolerance);
}

bool CCurve::GetQuadrantPoints(CPoint3d&, CPoint3d&, CPoint3d&, CPoint3d&) const { return false; }

bool CCurve::LiesInFacePlanes() const { return false; }

bool CCurve::IsSpecialKind() const { return false; }

void CCurve::RecomputeFromVertices(bool, bool) {}

void CCurve::MoveMiddleTo(const CPoint3d&) {}

void CCurve::ResizeThrough(const CPoint3d&, const CPoint3d&) {}

void CCurve::EndMoved(CVertex* vertex, const CPoint3d& old, const CPoint3d& now) {
  if (IsClosed(true)) return;
  std::vector<CVertex*> vertices;
  GetVertices(vertices);
  if (vertices.empty()) return;
  std::vector<CPoint3d> positions;
  // All positions are taken before anything is moved, as the later steps measure from the old
  // shape while vertices are being overwritten.
  for (const CVertex* v : vertices) positions.push_back(v->GetPosition());
  CPlane3d plane = GetPlane();
  if (!IsArc()) {
    CPlane3d fitted;
    if (FitPlaneToPoints(fitted, static_cast<int>(positions.size()), positions.data()) &&
        fitted.GetNormal().IsValid())
      plane = fitted;
  }
  CPoint3d fixed;
  // The moved vertex may already stand at its new place, so its entry is set back to old. A vertex
  // that is not the front one is taken to be the back one.
  if (vertices.front() == vertex) {
    fixed = positions.back();
    positions.front() = old;
  } else {
    fixed = positions.front();
    positions.back() = old;
  }
  const CVector3d s = old - fixed;
  const CVector3d q = now - fixed;
  const CVector3d n = CurveAsVector(plane.GetNormal());
  // Without a usable normal there is no frame to build, so the vertices are laid out on the line
  // from the fixed end towards now, at scaled distances. With old 4 away, now 6 away and an inner
  // vertex 2 away, that vertex lands at 2 * 6 / 4 = 3.
  if (!n.IsValid() || !std::isfinite(n.x)) {
    const double sLength = fixed.Distance(old);
    const double qLength = fixed.Distance(now);
    if (sLength == 0.0 || qLength == 0.0) return;
    const CUnitVector3d towards(fixed, now);
    NotifyChanged();
    for (size_t index = 0; index < vertices.size(); ++index) {
      vertices[index]->NotifyChanged();
      vertices[index]->SetPosition(fixed + CurveAsVector(towards) * (fixed.Distance(positions[index]) * qLength / sLength));
    }
    return;
  }
  // A zero old chord gives neither an axis nor a scale, so the shape stays as it is. The same
  // holds for a zero new chord further down, which would shrink the chain to a point.
  if (fixed.Distance(old) == 0.0) return;
  const CUnitVector3d xA(s);
  const CUnitVector3d yA(n.Cross(s));
  if (!CurveAsVector(yA).IsValid()) return;
  // Crossing s with yA instead of using n itself gives a z axis at right angles to the chord even
  // when the fitted normal leans a little.
  const CUnitVector3d zA(s.Cross(CurveAsVector(yA)));
  CTransform a(CurveAsVector(xA), CurveAsVector(yA), CurveAsVector(zA), fixed);
  const CTransform aInverse = a.Inverse();
  if (fixed.Distance(now) == 0.0) return;
  const double scale = fixed.Distance(now) / fixed.Distance(old);
  const CUnitVector3d xB(q);
  CUnitVector3d yB(CurveAsVector(zA).Cross(CurveAsVector(xB)));
  // The cross product vanishes when the end moved straight along the old z axis. The old y axis is
  // at right angles to that direction, so it still completes a frame.
  if (!CurveAsVector(yB).IsValid()) yB = yA;
  const CUnitVector3d zB(CurveAsVector(xB).Cross(CurveAsVector(yB)));
  const CTransform b(CurveAsVector(xB), CurveAsVector(yB), CurveAsVector(zB), fixed);
  // Read from the right: the inverse takes old to (|s|, 0, 0) in the old frame, scaling makes it
  // (|q|, 0, 0), and b puts that at now. The fixed end is the origin of both frames and stays put.
  const CTransform m = b * CTransform::Scaling(scale, scale, scale) * aInverse;
  NotifyChanged();
  // The plain curve does nothing here, and a derived kind can carry its own geometry along. The
  // vertices are moved separately in the loop below.
  Transform(m);
  for (size_t index = 0; index < vertices.size(); ++index) {
    vertices[index]->NotifyChanged();
    vertices[index]->SetPosition(m.TransformPoint(positions[index]));
  }
}

double CCurve::GetLength() const {
  std::vector<CEdge*> edges;
  GetEdges(edges);
  double length = 0.0;
  for (const CEdge* edge : edges) length += edge->GetLength();
  return length;
}

bool CCurve::GetMidPoint(CPoint3d&) const { return false; }

bool CCurve::ContainsPoint(const CPoint3d&) const { return false; }

bool CCurve::IsArc() const { return false; }

CPlane3d CCurve::GetPlane() const { return CPlane3d(0, 0, 1, 0); }

CUnitVector3d CCurve::GetNormal() const {
  const std::vector<CPoint3d> positions = GetVertexPositions();
  CPlane3d plane(0, 0, 1, 0);
  // Fewer than three points do not define a plane, and collinear ones may fit none, so these cases
  // answer the z axis instead of an invalid normal.
  if (positions.size() < 3 || !FitPlaneToPoints(plane, static_cast<int>(positions.size()), positions.data()) ||
      !plane.GetNormal().IsValid())
    return CUnitVector3d(0, 0, 1);
  return plane.GetNormal();
}

CCurve* CCurve::CreateEmptyCopy() const {
  auto* copy = new CCurve;
  copy->polygon_ = polygon_;
  return copy;
}

int CCurve::GetEdges(std::vector<CEdge*>& out) const {
  if (firstEdge_ == nullptr) return static_cast<int>(out.size());
  // A damaged chain may run into a ring that misses the last edge.
  std::unordered_set<const CEdge*> seen;
  CEdge* at = firstEdge_;
  // The walk leaves the first edge by the vertex opposite its start side, so that vertex has to be
  // known before the first step.
  CVertex* far = StartSide(at, at->GetCurveDirection()) == at->GetStartVertex() ? at->GetEndVertex()
                                                                                : at->GetStartVertex();
  while (at != nullptr && seen.insert(at).second) {
    out.push_back(at);
    // On a ring the last edge touches the first again, so the stored last edge is what ends the
    // list after one round.
    if (at == lastEdge_ || far == nullptr) break;
    CEdge* next = NextCurveEdge(far, at, this);
    if (next == nullptr) break;
    far = next->GetOtherVertex(far);
    at = next;
  }
  return static_cast<int>(out.size());
}

int CCurve::GetVertices(std::vector<CVertex*>& out) const {
  if (firstEdge_ == nullptr) return static_cast<int>(out.size());
  std::unordered_set<const CEdge*> seen;
  CEdge* at = firstEdge_;
  CVertex* near = StartSide(at, at->GetCurveDirection());
  out.push_back(near);
  while (at != nullptr && seen.insert(at).second) {
    CVertex* far = at->GetOtherVertex(near);
    // A chain of n edges gives n + 1 entries. The far vertex is added even when it is null, so
    // callers that dereference the entries must allow for that; GetVertexPositions drops such
    // entries and can be shorter than this list.
    out.push_back(far);
    if (at == lastEdge_ || far == nullptr) break;
    at = NextCurveEdge(far, at, this);
    near = far;
  }
  return static_cast<int>(out.size());
}

std::vector<CPoint3d> CCurve::GetVertexPositions() const {
  std::vector<CVertex*> vertices;
  GetVertices(vertices);
  std::vector<CPoint3d> positions;
  for (const CVertex* vertex : vertices)
    if (vertex != nullptr) positions.push_back(vertex->GetPosition());
  return positions;
}

CVertex* CCurve::GetStartVertex() const {
  if (firstEdge_ == nullptr) return nullptr;
  return StartSide(firstEdge_, firstEdge_->GetCurveDirection());
}

CVertex* CCurve::GetEndVertex() const {
  if (lastEdge_ == nullptr) return nullptr;
  return lastEdge_->GetCurveDirection() == 2 ? lastEdge_->GetStartVertex() : lastEdge_->GetEndVertex();
}

CEdge* CCurve::GetOtherCurveEdgeAt(const CVertex* v, const CEdge* e) const {
  if (v == nullptr) return nullptr;
  CEdge* found = nullptr;
  for (int index = 0; index < v->GetEdgeCount(); ++index) {
    CEdge* edge = v->GetEdgeAt(index);
    if (edge == nullptr || edge == e || edge->GetCurve() != this) continue;
    // A second candidate means a fork, where no single neighbour exists.
    if (found != nullptr) return nullptr;
    found = edge;
  }
  return found;
}

CArcCurve* CCurve::AsArcCurve() {
  // The type is tested before the cast. An arc curve whose arc is not circular also answers null,
  // so null does not prove that this is a plain curve.
  if (GetType() != EntityType::kArcCurve) return nullptr;
  auto* arc = static_cast<CArcCurve*>(this);
  return arc->GetArc().IsCircular() ? arc : nullptr;
}

const CArcCurve* CCurve::AsArcCurve() const { return const_cast<CCurve*>(this)->AsArcCurve(); }

void CCurve::SetPolygonFlag(bool polygon) {
  // An unchanged value returns before NotifyChanged, so the object is not reported as changed for
  // nothing.
  if ((polygon_ != 0) == polygon) return;
  NotifyChanged();
  polygon_ = polygon ? 1 : 0;
}

void CCurve::AddEdgeCount() {
  NotifyChanged();
  ++edgeCount_;
}

void CCurve::Release() {
  NotifyChanged();
  if (edgeCount_ == 1) {
    // The count is zero before Erase runs, and nothing touches the curve after it. A count already
    // at 0 stays there and erases nothing.
    edgeCount_ = 0;
    Erase();
    return;
  }
  if (edgeCount_ > 0) --edgeCount_;
}

void CCurve::RecomputeEnds(CEdge* from) {
  NotifyChanged();
  firstEdge_ = lastEdge_ = nullptr;
  if (from == nullptr) return;
  const int direction = from->GetCachedCurveDirection();
  CVertex* p = StartSide(from, direction);
  const CVertex* q = from->GetOtherVertex(p);
  CEdge* at = from;
  CEdge* seam = nullptr;
  CEdge* first = nullptr;
  // A damaged chain may hang a ring on a tail: each edge is stood on once.
  std::unordered_set<const CEdge*> seen{from};
  while (true) {
    // Walking backwards, p is the vertex where the current edge begins. If a hard foreign edge
    // meets the chain there, this edge can be the first of a ring cut at p. Only the nearest such
    // vertex behind from is kept.
    if (seam == nullptr && p != nullptr && p->GetEdgeCount() != 2 && CurveMeetsHardForeignEdge(p, this)) seam = at;
    // Tested after the seam check so that q is examined as well. Coming back to q means the chain
    // is a ring: for edges AB, BC, CA and from = AB, p goes A, C, B and stops there.
    if (p == q) break;
    CEdge* next = NextCurveEdge(p, at, this);
    if (next == nullptr) {
      first = at;
      break;
    }
    if (!seen.insert(next).second) break;
    at = next;
    p = next->GetOtherVertex(p);
  }
  if (first != nullptr) {
    firstEdge_ = first;
    CEdge* walk = from;
    // The first edge is known, so the search for the last one sets out from the opposite side of
    // from. The set of visited edges restarts because this is a separate walk.
    CVertex* v = direction == 2 ? from->GetStartVertex() : from->GetEndVertex();
    seen = {from};
    while (CEdge* next = NextCurveEdge(v, walk, this)) {
      if (!seen.insert(next).second) break;
      walk = next;
      v = next->GetOtherVertex(v);
    }
    lastEdge_ = walk;
  } else {
    firstEdge_ = seam != nullptr ? seam : from;
    // The last edge of a ring is the other one at the seam vertex. It comes out null when there is
    // no such edge or more than one.
    lastEdge_ = GetOtherCurveEdgeAt(StartSide(firstEdge_, firstEdge_->GetCachedCurveDirection()), firstEdge_);
  }
  // The cached directions were taken against the old ends; computed again
  // they agree with the new ones.
  std::set<CEdge*> chain;
  CollectReachableEdges(StartSide(firstEdge_, firstEdge_->GetCachedCurveDirection()), chain);
  for (const CEdge* edge : chain) edge->ResetCurveDirection();
  RecomputeFromVertices(true, false);
}

void CCurve::SplitAt(CVertex* v, CEdge* a, CEdge* b) {
  if (v == nullptr || a == nullptr || b == nullptr) return;
  NotifyChanged();
  const bool closed = IsClosed(true);
  // Here the curve reports itself closed even without the vertex test. Cutting it once opens it
  // but leaves one piece, so only the ends are set to the two edges at v and no new curve is made.
  if (closed && IsClosed(false)) {
    const bool runsAway = a->GetCurveDirection() != 2;
    // The chain now begins at v, so the first edge is the one that leaves v in the chain's
    // direction. If a starts at v and runs along, a is first and b last; if a ends at v and runs
    // along, it is the other way round.
    const bool aFirst = v == a->GetStartVertex() ? runsAway : !runsAway;
    firstEdge_ = aFirst ? a : b;
    lastEdge_ = aFirst ? b : a;
    RecomputeFromVertices(false, false);
    return;
  }
  // The ring is already cut at v, so there is nothing to split.
  if (closed && firstEdge_ != nullptr && lastEdge_ != nullptr && firstEdge_->UsesVertex(v) &&
      lastEdge_->UsesVertex(v))
    return;
  CCurve* created = CreateEmptyCopy();
  // The old ends are remembered as the stopping marks of the walk. In a chain of five edges split
  // between the second and third with a the second, edges 2 and 1 move and the count falls from 5
  // to 3.
  const CEdge* first = firstEdge_;
  const CEdge* last = lastEdge_;
  CEdge* edge = a;
  CVertex* at = v;
  while (edge != nullptr) {
    at = edge->GetOtherVertex(at);
    NotifyChanged();
    // Counted down here, never erased mid-walk: the end below decides.
    if (edgeCount_ > 0) --edgeCount_;
    edge->SetCurve(created);
    if (edge == first || edge == last) break;
    // The edge just moved no longer names this curve, so the search at its far vertex can only go
    // onwards.
    edge = NextCurveEdge(at, edge, this);
  }
  if (edgeCount_ > 0) {
    RecomputeEnds(b);
    RecomputeFromVertices(false, false);
  }
  created->RecomputeEnds(a);
  created->RecomputeFromVertices(false, false);
  // Comes last because the curve may be gone afterwards; the new curve has its ends by then.
  if (edgeCount_ <= 0) Dissolve();
}

bool CCurve::SplitDisconnected(std::vector<CCurve*>& created) {
  std::set<CEdge*> edges;
  if (firstEdge_ != nullptr) CollectReachableEdges(firstEdge_->GetStartVertex(), edges);
  bool broken = false;
  std::vector<CEdge*> ends;
  for (CEdge* edge : edges) {
    for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()}) {
      if (v == nullptr) {
        broken = true;
        continue;
      }
      const int count = CountCurveEdges(v, this);
      // Only an open end counts 1. A chain of a single edge lists that edge twice, which matches
      // when it is both first and last. A third open end means the edges cannot form one chain.
      if (count == 1) {
        if (ends.size() == 2)
          broken = true;
        else
          ends.push_back(edge);
      } else if (count != 2) {
        broken = true;
      }
    }
  }
  const bool endsMatch = ends.empty() || (ends.size() == 2 && ((ends[0] == firstEdge_ && ends[1] == lastEdge_) ||
                                                               (ends[0] == lastEdge_ && ends[1] == firstEdge_)));
  if (!broken && endsMatch) {
    // The count is set to what was reached even when nothing is split, so a wrong count on a sound
    // chain is corrected here. A curve without a first edge gets 0.
    edgeCount_ = static_cast<int32_t>(edges.size());
    return false;
  }
  // Pieces end where the chain forked or ended before the split began: the
  // edges of the pieces already made still count at a vertex.
  std::set<const CCurve*> pieces;
  auto degree = [&](const CVertex* v) {
    int count = 0;
    for (int index = 0; index < v->GetEdgeCount(); ++index) {
      const CEdge* edge = v->GetEdgeAt(index);
      // Counting the pieces keeps the original forks visible. For three edges meeting at one
      // vertex the degree stays 3 after the first has moved, so each becomes its own piece;
      // without this the remaining two would be joined.
      count += edge != nullptr && (edge->GetCurve() == this || pieces.count(edge->GetCurve()) != 0);
    }
    return count;
  };
  while (!edges.empty()) {
    CEdge* start = *edges.begin();
    // Back to the start of start's piece: a chain end, a fork, or, for a
    // remainder that has become a ring, start itself, where it is cut open.
    CEdge* at = start;
    CVertex* v = start->GetStartVertex();
    // Follows the chain backwards while vertices are plain inner ones. An edge already moved to a
    // piece is not found by GetOtherCurveEdgeAt, so the walk also stops next to finished pieces.
    while (v != nullptr && degree(v) == 2) {
      CEdge* other = GetOtherCurveEdgeAt(v, at);
      if (other == nullptr) break;
      at = other;
      v = other->GetOtherVertex(v);
      if (at == start) break;
    }
    auto* piece = new CCurve;
    created.push_back(piece);
    pieces.insert(piece);
    piece->firstEdge_ = at;
    CEdge* moving = at;
    CVertex* from = v;
    while (true) {
      NotifyChanged();
      if (edgeCount_ > 0) --edgeCount_;
      moving->SetCurve(piece);
      // Each round of the outer loop moves at least the edge it begins with, so the set shrinks
      // and the loop ends.
      edges.erase(moving);
      piece->lastEdge_ = moving;
      CVertex* w = moving->GetOtherVertex(from);
      if (w == nullptr || degree(w) != 2) break;
      CEdge* next = NextCurveEdge(w, moving, this);
      if (next == nullptr) break;
      moving = next;
      from = w;
    }
  }
  // Once its last counted edge has gone, edges that named it without being
  // counted let go of it too before it goes.
  if (edgeCount_ <= 0) Dissolve();
  return true;
}

void CCurve::Dissolve() {
  std::set<CEdge*> edges;
  {
    std::vector<CEdge*> chain;
    GetEdges(chain);
    edges.insert(chain.begin(), chain.end());
    if (firstEdge_ != nullptr) CollectReachableEdges(firstEdge_->GetStartVertex(), edges);
  }
  CComponent* start = nullptr;
  CEntity* parent = GetParent();
  if (parent != nullptr && EntityType::IsComponent(parent->GetType())) start = static_cast<CComponent*>(parent);
  std::vector<CComponent*> pending;
  if (start != nullptr) pending.push_back(start);
  // The parent's model is preferred; without a component parent or a model there, the active model
  // supplies the root to search from.
  CVellomarModel* model = start != nullptr && start->GetModel() != nullptr ? start->GetModel() : g_activeModel;
  if (model != nullptr && model->GetRootComponent() != nullptr) pending.push_back(model->GetRootComponent());
  std::set<CComponent*> visited;
  while (!pending.empty()) {
    CComponent* component = pending.back();
    pending.pop_back();
    // Components are reached both through nesting and through definition lists, so one may be
    // queued several times; the visited set searches it once.
    if (component == nullptr || !visited.insert(component).second) continue;
    component->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element == nullptr) return;
      if (element->GetType() == EntityType::kEdge) {
        if (static_cast<CEdge*>(element)->GetCurve() == this) edges.insert(static_cast<CEdge*>(element));
      } else if (EntityType::IsComponent(element->GetType())) {
        pending.push_back(static_cast<CComponent*>(element));
      }
    });
    if (const CDefinitionList* definitions = component->GetDefinitionList()) {
      for (int index = 0; index < definitions->Count(); ++index) pending.push_back(definitions->GetDefinition(index));
    }
  }
  for (CEdge* edge : edges) {
    // The gathered list can hold a first edge that names another curve, since GetEdges does not
    // test it. Such an edge must keep its curve.
    if (edge->GetCurve() != this) continue;
    edge->NotifyChanged();
    edge->SetCurve(nullptr);
  }
  NotifyChanged();
  edgeCount_ = 0;
  Erase();
}

int CCurve::CollectReachableEdges(CVertex* from, std::set<CEdge*>& edges) const {
  // Depth first like a recursion over the vertices, on a stack of our own:
  // chains may hold far more edges than the call stack has frames.
  struct Frame {
    CVertex* vertex;
    int next;
  };
  std::vector<Frame> stack;
  if (from != nullptr) stack.push_back({from, from->GetEdgeCount() - 1});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < 0) {
      stack.pop_back();
      continue;
    }
    // The vertex is copied and the index lowered before the push below, because push_back may move
    // the frames and leave the reference dangling.
    CVertex* vertex = frame.vertex;
    CEdge* edge = vertex->GetEdgeAt(frame.next--);
    // The set doubles as the mark for visited edges: one that is in it on entry is not walked
    // past, so a full search needs an empty set.
    if (edge == nullptr || edge->GetCurve() != this || !edges.insert(edge).second) continue;
    if (CVertex* other = edge->GetOtherVertex(vertex)) stack.push_back({other, other->GetEdgeCount() - 1});
  }
  return static_cast<int>(edges.size());
}

bool CCurve::HasForeignEdgeAt(const CVertex* v) const {
  // The test applies only where the chain passes through v and something else meets it there; an
  // open end with a single edge of the curve is free to touch other edges.
  if (v == nullptr || v->GetEdgeCount() <= 2 || CountCurveEdges(v, this) < 2) return false;
  for (int index = 0; index < v->GetEdgeCount(); ++index) {
    const CEdge* edge = v->GetEdgeAt(index);
    if (edge == nullptr || edge->GetCurve() == this || edge->GetFlagBit3()) continue;
    // A hard edge of another curve is enough by itself. One without a curve counts only when its
    // far vertex also gives a pair of edges from this curve, as with a chord joining two inner
    // vertices of the chain.
    if (edge->GetCurve() != nullptr) return true;
    const CVertex* other = edge->GetOtherVertex(v);
    CEdge* first = nullptr;
    CEdge* second = nullptr;
    if (other != nullptr && other->GetCurveEdgePair(first, second) && first->GetCurve() == this) return true;
  }
  return false;
}

int CCurve::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCCurve, context, result)) return result;
  bool dissolved = false;
  result = CheckCurve(mode, context, dissolved);
  // The curve may no longer exist, so not even GetType may be called on it. A derived kind with a
  // valid result is left unreported here, and only plain curves or failures are reported.
  if (dissolved) return result;
  if (GetType() == EntityType::kCurve || result != ValidityResult::kValid)
    return ValidityNumbering::Report(this, result, context);
  return result;
}

int CCurve::CheckCurve(int mode, ValidityContext* context, bool& dissolved) {
  int result = ValidityResult::kValid;
  dissolved = false;
  // Repairs that end the curve answer 0 at once; it must not be touched after.
  auto markEnded = [&] {
    dissolved = true;
    // The curve may be gone: its provisional answer with it.
    if (context != nullptr) context->results.erase(this);
  };
  auto dissolveOr = [&](int otherwise) {
    if (ValidityCheck::ReportFixed(mode)) {
      markEnded();
      Dissolve();
      return ValidityResult::kValid;
    }
    return otherwise;
  };
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return result;
    // The edges check their curve: a provisional answer ends the round trip.
    ValidityNumbering::SetResult(context, this, ValidityResult::kValid);
    const bool detailed = mode != ValidityMode::kAfterLoad;
    if (detailed) {
      // The order of these tests matters: null is ruled out before the kind is asked, and the kind
      // before GetCurve is called. With the after-load mode they are skipped, so the ends may
      // still be null below.
      if (firstEdge_ == nullptr || lastEdge_ == nullptr) {
        ValidityLog::AppendMessage("The start or end edge for %s is NULL", GetDisplayName());
        return dissolveOr(ValidityResult::kFixable);
      }
      if (!firstEdge_->IsKindOf(&CEdge::classCEdge) || !lastEdge_->IsKindOf(&CEdge::classCEdge)) {
        ValidityLog::AppendMessage("The start or end edge for %s is not valid", GetDisplayName());
        return dissolveOr(ValidityResult::kFixable);
      }
      if (firstEdge_->GetCurve() != this || lastEdge_->GetCurve() != this) {
        ValidityLog::AppendMessage("The start or end edge for %s is not on the curve\n", GetDisplayName());
        return dissolveOr(ValidityResult::kFixable);
      }
    }
    if (context != nullptr && firstEdge_ != nullptr && lastEdge_ != nullptr) {
      for (CEdge* edge : {firstEdge_, lastEdge_}) {
        const int edgeResult = edge->CheckValidity(mode, context);
        // An unusable or worse result ends the check at once; milder ones are merged and the
        // remaining checks go on.
        if (edgeResult >= ValidityResult::kUnusable) return edgeResult;
        result = CombineValidityResults(result, edgeResult);
      }
    }
    CVertex* start = GetStartVertex();
    CVertex* end = GetEndVertex();
    if (detailed) {
      CEntity* edgeParent = firstEdge_->GetParent();
      if (GetParent() == nullptr || GetParent() != edgeParent) {
        ValidityLog::AppendMessage(GetParent() == nullptr ? "Parent for %s is NULL\n"
                                                          : "Parent for %s is different than edge parent\n",
                                   GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged();
          SetParent(this, edgeParent);
        });
      }
      if (start == nullptr || end == nullptr) {
        ValidityLog::AppendMessage("The start or end vertex for %s is NULL", GetDisplayName());
        return dissolveOr(ValidityResult::kFixable);
      }
      std::set<CEdge*> reached;
      const int count = CollectReachableEdges(start, reached);
      // Too many reached edges are as wrong as too few: the count must equal the edges that name
      // the curve and hang together with its start vertex.
      if (edgeCount_ < 1 || edgeCount_ != count) {
        ValidityLog::AppendMessage("The reference count for %s is incorrect\n", GetDisplayName());
        return dissolveOr(ValidityResult::kFixable);
      }
      std::set<const CVertex*> seen;
      for (CEdge* edge : reached) {
        for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()}) {
          if (v == nullptr || !seen.insert(v).second) continue;
          const bool fork = CountCurveEdges(v, this) > 2;
          if (!fork && !HasForeignEdgeAt(v)) continue;
          ValidityLog::AppendMessage("The connectivity for %s is bad\n", GetDisplayName());
          if (!ValidityCheck::ReportFixed(mode)) return ValidityResult::kFixable;
          // Marked before the repair, while the curve still exists, since either branch can erase
          // it. The return after it also leaves the loop over edges whose curve has just changed.
          markEnded();
          if (fork) {
            std::vector<CCurve*> created;
            SplitDisconnected(created);
          } else {
            Dissolve();
          }
          return ValidityResult::kValid;
        }
      }
    }
    if (start != nullptr && end != nullptr) {
      for (CVertex* vertex : {start, end}) {
        const int vertexResult = vertex->CheckValidity(mode, context);
        if (vertexResult >= ValidityResult::kUnusable) return vertexResult;
        result = CombineValidityResults(result, vertexResult);
      }
    }
  } catch (...) {
    // An exception from any of the nested checks becomes a fatal result for this curve instead of
    // ending the whole validation.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return result;
}
