// A model's history of undoable operations, and the list of its listeners.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "common/utils/ustring.h"
#include "model/core/db_listener_list.h"

namespace mirova::mfc {
class CObject;
}
class CDBListener;
class CEntity;
class CUndoOperation;
class CVellomarModel;
class IEntityContainer;

// Payload: a pointer to the operation kind (int32).
inline constexpr const char* kUndoNotification = "Undo Notification";
// Payload: a pointer to an int32, 0 when an operation starts, 1 when the
// history changed.
inline constexpr const char* kApiNotification = "API Notification";

// At most one operation is open, filling up while an edit runs; committed
// operations queue for undo (oldest first), undone ones for redo (next at the
// back). Every change of the history goes to the program log, the listeners
// and the notification centre.
class CUndoManager {
 public:
  // Commit flags the manager reads; all flags go on to the listeners.
  static constexpr int32_t kNoChangeEvents = 0x100;
  static constexpr int32_t kNoEndNotice = 0x200;
  static constexpr int32_t kKeepEmpty = 0x400;
  // Operations of this code are committed and reopened without log lines.
  static constexpr int32_t kQuietCode = 92;

  // An undo limit of 0 switches recording off for this manager.
  CUndoManager(CVellomarModel* model, int32_t undoLimit);
  // Stops being the active undo manager and drops the whole history.
  ~CUndoManager();
  CUndoManager(const CUndoManager&) = delete;
  CUndoManager& operator=(const CUndoManager&) = delete;

  // Opens an operation, or nests in the open one; null with recording off.
  // joinPrevious makes the newest committed operation one step with this.
  CUndoOperation* StartOperation(int32_t code, const mirova::utils::mirova_ustring& name,
                                 bool joinedWithNext = false, bool joinPrevious = false);
  // Only the outermost commit closes the operation; it answers its serial
  // number, or 0 when nothing was kept.
  int32_t CommitOperation(int32_t flags = 0, bool skipGeometryCheck = false);
  // The outermost abort drops the operation (undoing its effects when
  // asked) and the operations it was joined to.
  void Abort(int32_t flags = 0, bool revert = true);
  void Undo();
  void Redo();
  // Continues the newest operation when it has this code, else opens one.
  CUndoOperation* ReopenOperation(int32_t code, const mirova::utils::mirova_ustring& name);
  void ClearHistory();
  void ClearUndo();
  void ClearRedo();

  void MarkSaved();
  bool IsModified() const { return savedDepth_ != UndoCount(); }
  void SetMark() { markDepth_ = UndoCount(); }
  bool IsModifiedSinceMark() const { return markDepth_ != UndoCount(); }
  void InvalidateMark() { markDepth_ = -1; }

  bool CanUndo() const { return !undoQueue_.empty(); }
  bool CanRedo() const { return !redoQueue_.empty(); }
  CUndoOperation* GetUndoTop() const { return undoQueue_.empty() ? nullptr : undoQueue_.back(); }
  CUndoOperation* GetRedoTop() const { return redoQueue_.empty() ? nullptr : redoQueue_.back(); }
  int32_t GetUndoTopCode() const;
  int32_t GetRedoTopCode() const;
  int32_t GetUndoTopSerial() const;
  int32_t GetRedoTopSerial() const;
  // The oldest operation of the joined chain that ends with the newest one.
  CUndoOperation* FindJoinStart() const;

  CUndoOperation* GetOpenOperation() const { return openOperation_; }
  int32_t GetNestingCount() const { return nesting_; }
  int32_t GetUndoLimit() const { return undoLimit_; }
  int32_t GetSavedDepth() const { return savedDepth_; }
  int32_t GetMarkDepth() const { return markDepth_; }
  const std::deque<CUndoOperation*>& GetUndoQueue() const { return undoQueue_; }
  const std::deque<CUndoOperation*>& GetRedoQueue() const { return redoQueue_; }
  CVellomarModel* GetModel() const { return model_; }

  void AddListener(CDBListener* listener) { listeners_->Add(listener); }
  void RemoveListener(CDBListener* listener) { listeners_->Remove(listener); }
  bool HasListener(CDBListener* listener) const { return listeners_->Contains(listener); }
  void ClearListeners() { listeners_->Clear(); }
  CDBListenerList& GetListeners() { return *listeners_; }
  void NotifyEntityEvent(int32_t event, mirova::mfc::CObject* object, IEntityContainer* container) {
    listeners_->NotifyEntityEvent(event, object, container);
  }
  void NotifyModelDeleted(CVellomarModel* model) { listeners_->NotifyModelDeleted(model); }

 private:
  int32_t UndoCount() const { return static_cast<int32_t>(undoQueue_.size()); }
  void DeleteOperation(CUndoOperation* operation);
  void UndoStep(bool keep);
  void JoinedUndo(bool keep);
  void RedoStep();

  CUndoOperation* openOperation_ = nullptr;
  int32_t nesting_ = 0;
  std::deque<CUndoOperation*> undoQueue_;
  std::deque<CUndoOperation*> redoQueue_;
  int32_t undoLimit_;
  int32_t savedDepth_ = 0;
  int32_t markDepth_ = 0;
  std::unique_ptr<CDBListenerList> listeners_;
  bool joinedPrevious_ = false;
  CVellomarModel* model_;
};

// The undo manager of the active model, through which entities record their
// changes; null when the active model has none.
extern CUndoManager* g_activeUndoManager;

// The entity was created and erased inside the active manager's open
// operation (so it no longer exists); false with recording off or nothing
// open.
bool IsDiscardedInOpenOperation(CEntity* entity);
