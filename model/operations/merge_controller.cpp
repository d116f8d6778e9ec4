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
#include "common/utils/mfc/object.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/topology/edge.h"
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

bool g_intersectEdges = true;

// Both ends within the tolerance inside both segments.
constexpr int kCrossingInsideBoth =
    mirova::geometry::kMeetsFirstInside | mirova::geometry::kMeetsSecondInside;

CEdge* AsEdge(CEntity* entity) {
  return entity != nullptr && entity->GetType() == EntityType::kEdge ? static_cast<CEdge*>(entity) : nullptr;
}

CDrawingElement* AsElement(CEntity* entity) { return mirova::mfc::DynamicDowncast<CDrawingElement>(entity); }

bool IsInstanceType(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Nulls the last entry equal to the item, searching from the back.
template <class T>
void NullLast(std::vector<T*>& list, const CEntity* item) {
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i] == item) {
      list[i] = nullptr;
      return;
    }
  }
}

CBoundingBox3d GrownBounds(CDrawingElement* element) {
  CBoundingBox3d box = element->GetBounds();
  box.Grow(kTolerance);
  return box;
}

}  // namespace merge_controller_detail

bool GetIntersectEdgesPreference() { return merge_controller_detail::g_intersectEdges; }

void SetIntersectEdgesPreference(bool on) { merge_controller_detail::g_intersectEdges = on; }

void ReadIntersectEdgesPreference(const mirova::prefs::IPreferences& preferences) {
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
  if (progress_ != nullptr && count > 0) progress_->SetStepSize(percent * progressScale_ / (count * 100.0));
}

void CMergeController::StepProgress() {
  if (progress_ == nullptr) return;
  if (progress_->IsCancelled()) throw -1;
  progress_->Step();
}

void CMergeController::SetLoopWatchLists(std::vector<CLoop*>* loops, std::vector<CFace*>* faces) {
  loopWatch_ = loops;
  faceWatch_ = faces;
}

void CMergeController::RemoveCandidate(CDrawingElement* element) { candidates_.Remove(element); }

