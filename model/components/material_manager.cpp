#include "model/components/material_manager.h"

#include <algorithm>
#include <utility>

#include "model/components/material.h"
#include "model/core/entity_type.h"
#include "model/core/vector_entity_iterator.h"

using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CMaterialManager, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 4)

void CMaterialManager::Erase() {
  for (CMaterial* material : std::exchange(materials_, {})) material->Erase();
  CEntity::Erase();
}

int CMaterialManager::GetType() const { return EntityType::kMaterialManager; }

void CMaterialManager::AddMaterial(CMaterial* material) {
  if (material == nullptr || OwnsMaterial(material)) return;
  materials_.push_back(material);
  SetParent(material, this);
}

CMaterial* CMaterialManager::GetAt(int index) const {
  return index >= 0 && index < Count() ? materials_[static_cast<size_t>(index)] : nullptr;
}

bool CMaterialManager::OwnsMaterial(const CMaterial* material) const {
  return material != nullptr && material->GetParent() == this;
}

bool CMaterialManager::IsNameUsed(const mirova_ustring& name) const {
  for (const CMaterial* material : materials_)
    if (material->GetName() == name) return true;
  return false;
}

CMaterial* CMaterialManager::GetColorMaterial(mirova::utils::CColor color) {
  for (CMaterial* material : materials_)
    if (material->IsPlainColor() && material->GetColor() == color) return material;
  mirova_ustring name(u"*");
  for (int counter = 0; IsNameUsed(name); ++counter) name.Format(u"*%d", counter);
  auto* material = new CMaterial;
  material->SetName(name);
  material->SetColor(color);
  AddMaterial(material);
  return material;
}

CEntity* CMaterialManager::GetAt(unsigned index) const { return GetAt(static_cast<int>(index)); }

bool CMaterialManager::Contains(CEntity* entity) const {
  return entity != nullptr && std::find(materials_.begin(), materials_.end(), entity) != materials_.end();
}

void CMaterialManager::Add(CEntity* entity) {
  if (auto* material = mirova::mfc::DynamicDowncast<CMaterial>(entity)) AddMaterial(material);
}

bool CMaterialManager::Remove(CEntity* entity) {
  const auto found = std::find(materials_.begin(), materials_.end(), entity);
  if (found == materials_.end()) return false;
  materials_.erase(found);
  SetParent(entity, nullptr);
  return true;
}

void CMaterialManager::EraseAll() {
  for (CMaterial* material : std::exchange(materials_, {})) material->Erase();
}

IEntityIterator* CMaterialManager::NewIterator() { return new VectorEntityIterator<CMaterial>(materials_); }

int CMaterialManager::PurgeUnused() {
  std::vector<CMaterial*> unused;
  for (size_t index = 1; index < materials_.size(); ++index)
    if (materials_[index]->GetUseCount() == 0) unused.push_back(materials_[index]);
  for (CMaterial* material : unused)
    if (RemoveRecorded(material)) material->Erase();
  return static_cast<int>(unused.size());
}

void CMaterialManager::ResetUseCounts() {
  for (CMaterial* material : materials_) material->ResetUseCount();
}
