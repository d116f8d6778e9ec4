/*
 * Keeps an ordered list of drawing elements together with what is derived from it: the annotation
 * and section plane lists, the cached bounds and the flags for special content. Add and Remove
 * keep these in step, and a change that cannot be folded into the bounds marks them stale, so that
 * GetFreshBounds computes them on the next request. Definitions are components too, so several
 * methods descend through placed instances; computingBounds_ and collecting_ stop them at a
 * definition nested in itself. The active section plane is a two-way link, which the link and
 * unlink helpers keep consistent.
 */
#include "model/components/component.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/debug_trace.h"
#include "common/utils/notification_center.h"
#include "common/utils/parallel_parts.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/relationship.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/active_model.h"
#include "model/core/entity_set.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/vector_entity_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/core/design_view.h"
#include "model/operations/smooth_normal_table.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/topology_enumerators.h"

MIROVA_IMPLEMENT_SERIAL(CComponent, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 12)

namespace {

// The records reserved by a new component's entity list.
constexpr size_t kReservedEntityRecords = 1024;

// Null and entities that are not drawing elements both give null, which Add and Remove take as
// nothing to do. The flag test is what makes the static cast valid.
CDrawingElement* AsDrawingElement(CEntity* entity) {
  return entity != nullptr && entity->IsDrawingElement() ? static_cast<CDrawingElement*>(entity) : nullptr;
}

}  // namespace

CComponent::CComponent()
    : definitions_(new CDefinitionList),
      materials_(new CMaterialManager),
      layers_(new CLayerManager),
      relationships_(new CRelationshipMap) {
  entities_.Reserve(kReservedEntityRecords);
  SetParent(relationships_, this);
  SetParent(definitions_, this);
  SetParent(materials_, this);
  SetParent(layers_, this);
  // Runs after the parents are set, so the default layer is made in a manager that already has its
  // owner.
  layers_->EnsureDefaultLayer();
}

// Creates no definition list, material manager or layer manager, which is why methods such as
// ReleaseDrawingCache and EraseContents test those members before they use them.
CComponent::CComponent(NoManagers) : relationships_(new CRelationshipMap) {
  entities_.Reserve(kReservedEntityRecords);
  SetParent(relationships_, this);
}

// The copy gets no elements. It keeps the active plane as a bare pointer without the link, so
// ListedActivePlane does not follow it unless the plane is listed.
CComponent::CComponent(const CComponent& source)
    : CDrawingElement(source), activeSectionPlane_(source.activeSectionPlane_) {}

// Builds a component from the elements and parts of another. With take they move over: the
// elements get this component as parent, and the source is left with empty lists and without its
// parts. Without take both components list the same elements, whose parent is unchanged, and share
// the managers, whose parent becomes this component.
CComponent::CComponent(CComponent& source, bool take) : pendingTransform_(source.pendingTransform_) {
  entities_.Reserve(source.entities_.Count());
  {
    OrderedSetGuard<CDrawingElement*> walk(&source.entities_);
    CDrawingElement* entity = nullptr;
    while (walk.Next(entity)) {
      if (!entities_.Insert(entity)) continue;
      if (IsAnnotationType(entity->GetType())) annotations_.Insert(entity);
      if (take) SetParent(entity, this);
    }
  }
  // The planes are among the entities, which the lists above hold now.
  sectionPlanes_ = source.sectionPlanes_;
  if (take) {
    source.entities_.Clear();
    source.annotations_.Clear();
    source.sectionPlanes_.clear();
    source.InvalidateBounds();
  }
  relationships_ = source.relationships_;
  definitions_ = source.definitions_;
  materials_ = source.materials_;
  layers_ = source.layers_;
  activeSectionPlane_ = source.activeSectionPlane_;
  activeLinked_ = false;
  SetMaterialField(source.GetMaterial());
  if (take) {
    source.relationships_ = nullptr;
    source.definitions_ = nullptr;
    source.materials_ = nullptr;
    source.layers_ = nullptr;
    // The plane names the component it is active in, which is this one now:
    // the source may be erased first.
    if (source.activeLinked_ && activeSectionPlane_ != nullptr && activeSectionPlane_->GetActiveIn() == &source) {
      activeSectionPlane_->SetActiveIn(this);
      activeLinked_ = true;
    }
    source.activeSectionPlane_ = nullptr;
    source.activeLinked_ = false;
    source.SetMaterialField(nullptr);
  }
  // The relationship map keeps its first owner as parent while shared.
  if (take) SetParent(relationships_, this);
  SetParent(definitions_, this);
  SetParent(materials_, this);
  SetParent(layers_, this);
  // Makes sure the source has a normal table before the pointer is copied, so both components
  // share one table instead of each creating its own later.
  source.GetExtraRecord();
  normalTable_ = source.normalTable_;
  if (take) {
    source.normalTable_.reset();
    PostEntityChanged(&source);
  }
}

CEntity* CComponent::Clone() { return new CComponent(*this); }

void CComponent::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* component = dynamic_cast<CComponent*>(other);
  if (component == nullptr) return;
  // Both sides are unlinked first. Unlinking leaves activeSectionPlane_ itself in place, so the
  // two pointers can still be read and crossed over below.
  UnlinkActivePlane();
  component->UnlinkActivePlane();
  CSectionPlane* mine = activeSectionPlane_;
  CSectionPlane* theirs = component->activeSectionPlane_;
  // Only the side that lists the plane (the live component, never its
  // snapshot) links it.
  component->LinkActivePlane(mine);
  LinkActivePlane(theirs);
}

bool CComponent::TakesPersistentId() const { return false; }

bool CComponent::CanContainInstanceOf(CComponentDefinition* /*definition*/) { return true; }

// The old box stays in bounds_; clearing boundsValid_ is what makes GetFreshBounds compute again.
// The content flags go with it because the same computation sets them.
void CComponent::InvalidateBounds() {
  boundsValid_ = 0;
  hasUnboundedContent_ = 0;
  hasSectionPlanes_ = 0;
}

