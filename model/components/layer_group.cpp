#include "model/components/layer_group.h"

#include <algorithm>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/layer.h"
#include "model/core/entity_type.h"
#include "model/core/vector_entity_iterator.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;

MIROVA_IMPLEMENT_SERIAL(CLayerGroup, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 3)

void CLayerGroup::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive << name_ << static_cast<int32_t>(folders_.size());
    for (CLayerGroup* folder : folders_) archive.WriteObject(folder);
    archive << static_cast<int32_t>(layers_.size());
    for (CLayer* layer : layers_) archive.WriteObject(layer);
    archive << static_cast<uint8_t>(hidden_ ? 1 : 0);
    if (IsVersionAtLeast21(GetSaveFileVersion())) archive << static_cast<uint8_t>(newSceneHidden_ ? 1 : 0);
    return;
  }
  const uint32_t version = GetClassVersion(&classCLayerGroup);
  if (version < 1 || version > 3) archive.ThrowException(CArchiveException::genericException);
  try {
    archive >> name_;
    int32_t count = 0;
    archive >> count;
    for (int32_t i = 0; i < count; ++i) {
      auto* folder = static_cast<CLayerGroup*>(archive.ReadObject(&classCLayerGroup));
      if (folder == nullptr || Contains(folder) || folder == this) continue;
      folders_.push_back(folder);
      folder->parentFolder_ = this;
      SetParent(folder, this);
    }
    archive >> count;
    for (int32_t i = 0; i < count; ++i) {
      CLayer* layer = nullptr;
      archive >> layer;
      if (layer != nullptr) layer->SetFolder(this);
    }
    uint8_t flag = 0;
    if (version >= 2) archive >> flag;
    hidden_ = flag != 0;
    flag = 0;
    if (version >= 3) archive >> flag;
    newSceneHidden_ = flag != 0;
  } catch (...) {
    // The archive deletes a folder it fails to read: its tags let go of it
    // and the folders read into it go first.
    const std::vector<CLayer*> layers = layers_;
    for (CLayer* layer : layers) layer->SetFolder(nullptr);
    EraseAll();
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CLayerGroup::Erase() {
  for (CLayerGroup* folder : std::exchange(folders_, {})) folder->Erase();
  CEntity::Erase();
}

bool CLayerGroup::TakesPersistentId() const { return true; }

int CLayerGroup::GetType() const { return EntityType::kLayerGroup; }

bool CLayerGroup::Contains(CEntity* entity) const {
  return std::find(folders_.begin(), folders_.end(), entity) != folders_.end();
}

void CLayerGroup::Add(CEntity* entity) {
  if (entity == nullptr || entity == this || !entity->IsKindOf(&classCLayerGroup) || Contains(entity)) return;
  auto* folder = static_cast<CLayerGroup*>(entity);
  folders_.push_back(folder);
  folder->parentFolder_ = this;
  SetParent(folder, this);
}

bool CLayerGroup::Remove(CEntity* entity) {
  const auto found = std::find(folders_.begin(), folders_.end(), entity);
  if (found == folders_.end()) return false;
  folders_.erase(found);
  auto* folder = static_cast<CLayerGroup*>(entity);
  folder->parentFolder_ = nullptr;
  SetParent(folder, nullptr);
  return true;
}

void CLayerGroup::EraseAll() {
  for (CLayerGroup* folder : std::exchange(folders_, {})) folder->Erase();
}

CEntity* CLayerGroup::GetAt(unsigned index) const { return index < folders_.size() ? folders_[index] : nullptr; }

IEntityIterator* CLayerGroup::NewIterator() { return new VectorEntityIterator<CLayerGroup>(folders_); }

void CLayerGroup::SetName(const mirova::utils::mirova_ustring& name) {
  if (name == name_) return;
  NotifyChanged(true);
  name_ = name;
}

CLayerGroup* CLayerGroup::GetFolder(int index) const {
  return index >= 0 && index < GetFolderCount() ? folders_[static_cast<size_t>(index)] : nullptr;
}

void CLayerGroup::CollectLayers(std::vector<CLayer*>& out) const {
  out.insert(out.end(), layers_.begin(), layers_.end());
  for (const CLayerGroup* folder : folders_) folder->CollectLayers(out);
}

bool CLayerGroup::AddFolder(CLayerGroup* folder, CPIDManager* manager) {
  if (folder == nullptr || folder == this || Contains(folder)) return false;
  if (folder->parentFolder_ != nullptr) folder->parentFolder_->RemoveRecorded(folder);
  if (manager != nullptr) folder->AssignPersistentId(manager);
  AddRecorded(folder);
  return true;
}

bool CLayerGroup::IsHidden() const {
  for (const CLayerGroup* folder = this; folder != nullptr; folder = folder->parentFolder_)
    if (folder->hidden_) return true;
  return false;
}

void CLayerGroup::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  NotifyChanged(true);
  hidden_ = hidden;
}

void CLayerGroup::AddLayer(CLayer* layer) {
  if (layer == nullptr || layer->IsDefaultLayer()) return;
  if (std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) layers_.push_back(layer);
}

void CLayerGroup::RemoveLayer(CLayer* layer) { layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end()); }

void CLayerGroup::Dump(std::ostream& out, int depth) const {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out << indent << name_.ToUtf8() << (hidden_ ? " (hidden)" : "") << "\n";
  for (const CLayer* layer : layers_) out << indent << "  " << layer->GetDisplayName().ToUtf8() << "\n";
  for (const CLayerGroup* folder : folders_) folder->Dump(out, depth + 1);
}
