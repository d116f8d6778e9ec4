/*
 * Joins the entities of an input set to the geometry of a component near them: crossing edges are
 * cut, coincident vertices and doubled edges folded together, overlapping coplanar faces resolved,
 * new faces looked for and instances glued to faces. Merge can run all these passes, while
 * MergeWithinSet stops after vertices, edges, curves and planes. Order matters: the vertex merge
 * fills mergedVertices_, from which MergeEdges derives edgesToCheck_ for the face passes. Erasures
 * happen throughout, and OnEntityErased takes the erased entity out of the shared containers, so
 * passes that erase walk copies and look entries up again before use.
 */
#include "model/operations/merge_controller.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "common/geometry/plane3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/prefs/preferences.h"
#include "common/geometry/xyz_math.h"
#include "common/utils/mfc/object.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/relationship.h"
#include "model/operations/face_finder.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/element_box_octree.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/octree.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

namespace merge_controller_detail {

// One value for the whole process. It starts with the same default that
// ReadIntersectEdgesPreference falls back to; Merge does not read it but takes the choice as an
// argument.
bool g_intersectEdges = true;

// Both ends within the tolerance inside both segments.
constexpr int kCrossingInsideBoth =
    mirova::geometry::kMeetsFirstInside | mirova::geometry::kMeetsSecondInside;

CEdge* AsEdge(CEntity* entity) {
  // The type test makes the static cast valid. Null and entities of other types both give null, so
  // callers can filter a mixed set with this one call.
  return entity != nullptr && entity->GetType() == EntityType::kEdge ? static_cast<CEdge*>(entity) : nullptr;
}

CDrawingElement* AsElement(CEntity* entity) { return mirova::mfc::DynamicDowncast<CDrawingElement>(entity); }

bool IsInstanceType(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Nulls the last entry equal to the item, searching from the back.
template <class T>
void NullLast(std::vector<T*>& list, const CEntity* item) {
  // The entry is nulled, not removed, because the lists are walked by index and the loop list runs
  // parallel to a face list: removal would shift everything behind it. Stopping at the first hit
  // is enough, since the edges, loops and crossing vertices kept in these lists are each listed
  // once.
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i] == item) {
      list[i] = nullptr;
      return;
    }
  }
}

// The distinct loops that run along the edge, in ring order.
std::vector<CLoop*> LoopsOfEdge(const CEdge* edge) {
  // An edge can be used twice by one loop, so repeats are dropped. RemoveDegenerateLoops and the
  // watch lists count on a loop being listed once.
  std::vector<CLoop*> loops;
  std::unique_ptr<CEnumLoop> around(edge->NewLoopEnumerator());
  for (CLoop* loop = nullptr; around->Next(loop);)
    if (loop != nullptr && std::find(loops.begin(), loops.end(), loop) == loops.end()) loops.push_back(loop);
  return loops;
}

std::vector<CEdgeUse*> UsesOfEdge(const CEdge* edge) {
  // A copy of the ring, so that callers can go on after a merge has taken uses off the edge, and
  // can compare an older copy with a new one.
  std::vector<CEdgeUse*> uses;
  std::unique_ptr<CEnumEdgeUse> ring(edge->NewEdgeUseEnumerator());
  for (CEdgeUse* use = nullptr; ring->Next(use);)
    if (use != nullptr) uses.push_back(use);
  return uses;
}

// The class replaces the previous one; the solid operations clear it again,
// so it is a working mark without undo records.
void SetFaceClass(CFace* face, int faceClass) {
  face->SetTransientBits(DisplayFlag::kSolidOperation, false);
  face->SetTransientBits((static_cast<uint32_t>(faceClass) << 7) & DisplayFlag::kSolidOperation, true);
}

// The margin lets a box query find vertices that lie just beside the edge, and gives an edge
// parallel to an axis a box with some thickness.
CBoundingBox3d GrownBounds(CDrawingElement* element) {
  CBoundingBox3d box = element->GetBounds();
  box.Grow(kTolerance);
  return box;
}

}  // namespace merge_controller_detail

bool GetIntersectEdgesPreference() { return merge_controller_detail::g_intersectEdges; }

void SetIntersectEdgesPreference(bool on) { merge_controller_detail::g_intersectEdges = on; }

void ReadIntersectEdgesPreference(const mirova::prefs::IPreferences& preferences) {
  // A missing entry counts as true, so intersecting is on unless it was switched off.
  SetIntersectEdgesPreference(preferences.GetBool(u"Preferences", u"IntersectEdges", true));
}

CMergeController::CMergeController(CComponent* component, CEntitySet* inputSet)
    : component_(component), inputSet_(inputSet) {}

// A cancelled merge leaves its unused crossing vertices behind; nothing else
// would ever free them.
CMergeController::~CMergeController() { EraseUnusedCrossingVertices(); }

void CMergeController::SetProgress(IMergeProgress* progress, double scale) {
  progress_ = progress;
  progressScale_ = scale;
}

void CMergeController::ReportProgress(double percent, int count) {
  // Percent is this pass's share of the whole and count the number of steps it will make. With a
  // scale of 1, 30 percent over 50 steps gives 30 / (50 * 100) = 0.006 a step, which adds up to
  // 0.3. A count of zero is skipped, as it would divide by zero.
  if (progress_ != nullptr && count > 0) progress_->SetStepSize(percent * progressScale_ / (count * 100.0));
}

void CMergeController::StepProgress() {
  if (progress_ == nullptr) return;
  // A cancel leaves the whole merge as a thrown int, so the caller of Merge or MergeWithinSet has
  // to catch it. Whatever must be undone on the way out, such as open list guards and the finder
  // queue, therefore hangs on destructors. Without a progress object nothing is thrown from here.
  if (progress_->IsCancelled()) throw -1;
  progress_->Step();
}

// Lends two parallel lists: faces[i] is the face of loops[i]. While they are lent, OnEntityErased
// writes nulls into them, so the lender must take them back with nulls before the lists go out of
// scope.
void CMergeController::SetLoopWatchLists(std::vector<CLoop*>* loops, std::vector<CFace*>* faces) {
  loopWatch_ = loops;
  faceWatch_ = faces;
}

void CMergeController::RemoveCandidate(CDrawingElement* element) { candidates_.Remove(element); }

