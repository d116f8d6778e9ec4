#include "model/components/component.h"

#include <utility>

#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/components/layer.h"
#include "model/components/material_manager.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/relationship.h"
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

void CComponent::Erase() {
  std::vector<CDrawingElement*> elements;
  entities_.ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  entities_.Clear();
  for (CDrawingElement* element : elements) element->Erase();
  if (definitions_ != nullptr) std::exchange(definitions_, nullptr)->Erase();
  if (layers_ != nullptr) std::exchange(layers_, nullptr)->Erase();
  if (materials_ != nullptr) std::exchange(materials_, nullptr)->Erase();
  if (relationships_ != nullptr) std::exchange(relationships_, nullptr)->Erase();
  CDrawingElement::Erase();
}

int CComponent::GetType() const { return EntityType::kComponent; }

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

int CComponentDefinition::GetType() const { return EntityType::kComponentDefinition; }

void CComponentDefinition::AddInstance(CComponentInstance* instance) {
  if (instance == nullptr) return;
  instances_.push_back(instance);
  instance->SetDefinition(this);
}

CComponentInstance* CComponentDefinition::GetInstance(int index) const {
  return index >= 0 && index < GetInstanceCount() ? instances_[static_cast<size_t>(index)] : nullptr;
}

CEntity* CComponentInstance::Clone() { return new CComponentInstance(*this); }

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
  if (definition == nullptr) return;
  definitions_.push_back(definition);
  SetParent(definition, this);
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

bool CInstancePath::Contains(const CEntity* entity) const {
  if (entity == nullptr) return false;
  if (entity == leaf_) return true;
  for (const CComponentInstance* instance : instances_)
    if (instance == entity) return true;
  return false;
}
