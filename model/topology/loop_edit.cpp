// The topological edits of a loop's ring. Every edit records the loop first,
// and each use it relinks through the use's own setters, so that undo puts
// the rings back use by use.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/core/validity_check.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

namespace {

// Sets both halves of one joint. The old neighbours on the far sides still point in afterwards, so
// a caller cutting a ring makes its links in sets that leave each resulting ring closed.
void Link(CEdgeUse* from, CEdgeUse* to) {
  from->SetNext(to);
  to->SetPrevious(from);
}

// The normal the loop's areas and turns are measured about: its face's, or
// +z for a loop that has none yet.
CVector3d NormalOf(const CFace* face) {
  if (face == nullptr) return CVector3d(0, 0, 1);
  const auto n = face->GetNormal();
  return CVector3d(n.x, n.y, n.z);
}

// Erases a closed ring use by use; each erase unlinks its use, the last one
// links to itself.
void EraseRing(CEdgeUse* use) {
  for (int walked = 0; use != nullptr && walked < kMaxRingWalk; ++walked) {
    // Read before the erase, because the use and its links cannot be relied on afterwards. A use
    // that is its own next is the last one left.
    CEdgeUse* next = use->GetNext();
    const bool last = next == use || next == nullptr;
    use->Erase();
    if (last) return;
    use = next;
  }
}

// Whether the two ends lie within the model tolerance (the test that vertex
// merging applies too, so that a merge asked for always happens).
bool Coincide(const CVertex* a, const CVertex* b) {
  return a != nullptr && b != nullptr && a->GetPosition().IsWithin(b->GetPosition(), kTolerance);
}

// The corner of the ring at `vertex` that a chain leaving the vertex along
// `direction` runs into. A ring that passes the vertex once has one corner;
// at a vertex it passes more often the face lies to the left of the ring, in
// the wedge from the way out round (about the normal) to the way back in.
bool FindCornerTowards(const CLoop* loop, const CVertex* vertex, const CVector3d& direction, const CVector3d& normal,
                       CEdgeUse*& before, CEdgeUse*& after) {
  if (!loop->FindUsesAtVertex(vertex, before, after)) return false;
  std::vector<CEdgeUse*> arrivals;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    if (use->GetEndVertex() == vertex) arrivals.push_back(use);
    return true;
  });
  // With fewer than two arrivals there is no wedge to choose, so the pair from FindUsesAtVertex
  // stands.
  if (arrivals.size() < 2) return true;
  const auto& at = vertex->GetPosition();
  for (CEdgeUse* in : arrivals) {
    const CEdgeUse* out = in->GetNext();
    if (in->GetStartVertex() == nullptr || out == nullptr || out->GetEndVertex() == nullptr) continue;
    const CVector3d wayOut = out->GetEndVertex()->GetPosition() - at;
    const CVector3d wayBack = in->GetStartVertex()->GetPosition() - at;
    const double chain = normal.AngleAround(wayOut, direction);
    // Both angles are measured from the way out. With the way out at 0 degrees and the way back at
    // 90, a chain at 45 lies in this corner and one at 120 does not. The comparisons are strict,
    // so a chain running exactly along either edge selects no corner here.
    if (chain > 0 && chain < normal.AngleAround(wayOut, wayBack)) {
      before = in;
      after = in->GetNext();
      return true;
    }
  }
  // No wedge took the chain, so the uses found at the start remain the answer.
  return true;
}

}  // namespace

void CLoop::AppendEdges(CEdgeUse* after, CEdge* const* edges, int count) {
  NotifyChanged(true);
  CEdgeUse* last = after;
  for (int i = 0; i < count; ++i) {
    CEdge* edge = edges[i];
    // If the previous use ends where the edge ends, the edge has to be walked from its end to its
    // start. For an edge stored A to B after a use ending at B, the new use is reversed and runs B
    // to A. With no previous use the edge keeps its own direction.
    const bool reversed = last != nullptr && last->GetEndVertex() == edge->GetEndVertex();
    last = new CEdgeUse(edge, reversed, last, this);
  }
}

