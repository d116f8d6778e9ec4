// The topology edits around one edge: absorbing a duplicate, erasing with
// healing, splitting, joining collinear edges and dividing.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>
#include <vector>

#include "common/geometry/tolerance.h"
#include "model/components/component.h"
#include "model/components/layer.h"
#include "model/core/entity.h"
#include "model/topology/arc3d.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/octree.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::kTolerance;

namespace {

// Referrer events of the model core.
constexpr int kReferrerReplaced = 3;
constexpr int kReferrerCurveChanged = 5;

// Returns a snapshot of the ring, so a caller may move or add uses while it goes through the
// result. The walk ends at a null partner, on coming back to the first use, or after kMaxRingWalk
// uses, so a ring that never closes cannot hang it.
std::vector<CEdgeUse*> UsesOf(const CEdge* edge) {
  std::vector<CEdgeUse*> uses;
  CEdgeUse* first = edge->GetFirstUse();
  for (CEdgeUse* use = first; use != nullptr && static_cast<int>(uses.size()) < kMaxRingWalk;) {
    uses.push_back(use);
    use = use->GetPartner();
    if (use == first) break;
  }
  return uses;
}

bool IsOnHiddenTag(const CDrawingElement* element) {
  const CLayer* layer = element->GetLayer();
  return layer != nullptr && layer->GetHiddenFlag();
}

// The element leaves the component and goes; without a component it only
// goes, so that nothing is left half taken apart.
bool EraseFrom(CDrawingElement* element, CComponent* component) {
  if (component != nullptr) return element->EraseFromComponent(component);
  element->Erase();
  return true;
}

// A new face split off a face joins the component.
void AddSplitFace(CLoop* loop, const CFace* from, CComponent* component) {
  // A face that already has a parent is left alone, so it is not added to a component a second
  // time.
  if (loop == nullptr || component == nullptr) return;
  CFace* face = loop->GetFace();
  if (face != nullptr && face != from && face->CEntity::GetParent() == nullptr) component->AddEntity(face);
}

// The display flags, material and tag of an edge, kept while the edge goes.
struct EdgeLook {
  // Reads the look into plain members, so it can still be applied after the edge it came from has
  // been erased. An edge that reports no layer is stored as null rather than with what GetLayer
  // returns.
  explicit EdgeLook(const CEdge* edge)
      : flags(edge->GetDisplayFlags()),
        material(edge->GetMaterial()),
        layer(edge->HasNoLayer() ? nullptr : edge->GetLayer()),
        side((edge->GetAuxFlags() & 1) != 0) {}
  void ApplyTo(CEdge* edge) const {
    edge->SetHidden((flags & DisplayFlag::kHidden) != 0);
    edge->SetFlagBit1((flags & DisplayFlag::kCastsShadows) != 0);
    edge->SetFlagBit2((flags & DisplayFlag::kReceivesShadows) != 0);
    edge->SetFlagBit3((flags & DisplayFlag::kSoft) != 0);
    edge->SetSmooth((flags & DisplayFlag::kSmooth) != 0);
    edge->SetMaterial(material);
    edge->SetLayer(layer);
    edge->SetAuxMark(side);
  }
  uint32_t flags;
  CMaterial* material;
  CLayer* layer;
  bool side;
};

}  // namespace

// --- absorbing a duplicate --------------------------------------------------

