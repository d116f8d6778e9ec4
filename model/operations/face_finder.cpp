/*
 * Finds the faces that an edge closes or cuts off from faces already there. FindFaces first cuts a
 * face along the chain of edges the seed belongs to, then, where that is not enough, walks round
 * loops in each plane the seed may share with a neighbouring edge. A closed walk ends as an
 * existing face, a new face or a split of an existing one, and the results are nested with
 * coplanar faces as holes. The path, its turn and its side counts are members shared by the
 * walking methods, so ResetWalk has to run before each walk. The results gather in foundFaces, and
 * the seed edge may be erased on the way, which is why it is tested again between steps.
 */
#include "model/operations/face_finder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <unordered_map>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/utils/feature_switches.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/design_cs.h"
#include "model/core/entity.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/operations/face_projection2d.h"
#include "model/operations/loop_neighbours.h"
#include "model/operations/topology_repairs.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace face_finder_detail {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

constexpr double kPi = std::numbers::pi;
// Directions whose turns agree this closely are equally good ways on.
constexpr double kTieTolerance = 1e-10;
// A chain longer than this runs round a damaged ring.
constexpr int kMaxChain = 1 << 22;

double Dot(const CUnitVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Dot(const CUnitVector3d& a, const CUnitVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The angle from `in` to `out`, negative when it turns clockwise about n.
double SignedTurn(const CUnitVector3d& in, const CUnitVector3d& out, const CUnitVector3d& n) {
  // The angle carries no side, so the cross product supplies it. With n = (0,0,1) and in =
  // (1,0,0), going on along (0,1,0) gives +pi/2 and along (0,-1,0) gives -pi/2.
  const double angle = in.AngleTo(out);
  return Dot(n, in.Cross(out)) < 0 ? -angle : angle;
}

// Tested on the absolute angle because the cross product of opposite directions is about zero,
// which leaves the sign of a half turn to rounding.
bool IsUTurn(double angle) { return std::abs(std::abs(angle) - kPi) <= kTolerance; }

const CPoint3d& PositionOf(const CVertex* vertex) { return vertex->GetPosition(); }

// Either orientation counts as coplanar here. Where the side matters, the caller compares the
// normals itself.
bool CoplanarWith(const CFace* face, const mirova::geometry::CPlane3d& plane) {
  return face != nullptr && face->GetPlane().IsEqual(plane, false, kTolerance);
}

// The face the entity is, or null.
CFace* AsFace(CEntity* entity) {
  return entity != nullptr && entity->GetType() == EntityType::kFace ? static_cast<CFace*>(entity) : nullptr;
}

// Some corner of the first face's outer loop lies strictly inside the outer
// loop of the second: corners on its boundary alone show nothing.
bool HasCornerInside(const FaceProjection2d& face, const FaceProjection2d& other) {
  const CLoop* outer = face.GetFace()->GetOuterLoop();
  const mirova::geometry::CPoint2d* run = face.GetLoopPoints(outer);
  // Without projected points for the loop there is no corner to test, and the answer is no.
  if (run == nullptr) return false;
  const int count = static_cast<int>(outer->GetEdgeUseCount());
  // The scan ends at the loop's edge count or at the end of the projection's point array,
  // whichever comes first, so it never reads past the points.
  for (int i = 0; i < count && run + i < face.GetPoints() + face.GetCount(); ++i)
    if (other.Classify2d(run[i], true) == FacePoint::kInside) return true;
  return false;
}

// A face that is not in the list leaves it unchanged; the order of the others is kept.
void RemoveFirst(std::vector<CFace*>& list, const CFace* face) {
  const auto at = std::find(list.begin(), list.end(), face);
  if (at != list.end()) list.erase(at);
}

}  // namespace face_finder_detail

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

// An edge from A to B in a reversed node is walked from B to A. AppendPathEdge compares this
// vertex with the walk end of the node before, so both getters must read the flag the same way.
CVertex* FaceFinderPathNode::GetWalkStart() const {
  return reversed ? edge->GetEndVertex() : edge->GetStartVertex();
}

CVertex* FaceFinderPathNode::GetWalkEnd() const {
  return reversed ? edge->GetStartVertex() : edge->GetEndVertex();
}

// The number of exceptions in flight is noted at construction, so the destructor can tell an
// exception thrown during this object's life from one that was already unwinding when it was
// built.
CFaceFinder::CFaceFinder(CComponent* component_)
    : exceptionsAtStart(std::uncaught_exceptions()), component(component_) {}

CFaceFinder::CFaceFinder(IEntityIterator* candidates_)
    : exceptionsAtStart(std::uncaught_exceptions()), candidates(candidates_) {}

CFaceFinder::~CFaceFinder() {
  // The path nodes are owned through raw pointers and go on every exit; the faces below are
  // touched only while an exception unwinds.
  FreePath();
  if (std::uncaught_exceptions() <= exceptionsAtStart) return;
  // Left by an exception before the caller took what the pass made: a piece
  // split off a face holds part of that face's area and its edges' uses, so
  // it joins the component rather than going; without a component nobody
  // can take it, and erasing frees it with its loops.
  for (size_t index = static_cast<size_t>(handedOver); index < foundFaces.size(); ++index) {
    CFace* face = foundFaces[index];
    // A face that is erased or already has a parent is settled. The scan starts at handedOver
    // because earlier entries belong to the caller.
    if (face == nullptr || face->IsErased() || face->GetParent() != nullptr) continue;
    if (component != nullptr) {
      component->AddEntity(face);
    } else {
      face->Erase();
    }
  }
}

// Clears the seed pointer so that FindFaces and FindNewFaces, which test it between steps, never
// use an erased edge.
void CFaceFinder::OnEntityErased(CEntity* entity) {
  if (entity != nullptr && entity == seedEdge) seedEdge = nullptr;
}

// True when a split was reported or a face was found. Nothing happens for a null edge, for a seed
// shorter than the tolerance, which gives no direction for a plane, or for one with an end where
// no other edge meets it, since such an edge closes no loop.
bool CFaceFinder::FindFaces(CEdge* edge, bool insideOnly_) {
  if (edge == nullptr) return false;
  insideOnly = insideOnly_;
  seedEdge = edge;
  CVertex* start = edge->GetStartVertex();
  CVertex* end = edge->GetEndVertex();
  if (start == nullptr || end == nullptr || start->GetEdgeCount() < 2 || end->GetEdgeCount() < 2) return false;
  // Positions are copied because the candidate planes are all built from the same two points.
  seedStart = start->GetPosition();
  seedEnd = end->GetPosition();
  if (seedStart.IsWithin(seedEnd, kTolerance)) return false;

  // Erasures made while recording is off never reach the undo listeners:
  // the seed edge is deleted at once and only its deletion notice tells.
  struct DeletionWatch : mirova::IObserver {
    explicit DeletionWatch(CFaceFinder* finder) : finder(finder) {
      CNotificationCenter::GetInstance().AddObserver(kEntityDeletedNotification, this);
    }
    ~DeletionWatch() override { CNotificationCenter::GetInstance().RemoveObserver(kEntityDeletedNotification, this); }
    void OnNotification(const char*, void* data) override {
      if (data != nullptr && data == finder->seedEdge) finder->seedEdge = nullptr;
    }
    CFaceFinder* finder;
  };
  CUndoManager* undo = g_activeUndoManager;
  if (undo != nullptr) undo->AddListener(this);
  bool split = false;
  {
    DeletionWatch watch(this);
    split = SplitFacesAlongChain(seedEdge);
    // After a split the walk is worth doing only if both ends have more than three edges. An edge
    // drawn from side to side across a face has three at each end, two halves of the side and
    // itself, and the split has dealt with both of its sides. A fourth edge may close a further
    // loop.
    if (seedEdge != nullptr &&
        (!split || (seedEdge->GetStartVertex()->GetEdgeCount() > 3 && seedEdge->GetEndVertex()->GetEdgeCount() > 3)))
      FindNewFaces();
  }
  if (undo != nullptr) undo->RemoveListener(this);
  return split || !foundFaces.empty();
}

// Follows the seed both ways through vertices of exactly two edges, to q before it and r behind
// it, and cuts the first face that has both ends on its boundary and the chain inside. With the
// seed as the middle one of three edges drawn across a face, n is 3 and q and r lie on the face's
// boundary.
bool CFaceFinder::SplitFacesAlongChain(CEdge* edge) {
  using namespace face_finder_detail;
  int n = 1;
  CEdge* first = edge;
  CEdge* last = edge;
  CVertex* q = edge->GetStartVertex();
  CVertex* r = edge->GetEndVertex();
  if (q == nullptr || r == nullptr) return false;
  // The test against r stops a closed ring after one round; the length limit stops a damaged one
  // that never comes back to r.
  while (q->GetEdgeCount() == 2 && q != r && n < kMaxChain) {
    CEdge* other = q->GetOtherEdge(first);
    CVertex* next = other != nullptr ? other->GetOtherVertex(q) : nullptr;
    if (next == nullptr) return false;
    first = other, q = next, ++n;
  }
  if (r->GetEdgeCount() == 2) {
    while (q != r && r->GetEdgeCount() == 2 && n < kMaxChain) {
      CEdge* other = r->GetOtherEdge(last);
      CVertex* next = other != nullptr ? other->GetOtherVertex(r) : nullptr;
      if (next == nullptr) return false;
      last = other, r = next, ++n;
    }
  }
  // A chain with a loose end closes no loop. The seed end on that side has at most two edges, so
  // answering true keeps FindFaces from starting a walk.
  if (q->GetEdgeCount() == 1 || r->GetEdgeCount() == 1) return true;
  // A chain that returns to its own start cuts no face from side to side. False leaves it to the
  // walk, which can close it as a loop.
  if (q == r) return false;

  // The chain's edges in order from q, and its inner vertices.
  std::vector<CEdge*> chain;
  std::vector<CVertex*> inner;
  chain.reserve(static_cast<size_t>(n));
  CVertex* at = q;
  // The search ran outwards from the seed in two directions; this pass lists the edges again in
  // one direction, from q to r, the order in which they are handed to the split.
  for (CEdge* e = first; e != nullptr && static_cast<int>(chain.size()) < n;) {
    chain.push_back(e);
    at = e->GetOtherVertex(at);
    if (e == last || at == nullptr) break;
    inner.push_back(at);
    e = at->GetOtherEdge(e);
  }
  // Both the number of edges and the last edge must agree with the search, otherwise the links are
  // inconsistent and nothing is cut.
  if (static_cast<int>(chain.size()) != n || chain.back() != last) return false;

  bool result = false;
  std::unique_ptr<CEnumLoop> loops(q->NewLoopEnumerator());
  // Stops after the first face the chain crosses, so one call cuts at most one face along it.
  for (CLoop* loop = nullptr; !result && loops->Next(loop);) {
    CFace* face = loop != nullptr ? loop->GetFace() : nullptr;
    if (face == nullptr) continue;
    CEdgeUse* u = r->FindEdgeUseOnFace(face);
    if (u == nullptr) continue;
    // A single edge the face already uses is one of its sides and not a cut through it.
    if (n == 1 && edge->HasFace(face)) continue;
    const FaceProjection2d projection(face);
    bool crosses = true;
    // Both ends lie on the boundary and say nothing, since a chord of a concave face may run
    // outside it. The midpoint decides for a single edge; for a longer chain every inner vertex
    // has to lie in the plane and strictly inside.
    if (n == 1) {
      crosses = projection.ClassifyPoint(edge->GetMidpoint()) == FacePoint::kInside;
    } else {
      for (const CVertex* vertex : inner) {
        if (!PositionOf(vertex).IsOnPlane(face->GetPlane()) ||
            projection.ClassifyPoint(PositionOf(vertex)) != FacePoint::kInside) {
          crosses = false;
          break;
        }
      }
    }
    if (!crosses) continue;
    // With both ends on one ring the chain divides that ring in two. With the ends on different
    // loops it joins them into one ring, which gives a separate piece only where that ring then
    // passes a vertex twice.
    if (u->GetLoop() == loop) {
      if (CFace* made = face->SplitByEdgeChain(n, chain.data(), loop)) AddFoundFace(made, false);
    } else {
      // Loops that touched at a corner already: the chain cuts off what lies
      // between them, and the joined ring passes that corner round it.
      CLoop* other = u->GetLoop();
      // The joined ring is looked up under the outer loop if either of the two is outer, otherwise
      // under the loop at q.
      CLoop* joined = !loop->IsOuter() && other->IsOuter() ? other : loop;
      // Each call cuts off one piece, so it is repeated until the ring has no pinch left to cut.
      if (face->BridgeLoops(q, first, loop, r, last, other))
        while (CFace* piece = SplitRingAtPinch(face, joined)) AddFoundFace(piece, false);
    }
    result = true;
  }
  return result;
}

// A ring passing one vertex twice either runs round a notch of what lies
// outside the face (the run between the two passes turns the other way),
// which is a face touching itself, or round two regions of the face that
// meet only there: an outer ring round two pieces, or a hole's ring round a
// piece caught between two holes that touch. The second kind is cut at the
// vertex, each region a face of its own.
CFace* CFaceFinder::SplitRingAtPinch(CFace* face, CLoop* loop) {
  using namespace face_finder_detail;
  if (face == nullptr || loop == nullptr || loop->GetFace() != face) return nullptr;
  const CUnitVector3d n = face->GetNormal();
  const CVector3d normal(n.x, n.y, n.z);
  std::vector<CEdgeUse*> uses;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    uses.push_back(use);
    return true;
  });
  const size_t count = uses.size();
  // The area on the ring's left of the run of uses from `from`, `length`
  // of them, round the ring.
  const auto runArea = [&](size_t from, size_t length) {
    // Sums signed triangles from the run's first vertex. Between two passes of one vertex the run
    // is closed, so the sum is its area: a unit square gives 1 when it runs counterclockwise about
    // the face normal and -1 when clockwise.
    const CPoint3d& o = uses[from]->GetStartVertex()->GetPosition();
    double area = 0.0;
    for (size_t k = 0; k < length; ++k) {
      const CEdgeUse* use = uses[(from + k) % count];
      const CVector3d a = use->GetStartVertex()->GetPosition() - o;
      const CVector3d b = use->GetEndVertex()->GetPosition() - o;
      area += 0.5 * Dot(n, a.Cross(b));
    }
    return area;
  };
  // Areas below this count as none, so that slivers do not become faces.
  const double least = kTolerance * kTolerance;
  std::unordered_map<const CVertex*, size_t> passed;
  for (size_t j = 0; j < count; ++j) {
    // Maps each vertex to the latest use that starts there. For a ring A B C A D E the second A is
    // met at j = 3 with i = 0: the run between is uses 0 to 2, the rest uses 3 to 5.
    const auto [at, first] = passed.try_emplace(uses[j]->GetStartVertex(), j);
    if (first) continue;
    const size_t i = at->second;
    // A third pass of the vertex is measured against the second one, even if this pair is not cut.
    at->second = j;
    const double between = runArea(i, j - i);
    const double rest = runArea(j, count - (j - i));
    // Which run stays with this loop: of an outer ring the larger region, of
    // a hole's ring the run round the hole.
    bool keepBetween = false;
    if (loop->IsOuter()) {
      // Both runs of an outer ring must go counterclockwise. A negative one is a notch, and
      // cutting there would make a face of what lies outside.
      if (between < least || rest < least) continue;
      keepBetween = between >= rest;
    } else if (between > least && rest < -least) {
      keepBetween = false;
    } else if (rest > least && between < -least) {
      keepBetween = true;
    } else {
      continue;
    }
    // The modulo finds the use before the first pass when that pass is use 0.
    CEdgeUse* intoFirst = uses[(i + count - 1) % count];
    CEdgeUse* intoSecond = uses[j - 1];
    // The uses that lead into the two passes exchange their successors, which closes both runs. In
    // the ring A B C A D E use 2 now leads to use 0 and use 5 to use 3.
    intoSecond->SetNext(uses[i]);
    uses[i]->SetPrevious(intoSecond);
    intoFirst->SetNext(uses[j]);
    uses[j]->SetPrevious(intoFirst);
    // The loop must start from a use on the run it keeps; its old first use may now belong to the
    // other ring.
    loop->SetFirstEdgeUse(keepBetween ? uses[i] : uses[j]);
    // The flag described the undivided ring, so it is cleared before it is worked out again for
    // the shorter one.
    loop->ClearConvexFlag();
    loop->UpdateConvexFlag(normal, false);
    auto* ring = new CLoop(keepBetween ? uses[j] : uses[i], nullptr);
    ring->UpdateConvexFlag(normal, false);
    auto* piece = new CFace(face->GetPlane(), ring);
    face->RecomputePlane(nullptr, true);
    piece->RecomputePlane(nullptr, true);
    face->MoveHolesOutside(piece);
    face->TransferRelationships(piece);
    piece->CopyDisplayFlags(face);
    NotifyReferrers(face, 4, piece);
    face->ResetBounds();
    // Returns after one cut because the list of uses no longer describes the ring; the caller asks
    // again.
    return piece;
  }
  return nullptr;
}