void CLoop::AppendEdgesBackward(CEdgeUse* after, CEdge* const* edges, int count) {
  NotifyChanged(true);
  CEdgeUse* last = after;
  // The mirror of AppendEdges. SplitByEdgeChain calls both over one array, so that each side of
  // the cut gets the chain in the opposite direction.
  for (int i = count - 1; i >= 0; --i) {
    CEdge* edge = edges[i];
    const bool reversed = last != nullptr && last->GetEndVertex() == edge->GetEndVertex();
    last = new CEdgeUse(edge, reversed, last, this);
  }
}

CEdgeUse* CLoop::AppendEdgeChain(CEdgeUse* after, CVertex* startVertex, CEdge* firstEdge, CEdge* lastEdge) {
  NotifyChanged(true);
  CEdgeUse* last = after;
  CVertex* vertex = startVertex;
  CEdge* edge = firstEdge;
  for (int walked = 0; edge != nullptr && vertex != nullptr && walked < kMaxRingWalk; ++walked) {
    // The direction comes from the vertex the walk stands on, not from the previous use, so the
    // chain is turned properly even when `after` is null.
    last = new CEdgeUse(edge, vertex == edge->GetEndVertex(), last, this);
    // Tested after the use is made, so the last edge is included, and before stepping on, so the
    // walk does not run past the end of the chain.
    if (edge == lastEdge) break;
    vertex = edge->GetOtherVertex(vertex);
    edge = vertex->GetOtherEdge(edge);
  }
  return last;
}

void CLoop::MergeAlongEdge(CLoop* other, CEdge* sharedEdge) {
  if (other == nullptr || other == this || sharedEdge == nullptr) return;
  NotifyChanged(true);
  CEdgeUse* a1 = sharedEdge->FindUseInLoop(this);
  CEdgeUse* b1 = sharedEdge->FindUseInLoop(other);
  if (a1 == nullptr || b1 == nullptr) return;
  bool turnedOther = false;
  // Loops on either side of a shared edge must walk it in opposite directions for the splice below
  // to join end to start. If they agree, the other ring is turned, and that is remembered so it
  // can be undone.
  if (a1->IsReversed() == b1->IsReversed()) {
    other->Reverse();
    turnedOther = true;
  }
  CEdgeUse* ak = nullptr;
  CEdgeUse* bk = nullptr;
  const unsigned run = static_cast<unsigned>(CEdgeUse::MeasureSharedRun(a1, b1, ak, bk));
  const unsigned mine = GetEdgeUseCount();
  const unsigned theirs = other->GetEdgeUseCount();
  // Both rings lie wholly in the run, so no boundary would remain for a union. Only the possible
  // turning has to be taken back.
  if (run >= mine && run >= theirs) {
    if (turnedOther) other->Reverse();
    return;
  }
  // This loop walks A1..Ak forward; the other walks the same edges the
  // other way, Bk..B1.
  CEdgeUse* erased = nullptr;
  if (run >= mine) {
    // This whole ring lies along the run: the other loop's remainder bounds
    // the union and this ring stays behind with the other loop.
    CEdgeUse* beforeB = bk->GetPrevious();
    // The neighbours are read before anything is linked, since linking the run into a ring of its
    // own overwrites them.
    CEdgeUse* afterB = b1->GetNext();
    Link(beforeB, afterB);
    Link(b1, bk);
    SetFirstEdgeUse(beforeB);
    // The loops trade places: with 3 uses here, 5 there and a run of 3, this loop ends with the
    // other's 2 remaining uses and the other holds the 3 that were here.
    other->SetFirstEdgeUse(a1);
    erased = b1;
  } else if (run >= theirs) {
    // The other ring lies along this one's run: this loop only loses the run.
    CEdgeUse* beforeA = a1->GetPrevious();
    CEdgeUse* afterA = ak->GetNext();
    Link(beforeA, afterA);
    Link(ak, a1);
    SetFirstEdgeUse(beforeA);
    other->SetFirstEdgeUse(b1);
    erased = a1;
  } else {
    // The general case: each ring opens at the run and the two remainders are joined crosswise.
    // Two squares sharing one edge give this loop 3 + 3 = 6 uses, while the other keeps its single
    // use of the shared edge.
    CEdgeUse* beforeA = a1->GetPrevious();
    CEdgeUse* afterA = ak->GetNext();
    CEdgeUse* beforeB = bk->GetPrevious();
    CEdgeUse* afterB = b1->GetNext();
    Link(beforeA, afterB);
    Link(beforeB, afterA);
    Link(ak, a1);
    Link(b1, bk);
    SetFirstEdgeUse(beforeA);
    other->SetFirstEdgeUse(b1);
    erased = a1;
  }
  // Relinking moved uses between rings without changing the loop they name. This walk starts from
  // the first uses, so it must follow the assignments above.
  for (CLoop* loop : {this, other}) {
    loop->ForEachEdgeUse([loop](CEdgeUse* use) {
      if (use->GetLoop() != loop) use->SetLoop(loop);
      return true;
    });
  }
  // The surplus copy of the run is by now a closed ring apart from both loops' first uses, so
  // erasing it leaves the two kept rings alone.
  EraseRing(erased);
  if (face_ != nullptr) UpdateConvexFlag(NormalOf(face_), false);
}