namespace {

bool IsPlacementType(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Gives null for anything that is not a placement. The static cast relies on instances, groups and
// images all being CComponentInstance objects.
CComponentDefinition* DefinitionOf(CDrawingElement* element) {
  return element != nullptr && IsPlacementType(element->GetType())
             ? static_cast<CComponentInstance*>(element)->GetDefinition()
             : nullptr;
}

// One inverted axis is enough to call a box empty. A flat box, with xmin equal to xmax, is not
// empty.
bool IsEmptyBox(const mirova::geometry::CBoundingBox3d& box) {
  return box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax;
}

// The box of a run of faces and edges, and the element after it (its record
// index; none after the last run), which the one-thread walk takes on.
struct BoundsRun {
  mirova::geometry::CBoundingBox3d box;
  size_t next = SIZE_MAX;
};

// Faces and edges only read their vertices to extend a box, so a large list
// is cut into parts bounded on the cores at once, each part into runs ended
// by anything else (a placement, a plane, a text...) for one thread to take
// in order. Each run's box keeps the first of its equal extremes, as the walk
// would, so the runs' boxes joined in list order, with the other elements
// between them, give that walk's box to the bit, 0 and -0 alike. Empty for a
// list too small to share; the caller's open walk keeps the records in
// place meanwhile.
std::vector<BoundsRun> BoundFacesAndEdgesInParts(const OrderedSet<CDrawingElement*>& entities) {
  const size_t records = entities.RecordCount();
  const size_t parts = mirova::utils::ParallelPartsFor(records);
  if (parts < 2) return {};
  std::vector<std::vector<BoundsRun>> runs(parts);
  mirova::utils::RunParallelParts(parts, [&](size_t part) {
    BoundsRun run;
    // The cuts leave no gap and no overlap: 10 records in 4 parts give the ranges 0..2, 2..5, 5..7
    // and 7..10, where each end is the next start and is itself excluded.
    const size_t end = records * (part + 1) / parts;
    for (size_t i = records * part / parts; i < end; ++i) {
      const OrderedSet<CDrawingElement*>::Record record = entities.RecordAt(i);
      if (record.removed) continue;
      const int type = record.key->GetType();
      if (type == EntityType::kFace || type == EntityType::kEdge) {
        record.key->ExtendBounds(run.box);
        continue;
      }
      // The element that ends a run is only noted here. Taking it changes the section plane list
      // and the content flags, which the parts must not do at the same time.
      run.next = i;
      runs[part].push_back(run);
      run = BoundsRun();
    }
    // The run still open at the end of a part is kept as well. Its next stays at SIZE_MAX, so its
    // box is joined with no element after it.
    runs[part].push_back(run);
  });
  std::vector<BoundsRun> joined;
  for (const std::vector<BoundsRun>& part : runs) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

}  // namespace

// Resets everything derived from the list, then takes the elements in order and the section planes
// last, because a plane is sized by the box of the rest. The computingBounds_ mark is set around
// the walk, so a definition that reaches itself does not start a second computation.
void CComponent::ComputeBounds() {
  bounds_ = mirova::geometry::CBoundingBox3d();
  axesFrameBounds_ = mirova::geometry::CBoundingBox3d();
  hasUnboundedContent_ = 0;
  hasSectionPlanes_ = 0;
  sectionPlanes_.clear();
  // The flags are gathered aside: a nested definition that extends its own
  // bounds marks the components holding its instances stale, this one too.
  bool unbounded = false;
  bool planes = false;
  // The previous value is put back at the end, so a computation started inside another one does
  // not clear the outer mark.
  const bool wasComputing = std::exchange(computingBounds_, true);
  auto take = [&](CDrawingElement* element) {
    const int type = element->GetType();
    if (type == EntityType::kSectionPlane) {
      if (auto* plane = dynamic_cast<CSectionPlane*>(element);
          plane != nullptr && std::find(sectionPlanes_.begin(), sectionPlanes_.end(), plane) == sectionPlanes_.end())
        sectionPlanes_.push_back(plane);
      planes = true;
      return;
    }
    ExtendBoundsBy(element);
    CComponentDefinition* definition = DefinitionOf(element);
    // Once both flags are true no further definition can change them, so none is asked any more.
    if (definition != nullptr && (!unbounded || !planes)) {
      if (!definition->AreBoundsValid() && !definition->computingBounds_) definition->ComputeBounds();
      unbounded = unbounded || definition->hasUnboundedContent_ != 0;
      planes = planes || definition->hasSectionPlanes_ != 0;
    }
    if (type == EntityType::kConstructionLine || type == EntityType::kText) unbounded = true;
  };
  {
    OrderedSetGuard<CDrawingElement*> held(&entities_);
    // The record the one-thread walk starts at: past the runs bounded in
    // parts, where only elements added meanwhile remain.
    size_t start = 0;
    const std::vector<BoundsRun> runs = BoundFacesAndEdgesInParts(entities_);
    if (!runs.empty()) {
      start = entities_.RecordCount();
      for (const BoundsRun& run : runs) {
        bounds_.Add(run.box);
        if (run.next != SIZE_MAX) take(entities_.RecordAt(run.next).key);
      }
    }
    OrderedSetGuard<CDrawingElement*> walk(&entities_, start);
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) take(element);
  }
  if (!sectionPlanes_.empty()) {
    // With planes alone the box is still empty; the origin gives them a place to be sized around.
    if (IsEmptyBox(bounds_)) bounds_.Add(mirova::geometry::CPoint3d(0, 0, 0));
    // A copy: extending may reach observers, never this list.
    const std::vector<CSectionPlane*> listed = sectionPlanes_;
    for (CSectionPlane* plane : listed) ExtendBoundsBy(plane);
  }
  // Flags and validity are stored after all extending is done, because a nested definition may
  // have reset them on this component during the walk.
  hasUnboundedContent_ = unbounded ? 1 : 0;
  hasSectionPlanes_ = planes ? 1 : 0;
  boundsValid_ = 1;
  computingBounds_ = wasComputing;
}

// Only raises the flags, never lowers them, so it suits an added element; a removal goes through
// InvalidateBounds. Asking a placed definition may compute that definition's bounds first.
void CComponent::NoteContentFlags(CDrawingElement* element) {
  const int type = element->GetType();
  if (type == EntityType::kConstructionLine || type == EntityType::kText) hasUnboundedContent_ = 1;
  if (type == EntityType::kSectionPlane) hasSectionPlanes_ = 1;
  if (CComponentDefinition* definition = DefinitionOf(element); definition != nullptr && definition != this) {
    if (definition->HasUnboundedContent()) hasUnboundedContent_ = 1;
    if (definition->HasSectionPlanes()) hasSectionPlanes_ = 1;
  }
}

// While a computation is running, this returns the box gathered so far instead of starting another
// one. That ends the descent for a definition nested in itself.
const mirova::geometry::CBoundingBox3d& CComponent::GetFreshBounds() {
  if (!AreBoundsValid() && !computingBounds_) ComputeBounds();
  return bounds_;
}

mirova::geometry::CBoundingBox3d CComponent::GetBounds() { return GetFreshBounds(); }

mirova::geometry::CPoint3d CComponent::GetBoundsCenter() { return GetFreshBounds().GetCenter(); }

bool CComponent::HasUnboundedContent() {
  GetFreshBounds();
  return hasUnboundedContent_ != 0;
}

bool CComponent::HasSectionPlanes() {
  GetFreshBounds();
  return hasSectionPlanes_ != 0;
}

mirova::geometry::CBoundingBox3d CComponent::GetAxesFrameBounds() {
  GetFreshBounds();
  return axesFrameBounds_;
}

void CComponent::ExtendBounds(mirova::geometry::CBoundingBox3d& box) {
  const mirova::geometry::CBoundingBox3d& own = GetFreshBounds();
  if (!IsEmptyBox(own)) box.Add(own);
}

void CComponent::ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) {
  // A definition placed inside itself would never end the descent.
  if (computingBounds_) return;
  computingBounds_ = true;
  // Each element is taken through the transform on its own. Turning the cached box instead would
  // in general give a looser result, since a rotated box has a larger box around it than its
  // contents need.
  entities_.ForEach([&](CDrawingElement* element) {
    if (element != nullptr) element->ExtendBounds(transform, box);
  });
  computingBounds_ = false;
}