void CEdge::MergeDuplicate(CEdge* other, CComponent* component) {
  // Takes over the uses, curve place and marks of an edge over the same two vertices, in either
  // direction; with other ends nothing is changed. The absorbed edge is not erased here:
  // InsertVertex, for one, removes and erases it after the call.
  if (other == nullptr || other == this || start_ == nullptr || end_ == nullptr) return;
  bool opposite = false;
  if (other->start_ == start_ && other->end_ == end_) {
    opposite = false;
  } else if (other->start_ == end_ && other->end_ == start_) {
    opposite = true;
  } else {
    return;
  }
  NotifyReferrers(other, kReferrerReplaced, this);
  // The joined edge stays hidden only if both were hidden, while the aux mark is kept if either
  // edge had it.
  if (!other->IsHiddenFlagSet()) SetHidden(false);
  if ((other->GetAuxFlags() & 1) != 0) SetAuxMark(true);
  NotifyChanged(true);

  if (CCurve* curve = other->curve_; curve != nullptr && curve == curve_) {
    curve->NotifyChanged(true);
    SetCurve(curve);
    // The curve's ends must be moved over before the other edge lets go of the curve, or the curve
    // would go on pointing at an edge about to be erased.
    if (curve->GetFirstEdge() == other) curve->SetFirstEdge(this);
    if (curve->GetLastEdge() == other) curve->SetLastEdge(this);
    other->NotifyChanged(true);
    NotifyReferrers(other, kReferrerCurveChanged, nullptr);
    other->curve_ = nullptr;
    other->curveDirection_ = 0;
    curve->Release();
    curve->Release();
  } else if (curve != nullptr) {
    other->DissolveCurve();
  }

  // The head of the other edge's ring is taken anew on each turn, as SetEdge moves it away. A use
  // keeps its walking direction: when the edges run opposite ways its reversed flag flips, so a
  // forward use (false) becomes reversed (true) and a reversed one becomes forward.
  for (int moved = 0; moved < kMaxRingWalk; ++moved) {
    CEdgeUse* use = other->firstUse_;
    if (use == nullptr || use->GetEdge() != other) break;
    use->SetEdge(this, opposite != use->IsReversed());
  }

  // The faces that now run along this edge twice.
  const int passes = GetUseCount();
  if (passes < 2) return;
  // One pair of uses of the same face is settled per pass, then the ring is read again, because
  // merging or splitting loops can remove uses and leave the old snapshot stale. A pass that finds
  // no such pair ends the work.
  for (int pass = 0; pass < passes; ++pass) {
    const std::vector<CEdgeUse*> ring = UsesOf(this);
    if (ring.size() < 2) return;
    bool handled = false;
    bool erased = false;
    for (size_t i = 0; !handled && i + 1 < ring.size(); ++i) {
      for (size_t j = i + 1; !handled && j < ring.size(); ++j) {
        CFace* face = ring[i]->GetFace();
        if (face == nullptr || face != ring[j]->GetFace()) continue;
        handled = true;
        // Uses in two loops of the face are joined into one loop; uses in one loop split it at
        // this edge. As handled is already set, the continue ends both searches.
        if (ring[i]->GetLoop() != ring[j]->GetLoop()) {
          face->MergeLoopsAtUses(ring[i], ring[j]);
          continue;
        }
        if (CLoop* loop = face->SplitLoopAtEdge(this)) {
          AddSplitFace(loop, face, component);
        } else {
          // The split gave no new loop, so the first loop left without uses is taken off the face.
          // The break matters, since the removal changes the list being indexed.
          for (int index = 0; index < face->GetLoopCount(); ++index) {
            CLoop* bare = face->GetLoopAt(index);
            if (bare == nullptr || bare->GetFirstEdgeUse() != nullptr) continue;
            face->RemoveLoop(bare, true);
            break;
          }
          // Without a component as parent and without uses, the edge erases itself. The erased
          // flag then makes the outer loop return before it touches this edge again.
          if (dynamic_cast<CComponent*>(GetParent()) == nullptr && firstUse_ == nullptr) {
            Erase();
            erased = true;
          }
        }
        if (face->GetEdgeCount() < 3 && component != nullptr) component->EraseEntity(face);
      }
    }
    if (!handled || erased) return;
  }
}

// --- erasing with healing ---------------------------------------------------

bool CEdge::EraseFromComponent(CComponent* component) { return EraseWithHealing(component, true, true); }

