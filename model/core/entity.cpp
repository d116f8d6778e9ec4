#include "model/core/entity.h"

#include <utility>

#include "common/utils/notification_center.h"
#include "model/core/active_model.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"

using mirova::mfc::CRuntimeClass;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CEntity, CObject, CRuntimeClass::kVersionable | 5)

namespace {

bool g_entityNumbering = true;
int32_t g_nextRuntimeId = 1;

}  // namespace

CEntity::CEntity() {
  if (IsUndoRecording() && g_activeUndoManager != nullptr) {
    if (CUndoOperation* operation = g_activeUndoManager->GetOpenOperation()) operation->RecordEntityCreated(this);
  }
  if (g_entityNumbering) {
    runtimeId_ = g_nextRuntimeId++;
    erased_ = 0;
  }
  parent_ = nullptr;
}

CEntity::CEntity(const CEntity& source)
    : CObject(source), attributes_(source.attributes_), persistentId_(source.persistentId_) {}

void CEntity::Erase() {
  OnErase();
  if (IsUndoRecording()) {
    if (CUndoOperation* operation = GetOpenUndoOperation()) {
      operation->RecordEntityErased(this);
      return;
    }
  }
  // Without an open operation nobody would keep the entity: it goes now, as
  // with recording off, rather than leaking unannounced.
  DeleteNow();
}

void CEntity::DeleteNow() {
  CNotificationCenter::GetInstance().Post(kEntityDeletedNotification, this);
  delete this;
}

CUndoOperation* CEntity::GetOpenUndoOperation() {
  return g_activeUndoManager != nullptr ? g_activeUndoManager->GetOpenOperation() : nullptr;
}

bool CEntity::CollectForErase(CEntitySet* set) { return set->Insert(this); }

void CEntity::Transform(const mirova::geometry::CTransform& transform) { (void)transform; }

CEntity* CEntity::Clone() { return nullptr; }

void CEntity::Swap(CEntity* other) {
  std::swap(attributes_, other->attributes_);
  std::swap(persistentId_, other->persistentId_);
  PostEntityChanged(this);
}

mirova_ustring CEntity::GetClassName() const { return mirova_ustring(GetRuntimeClass()->m_lpszClassName); }

mirova_ustring CEntity::GetTypeName() const {
  mirova_ustring name = GetClassName();
  if (!name.empty() && name[0] == u'C') name.erase(0, 1);
  return name;
}

bool CEntity::TakesPersistentId() const { return false; }

CVellomarModel* CEntity::GetModel() const {
  const CEntity* parent = GetParent();
  return parent != nullptr ? parent->GetModel() : nullptr;
}

CEntity* CEntity::GetParent() const { return parent_; }

CEntity* CEntity::GetParentComponent() const {
  CEntity* parent = GetParent();
  if (parent == nullptr) return nullptr;
  if (EntityType::IsComponent(parent->GetType())) return parent;
  return parent->GetParentComponent();
}

void CEntity::OnReferenceEvent(int code, CEntity* referenced, void* data) { (void)code, (void)referenced, (void)data; }

void CEntity::OnUndoEvent(int kind) {
  if (kind == 1) {
    OnRestore();
  } else if (kind == 2) {
    OnErase();
  }
}

void CEntity::OnRestore() {}

void CEntity::OnErase() {}

bool CEntity::IsDrawingElement() const { return false; }

int CEntity::GetType() const { return EntityType::kEntity; }

void CEntity::NotifyChanged(bool snapshot) {
  if (IsUndoRecording()) {
    if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityChanged(this, snapshot);
  }
  PostEntityChanged(this);
}

void CEntity::SetParent(CEntity* entity, CEntity* parent) {
  if (entity != nullptr) entity->parent_ = parent;
}

mirova_ustring CEntity::GetDisplayName() const {
  try {
    mirova_ustring name;
    name.Format(u"%s (%d)", GetClassName(), runtimeId_);
    return name;
  } catch (...) {
    return mirova_ustring(u"(Garbage)");
  }
}

bool CEntity::SetPersistentId(uint64_t id) {
  if (!TakesPersistentId()) return false;
  persistentId_ = id;
  return true;
}

void CEntity::Renumber() {
  runtimeId_ = g_nextRuntimeId++;
  erased_ = 0;
}

void ResetEntityNumbering() { g_nextRuntimeId = 1; }

bool IsEntityNumberingOn() { return g_entityNumbering; }

EntityNumberingGuard::EntityNumberingGuard(bool switchOff) : wasOn_(g_entityNumbering) {
  if (switchOff) g_entityNumbering = false;
}

EntityNumberingGuard::~EntityNumberingGuard() { g_entityNumbering = wasOn_; }

bool AreEntityNoticesSuppressed() { return g_activeModel != nullptr && g_activeModel->entityNoticesSuppressed; }

void PostEntityChanged(CEntity* entity) {
  if (!AreEntityNoticesSuppressed()) CNotificationCenter::GetInstance().Post(kEntityChangedNotification, entity);
}

void PostEntityDeleted(CEntity* entity) {
  if (!IsUndoRecording()) CNotificationCenter::GetInstance().Post(kEntityDeletedNotification, entity);
}

bool IsAncestorOf(const CEntity* ancestor, const CEntity* entity) {
  if (ancestor == nullptr || entity == nullptr) return false;
  for (const CEntity* at = entity->GetParent(); at != nullptr; at = at->GetParent())
    if (at == ancestor) return true;
  return false;
}

CEntity* FindSiblingAncestor(const CEntity* entity, CEntity* other) {
  if (entity == nullptr) return nullptr;
  const CEntity* parent = entity->GetParent();
  for (CEntity* at = other; at != nullptr; at = at->GetParent())
    if (at->GetParent() == parent) return at;
  return nullptr;
}

CEntity* FindCommonAncestor(CEntity* entity, const CEntity* other) {
  const CEntity* otherParent = other != nullptr ? other->GetParent() : nullptr;
  if (otherParent == nullptr) return nullptr;
  for (CEntity* at = entity; at != nullptr; at = at->GetParent())
    if (at == otherParent || IsAncestorOf(at, otherParent)) return at;
  return nullptr;
}

CEntity* GetRoot(CEntity* entity) {
  if (entity == nullptr) return nullptr;
  while (CEntity* parent = entity->GetParent()) entity = parent;
  return entity;
}