// Gathers the box of what is not hidden and leaves the cached bounds_ untouched. A placement is
// entered with its own transform multiplied onto the outer one. A definition met inside itself
// returns an empty box, which the caller leaves out.
mirova::geometry::CBoundingBox3d CComponent::ComputeVisibleBounds(const mirova::geometry::CTransform& transform,
                                                                  IDesignView* view) {
  mirova::geometry::CBoundingBox3d box;
  if (computingBounds_) return box;
  computingBounds_ = true;
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  const CRenderingOptions* options = modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
  const CVellomarModel* model = GetModel();
  const bool isRoot = model != nullptr && model->GetRootComponent() == this;
  std::vector<CDrawingElement*> planes;
  {
    std::unique_ptr<IEntityIterator> walk(NewIterator());
    for (CEntity* entity = nullptr; walk->Next(entity);) {
      auto* element = static_cast<CDrawingElement*>(entity);
      if (element->IsHiddenFlagSet() && !element->ShowsHidden(options)) continue;
      // An element without a layer is tested against the default layer only in the root component.
      // Inside a definition that test is skipped, and the layer of the placement, checked one
      // level up, decides.
      if (!element->HasNoLayer()) {
        if (element->GetLayer()->GetHiddenFlag()) continue;
      } else if (isRoot) {
        const CLayer* defaultLayer = element->GetLayer();
        if (defaultLayer != nullptr && defaultLayer->GetHiddenFlag()) continue;
      }
      const int type = element->GetType();
      if (type == EntityType::kSectionPlane) {
        planes.push_back(element);
      } else if (IsPlacementType(type)) {
        auto* instance = static_cast<CComponentInstance*>(element);
        if (CComponentDefinition* definition = instance->GetDefinition()) {
          const mirova::geometry::CBoundingBox3d inner =
              definition->ComputeVisibleBounds(transform * instance->GetTransform(), view);
          if (!IsEmptyBox(inner)) box.Add(inner);
        }
      } else {
        element->ExtendBounds(transform, box);
      }
    }
  }
  // The planes come last, as in ComputeBounds, when the box of everything else is complete.
  for (CDrawingElement* plane : planes) plane->ExtendBounds(transform, box);
  computingBounds_ = false;
  return box;
}

void CComponent::InvalidateBoundsUnlessInside(const mirova::geometry::CPoint3d& point) {
  // A point strictly inside the box has not set any of its sides, so the box stays right without
  // it. A point on a side, for example with x equal to xmax, may be the only one that holds that
  // side out, so the box has to be computed again.
  if (!bounds_.ContainsStrictly(point)) InvalidateBounds();
}

void CComponent::ExtendBoundsBy(CDrawingElement* entity) {
  if (entity != nullptr) entity->ExtendBounds(bounds_);
}

// Decides what is listed in annotations_ beside the main list: component instances and groups are,
// images and section planes are not. Adding and removing use the same test, so a type added here
// reaches both.
bool CComponent::IsAnnotationType(int type) {
  switch (type) {
    case EntityType::kComponentInstance:
    case EntityType::kDimension:
    case EntityType::kDimensionLinear:
    case EntityType::kDimensionRadial:
    case EntityType::kGroup:
    case EntityType::kText:
      return true;
    default:
      return false;
  }
}

int CComponent::Count() const { return static_cast<int>(entities_.Count()); }

bool CComponent::IsEmpty() const { return entities_.IsEmpty(); }

bool CComponent::Contains(CEntity* entity) const {
  CDrawingElement* element = AsDrawingElement(entity);
  return element != nullptr && entities_.Contains(element);
}