// Erases the edge after joining the two coplanar faces beside it, or splitting the face that runs
// along it twice. Returns false, with the edge still in place, when a face on a hidden layer still
// uses it; otherwise the edge leaves its curve and vertices and goes.
bool CEdge::EraseWithHealing(CComponent* component, bool checkOrientation, bool mergeCollinear) {
  NotifyChanged(true);
  if (curve_ != nullptr) curve_->NotifyChanged(true);

  CFace* first = nullptr;
  CFace* second = nullptr;
  if (GetCoplanarFacePair(first, second, checkOrientation)) {
    if (first == second) {
      AddSplitFace(first->SplitLoopAtEdge(this), first, component);
    } else if (!IsOnHiddenTag(first) && !IsOnHiddenTag(second)) {
      first->MergeWithFace(second, this);
      EraseFrom(second, component);
    }
  }
  RemoveInnerLoops();

  // Gathered after the healing, so these are the faces that still need this edge. The set holds a
  // face once even if it uses the edge twice, which keeps it from being erased twice.
  std::set<CFace*> faces;
  for (CEdgeUse* use : UsesOf(this))
    if (CFace* face = use->GetFace()) faces.insert(face);
  bool kept = false;
  CLayer* keptLayer = nullptr;
  for (CFace* face : faces) {
    if (!IsOnHiddenTag(face)) {
      EraseFrom(face, component);
      continue;
    }
    if (!kept) keptLayer = face->GetLayer();
    kept = true;
  }
  // A face on a hidden layer still needs its border, so the edge stays and takes the layer of the
  // first such face met.
  if (kept) {
    SetLayer(keptLayer);
    return false;
  }

  if (CCurve* curve = curve_) {
    // An end edge can leave the curve and the rest lives on, its ends found again from the
    // opposite end. An edge in the middle would cut the chain, so there the whole curve is
    // dissolved.
    if (curve->GetFirstEdge() == this || curve->GetLastEdge() == this) {
      CEdge* otherEnd = curve->GetFirstEdge() == this ? curve->GetLastEdge() : curve->GetFirstEdge();
      // Worked out before the Release below, since the curve may go with its last count. For a
      // curve of one edge both ends are this edge, so nothing survives.
      const bool survives = curve->GetEdgeCount() > 1 && otherEnd != nullptr && otherEnd != this;
      NotifyChanged(true);
      NotifyReferrers(this, kReferrerCurveChanged, nullptr);
      curve_ = nullptr;
      curveDirection_ = 0;
      curve->Release();
      if (survives) curve->RecomputeEnds(otherEnd);
    } else {
      DissolveCurve();
    }
  }

  for (PackedPointer<CVertex>* field : {&start_, &end_}) {
    CVertex* vertex = *field;
    if (vertex == nullptr) continue;
    if (component != nullptr) component->InvalidateBoundsUnlessInside(vertex->GetPosition());
    vertex->RemoveEdge(this, true);
    // Cleared first: the vertex may go, or join its edges, just below.
    *field = nullptr;
    // When both ends are the same vertex, clearing the second field here keeps the next turn from
    // using a vertex that may already be gone.
    if (end_ == vertex) end_ = nullptr;
    vertex->RemoveIfRedundant(component, mergeCollinear);
  }
  if (component != nullptr) return CDrawingElement::EraseFromComponent(component);
  Erase();
  return true;
}

// --- splitting --------------------------------------------------------------

CEdge* CEdge::SplitAtPoint(CVertex* v) {
  if (start_ == nullptr || end_ == nullptr || v == nullptr || v == start_ || v == end_) return nullptr;
  if (!CPoint3d::IsOnSegment(start_->GetPosition(), end_->GetPosition(), v->GetPosition(), kTolerance)) return nullptr;
  NotifyChanged(true);
  CEntity* parent = GetParent();
  const bool against = RunsAgainstCurve();
  CVertex* r = end_;
  r->RemoveEdge(this, false);
  end_ = v;
  v->AddEdge(this, false);
  auto* piece = new CEdge(v, r, false);
  if (CCurve* curve = curve_) {
    piece->SetCurve(curve);
    SetParent(curve, parent);
    curve->NotifyChanged(true);
    // Where the curve runs against the edge, the piece at the old end is the one the curve meets
    // first. For an edge A to B cut at V and a curve running B to A, the piece V to B becomes the
    // first edge; otherwise it may become the last.
    if (curve->GetFirstEdge() == this && against) curve->SetFirstEdge(piece);
    if (curve->GetLastEdge() == this && !against) curve->SetLastEdge(piece);
  }
  // The snapshot keeps the walk to the uses present before the split while new ones are put in for
  // the piece.
  for (CEdgeUse* use : UsesOf(this)) InsertUseForSplitEdge(use, piece);
  piece->CopyDisplayFlags(this);
  if (curve_ != nullptr) {
    std::vector<CCurve*> created;
    curve_->SplitDisconnected(created);
  }
  return piece;
}