// Walks each candidate plane along the seed and, if that walk branched, once more against it,
// which looks for the loop on the seed's other side. Without a branch the second walk would only
// meet the same loop backwards. The count includes walks that came back to a face already there.
int CFaceFinder::FindNewFaces() {
  visitedEdges.clear();
  std::vector<Plane> planes;
  CollectCandidatePlanes(seedEdge, seedEdge->GetEndVertex(), planes);
  int count = 0;
  for (const Plane& plane : planes) {
    // An earlier walk may have led to the seed being erased, and without it no further plane can
    // be tried.
    if (seedEdge == nullptr) break;
    ResetWalk();
    // The walk sets out from the target itself along the seed, so reaching the target again closes
    // the loop.
    targetVertex = seedEdge->GetStartVertex();
    bool closed = false;
    if (WalkLoop(plane, seedEdge, targetVertex, closed) != nullptr) ++count;
    if (branched && seedEdge != nullptr) {
      ResetWalk();
      targetVertex = seedEdge->GetEndVertex();
      if (WalkLoop(plane, seedEdge, targetVertex, closed) != nullptr) ++count;
    }
  }
  return count;
}

// Collects the planes spanned by the seed and the far end of each edge at v. For a seed from
// (0,0,0) to (1,0,0) and a far end at (1,1,0) the cross product is (0,0,1), the plane z = 0. An
// edge in line with the seed spans no plane, so the search goes on from its far end. Answers how
// many planes were added, those from deeper calls included.
int CFaceFinder::CollectCandidatePlanes(CEdge* edge, CVertex* v, std::vector<Plane>& planes) {
  MarkVisited(edge);
  int added = 0;
  for (int index = 0; index < v->GetEdgeCount(); ++index) {
    CEdge* e = v->GetEdgeAt(index);
    // Edges already followed are skipped, which keeps the recursion from running in circles.
    if (e == nullptr || e == edge || e == seedEdge || visitedEdges.contains(e)) continue;
    CVertex* p = e->GetOtherVertex(v);
    // An edge that leads back to v, or to the seed's other end, gives no third point for a plane.
    if (p == nullptr || p == v || seedEdge->UsesVertex(p)) continue;
    const CUnitVector3d n((seedEnd - seedStart).Cross(p->GetPosition() - seedStart));
    if (n.IsValid()) {
      const Plane plane(seedStart, n);
      // Compared without regard to orientation, so far ends on both sides of the seed give one
      // plane and not two.
      const bool known = std::any_of(planes.begin(), planes.end(),
                                     [&](const Plane& at) { return at.IsEqual(plane, false, kTolerance); });
      if (!known) {
        planes.push_back(plane);
        ++added;
      }
      continue;
    }
    const CVertex* o = edge->GetOtherVertex(v);
    if (o == nullptr) continue;
    const CVector3d back = v->GetPosition() - o->GetPosition();
    const CVector3d on = p->GetPosition() - v->GetPosition();
    // Only an edge that continues forwards is followed; one that folds back over the line has a
    // negative product and is left out.
    if (back.x * on.x + back.y * on.y + back.z * on.z >= kTolerance) added += CollectCandidatePlanes(e, p, planes);
  }
  return added;
}