// Lists the element, sets its parent, brings the bounds up to date and assigns its persistent id.
// The change is posted last, so listeners find the element fully in place.
void CComponent::Add(CEntity* entity) {
  CDrawingElement* element = AsDrawingElement(entity);
  if (element == nullptr) return;
  // Empty for bounds: nothing but section planes, which the bounds take
  // last and around the origin when alone.
  bool emptyForBounds = true;
  {
    OrderedSetGuard<CDrawingElement*> walk(&entities_);
    CDrawingElement* listed = nullptr;
    while (emptyForBounds && walk.Next(listed)) emptyForBounds = listed->GetType() == EntityType::kSectionPlane;
  }
  entities_.Insert(element);
  const int type = element->GetType();
  if (IsAnnotationType(type)) annotations_.Insert(element);
  SetParent(element, this);
  // A box made of planes alone was built around the origin, and extending it would keep the origin
  // inside: a face from x = 100 to 110 would get a box that starts at 0 or below. A new
  // computation leaves the origin out.
  if (emptyForBounds) {
    InvalidateBounds();
  } else {
    // When the bounds are stale already, this extension has no lasting effect, since ComputeBounds
    // starts from a new box.
    ExtendBoundsBy(element);
    // Fresh bounds keep fresh flags: a text or a section plane added now
    // must not wait for the next computation to be noticed.
    if (AreBoundsValid()) NoteContentFlags(element);
  }
  // The plane is looked for first, so adding it a second time does not list it twice.
  if (auto* plane = type == EntityType::kSectionPlane ? dynamic_cast<CSectionPlane*>(element) : nullptr) {
    if (std::find(sectionPlanes_.begin(), sectionPlanes_.end(), plane) == sectionPlanes_.end())
      sectionPlanes_.push_back(plane);
  }
  CVellomarModel* model = element->GetModel();
  // An element that does not lead to a model takes its id from the active model instead.
  if (model == nullptr) model = g_activeModel;
  if (CPIDManager* ids = model != nullptr ? model->GetPIDManager() : nullptr) {
    ids->AssignPersistentId(element);
    if (auto* edge = type == EntityType::kEdge ? dynamic_cast<CEdge*>(element) : nullptr) {
      ids->AssignPersistentId(edge->GetStartVertex());
      ids->AssignPersistentId(edge->GetEndVertex());
    }
  }
  PostEntityChanged(element);
}

bool CComponent::Remove(CEntity* entity) {
  CDrawingElement* element = AsDrawingElement(entity);
  if (element == nullptr) return false;
  // Posted first, while the element still has its parent and its place in the list. Remove does
  // not erase the element; the result tells whether it was listed.
  PostEntityChanged(element);
  const int type = element->GetType();
  const bool removed = entities_.Remove(element);
  if (removed) {
    if (IsAnnotationType(type)) annotations_.Remove(element);
    SetParent(element, nullptr);
    InvalidateBounds();
  }
  if (auto* plane = type == EntityType::kSectionPlane ? dynamic_cast<CSectionPlane*>(element) : nullptr)
    sectionPlanes_.erase(std::remove(sectionPlanes_.begin(), sectionPlanes_.end(), plane), sectionPlanes_.end());
  return removed;
}

void CComponent::EraseAll() {
  entities_.Clear();
  annotations_.Clear();
  if (relationships_ != nullptr) relationships_->EraseAll();
  if (definitions_ != nullptr) definitions_->EraseAll();
  if (materials_ != nullptr) materials_->EraseAll();
  sectionPlanes_.clear();
  PostEntityChanged(this);
}

CEntity* CComponent::GetAt(unsigned index) const {
  // Compaction (when no walk is open) moves no entity out of its order.
  return const_cast<OrderedSet<CDrawingElement*>&>(entities_).GetAt(index);
}

// The caller owns the iterator and has to delete it, as ComputeVisibleBounds does through a
// unique_ptr.
IEntityIterator* CComponent::NewIterator() { return new OrderedSetIterator<CDrawingElement*>(&entities_); }

void CComponent::AddToAnnotationList(CDrawingElement* entity) {
  if (entity != nullptr && IsAnnotationType(entity->GetType())) annotations_.Insert(entity);
}

void CComponent::RemoveFromAnnotationList(CDrawingElement* entity) {
  if (entity != nullptr && IsAnnotationType(entity->GetType())) annotations_.Remove(entity);
}

void CComponent::SetParentOfAll() {
  entities_.ForEach([this](CDrawingElement* entity) { SetParent(entity, this); });
}

// Empties the lists without erasing the elements. With keepParts the managers, the material, the
// active plane and the normal table stay; otherwise this component lets go of them too, again
// without erasing them.
void CComponent::Detach(bool keepParts) {
  entities_.Clear();
  annotations_.Clear();
  sectionPlanes_.clear();
  InvalidateBounds();
  PostEntityChanged(this);
  if (keepParts) return;
  // A part shared with a component built from this one already names that
  // component as its parent, and keeps it.
  auto forget = [this](CEntity* part) {
    if (part != nullptr && part->GetParent() == this) SetParent(part, nullptr);
  };
  relationships_ = nullptr;
  // The member is set to null before the part loses its parent, so this component no longer points
  // at the part by then.
  forget(std::exchange(definitions_, nullptr));
  SetMaterialField(nullptr);
  forget(std::exchange(materials_, nullptr));
  forget(std::exchange(layers_, nullptr));
  DropActivePlane();
  normalTable_.reset();
}

void CComponent::ResetAxesTransform() { axesTransform_ = mirova::geometry::CTransform(); }

SmoothNormalTable* CComponent::GetExtraRecord() {
  // Created on first request and held by a shared pointer, because a component built from this one
  // may use the same table.
  if (normalTable_ == nullptr) normalTable_ = std::make_shared<SmoothNormalTable>();
  return normalTable_.get();
}