// Has to run for every erasure during a merge, because the passes test membership in these
// containers to learn whether a pointer may still be used. The entity is still intact here: its
// type is read and it is cast.
void CMergeController::OnEntityErased(CEntity* entity) {
  using namespace merge_controller_detail;
  if (entity == nullptr) return;
  if (inputSet_ != nullptr) inputSet_->Remove(entity);
  // Read once, before the branches: drawing elements share the removal from the candidates, while
  // loops and vertices are not drawing elements and are tracked in lists of their own.
  const int type = entity->GetType();
  if (CDrawingElement* element = AsElement(entity)) {
    candidates_.Remove(element);
    if (type == EntityType::kEdge) {
      edgesToCheck_.erase(static_cast<CEdge*>(entity));
      NullLast(finderQueue_, entity);
    } else if (type == EntityType::kFace && faceWatch_ != nullptr) {
      // A face stands beside each of its loops: every entry goes.
      std::replace(faceWatch_->begin(), faceWatch_->end(), static_cast<CFace*>(entity), static_cast<CFace*>(nullptr));
    }
  } else if (type == EntityType::kLoop) {
    if (loopWatch_ != nullptr) NullLast(*loopWatch_, entity);
  } else if (type == EntityType::kVertex) {
    mergedVertices_.erase(static_cast<CVertex*>(entity));
    NullLast(crossingVertices_, entity);
  }
}

void CMergeController::OnContentsCleared(CVellomarModel* /*model*/) {
  if (inputSet_ != nullptr) inputSet_->Clear();
  mergedVertices_.clear();
  // The vertices are forgotten, not erased. Otherwise the destructor would call Erase on vertices
  // that went with the contents.
  crossingVertices_.clear();
}

// --- the two entries ------------------------------------------------------

void CMergeController::CollectInputBounds(bool expandFaces) {
  using namespace merge_controller_detail;
  // Drops lists that may still be lent from earlier, since the merge about to start must not write
  // into them.
  loopWatch_ = nullptr;
  faceWatch_ = nullptr;
  inputBounds_ = CBoundingBox3d();
  // Gathered apart because the input set is being iterated; inserting into it here would change it
  // under the loop. The edges join it after the walk.
  CEntitySet faceEdges;
  for (CEntity* entity : *inputSet_) {
    if (entity == nullptr) continue;
    if (CDrawingElement* element = AsElement(entity)) {
      element->ExtendBounds(inputBounds_);
      // Without expandFaces a face adds only its own bounds. With it, every edge at a corner
      // widens the box too: a face lying at z = 0 with an edge rising from one corner to z = 5
      // draws in candidates up to that height.
      if (!expandFaces || entity->GetType() != EntityType::kFace) continue;
      // Edges that only touch the face's corners take part as well.
      std::unique_ptr<CEnumVertex> corners(static_cast<CFace*>(entity)->NewVertexEnumerator());
      CVertex* corner = nullptr;
      while (corners->Next(corner)) {
        std::unique_ptr<CEnumEdge> around(corner->NewEdgeEnumerator());
        CEdge* edge = nullptr;
        while (around->Next(edge)) {
          edge->ExtendBounds(inputBounds_);
          faceEdges.Insert(edge);
        }
      }
    } else if (entity->GetType() == EntityType::kVertex) {
      inputBounds_.Add(static_cast<CVertex*>(entity)->GetPosition());
    }
  }
  inputSet_->InsertAll(faceEdges);
  // Elements that only touch the input, or miss it by less than the tolerance, still pass the
  // bounds test in CollectCandidates.
  inputBounds_.Grow(kTolerance);
}

void CMergeController::CollectCandidates() {
  // The caller holds the component's list open; this walk is a second one.
  OrderedSetGuard<CDrawingElement*> walk(&component_->GetEntityList());
  CDrawingElement* element = nullptr;
  while (walk.Next(element)) {
    if (element == nullptr) continue;
    const CBoundingBox3d bounds = element->GetBounds();
    if (!bounds.Intersects(inputBounds_)) continue;
    candidates_.Insert(element);
    // The union of the candidates' bounds becomes the extent of the octree in IntersectEdges and
    // the yardstick there for what counts as a long edge.
    candidateBounds_.Add(bounds);
  }
}

bool CMergeController::Merge(bool glueInstances, bool faceFinderFlag, bool intersectEdges,
                             CComponentInstance* extraExcluded) {
  using namespace merge_controller_detail;
  if (component_ == nullptr || inputSet_ == nullptr) return false;
  // Bounds come first, since CollectCandidates filters by them, and candidates come before any
  // crossing or merging, since those passes look only at the candidates and the input set.
  CollectInputBounds(true);
  // Held until the end, also when a cancel leaves: erasures meanwhile only
  // mark the component's records.
  OrderedSetGuard<CDrawingElement*> listOpen(&component_->GetEntityList());
  CollectCandidates();

  // Only creates loose vertices at the crossings. The cutting itself is done by MergeVertices, so
  // this call has to come before it.
  if (intersectEdges) IntersectEdges();

  std::vector<CComponentInstance*> instances;
  if (glueInstances)
    for (CEntity* entity : *inputSet_)
      if (entity != nullptr && IsInstanceType(entity->GetType())) instances.push_back(static_cast<CComponentInstance*>(entity));

  // Only when something merged are there edges to fold and faces to refit. The order inside is
  // fixed: folding edges settles which edges meet at a vertex, which decides the curve splits, and
  // the planes must be refitted before MergeFacesAtEdge compares them.
  if (MergeVertices(false)) {
    MergeEdges();
    SplitCurvesAtJunctions();
    RefitFacePlanes();
    // A copy, because merging faces may erase edges and the erasure notice then changes
    // edgesToCheck_. The lookup before each call skips edges that are gone.
    const std::vector<CEdge*> check(edgesToCheck_.begin(), edgesToCheck_.end());
    for (CEdge* edge : check)
      if (edgesToCheck_.count(edge) != 0) MergeFacesAtEdge(edge);
  } else {
    SplitCurvesAtJunctions();
  }
  CleanInnerLoops();
  const bool facesFound = findFaces_ && FindFaces(faceFinderFlag);
  const bool glued = !instances.empty() && Glue(instances, extraExcluded);

  // The earlier pass covered only edges at merged vertices. This one takes every input edge, and
  // runs after FindFaces so that faces just added along those edges are compared too.
  if (intersectEdges) {
    std::vector<CEdge*> inputEdges;
    for (CEntity* entity : *inputSet_)
      if (CEdge* edge = AsEdge(entity)) inputEdges.push_back(edge);
    // An edge erased by an earlier call has left the input set.
    for (CEdge* edge : inputEdges)
      if (inputSet_->Contains(edge)) MergeFacesAtEdge(edge);
  }
  listOpen.Release();
  // The set of merged vertices is tested instead of the result of MergeVertices. It also holds
  // vertices at which edges were cut, not only the survivors of a fold.
  return facesFound || !mergedVertices_.empty() || glued;
}

