// A listener that hears of every entity erased while it lives, whether undo
// is recorded or not.
#pragma once

#include "common/utils/notification_center.h"
#include "model/core/db_listener.h"

class CUndoManager;

// Erasures inside an open undo operation reach OnEntityErased through the
// active undo manager; an entity deleted at once (recording off, or nothing
// open) is announced only by "EntityDeleted", which this listener turns into
// the same call, made while the entity still exists. Work sets that must drop
// erased members derive from it.
class CErasureListener : public CDBListener, private mirova::IObserver {
 public:
  // Registers with the active undo manager, when there is one, and with the
  // notification centre.
  CErasureListener();
  // Unregisters from both (from the manager it registered with).
  ~CErasureListener() override;
  CErasureListener(const CErasureListener&) = delete;
  CErasureListener& operator=(const CErasureListener&) = delete;

  CUndoManager* GetUndoManager() const { return manager_; }

 private:
  void OnNotification(const char* name, void* data) override;

  CUndoManager* manager_;
};