// Works on a copy of the list, since erasing one element may take others out of entities_. While
// it runs, erasing_ points at that copy, so EraseEntity can blank the slots of elements it erases
// in the meantime, and the loop passes over them.
void CComponent::EraseElements(bool keepList) {
  std::vector<CDrawingElement*> elements;
  entities_.ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  if (!keepList) {
    entities_.Clear();
    annotations_.Clear();
    sectionPlanes_.clear();
    DropActivePlane();
  }
  std::vector<CDrawingElement*>* const outer = std::exchange(erasing_, &elements);
  for (CDrawingElement*& slot : elements) {
    CDrawingElement* element = std::exchange(slot, nullptr);
    if (element != nullptr) element->Erase();
  }
  // Put back rather than cleared, because one erase can run inside another and the outer copy is
  // then in use again.
  erasing_ = outer;
}

void CComponent::Erase() {
  NotifyChanged(true);
  // Erased into an undo operation, the component keeps listing its elements
  // and its parts, which the operation keeps alive with it: undoing the
  // erase brings back the component whole.
  EraseElements(IsUndoRecording() && GetOpenUndoOperation() != nullptr);
  if (definitions_ != nullptr) definitions_->Erase();
  if (relationships_ != nullptr) relationships_->Erase();
  if (layers_ != nullptr) layers_->Erase();
  if (materials_ != nullptr) materials_->Erase();
  if (normalTable_ != nullptr) {
    // The table is emptied in place and not dropped, so a component that shares it sees the same
    // empty, unbuilt table.
    normalTable_->normals.clear();
    normalTable_->built = false;
    normalTable_->rebuildAlways = false;
  }
  PostEntityChanged(this);
  CDrawingElement::Erase();
}

// Takes the elements from last to first. Each one loses its relationships, then its place in the
// list, and is erased at the end. Unlike EraseElements, this enters each removal in the open undo
// operation.
void CComponent::EraseEntities() {
  NotifyChanged(true);
  annotations_.Clear();
  std::vector<CDrawingElement*> elements;
  entities_.ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  const bool recording = IsUndoRecording();
  for (auto at = elements.rbegin(); at != elements.rend(); ++at) {
    CDrawingElement* element = *at;
    if (relationships_ != nullptr) relationships_->RemoveRelationshipsOf(element);
    if (Remove(element) && recording) {
      // Recorded only if Remove really took the element off the list, and before Erase, while the
      // element is still whole.
      if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityRemoved(element, this);
    }
    element->Erase();
  }
  entities_.Clear();
  sectionPlanes_.clear();
  DropActivePlane();
  InvalidateBounds();
}

void CComponent::CollectUsedDefinitions(CEntitySet& set, bool recursive) {
  OrderedSetGuard<CDrawingElement*> walk(&entities_);
  CDrawingElement* element = nullptr;
  while (walk.Next(element)) {
    const int type = element->GetType();
    if (type != EntityType::kComponentInstance && type != EntityType::kGroup && type != EntityType::kImage) continue;
    CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition();
    if (definition == nullptr) continue;
    // Inserted before the nesting test, so a definition placed inside itself is still in the set
    // although it is not entered again.
    set.Insert(definition);
    // A definition placed inside itself would never end the descent.
    CComponent* inner = definition;
    // The outermost component does not mark itself, so it is compared directly; the components
    // below it are recognised by collecting_.
    if (recursive && inner != this && !inner->collecting_) {
      inner->collecting_ = true;
      inner->CollectUsedDefinitions(set, true);
      inner->collecting_ = false;
    }
  }
}

int CComponent::GetType() const { return EntityType::kComponent; }

// Clears the work mark of each face and the mark of each of its edge uses, and reports whether the
// list holds a smooth edge, so that one walk serves both purposes.
bool CComponent::ResetFaceNormalIndices() {
  // A large model's first frame waits for this walk: it runs in parts, each
  // face and its uses written by one part only (a mark held aside is let go
  // under the side table's own lock). The open walk keeps the records in
  // place meanwhile.
  OrderedSetGuard<CDrawingElement*> held(&entities_);
  const size_t records = entities_.RecordCount();
  const size_t parts = mirova::utils::ParallelPartsFor(records);
  // One char for each part, not a vector of bool: packed bits share a byte, and parts writing
  // neighbouring bits at the same time would disturb each other.
  std::vector<char> smooth(parts, 0);
  mirova::utils::RunParallelParts(parts, [&](size_t part) {
    const size_t end = records * (part + 1) / parts;
    for (size_t i = records * part / parts; i < end; ++i) {
      const OrderedSet<CDrawingElement*>::Record record = entities_.RecordAt(i);
      if (record.removed || record.key == nullptr) continue;
      if (record.key->GetType() == EntityType::kEdge) {
        if (smooth[part] == 0 && static_cast<CEdge*>(record.key)->IsSmooth()) smooth[part] = 1;
      } else if (record.key->GetType() == EntityType::kFace) {
        auto* face = static_cast<CFace*>(record.key);
        face->SetTransientBits(DisplayFlag::kWorkMark, false);
        CEnumEdgeUseFace uses(&face->GetLoops());
        CEdgeUse* use = nullptr;
        while (uses.Next(use)) use->SetMark(0);
      }
    }
  });
  return std::find(smooth.begin(), smooth.end(), 1) != smooth.end();
}

void CComponent::ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) {
  entities_.ForEach([helper](CDrawingElement* element) {
    if (element != nullptr) element->ReleaseDrawingCache(helper);
  });
  if (definitions_ == nullptr) return;
  // This component is passed over if it is in the list itself, or the call would never end.
  for (int index = 0; index < definitions_->Count(); ++index)
    if (CComponentDefinition* definition = definitions_->GetDefinition(index))
      if (definition != this) definition->ReleaseDrawingCache(helper);
}

// Solid means that each edge has exactly two uses and nothing is placed inside. A plain cube
// passes with 12 edges and 6 faces; without one face, four of its edges have a single use and it
// fails.
bool CComponent::IsSolid() {
  bool closed = true;
  int edges = 0;
  int faces = 0;
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    const int type = element->GetType();
    if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
      closed = false;
    } else if (type == EntityType::kEdge) {
      ++edges;
      if (static_cast<CEdge*>(element)->GetUseCount() != 2) closed = false;
    } else if (type == EntityType::kFace) {
      ++faces;
    }
  });
  // The minimum is a tetrahedron, with 6 edges and 4 faces. It also keeps an empty component,
  // where no edge could clear the flag, from counting as solid.
  return closed && edges >= 6 && faces >= 4;
}