// The walk keeps its state in members, so without this a second walk would try to extend the old
// path and add to the old turn. The faces found so far stay.
void CFaceFinder::ResetWalk() {
  visitedEdges.clear();
  FreePath();
  totalTurn = 0.0;
  branched = false;
  closingUTurn = false;
  sameSideCount = 0;
  otherSideCount = 0;
}

void CFaceFinder::FreePath() { CutPathBack(nullptr); }

// Keeps the path up to and including the given node and deletes the rest; null deletes all of it.
// The side counts, the edge set and the length go back with each node, but the total turn does
// not: WalkLoop restores that from its branch record.
void CFaceFinder::CutPathBack(FaceFinderPathNode* keep) {
  FaceFinderPathNode* node = keep != nullptr ? keep->next : pathHead;
  if (keep != nullptr) {
    keep->next = nullptr;
  } else {
    pathHead = nullptr;
  }
  pathTail = keep;
  while (node != nullptr) {
    FaceFinderPathNode* next = node->next;
    // The comparison counts as 1 or 0, so a node is subtracted only on a side where it held a use.
    sameSideCount -= node->sameSideUse != nullptr;
    otherSideCount -= node->otherSideUse != nullptr;
    pathEdges.erase(node->edge);
    --pathLength;
    delete node;
    node = next;
  }
}

