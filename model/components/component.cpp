#include "model/components/component.h"

#include <algorithm>
#include <map>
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
#include "model/operations/smooth_normal_table.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"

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

CComponent::~CComponent() = default;

SmoothNormalTable* CComponent::GetExtraRecord() {
  if (normalTable_ == nullptr) normalTable_ = std::make_shared<SmoothNormalTable>();
  return normalTable_.get();
}

bool CComponent::ResetFaceNormalIndices() {
  bool smooth = false;
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    if (element->GetType() == EntityType::kEdge) {
      smooth = smooth || static_cast<CEdge*>(element)->IsSmooth();
    } else if (element->GetType() == EntityType::kFace) {
      auto* face = static_cast<CFace*>(element);
      face->SetTransientBits(DisplayFlag::kWorkMark, false);
      std::unique_ptr<CEnumEdgeUse> uses(face->NewEdgeUseEnumerator());
      CEdgeUse* use = nullptr;
      while (uses->Next(use)) use->SetMark(0);
    }
  });
  return smooth;
}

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
  if (materials_ != nullptr) materials_->EraseAll();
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