// The reduced merge: no crossings, no face search, no gluing and no merging of coplanar faces.
// Input faces do not pull in the edges at their corners, and vertices found on an edge are moved
// exactly onto it.
bool CMergeController::MergeWithinSet() {
  if (component_ == nullptr || inputSet_ == nullptr) return false;
  CollectInputBounds(false);
  OrderedSetGuard<CDrawingElement*> listOpen(&component_->GetEntityList());
  CollectCandidates();
  const bool merged = MergeVertices(true);
  if (merged) {
    MergeEdges();
    SplitCurvesAtJunctions();
    RefitFacePlanes();
  } else {
    SplitCurvesAtJunctions();
  }
  listOpen.Release();
  return merged;
}

// --- crossings ---------------------------------------------------------------

bool CMergeController::IntersectEdges() {
  using namespace merge_controller_detail;
  ElementBoxOctree boxes(candidateBounds_);
  candidates_.ForEach([&](CDrawingElement* element) {
    if (AsEdge(element) != nullptr) boxes.Insert(element);
  });
  // A third of each extent, multiplied in pairs, gives a ninth of the candidates' area in each of
  // the three axis planes. An edge whose box covers more than that in one of them counts as long.
  const double ex = candidateBounds_.GetExtent(0) / 3;
  const double ey = candidateBounds_.GetExtent(1) / 3;
  const double ez = candidateBounds_.GetExtent(2) / 3;
  const double axy = ex * ey;
  const double axz = ex * ez;
  const double ayz = ey * ez;

  std::set<CDrawingElement*> done;
  std::vector<CVertex*> made;
  std::vector<CEntity*> inputs;
  // A copy, since the set receives the new vertices at the end. They are also held back until all
  // edges have been tested.
  inputSet_->ToVector(inputs);
  for (CEntity* entity : inputs) {
    CEdge* p = AsEdge(entity);
    if (p == nullptr) continue;
    // Entered before the search, so an edge is not tested against itself, and a pair of two input
    // edges is tested once instead of giving two vertices at the same point.
    done.insert(p);
    const CVertex* ps = p->GetStartVertex();
    const CVertex* pe = p->GetEndVertex();
    if (ps == nullptr || pe == nullptr) continue;
    const CBoundingBox3d b = GrownBounds(p);
    const double bx = b.GetExtent(0);
    const double by = b.GetExtent(1);
    const double bz = b.GetExtent(2);
    std::set<CDrawingElement*> near;
    // With candidates filling 30 x 30 x 30 the limit is 10 * 10 = 100. A diagonal edge with a 20 x
    // 20 face to its box reaches 400 and is searched in pieces. An edge of length 30 along an axis
    // has a box that is nearly flat in two directions, stays far below 100 and keeps its single
    // box, which already hugs it.
    if (by * bx > axy || bz * bx > axz || bz * by > ayz) {
      // A long edge asks in three short boxes along itself, so that the
      // answer holds only edges near the edge.
      const CPoint3d s = ps->GetPosition();
      const CVector3d d = (pe->GetPosition() - s) / 3;
      for (int k = 0; k < 3; ++k) {
        CBoundingBox3d piece;
        piece.Add(s + d * k);
        piece.Add(s + d * (k + 1));
        piece.Grow(kTolerance);
        boxes.CollectIntersecting(piece, near);
      }
    } else {
      boxes.CollectIntersecting(b, near);
    }
    for (CDrawingElement* other : near) {
      if (done.count(other) != 0) continue;
      CEdge* k = AsEdge(other);
      if (k == nullptr || k->GetStartVertex() == nullptr || k->GetEndVertex() == nullptr) continue;
      CPoint3d at;
      const int code = mirova::geometry::IntersectSegments3d(at, ps->GetPosition(), pe->GetPosition(),
                                                             k->GetStartVertex()->GetPosition(),
                                                             k->GetEndVertex()->GetPosition());
      // Only a crossing inside both edges needs a new vertex. Where an end of one edge lies on the
      // other, that end is already a vertex, and the cut is left to SplitAtIndexedVertices.
      if (code == kCrossingInsideBoth) made.push_back(new CVertex(at));
    }
  }
  for (CVertex* vertex : made) {
    inputSet_->Insert(vertex);
    crossingVertices_.push_back(vertex);
  }
  return !made.empty();
}

// --- coincident vertices and vertices on edges ------------------------------

bool CMergeController::MergeIntoIndexed(COctree& octree, CVertex* v) {
  if (v == nullptr) return false;
  CVertex* s = octree.Insert(v);
  if (s == nullptr || s == v) return false;
  // v is gone after this (at once while undo is not recorded).
  CVertex::MergeVertex(s, v);
  mergedVertices_.insert(s);
  return true;
}

// Works in two rounds over the candidates. The first indexes every end and folds coincident ones;
// the second cuts edges at indexed vertices lying on them. The second needs the complete index, so
// the rounds cannot be joined into one.
bool CMergeController::MergeVertices(bool snapToEdges) {
  using namespace merge_controller_detail;
  COctree octree;
  bool merged = false;
  {
    OrderedSetGuard<CDrawingElement*> walk(&candidates_);
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) {
      CEdge* edge = AsEdge(element);
      if (edge == nullptr) continue;
      // The end is read after the start merged: the edge then names the survivor.
      merged |= MergeIntoIndexed(octree, edge->GetStartVertex());
      merged |= MergeIntoIndexed(octree, edge->GetEndVertex());
    }
    // Comes after the candidates' own ends, so that an input vertex, crossing vertices included,
    // folds into a vertex that an edge already uses, and not the other way round.
    merged |= MergeSetVertices(octree);

    if (progress_ != nullptr) {
      // This pass takes 70 of the 100 percent; FindFaces takes the other 30. The count is that of
      // the whole component and is kept at 1 or more to avoid dividing by zero.
      const int n = std::max(component_->Count(), 1);
      progress_->SetStepSize(progressScale_ * 70 / (n * 100.0));
    }
    // The same walk again: the pieces that splits append are reached too.
    walk.Reset();
    while (walk.Next(element)) {
      StepProgress();
      if (CEdge* edge = AsEdge(element)) merged |= SplitAtIndexedVertices(octree, edge, snapToEdges);
    }
  }
  // With undo recorded this erases the indexed vertices left without edges.
  octree.Clear(true);
  // Only now is it known which crossing vertices gained edges through the cuts. Erasing them
  // earlier would take away the points to cut at.
  EraseUnusedCrossingVertices();
  return merged;
}