bool CLoop::BridgeToLoop(CVertex* vertexHere, CEdge* bridgeFirst, CVertex* vertexThere, CEdge* bridgeLast,
                         CLoop* other) {
  NotifyChanged(true);
  if (other == nullptr || other == this || firstUse_ == nullptr) return false;
  CEdgeUse* here = nullptr;
  // The use wanted is one that ends at the vertex, because new uses are inserted after it. If the
  // ring starts there, that is the first use's previous.
  if (firstUse_->GetStartVertex() == vertexHere) {
    here = firstUse_->GetPrevious();
  } else {
    ForEachEdgeUse([&](CEdgeUse* use) {
      if (use->GetEndVertex() == vertexHere) here = use;
      return here == nullptr;
    });
  }
  CEdgeUse* thereIn = nullptr;
  other->ForEachEdgeUse([&](CEdgeUse* use) {
    if (use->GetEndVertex() == vertexThere) thereIn = use;
    return thereIn == nullptr;
  });
  CEdgeUse* thereOut = thereIn != nullptr ? thereIn->GetNext() : nullptr;
  // Checked before any use is made or relinked, so a vertex that is not found leaves both rings as
  // they were.
  if (here == nullptr || thereIn == nullptr || thereOut == nullptr) return false;
  CEdgeUse* forwardLast = AppendEdgeChain(here, vertexHere, bridgeFirst, bridgeLast);
  // The way back starts at the far vertex with the chain's ends exchanged. It is inserted directly
  // behind the way out, so for the moment the bridge is an out-and-back spur on this ring.
  AppendEdgeChain(forwardLast, vertexThere, bridgeLast, bridgeFirst);
  CEdgeUse* backwardFirst = forwardLast->GetNext();
  // Must happen before the splice: afterwards a walk from the other loop's first use would run
  // through this ring as well.
  other->ForEachEdgeUse([this](CEdgeUse* use) {
    use->SetLoop(this);
    return true;
  });
  other->SetFirstEdgeUse(nullptr);
  // Opens the spur at its tip and puts the other ring in between. A ring of 4 and one of 3 joined
  // by a single edge give 4 + 3 + 2 = 9 uses.
  Link(forwardLast, thereOut);
  Link(thereIn, backwardFirst);
  ClearConvexFlag();
  return true;
}