CSectionPlane* CComponent::GetActiveSectionPlane(const CRenderingOptions* options) const {
  CSectionPlane* plane = ListedActivePlane();
  // Remove clears a plane's parent but leaves the reference here, so the parent test is what hides
  // a plane that was taken off this component. Without options the display setting is not
  // considered.
  if (plane == nullptr || plane->GetParent() != this) return nullptr;
  if (options != nullptr && !options->GetDisplaySectionCuts()) return nullptr;
  return plane;
}

CSectionPlane* CComponent::ListedActivePlane() const {
  // A linked plane tells this component before it is deleted; an unlinked
  // reference (a snapshot's) is followed only while the plane is listed.
  if (activeSectionPlane_ == nullptr) return nullptr;
  return activeLinked_ || entities_.Contains(activeSectionPlane_) ? activeSectionPlane_ : nullptr;
}

// Clears the plane's side only if it still names this component, since the plane may have become
// active elsewhere. The pointer here stays, because Swap and SetActiveSectionPlane go on to read
// it.
void CComponent::UnlinkActivePlane() {
  if (activeLinked_ && activeSectionPlane_ != nullptr && activeSectionPlane_->GetActiveIn() == this)
    activeSectionPlane_->SetActiveIn(nullptr);
  activeLinked_ = false;
}

// Stores the pointer in any case but links it only when the plane is in this component's list.
void CComponent::LinkActivePlane(CSectionPlane* plane) {
  activeSectionPlane_ = plane;
  activeLinked_ = false;
  if (plane == nullptr || !entities_.Contains(plane)) return;
  // A plane is the active plane of one component at a time.
  if (CComponent* other = plane->GetActiveIn(); other != nullptr && other != this) other->ForgetSectionPlane(plane);
  plane->SetActiveIn(this);
  activeLinked_ = true;
}

void CComponent::DropActivePlane() {
  UnlinkActivePlane();
  activeSectionPlane_ = nullptr;
}

// Looks at this component first, then at the definitions placed in it, and stops at the first hit.
// It shares collecting_ with CollectUsedDefinitions, so a component already marked by that walk
// counts as visited here.
bool CComponent::HasActiveSectionPlaneInHierarchy() {
  if (GetActiveSectionPlane() != nullptr) return true;
  // A definition placed inside itself would never end the descent.
  if (collecting_) return false;
  collecting_ = true;
  bool found = false;
  {
    OrderedSetGuard<CDrawingElement*> walk(&entities_);
    CDrawingElement* element = nullptr;
    while (!found && walk.Next(element)) {
      CComponentDefinition* definition = DefinitionOf(element);
      found = definition != nullptr && definition->HasActiveSectionPlaneInHierarchy();
    }
  }
  collecting_ = false;
  return found;
}

void CComponent::CopySectionPlanes(CComponent* target, CComponent* source) {
  if (target == nullptr || source == nullptr || target == source) return;
  // The copies are the target's own, outside every undo record.
  UndoRecordingSuspender quiet;
  // Fresh first: the rectangles below read the target's bounds, and a
  // computation then would reset the flag and the list.
  target->GetFreshBounds();
  // HasSectionPlanes also brings the source's bounds up to date, which fills the plane list copied
  // at the end of this method.
  target->hasSectionPlanes_ = source->HasSectionPlanes() ? 1 : 0;
  auto copy = [target](const CSectionPlane* from) {
    auto plane = std::make_unique<CSectionPlane>();
    // The parent has to be set before UpdateBoundsRectangle, which finds the bounds of the target
    // through it.
    SetParent(plane.get(), target);
    plane->SetPlane(from->GetPlane());
    plane->UpdateBoundsRectangle();
    plane->ClearSlice();
    // This list owns the copies; sectionPlanes_ and activeSectionPlane_ only point at them.
    target->copiedSectionPlanes_.push_back(std::move(plane));
    return target->copiedSectionPlanes_.back().get();
  };
  if (const CSectionPlane* active = source->GetActiveSectionPlane()) {
    CSectionPlane* plane = copy(active);
    // The link is made by hand, because LinkActivePlane links only planes found in entities_ and
    // the copies are not elements of the target. A plane that is both active and listed is copied
    // twice, here and in the loop below.
    target->DropActivePlane();
    plane->SetActiveIn(target);
    target->activeSectionPlane_ = plane;
    target->activeLinked_ = true;
  }
  for (const CSectionPlane* listed : source->sectionPlanes_) target->sectionPlanes_.push_back(copy(listed));
}

CComponent::~CComponent() {
  // A plane that outlives this component would otherwise go on naming it.
  UnlinkActivePlane();
  // The copies go now, while this component can still hear from them.
  copiedSectionPlanes_.clear();
  // Its elements named it by handle.
  ForgetObjectHandle(this);
}

// Drops only this component's side of the link and leaves the plane's own reference to the caller.
// A plane that is not the active one here changes nothing.
void CComponent::ForgetSectionPlane(const CSectionPlane* plane) {
  if (activeSectionPlane_ != plane) return;
  activeSectionPlane_ = nullptr;
  activeLinked_ = false;
}

void CComponent::SetActiveSectionPlane(CSectionPlane* plane) {
  if (plane == activeSectionPlane_) return;
  // The old plane is fetched through ListedActivePlane, because a pointer without a link may name
  // a plane that no longer exists.
  if (CSectionPlane* old = ListedActivePlane()) old->ClearSlice();
  UnlinkActivePlane();
  if (plane != nullptr) {
    plane->ClearSlice();
    // A plane is the active plane of one component at a time.
    if (CComponent* other = plane->GetActiveIn(); other != nullptr && other != this) other->ForgetSectionPlane(plane);
  }
  // Comes before the assignment, so activeSectionPlane_ still names the old plane at this point;
  // UnlinkActivePlane left it there.
  NotifyChanged(true);
  activeSectionPlane_ = plane;
  if (plane != nullptr) {
    plane->SetActiveIn(this);
    activeLinked_ = true;
  }
  CNotificationCenter::GetInstance().Post(kSectionPlaneActivatedNotification, this);
}

