#include "model/components/component.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/debug_trace.h"
#include "common/utils/notification_center.h"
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
#include "model/core/undo_recording.h"
#include "model/core/vector_entity_iterator.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"

MIROVA_IMPLEMENT_SERIAL(CComponent, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)
MIROVA_IMPLEMENT_SERIAL(CComponentDefinition, CComponent, mirova::mfc::CRuntimeClass::kVersionable | 0)
MIROVA_IMPLEMENT_SERIAL(CComponentInstance, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)
MIROVA_IMPLEMENT_SERIAL(CDefinitionList, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 0)

CComponent::CComponent()
    : definitions_(new CDefinitionList),
      materials_(new CMaterialManager),
      layers_(new CLayerManager),
      relationships_(new CRelationshipMap) {
  SetParent(relationships_, this);
  SetParent(definitions_, this);
  SetParent(materials_, this);
  SetParent(layers_, this);
  layers_->EnsureDefaultLayer();
}

CComponent::CComponent(NoManagers) : relationships_(new CRelationshipMap) { SetParent(relationships_, this); }

void CComponent::EraseElements(bool keepList) {
  std::vector<CDrawingElement*> elements;
  entities_.ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  if (!keepList) entities_.Clear();
  for (CDrawingElement* element : elements) element->Erase();
}

void CComponent::Erase() {
  // Erased into an undo operation, the component keeps listing its elements,
  // which the operation keeps alive with it: undoing the erase brings back
  // the component whole.
  EraseElements(IsUndoRecording() && GetOpenUndoOperation() != nullptr);
  if (definitions_ != nullptr) std::exchange(definitions_, nullptr)->Erase();
  if (layers_ != nullptr) std::exchange(layers_, nullptr)->Erase();
  if (materials_ != nullptr) std::exchange(materials_, nullptr)->Erase();
  if (relationships_ != nullptr) std::exchange(relationships_, nullptr)->Erase();
  CDrawingElement::Erase();
}

int CComponent::GetType() const { return EntityType::kComponent; }

void CComponent::ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) {
  entities_.ForEach([helper](CDrawingElement* element) {
    if (element != nullptr) element->ReleaseDrawingCache(helper);
  });
  if (definitions_ == nullptr) return;
  for (int index = 0; index < definitions_->Count(); ++index)
    if (CComponentDefinition* definition = definitions_->GetDefinition(index))
      if (definition != this) definition->ReleaseDrawingCache(helper);
}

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
  return closed && edges >= 6 && faces >= 4;
}

CSectionPlane* CComponent::GetActiveSectionPlane() const {
  return activeSectionPlane_ != nullptr && activeSectionPlane_->GetParent() == this ? activeSectionPlane_ : nullptr;
}

CComponent::~CComponent() {
  if (activeSectionPlane_ != nullptr && activeSectionPlane_->GetActiveIn() == this)
    activeSectionPlane_->SetActiveIn(nullptr);
}

void CComponent::ForgetSectionPlane(const CSectionPlane* plane) {
  if (activeSectionPlane_ == plane) activeSectionPlane_ = nullptr;
}

void CComponent::SetActiveSectionPlane(CSectionPlane* plane) {
  if (activeSectionPlane_ != nullptr) {
    activeSectionPlane_->ClearSlice();
    if (activeSectionPlane_->GetActiveIn() == this) activeSectionPlane_->SetActiveIn(nullptr);
  }
  if (plane != nullptr) {
    plane->ClearSlice();
    // A plane is the active plane of one component at a time.
    if (CComponent* other = plane->GetActiveIn(); other != nullptr && other != this) other->ForgetSectionPlane(plane);
    plane->SetActiveIn(this);
  }
  activeSectionPlane_ = plane;
  CNotificationCenter::GetInstance().Post(kSectionPlaneActivatedNotification, this);
}

CVellomarModel* CComponent::GetModel() const { return model_ != nullptr ? model_ : CDrawingElement::GetModel(); }

void CComponent::AddEntity(CDrawingElement* element) {
  if (element == nullptr || !entities_.Insert(element)) return;
  SetParent(element, this);
}

bool CComponent::RemoveEntity(CDrawingElement* element) {
  if (element == nullptr || !entities_.Remove(element)) return false;
  SetParent(element, nullptr);
  return true;
}

bool CComponent::EraseEntity(CDrawingElement* element) {
  if (!RemoveEntity(element)) return false;
  element->Erase();
  return true;
}

void CComponent::EraseContents() {
  NotifyChanged(true);
  EraseElements(false);
  PostEntityChanged(this);
  if (definitions_ != nullptr) definitions_->EraseAll();
  if (relationships_ != nullptr) relationships_->EraseAllRelationships(true);
  if (layers_ != nullptr) {
    layers_->EraseAll();
    layers_->EnsureDefaultLayer();
  }
  if (materials_ != nullptr) {
    // The component's own material may be one of those about to go.
    if (materials_->OwnsMaterial(GetMaterial())) SetMaterial(nullptr);
    materials_->EraseAll();
  }
  if (CAttributeContainer* attributes = GetAttributeContainer()) attributes->ReleaseAll();
}