CLoop* CLoop::SplitAtEdge(CEdge* edge) {
  NotifyChanged(true);
  CEdgeUse* u = edge != nullptr ? edge->FindUseInLoop(this) : nullptr;
  if (u == nullptr) return nullptr;
  CEdgeUse* w = nullptr;
  CEnumEdgeUsePartners partners(u);
  for (CEdgeUse* partner = nullptr; w == nullptr && partners.Next(partner);)
    if (partner->GetLoop() == this) w = partner;
  if (w == nullptr) return nullptr;
  CEdgeUse* pu = u->GetPrevious();
  CEdgeUse* nu = u->GetNext();
  CEdgeUse* pw = w->GetPrevious();
  CEdgeUse* nw = w->GetNext();
  // Opposite directions mean the edge is walked there and back, so dropping both uses separates
  // two rings. With the same direction each ring keeps one of the uses.
  const bool bridge = u->IsReversed() != w->IsReversed();
  CLoop* piece = nullptr;
  if (bridge) {
    u->Erase();
    w->Erase();
    // The two uses were neighbours, so the edge was only a spur and nothing is split off. If the
    // ring had more than these two uses, removing them may have brought another pair together,
    // which is cleared from the remaining neighbour.
    if (w == pu) {
      if (w != nu) RemoveSpurs(nu);
      return nullptr;
    }
    if (w == nu) {
      RemoveSpurs(pu);
      return nullptr;
    }
    // The ring ran pu, u, nu .. pw, w, nw .. pu. The part nw .. pu closes on itself and stays
    // here, and the part nu .. pw becomes the piece.
    Link(pu, nw);
    Link(pw, nu);
    piece = new CLoop(pw, face_);
    SetFirstEdgeUse(pu);
  } else {
    // Here u closes the part beginning at nw and w closes the part beginning at nu, so the edge
    // bounds both results.
    Link(u, nw);
    Link(w, nu);
    SetFirstEdgeUse(u);
    piece = new CLoop(w, face_);
  }
  RemoveSpurs(pu);
  piece->RemoveSpurs(pw);
  const unsigned c = GetEdgeUseCount();
  const unsigned d = piece->GetEdgeUseCount();
  // A ring of two uses or fewer is not kept as a piece; the areas are compared only when both
  // sides have more.
  if (c > 2 && d > 2) {
    const CVector3d normal = NormalOf(face_);
    const double a = ComputeSignedArea(normal);
    const double b = piece->ComputeSignedArea(normal);
    if (!bridge) {
      if (b <= 0) piece->Reverse();
      piece->SetOuter(true);
    } else if (!outer_ || a > 0) {
      if (b <= 0) piece->SetOuter(false);
    } else {
      // An outer loop should keep the counter-clockwise ring. If this side measures -1 and the
      // piece 16, the rings are exchanged and the piece becomes the hole of area -1.
      if (b > 0) SwapRings(piece);
      piece->SetOuter(false);
    }
    UpdateConvexFlag(normal, false);
    piece->UpdateConvexFlag(normal, false);
    return piece;
  }
  // The caller holds on to this loop, so the larger ring is moved here before the piece is erased
  // with the small one.
  if (c <= 2 && d > 2) SwapRings(piece);
  piece->Erase();
  return nullptr;
}

CLoop* CLoop::SplitByEdgeChain(CEdge* const* edges, int count) {
  NotifyChanged(true);
  if (edges == nullptr || count < 1) return nullptr;
  CVertex* p = nullptr;
  CVertex* s = nullptr;
  if (count == 1) {
    p = edges[0]->GetStartVertex();
    s = edges[0]->GetEndVertex();
  } else {
    // The free end of a chain is the end its outermost edge does not share with its neighbour. For
    // edges P-Q and Q-S both joints are Q, which gives p = P and s = S.
    CVertex* firstJoint = edges[0]->GetCommonVertex(edges[1]);
    CVertex* lastJoint = edges[count - 1]->GetCommonVertex(edges[count - 2]);
    if (firstJoint == nullptr || lastJoint == nullptr) return nullptr;
    p = edges[0]->GetOtherVertex(firstJoint);
    s = edges[count - 1]->GetOtherVertex(lastJoint);
  }
  // A chain that returns to its start has no two vertices of the ring to cut between.
  if (p == s) return nullptr;
  const CVector3d normal = NormalOf(face_);
  const CEdge* firstEdge = edges[0];
  const CEdge* lastEdge = edges[count - 1];
  const CVertex* afterP = firstEdge->GetOtherVertex(p);
  const CVertex* beforeS = lastEdge->GetOtherVertex(s);
  if (afterP == nullptr || beforeS == nullptr) return nullptr;
  CEdgeUse *inP = nullptr, *outP = nullptr, *inS = nullptr, *outS = nullptr;
  // Each direction points from the ring into the chain, at s as well as at p, because the corner
  // test expects a chain leaving the vertex.
  if (!FindCornerTowards(this, p, afterP->GetPosition() - p->GetPosition(), normal, inP, outP) ||
      !FindCornerTowards(this, s, beforeS->GetPosition() - s->GetPosition(), normal, inS, outS))
    return nullptr;
  // Cuts the ring at both corners and closes each side across the gap that the chain will fill. In
  // a square ABCD cut from A to C, this side keeps DA and CD, and the other keeps BC and AB.
  Link(inP, outS);
  Link(inS, outP);
  auto* piece = new CLoop(inS, nullptr);
  // The old first use may now belong to the piece, so this loop is given one that is certainly on
  // its own side.
  SetFirstEdgeUse(inP);
  // Going on from the square, AC comes after DA here and CA after BC in the piece, so both become
  // closed triangles of 3 uses.
  AppendEdges(inP, edges, count);
  piece->AppendEdgesBackward(inS, edges, count);
  const double a = ComputeSignedArea(normal);
  const double b = piece->ComputeSignedArea(normal);
  // The piece encloses nothing, so it goes, and this loop stays with the ring that now runs along
  // the chain.
  if (std::abs(b) < kMinArea) {
    piece->Erase();
    return nullptr;
  }
  if (std::abs(a) < kMinArea) {
    // The ring with an area must survive in this loop, so the exchange comes before the piece is
    // erased.
    SwapRings(piece);
    piece->Erase();
    return nullptr;
  }
  if (outer_ && a < 0) {
    Reverse();
  } else if (!outer_ && a > 0) {
    SwapRings(piece);
  }
  // Measured afresh, since an exchange of rings makes the earlier value of b out of date.
  if (piece->ComputeSignedArea(normal) < 0) piece->Reverse();
  UpdateConvexFlag(normal, false);
  piece->UpdateConvexFlag(normal, false);
  return piece;
}