bool CMergeController::SplitAtIndexedVertices(COctree& octree, CEdge* edge, bool snapToEdges) {
  std::vector<CVertex*> listed;
  // The edge's own two ends are indexed and lie in its box, so a third vertex is the least that
  // could call for a cut.
  if (octree.CollectInBox(merge_controller_detail::GrownBounds(edge), listed) < 3) return false;
  const CVertex* start = edge->GetStartVertex();
  if (start == nullptr || edge->GetEndVertex() == nullptr) return false;
  const CPoint3d p0 = start->GetPosition();
  CVector3d dir = edge->GetEndVertex()->GetPosition() - p0;
  double len = 0;
  // An edge without length has no direction to measure along, and is left for MergeEdges to
  // remove.
  if (!dir.Normalize(&len)) return false;
  bool merged = false;
  for (CVertex* w : listed) {
    if (w == edge->GetStartVertex() || w == edge->GetEndVertex()) continue;
    const CVector3d q = w->GetPosition() - p0;
    const CVector3d off = dir.Cross(q);
    // With dir of unit length, the length of the cross product is the distance of w from the
    // edge's line. The squares are compared, which saves the root.
    if (off.x * off.x + off.y * off.y + off.z * off.z >= kTolerance * kTolerance) continue;
    const double t = dir.x * q.x + dir.y * q.y + dir.z * q.z;
    // t is the distance from the start along the edge. Vertices within the tolerance of either end
    // are left out, so no cut makes a piece shorter than that.
    if (t < kTolerance || t > len - kTolerance) continue;
    if (snapToEdges) w->SetPosition(p0 + dir * t);
    CEdge* piece = edge->InsertVertex(w);
    mergedVertices_.insert(w);
    if (piece == nullptr) continue;
    // The new piece inherits membership in the input, so later passes treat both halves of an
    // input edge alike.
    if (inputSet_->Contains(edge)) inputSet_->Insert(piece);
    candidates_.Insert(piece);
    // The edge keeps the part from its start to w, so direction and length are taken anew. Take an
    // edge from 0 to 10 with vertices at 4 and 7: cut at 4, it ends there, and 7 is now beyond its
    // length and skipped. The piece from 4 to 10 was appended to the candidates, where the walk in
    // MergeVertices reaches it and cuts it at 7.
    dir = w->GetPosition() - p0;
    if (!dir.Normalize(&len)) break;
    merged = true;
  }
  return merged;
}

bool CMergeController::MergeSetVertices(COctree& octree) {
  using namespace merge_controller_detail;
  // Works on a snapshot because each fold may erase a vertex, and the erasure notice then removes
  // it from the input set.
  std::vector<CEntity*> snapshot;
  inputSet_->ToVector(snapshot);
  bool merged = false;
  for (CEntity* p : snapshot) {
    // A member erased by an earlier merge has left the set (and may be gone).
    if (!inputSet_->Contains(p) || p == nullptr) continue;
    const int type = p->GetType();
    if (type == EntityType::kVertex) {
      merged |= MergeIntoIndexed(octree, static_cast<CVertex*>(p));
    } else if (type == EntityType::kEdge) {
      auto* edge = static_cast<CEdge*>(p);
      merged |= MergeIntoIndexed(octree, edge->GetStartVertex());
      merged |= MergeIntoIndexed(octree, edge->GetEndVertex());
    }
  }
  return merged;
}

void CMergeController::EraseUnusedCrossingVertices() {
  // Erased ones were nulled by their notices.
  const std::vector<CVertex*> made = std::exchange(crossingVertices_, {});
  for (CVertex* vertex : made)
    if (vertex != nullptr && !vertex->HasEdges()) vertex->Erase();
}

// --- the passes that follow the vertex merge ------------------------------

void CMergeController::CollectEdgesOfMergedVertices() {
  // Rebuilt from nothing out of the surviving vertices. From then on the set shrinks as edges are
  // erased, and membership in it means that an edge still exists.
  edgesToCheck_.clear();
  for (CVertex* vertex : mergedVertices_)
    for (int index = 0; index < vertex->GetEdgeCount(); ++index)
      if (CEdge* edge = vertex->GetEdgeAt(index)) edgesToCheck_.insert(edge);
}