// The component's own model_ goes first; only without one is the base class asked.
CVellomarModel* CComponent::GetModel() const { return model_ != nullptr ? model_ : CDrawingElement::GetModel(); }

// Returns its argument even when that was null or not a drawing element, so the result does not
// tell whether anything was added.
CDrawingElement* CComponent::AddEntity(CDrawingElement* element) {
  if (AsDrawingElement(element) != nullptr) AddRecorded(element);
  return element;
}

// Adds each entity once and brings in the edges of each face's loops, so the caller may pass faces
// alone. For a face followed by its four edges, the edges come in with the face and are then
// skipped as handled. Null entries are ignored, and relationships go to the relationship map.
void CComponent::AddEntities(const std::vector<CEntity*>& entities) {
  CEntitySet handled;
  for (CEntity* entity : entities) {
    if (entity == nullptr || handled.Contains(entity)) continue;
    if (CDrawingElement* element = AsDrawingElement(entity)) {
      AddEntity(element);
      handled.Insert(element);
      auto* face = element->GetType() == EntityType::kFace ? dynamic_cast<CFace*>(element) : nullptr;
      if (face == nullptr) continue;
      for (int index = 0; index < face->GetLoopCount(); ++index) {
        CLoop* loop = face->GetLoopAt(index);
        if (loop == nullptr) continue;
        loop->ForEachEdgeUse([&](CEdgeUse* use) {
          CEdge* edge = use->GetEdge();
          // Insert tells whether the edge is new to the set, so an edge shared by two faces is
          // added once.
          if (edge != nullptr && handled.Insert(edge)) AddEntity(edge);
          return true;
        });
      }
    } else if (entity->GetType() == EntityType::kRelationship && relationships_ != nullptr) {
      relationships_->AddRelationship(static_cast<CRelationship*>(entity));
    }
  }
}

bool CComponent::RemoveEntity(CDrawingElement* element) { return RemoveRecorded(element); }

// The new faces get the display flags of the old face. The new edges get them too, apart from
// their own soft and smooth bits, and are added hidden and without a material. The old face is not
// removed here.
void CComponent::AddTriangulationResults(CFace* oldFace, const std::vector<CFace*>& newFaces,
                                         const std::vector<CEdge*>* newEdges) {
  for (CFace* face : newFaces) {
    face->CopyDisplayFlags(oldFace);
    AddEntity(face);
  }
  if (newEdges == nullptr) return;
  for (CEdge* edge : *newEdges) {
    // The flags were chosen for the edge; the face's would be wrong here.
    const bool soft = edge->IsSoft();
    const bool smooth = edge->IsSmooth();
    edge->CopyDisplayFlags(oldFace);
    edge->SetFlagBits3And4(soft, smooth);
    edge->SetHidden(true);
    edge->SetMaterial(nullptr);
    AddEntity(edge);
  }
}

bool CComponent::EraseEntity(CDrawingElement* element) {
  if (element == nullptr) return false;
  // Erasing an element that another component lists would leave that list
  // pointing at a deleted element.
  if (element->GetParent() != this && !entities_.Contains(element)) return false;
  // An EraseElements call further up the stack may still hold this element in its copy. Blanking
  // the slot keeps it from being erased a second time.
  if (erasing_ != nullptr) std::replace(erasing_->begin(), erasing_->end(), element, static_cast<CDrawingElement*>(nullptr));
  element->RemoveRelationships();
  const bool removed = RemoveEntity(element);
  element->Erase();
  // False for an element that named this component as its parent without being listed; it has been
  // erased all the same.
  return removed;
}

void CComponent::RemoveRelationship(CRelationship* relationship) {
  if (relationship == nullptr || relationships_ == nullptr) return;
  relationships_->RemoveRecorded(relationship);
  relationship->Erase();
}

// Elements go before the definitions, so the placements are gone when their definitions are
// erased. The component itself stays, with a default layer again but without attributes, a
// material or an active plane.
void CComponent::EraseContents() {
  NotifyChanged(true);
  EraseElements(false);
  PostEntityChanged(this);
  InvalidateBounds();
  if (definitions_ != nullptr) definitions_->EraseAllDefinitions(true);
  if (relationships_ != nullptr) relationships_->EraseAllRelationships(true);
  if (layers_ != nullptr) {
    layers_->EraseAll();
    layers_->EnsureDefaultLayer();
  }
  if (materials_ != nullptr) {
    // The component's own material may be among those about to go; its use
    // goes with it.
    if (materials_->OwnsMaterial(GetMaterial())) SetMaterialField(nullptr);
    materials_->DeleteContents();
  }
  if (CAttributeContainer* attributes = GetAttributeContainer()) attributes->ReleaseAll();
  sectionPlanes_.clear();
  DropActivePlane();
  SetLayer(nullptr);
  // The material was cleared above only if this component's manager owned it; this also lets go of
  // one from elsewhere.
  SetMaterialField(nullptr);
  normalTable_.reset();
}

// The definitions stay in the list; only their elements are erased.
void CComponent::EraseContentsAndDefinitions() {
  EraseElements(false);
  if (definitions_ == nullptr) return;
  for (int index = 0; index < definitions_->Count(); ++index) definitions_->GetDefinition(index)->EraseElements(false);
}