// Adds an edge at the tail only if it starts where the path ends, and answers false with the path
// unchanged otherwise. It does not look for an edge that is already on the path; WalkLoop asks
// IsOnPath when it leaves a branching vertex.
bool CFaceFinder::AppendPathEdge(CEdge* edge, bool reversed) {
  auto node = std::make_unique<FaceFinderPathNode>();
  node->edge = edge;
  node->reversed = reversed;
  if (pathTail != nullptr && node->GetWalkStart() != pathTail->GetWalkEnd()) return false;
  // From here the linked list owns the node, and CutPathBack deletes it. Until now a refusal freed
  // it by itself.
  FaceFinderPathNode* added = node.release();
  if (pathTail != nullptr) {
    pathTail->next = added;
  } else {
    pathHead = added;
  }
  pathTail = added;
  pathEdges.insert(added->edge);
  ++pathLength;
  return true;
}

bool CFaceFinder::IsOnPath(const CEdge* edge) const { return pathEdges.contains(const_cast<CEdge*>(edge)); }

// Notes for a path edge which coplanar faces lie on the side the walk encloses and which lie
// across. CloseWalk compares the counts kept here with the path length. The answer is the number
// of coplanar uses.
int CFaceFinder::ClassifyCoplanarUses(FaceFinderPathNode* node, const Plane& plane) {
  using namespace face_finder_detail;
  int count = 0;
  const CUnitVector3d n = plane.GetNormal();
  std::unique_ptr<CEnumEdgeUse> uses(node->edge->NewEdgeUseEnumerator());
  for (CEdgeUse* use = nullptr; uses->Next(use);) {
    const CFace* face = use != nullptr ? use->GetFace() : nullptr;
    if (!CoplanarWith(face, plane)) continue;
    ++count;
    // A use running with the walk, on a face whose normal agrees with the plane, lies on the same
    // side. Turning round either the use or the normal moves it to the other side, and turning
    // round both brings it back.
    const bool otherSide = (node->reversed == use->IsReversed()) == (Dot(n, face->GetNormal()) < 0);
    if (otherSide) {
      // Only the first use on each side is kept and counted, so the counts are of path edges and
      // cannot exceed the path length.
      if (node->otherSideUse == nullptr) {
        node->otherSideUse = use;
        ++otherSideCount;
      }
    } else if (node->sameSideUse == nullptr) {
      node->sameSideUse = use;
      ++sameSideCount;
    }
  }
  return count;
}

// Picks the edge that turns furthest counterclockwise, which keeps the walk close round the region
// on its left. Among turns of +90, 0 and -90 degrees it takes +90. The index passed in picks one
// of several equal turns, and on return it names the next one to try, or -1 when none is left.
CEdge* CFaceFinder::ChooseNextEdge(CEdge* incoming, CVertex* r, const Plane& plane, int& tieIndex) {
  using namespace face_finder_detail;
  if (r->GetEdgeCount() < 2) return nullptr;
  const CVertex* from = incoming->GetOtherVertex(r);
  if (from == nullptr) return nullptr;
  const CPoint3d& q = from->GetPosition();
  const CUnitVector3d n = plane.GetNormal();
  const CUnitVector3d in(q, r->GetPosition());
  double best = -kPi;
  double least = kPi;
  int ties = -1;
  CEdge* chosen = nullptr;
  for (int index = 0; index < r->GetEdgeCount(); ++index) {
    CEdge* e = r->GetEdgeAt(index);
    if (e == nullptr || e == incoming) continue;
    const CVertex* p = e->GetOtherVertex(r);
    // Skips edges that leave the plane and edges that end where the walk has just come from.
    if (p == nullptr || p == r || !p->GetPosition().IsOnPlane(plane) || p->GetPosition().IsWithin(q, kTolerance))
      continue;
    const CUnitVector3d out(r->GetPosition(), p->GetPosition());
    double d = in.AngleTo(out);
    if (IsUTurn(d)) continue;
    if (Dot(n, in.Cross(out)) < 0) d = -d;
    // With two equal turns and index 0 the first edge stays chosen and the index becomes 1. Called
    // again with 1 it takes the second edge and answers -1.
    if (ties >= 0 && std::abs(d - best) <= kTieTolerance) {
      ++ties;
      if (ties == tieIndex) chosen = e;
    } else if (d > best) {
      best = d;
      // A larger turn starts a new group, and ties counted for the smaller one no longer matter.
      ties = 0;
      chosen = e;
    }
    least = std::min(least, d);
  }
  // The turn is added here, so a caller that wants to take this step again has to put the total
  // back first.
  if (chosen != nullptr) totalTurn += best;
  // Marks that the vertex offered different directions. FindNewFaces then walks the other way too,
  // and CloseWalk refuses a clockwise loop.
  if (std::abs(best - least) > kTolerance) branched = true;
  tieIndex = tieIndex < ties ? tieIndex + 1 : -1;
  return chosen;
}