// Bends the edge through v: unlike SplitAtPoint it does not ask that v lie on the edge. It adds
// the piece to the component itself and absorbs edges that already ran from v to either end.
CEdge* CEdge::InsertVertex(CVertex* v) {
  // A vertex at either end would leave an edge of no length.
  if (start_ == nullptr || end_ == nullptr || v == nullptr || v == start_ || v == end_) return nullptr;
  // Looked up before v joins this edge; afterwards the search could find this edge or the new
  // piece instead of the older duplicates.
  CEdge* p = v->FindEdgeTo(start_);
  CEdge* q = v->FindEdgeTo(end_);
  NotifyChanged(true);
  auto* component = dynamic_cast<CComponent*>(GetParent());
  const int32_t direction = GetCurveDirection();
  CVertex* r = end_;
  r->RemoveEdge(this, true);
  end_ = v;
  v->AddEdge(this, false);
  auto* piece = new CEdge(v, r, false);
  if (component != nullptr) component->AddEntity(piece);
  if (CCurve* curve = curve_) {
    piece->SetCurve(curve);
    SetParent(curve, component);
    curve->NotifyChanged(true);
    if (curve->GetFirstEdge() == this && direction == 2) curve->SetFirstEdge(piece);
    if (curve->GetLastEdge() == this && direction != 2) curve->SetLastEdge(piece);
  }
  for (CEdgeUse* use : UsesOf(this)) InsertUseForSplitEdge(use, piece);
  piece->CopyDisplayFlags(this);
  // The edge p spans the same vertices as this edge now does, and q the same as the piece, which
  // is what MergeDuplicate requires.
  for (auto [keeper, absorbed] : {std::pair<CEdge*, CEdge*>{this, p}, std::pair<CEdge*, CEdge*>{piece, q}}) {
    if (absorbed == nullptr || absorbed == keeper) continue;
    keeper->MergeDuplicate(absorbed, component);
    if (component != nullptr) component->RemoveEntity(absorbed);
    absorbed->Erase();
  }
  if (curve_ != nullptr) {
    std::vector<CCurve*> created;
    curve_->SplitDisconnected(created);
  }
  return piece;
}

// --- joining collinear edges ------------------------------------------------

bool CEdge::MergeCollinear(CEdge* other, CVertex* v, CComponent* component, bool mergeCollinearAtEnds) {
  // Joins two edges at a vertex that no third edge meets: with A to V and V to B, this edge
  // becomes A to B and the other goes. Whether straight edges lie on one line is not tested here,
  // so the caller must have settled it.
  if (other == nullptr || other == this) return false;
  if (v == nullptr) v = GetCommonVertex(other);
  if (v == nullptr || !UsesVertex(v) || !other->UsesVertex(v) || v->GetEdgeCount() != 2) return false;
  CVertex* far = other->GetOtherVertex(v);
  // Two edges over the same two vertices would leave one of no length.
  if (far == nullptr || far == GetOtherVertex(v)) return false;
  CCurve* mine = curve_;
  CCurve* theirs = other->curve_;
  // Edges with different curves join only when both are arcs of the same circle, and then the
  // other curve's edges move into this one. Two edges of one curve are refused, while two without
  // a curve go on.
  if (mine != theirs) {
    CArcCurve* a = GetArcCurve();
    CArcCurve* b = other->GetArcCurve();
    if (a == nullptr || b == nullptr || !a->GetArc().IsSameCircle(b->GetArc())) return false;
    std::vector<CEdge*> moving;
    theirs->GetEdges(moving);
    for (CEdge* edge : moving) {
      if (edge->curve_ != theirs) continue;
      edge->SetCurve(mine);
      theirs->Release();
    }
  } else if (mine != nullptr) {
    return false;
  }

  AdoptMaterialFrom(other);
  AdoptTagFrom(other);
  for (CEdgeUse* use : UsesOf(this))
    if (CFace* face = use->GetFace()) face->ResetBounds();

  NotifyChanged(true);
  v->RemoveEdge(this, true);
  far->AddEdge(this, false);
  if (start_ == v) {
    start_ = far;
  } else {
    end_ = far;
  }

  other->NotifyChanged(true);
  // The uses go first because EraseWithHealing erases the faces it still finds along an edge, and
  // these faces live on along the lengthened one.
  other->EraseUses();
  // The joined curve takes its ends from the chain as it now runs, without
  // the edge that is about to go: dissolving through it would undo the join.
  if (mine != nullptr && other->curve_ == mine) {
    NotifyReferrers(other, kReferrerCurveChanged, nullptr);
    other->curve_ = nullptr;
    other->curveDirection_ = 0;
    mine->Release();
    ResetCurveDirection();
    mine->RecomputeEnds(this);
    mine->RecomputeFromVertices(true, false);
  }
  other->EraseWithHealing(component, true, mergeCollinearAtEnds);
  return true;
}

// --- dividing ---------------------------------------------------------------

