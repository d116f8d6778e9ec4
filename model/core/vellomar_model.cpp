#include "model/core/vellomar_model.h"

#include <algorithm>
#include <memory>

#include "common/serialization/dib.h"
#include "common/serialization/version_info.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/layer_manager.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_type.h"
#include "model/core/pid_manager.h"
#include "model/core/selection_set.h"
#include "model/core/undo_manager.h"

using mirova::mfc::CRuntimeClass;

uint32_t g_undoLevelLimit = 100;

MIROVA_IMPLEMENT_RUNTIMECLASS(CVellomarModel, CObject, CRuntimeClass::kVersionable | 29, nullptr)
static const mirova::mfc::ClassRegistration registrationCVellomarModel(&CVellomarModel::classCVellomarModel);

CVellomarModel::CVellomarModel(bool withUndo)
    : noUndo_(!withUndo), pidManager_(new CPIDManager(this)), selection_(new CSelectionSet), versionInfo_(new CVersionInfo) {
  if (withUndo) {
    undoManager_ = new CUndoManager(this, static_cast<int32_t>(std::min<uint32_t>(g_undoLevelLimit, INT32_MAX)));
    if (g_activeUndoManager == nullptr) g_activeUndoManager = undoManager_;
    undoManager_->AddListener(this);
  }
}

CVellomarModel::~CVellomarModel() {
  CNotificationCenter::GetInstance().Post(kDeleteModelNotification, this);
  if (undoManager_ != nullptr) {
    undoManager_->NotifyModelDeleted(this);
    undoManager_->RemoveListener(this);
    delete undoManager_;  // no longer the active undo manager, if it was
    undoManager_ = nullptr;
  }
  if (g_activeModel == this) {
    g_activeModel = nullptr;
    CVellomarModel* payload[2] = {this, nullptr};
    CNotificationCenter::GetInstance().Post(kModelSwitchedNotification, payload);
  }
  delete backReferences_;
  delete pidManager_;
  delete selection_;
  delete versionInfo_;
}

int CVellomarModel::GetType() const { return EntityType::kVellomarModel; }

CBackReferenceMap* CVellomarModel::GetBackReferenceMap() {
  if (backReferences_ == nullptr) backReferences_ = new CBackReferenceMap;
  return backReferences_;
}

// The materials' textures and the tags' materials so far: the background
// image, photos and watermarks join the search as they arrive.
CDib* CVellomarModel::FindImageDib(const CDib* dib) const {
  if (dib == nullptr || rootComponent_ == nullptr) return nullptr;
  auto matches = [dib](const CMaterial* material) {
    CDib* own = material != nullptr ? material->GetTextureDib() : nullptr;
    return own != nullptr && own->IsSameImage(dib);
  };
  if (const CMaterialManager* materials = rootComponent_->GetMaterialManager()) {
    for (int index = 0; index < materials->Count(); ++index) {
      CMaterial* material = materials->GetAt(index);
      if (matches(material)) return material->GetTextureDib();
    }
  }
  if (const CLayerManager* layers = rootComponent_->GetLayerManager()) {
    for (int index = 0; index < layers->Count(); ++index) {
      auto* layer = static_cast<CLayer*>(layers->GetAt(static_cast<unsigned>(index)));
      if (layer != nullptr && matches(layer->GetMaterial())) return layer->GetMaterial()->GetTextureDib();
    }
  }
  return nullptr;
}

CDib* CVellomarModel::LoadImageFile(const mirova::utils::mirova_ustring& path, bool share) const {
  if (path.empty()) return nullptr;
  auto dib = std::make_unique<CDib>();
  if (!dib->LoadFromFile(path)) return nullptr;
  if (share) {
    if (CDib* found = FindImageDib(dib.get())) return found;
  }
  return dib.release();
}

bool CVellomarModel::IsModifiedSinceSave() const { return undoManager_ != nullptr && undoManager_->IsModified(); }

void CVellomarModel::SetRootComponent(CComponent* root) {
  rootComponent_ = root;
  if (root == nullptr) return;
  root->SetModel(this);
  if (CLayerManager* layers = root->GetLayerManager()) layers->SetNoticesOn(true);
}

void CVellomarModel::SetMipmapping(bool on) {
  if (on == mipmapping_) return;
  mipmapping_ = on;
  CNotificationCenter::GetInstance().Post(kModelMipmapChangedNotification, this);
}