// Each branching vertex opens a step that may be taken again through the next
// equally turning edge when everything after it failed; the steps are kept on
// a stack of their own so that a long walk cannot exhaust the call stack.
CFace* CFaceFinder::WalkLoop(const Plane& plane, CEdge* edge, CVertex* from, bool& closed) {
  using namespace face_finder_detail;
  // What is needed to take a step again: the last path node to keep, the total turn before the
  // choice, the tie index, positive while an equal edge is untried, and the edge and vertex the
  // choice was made from.
  struct Branch {
    FaceFinderPathNode* mark;
    double turn;
    int tieIndex;
    CEdge* incoming;
    CVertex* at;
  };
  std::vector<Branch> branches;
  closed = false;
  const CUnitVector3d n = plane.GetNormal();
  for (;;) {
    // One stretch: along `edge` from `from`, through vertices of two edges,
    // up to the target or the next branching vertex.
    bool failed = false;
    CVertex* r = edge->GetOtherVertex(from);
    CVertex* prev = from;
    // The edge is reversed when the walk reaches its start vertex. Classification comes after the
    // append because it works on the new tail.
    if (r == nullptr || !AppendPathEdge(edge, r == edge->GetStartVertex())) {
      failed = true;
    } else {
      ClassifyCoplanarUses(pathTail, plane);
    }
    // A vertex of two edges leaves no choice, so the chain is followed here and its turns are
    // added directly. The stretch fails as soon as the chain leaves the plane.
    while (!failed && r != targetVertex && r->GetEdgeCount() == 2) {
      CEdge* e = r->GetOtherEdge(edge);
      CVertex* p = e != nullptr ? e->GetOtherVertex(r) : nullptr;
      if (p == nullptr || !p->GetPosition().IsOnPlane(plane) || !AppendPathEdge(e, p == e->GetStartVertex())) {
        failed = true;
        break;
      }
      ClassifyCoplanarUses(pathTail, plane);
      totalTurn += SignedTurn(CUnitVector3d(prev->GetPosition(), r->GetPosition()),
                              CUnitVector3d(r->GetPosition(), p->GetPosition()), n);
      edge = e, prev = r, r = p;
    }
    if (!failed && r == targetVertex) {
      CFace* result = CloseWalk(plane, prev, r, closed);
      // A closed loop ends the walk even when it gave no face. Only a loop CloseWalk refused sends
      // the walk back to try another edge.
      if (closed || result != nullptr) return result;
      failed = true;
    }
    if (!failed) {
      // The total is saved before ChooseNextEdge adds to it, and the same call moves the record's
      // tie index on.
      Branch branch{pathTail, totalTurn, 0, edge, r};
      CEdge* e = ChooseNextEdge(edge, r, plane, branch.tieIndex);
      // Edges stay marked when the path is cut back, so a way that has failed is not entered from
      // a branching vertex again.
      if (e != nullptr && MarkVisited(e) && !IsOnPath(e)) {
        branches.push_back(branch);
        edge = e, from = r;
        continue;
      }
    }
    // Back to the nearest branching vertex with an equally turning edge
    // still untried; the path and the turn go back to what they were there.
    bool resumed = false;
    while (!resumed && !branches.empty()) {
      Branch& branch = branches.back();
      if (branch.tieIndex > 0) {
        // Path and turn must both be back where they were before the choice is repeated, or the
        // failed stretch would still count in the turn and the side counts.
        CutPathBack(branch.mark);
        totalTurn = branch.turn;
        CEdge* e = ChooseNextEdge(branch.incoming, branch.at, plane, branch.tieIndex);
        if (e != nullptr && MarkVisited(e) && !IsOnPath(e)) {
          edge = e, from = branch.at;
          // The record stays on the stack, as more equal edges may be left at this vertex.
          resumed = true;
          continue;
        }
      }
      branches.pop_back();
    }
    if (!resumed) return nullptr;
  }
}