void CComponent::EraseContentsAndDefinitions() {
  EraseElements(false);
  if (definitions_ == nullptr) return;
  for (int index = 0; index < definitions_->Count(); ++index) definitions_->GetDefinition(index)->EraseElements(false);
}

void CComponent::CountMaterialUses() {
  if (CMaterial* own = GetMaterial()) own->AddUse(true);
  entities_.ForEach([](CDrawingElement* element) {
    if (element == nullptr) return;
    if (CMaterial* material = element->GetMaterial()) material->AddUse(false);
  });
  if (definitions_ == nullptr) return;
  for (int index = 0; index < definitions_->Count(); ++index) definitions_->GetDefinition(index)->CountMaterialUses();
}

void CComponent::CalculateMaterialUseCount(bool announce) {
  if (materials_ == nullptr || materials_->Count() == 0) return;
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

bool CComponent::IsConfigurableComponent() const {
  return FindAttribute(EntityType::kAttributeNamed, kConfigurableComponentDictionary) != nullptr;
}

void CComponent::SetConfigurableComponent(bool configurable) {
  CAttribute* present = FindAttribute(EntityType::kAttributeNamed, kConfigurableComponentDictionary);
  if (configurable == (present != nullptr)) return;
  if (configurable) {
    AddAttribute(new CAttributeNamed(kConfigurableComponentDictionary));
  } else {
    RemoveAttribute(present);
  }
}

int CComponentDefinition::GetType() const { return EntityType::kComponentDefinition; }

void CComponentDefinition::AddInstance(CComponentInstance* instance) {
  if (instance == nullptr) return;
  instances_.push_back(instance);
  instance->SetDefinition(this);
}

void CComponentDefinition::TransformContents(const mirova::geometry::CTransform& transform) {
  GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr) element->Transform(transform);
  });
}

bool CComponentDefinition::RemoveInstance(CComponentInstance* instance) {
  const auto found = std::find(instances_.begin(), instances_.end(), instance);
  if (found == instances_.end()) return false;
  instances_.erase(found);
  return true;
}

bool CComponentDefinition::IsInstancedIn(const CComponent* component, bool recursive) const {
  // Each definition is asked once: a damaged model may place definitions
  // inside each other.
  std::set<const CComponentDefinition*> visited{this};
  std::vector<const CComponentDefinition*> pending{this};
  while (!pending.empty()) {
    const CComponentDefinition* definition = pending.back();
    pending.pop_back();
    for (const CComponentInstance* instance : definition->instances_) {
      if (instance == nullptr || instance->IsErased()) continue;
      CEntity* parent = instance->GetParent();
      if (parent == component) return true;
      auto* outer = dynamic_cast<CComponentDefinition*>(parent);
      if (recursive && outer != nullptr && visited.insert(outer).second) pending.push_back(outer);
    }
  }
  return false;
}

CComponentInstance* CComponentDefinition::GetInstance(int index) const {
  return index >= 0 && index < GetInstanceCount() ? instances_[static_cast<size_t>(index)] : nullptr;
}

CEntity* CComponentInstance::Clone() { return new CComponentInstance(*this); }

void CComponentInstance::OnErase() {
  if (definition_ != nullptr) definition_->RemoveInstance(this);
}

void CComponentInstance::OnRestore() {
  if (definition_ == nullptr) return;
  definition_->RemoveInstance(this);
  definition_->AddInstance(this);
}

int CComponentInstance::GetType() const { return EntityType::kComponentInstance; }

void CDefinitionList::Erase() {
  for (CComponentDefinition* definition : std::exchange(definitions_, {})) definition->Erase();
  CEntity::Erase();
}

int CDefinitionList::GetType() const { return EntityType::kDefinitionList; }

CComponentDefinition* CDefinitionList::GetDefinition(int index) const {
  return index >= 0 && index < Count() ? definitions_[static_cast<size_t>(index)] : nullptr;
}

void CDefinitionList::Add(CComponentDefinition* definition) {
  if (definition == nullptr || Contains(definition)) return;
  definitions_.push_back(definition);
  SetParent(definition, this);
}

CEntity* CDefinitionList::GetAt(unsigned index) const { return GetDefinition(static_cast<int>(index)); }

bool CDefinitionList::Contains(CEntity* entity) const {
  return entity != nullptr && std::find(definitions_.begin(), definitions_.end(), entity) != definitions_.end();
}

void CDefinitionList::Add(CEntity* entity) { Add(mirova::mfc::DynamicDowncast<CComponentDefinition>(entity)); }

bool CDefinitionList::Remove(CEntity* entity) {
  const auto found = std::find(definitions_.begin(), definitions_.end(), entity);
  if (found == definitions_.end()) return false;
  definitions_.erase(found);
  SetParent(entity, nullptr);
  return true;
}

void CDefinitionList::EraseAll() {
  for (CComponentDefinition* definition : std::exchange(definitions_, {})) definition->Erase();
}

