/*
 * Finds the closed outlines formed by those edges of a container that lie in the xy plane of given
 * axes. Compute clears old results, collects copies of the edges together with the instances that
 * cut openings in the same plane, and then builds faces from the copies. The edges and faces
 * listed here belong to the finder, which erases them, while the instances still belong to the
 * container. During the work an erased entity leaves a null slot, so indexes stay valid until
 * Compact closes the gaps.
 */
#include "model/topology/perimeter_finder.h"

#include <algorithm>
#include <memory>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"
#include "model/operations/face_finder.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace perimeter_finder_detail {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::kTolerance;

// Answers null for an emptied slot as well as for another type, so callers skip both with one
// test.
CEdge* AsEdge(CEntity* entity) {
  return entity != nullptr && entity->GetType() == EntityType::kEdge ? static_cast<CEdge*>(entity) : nullptr;
}

CFace* AsFace(CEntity* entity) {
  return entity != nullptr && entity->GetType() == EntityType::kFace ? static_cast<CFace*>(entity) : nullptr;
}

// Collect casts entities of these types to CComponentInstance, so a type added here must derive
// from it.
bool IsPlacement(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Nulls the slot instead of removing it, so that loops over the list keep their place. Only the
// first match is cleared, which is why an entity must not be listed twice; one that is not listed
// is ignored.
void ClearSlot(std::vector<CEntity*>& list, const CEntity* entity) {
  auto found = std::find(list.begin(), list.end(), entity);
  if (found != list.end()) *found = nullptr;
}

// While the finder works, whatever of its own goes (the face finder and the
// face edits erase edges and faces at once, recording being suspended)
// leaves its slot empty rather than dangling.
class SlotWatch : public mirova::IObserver {
 public:
  SlotWatch(std::vector<CEntity*>& edges, std::vector<CEntity*>& faces) : edges_(edges), faces_(faces) {
    CNotificationCenter::GetInstance().AddObserver(kEntityDeletedNotification, this);
  }
  ~SlotWatch() override { CNotificationCenter::GetInstance().RemoveObserver(kEntityDeletedNotification, this); }
  SlotWatch(const SlotWatch&) = delete;
  SlotWatch& operator=(const SlotWatch&) = delete;
  void OnNotification(const char* /*name*/, void* data) override {
    if (data == nullptr) return;
    // The pointer is only compared with the slots, never dereferenced.
    auto* entity = static_cast<CEntity*>(data);
    ClearSlot(edges_, entity);
    ClearSlot(faces_, entity);
  }

 private:
  // References to the finder's own lists, so the watch must not outlive them.
  std::vector<CEntity*>& edges_;
  std::vector<CEntity*>& faces_;
};

// Nested finders of a definition placed in itself would never end.
constexpr int kMaxNesting = 64;

// Adds the finder's own faces to those of every instance's definition, recursively. Each placement
// counts: a definition with 2 faces placed three times adds 6.
int TotalFaceCount(const CPerimeterFinder& finder, int depth) {
  int total = finder.GetFaceCount();
  // At the limit the finder's own faces still count, but its instances are not followed.
  if (depth >= kMaxNesting) return total;
  for (int index = 0; index < finder.GetInstanceCount(); ++index) {
    CComponentInstance* instance = finder.GetInstance(index);
    CComponentDefinition* definition = instance != nullptr ? instance->GetDefinition() : nullptr;
    if (definition != nullptr) total += TotalFaceCount(*definition->GetPerimeterFinder(), depth + 1);
  }
  return total;
}

}  // namespace perimeter_finder_detail

CPerimeterFinder::~CPerimeterFinder() {
  // Stays in force until the destructor ends, so the erasures in Clear are not recorded for undo.
  UndoRecordingSuspender suspender;
  Clear();
}

void CPerimeterFinder::Clear() {
  using namespace perimeter_finder_detail;
  // Faces first: their loops hold uses of the edges.
  std::vector<CEntity*> faces;
  // The members are already empty while the erasures run, so nothing that reads them meanwhile
  // meets a half-erased list.
  faces.swap(faces_);
  for (CEntity* face : faces)
    if (face != nullptr) face->Erase();
  std::vector<CEntity*> edges;
  edges.swap(edges_);
  for (CEntity* edge : edges)
    if (edge != nullptr) edge->Erase();
  // Only forgotten, not erased: the instances belong to the container.
  instances_.clear();
}

void CPerimeterFinder::Compute(IEntityContainer* container, const mirova::geometry::CTransform& axes) {
  using namespace perimeter_finder_detail;
  Clear();
  const CPoint3d origin = axes.GetOrigin();
  const CPlane3d plane(origin, axes.GetZAxis());
  // Set up after Clear and alive until Compute returns, so it covers both collecting and building.
  SlotWatch watch(edges_, faces_);
  Collect(container, plane, axes);
  Build(plane);
}