namespace {

// Cuts off one part at a time from the start, always splitting the remaining stretch. The list
// receives the new pieces but not the original edge, which keeps the first part.
void DivideStraight(CEdge* edge, int count, std::vector<CEdge*>& out) {
  const CPoint3d start = edge->GetStartVertex()->GetPosition();
  const CPoint3d end = edge->GetEndVertex()->GetPosition();
  auto* component = dynamic_cast<CComponent*>(edge->GetParent());
  CEdge* last = edge;
  for (int i = 1; i < count; ++i) {
    // Positions are weighted from the original ends, so rounding does not add up from cut to cut.
    // With 4 parts the cuts fall at 0.25, 0.5 and 0.75.
    const double t = static_cast<double>(i) / count;
    CPoint3d at;
    at.SetWeighted(1 - t, start, t, end);
    auto* vertex = new CVertex(at);
    CEdge* piece = last->SplitAtPoint(vertex);
    // A refused split leaves the new vertex joined to nothing, so it is deleted here. Pieces
    // already cut stay.
    if (piece == nullptr) {
      delete vertex;
      return;
    }
    if (component != nullptr) component->AddEntity(piece);
    out.push_back(piece);
    last = piece;
  }
}

// A loop that runs along the curve being rebuilt: the use before the run
// (null when the loop is the run) and whether it walks the curve backwards.
struct LoopAlongCurve {
  CLoop* loop = nullptr;
  CEdgeUse* before = nullptr;
  bool backward = false;
};

}  // namespace

