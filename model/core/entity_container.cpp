#include "model/core/entity_container.h"

#include "model/core/entity.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"

namespace {

// Containers that are entities may route recording elsewhere; the others
// record into the active undo manager's open operation.
CUndoOperation* OpenOperationFor(IEntityContainer* container) {
  if (!IsUndoRecording()) return nullptr;
  if (auto* entity = dynamic_cast<CEntity*>(container)) return entity->GetOpenUndoOperation();
  return g_activeUndoManager != nullptr ? g_activeUndoManager->GetOpenOperation() : nullptr;
}

}  // namespace

void IEntityContainer::AddRecorded(CEntity* entity) {
  if (CUndoOperation* operation = OpenOperationFor(this)) operation->RecordEntityAdded(entity, this);
  Add(entity);
}

bool IEntityContainer::RemoveRecorded(CEntity* entity) {
  const bool removed = Remove(entity);
  if (removed) {
    if (CUndoOperation* operation = OpenOperationFor(this)) operation->RecordEntityRemoved(entity, this);
  }
  return removed;
}