// Checks the closed path and decides what it stands for. Null with closed still false means the
// loop is refused; null with closed true means it was valid but gave no face.
CFace* CFaceFinder::CloseWalk(const Plane& plane, CVertex* prev, CVertex* r, bool& closed) {
  using namespace face_finder_detail;
  if (pathLength < 3) return nullptr;
  const CUnitVector3d n = plane.GetNormal();
  // Measures the area as a fan from the first vertex. For (0,0), (1,0), (0,1) the first pair of
  // walk ends gives 0.5, and the second adds nothing because it ends at the start. Only the size
  // is used, to refuse paths that fold flat; the direction comes from the turn.
  const CPoint3d& s0 = pathHead->GetWalkStart()->GetPosition();
  double area = 0.0;
  for (const FaceFinderPathNode* node = pathHead; node->next != nullptr; node = node->next) {
    const CVector3d a = node->GetWalkEnd()->GetPosition() - s0;
    const CVector3d b = node->next->GetWalkEnd()->GetPosition() - s0;
    area += 0.5 * Dot(n, a.Cross(b));
  }
  if (std::abs(area) < kTolerance * kTolerance) return nullptr;

  const CUnitVector3d out(prev->GetPosition(), r->GetPosition());
  CUnitVector3d first(pathHead->edge->GetStartVertex()->GetPosition(), pathHead->edge->GetEndVertex()->GetPosition());
  if (pathHead->reversed) first = -first;
  const double b = SignedTurn(out, first, n);
  // The turn from the last edge into the first completes the sum. A simple loop then totals one
  // full turn, four quarter turns for a square, whereas a figure of eight cancels out to zero and
  // is refused.
  totalTurn += b;
  // The last edge folds back along the first, so the loop starts with a spike that
  // MakeFaceFromPath has to deal with.
  if (IsUTurn(b)) closingUTurn = true;
  if (std::abs(std::abs(totalTurn) - 2 * kPi) > kTolerance) return nullptr;
  if (totalTurn < 0) {
    // Around the outside of a region the walk met a real branch: that is no
    // face. Without one the same loop simply ran clockwise.
    if (branched) return nullptr;
    ReversePath();
  }
  closed = true;

  // Read after a possible reversal, which exchanges the side counts. For a loop of four edges, 4
  // means every edge already has a coplanar face on the inner side, 0 means the region is new, and
  // 2 means the loop runs partly along a face.
  const int s = sameSideCount;
  const int c = pathLength;
  if (s >= c) {
    CFace* face = pathHead->sameSideUse->GetFace();
    // With no coplanar face across any edge, the existing face may lie inside or around others, so
    // its nesting is worked out again. It is returned but not added to the found faces.
    if (otherSideCount == 0) {
      if (candidates != nullptr) {
        ResolveContainment(face, candidates);
      } else if (component != nullptr) {
        ResolveContainmentInComponent(face, component);
      }
    }
    return face;
  }
  if (s <= 0) {
    CFace* face = MakeFaceFromPath(plane);
    return face != nullptr ? AddFoundFace(face, true) : nullptr;
  }
  return SplitAlongPath();
}

// Turns a clockwise loop into the counterclockwise one over the same edges: A to B to C to A
// becomes A to C to B to A, with the same start. What lay across the edges is now on the inner
// side, so the uses of each node and the two counts change places together.
void CFaceFinder::ReversePath() {
  totalTurn = -totalTurn;
  std::swap(sameSideCount, otherSideCount);
  FaceFinderPathNode* reversedHead = nullptr;
  pathTail = pathHead;
  for (FaceFinderPathNode* node = pathHead; node != nullptr;) {
    FaceFinderPathNode* next = node->next;
    node->next = reversedHead;
    node->reversed = !node->reversed;
    std::swap(node->sameSideUse, node->otherSideUse);
    reversedHead = node;
    node = next;
  }
  pathHead = reversedHead;
}

// The loop runs partly along an existing face: the stretch off the face
// splits it.
CFace* CFaceFinder::SplitAlongPath() {
  const int c = pathLength;
  CLoop* loop = nullptr;
  CFace* face = nullptr;
  FaceFinderPathNode* stop = nullptr;
  FaceFinderPathNode* node = pathHead;
  // One step past the tail comes back to the head, which may be where the
  // run along the face ends.
  for (int step = 0; step <= c && stop == nullptr; ++step) {
    if (node->sameSideUse != nullptr) {
      loop = node->sameSideUse->GetLoop();
      face = node->sameSideUse->GetFace();
    } else if (loop != nullptr) {
      stop = node;
    }
    node = node->next != nullptr ? node->next : pathHead;
  }
  // Only a stretch that leaves from the face's outer loop is used for a split.
  if (stop == nullptr || face == nullptr || face->GetOuterLoop() != loop) return nullptr;
  std::vector<CEdge*> edges;
  node = stop;
  // Collects the stretch across the end of the path, if need be; the size limit keeps it to one
  // round.
  while (node->sameSideUse == nullptr && static_cast<int>(edges.size()) < c) {
    edges.push_back(node->edge);
    node = node->next != nullptr ? node->next : pathHead;
  }
  // The stretch has to come back to the face it left, otherwise it does not cross that face.
  if (node->sameSideUse == nullptr || node->sameSideUse->GetFace() != face) return nullptr;
  CFace* made = face->SplitByEdgeChain(static_cast<int>(edges.size()), edges.data(), loop);
  if (made == nullptr) return nullptr;
  // The piece took the holes that lie in it from the face it was cut from,
  // and it shares edges with that face and with any face whose hole that
  // face filled: it is nested already and is not nested again. Faces found
  // after it still are, whatever order their edges come in.
  return AddFoundFace(made, false, false);
}

// Builds a loop from the path's edges and a face on it, or answers null for fewer than three edges
// or when a spike cannot be removed. Orientation comes last, since it goes by the normal of the
// finished plane.
CFace* CFaceFinder::MakeFaceFromPath(const Plane& plane) {
  if (pathLength < 3) return nullptr;
  const CUnitVector3d n = plane.GetNormal();
  const CVector3d normal(n.x, n.y, n.z);
  auto* loop = new CLoop;
  CEdgeUse* previous = nullptr;
  for (const FaceFinderPathNode* node = pathHead; node != nullptr; node = node->next)
    previous = new CEdgeUse(node->edge, node->reversed, previous, loop);
  loop->UpdateConvexFlag(normal, false);
  if (!loop->IsCounterClockwise(normal)) loop->Reverse();
  auto* face = new CFace(plane, loop);
  face->RecomputePlane(nullptr, true);
  // Spikes are dealt with only when the walk closed on a U-turn and no candidate list was given.
  // If that fails the face is erased and not handed on.
  if (closingUTurn && candidates == nullptr && !RemoveLoopSpikes(face, component)) {
    face->Erase();
    return nullptr;
  }
  OrientNewFace(face);
  return face;
}

// Nests a face and records it. Under insideOnly a checked face that no other face took as a hole
// is erased, and the answer is null, so callers must go on with the returned pointer.
CFace* CFaceFinder::AddFoundFace(CFace* face, bool checkInside, bool nest) {
  int count = 0;
  if (nest) {
    if (candidates != nullptr) {
      count = ResolveContainment(face, candidates);
    } else if (component != nullptr) {
      count = ResolveContainmentInComponent(face, component);
    }
  }
  // Without nesting the count stays 0, which is why the caller that turns nesting off does not ask
  // for the check.
  if (checkInside && insideOnly && count == 0) {
    face->Erase();
    return nullptr;
  }
  foundFaces.push_back(face);
  return face;
}

