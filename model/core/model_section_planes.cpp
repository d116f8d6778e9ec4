// The model's view of the section planes of its components.
#include <vector>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"

namespace {

// Null covers a null entity, one without a parent component and a parent of another class, so
// callers need a single test.
CComponent* ModelSectionPlanesParentComponentOf(const CEntity* entity) {
  return entity != nullptr ? dynamic_cast<CComponent*>(entity->GetParentComponent()) : nullptr;
}

// The walk passes over elements erased while it runs.
int32_t NumberPlanesOf(CComponent* component, int32_t counter) {
  OrderedSetIterator<CDrawingElement*> walk(&component->GetEntityList());
  for (CEntity* entity = nullptr; walk.Next(entity);) {
    if (entity != nullptr && entity->GetType() == EntityType::kSectionPlane)
      counter = static_cast<CSectionPlane*>(entity)->AssignDefaultNames(counter);
  }
  return counter;
}

}  // namespace

// Asks the component being edited, which is not necessarily the root.
CSectionPlane* CVellomarModel::GetActiveSectionPlane() const {
  const CComponent* component = GetActiveComponent();
  return component != nullptr ? component->GetActiveSectionPlane() : nullptr;
}

// The root's plane comes first, then those of the definitions in list order; each component
// contributes at most one.
std::vector<CSectionPlane*> CVellomarModel::CollectActiveSectionPlanes() const {
  std::vector<CSectionPlane*> planes;
  if (rootComponent_ == nullptr) return planes;
  if (CSectionPlane* plane = rootComponent_->GetActiveSectionPlane()) planes.push_back(plane);
  const CDefinitionList* definitions = rootComponent_->GetDefinitionList();
  for (int index = 0; definitions != nullptr && index < definitions->Count(); ++index) {
    const CComponentDefinition* definition = definitions->GetDefinition(index);
    if (definition == nullptr) continue;
    CSectionPlane* plane = definition->GetActiveSectionPlane();
    // A definition that is not placed below the root keeps its active plane but is not listed.
    if (plane != nullptr && definition->IsInstancedIn(rootComponent_, true)) planes.push_back(plane);
  }
  return planes;
}

// The slices of both the outgoing and the incoming plane are cleared before the switch. Null
// leaves the active component without an active plane.
void CVellomarModel::ActivateSectionPlane(CSectionPlane* plane) {
  CComponent* component = GetActiveComponent();
  if (component == nullptr) return;
  if (CSectionPlane* current = component->GetActiveSectionPlane()) current->ClearSlice();
  if (plane != nullptr) plane->ClearSlice();
  component->SetActiveSectionPlane(plane);
}

// Clears first, then sets: with A saved and A and B active now, B's component would otherwise keep
// B. The planes passed in must still exist, since each is asked for its parent component.
void CVellomarModel::RestoreActiveSectionPlanes(const std::vector<CSectionPlane*>& planes) {
  // The list is a copy, so deactivating planes does not disturb the walk over it.
  for (CSectionPlane* plane : CollectActiveSectionPlanes())
    if (CComponent* parent = ModelSectionPlanesParentComponentOf(plane)) parent->SetActiveSectionPlane(nullptr);
  for (CSectionPlane* plane : planes)
    if (CComponent* parent = ModelSectionPlanesParentComponentOf(plane)) parent->SetActiveSectionPlane(plane);
}

// Numbers the component's own planes first, then recursively those of its definitions, and returns
// the counter for whatever follows.
int32_t CVellomarModel::NumberSectionPlanes(CComponent* component, int32_t counter) {
  if (component == nullptr) return counter;
  counter = NumberPlanesOf(component, counter);
  const CDefinitionList* definitions = component->GetDefinitionList();
  for (int index = 0; definitions != nullptr && index < definitions->Count(); ++index)
    counter = NumberSectionPlanes(definitions->GetDefinition(index), counter);
  return counter;
}

// Unlike the overload that takes a component, this one starts at the root's definitions and leaves
// the planes lying directly in the root alone.
int32_t CVellomarModel::NumberSectionPlanes(int32_t counter) {
  const CDefinitionList* definitions = rootComponent_ != nullptr ? rootComponent_->GetDefinitionList() : nullptr;
  for (int index = 0; definitions != nullptr && index < definitions->Count(); ++index)
    counter = NumberSectionPlanes(definitions->GetDefinition(index), counter);
  return counter;
}

namespace {

// The active plane of the component holding each edit-path element, outermost
// first, then the active component's own when asked.
template <class Visit>
void ForEachEditPathPlane(const CVellomarModel& model, bool includeActive, Visit visit) {
  // While the display of section planes is off, neither the path's planes nor the active
  // component's are visited.
  if (model.GetRenderingOptions() == nullptr || !model.GetRenderingOptions()->GetDisplaySectionPlanes()) return;
  const CInstancePath& path = model.GetEditPath();
  // The upper bound is included, so a path of two instances is asked for indices 0, 1 and 2; an
  // index whose entity has no parent component is passed over.
  for (int index = 0; index <= path.GetInstanceCount(); ++index) {
    const CComponent* component = ModelSectionPlanesParentComponentOf(path.GetEntityAt(index));
    if (CSectionPlane* plane = component != nullptr ? component->GetActiveSectionPlane() : nullptr) visit(plane);
  }
  if (!includeActive) return;
  const CComponent* active = model.GetActiveComponent();
  if (CSectionPlane* plane = active != nullptr ? active->GetActiveSectionPlane() : nullptr) visit(plane);
}

}  // namespace

// Uses the same walk as AddEditPathSectionPlanes, so with the same includeActive and an unchanged
// model the count equals the number of planes added.
void CVellomarModel::CountEditPathSectionPlanes(IPickHelper& helper, bool includeActive) const {
  ForEachEditPathPlane(*this, includeActive, [&](CSectionPlane*) { helper.CountSectionPlane(); });
}

void CVellomarModel::AddEditPathSectionPlanes(IPickHelper& helper, bool includeActive) const {
  ForEachEditPathPlane(*this, includeActive, [&](CSectionPlane* plane) { helper.AddSectionPlane(plane); });
}
