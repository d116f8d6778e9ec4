/*
 * Keeps one boundary of a face as a circular, doubly linked ring of edge uses, and builds, reads,
 * measures, classifies points against, reverses and checks that ring. The ring hangs on firstUse_:
 * each use points back at its loop and at an edge, and corners are the start vertices met while
 * following the next links. The edge constructors go through BuildFromEdges, which links new uses
 * and then sets the convex flag; a read goes through ReadRing, which throws away what it took when
 * the record fails. Walks are cut off by a count, because a damaged ring may never come back to
 * its first use. CheckValidity ties the parts together: ownership, closure, area and orientation
 * against the face normal, with repairs when the mode allows them.
 */
#include "model/topology/loop.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/point_procs.h"
#include "model/topology/polygon2d.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/use_list.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygon2d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;

// ReadRing tests the version given here: records of version 0 hold only the first use, whose own
// links bring the rest, while later ones list each use up to a null.
MIROVA_IMPLEMENT_SERIAL(CLoop, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)

// Millions of these make a large model: a field added here costs a whole
// pool block per object once the size passes a multiple of 8.
static_assert(sizeof(CLoop) <= 32);

namespace {

// A loop's ring bound as its walks need it: never below kMinRingBound, and
// finding it climbs to the component, so it is found only once a ring grows
// past that, which nearly none does.
class RingBoundOnDemand {
 public:
  explicit RingBoundOnDemand(const CLoop& loop) : loop_(loop) {}
  // Whether a walk of `count` uses has gone past the bound.
  bool Passed(size_t count) {
    // Asking the loop happens at most once, on the first count above kMinRingBound; shorter walks
    // never pay for the climb.
    if (count > bound_ && !known_) {
      bound_ = loop_.GetRingBound();
      known_ = true;
    }
    return count > bound_;
  }