// First removes edges whose ends fell together, then repairs the curves that lost an end edge,
// then folds edges that join the same two vertices. Collapsed edges have to go first, so that the
// folding sees only edges with two distinct ends.
void CMergeController::MergeEdges() {
  using namespace merge_controller_detail;
  CollectEdgesOfMergedVertices();

  // Edges that collapsed onto one point go. An end edge taken out of its
  // curve leaves the curve without ends until they are found again below.
  std::vector<CEdge*> curved;
  const std::vector<CEdge*> collapsing(edgesToCheck_.begin(), edgesToCheck_.end());
  for (CEdge* q : collapsing) {
    // Erased meanwhile: the erasure notice took it out of the set.
    if (edgesToCheck_.count(q) == 0) continue;
    CVertex* start = q->GetStartVertex();
    CVertex* end = q->GetEndVertex();
    if (start == nullptr || end == nullptr) continue;
    if (start == end || start->GetPosition().IsWithin(end->GetPosition(), kTolerance)) {
      // Asked before the edge is erased, since afterwards it can no longer lead to the loops that
      // lost a side.
      std::vector<CLoop*> loops = LoopsOfEdge(q);
      inputSet_->Remove(q);
      CCurve* curve = q->GetCurve();
      if (curve != nullptr && curve->GetEdgeCount() > 1) {
        // Must be known before q leaves the curve. A curve with q as its only edge is not touched
        // here; otherwise other edges still hold it, and it can be used after the release.
        const bool atEnd = curve->GetFirstEdge() == q || curve->GetLastEdge() == q;
        q->SetCurve(nullptr);
        curve->Release();
        if (atEnd) curve->SetFirstEdge(nullptr);
      }
      component_->EraseEntity(q);
      edgesToCheck_.erase(q);
      candidates_.Remove(q);
      RemoveDegenerateLoops(loops);
    } else if (CCurve* curve = q->GetCurve()) {
      // One remaining edge for each curve is enough, as RecomputeEnds needs just some edge of the
      // curve to start from.
      if (std::none_of(curved.begin(), curved.end(), [&](const CEdge* e) { return e->GetCurve() == curve; }))
        curved.push_back(q);
    }
  }
  for (CEdge* edge : curved) {
    // Only collapsing edges were erased above; the listed ones are still here.
    if (edgesToCheck_.count(edge) == 0) continue;
    CCurve* curve = edge->GetCurve();
    // A missing first edge is the mark set above when an end edge was taken out. Curves that kept
    // both ends are passed over.
    if (curve != nullptr && curve->GetFirstEdge() == nullptr) curve->RecomputeEnds(edge);
  }

  // Edges joining the same two vertices: each folds into the first other
  // edge between them.
  const std::vector<CEdge*> doubled(edgesToCheck_.begin(), edgesToCheck_.end());
  for (CEdge* b : doubled) {
    if (edgesToCheck_.count(b) == 0) continue;
    CVertex* u = b->GetStartVertex();
    CVertex* x = b->GetEndVertex();
    if (u == nullptr || x == nullptr || u == x) continue;
    CEdge* w = nullptr;
    for (int index = 0; index < u->GetEdgeCount() && w == nullptr; ++index) {
      CEdge* other = u->GetEdgeAt(index);
      // The first match in the vertex's list survives and b goes. With three edges between the
      // same vertices, one is folded at each turn until a single one is left.
      if (other != nullptr && other != b && other->GetOtherVertex(u) == x) w = other;
    }
    if (w == nullptr) continue;

    if (CCurve* curve = b->GetCurve()) {
      // An edge belongs to one curve at most. If both edges have one, b's curve is dissolved; if
      // only b has one, w takes b's place in it, also as first or last edge, so that the curve
      // stays unbroken.
      if (w->GetCurve() != nullptr) {
        b->DissolveCurve();
      } else {
        // w joins the curve before b leaves it, so the curve still has a holder when b's reference
        // is released and it can be used in the lines after.
        w->SetCurve(curve);
        b->SetCurve(nullptr);
        curve->Release();
        if (curve->GetFirstEdge() == b) curve->SetFirstEdge(w);
        if (curve->GetLastEdge() == b) curve->SetLastEdge(w);
        curve->RecomputeFromVertices(true, false);
      }
    }

    // Loops and faces of the survivor as they are before the fold. Bordering the doubled edge,
    // they are the ones that may be left with too few sides.
    std::vector<CLoop*> loops = LoopsOfEdge(w);
    std::vector<CFace*> faces;
    for (CLoop* loop : loops) faces.push_back(loop->GetFace());
    {
      // Loops and faces the merge erases are nulled in the lists meanwhile.
      struct Lend {
        CMergeController* controller;
        ~Lend() { controller->SetLoopWatchLists(nullptr, nullptr); }
      } lend{this};
      SetLoopWatchLists(&loops, &faces);
      w->MergeDuplicate(b, component_);
    }
    // The survivor is at the same merged vertex as b; an erased one has left
    // the set (and may be deleted).
    if (edgesToCheck_.count(w) == 0) continue;

    // The survivor is soft (and smooth) or hidden only when both were.
    if (!b->IsSoft()) {
      w->SetFlagBit3(false);
      w->SetSmooth(false);
    }
    if (!b->IsHiddenFlagSet()) w->SetHidden(false);

    inputSet_->Remove(b);
    component_->EraseEntity(b);
    edgesToCheck_.erase(b);
    candidates_.Remove(b);

    // The fold may have erased a loop or moved it out of the face noted before. Such entries are
    // nulled, so that only loops still belonging to their face are examined.
    for (size_t index = 0; index < loops.size(); ++index)
      if (loops[index] == nullptr || faces[index] == nullptr || !faces[index]->HasLoop(loops[index]))
        loops[index] = nullptr;
    RemoveDegenerateLoops(loops);
  }
}

// Removes loops left with fewer than three edge uses. A triangle that lost a side has two and
// goes; a quadrilateral has three left and stays. A bad outer loop takes its whole face along, a
// bad inner loop only itself. The bounds of every face looked at are reset, since its outline may
// have changed.
void CMergeController::RemoveDegenerateLoops(std::vector<CLoop*>& loops) {
  for (size_t i = 0; i < loops.size(); ++i) {
    CLoop* loop = loops[i];
    if (loop == nullptr) continue;
    CFace* face = loop->GetFace();
    if (face != nullptr) face->ResetBounds();
    if (face == nullptr || (loop->GetFirstEdgeUse() != nullptr && loop->GetEdgeUseCount() >= 3)) continue;
    if (loop == face->GetOuterLoop()) {
      // Every loop of the face goes with it: none of them may be looked at
      // again (without undo recording they are deleted at once).
      for (size_t j = i + 1; j < loops.size(); ++j)
        if (loops[j] != nullptr && (loops[j] == loop || face->HasLoop(loops[j]))) loops[j] = nullptr;
      inputSet_->Remove(face);
      component_->EraseEntity(face);
    } else {
      for (size_t j = i + 1; j < loops.size(); ++j)
        if (loops[j] == loop) loops[j] = nullptr;
      face->RemoveLoop(loop, true);
    }
  }
}