// Descends through the definition list and not through the placements, so a face in a definition
// placed ten times adds one use of its material, not ten. The component's own material is passed
// with true, those of elements with false, and a face counts its back material as well.
void CComponent::CountMaterialUses() {
  if (CMaterial* own = GetMaterial()) own->AddUse(true);
  entities_.ForEach([](CDrawingElement* element) {
    if (element == nullptr) return;
    if (CMaterial* material = element->GetMaterial()) material->AddUse(false);
    if (element->GetType() != EntityType::kFace) return;
    if (CMaterial* back = static_cast<CFace*>(element)->GetBackMaterial()) back->AddUse(false);
  });
  if (definitions_ == nullptr) return;
  for (int index = 0; index < definitions_->Count(); ++index) definitions_->GetDefinition(index)->CountMaterialUses();
}

void CComponent::CalculateMaterialUseCount(bool announce) {
  if (materials_ == nullptr || materials_->Count() == 0) return;
  // The old counts are saved because the recount starts from a reset. A material that goes from 3
  // to 3 is passed over; one that goes from 3 to 2 is traced and, if asked for, announced.
  std::map<CMaterial*, int32_t> before;
  for (int index = 0; index < materials_->Count(); ++index) {
    CMaterial* material = materials_->GetAt(index);
    before[material] = material->GetUseCount();
  }
  materials_->ResetUseCounts();
  CountMaterialUses();
  for (int index = 0; index < materials_->Count(); ++index) {
    CMaterial* material = materials_->GetAt(index);
    const int32_t old = before[material];
    if (old == material->GetUseCount()) continue;
    mirova::utils::DebugTrace(u"CalculateMaterialUseCount %s: changed from %d to %d\n", material->GetName(),
                              old, material->GetUseCount());
    if (announce) {
      MaterialNotificationPayload payload{6, material, {}};
      CNotificationCenter::GetInstance().Post(kMaterialNotification, &payload);
    }
  }
}

// The presence of the dictionary is the flag; its contents are not looked at.
bool CComponent::IsConfigurableComponent() const {
  return FindAttribute(EntityType::kAttributeNamed, kConfigurableComponentDictionary) != nullptr;
}

void CComponent::SetConfigurableComponent(bool configurable) {
  CAttribute* present = FindAttribute(EntityType::kAttributeNamed, kConfigurableComponentDictionary);
  // Returns when the wanted state is already there, which also means that present is not null in
  // the removing branch below.
  if (configurable == (present != nullptr)) return;
  if (configurable) {
    AddAttribute(new CAttributeNamed(kConfigurableComponentDictionary));
  } else {
    RemoveAttribute(present);
  }
}

CAttributeNamed* CComponent::FindDictionary(const char16_t* name) const {
  // The cast relies on FindAttribute being asked for the kAttributeNamed type.
  return static_cast<CAttributeNamed*>(FindAttribute(EntityType::kAttributeNamed, name));
}

CAttributeNamed* CComponent::GetConfigurableComponentDictionary() const {
  return FindDictionary(kConfigurableComponentDictionary);
}

bool CComponent::HasAppliedSchemaTypes() const { return FindDictionary(u"AppliedSchemaTypes") != nullptr; }

bool CComponent::HasBehaviors() const {
  const CAttributeNamed* dictionary = FindDictionary(u"parametric_attributes");
  if (dictionary == nullptr) return false;
  const mirova::utils::CTypedValue value = dictionary->GetValue(u"_hasbehaviors");
  int32_t number = 0;
  // A value that reads as an integer decides at once, and any number but 0 means yes. The text is
  // tried only when that fails.
  if (value.TryGetInt(number)) return number != 0;
  // Texts count by their leading integer ("2" yes, "0" and "none" no).
  mirova::utils::mirova_ustring text;
  if (!value.TryGetString(text)) return false;
  const std::string utf8 = text.ToUtf8();
  return std::strtol(utf8.c_str(), nullptr, 10) != 0;
}

mirova::utils::mirova_ustring CComponent::GetModelId() const {
  const CAttributeNamed* dictionary = FindDictionary(u"3DKastrelly");
  mirova::utils::mirova_ustring id;
  if (dictionary != nullptr) dictionary->GetValue(u"ModelID").TryGetString(id);
  return id;
}

// Takes any entity, not just a component, and creates the dictionary on first use. Recording is
// suspended, so the new id does not become a step to undo.
void CComponent::SetModelId(CEntity* entity, const mirova::utils::mirova_ustring& id) {
  if (entity == nullptr) return;
  UndoRecordingSuspender quiet;
  auto* dictionary = static_cast<CAttributeNamed*>(entity->FindAttribute(EntityType::kAttributeNamed, u"3DKastrelly"));
  if (dictionary == nullptr) {
    dictionary = new CAttributeNamed(u"3DKastrelly");
    entity->AddAttribute(dictionary);
  }
  dictionary->SetValue(u"ModelID", id);
}

void CComponent::RemoveModelId() {
  UndoRecordingSuspender quiet;
  // Only the key goes; the dictionary stays with whatever else it holds.
  if (CAttributeNamed* dictionary = FindDictionary(u"3DKastrelly")) dictionary->DeleteKey(u"ModelID");
}

// Gives ids to the elements of a component and then, through its placements, to the definitions
// below it. The caller supplies visited, which is shared by the whole descent.
void AssignComponentEntityIds(CComponent* component, CPIDManager* manager, int mode,
                              std::set<CComponentDefinition*>& visited) {
  if (component == nullptr || manager == nullptr) return;
  std::vector<CDrawingElement*> elements;
  component->GetEntityList().ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  for (CDrawingElement* element : elements) {
    if (element == nullptr) continue;
    manager->ForceAssignPersistentId(element);
    const int type = element->GetType();
    // Instances and images are always followed; groups are followed unless mode is 1, and then
    // only the group element itself gets an id.
    const bool placed = type == EntityType::kComponentInstance || type == EntityType::kImage ||
                        (type == EntityType::kGroup && mode != 1);
    if (!placed) continue;
    CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition();
    // The insert fails for a definition seen before, so one placed five times gets its id and its
    // descent once, and a definition nested in itself ends the recursion.
    if (definition == nullptr || !visited.insert(definition).second) continue;
    manager->ReassignPersistentId(definition);
    AssignComponentEntityIds(definition, manager, mode, visited);
  }
}
