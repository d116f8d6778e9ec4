/*
 * Groups model changes into operations and moves them between an undo and a redo queue, newest at
 * the back of each. StartOperation or ReopenOperation opens an operation, calls may nest, and the
 * outermost CommitOperation files it or drops it if empty, while Abort takes it back. Operations
 * joined with their successor are undone and redone together. Listeners and the notification
 * centre hear of the steps, and recording is suspended while finished operations are replayed, so
 * that replaying does not record new changes.
 */
#include "model/core/undo_manager.h"

#include <algorithm>

#include "common/utils/file_logger.h"
#include "common/utils/notification_center.h"
#include "model/core/db_listener.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/validity_runs.h"

using mirova::utils::CFileLogger;
using mirova::utils::mirova_ustring;

CUndoManager* g_activeUndoManager = nullptr;

namespace {

// Observers get the address of a local value, so they must read it during the call and not keep
// the pointer.
void PostInt(const char* name, int32_t value) { CNotificationCenter::GetInstance().Post(name, &value); }

// Marks the end of one history change for the notification centre.
void PostHistoryChanged(int32_t kind) {
  PostInt(kApiNotification, 1);
  PostInt(kUndoNotification, kind);
}

}  // namespace

bool IsDiscardedInOpenOperation(CEntity* entity) {
  if (g_activeUndoManager == nullptr || !IsUndoRecording()) return false;
  const CUndoOperation* operation = g_activeUndoManager->GetOpenOperation();
  return operation != nullptr && operation->IsDiscarded(entity);
}

CUndoManager::CUndoManager(CVellomarModel* model, int32_t undoLimit)
    : undoLimit_(undoLimit), listeners_(std::make_unique<CDBListenerList>()), model_(model) {}

CUndoManager::~CUndoManager() {
  // The global is cleared first, so that code run while operations are being deleted cannot reach
  // this manager through it.
  if (g_activeUndoManager == this) g_activeUndoManager = nullptr;
  ClearHistory();
}

void CUndoManager::DeleteOperation(CUndoOperation* operation) {
  std::erase(undoQueue_, operation);
  std::erase(redoQueue_, operation);
  delete operation;
}

// A nested start opens nothing new: it raises the nesting count and returns the operation already
// open. The result is null when recording is off or the limit is 0, so callers have to check it.
CUndoOperation* CUndoManager::StartOperation(int32_t code, const mirova_ustring& name, bool joinedWithNext,
                                             bool joinPrevious) {
  if (!IsUndoRecording() || undoLimit_ == 0) return nullptr;
  joinedPrevious_ = false;
  CFileLogger::LogF(u"Start(%s)", name);
  PostInt(kApiNotification, 0);
  listeners_->NotifyOperationStart(kOperationCommit, code);
  if (nesting_ == 0 && openOperation_ == nullptr) {
    CUndoOperation* previous = GetUndoTop();
    // A previous operation that was already joined is left alone, so joinedPrevious_ marks only a
    // join made here, which an empty commit may then take back.
    if (joinPrevious && previous != nullptr && !previous->IsJoinedWithNext()) {
      previous->SetJoinedWithNext(true);
      joinedPrevious_ = true;
    }
    openOperation_ = new CUndoOperation(code, name, this, joinedWithNext);
  }
  ++nesting_;
  return openOperation_;
}