// Splits the curve at v if another edge really branches off there. True means that the curve was
// divided and its pieces were queued, so the caller's list of its vertices is out of date.
bool SplitCurveAtJunction(CCurve* curve, CVertex* v, std::vector<CCurve*>& work) {
  if (curve == nullptr || v == nullptr || v->GetEdgeCount() <= 2) return false;
  // Two edges at v are taken to be the curve's own, and the rest count as branches until shown to
  // be ignorable. With four edges there are two branches; if one of them has flag bit 3 set, one
  // remains and the curve is split. With three edges, the extra one ignorable, none remains and
  // the curve goes through.
  int branches = v->GetEdgeCount() - 2;
  CEdge* first = nullptr;
  CEdge* second = nullptr;
  for (int index = v->GetEdgeCount() - 1; index >= 0; --index) {
    CEdge* edge = v->GetEdgeAt(index);
    if (edge == nullptr) continue;
    if (edge->GetCurve() == curve) {
      if (first == nullptr) {
        first = edge;
      } else if (second == nullptr) {
        second = edge;
      }
      continue;
    }
    bool ignorable = edge->GetFlagBit3();
    if (!ignorable && edge->GetUseCount() <= 2 && edge->GetCurve() == nullptr) {
      // An edge that only connects to another curve there.
      const CVertex* other = edge->GetOtherVertex(v);
      CEdge* a = nullptr;
      CEdge* b = nullptr;
      ignorable = other != nullptr && other->GetCurveEdgePair(a, b) && a->GetCurve() != curve;
    }
    if (ignorable) --branches;
  }
  // Both curve edges are needed, so an end of an open curve, where only one of them arrives, is
  // not split.
  if (branches <= 0 || first == nullptr || second == nullptr) return false;
  curve->SplitAt(v, first, second);
  CCurve* one = first->GetCurve();
  CCurve* two = second->GetCurve();
  // Both sides still in one curve means that nothing was divided. Reporting a split would queue
  // the same curve again without progress.
  if (one == two) return false;
  for (CCurve* piece : {one, two})
    if (piece != nullptr && std::find(work.begin(), work.end(), piece) == work.end()) work.push_back(piece);
  return true;
}

void CMergeController::SplitCurvesAtJunctions() {
  using namespace merge_controller_detail;
  // Starts with the curves of all edges meeting at the candidates' ends, not just the candidates'
  // own curves, because a new edge can form a junction on a curve that is not a candidate itself.
  std::vector<CCurve*> work;
  {
    OrderedSetGuard<CDrawingElement*> walk(&candidates_);
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) {
      const CEdge* candidate = AsEdge(element);
      if (candidate == nullptr) continue;
      for (const CVertex* v : {candidate->GetStartVertex(), candidate->GetEndVertex()}) {
        if (v == nullptr) continue;
        for (int index = 0; index < v->GetEdgeCount(); ++index) {
          const CEdge* edge = v->GetEdgeAt(index);
          CCurve* curve = edge != nullptr ? edge->GetCurve() : nullptr;
          if (curve != nullptr && std::find(work.begin(), work.end(), curve) == work.end()) work.push_back(curve);
        }
      }
    }
  }
  // Every split makes one more curve out of the same edges, so this ends.
  while (!work.empty()) {
    CCurve* curve = work.back();
    work.pop_back();
    std::vector<CVertex*> vertices;
    if (curve->GetVertices(vertices) < 2) continue;
    // Vertex 0 has no curve edge before it, so the search starts at 1. It stops at the first
    // split, since the remaining vertices now belong to the queued pieces, which are examined in
    // their own turn.
    for (size_t i = 1; i < vertices.size(); ++i)
      if (SplitCurveAtJunction(curve, vertices[i], work)) break;
  }
}

// Folding moves a face's corner onto the surviving vertex, and snapping moves vertices too, so
// stored planes may no longer fit. A face with several merged corners is refitted once for each of
// them.
void CMergeController::RefitFacePlanes() {
  for (CVertex* vertex : mergedVertices_) {
    std::unique_ptr<CEnumFace> faces(vertex->NewFaceEnumerator());
    for (CFace* face = nullptr; faces->Next(face);)
      if (face != nullptr) face->RecomputePlane(nullptr, true);
  }
}

// --- coplanar faces -------------------------------------------------------------

bool CMergeController::MergeFacesAtEdge(CEdge* edge) {
  using namespace merge_controller_detail;
  if (edge == nullptr || edge->GetUseCount() < 2) return false;
  std::vector<CEdgeUse*> slots = UsesOfEdge(edge);
  bool merged = false;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] == nullptr) continue;
    CFace* fi = slots[i]->GetFace();
    if (fi == nullptr) continue;
    for (size_t j = i + 1; j < slots.size() && slots[i] != nullptr; ++j) {
      if (slots[j] == nullptr) continue;
      CFace* fj = slots[j]->GetFace();
      if (fj == nullptr || fj == fi) continue;
      if (!fi->GetPlane().IsEqual(fj->GetPlane(), false, kTolerance)) continue;
      // On the same side of the edge: the faces overlap.
      const bool sameWay = slots[i]->IsReversed() == slots[j]->IsReversed();
      const bool opposite = mirova::geometry::detail::Dot(fi->GetNormal(), fj->GetNormal()) < 0;
      if (sameWay == opposite) continue;
      // An input face is examined second: the face it covers goes.
      merged |= inputSet_->Contains(fi) ? MergeFacePair(slots[j], slots[i]) : MergeFacePair(slots[i], slots[j]);
      // Uses erased with their faces or loops have left the edge.
      const std::vector<CEdgeUse*> now = UsesOfEdge(edge);
      for (CEdgeUse*& slot : slots)
        if (slot != nullptr && std::find(now.begin(), now.end(), slot) == now.end()) slot = nullptr;
    }
  }
  return merged;
}

