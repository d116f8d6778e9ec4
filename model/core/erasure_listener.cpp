/*
 * Ties an object's lifetime to two sources of erasure news, the undo manager active at
 * construction and the notification centre.
 */
#include "model/core/erasure_listener.h"

#include "model/core/entity.h"
#include "model/core/undo_manager.h"

// The pointer is kept because another manager may be active by the time of destruction.
CErasureListener::CErasureListener() : manager_(g_activeUndoManager) {
  if (manager_ != nullptr) manager_->AddListener(this);
  CNotificationCenter::GetInstance().AddObserver(kEntityDeletedNotification, this);
}

CErasureListener::~CErasureListener() {
  CNotificationCenter::GetInstance().RemoveObserver(kEntityDeletedNotification, this);
  if (manager_ != nullptr) manager_->RemoveListener(this);
}

void CErasureListener::OnNotification(const char* /*name*/, void* data) {
  OnEntityErased(static_cast<CEntity*>(data));
}
