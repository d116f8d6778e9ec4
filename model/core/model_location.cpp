// The groups and tags that a geo-location snapshot leaves in a model.
#include <set>

#include "common/utils/typed_value.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"

namespace {

// Only the presence of a readable boolean counts, not its value: a group whose Location Snapshot
// is stored as false is still a snapshot group.
bool IsLocationSnapshotGroup(const CDrawingElement* element) {
  if (element->GetType() != EntityType::kGroup) return false;
  const CAttributeContainer* container = element->GetAttributeContainer();
  if (container == nullptr) return false;
  const auto* source = static_cast<CAttributeNamed*>(container->FindAttribute(EntityType::kAttributeNamed, u"Source"));
  if (source == nullptr) return false;
  bool ignored = false;
  return source->GetValue(u"Location Snapshot").TryGetBool(ignored);
}

// Each definition is searched once, so that a definition placed many times,
// or a damaged model whose definitions place each other, costs one walk.
void CollectIn(CComponent* component, CEntitySet& out, std::set<const CComponent*>& visited) {
  if (component == nullptr || !visited.insert(component).second) return;
  // The elements are copied first, so the recursion does not run inside the list's own ForEach.
  std::vector<CDrawingElement*> elements;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr) elements.push_back(element);
  });
  for (CDrawingElement* element : elements) {
    if (IsLocationSnapshotGroup(element)) out.Insert(element);
    const int type = element->GetType();
    // Snapshot groups are entered as well, so a snapshot nested within another is found too.
    if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage)
      CollectIn(static_cast<CComponentInstance*>(element)->GetDefinition(), out, visited);
  }
}

}  // namespace

// A null component stands for the root. Definitions are reached only through their placements, so
// one that is placed nowhere below the start is not searched.
void CVellomarModel::CollectLocationGroups(CComponent* component, CEntitySet& out) const {
  std::set<const CComponent*> visited;
  CollectIn(component != nullptr ? component : rootComponent_, out, visited);
}

void CVellomarModel::SetLocationGroupsLocked(bool locked) {
  CEntitySet groups;
  CollectLocationGroups(nullptr, groups);
  for (CEntity* entity : groups)
    if (auto* element = dynamic_cast<CDrawingElement*>(entity)) element->SetFlagBit5(locked);
}

// Appends to out without clearing it, terrain before snapshot; a tag that does not exist is
// skipped, so between none and two are added.
void CVellomarModel::GetLocationTags(std::vector<CLayer*>& out) const {
  const CLayerManager* layers = rootComponent_ != nullptr ? rootComponent_->GetLayerManager() : nullptr;
  if (layers == nullptr) return;
  for (const char16_t* name : {u"Location Terrain", u"Location Snapshot"})
    if (CLayer* layer = layers->FindLayerByName(name)) out.push_back(layer);
}