 private:
  const CLoop& loop_;
  unsigned bound_ = CLoop::kMinRingBound;
  bool known_ = false;
};

double LoopDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double Coordinate(const CPoint3d& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// -1 below the line through p along the first axis, 0 on it, 1 above.
int SideOf(const CPoint3d& q, const CPoint3d& p, int v, double tolerance) {
  const double offset = Coordinate(q, v) - Coordinate(p, v);
  // Strictly less than: with a tolerance of 0.01, an offset of 0.005 gives 0 and one of exactly
  // 0.01 gives 1.
  if (std::abs(offset) < tolerance) return 0;
  return offset > 0 ? 1 : -1;
}

CVector3d LoopAsVector(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

[[noreturn]] void ThrowBadRecord(CArchive& archive) { archive.ThrowException(CArchiveException::genericException); }

}  // namespace

// A shallow copy: both loops point at the same first use, and the uses still name the source as
// their loop. Clone relies on this, so walking the copy visits the source's uses.
CLoop::CLoop(const CLoop& source)
    : CEntity(source), outer_(source.outer_), convex_(source.convex_), face_(source.face_), firstUse_(source.firstUse_) {}

// Makes an inner loop: the ring ends up clockwise about the normal, with a negative area.
// Reversing after the build leaves the convex flag right, since all turns change sign together.
CLoop::CLoop(CEdge* const* edges, int count, const CVector3d& normal) : outer_(false) {
  BuildFromEdges(edges, count, normal);
  if (ComputeSignedArea(normal) > 0) Reverse();
}

// The opposite direction to the constructor above: the ring ends up counter-clockwise about the
// face normal. An area of exactly 0 is reversed as well.
CLoop::CLoop(CEdge* const* edges, int count, CFace* face) : face_(face) {
  const CVector3d normal = LoopAsVector(face->GetNormal());
  BuildFromEdges(edges, count, normal);
  if (ComputeSignedArea(normal) <= 0) Reverse();
}

// Keeps the direction in which the edges were given; the normal serves only the convex flag, which
// does not depend on the direction.
CLoop::CLoop(const CVector3d& normal, CEdge* const* edges, int count) { BuildFromEdges(edges, count, normal); }

// Takes over a ring that is already linked, so only the uses' loop pointers need changing. The
// convex flag is not worked out here.
CLoop::CLoop(CEdgeUse* firstUse, CFace* face) : face_(face), firstUse_(firstUse) {
  ForEachEdgeUse([this](CEdgeUse* use) {
    use->SetLoop(this);
    return true;
  });
}

// Makes new uses over the source's own edges, in the same order and direction. The edges are
// therefore shared by both loops, while the uses are not.
CLoop::CLoop(CLoop* source) : outer_(false), convex_(source->convex_) {
  CEdgeUse* last = nullptr;
  source->ForEachEdgeUse([&](CEdgeUse* use) {
    last = new CEdgeUse(use->GetEdge(), use->IsReversed(), last, this);
    return true;
  });
}

void CLoop::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive << static_cast<uint8_t>(outer_ ? 1 : 0) << static_cast<uint8_t>(convex_ ? 1 : 0);
    // The uses are written in ring order from the first, and that order alone lets ReadRing
    // rebuild the links.
    ForEachEdgeUse([&](CEdgeUse* use) {
      archive.WriteObject(use);
      return true;
    });
    // The null ends the list, since no count is written; an empty ring is just this null.
    archive.WriteObject(nullptr);
    return;
  }
  try {
    archive >> outer_ >> convex_;
    ReadRing(archive);
  } catch (...) {
    // Catches any exception, because uses already read would otherwise stay attached to a loop
    // that failed. Afterwards firstUse_ is null, and the same exception goes on to the caller.
    DiscardRingOfFailedRead();
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CLoop::ReadRing(CArchive& archive) {
  // Cleared before anything is read, so that a failure on the very first use leaves the cleanup
  // nothing to discard.
  firstUse_ = nullptr;
  readForm_ = ReadForm::kNone;
  // The next use read; false at the terminator. A use that is refused goes
  // at once when it was read here.
  bool fresh = false;
  auto refuse = [&](CEdgeUse* use) {
    if (fresh) CEdgeUse::DiscardRead(use);
    ThrowBadRecord(archive);
  };
  auto readUse = [&](CEdgeUse*& use) {
    use = static_cast<CEdgeUse*>(archive.ReadObject(&CEdgeUse::classCEdgeUse));
    // A reference names an object that an earlier record already brought in and that may be in use
    // elsewhere, so only a fresh one may be discarded on refusal.
    fresh = use != nullptr && !archive.LastReadWasReference();
    if (use != nullptr && use->GetLoop() != this) refuse(use);
    return use != nullptr;
  };
  // A use that is a ring of one points at itself in both directions.
  auto isAlone = [](const CEdgeUse* use) { return use->GetNext() == use && use->GetPrevious() == use; };
  CEdgeUse* first = nullptr;
  if (!readUse(first)) return;
  // From here on the first use belongs to this loop and goes with it when it
  // fails, with whatever its own record brought along.
  firstUse_ = first;
  // Stays kLinked until the first use has proved to stand alone. If it carries links after all,
  // the cleanup discards it together with the uses that came through them.
  readForm_ = ReadForm::kLinked;
  if (GetClassVersion(&classCLoop) == 0) {
    CheckLinkedRing(archive);
    return;
  }
  // A listed use that carries links of its own would be linked twice.
  if (!isAlone(first)) ThrowBadRecord(archive);
  readForm_ = ReadForm::kListed;
  CEdgeUse* last = first;
  for (CEdgeUse* use = nullptr; readUse(use);) {
    // The comparison with first is needed only for the second entry: while the ring holds just A,
    // A still points at itself and would pass isAlone. Later repeats fail isAlone, as in A, B, B,
    // where B already points at A.
    if (use == first || !isAlone(use)) refuse(use);
    // The ring is closed again after each use: adding C to A, B sets B to C, C to A, and A back to
    // C. A failure on a later record therefore leaves a whole ring for DiscardRingOfFailedRead to
    // follow.
    use->SetPrevious(last);
    last->SetNext(use);
    use->SetNext(first);
    first->SetPrevious(use);
    last = use;
  }
}

void CLoop::CheckLinkedRing(CArchive& archive) const {
  const unsigned bound = GetRingBound();
  CEdgeUse* use = firstUse_;
  // Each step demands that the use names this loop and that its next use points back at it. The
  // return comes before the bound test, so with a bound of 100 a ring of 101 uses still passes and
  // one of 102 throws.
  for (unsigned walked = 0;; ++walked) {
    CEdgeUse* next = use->GetNext();
    if (use->GetLoop() != this || next == nullptr || use->GetPrevious() == nullptr || next->GetPrevious() != use)
      ThrowBadRecord(archive);
    if (next == firstUse_) return;
    if (walked >= bound) ThrowBadRecord(archive);
    use = next;
  }
}

void CLoop::DiscardRingOfFailedRead() {
  // Both members are emptied before any use is discarded, so the loop never points at a use that
  // is gone.
  const ReadForm form = std::exchange(readForm_, ReadForm::kNone);
  CEdgeUse* first = std::exchange(firstUse_, nullptr);
  if (first == nullptr || form == ReadForm::kNone) return;
  if (form == ReadForm::kLinked) {
    // The ring came with the first use's links, read within its record.
    CEdgeUse::DiscardRead(first);
    return;
  }
  // Gathered first and discarded afterwards, because the next link cannot be read from a use that
  // has been discarded.
  std::vector<CEdgeUse*> ring;
  for (CEdgeUse* use = first; use != nullptr && ring.size() < static_cast<size_t>(kMaxRingWalk);) {
    ring.push_back(use);
    use = use->GetNext();
    if (use == first) break;
  }
  for (CEdgeUse* use : ring) CEdgeUse::DiscardRead(use);
}

void CLoop::Erase() {
  NotifyChanged(true);
  // Relies on each Erase moving firstUse_ on; the count ends the loop if a damaged ring keeps it
  // from reaching null.
  for (int erased = 0; firstUse_ != nullptr && erased < kMaxRingWalk; ++erased) {
    // A use that names another loop is not this one's to erase, as after a shallow copy, so the
    // pointer is just dropped.
    if (firstUse_->GetLoop() != this) {
      firstUse_ = nullptr;
      break;
    }
    // Moves this loop's first use on, to null after the last.
    firstUse_->Erase();
  }
  CEntity::Erase();
}

bool CLoop::CollectForErase(CEntitySet* set) {
  if (!CEntity::CollectForErase(set)) return false;
  // Only the first use is handed on from here, and not even that when the base class answers
  // false.
  if (firstUse_ != nullptr) firstUse_->CollectForErase(set);
  return true;
}

CEntity* CLoop::Clone() { return new CLoop(*this); }

// Exchanges the pointers and flags but leaves the uses' own loop pointers alone, unlike SwapRings.
// The other entity must be a CLoop, since the cast is not checked.
void CLoop::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* loop = static_cast<CLoop*>(other);
  std::swap(face_, loop->face_);
  std::swap(firstUse_, loop->firstUse_);
  std::swap(outer_, loop->outer_);
  std::swap(convex_, loop->convex_);
}

// A loop normally has no parent of its own and answers with its face's. Code that needs the loop's
// own one must ask CEntity::GetParent, as CheckValidity does when it expects null there.
CEntity* CLoop::GetParent() const {
  if (CEntity* parent = CEntity::GetParent()) return parent;
  return face_ != nullptr ? face_->GetParent() : nullptr;
}

int CLoop::GetType() const { return EntityType::kLoop; }

void CLoop::SetFace(CFace* face) {
  NotifyChanged(true);
  face_ = face;
}

// Changes this pointer only: the uses keep the loop they name, so the caller has to set that as
// well.
void CLoop::SetFirstEdgeUse(CEdgeUse* use) {
  NotifyChanged(true);
  firstUse_ = use;
}

void CLoop::SetOuter(bool outer) {
  NotifyChanged(true);
  outer_ = outer;
}

void CLoop::ClearConvexFlag() {
  NotifyChanged(true);
  convex_ = false;
}

// Unlike ClearConvexFlag, which notifies each time, this does nothing when the flag already has
// the value.
void CLoop::SetConvexFlag(bool convex) {
  if (convex == convex_) return;
  NotifyChanged(true);
  convex_ = convex;
}

// The enumerators are made anew on each call and not kept here, so deleting them falls to the
// caller.
CEnumEdgeUse* CLoop::NewEdgeUseEnumerator() const { return new CEnumEdgeUseLoop(this); }

CEnumEdge* CLoop::NewEdgeEnumerator() const { return new CEnumEdgeLoop(this); }

CEnumVertex* CLoop::NewVertexEnumerator() const {
  if (firstUse_ == nullptr) return new CEnumVertex;
  return new CEnumVertexLoop(this);
}

namespace {

// The ring's uses from `first` once round, until visit answers false; a
// damaged ring that never closes ends after the longest walk allowed.
template <class Visit>
void WalkRing(CEdgeUse* const first, Visit&& visit) {
  CEdgeUse* use = first;
  for (int walked = 0; use != nullptr && walked < kMaxRingWalk; ++walked) {
    if (!visit(use)) return;
    // The link is read after the visit, so a visitor may change the use's loop but must neither
    // free the use nor alter its next link. Reverse has a walk of its own for this reason.
    use = use->GetNext();
    if (use == first) return;
  }
}

}  // namespace

void CLoop::ForEachEdgeUse(const std::function<bool(CEdgeUse*)>& visit) const { WalkRing(firstUse_, visit); }

// An edge that the ring uses twice is visited twice, and a use without an edge passes null to the
// visitor.
void CLoop::ForEachEdge(const std::function<bool(CEdge*)>& visit) const {
  ForEachEdgeUse([&](CEdgeUse* use) { return visit(use->GetEdge()); });
}

void CLoop::ForEachVertexPosition(CPointProc& proc) const {
  ForEachEdgeUse([&](CEdgeUse* use) {
    const CVertex* vertex = use->GetStartVertex();
    // A use without a start vertex is skipped and the walk goes on; only a false from Visit ends
    // it.
    return vertex == nullptr || proc.Visit(vertex->GetPosition());
  });
}

unsigned CLoop::GetRingBound() const {
  size_t entities = 0;
  CEntity* parent = GetParent();
  // The parent may be something that itself sits in a component, so one more step finds the
  // component whose entity count limits the ring.
  if (parent != nullptr && !EntityType::IsComponent(parent->GetType())) parent = parent->GetParentComponent();
  if (parent != nullptr && EntityType::IsComponent(parent->GetType())) {
    entities = static_cast<CComponent*>(parent)->GetEntityList().Count();
  } else if (GetModel() != nullptr && g_activeModel != nullptr && g_activeModel->GetRootComponent() != nullptr) {
    // A loop that belongs to a model but is not reached through a component is measured against
    // the root component of the active model.
    entities = g_activeModel->GetRootComponent()->GetEntityList().Count();
  }
  // The cap keeps the count within an unsigned: no entities give kMinRingBound, and three billion
  // give 1073741824.
  return static_cast<unsigned>(std::max<size_t>(kMinRingBound, std::min<size_t>(entities, 1u << 30)));
}

unsigned CLoop::GetEdgeUseCount() const {
  if (firstUse_ == nullptr) return 0;
  RingBoundOnDemand bound(*this);
  unsigned count = 0;
  for (CEdgeUse* use = firstUse_;;) {
    CEdgeUse* next = use->GetNext();
    ++count;
    // Null, a use linked to itself, the first use again or the bound ends the count. With a bound
    // of 100, a ring that never closes answers 101, so the result says nothing about whether the
    // ring is whole.
    if (next == nullptr || next == use || next == firstUse_ || bound.Passed(count)) return count;
    use = next;
  }
}

namespace {

// The start vertex of each use in ring order, until visit answers false.
// Without ForEachEdgeUse's std::function, for the passes that run on every
// loop of a load.
template <class Visit>
void ForEachStartVertex(const CLoop& loop, Visit&& visit) {
  WalkRing(loop.GetFirstEdgeUse(), [&](CEdgeUse* use) {
    const CVertex* vertex = use->GetStartVertex();
    return vertex == nullptr || visit(*vertex);
  });
}

// The start positions of the ring, placed by the transform when given.
std::vector<CPoint3d> StartPositions(const CLoop& loop, const CTransform* transform) {
  // Uses without a start vertex add no point, so the result can be shorter than the ring.
  std::vector<CPoint3d> points;
  ForEachStartVertex(loop, [&](const CVertex& vertex) {
    points.push_back(transform != nullptr ? transform->TransformPoint(vertex.GetPosition()) : vertex.GetPosition());
    return true;
  });
  return points;
}

}  // namespace

// Positive when the ring runs counter-clockwise about the normal, which must have unit length for
// a true area. The transform moves the corners but not the normal, so the caller gives a normal
// that fits the placed loop.
double CLoop::ComputeSignedArea(const CVector3d& normal, const CTransform* transform) const {
  // The corners stream from the ring, as a fan from the first: a validity
  // pass takes the area of every loop. Fewer than three add nothing.
  double area = 0.0;
  size_t count = 0;
  CPoint3d first;
  CPoint3d previous;
  ForEachStartVertex(*this, [&](const CVertex& vertex) {
    const CPoint3d p = transform != nullptr ? transform->TransformPoint(vertex.GetPosition()) : vertex.GetPosition();
    if (count == 0) first = p;
    // For the unit square (0,0), (1,0), (1,1), (0,1) with normal z, the third and fourth corners
    // each add 0.5, giving 1; the reverse order gives -1. Triangles that fall outside a concave
    // ring come out with the other sign and cancel.
    if (count >= 2) area += 0.5 * LoopDot(normal, (previous - first).Cross(p - first));
    previous = p;
    ++count;
    return true;
  });
  return area;
}

bool CLoop::IsCounterClockwise(const CVector3d& normal) const { return ComputeSignedArea(normal) > 0; }

bool CLoop::HasArea(const CVector3d& normal, double* area) const {
  const double signedArea = ComputeSignedArea(normal);
  // Stored even when the answer is false, and with its sign, which CheckValidity goes on to
  // compare with outer_.
  if (area != nullptr) *area = signedArea;
  return std::abs(signedArea) >= kMinArea;
}

bool CLoop::UpdateConvexFlag(const CVector3d& normal, bool allowCollinear) {
  NotifyChanged(true);
  return StoreConvexFlag(normal, allowCollinear);
}

// Both branches leave the same face, outer flag and convex flag. With unseen set, the fields are
// written directly and NotifyChanged is not called.
void CLoop::PlaceRead(CFace* face, bool outer, const CVector3d& normal, bool unseen) {
  if (!unseen) {
    SetFace(face);
    SetOuter(outer);
    UpdateConvexFlag(normal, false);
    return;
  }
  face_ = face;
  outer_ = outer;
  StoreConvexFlag(normal, false);
}

bool CLoop::StoreConvexFlag(const CVector3d& normal, bool allowCollinear) {
  convex_ = true;
  // Each corner's turn from the one before to the one after, in ring order
  // and round past the start: the corners stream from the ring, since every
  // loop of a load comes through here.
  double reference = 0.0;
  const auto turn = [&](const CPoint3d& before, const CPoint3d& corner, const CPoint3d& after) {
    const CVector3d in = corner - before;
    const CVector3d out = after - corner;
    const double t = LoopDot(normal, in.Cross(out));
    // Nearly no turn means that the ring goes straight on, doubles back, or has an edge of almost
    // no length. Doubling back, where in and out point against each other, is never convex; the
    // others pass only with allowCollinear.
    if (std::abs(t) < kTolerance) {
      if (LoopDot(in, out) <= -kTolerance || !allowCollinear) convex_ = false;
    } else if (std::abs(reference) < kTolerance) {
      // The first real turn sets the sign that later ones must share, so a convex ring passes in
      // either direction. In the L shape (0,0), (2,0), (2,1), (1,1), (1,2), (0,2), the turns go 2,
      // 1, then -1 at (1,1), which clears the flag.
      reference = t;
    } else if ((t >= 0) != (reference >= 0)) {
      convex_ = false;
    }
    return convex_;
  };
  CPoint3d first, second, before, corner;
  size_t n = 0;
  ForEachStartVertex(*this, [&](const CVertex& vertex) {
    const CPoint3d& at = vertex.GetPosition();
    if (n == 0) first = at;
    if (n == 1) second = at;
    // A turn needs three corners, so it is taken at the middle one when the third arrives; the
    // first false ends the walk.
    if (n >= 2 && !turn(before, corner, at)) return false;
    before = corner;
    corner = at;
    ++n;
    return true;
  });
  // With no corner or one there is no turn to judge, and the flag stays true.
  if (n < 2 || !convex_) return convex_;
  // The walk never judged the last corner or the first, as both need a neighbour past the start.
  // For a square it covers corners 1 and 2, and these two calls cover 3 and 0.
  if (turn(before, corner, first)) turn(corner, first, second);
  return convex_;
}

bool CLoop::Orient(const CVector3d& normal, bool counterClockwise) {
  // A ring of zero area counts as not counter-clockwise, so it is reversed when counterClockwise
  // is asked for and left alone otherwise.
  if (counterClockwise != IsCounterClockwise(normal)) Reverse();
  return UpdateConvexFlag(normal, false);
}

// Counts how often the ring crosses a ray from the point towards greater u; an odd count is
// inside. Crossings are judged by the axes u and v alone, so the axis must be chosen so that the
// loop does not collapse to a line when the third coordinate is dropped.
int CLoop::ClassifyPoint(const CPoint3d& point, double tolerance, int axis, const CTransform* transform) const {
  if (firstUse_ == nullptr) return LoopPoint::kOutside;
  // Brings any integer into 0 to 2, negatives included: -1 gives u = 2 and v = 0, and 4 gives u =
  // 1 and v = 2.
  const int u = ((axis % 3) + 3) % 3;
  const int v = (u + 1) % 3;
  auto positionOf = [transform](const CVertex* vertex) {
    const CPoint3d p = vertex != nullptr ? vertex->GetPosition() : CPoint3d();
    return transform != nullptr ? transform->TransformPoint(p) : p;
  };
  const double pu = Coordinate(point, u);
  const double pv = Coordinate(point, v);
  CPoint3d s = positionOf(firstUse_->GetStartVertex());
  if (s.IsWithin(point, tolerance)) return LoopPoint::kOnVertex;
  int sideS = SideOf(s, point, v, tolerance);
  int crossings = 0;
  // Zero stands for no hit on the boundary so far, which works only while kOnVertex and kOnEdge
  // are not zero.
  int result = 0;
  ForEachEdgeUse([&](CEdgeUse* use) {
    const CPoint3d e = positionOf(use->GetEndVertex());
    if (e.IsWithin(point, tolerance)) {
      result = LoopPoint::kOnVertex;
      return false;
    }
    const int sideE = SideOf(e, point, v, tolerance);
    if (sideS == sideE) {
      // Both ends lie on the ray's line, so the point is on the edge when it is between them. With
      // ends at 1 and 5 and the point at 3, the product is -2 times 2, which is negative.
      // Otherwise the edge runs along the line and counts as no crossing.
      if (sideS == 0 && (pu - Coordinate(e, u)) * (pu - Coordinate(s, u)) < 0) {
        result = LoopPoint::kOnEdge;
        return false;
      }
    } else {
      if (CPoint3d::IsOnSegment(s, e, point, tolerance)) {
        result = LoopPoint::kOnEdge;
        return false;
      }
      if (sideS == -sideE) {
        const double su = Coordinate(s, u);
        const double sv = Coordinate(s, v);
        // Where the edge meets the line: from (2,-1) to (4,1) with the point at (1,0), x is 2 + 2
        // * 1 / 2 = 3, which is beyond 1 and counts. The ends lie on opposite sides, so with a
        // positive tolerance the divisor is not zero.
        const double x = su + (Coordinate(e, u) - su) * (pv - sv) / (Coordinate(e, v) - sv);
        if (std::abs(x - pu) < tolerance) {
          result = LoopPoint::kOnEdge;
          return false;
        }
        if (x > pu) ++crossings;
      } else if (sideS + sideE == -1) {
        // One end on the line, the other below: the end on the line counts.
        const CPoint3d& onLine = sideS == 0 ? s : e;
        // Counting only the edge that goes below keeps the parity right at a corner on the line. A
        // ring passing through there counts once, one touching from below twice, and one touching
        // from above not at all.
        if (Coordinate(onLine, u) > pu) ++crossings;
      }
    }
    // The end is reused as the next start, so each vertex is placed only once; this assumes that
    // the ring's uses are connected.
    s = e;
    sideS = sideE;
    return true;
  });
  if (result != 0) return result;
  return (crossings % 2) == 1 ? LoopPoint::kInside : LoopPoint::kOutside;
}

// The plane is taken by value because Canonicalize changes it, and the caller's plane stays as it
// was.
void CLoop::ProjectToPolygon(CPlane3d plane, CPolygon2d& out, const CTransform* transform) {
  plane.Canonicalize();
  const CPoint3d origin = plane.GetPointOnPlane();
  CUnitVector3d xAxis;
  CUnitVector3d yAxis;
  CUnitVector3d::GetArbitraryAxes(plane.GetNormal(), xAxis, yAxis);
  out.points.clear();
  out.bounds = mirova::geometry::CBoundingBox2d();
  const std::vector<CPoint3d> positions = StartPositions(*this, transform);
  out.points.reserve(positions.size());
  for (const CPoint3d& p : positions) {
    // Each corner becomes its distances from the plane's point along the two axes; its height
    // above the plane is lost.
    const CVector3d offset = p - origin;
    out.AddPoint(CPoint2d(LoopDot(offset, LoopAsVector(xAxis)), LoopDot(offset, LoopAsVector(yAxis))));
  }
  out.m_sourceLoop = this;
}

// The caller must provide room for one point per use that has a start vertex; the number written
// is not reported back.
void CLoop::CopyVertexPositions(CPoint3d* out) const {
  for (const CPoint3d& p : StartPositions(*this, nullptr)) *out++ = p;
}

bool CLoop::ContainsEdge(const CEdge* edge) const {
  bool found = false;
  ForEachEdgeUse([&](CEdgeUse* use) {
    found = use->GetEdge() == edge;
    return !found;
  });
  return found;
}

CEdge* CLoop::FindEdgeSharedWith(const CLoop* other) const {
  CEdge* shared = nullptr;
  ForEachEdgeUse([&](CEdgeUse* use) {
    // Ends at the first shared edge in this loop's order, so a second one between the same two
    // loops goes unseen.
    if (use->GetEdge() != nullptr && use->GetEdge()->FindUseInLoop(other) != nullptr) shared = use->GetEdge();
    return shared == nullptr;
  });
  return shared;
}

// Depends on the partner enumerator not giving back the use it was made from; otherwise the ring's
// first edge would be the answer each time.
CEdge* CLoop::FindEdgeUsedTwice() const {
  CEdge* twice = nullptr;
  ForEachEdgeUse([&](CEdgeUse* use) {
    CEnumEdgeUsePartners partners(use);
    for (CEdgeUse* partner = nullptr; twice == nullptr && partners.Next(partner);)
      if (partner->GetLoop() == this) twice = use->GetEdge();
    return twice == nullptr;
  });
  return twice;
}

bool CLoop::FindSiblingLoopUse(CEdgeUse*& use, CEdgeUse*& partner) const {
  use = nullptr;
  partner = nullptr;
  if (face_ == nullptr) return false;
  ForEachEdgeUse([&](CEdgeUse* at) {
    CEnumEdgeUsePartners partners(at);
    for (CEdgeUse* other = nullptr; partners.Next(other);) {
      CLoop* loop = other->GetLoop();
      // The loop being left out means that an edge used twice by this loop alone gives no match.
      // Both outputs stay null when nothing is found.
      if (loop != nullptr && loop != this && loop->GetFace() == face_) {
        use = at;
        partner = other;
        return false;
      }
    }
    return true;
  });
  return use != nullptr;
}

bool CLoop::FindUsesAtVertex(const CVertex* vertex, CEdgeUse*& before, CEdgeUse*& after) const {
  before = nullptr;
  after = nullptr;
  if (firstUse_ == nullptr) return false;
  // The corner at the ring's start lies between the last use and the first, so it is answered from
  // the previous link. A vertex that the ring meets more than once gives just the first pair
  // found.
  if (firstUse_->GetStartVertex() == vertex) {
    before = firstUse_->GetPrevious();
    after = firstUse_;
    return true;
  }
  ForEachEdgeUse([&](CEdgeUse* use) {
    if (use->GetEndVertex() != vertex) return true;
    before = use;
    after = use->GetNext();
    return false;
  });
  return before != nullptr;
}

void CLoop::Reverse() {
  if (firstUse_ == nullptr) return;
  NotifyChanged(true);
  CEdgeUse* use = firstUse_;
  for (int walked = 0; use != nullptr && walked < kMaxRingWalk; ++walked) {
    // Both links are read before either is written, because afterwards the next link leads
    // backwards. A, B, C becomes A, C, B with A still first, and flipping each use's direction
    // makes their ends meet again.
    CEdgeUse* next = use->GetNext();
    CEdgeUse* previous = use->GetPrevious();
    use->SetNext(previous);
    use->SetPrevious(next);
    use->SetReversed(!use->IsReversed());
    use = next;
    if (use == firstUse_) break;
  }
}

// Only the rings change places: face, outer flag and convex flag stay with their loops, so the
// caller has to bring them up to date.
void CLoop::SwapRings(CLoop* other) {
  NotifyChanged(true);
  other->NotifyChanged(true);
  std::swap(firstUse_, other->firstUse_);
  // Each ring's uses still name their former loop after the exchange, and the other methods take a
  // use that names another loop as foreign.
  for (CLoop* loop : {this, other}) {
    loop->ForEachEdgeUse([loop](CEdgeUse* use) {
      use->SetLoop(loop);
      return true;
    });
  }
}

void CLoop::BuildFromEdges(CEdge* const* edges, int count, const CVector3d& normal) {
  CEdgeUse* first = nullptr;
  CEdgeUse* last = nullptr;
  for (int i = 0; i < count; ++i) {
    CEdge* edge = edges[i];
    // An edge runs forward when its end vertex also belongs to the next edge, so the edges must
    // come in ring order. For AB, CB, CA: B is in CB, so AB runs forward; B is not in CA, so CB is
    // reversed; A is in AB, so CA runs forward.
    const bool reversed = !edges[(i + 1) % count]->UsesVertex(edge->GetEndVertex());
    last = new CEdgeUse(edge, reversed, last, this);
    if (first == nullptr) first = last;
  }
  NotifyChanged(true);
  // With a count of 0 no use is made and firstUse_ keeps its value.
  if (first != nullptr) firstUse_ = first;
  convex_ = true;
  UpdateConvexFlag(normal, false);
}

int CLoop::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  // A loop already settled in this context answers with the stored result instead of being checked
  // again.
  if (ValidityCheck::IsSettledReachedOnce(this, &classCLoop, context, result)) return result;
  const bool detailed = mode != ValidityMode::kAfterLoad;
  auto report = [&](int value) { return ValidityNumbering::ReportReachedOnce(this, value, context); };
  // Lesser faults are combined and the check goes on; those that make later steps pointless return
  // through report at once.
  auto raise = [&](int value) { result = CombineValidityResults(result, value); };
  // A fault that repair mode mends; otherwise the result is at least 1.
  auto repairOrRaise = [&](auto repair) {
    if (ValidityCheck::ReportFixed(mode)) {
      repair();
    } else {
      raise(ValidityResult::kFixable);
    }
  };
  try {
    result = CheckEntityPart(mode, context);
    if (result != ValidityResult::kValid) return report(result);
    // Comes before the ring, since the later steps take the component, the normal and the loop
    // count from the face.
    if (face_ == nullptr || !ValidityCheck::HoldsClass(face_, &CFace::classCFace)) {
      ValidityLog::AppendMessage("The face for %s is not a CFace\n", GetDisplayName());
      if (face_ != nullptr) ValidityNumbering::SetResult(context, face_, ValidityResult::kFatal);
      return report(ValidityResult::kFatal);
    }
    // Named only for a message: most loops pass without one.
    const auto name = [this] { return GetDisplayName(); };
    const auto faceName = [this] { return face_->GetDisplayName(); };
    // Asks the base class, because CLoop::GetParent would fall back to the face's parent.
    if (detailed && CEntity::GetParent() != nullptr) {
      ValidityLog::AppendMessage("The parent of %s is not NULL", name());
      repairOrRaise([this] {
        NotifyChanged(true);
        CEntity::SetParent(this, nullptr);
      });
    }
    if (firstUse_ == nullptr || !ValidityCheck::HoldsClass(firstUse_, &CEdgeUse::classCEdgeUse)) {
      ValidityLog::AppendMessage("The first edge use pointer for %s is not a CEdgeUse\n", name());
      if (firstUse_ != nullptr) ValidityNumbering::SetResult(context, firstUse_, ValidityResult::kFatal);
      return report(ValidityResult::kFatal);
    }
    // Without a context the uses are not checked one by one, and the closing test and the last
    // pass over the edges are left out too.
    if (context != nullptr) {
      const int useResult = firstUse_->CheckAlone(mode, context);
      if (useResult >= ValidityResult::kUnusable) return report(useResult);
      raise(useResult);
      if (firstUse_->GetLoop() != this) {
        ValidityLog::AppendMessage("%s for %s has a bad first EdgeUse\n", name(), faceName());
        return report(ValidityResult::kUnusable);
      }
    }
    CEntity* component = face_->GetParentComponent();
    // The handle that the edges of the face's own component hold: the ring's
    // edges are nearly all told by it, without their owners being read.
    const uint32_t componentHandle =
        component != nullptr && face_->GetParent() == component ? face_->GetParentHandle() : 0;
    size_t entities = 0;
    if (detailed && component != nullptr) entities = static_cast<CComponent*>(component)->GetEntityList().Count();
    const auto tooMany = [&](unsigned count) { return count >= std::max<size_t>(kMinRingBound, entities); };
    // The ring, bounded all the same: the reduced check does not count it.
    // The one walk that gathers it also counts it as GetEdgeUseCount does,
    // and stops there when the count alone fails the loop.
    UseList ring;
    RingBoundOnDemand bound(*this);
    unsigned n = 0;
    bool counted = false;
    for (CEdgeUse* use = firstUse_; use != nullptr && !bound.Passed(ring.size());) {
      ring.push_back(use);
      CEdgeUse* next = use->GetNext();
      // Counting can stop before gathering does: a use linked to itself ends n, while the ring is
      // still filled until the bound is passed.
      if (!counted) {
        ++n;
        counted = next == nullptr || next == use || next == firstUse_ || bound.Passed(n);
        if (counted && detailed && (n < 3 || tooMany(n))) break;
      }
      use = next;
      if (use == firstUse_) break;
    }
    if (detailed) {
      if (n < 3) {
        ValidityLog::AppendMessage("%s for %s has too few edges\n", name(), faceName());
        return report(ValidityResult::kUnusable);
      }
      if (tooMany(n)) {
        ValidityLog::AppendMessage("%s for %s has too many edges\n", name(), faceName());
        ValidityLog::AppendMessage("\t This probably indicates a cycle within the list\n");
        return report(ValidityResult::kUnusable);
      }
    }
    for (size_t index = 0; index < ring.size(); ++index) {
      CEdgeUse* use = ring[index];
      if (!ValidityCheck::HoldsClass(use, &CEdgeUse::classCEdgeUse)) {
        ValidityLog::AppendMessage("An edge use for %s is not a CEdgeUse\n", name());
        ValidityNumbering::SetResult(context, use, ValidityResult::kFatal);
        return report(ValidityResult::kFatal);
      }
      // The first use was checked, and its loop compared, before the walk.
      if (context != nullptr && index > 0) {
        const int useResult = use->CheckAlone(mode, context);
        if (useResult >= ValidityResult::kUnusable) {
          ValidityNumbering::SetResult(context, use, useResult);
          return report(useResult);
        }
        raise(useResult);
        if (use->GetLoop() != this) {
          ValidityLog::AppendMessage("%s for %s has bad EdgeUse (%s)\n", name(), faceName(), use->GetDisplayName());
          return report(ValidityResult::kUnusable);
        }
      }
      // Neighbours must share the same vertex object; equal positions are not enough. The join
      // from the last use back to the first is tested after this loop.
      if (index > 0 && ring[index - 1]->GetEndVertex() != use->GetStartVertex()) {
        ValidityLog::AppendMessage("Edges are not connected in %s for %s\n", name(), faceName());
        return report(ValidityResult::kUnusable);
      }
      CEdge* edge = use->GetEdge();
      if (edge == nullptr || !ValidityCheck::HoldsClass(edge, &CEdge::classCEdge)) {
        ValidityLog::AppendMessage("Edge %d in %s is not a CEdge\n", static_cast<int>(index), name());
        if (edge != nullptr) ValidityNumbering::SetResult(context, edge, ValidityResult::kFatal);
        return report(ValidityResult::kFatal);
      }
      const int edgeResult = edge->CheckValidity(mode, context);
      if (edgeResult >= ValidityResult::kUnusable) return report(edgeResult);
      raise(edgeResult);
      // An edge that claims another component than its face's; an edge
      // without one is the business of the last step.
      CEntity* edgeComponent = componentHandle != 0 && edge->GetParentHandle() == componentHandle
                                   ? component
                                   : edge->GetParentComponent();
      if (edgeComponent != nullptr && edgeComponent != component) {
        // Moving the edge to the face's component is offered only when the component it names
        // really lists it. Otherwise the fault is raised as kUnusable, without a repair, and the
        // walk goes on.
        if (!static_cast<CComponent*>(edgeComponent)->GetEntityList().Contains(edge)) {
          raise(ValidityResult::kUnusable);
        } else {
          ValidityLog::AppendMessage("Edge parent for %s does not match Face parent in %s", edge->GetDisplayName(),
                                     faceName());
          repairOrRaise([&] {
            edge->NotifyChanged(true);
            CEntity::SetParent(edge, component);
          });
        }
      }
    }
    if (context != nullptr && ring.front()->GetStartVertex() != ring.back()->GetEndVertex()) {
      ValidityLog::AppendMessage("%s for %s is not closed\n", name(), faceName());
      return report(ValidityResult::kUnusable);
    }
    if (detailed) {
      const CVector3d normal = LoopAsVector(face_->GetNormal());
      double area = 0.0;
      if (!HasArea(normal, &area)) {
        ValidityLog::AppendMessage("%s for %s has zero area\n", name(), faceName());
        return report(ValidityResult::kUnusable);
      }
      // An outer loop must have positive area about the face normal and an inner one negative.
      if ((area > 0) != outer_) {
        ValidityLog::AppendMessage("%s for %s is oriented wrong", name(), faceName());
        repairOrRaise([&] {
          // With a single loop, turning the plane mends the sign and leaves the ring as it is.
          // With more, a turned plane would make the other loops wrong, so just this ring is
          // reversed: an area of -4 becomes 4.
          if (face_->GetLoopCount() == 1) {
            face_->ReversePlane();
          } else {
            Reverse();
          }
        });
      }
    }
    if (context != nullptr) {
      // Without repairs nothing has changed since the walk above checked
      // each edge and stored its answer: asking again would answer the same.
      const bool askAgain = mode == ValidityMode::kRepair;
      for (size_t index = 0; index < ring.size(); ++index) {
        CEdge* edge = ring[index]->GetEdge();
        if (edge == nullptr || !ValidityCheck::HoldsClass(edge, &CEdge::classCEdge)) {
          ValidityLog::AppendMessage("Edge %d in %s is not a CEdge\n", static_cast<int>(index), name());
          return report(ValidityResult::kFatal);
        }
        if (askAgain) {
          const int edgeResult = edge->CheckValidity(mode, context);
          if (edgeResult >= ValidityResult::kUnusable) return report(edgeResult);
          raise(edgeResult);
        }
        if (detailed && edge->CEntity::GetParent() == nullptr) {
          ValidityLog::AppendMessage("%s is missing from this component (%s)", edge->GetDisplayName(), faceName());
          repairOrRaise([&] {
            // An edge without a parent is added to the face's component, so with no such component
            // there is nowhere to put it.
            if (component == nullptr) return;
            component->NotifyChanged(true);
            static_cast<CComponent*>(component)->AddEntity(edge);
          });
        }
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    // An exception from any step counts as the worst result, and it is still stored through report
    // like the others.
    result = ValidityResult::kFatal;
  }
  return report(result);
}

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CLoop*& loop) {
  // A null record gives a null loop, so the caller has to test for it.
  loop = static_cast<CLoop*>(archive.ReadObject(&CLoop::classCLoop));
  return archive;
}