// Resolves two overlapping faces by the run of edges their loops share. If a loop is shared
// completely, its face is erased; if the rest of one loop lies inside the other face, the outer
// face gives up that area. On success, the use that left the edge is nulled through its reference.
// If nothing fits, the faces stay as they were.
bool CMergeController::MergeFacePair(CEdgeUse*& first, CEdgeUse*& second) {
  if (first == nullptr || second == nullptr) return false;
  CFace* a = first->GetFace();
  CFace* b = second->GetFace();
  CLoop* loopA = first->GetLoop();
  CLoop* loopB = second->GetLoop();
  if (a == nullptr || b == nullptr || a == b) return false;
  // Taken before b may be reversed, since the reversal changes what the comparison would give.
  const int faceClass = first->IsReversedOnFront() == second->IsReversedOnFront() ? MergedFaceClass::kSameFacing
                                                                                  : MergedFaceClass::kOppositeFacing;
  // Both uses are to run the same way along the edge.
  const bool turned = first->IsReversed() != second->IsReversed();
  if (turned) b->Reverse();
  CEdgeUse* aFirst = first;
  CEdgeUse* bFirst = second;
  CEdgeUse* aLast = nullptr;
  CEdgeUse* bLast = nullptr;
  const unsigned shared = static_cast<unsigned>(CEdgeUse::MeasureSharedRun(aFirst, bFirst, aLast, bLast));

  // Tested for a before b, so with two identical outlines the first face goes and the second
  // stays. MergeFacesAtEdge relies on this when it passes an input face second. For example, if
  // both loops have four uses and all four are shared, a is erased.
  if (shared == loopA->GetEdgeUseCount()) {
    inputSet_->Remove(a);
    a->EraseFromComponent(component_);
    first = nullptr;
    if (turned) b->Reverse();
    merge_controller_detail::SetFaceClass(b, faceClass);
    return true;
  }
  if (shared == loopB->GetEdgeUseCount()) {
    inputSet_->Remove(b);
    b->EraseFromComponent(component_);
    second = nullptr;
    merge_controller_detail::SetFaceClass(a, faceClass);
    return true;
  }
  // The rest of A's loop inside B: B's loop runs around A instead of along
  // the shared run, and A keeps B's own orientation.
  if (RunLiesInsideFace(aLast->GetNext(), aFirst->GetPrevious(), b)) {
    loopB->ReplaceRun(bFirst, bLast, aFirst->GetPrevious(), aLast->GetNext());
    merge_controller_detail::SetFaceClass(a, faceClass);
    second = nullptr;
    b->ResetBounds();
    // Turning both faces gives b back its original direction and keeps a aligned with it.
    if (turned) {
      a->Reverse();
      b->Reverse();
    }
    return true;
  }
  // The rest of B's loop inside A: the other way round; B keeps the turn.
  if (RunLiesInsideFace(bLast->GetNext(), bFirst->GetPrevious(), a)) {
    loopA->ReplaceRun(aFirst, aLast, bFirst->GetPrevious(), bLast->GetNext());
    merge_controller_detail::SetFaceClass(b, faceClass);
    first = nullptr;
    a->ResetBounds();
    return true;
  }
  // Nothing was merged, so b gets its own direction back.
  if (turned) b->Reverse();
  return false;
}

// Tells whether the part of a loop that is not shared runs through the inside of the other face.
// Points on the border do not count as inside, so the places where the run meets the shared edges
// must not be tested.
bool CMergeController::RunLiesInsideFace(CEdgeUse* first, CEdgeUse* last, CFace* face) {
  if (first == nullptr || last == nullptr || face == nullptr) return false;
  auto inside = [face](const CPoint3d& point) {
    return face->ClassifyPoint(point, kTolerance, true) == FacePointClass::kInside;
  };
  // A run of one edge has only its two ends, and both lie on the shared part. The midpoint is
  // tested instead.
  if (first == last) return first->GetEdge() != nullptr && inside(first->GetEdge()->GetMidpoint());
  CEdgeUse* use = first;
  for (int walked = 0; use != last; ++walked) {
    // A ring that never reaches the last use says nothing about the run.
    if (use == nullptr || walked >= kMaxRingWalk) return false;
    const CVertex* end = use->GetEndVertex();
    // Tests the end of every use but the last, whose end is back on the shared run. A run of three
    // uses thus has two vertices to test, and a single one not inside decides against it.
    if (end == nullptr || !inside(end->GetPosition())) return false;
    use = use->GetNext();
  }
  return true;
}

int CMergeController::MergeFacesAtCheckedEdges() {
  const std::vector<CEdge*> check(edgesToCheck_.begin(), edgesToCheck_.end());
  // Counts the edges at which faces were merged, not the faces, since one edge can merge several
  // pairs.
  int merged = 0;
  for (CEdge* edge : check)
    if (edgesToCheck_.count(edge) != 0 && MergeFacesAtEdge(edge)) ++merged;
  return merged;
}

void CMergeController::CleanInnerLoops() {
  // The faces are gathered first and worked on afterwards, so no enumerator is open while loops
  // are being removed. The set only prevents repeats; the vector keeps the order in which the
  // faces were found.
  std::vector<CFace*> faces;
  std::set<CFace*> listed;
  auto add = [&](CFace* face) {
    if (face != nullptr && listed.insert(face).second) faces.push_back(face);
  };
  std::vector<CEntity*> members;
  inputSet_->ToVector(members);
  for (CEntity* member : members) {
    if (member == nullptr) continue;
    const int type = member->GetType();
    if (type == EntityType::kFace) {
      auto* face = static_cast<CFace*>(member);
      add(face);
      std::unique_ptr<CEnumEdgeUse> uses(face->NewEdgeUseEnumerator());
      for (CEdgeUse* use = nullptr; uses->Next(use);) {
        if (use == nullptr) continue;
        std::unique_ptr<CEnumEdgeUse> partners(use->NewPartnerEnumerator());
        for (CEdgeUse* partner = nullptr; partners->Next(partner);) {
          CFace* other = partner != nullptr ? partner->GetFace() : nullptr;
          // Neighbours in the same plane are taken along, as a change to the input face can leave
          // their inner loops stray as well. Neighbours in other planes are not.
          if (other != nullptr && other->GetPlane().IsEqual(face->GetPlane(), false, kTolerance)) add(other);
        }
      }
    } else if (type == EntityType::kEdge) {
      std::unique_ptr<CEnumFace> around(static_cast<CEdge*>(member)->NewFaceEnumerator());
      for (CFace* face = nullptr; around->Next(face);) add(face);
    }
  }
  for (CFace* face : faces) face->RemoveStrayInnerLoops();
}

// --- faces from the new edges ----------------------------------------------------