void CPerimeterFinder::Collect(IEntityContainer* container, const mirova::geometry::CPlane3d& plane,
                               const mirova::geometry::CTransform& /*axes*/) {
  using namespace perimeter_finder_detail;
  if (container == nullptr) return;
  // Maps each source vertex to its one copy, so edges that met at a vertex in the container also
  // meet in the copies. Without this every copied edge would stand alone and be pruned as
  // dangling.
  std::map<CVertex*, CVertex*> copies;
  auto copyOf = [&](CVertex* vertex) {
    // The lookup inserts a null entry on first use, and the reference lets the next line fill it
    // in place.
    CVertex*& copy = copies[vertex];
    if (copy == nullptr) copy = new CVertex(vertex->GetPosition());
    return copy;
  };
  std::unique_ptr<IEntityIterator> walk(container->NewIterator());
  if (walk == nullptr) return;
  for (CEntity* entity = nullptr; walk->Next(entity);) {
    if (entity == nullptr) continue;
    const int type = entity->GetType();
    if (type == EntityType::kEdge) {
      auto* edge = static_cast<CEdge*>(entity);
      CVertex* start = edge->GetStartVertex();
      CVertex* end = edge->GetEndVertex();
      if (start == nullptr || end == nullptr || start == end) continue;
      // Both ends must lie in the plane; an edge that merely touches it with one end is left out.
      if (plane.DistanceTo(start->GetPosition()) >= kTolerance || plane.DistanceTo(end->GetPosition()) >= kTolerance)
        continue;
      auto* copy = new CEdge(copyOf(start), copyOf(end), true);
      edges_.push_back(copy);
      // Lets GetEdgeOrigin lead from a copy back to the container's edge.
      edgeOrigins_[copy] = edge;
    } else if (IsPlacement(type)) {
      auto* instance = static_cast<CComponentInstance*>(entity);
      CComponentDefinition* definition = instance->GetDefinition();
      if (definition == nullptr || definition->GetBehavior() == nullptr || !definition->GetBehavior()->GetCutsOpening())
        continue;
      // Brings the definition's own axes into the container's space, where their xy plane can be
      // compared with the plane being searched.
      const CTransform placed = instance->GetTransform() * definition->GetAxesTransform();
      const CPlane3d cutting(placed.GetOrigin(), placed.GetZAxis());
      if (cutting.IsEqual(plane, false, kTolerance)) instances_.push_back(instance);
    }
  }
}

// The order matters: sorting settles which edges the face search starts from, pruning removes
// edges that cannot close an outline, and merging needs the faces to exist.
void CPerimeterFinder::Build(const mirova::geometry::CPlane3d& plane) {
  SortEdges();
  PruneDanglingChains();
  // Pruned edges are still null slots here, and without this the emptiness test below would count
  // them.
  Compact();
  if (edges_.empty()) return;
  FindFaces(plane);
  MergeAcrossSharedEdges();
  // Only outer outlines are kept. Edges that lose their last use here are erased by
  // RemoveNestedFaces.
  for (CEntity* entity : faces_)
    if (CFace* face = perimeter_finder_detail::AsFace(entity)) face->RemoveInnerLoops();
  RemoveNestedFaces();
}

void CPerimeterFinder::SortEdges() {
  using namespace perimeter_finder_detail;
  // Larger x first, then (x equal within the tolerance) larger y. The order
  // is not a strict one near the tolerance, so a merge sort, which never
  // leaves its range whatever the comparisons say.
  std::stable_sort(edges_.begin(), edges_.end(), [](CEntity* a, CEntity* b) {
    const CEdge* first = AsEdge(a);
    const CEdge* second = AsEdge(b);
    // Empty slots sort behind all edges.
    if (first == nullptr || second == nullptr) return first != nullptr;
    const CPoint3d p = first->GetMidpoint();
    const CPoint3d q = second->GetMidpoint();
    // Midpoints (5, 0), (2, 9) and (5, 3) come out as (5, 3), (5, 0), (2, 9).
    if (std::abs(p.x - q.x) >= kTolerance) return p.x > q.x;
    return p.y > q.y;
  });
}