IEntityIterator* CDefinitionList::NewIterator() {
  return new VectorEntityIterator<CComponentDefinition>(definitions_);
}

int CDefinitionList::PurgeUnused(bool keepComponents) {
  int erased = 0;
  for (bool again = true; again;) {
    again = false;
    for (size_t index = 0; index < definitions_.size();) {
      CComponentDefinition* definition = definitions_[index];
      const bool kept = keepComponents && definition->GetKind() == 0;
      if (definition->GetInstanceCount() != 0 || kept || !RemoveRecorded(definition)) {
        ++index;
        continue;
      }
      // The next definition moved into this place.
      definition->Erase();
      ++erased;
      again = true;
    }
  }
  return erased;
}

void CInstancePath::Push(CEntity* entity) {
  if (entity == nullptr) return;
  const int type = entity->GetType();
  if (type == EntityType::kComponentInstance || type == EntityType::kGroup)
    instances_.push_back(static_cast<CComponentInstance*>(entity));
  else
    leaf_ = entity;
}

void CInstancePath::Pop() {
  if (leaf_ != nullptr)
    leaf_ = nullptr;
  else if (!instances_.empty())
    instances_.pop_back();
}

CComponentInstance* CInstancePath::GetInstance(int index) const {
  if (index < 0 || index >= GetInstanceCount()) return nullptr;
  CComponentInstance* instance = instances_[static_cast<size_t>(index)];
  const int type = instance != nullptr ? instance->GetType() : -1;
  const bool placed = type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
  return placed ? instance : nullptr;
}

CEntity* CInstancePath::GetEntityAt(int index) const {
  if (index == GetInstanceCount()) return leaf_;
  return index >= 0 && index < GetInstanceCount() ? instances_[static_cast<size_t>(index)] : nullptr;
}

bool CInstancePath::IsValidPath() const {
  const CComponentDefinition* outer = nullptr;
  for (int index = 0; index < GetInstanceCount(); ++index) {
    const CComponentInstance* instance = GetInstance(index);
    if (instance == nullptr) return false;
    if (outer != nullptr && instance->GetParent() != outer) return false;
    outer = instance->GetDefinition();
    if (outer == nullptr) return false;
  }
  return leaf_ == nullptr || outer == nullptr || leaf_->GetParentComponent() == outer;
}

bool CInstancePath::Contains(const CEntity* entity) const {
  if (entity == nullptr) return false;
  if (entity == leaf_) return true;
  for (const CComponentInstance* instance : instances_)
    if (instance == entity) return true;
  return false;
}

void AssignComponentEntityIds(CComponent* component, CPIDManager* manager, int mode,
                              std::set<CComponentDefinition*>& visited) {
  if (component == nullptr || manager == nullptr) return;
  std::vector<CDrawingElement*> elements;
  component->GetEntityList().ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  for (CDrawingElement* element : elements) {
    if (element == nullptr) continue;
    manager->ForceAssignPersistentId(element);
    const int type = element->GetType();
    const bool placed = type == EntityType::kComponentInstance || type == EntityType::kImage ||
                        (type == EntityType::kGroup && mode != 1);
    if (!placed) continue;
    CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition();
    if (definition == nullptr || !visited.insert(definition).second) continue;
    manager->ReassignPersistentId(definition);
    AssignComponentEntityIds(definition, manager, mode, visited);
  }
}

bool CDefinitionList::IsNameAvailable(const mirova::utils::mirova_ustring& name,
                                      const CComponentDefinition* exclude) const {
  return std::none_of(definitions_.begin(), definitions_.end(), [&](const CComponentDefinition* definition) {
    return definition != exclude && definition->GetName().CompareNoCase(name) == 0;
  });
}

mirova::utils::mirova_ustring CDefinitionList::MakeUniqueName(const mirova::utils::mirova_ustring& name, bool force,
                                                              const CComponentDefinition* exclude) const {
  if (!force && IsNameAvailable(name, exclude)) return name;
  mirova::utils::mirova_ustring base = name;
  const size_t hash = base.rfind(u'#');
  if (hash != mirova::utils::mirova_ustring::npos && hash > 0 &&
      (hash + 1 == base.size() || (base[hash + 1] >= u'0' && base[hash + 1] <= u'9'))) {
    while (!base.empty() && base.back() >= u'0' && base.back() <= u'9') base.pop_back();
    while (!base.empty() && base.back() == u'#') base.pop_back();
  }
  for (int number = 1;; ++number) {
    const mirova::utils::mirova_ustring candidate = base + mirova::utils::mirova_ustring(("#" + std::to_string(number)).c_str());
    if (IsNameAvailable(candidate, exclude)) return candidate;
  }
}

CComponentDefinition* CComponentDefinition::CreateNamed(const mirova::utils::mirova_ustring& name, int32_t kind) {
  // A new definition has no state before this to keep for undo.
  auto* definition = new CComponentDefinition;
  definition->SetName(name);
  definition->SetKind(kind);
  return definition;
}