// Divides a straight edge in place, but rebuilds an arc as that many smaller arcs. In the arc case
// the old edges, including the one passed in, are erased, and the list receives the new ones.
void CEdge::Divide(CEdge* edge, int count, std::vector<CEdge*>& out) {
  if (edge == nullptr || count < 2 || edge->start_ == nullptr || edge->end_ == nullptr) return;
  CArcCurve* arcCurve = edge->GetArcCurve();
  if (arcCurve == nullptr) {
    DivideStraight(edge, count, out);
    return;
  }
  // The last edge stands for the whole arc; a call with another of its edges does nothing.
  if (arcCurve->GetLastEdge() != edge) return;
  CEdge* firstEdge = arcCurve->GetFirstEdge();
  std::vector<CEdge*> edges;
  if (firstEdge == nullptr || arcCurve->GetEdges(edges) == 0) return;
  const std::unordered_set<CEdge*> curveEdges(edges.begin(), edges.end());

  // At most two loops may run along the curve.
  std::vector<LoopAlongCurve> loops;
  const std::vector<CEdgeUse*> firstUses = UsesOf(firstEdge);
  if (firstUses.size() > 2) return;
  CVertex* curveStart = firstEdge->GetCurveDirection() == 2 ? firstEdge->end_ : firstEdge->start_;
  for (CEdgeUse* use : firstUses) {
    LoopAlongCurve along;
    along.loop = use->GetLoop();
    if (along.loop == nullptr) continue;
    // The first edge's use starts at the curve's start when the loop walks the curve forwards, and
    // ends there when it walks backwards.
    along.backward = use->GetStartVertex() != curveStart;
    // Back from the first edge's use over the curve's uses to the use before
    // the run; once round the ring means the loop is the run.
    CEdgeUse* at = use;
    bool wholeLoop = true;
    for (size_t step = 0; step <= edges.size(); ++step) {
      CEdgeUse* previous = at->GetPrevious();
      if (previous == use) break;
      if (curveEdges.count(previous->GetEdge()) == 0) {
        along.before = previous;
        wholeLoop = false;
        break;
      }
      at = previous;
    }
    if (wholeLoop) along.before = nullptr;
    loops.push_back(along);
  }

  const mirova::geometry::CArc3d arc = arcCurve->GetArc();
  const double startAngle = arc.startAngle;
  const double endAngle = arc.endAngle;
  const bool closed = arc.IsClosed(true);
  CVertex* firstVertex = arcCurve->GetStartVertex();
  CVertex* lastVertex = edge->GetCurveDirection() == 2 ? edge->start_ : edge->end_;
  const CPoint3d firstPosition = firstVertex != nullptr ? firstVertex->GetPosition() : arc.GetStartPoint();
  const CPoint3d lastPosition = lastVertex != nullptr ? lastVertex->GetPosition() : arc.GetEndPoint();
  const int n = static_cast<int>(edges.size());
  // Rounds up so that each new arc gets at least one segment: 12 old edges in 5 parts give (12 +
  // 4) / 5 = 3 segments each, 15 together.
  const int segments = (n + count - 1) / count;
  const EdgeLook look(firstEdge);
  auto* component = dynamic_cast<CComponent*>(edge->GetParent());

  // The vertices that outlive the old edges (others meet them); only those
  // may be reused or put back.
  std::vector<CVertex*> vertices;
  arcCurve->GetVertices(vertices);
  std::vector<CVertex*> survivors;
  for (CVertex* vertex : vertices) {
    // A vertex counts as held as soon as one edge outside the curve meets it. The others may go
    // with the old edges and must not be used after the erasing below.
    bool held = false;
    for (int index = 0; !held && index < vertex->GetEdgeCount(); ++index)
      held = curveEdges.count(vertex->GetEdgeAt(index)) == 0;
    if (held && std::find(survivors.begin(), survivors.end(), vertex) == survivors.end()) survivors.push_back(vertex);
  }
  const bool firstSurvives = std::find(survivors.begin(), survivors.end(), firstVertex) != survivors.end();
  const bool lastSurvives = std::find(survivors.begin(), survivors.end(), lastVertex) != survivors.end();

  // The curve makes the new arcs after its edges have gone: one more count
  // keeps it until then, and without edges it copies no look of its own.
  arcCurve->NotifyChanged(true);
  arcCurve->AddEdgeCount();
  for (CEdge* old : edges) {
    if (component != nullptr) {
      component->EraseEntity(old);
    } else {
      old->Erase();
    }
  }
  arcCurve->SetFirstEdge(nullptr);
  arcCurve->SetLastEdge(nullptr);

  COctree local;
  COctree* octree = component != nullptr ? GetEntityOctree(component) : &local;
  for (CVertex* vertex : survivors) octree->Insert(vertex);

  std::vector<CEdge*> made;
  // A closed arc is given the full turn whatever its two angles differ by.
  const double sweep = closed ? mirova::geometry::kTwoPi : endAngle - startAngle;
  double h = startAngle;
  std::vector<CArcCurve*> arcs;
  for (int i = 1; i <= count; ++i) {
    // Computed from the start angle rather than added up, and handed on as the next arc's start,
    // so neighbours share the very same angle. A sweep of 90 degrees in 3 parts gives 0 to 30, 30
    // to 60 and 60 to 90.
    const double l = startAngle + i * (sweep / count);
    if (CArcCurve* sub = arcCurve->CreateSubArc(h, l, segments, component, octree)) {
      arcs.push_back(sub);
      std::vector<CEdge*> subEdges;
      sub->GetEdges(subEdges);
      made.insert(made.end(), subEdges.begin(), subEdges.end());
    }
    h = l;
  }
  if (!arcs.empty()) {
    CVertex* madeFirst = arcs.front()->GetStartVertex();
    if (firstSurvives && madeFirst != nullptr && madeFirst != firstVertex &&
        !madeFirst->GetPosition().IsWithin(firstPosition, kTolerance)) {
      if (CEdge* at = arcs.front()->GetFirstEdge()) at->ReplaceVertex(madeFirst, firstVertex);
    }
    CVertex* madeLast = arcs.back()->GetEndVertex();
    if (lastSurvives && madeLast != nullptr && madeLast != lastVertex &&
        !madeLast->GetPosition().IsWithin(lastPosition, kTolerance)) {
      if (CEdge* at = arcs.back()->GetLastEdge()) at->ReplaceVertex(madeLast, lastVertex);
    }
  }
  // Gives back the count added before the old edges were erased. The curve may go here, so it is
  // not used below.
  arcCurve->Release();
  for (CEdge* piece : made) look.ApplyTo(piece);
  out.insert(out.end(), made.begin(), made.end());

  // The loops run along the new edges where they ran along the old ones.
  for (const LoopAlongCurve& along : loops) {
    if (made.empty()) break;
    std::vector<CEdge*> order = made;
    if (along.backward) std::reverse(order.begin(), order.end());
    CVertex* at = along.backward ? order.front()->end_ : order.front()->start_;
    if (along.before != nullptr) at = along.before->GetEndVertex();
    CEdgeUse* after = along.before;
    for (CEdge* piece : order) {
      // A piece is reversed when it does not start where the walk stands. Walking A to B, B to C
      // backwards begins at C: the second piece starts at B, so it is reversed and the walk moves
      // to B, then likewise to A.
      const bool reversed = piece->start_ != at;
      after = new CEdgeUse(piece, reversed, after, along.loop);
      at = piece->GetOtherVertex(at);
    }
  }
  FreeEntityOctrees();
}
