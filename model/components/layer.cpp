#include "model/components/layer.h"

#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CLayer, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 3)

namespace {

// Names older programs used for the location dictionaries' tags.
const mirova_ustring kSnapshotName(u"Location Snapshot");
const mirova_ustring kTerrainName(u"Location Terrain");
const mirova_ustring kOldSnapshotName(u"Pelmar Earth Snapshot");
const mirova_ustring kOldTerrainName(u"Pelmar Earth Terrain");

CMaterial* NewLayerMaterial() {
  auto* material = new CMaterial;
  material->SetName(mirova_ustring(u"Layer"));
  material->SetHidden(true);
  return material;
}

}  // namespace

void PostLayerChanged(int64_t code, CLayer* layer, CVellomarModel* model) {
  if (model == nullptr && layer != nullptr) model = layer->GetModel();
  LayerChangedPayload payload{code, layer, model};
  CNotificationCenter::GetInstance().Post(kLayerChangedNotification, &payload);
}

CLayer::CLayer() : material_(NewLayerMaterial()) { SetParent(material_, this); }

CLayer::CLayer(const CLayer& source)
    : CEntity(source),
      name_(source.name_),
      hidden_(source.hidden_),
      material_(source.material_),
      behavior_(source.behavior_),
      lineStyle_(source.lineStyle_),
      folder_(source.folder_) {}

CLayer* CLayer::Duplicate(const CLayer& source) {
  auto* layer = new CLayer;
  layer->name_ = source.name_;
  layer->hidden_ = source.hidden_;
  layer->behavior_ = source.behavior_;
  layer->lineStyle_ = source.lineStyle_;
  layer->folder_ = source.folder_;
  if (source.material_ != nullptr) layer->material_->CopyFrom(*source.material_);
  return layer;
}

void CLayer::Serialize(CArchive& archive) {
  if (material_ == nullptr) return;
  if (archive.IsStoring()) {
    CEntity::Serialize(archive);
    const int32_t generation = GetSaveFileVersion();
    mirova_ustring name = name_;
    if (generation < 16000) {
      if (name == kSnapshotName) name = kOldSnapshotName;
      if (name == kTerrainName) name = kOldTerrainName;
    }
    archive << name << static_cast<uint8_t>(hidden_ ? 1 : 0);
    material_->Serialize(archive);
    if (IsVersionAtLeast4(generation)) archive << behavior_;
    // The dash patterns come with the line style manager: none is written.
    if (IsVersionAtLeast19(generation)) archive.WriteObject(nullptr);
    return;
  }
  const uint32_t version = GetClassVersion(&classCLayer);
  try {
    CEntity::Serialize(archive);
    uint8_t hidden = 0;
    archive >> name_ >> hidden;
    hidden_ = hidden != 0;
    if (name_ == kOldSnapshotName) name_ = kSnapshotName;
    if (name_ == kOldTerrainName) name_ = kTerrainName;
    behavior_ = 0;
    if (version == 0) {
      CColor color;
      archive >> color;
      material_->SetColor(color);
      // Dropped, not erased: later references in the archive may name it.
      CMaterial* dropped = nullptr;
      archive >> dropped;
      return;
    }
    material_->Serialize(archive);
    if (version >= 2) archive >> behavior_;
    if (version >= 3) {
      // No dash pattern class is known to this reader yet: a pattern here
      // is damage.
      CEntity* style = nullptr;
      archive >> style;
      if (style != nullptr) {
        if (!archive.LastReadWasReference() && style->GetParent() == nullptr) style->Erase();
        archive.ThrowException(mirova::mfc::CArchiveException::badClass);
      }
    }
  } catch (...) {
    // The archive deletes a tag it fails to read; its material goes first.
    if (material_ != nullptr) std::exchange(material_, nullptr)->Erase();
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CLayer::Erase() {
  if (material_ != nullptr) material_->Erase();
  CEntity::Erase();
}

CEntity* CLayer::Clone() { return new CLayer(*this); }

void CLayer::Swap(CEntity* other) {
  auto* layer = static_cast<CLayer*>(other);
  std::swap(name_, layer->name_);
  std::swap(hidden_, layer->hidden_);
  std::swap(material_, layer->material_);
  std::swap(behavior_, layer->behavior_);
  std::swap(lineStyle_, layer->lineStyle_);
  std::swap(folder_, layer->folder_);
  CEntity::Swap(other);
}

bool CLayer::TakesPersistentId() const { return true; }

int CLayer::GetType() const { return EntityType::kLayer; }

int CLayer::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCLayer, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (mode != ValidityMode::kAfterLoad && name_.empty()) {
      ValidityLog::AppendMessage("The name for %s is not valid\n", CEntity::GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    if (material_ != nullptr && !material_->IsKindOf(&CMaterial::classCMaterial)) {
      ValidityLog::AppendMessage("The material for %s is not valid\n", CEntity::GetDisplayName());
      ValidityNumbering::SetResult(context, material_, ValidityResult::kFatal);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", CEntity::GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

mirova_ustring CLayer::GetDisplayName() const {
  if (!IsDefaultLayer()) return name_;
  static const mirova_ustring untagged = mirova::utils::GetString("Untagged", "Untagged");
  return untagged.empty() ? name_ : untagged;
}

bool CLayer::IsDefaultLayer() const { return name_ == mirova_ustring(kDefaultLayerName); }

void CLayer::SetName(const mirova_ustring& name) {
  if (material_ == nullptr || name == name_) return;
  NotifyChanged(true);
  name_ = name;
  mirova_ustring materialName(u"Layer_");
  materialName += name;
  material_->SetName(materialName);
}

bool CLayer::IsHidden() const { return hidden_ || (folder_ != nullptr && folder_->IsHidden()); }

void CLayer::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  NotifyChanged(true);
  hidden_ = hidden;
}

void CLayer::SetColor(CColor color) {
  if (material_ == nullptr || color.GetPacked() == 0) return;
  NotifyChanged(true);
  material_->SetColor(color);
  if (GetParent() != nullptr && GetParent()->IsKindOf(&CLayerManager::classCLayerManager)) PostLayerChanged(9, this);
}

void CLayer::SetLineStyle(CCustomLineStyle* style) {
  if (style == lineStyle_) return;
  NotifyChanged(true);
  lineStyle_ = style;
  PostLayerChanged(12, this);
}

void CLayer::SetFolder(CLayerGroup* folder) {
  if (folder == folder_) return;
  NotifyChanged(true);
  if (folder_ != nullptr) folder_->RemoveLayer(this);
  folder_ = folder;
  if (folder_ != nullptr) folder_->AddLayer(this);
}

CArchive& operator>>(CArchive& archive, CLayer*& layer) {
  layer = static_cast<CLayer*>(archive.ReadObject(&CLayer::classCLayer));
  return archive;
}