int32_t CUndoManager::CommitOperation(int32_t flags, bool skipGeometryCheck) {
  if (nesting_ > 0) --nesting_;
  if (openOperation_ == nullptr) {
    CFileLogger::LogF(u"Commit(%d)\n", 0);
  } else if (openOperation_->GetCode() != kQuietCode) {
    CFileLogger::LogF(u"Commit(%d)\n", openOperation_->GetSerial());
  }
  // A nested commit leaves the outer operation open: the outer edit's later
  // changes still belong to it.
  if (nesting_ > 0 && openOperation_ != nullptr) return 0;
  nesting_ = 0;

  if (openOperation_ == nullptr) {
    joinedPrevious_ = false;
    if (!(flags & kKeepEmpty)) PostInt(kApiNotification, 1);
    PostInt(kUndoNotification, kOperationCommit);
    return 0;
  }

  CUndoOperation* operation = openOperation_;
  const bool empty = operation->IsEmpty();
  // Nothing was changed, so the operation is dropped before ClearRedo is reached and the redo
  // queue survives.
  if (empty && !(flags & kKeepEmpty)) {
    if (!(flags & kNoEndNotice)) listeners_->NotifyOperationEnd(kOperationDiscarded, operation->GetCode(), flags);
    openOperation_ = nullptr;
    delete operation;
    if (joinedPrevious_ && !undoQueue_.empty()) undoQueue_.back()->SetJoinedWithNext(false);
    joinedPrevious_ = false;
    PostHistoryChanged(kOperationDiscarded);
    return 0;
  }

  const int32_t depthBefore = UndoCount();
  if (savedDepth_ > depthBefore) savedDepth_ = 0;
  if (markDepth_ > depthBefore) markDepth_ = 0;
  operation->SetFlags(flags);
  operation->Finish(flags);
  undoQueue_.push_back(operation);
  // The undone operations start from a state that the new one has replaced, so they can no longer
  // be redone.
  ClearRedo();
  if (!(flags & kNoEndNotice)) listeners_->NotifyOperationEnd(kOperationCommit, operation->GetCode(), flags);
  if (!skipGeometryCheck && CheckValidity::GetSettings().checkAfterEachOperation) CheckOperationGeometry(operation);
  openOperation_ = nullptr;
  const int32_t serial = operation->GetSerial();
  // With a limit of 100, the 101st commit removes the oldest operation. Each remaining state is
  // then one step nearer the front, so a saved depth of 40 becomes 39.
  if (UndoCount() > undoLimit_) {
    CUndoOperation* oldest = undoQueue_.front();
    undoQueue_.pop_front();
    CFileLogger::LogF(u"~UndoOp(%d)\n", oldest->GetSerial());
    DeleteOperation(oldest);
    // A depth of 0 becomes -1, which no undo count equals.
    --savedDepth_;
    --markDepth_;
  }
  if (!((flags & kKeepEmpty) && empty)) {
    joinedPrevious_ = false;
    if (!(flags & kKeepEmpty)) PostInt(kApiNotification, 1);
  }
  PostInt(kUndoNotification, kOperationCommit);
  return serial;
}

// An inner abort only lowers the nesting count. The outermost one takes the changes back if revert
// is set, otherwise it just forgets their record; either way the operations joined to it are then
// undone and deleted.
void CUndoManager::Abort(int32_t flags, bool revert) {
  if (nesting_ > 0) --nesting_;
  CFileLogger::LogF(u"Abort\n");
  if (nesting_ == 0 && openOperation_ != nullptr) {
    UndoRecordingSuspender suspend;
    CUndoOperation* operation = openOperation_;
    if (revert) {
      operation->Undo();
      listeners_->NotifyOperationEnd(kOperationAbort, operation->GetCode(), flags);
    }
    openOperation_ = nullptr;
    delete operation;
    JoinedUndo(false);
  }
  joinedPrevious_ = false;
  PostHistoryChanged(kOperationAbort);
}

// An operation still open is taken back and deleted first, then the newest finished one is undone.
// With keep that one moves to the redo queue, without it it is deleted.
void CUndoManager::UndoStep(bool keep) {
  if (openOperation_ != nullptr) {
    CUndoOperation* operation = openOperation_;
    operation->Undo();
    listeners_->NotifyOperationEnd(kOperationAbort, operation->GetCode(), operation->GetFlags());
    openOperation_ = nullptr;
    delete operation;
    nesting_ = 0;
  }
  UndoRecordingSuspender suspend;
  if (undoQueue_.empty()) return;
  CUndoOperation* operation = undoQueue_.back();
  undoQueue_.pop_back();
  CFileLogger::LogF(u"Undo(%s)\n", operation->GetName());
  const int32_t kind = keep ? kOperationUndo : kOperationAbort;
  listeners_->NotifyOperationStart(kind, operation->GetCode());
  operation->Undo();
  // Listeners may look at the operation while they hear of its end.
  openOperation_ = operation;
  listeners_->NotifyOperationEnd(kind, operation->GetCode(), operation->GetFlags());
  openOperation_ = nullptr;
  if (keep) {
    redoQueue_.push_back(operation);
  } else {
    delete operation;
  }
}

// Runs after a step. If A and B are joined with their next and C is not, undoing C leaves B on
// top, so B and then A follow.
void CUndoManager::JoinedUndo(bool keep) {
  while (!undoQueue_.empty() && undoQueue_.back()->IsJoinedWithNext()) UndoStep(keep);
}