// Answers the faces of the iterator first and then, if asked for, those found in this pass. The
// iterator is asked again on each call, so it has to go on answering false once it has run out.
CFace* CFaceFinder::NextCandidate(IEntityIterator* it) {
  using namespace face_finder_detail;
  if (it != nullptr) {
    for (CEntity* entity = nullptr; it->Next(entity);)
      if (CFace* face = AsFace(entity)) return face;
  }
  if (alsoExamineFoundFaces && foundIndex < foundFaces.size()) return foundFaces[foundIndex++];
  return nullptr;
}

// Settles how a face lies among the coplanar candidates: faces inside it become its holes, and it
// becomes a hole of faces around it. Answers how many faces took it as a hole. Candidates are only
// collected during the iteration, and loops are changed after it.
int CFaceFinder::ResolveContainment(CFace* face, IEntityIterator* it) {
  using namespace face_finder_detail;
  if (face == nullptr || face->GetOuterLoop() == nullptr) return 0;
  // The same iterator serves one found face after another, so each search starts it again.
  if (it != nullptr) it->Reset();
  FaceProjection2d projection(face);
  const CPlane3d plane = face->GetPlane();
  const CBoundingBox3d bounds = face->GetCachedBounds();
  foundIndex = 0;

  std::vector<CFace*> inside;
  std::vector<CFace*> containing;
  for (CFace* other = NextCandidate(it); other != nullptr; other = NextCandidate(it)) {
    // The bounding boxes rule out most distant faces before the costlier projection is built.
    if (other == face || !other->GetCachedBounds().IntersectsWithin(bounds, kTolerance)) continue;
    const CLoop* first = other->GetOuterLoop();
    if (first == nullptr || first->GetFirstEdgeUse() == nullptr) continue;
    // Faces that share an edge lie next to each other and are not nested.
    if (!CoplanarWith(other, plane) || face->FindCommonEdge(other) != nullptr) continue;
    const FaceProjection2d theirs(other);
    int code = projection.ClassifyOverlap(theirs, false);
    // A touching or partial answer is not settled yet, so the question is put a second time with
    // the flag set.
    if (code == FaceOverlap::kTouching || code == FaceOverlap::kPartly) code = projection.ClassifyOverlap(theirs, true);
    if (code == FaceOverlap::kTouching) {
      // Faces that meet only at corners: the corners on the other's boundary
      // say nothing, the rest decide. Left undecided, a face drawn inside
      // another from one of its corners would lie on it.
      const int placement = projection.ClassifyOtherLoop(theirs, first, false);
      if (placement == LoopPlacement::kInside) code = FaceOverlap::kOtherInside;
      if (placement == LoopPlacement::kEncloses && HasCornerInside(projection, theirs)) code = FaceOverlap::kInsideOther;
    }
    if (code == FaceOverlap::kOtherInside) {
      inside.push_back(other);
    } else if (code == FaceOverlap::kInsideOther) {
      containing.push_back(other);
    }
  }

  // The new face takes its direction from a face around it, or else from one inside it. This comes
  // before the loops are exchanged, and the projection is renewed because it was made from the
  // unturned face.
  const CFace* model = !containing.empty() ? containing.front() : !inside.empty() ? inside.front() : nullptr;
  if (model != nullptr && Dot(face->GetNormal(), model->GetNormal()) < 0) {
    face->Reverse();
    projection.Recompute();
  }
  FilterNestedFaces(face, inside, containing);

  int holes = 0;
  for (CFace* other : inside) {
    face->AddInnerLoop(other->GetOuterLoop());
    // Materials are taken over only when a single face lies inside and none around, and only for a
    // side that has none yet.
    if (containing.empty() && inside.size() == 1) {
      if (face->GetBackMaterial() == nullptr && other->GetBackMaterial() != nullptr)
        face->SetBackMaterial(other->GetBackMaterial());
      if (face->GetMaterial() == nullptr && other->GetMaterial() != nullptr) face->SetMaterial(other->GetMaterial());
    }
    ++holes;
  }
  // The holes just added change what counts as inside the face, and the loop below classifies
  // against that.
  if (!containing.empty() && !inside.empty()) projection.Recompute();

  int count = 0;
  for (CFace* other : containing) {
    // The inner loops are copied first because removing or moving one changes the list being
    // indexed.
    std::vector<CLoop*> innerLoops;
    for (int index = 0; index < other->GetLoopCount(); ++index)
      if (CLoop* loop = other->GetLoopAt(index); loop != nullptr && !loop->IsOuter()) innerLoops.push_back(loop);
    bool inHole = false;
    if (!innerLoops.empty()) {
      FaceProjection2d theirs(other);
      for (CLoop* loop : innerLoops) {
        const int placement = projection.ClassifyOtherLoop(theirs, loop, true);
        if (placement == LoopPlacement::kInside) {
          // A hole with a face in it is only taken from the surrounding face. An empty one moves
          // to the new face, so it has to outlive its removal.
          if (loop->FindFillingFace() != nullptr) {
            other->RemoveLoop(loop, true);
          } else {
            other->RemoveLoop(loop, false);
            face->AddInnerLoop(loop);
            ++holes;
            projection.Recompute();
          }
          // The surrounding face has lost a loop, and the next hole must be judged without it.
          theirs.Recompute();
        } else if (placement == LoopPlacement::kEncloses) {
          // The new face lies in a hole of this one and covers none of its area, so no further
          // hole is cut for it.
          inHole = true;
        }
      }
    }
    if (!inHole) {
      other->AddInnerLoop(face->GetOuterLoop());
      ++count;
    }
  }
  // Only two or more holes can touch each other.
  if (holes > 1) face->MergeTouchingLoops();
  return count;
}

int CFaceFinder::ResolveContainmentInComponent(CFace* face, CComponent* holder) {
  if (holder == nullptr) return 0;
  OrderedSetIterator<CDrawingElement*> walk(&holder->GetEntityList());
  return ResolveContainment(face, &walk);
}

// The candidate list goes before the component, as in CloseWalk and AddFoundFace; with neither
// there is nothing to nest in.
int CFaceFinder::ResolveContainmentDefault(CFace* face) {
  if (candidates != nullptr) return ResolveContainment(face, candidates);
  if (component != nullptr) return ResolveContainmentInComponent(face, component);
  return 0;
}