void CLoop::ReplaceRun(CEdgeUse* from, CEdgeUse* to, CEdgeUse* otherFrom, CEdgeUse* otherTo) {
  NotifyChanged(true);
  if (from == nullptr || to == nullptr) return;
  // A run over the whole ring leaves nothing to insert after: the new uses
  // make a ring of their own.
  CEdgeUse* before = to->GetNext() == from ? nullptr : from->GetPrevious();
  // Erasing a first use moves the loop's first use back, to `before` in the
  // end.
  CEdgeUse* use = from;
  for (int walked = 0; walked < kMaxRingWalk; ++walked) {
    // The next use is fetched before the erase. The second half of the end test stops at a use
    // that has become the only one in the ring.
    CEdgeUse* next = use->GetNext();
    const bool last = use == to || next == use;
    use->Erase();
    if (last) break;
    use = next;
  }
  CEdgeUse* at = before;
  CEdgeUse* copied = otherFrom;
  for (int walked = 0; copied != nullptr && walked < kMaxRingWalk; ++walked) {
    // A use turned round starts where the copied one ended, so following previous links keeps the
    // new run connected. For the ring to stay joined, otherFrom must end at the vertex where the
    // replaced run began.
    at = new CEdgeUse(copied->GetEdge(), !copied->IsReversed(), at, this);
    if (copied == otherTo) break;
    copied = copied->GetPrevious();
  }
  // The boundary has changed, so bounds held by the face would no longer fit it.
  if (face_ != nullptr) face_->ResetBounds();
  UpdateConvexFlag(NormalOf(face_), false);
}

unsigned CLoop::RemoveSpurs(CEdgeUse* use) {
  if (use == nullptr) return 0;
  unsigned pairs = 0;
  CEdgeUse* u = use;
  // Works forward: after a pair goes, the following use meets a new previous one and is tested in
  // turn. In a, b, b, a, c, starting at the second b, both b go, then both a, and the walk stands
  // at c with 2 pairs counted.
  for (int walked = 0; walked < kMaxRingWalk; ++walked) {
    CEdgeUse* previous = u->GetPrevious();
    if (previous == nullptr || previous->GetEdge() != u->GetEdge()) break;
    CEdgeUse* following = u->GetNext();
    u->Erase();
    if (previous != u) previous->Erase();
    ++pairs;
    // Nothing but the erased uses was in the ring, so there is no use left for the second pass to
    // start from.
    if (following == u || following == previous || following == nullptr) return pairs;
    u = following;
  }
  // The same in the other direction, comparing with the next use and moving back, for pairs the
  // first pass did not reach because they begin at the surviving use.
  for (int walked = 0; walked < kMaxRingWalk; ++walked) {
    CEdgeUse* next = u->GetNext();
    if (next == nullptr || next->GetEdge() != u->GetEdge()) break;
    CEdgeUse* preceding = u->GetPrevious();
    u->Erase();
    if (next != u) next->Erase();
    ++pairs;
    if (preceding == u || preceding == next || preceding == nullptr) break;
    u = preceding;
  }
  return pairs;
}

