/*
 * Holds an entity with an optional clone of it, made at most once until it is forgotten.
 */
#include "model/core/undo_record.h"

#include "model/core/entity.h"

CUndoRecord::CUndoRecord(CEntity* entity, bool copy) : entity_(entity) {
  if (copy) MakeSnapshot();
}

void CUndoRecord::Forget() {
  delete snapshot_;
  snapshot_ = nullptr;
  entity_ = nullptr;
}

void CUndoRecord::MakeSnapshot() {
  if (snapshot_ == nullptr) snapshot_ = entity_->Clone();
}