// Starts at an edge with a free end and eats along the chain until a vertex still has other than
// one edge. For a square with a two-edge tail, the tail's tip has one edge, so the outer tail edge
// goes; the middle vertex is then left with one, so the inner edge goes too; the corner drops from
// 3 edges to 2 and the walk stops.
void CPerimeterFinder::PruneDanglingChains() {
  using namespace perimeter_finder_detail;
  for (size_t index = 0; index < edges_.size(); ++index) {
    CEdge* edge = AsEdge(edges_[index]);
    if (edge == nullptr) continue;
    CVertex* v = nullptr;
    if (edge->GetStartVertex()->GetEdgeCount() == 1) {
      v = edge->GetStartVertex();
    } else if (edge->GetEndVertex()->GetEdgeCount() == 1) {
      v = edge->GetEndVertex();
    }
    while (v != nullptr && v->GetEdgeCount() == 1) {
      CEdge* only = v->GetEdgeAt(0);
      CVertex* next = only->GetOtherVertex(v);
      // The far vertex goes with the edge when the edge was all it had.
      const bool nextGoes = next == nullptr || next == v || next->GetEdgeCount() == 1;
      ClearSlot(edges_, only);
      only->Erase();
      v = nextGoes ? nullptr : next;
    }
  }
}

void CPerimeterFinder::FindFaces(const mirova::geometry::CPlane3d& plane) {
  using namespace perimeter_finder_detail;
  const mirova::geometry::CUnitVector3d normal = plane.GetNormal();
  for (size_t index = 0; index < edges_.size(); ++index) {
    CEdge* edge = AsEdge(edges_[index]);
    // An edge that already bounds a face needs no search of its own.
    if (edge == nullptr || edge->GetFirstUse() != nullptr) continue;
    // Built anew for each search, so that it covers the faces found so far.
    CIterateFaces known(faces_);
    CFaceFinder finder(&known);
    if (finder.FindFaces(edge, false)) {
      for (int k = 0; k < finder.GetFaceCount(); ++k) {
        CFace* face = finder.GetFace(k);
        // The finder may answer a face that is already listed. A second entry would be left
        // dangling, as ClearSlot empties only the first.
        if (face == nullptr || std::find(faces_.begin(), faces_.end(), face) != faces_.end()) continue;
        // Every outline faces away from the axes' z.
        if (face->GetNormal() == normal) face->Reverse();
        faces_.push_back(face);
      }
    }
    // Marks are reset after every search, successful or not, so the next one starts from 0 on all
    // edges.
    for (CEntity* listed : edges_)
      if (CEdge* other = AsEdge(listed)) other->SetVisitMark(0);
  }
}

// Joins faces across edges used twice until none is left. Two squares side by side have 7 edges;
// merging them across the common one leaves a single outline of 6.
void CPerimeterFinder::MergeAcrossSharedEdges() {
  using namespace perimeter_finder_detail;
  for (;;) {
    CEdge* shared = nullptr;
    // Searches from the front each round, since an edit can erase edges and change the use counts
    // of others.
    for (CEntity* entity : edges_) {
      CEdge* edge = AsEdge(entity);
      if (edge != nullptr && edge->GetUseCount() > 1) {
        shared = edge;
        break;
      }
    }
    // An edge with more than two uses ends the whole pass, not just its own turn.
    if (shared == nullptr || shared->GetUseCount() > 2) return;
    CEnumFaceEdge around(shared);
    CFace* f1 = nullptr;
    CFace* f2 = nullptr;
    around.Next(f1);
    around.Next(f2);
    if (f1 == nullptr || f2 == nullptr) return;
    // The same face lies on both sides, so there is nothing to merge with; its loop is split at
    // the edge instead. The loop that comes back is dropped, alone if it still belongs to f1,
    // otherwise together with the face that holds it.
    if (f1 == f2) {
      CLoop* loop = f1->SplitLoopAtEdge(shared);
      if (loop != nullptr && loop->GetFace() != nullptr) {
        if (f1->HasLoop(loop)) {
          f1->RemoveLoop(loop, true);
        } else {
          CFace* split = loop->GetFace();
          ClearSlot(faces_, split);
          split->Erase();
        }
      }
    } else {
      CLoop* filled = f1->FindFilledHole();
      // f1 survives the merge and f2 is erased, so the swap keeps the face that has the filled
      // hole's loop.
      if (filled != nullptr && f2->HasLoop(filled)) std::swap(f1, f2);
      f1->MergeWithFace(f2, shared);
      ClearSlot(faces_, f2);
      f2->Erase();
    }
    // The edge just merged across goes here once it has no use left.
    EraseUnusedEdges();
    // An edit that left the edge as it was would be met again for ever.
    if (std::find(edges_.begin(), edges_.end(), shared) != edges_.end() && shared->GetUseCount() > 1) return;
  }
}

// Compares each pair once and erases the face that lies within the other. If each lies within the
// other, the earlier one goes, because it is tested first.
void CPerimeterFinder::RemoveNestedFaces() {
  using namespace perimeter_finder_detail;
  for (size_t j = 0; j + 1 < faces_.size(); ++j) {
    for (size_t k = j + 1; k < faces_.size(); ++k) {
      CFace* inner = AsFace(faces_[j]);
      CFace* other = AsFace(faces_[k]);
      // The face at j may have gone in an earlier round, and then there is nothing to compare.
      if (inner == nullptr) break;
      if (other == nullptr) continue;
      if (inner->LiesWithinFace(other)) {
        faces_[j] = nullptr;
        inner->Erase();
        break;
      }
      if (other->LiesWithinFace(inner)) {
        faces_[k] = nullptr;
        other->Erase();
      }
    }
  }
  // Edges that bounded only the erased faces are now without a use.
  EraseUnusedEdges();
  Compact();
}