CFace* CLoop::FindFillingFace() const {
  if (face_ == nullptr) return nullptr;
  const mirova::geometry::CPlane3d& plane = face_->GetPlane();
  std::vector<CFace*> collected;
  bool first = true;
  bool emptied = false;
  ForEachEdgeUse([&](CEdgeUse* use) {
    std::vector<CFace*> partners;
    CEnumEdgeUsePartners around(use);
    for (CEdgeUse* partner = nullptr; around.Next(partner);) {
      CLoop* loop = partner->GetLoop();
      CFace* face = loop != nullptr && loop->IsOuter() ? loop->GetFace() : nullptr;
      // A candidate must have its outer loop on this edge and lie in the same plane within the
      // tolerance; a face that meets the edge with a hole does not count.
      if (face != nullptr && face->GetPlane().IsEqual(plane, false, kTolerance)) partners.push_back(face);
    }
    if (first) {
      collected = partners;
      first = false;
    } else if (!partners.empty()) {
      // The first use supplies the candidates and later ones only strike some out. If the first
      // edge offers F and G and the next touches only G, then G remains.
      std::erase_if(collected, [&](CFace* face) { return !use->GetEdge()->HasFace(face); });
    }
    emptied = collected.empty();
    return !emptied;
  });
  return emptied || collected.empty() ? nullptr : collected.front();
}

int CLoop::Repair(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  bool removed = false;
  // A removal changes links and may merge vertices, so the scan begins again from the first use
  // instead of going on with pointers taken before it.
  for (bool restart = true; restart && firstUse_ != nullptr;) {
    restart = false;
    CEdgeUse* use = firstUse_;
    for (int walked = 0; use != nullptr && walked < kMaxRingWalk; ++walked) {
      CVertex* a = use->GetStartVertex();
      CVertex* b = use->GetEndVertex();
      CEdgeUse* previous = use->GetPrevious();
      CEdgeUse* next = use->GetNext();
      CEdge* edge = use->GetEdge();
      if (edge == nullptr) {
        use = next;
        if (use == firstUse_) break;
        continue;
      }
      const bool zeroLength = a == b || Coincide(a, b);
      if (zeroLength) {
        if (mode != ValidityMode::kReport) {
          // The message is written while the use and its edge still exist to be named.
          ValidityLog::AppendMessage("zero length edge (%s) removed from %s\n", edge->GetDisplayName(),
                                     GetDisplayName());
          ValidityNumbering::SetResult(context, this, ValidityResult::kValid);
          // Two distinct vertices within the tolerance become one first, so that the neighbours
          // still meet when the use between them is gone.
          if (a != b) CVertex::MergeVertex(a, b);
          use->Erase();
          removed = restart = true;
          break;
        }
        ValidityLog::AppendMessage("zero length edge (%s) was found %s\n", edge->GetDisplayName(), GetDisplayName());
        ValidityNumbering::SetResult(context, this, ValidityResult::kFixable);
        result = CombineValidityResults(result, ValidityResult::kFixable);
      } else if (previous != nullptr && previous != use && previous->GetEdge() == edge) {
        if (mode != ValidityMode::kReport) {
          ValidityLog::AppendMessage("Repeated edge (%s) removed from %s\n", edge->GetDisplayName(), GetDisplayName());
          previous->Erase();
          use->Erase();
          // Only when a third use survives is there a joint to mend. In a, b, b, c the end of a
          // now meets the start of c, and if these are two vertices in one place they are merged.
          if (next != use && next != previous) {
            CVertex* end = next->GetPrevious()->GetEndVertex();
            CVertex* start = next->GetStartVertex();
            if (end != start && Coincide(end, start)) CVertex::MergeVertex(end, start);
          }
          ValidityNumbering::SetResult(context, this, ValidityResult::kValid);
          removed = restart = true;
          break;
        }
        ValidityLog::AppendMessage("Repeated edge (%s) found in %s\n", edge->GetDisplayName(), GetDisplayName());
        ValidityNumbering::SetResult(context, this, ValidityResult::kFixable);
        result = CombineValidityResults(result, ValidityResult::kFixable);
      }
      use = next;
      if (use == firstUse_) break;
    }
  }
  if (removed && face_ != nullptr) UpdateConvexFlag(NormalOf(face_), false);
  // Findings worsen the result only in report mode; when they are removed instead, it stays
  // kValid.
  return result;
}