void CMergeController::OnEntityErased(CEntity* entity) {
  using namespace merge_controller_detail;
  if (entity == nullptr) return;
  if (inputSet_ != nullptr) inputSet_->Remove(entity);
  const int type = entity->GetType();
  if (CDrawingElement* element = AsElement(entity)) {
    candidates_.Remove(element);
    if (type == EntityType::kEdge) {
      edgesToCheck_.erase(static_cast<CEdge*>(entity));
      NullLast(finderQueue_, entity);
    } else if (type == EntityType::kFace && faceWatch_ != nullptr) {
      NullLast(*faceWatch_, entity);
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
  crossingVertices_.clear();
}

// --- the two entries ------------------------------------------------------

void CMergeController::CollectInputBounds(bool expandFaces) {
  using namespace merge_controller_detail;
  loopWatch_ = nullptr;
  faceWatch_ = nullptr;
  inputBounds_ = CBoundingBox3d();
  CEntitySet faceEdges;
  for (CEntity* entity : *inputSet_) {
    if (entity == nullptr) continue;
    if (CDrawingElement* element = AsElement(entity)) {
      element->ExtendBounds(inputBounds_);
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
    candidateBounds_.Add(bounds);
  }
}

bool CMergeController::Merge(bool glueInstances, bool faceFinderFlag, bool intersectEdges,
                             CComponentInstance* extraExcluded) {
  using namespace merge_controller_detail;
  if (component_ == nullptr || inputSet_ == nullptr) return false;
  CollectInputBounds(true);
  // Held until the end, also when a cancel leaves: erasures meanwhile only
  // mark the component's records.
  OrderedSetGuard<CDrawingElement*> listOpen(&component_->GetEntityList());
  CollectCandidates();

  if (intersectEdges) IntersectEdges();

  std::vector<CComponentInstance*> instances;
  if (glueInstances)
    for (CEntity* entity : *inputSet_)
      if (entity != nullptr && IsInstanceType(entity->GetType())) instances.push_back(static_cast<CComponentInstance*>(entity));

  if (MergeVertices(false)) {
    MergeEdges();
    SplitCurvesAtJunctions();
    RefitFacePlanes();
    const std::vector<CEdge*> check(edgesToCheck_.begin(), edgesToCheck_.end());
    for (CEdge* edge : check)
      if (edgesToCheck_.count(edge) != 0) MergeFacesAtEdge(edge);
  } else {
    SplitCurvesAtJunctions();
  }
  CleanInnerLoops();
  const bool facesFound = findFaces_ && FindFaces(faceFinderFlag);
  const bool glued = !instances.empty() && Glue(instances, extraExcluded);

  if (intersectEdges) {
    std::vector<CEdge*> inputEdges;
    for (CEntity* entity : *inputSet_)
      if (CEdge* edge = AsEdge(entity)) inputEdges.push_back(edge);
    // An edge erased by an earlier call has left the input set.
    for (CEdge* edge : inputEdges)
      if (inputSet_->Contains(edge)) MergeFacesAtEdge(edge);
  }
  listOpen.Release();
  return facesFound || !mergedVertices_.empty() || glued;
}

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
  const double ex = candidateBounds_.GetExtent(0) / 3;
  const double ey = candidateBounds_.GetExtent(1) / 3;
  const double ez = candidateBounds_.GetExtent(2) / 3;
  const double axy = ex * ey;
  const double axz = ex * ez;
  const double ayz = ey * ez;

  std::set<CDrawingElement*> done;
  std::vector<CVertex*> made;
  std::vector<CEntity*> inputs;
  inputSet_->ToVector(inputs);
  for (CEntity* entity : inputs) {
    CEdge* p = AsEdge(entity);
    if (p == nullptr) continue;
    done.insert(p);
    const CVertex* ps = p->GetStartVertex();
    const CVertex* pe = p->GetEndVertex();
    if (ps == nullptr || pe == nullptr) continue;
    const CBoundingBox3d b = GrownBounds(p);
    const double bx = b.GetExtent(0);
    const double by = b.GetExtent(1);
    const double bz = b.GetExtent(2);
    std::set<CDrawingElement*> near;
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
    merged |= MergeSetVertices(octree);

    if (progress_ != nullptr) {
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
  EraseUnusedCrossingVertices();
  return merged;
}

bool CMergeController::SplitAtIndexedVertices(COctree& octree, CEdge* edge, bool snapToEdges) {
  std::vector<CVertex*> listed;
  if (octree.CollectInBox(merge_controller_detail::GrownBounds(edge), listed) < 3) return false;
  const CVertex* start = edge->GetStartVertex();
  if (start == nullptr || edge->GetEndVertex() == nullptr) return false;
  const CPoint3d p0 = start->GetPosition();
  CVector3d dir = edge->GetEndVertex()->GetPosition() - p0;
  double len = 0;
  if (!dir.Normalize(&len)) return false;
  bool merged = false;
  for (CVertex* w : listed) {
    if (w == edge->GetStartVertex() || w == edge->GetEndVertex()) continue;
    const CVector3d q = w->GetPosition() - p0;
    const CVector3d off = dir.Cross(q);
    if (off.x * off.x + off.y * off.y + off.z * off.z >= kTolerance * kTolerance) continue;
    const double t = dir.x * q.x + dir.y * q.y + dir.z * q.z;
    if (t < kTolerance || t > len - kTolerance) continue;
    if (snapToEdges) w->SetPosition(p0 + dir * t);
    CEdge* piece = edge->InsertVertex(w);
    mergedVertices_.insert(w);
    if (piece == nullptr) continue;
    if (inputSet_->Contains(edge)) inputSet_->Insert(piece);
    candidates_.Insert(piece);
    dir = w->GetPosition() - p0;
    if (!dir.Normalize(&len)) break;
    merged = true;
  }
  return merged;
}

bool CMergeController::MergeSetVertices(COctree& octree) {
  using namespace merge_controller_detail;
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

void CMergeController::CollectEdgesOfMergedVertices() {}

void CMergeController::MergeEdges() {}

void CMergeController::SplitCurvesAtJunctions() {}

void CMergeController::RefitFacePlanes() {}

void CMergeController::MergeFacesAtEdge(CEdge* /*edge*/) {}

void CMergeController::CleanInnerLoops() {}

bool CMergeController::FindFaces(bool /*faceFinderFlag*/) { return false; }

// --- gluing -------------------------------------------------------------------

bool CMergeController::Glue(const std::vector<CComponentInstance*>& instances, CComponentInstance* extraExcluded) {
  CRelationshipMap* map = component_->GetRelationshipMap();
  if (map == nullptr) return false;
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
  CPoint3d point = atCentre ? bounds.GetCenter() : bounds.GetMin();
  point.z = 0;
  return instance->GetTransform().TransformPoint(point);
}

CEntity* CMergeController::FindGlueFace(CComponentInstance* instance, CComponent* component, CEntitySet* excluded,
                                        bool atCentre) {
  if (instance == nullptr || component == nullptr) return nullptr;
  const CPoint3d at = GetInstanceGluePoint(instance, atCentre);
  const CTransform& placement = instance->GetTransform();
  const CPlane3d plane(placement.GetOrigin(), placement.GetZAxis());
  std::vector<CInstancePath> paths;
  CComponent::FindPathsAtPoint(component, at, paths);
  for (const CInstancePath& path : paths) {
    if (excluded != nullptr && excluded->Contains(path.GetEntryAt(0))) continue;
    auto* face = mirova::mfc::DynamicDowncast<CFace>(path.GetLeaf());
    if (face == nullptr) continue;
    const CPlane3d placed = path.GetTransform().TransformPlane(face->GetPlane());
    if (!placed.IsEqual(plane, false, kTolerance)) continue;
    if (CComponentInstance* outermost = path.GetInstance(0)) return outermost;
    return face;
  }
  return nullptr;
}