// Moves later entries down, so indexes taken before the call no longer hold; it must not run
// inside a loop over the lists.
void CPerimeterFinder::Compact() {
  using namespace perimeter_finder_detail;
  std::erase_if(edges_, [](CEntity* entity) { return AsEdge(entity) == nullptr; });
  std::erase_if(faces_, [](CEntity* entity) { return AsFace(entity) == nullptr; });
}

CFace* CPerimeterFinder::GetFace(int index) const {
  return index >= 0 && index < GetFaceCount() ? perimeter_finder_detail::AsFace(faces_[index]) : nullptr;
}

int CPerimeterFinder::GetFaceEdgeCount(int index) const {
  const CFace* face = GetFace(index);
  return face != nullptr ? face->GetEdgeCount() : 0;
}

// Writes the transformed vertices of the outer loop and answers their number, 0 for a bad index or
// a null `out`. The caller must provide room for all of them, as no capacity is passed.
int CPerimeterFinder::GetFaceOuterPoints(int index, mirova::geometry::CPoint3d* out,
                                         const mirova::geometry::CTransform& transform) const {
  const CFace* face = GetFace(index);
  const CLoop* outer = face != nullptr ? face->GetOuterLoop() : nullptr;
  if (outer == nullptr || out == nullptr) return 0;
  std::unique_ptr<CEnumVertex> vertices(outer->NewVertexEnumerator());
  int written = 0;
  for (CVertex* vertex = nullptr; vertices->Next(vertex);)
    if (vertex != nullptr) out[written++] = transform.TransformPoint(vertex->GetPosition());
  return written;
}

CEdge* CPerimeterFinder::GetEdgeAt(int index) const {
  return index >= 0 && index < GetEdgeCount() ? perimeter_finder_detail::AsEdge(edges_[index]) : nullptr;
}

CComponentInstance* CPerimeterFinder::GetInstance(int index) const {
  return index >= 0 && index < GetInstanceCount() ? static_cast<CComponentInstance*>(instances_[index]) : nullptr;
}

int CPerimeterFinder::IndexOfEdge(const CEdge* edge) const {
  auto found = std::find(edges_.begin(), edges_.end(), edge);
  // The null test is needed because a search for null could match an emptied slot.
  return edge != nullptr && found != edges_.end() ? static_cast<int>(found - edges_.begin()) : -1;
}

int CPerimeterFinder::IndexOfFace(const CFace* face) const {
  auto found = std::find(faces_.begin(), faces_.end(), face);
  return face != nullptr && found != faces_.end() ? static_cast<int>(found - faces_.begin()) : -1;
}

CEdge* CPerimeterFinder::GetEdgeOrigin(const CEdge* copy) const {
  auto found = edgeOrigins_.find(copy);
  return found != edgeOrigins_.end() ? found->second : nullptr;
}

int CPerimeterFinder::GetTotalFaceCount() const { return perimeter_finder_detail::TotalFaceCount(*this, 0); }

// The slot stays empty, so the indexes of the other edges do not shift.
void CPerimeterFinder::EraseEdge(CEdge* edge) {
  if (edge == nullptr) return;
  perimeter_finder_detail::ClearSlot(edges_, edge);
  edge->Erase();
}

void CPerimeterFinder::EraseFace(CFace* face) {
  // A face that is not in the list is left alone.
  if (face == nullptr || IndexOfFace(face) < 0) return;
  perimeter_finder_detail::ClearSlot(faces_, face);
  face->Erase();
}

void CPerimeterFinder::EraseUnusedEdges() {
  // Taken by reference so that the slot itself can be emptied before its edge is erased.
  for (CEntity*& entity : edges_) {
    CEdge* edge = perimeter_finder_detail::AsEdge(entity);
    if (edge == nullptr || edge->GetFirstUse() != nullptr) continue;
    entity = nullptr;
    edge->Erase();
  }
}

// The finder takes over the edge: Clear, and so the destructor, will erase it. No origin is
// recorded for it.
void CPerimeterFinder::AdoptEdge(CEdge* edge) { edges_.push_back(edge); }

void CPerimeterFinder::AdoptFace(CFace* face) { faces_.push_back(face); }

// Held by pointer only; Clear drops the entry without erasing the instance.
void CPerimeterFinder::AddInstance(CComponentInstance* instance) { instances_.push_back(instance); }