// Reduces both lists to direct neighbours in the nesting, so that a face is not cut out twice at
// different depths.
void CFaceFinder::FilterNestedFaces(CFace* face, std::vector<CFace*>& inside, std::vector<CFace*>& containing) {
  using namespace face_finder_detail;
  if (inside.size() >= 2) {
    // Faces filling holes of other inside faces lie deeper. An outer loop
    // has no filling face of its own: asked, the search answers a face next
    // to it along its first edge, which then dropped out and was left
    // overlapping the new face.
    std::vector<CFace*> filling;
    for (const CFace* other : inside)
      for (int index = 0; index < other->GetLoopCount(); ++index)
        if (const CLoop* loop = other->GetLoopAt(index); loop != nullptr && !loop->IsOuter())
          if (CFace* filler = loop->FindFillingFace()) filling.push_back(filler);
    // Removed in a second pass, so the list is not changed while it is being read.
    for (const CFace* filler : filling) RemoveFirst(inside, filler);
    // Counted again, since the removals may leave fewer than two faces to compare.
    if (inside.size() >= 2) {
      std::vector<std::unique_ptr<FaceProjection2d>> projections;
      for (CFace* other : inside) projections.push_back(std::make_unique<FaceProjection2d>(other));
      std::vector<bool> marked(inside.size(), false);
      for (size_t i = 0; i < inside.size(); ++i) {
        for (size_t j = i + 1; j < inside.size(); ++j) {
          const int code = projections[i]->ClassifyOverlap(*projections[j], true);
          // In a nest of three, A around B around C, B and C are marked and only A stays as a hole
          // of the new face.
          if (code == FaceOverlap::kOtherInside) marked[j] = true;
          if (code == FaceOverlap::kInsideOther) marked[i] = true;
        }
      }
      std::vector<CFace*> kept;
      for (size_t i = 0; i < inside.size(); ++i)
        if (!marked[i]) kept.push_back(inside[i]);
      inside.swap(kept);
    }
  }
  // When one containing face fills a hole of another, the owner of that hole is the more distant
  // one and is dropped.
  if (containing.size() >= 2) {
    std::vector<CFace*> owners;
    for (const CFace* other : containing)
      if (const CLoop* hole = other->FindFilledHole(); hole != nullptr && hole->GetFace() != nullptr)
        owners.push_back(hole->GetFace());
    for (const CFace* owner : owners) RemoveFirst(containing, owner);
  }
  if (containing.empty()) return;
  const FaceProjection2d projection(face);
  for (size_t index = 0; index < containing.size() && !inside.empty();) {
    CFace* other = containing[index];
    // A face with a single loop has no hole that the new face or an inner one could lie in.
    if (other->GetLoopCount() <= 1) {
      ++index;
      continue;
    }
    const FaceProjection2d theirs(other);
    if (theirs.ClassifyOverlap(projection, false) == FaceOverlap::kDisjoint) {
      // The index stays, as the next face has moved into this place.
      containing.erase(containing.begin() + static_cast<std::ptrdiff_t>(index));
      continue;
    }
    std::erase_if(inside, [&](CFace* h) { return theirs.ClassifyOverlapWithFace(h) == FaceOverlap::kDisjoint; });
    ++index;
  }
}

// Chooses the side the face looks to from the strongest evidence at hand: a coplanar neighbour,
// then a neighbour across an edge of two uses, then the sum of all neighbouring normals. Without
// neighbours the view or the plane z = 0 decides. False means nothing decided and the normal stays
// as it was.
bool CFaceFinder::OrientNewFace(CFace* face) {
  using namespace face_finder_detail;
  if (face == nullptr) return false;
  const CUnitVector3d n = face->GetNormal();
  const LoopNeighbours neighbours(face->GetOuterLoop());
  std::vector<const NeighbourPair*> pairs;
  for (const std::unique_ptr<NeighbourPair>& pair : neighbours.pairs)
    if (pair->partner != nullptr && pair->partner->GetFace() != nullptr) pairs.push_back(pair.get());

  if (pairs.empty()) {
    CVellomarModel* model = component != nullptr ? component->GetModel() : nullptr;
    if (hasView && model != nullptr && FeatureSwitches::IsEnabled("SmartFaceDirections")) {
      // The normal is judged in the model's own axes, so a face level in turned axes still counts
      // as level.
      CUnitVector3d m = n;
      if (const CDesignCS* axes = model->GetDesignAxes()) axes->GetTransform().Inverse().TransformUnitVector(m);
      if (m.IsParallelTo(CUnitVector3d(0, 0, 1))) {
        // A level face ends up looking along the positive z direction of those axes, whatever the
        // view.
        if (m.z < 0) face->Reverse();
      } else {
        const CVector3d v = useEyePoint ? face->GetCachedBounds().GetCenter() - eyePoint : viewDirection;
        // The vector runs from the eye to the face, so a positive product means the front looks
        // away. With v = (0,10,0) and n = (0,1,0) the product is 10 and the face is turned towards
        // the eye.
        if (Dot(n, v) > 0) face->Reverse();
      }
      return true;
    }
    if (face->GetPlane().IsEqual(CPlane3d(0, 0, 1, 0), false, kTolerance)) {
      // In this plane the front is turned to look down.
      if (n == CUnitVector3d(0, 0, 1)) face->Reverse();
      return true;
    }
    return false;
  }

  for (const NeighbourPair* pair : pairs) {
    if (!pair->coplanar) continue;
    // Faces in one plane share one direction, and the first coplanar neighbour settles it.
    if (n != pair->partner->GetFace()->GetNormal()) face->Reverse();
    return true;
  }
  for (const NeighbourPair* pair : pairs) {
    if (pair->use->GetEdge()->GetUseCount() != 2) continue;
    const CUnitVector3d other = pair->partner->GetFace()->GetNormal();
    if (n == other) return true;
    // Two faces that agree in direction run along their common edge in opposite senses. Equal
    // senses, or opposite normals, mean this one has to be turned.
    if (n == -other || pair->use->IsReversed() == pair->partner->IsReversed()) face->Reverse();
    return true;
  }
  CVector3d sum;
  for (const NeighbourPair* pair : pairs) {
    const CUnitVector3d other = pair->partner->GetFace()->GetNormal();
    sum += CVector3d(other.x, other.y, other.z);
  }
  // Neighbours that look different ways are weighed together: normals (0,0,1) and (1,0,0) against
  // n = (0,0,-1) give -1, and the face is turned. A sum at right angles to n leaves it alone.
  if (Dot(n, sum) < 0) face->Reverse();
  return true;
}