void CUndoManager::Undo() {
  UndoStep(true);
  JoinedUndo(true);
  PostHistoryChanged(kOperationUndo);
}

void CUndoManager::RedoStep() {
  UndoRecordingSuspender suspend;
  if (redoQueue_.empty()) return;
  CUndoOperation* operation = redoQueue_.back();
  redoQueue_.pop_back();
  CFileLogger::LogF(u"Redo(%s)\n", operation->GetName());
  listeners_->NotifyOperationStart(kOperationRedo, operation->GetCode());
  operation->Redo();
  // An operation left open by the caller stays open, not lost.
  CUndoOperation* open = openOperation_;
  openOperation_ = operation;
  listeners_->NotifyOperationEnd(kOperationRedo, operation->GetCode(), operation->GetFlags());
  openOperation_ = open;
  undoQueue_.push_back(operation);
}

// Undoing put A on top of the redo queue, with B and C below it. The loop redoes the joined A and
// B, and the last call redoes C, which ends the group.
void CUndoManager::Redo() {
  while (!redoQueue_.empty() && redoQueue_.back()->IsJoinedWithNext()) RedoStep();
  RedoStep();
  PostHistoryChanged(kOperationRedo);
}

// Lets a later edit grow the newest operation if the codes match, instead of adding another undo
// step.
CUndoOperation* CUndoManager::ReopenOperation(int32_t code, const mirova_ustring& name) {
  if (!IsUndoRecording() || undoLimit_ == 0) return nullptr;
  if (code != kQuietCode) CFileLogger::LogF(u"Open(%s)", name);
  // An open operation goes on as it is, whatever its code.
  if (openOperation_ != nullptr) return openOperation_;
  if (code != kQuietCode) PostInt(kApiNotification, 0);
  listeners_->NotifyOperationStart(kOperationCommit, code);
  CUndoOperation* newest = GetUndoTop();
  if (newest != nullptr && newest->GetCode() == code) {
    // It leaves the queue while it is open, because the commit will append it again.
    undoQueue_.pop_back();
    openOperation_ = newest;
  } else {
    ClearRedo();
    openOperation_ = new CUndoOperation(code, name, this, false);
  }
  ++nesting_;
  return openOperation_;
}

void CUndoManager::ClearHistory() {
  CFileLogger::LogF(u"File New\n");
  delete openOperation_;
  openOperation_ = nullptr;
  UndoRecordingSuspender suspend;
  while (!undoQueue_.empty()) {
    CUndoOperation* operation = undoQueue_.back();
    // Taken off the queue before it is deleted, so the queue never holds a pointer to a freed
    // operation.
    undoQueue_.pop_back();
    delete operation;
  }
  ClearRedo();
  savedDepth_ = 0;
  markDepth_ = 0;
  nesting_ = 0;
}

void CUndoManager::ClearUndo() {
  while (!undoQueue_.empty()) DeleteOperation(undoQueue_.back());
}

void CUndoManager::ClearRedo() {
  while (!redoQueue_.empty()) DeleteOperation(redoQueue_.back());
}

void CUndoManager::MarkSaved() {
  CFileLogger::LogF(u"File Save\n");
  // The saved state is kept as a number of undo steps, which is why a commit that drops the oldest
  // operation has to shift it.
  savedDepth_ = UndoCount();
}

int32_t CUndoManager::GetUndoTopCode() const { return undoQueue_.empty() ? 0 : undoQueue_.back()->GetCode(); }

int32_t CUndoManager::GetRedoTopCode() const { return redoQueue_.empty() ? 0 : redoQueue_.back()->GetCode(); }

int32_t CUndoManager::GetUndoTopSerial() const { return undoQueue_.empty() ? 0 : undoQueue_.back()->GetSerial(); }

int32_t CUndoManager::GetRedoTopSerial() const { return redoQueue_.empty() ? 0 : redoQueue_.back()->GetSerial(); }

// Gives the first operation of the newest joined group, or null without history. For X, A, B, C
// with A and B joined with their next, the walk goes from C back to A and stops at the unjoined X.
CUndoOperation* CUndoManager::FindJoinStart() const {
  if (undoQueue_.empty()) return nullptr;
  size_t at = undoQueue_.size() - 1;
  while (at > 0 && undoQueue_[at - 1]->IsJoinedWithNext()) --at;
  return undoQueue_[at];
}