bool CMergeController::FindFaces(bool faceFinderFlag) {
  using namespace merge_controller_detail;
  int n = static_cast<int>(inputSet_->Size());
  // The count estimates the steps below: one for each edge tried, then one for each input face.
  // With merged vertices the edges come from edgesToCheck_; without them both walks go over the
  // input set, hence twice its size.
  if (!mergedVertices_.empty()) {
    n += static_cast<int>(edgesToCheck_.size());
  } else {
    n *= 2;
  }
  ReportProgress(30, n);

  CFaceFinder finder(component_);
  finder.alsoExamineFoundFaces = addFoundFaces_;
  if (viewHintSet_) {
    finder.useEyePoint = viewHint_.useEye;
    finder.eyePoint = viewHint_.eye;
    finder.viewDirection = viewHint_.direction;
    finder.hasView = true;
  }

  {
    // The queue lives for this walk only, also when a cancel leaves it.
    struct Drain {
      std::vector<CEdge*>& queue;
      ~Drain() { queue.clear(); }
    } drain{finderQueue_};
    if (!mergedVertices_.empty()) {
      finderQueue_.assign(edgesToCheck_.begin(), edgesToCheck_.end());
      for (size_t index = 0; index < finderQueue_.size(); ++index) {
        // Erased meanwhile: the erasure notice nulled the entry.
        CEdge* edge = finderQueue_[index];
        // Edges around merged vertices include many that already have faces. Those are tried only
        // if they belong to the input; an edge without faces is tried in any case.
        if (edge != nullptr && (edge->GetUseCount() == 0 || inputSet_->Contains(edge)))
          finder.FindFaces(edge, !faceFinderFlag);
        StepProgress();
      }
    } else {
      std::vector<CEntity*> members;
      inputSet_->ToVector(members);
      for (CEntity* member : members) {
        // Erased meanwhile: it has left the set.
        if (inputSet_->Contains(member)) {
          CEdge* edge = AsEdge(member);
          // With nothing merged, only input edges that border no face yet can close a new one.
          if (edge != nullptr && edge->GetUseCount() == 0) finder.FindFaces(edge, !faceFinderFlag);
        }
        StepProgress();
      }
    }
  }

  const int made = finder.GetFaceCount();
  // The first byte tells that a found face has its own hidden flag set, the second that its layer
  // hides it. They are gathered over all faces, so one notification is posted at most.
  uint8_t hidden[2] = {0, 0};
  for (int index = 0; index < made; ++index) {
    CFace* face = finder.GetFace(index);
    if (face->IsHiddenFlagSet()) hidden[0] = 1;
    if (face->IsLayerHidden(nullptr)) hidden[1] = 1;
    component_->AddEntity(face);
    // Found faces that join the input set are also covered by the containment pass below and,
    // later in Merge, left out as targets for gluing.
    if (addFoundFaces_) {
      inputSet_->Insert(face);
      candidates_.Insert(face);
    }
  }
  if (hidden[0] != 0 || hidden[1] != 0)
    CNotificationCenter::GetInstance().Post(kWarnHiddenMergedNotification, hidden);

  // A list of its own, because resolving containment can erase faces or change the input set. Each
  // face is looked up again before use, and the step is counted either way.
  std::vector<CFace*> inputFaces;
  for (CEntity* member : *inputSet_)
    if (member != nullptr && member->GetType() == EntityType::kFace) inputFaces.push_back(static_cast<CFace*>(member));
  bool nested = false;
  OrderedSetIterator<CDrawingElement*> around(&candidates_);
  for (CFace* face : inputFaces) {
    if (inputSet_->Contains(face) && finder.ResolveContainment(face, &around) > 0) nested = true;
    StepProgress();
  }
  return made > 0 || nested;
}

// --- gluing -------------------------------------------------------------------

bool CMergeController::Glue(const std::vector<CComponentInstance*>& instances, CComponentInstance* extraExcluded) {
  CRelationshipMap* map = component_->GetRelationshipMap();
  if (map == nullptr) return false;
  // Copied once, so the extra instance can be added without touching the input set. Excluding the
  // input keeps an instance from gluing to itself or to something that came in with it.
  CEntitySet excluded(*inputSet_);
  if (extraExcluded != nullptr) excluded.Insert(extraExcluded);
  bool glued = false;
  for (CComponentInstance* instance : instances) {
    // One erased meanwhile has left the input set.
    if (!inputSet_->Contains(instance)) continue;
    CComponentDefinition* definition = instance->GetDefinition();
    if (definition == nullptr || definition->GetBehavior() == nullptr ||
        !definition->GetBehavior()->GetGluesToFaces())
      continue;
    std::vector<CRelationship*> existing;
    if (instance->CollectRelationshipsTo(existing) > 0) continue;
    CEntity* target = FindGlueFace(instance, component_, &excluded, true);
    if (target == nullptr) continue;
    auto* relationship = new CRelationship(target, instance);
    map->AddRelationship(relationship);
    // The map keeps the first of two equal relationships only.
    if (!map->Contains(relationship)) delete relationship;
    glued = true;
  }
  return glued;
}

CPoint3d CMergeController::GetInstanceGluePoint(CComponentInstance* instance, bool atCentre) {
  CBoundingBox3d bounds;
  if (CComponentDefinition* definition = instance->GetDefinition()) definition->ExtendBounds(bounds);
  // The point is taken in the definition's own space and dropped to z = 0, the plane that is to
  // lie on the face. Bounds from (0, 0, -2) to (4, 6, 10) have their centre at (2, 3, 4) and give
  // (2, 3, 0); an unrotated instance placed at (10, 0, 5) then yields (12, 3, 5).
  CPoint3d point = atCentre ? bounds.GetCenter() : bounds.GetMin();
  point.z = 0;
  return instance->GetTransform().TransformPoint(point);
}

// Returns the first hit at the glue point whose face lies in the instance's XY plane, or null if
// there is none. The point alone is not enough, as a face standing at an angle can pass through it
// too.
CEntity* CMergeController::FindGlueFace(CComponentInstance* instance, CComponent* component, CEntitySet* excluded,
                                        bool atCentre) {
  if (instance == nullptr || component == nullptr) return nullptr;
  const CPoint3d at = GetInstanceGluePoint(instance, atCentre);
  const CTransform& placement = instance->GetTransform();
  const CPlane3d plane(placement.GetOrigin(), placement.GetZAxis());
  std::vector<CInstancePath> paths;
  CComponent::FindPathsAtPoint(component, at, paths);
  for (const CInstancePath& path : paths) {
    // The first entry of the path is the outermost entity, so an excluded group or component also
    // rules out everything nested in it.
    if (excluded != nullptr && excluded->Contains(path.GetEntryAt(0))) continue;
    auto* face = mirova::mfc::DynamicDowncast<CFace>(path.GetLeaf());
    if (face == nullptr) continue;
    // A nested face keeps its plane in the space of its own definition. The path's transform
    // brings it into the component's space, where the instance's plane is given.
    const CPlane3d placed = path.GetTransform().TransformPlane(face->GetPlane());
    if (!placed.IsEqual(plane, false, kTolerance)) continue;
    // For a face inside an instance the outermost instance becomes the target, so that the
    // relationship joins two members of the same component.
    if (CComponentInstance* outermost = path.GetInstance(0)) return outermost;
    return face;
  }
  return nullptr;
}
