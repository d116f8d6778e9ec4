#include "model/core/undo_record.h"

#include "model/core/entity.h"

CUndoRecord::CUndoRecord(CEntity* entity, bool copy) : entity_(entity) {
  if (copy) MakeSnapshot();
}

CUndoRecord::~CUndoRecord() { delete snapshot_; }

void CUndoRecord::MakeSnapshot() {
  if (snapshot_ == nullptr) snapshot_ = entity_->Clone();
}
