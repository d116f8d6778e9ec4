/*
 * Checks the undo history from the outside, through four channels: the values of two entities, the
 * log file, the listener's calls and the posted notifications. Each test runs operations on a
 * manager, then compares the exact text each channel received since it was last taken, so the
 * takes must follow the order of the steps. In the expected start and end words the first number
 * tells the kind of step: 0 for a commit, 1 for an abort, 2 for undo, 3 for redo and 4 for an
 * empty operation that is dropped.
 */
#include "model/core/undo_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utils/file_logger.h"
#include "model/core/active_model.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::utils::CFileLogger;
using testentities::NotificationTrace;
using testentities::TestContainer;
using testentities::TraceListener;
using testentities::ValueEntity;

// A model with undo, active, whose history speaks to a fresh log, a trace
// listener and a trace of the undo and API notifications.
class UndoManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old logger goes first so that this test gets a log of its own, and TakeLog can count
    // from offset 0.
    delete CFileLogger::GetInstance();
    CFileLogger::GetInstance()->Open(u"undo");
    undo.AddListener(&listener);
    {
      // The two entities are built and added with recording off, so every test begins with an
      // empty history and the values 1 and 10.
      UndoRecordingSuspender off;
      first = new ValueEntity(1);
      second = new ValueEntity(10);
      container.Add(first);
      container.Add(second);
    }
    id = std::to_string(first->GetRuntimeId());
    // Reset last, so that a test counts only destructions it causes itself.
    ValueEntity::destroyed = 0;
  }
  void TearDown() override {
    // A test may have pointed the global at a manager local to its body, which no longer exists by
    // now.
    g_activeUndoManager = &undo;
    undo.RemoveListener(&listener);
    // The listener is already removed, so it hears nothing of the cleanup. The history goes before
    // the entities its operations refer to are erased.
    undo.ClearHistory();
    // Keeps the erasing that follows from being recorded.
    UndoRecordingSuspender off;
    container.EraseAll();
    delete CFileLogger::GetInstance();
  }

  // The log written since the last call.
  std::string TakeLog() {
    const std::string all = mirova::testing::ReadFile(CFileLogger::GetLogPath().ToUtf8()).value_or("");
    // With 40 bytes already read and 55 in the file, the last 15 are returned. The min keeps the
    // offset within the text, since substr throws when it starts past the end.
    std::string added = all.substr(std::min(logRead_, all.size()));
    logRead_ = all.size();
    return added;
  }
  // Discards what all three text channels hold, so the next checks cover only the step that
  // follows.
  void TakeAll() {
    TakeLog();
    listener.Take();
    notices.Take();
  }
  // One committed operation of the active manager that sets the first
  // entity's value.
  int32_t Change(int32_t code, const char16_t* name, int value, bool joinedWithNext = false) {
    // Uses the global manager and not the fixture's, because a test may install its own. SetValue
    // announces the change before it assigns, which lets the open operation record the old value.
    g_activeUndoManager->StartOperation(code, name, joinedWithNext);
    first->SetValue(value);
    return g_activeUndoManager->CommitOperation();
  }
  std::string Serial(int32_t serial) { return std::to_string(serial); }

  // The order of these members matters. The temporary directory must exist before TMPDIR names it,
  // and the model before the scope and the manager reference that use it. Destruction runs in
  // reverse, so the container and the listener go before the model.
  mirova::testing::TempDir dir;
  mirova::testing::ScopedEnvironment tmp{"TMPDIR", dir.path().c_str()};
  CVellomarModel model{true};
  ActiveModelScope active{&model};
  CUndoManager& undo = *model.GetUndoManager();
  TraceListener listener;
  NotificationTrace notices{{kUndoNotification, kApiNotification}};
  TestContainer container;
  ValueEntity* first = nullptr;
  ValueEntity* second = nullptr;
  std::string id;

 private:
  size_t logRead_ = 0;
};

TEST_F(UndoManagerTest, EveryHistoryStepIsLoggedToldAndPosted) {
  // One operation is taken through start, commit, undo and redo, with every channel checked after
  // each step. The start is logged without a line end, the commit with one.
  CUndoOperation* operation = undo.StartOperation(5, u"Move");
  EXPECT_EQ(TakeLog(), "Start(Move)");
  EXPECT_EQ(notices.Take(), "API Notification 0");
  EXPECT_EQ(listener.Take(), "start(0,5)");
  first->SetValue(2);
  const int32_t serial = undo.CommitOperation();
  EXPECT_EQ(serial, operation->GetSerial());
  EXPECT_EQ(TakeLog(), "Commit(" + Serial(serial) + ")\n");
  EXPECT_EQ(listener.Take(), "changed(" + id + ") end(0,5,0)");
  EXPECT_EQ(notices.Take(), "API Notification 1 Undo Notification 0");
  EXPECT_EQ(undo.GetUndoTopSerial(), serial);
  EXPECT_EQ(undo.GetUndoTopCode(), 5);
  EXPECT_TRUE(undo.IsModified());

  undo.Undo();
  EXPECT_EQ(first->GetValue(), 1);
  EXPECT_EQ(TakeLog(), "Undo(Move)\n");
  EXPECT_EQ(listener.Take(), "start(2,5) changed(" + id + ") end(2,5,0)");
  EXPECT_EQ(notices.Take(), "API Notification 1 Undo Notification 2");
  EXPECT_EQ(undo.GetRedoTopSerial(), serial);
  // With nothing left to undo the serial is 0. The history is back at its saved depth, so the
  // model counts as unmodified again.
  EXPECT_EQ(undo.GetUndoTopSerial(), 0);
  EXPECT_FALSE(undo.IsModified());

  undo.Redo();
  EXPECT_EQ(first->GetValue(), 2);
  EXPECT_EQ(TakeLog(), "Redo(Move)\n");
  EXPECT_EQ(listener.Take(), "start(3,5) changed(" + id + ") end(3,5,0)");
  EXPECT_EQ(notices.Take(), "API Notification 1 Undo Notification 3");

  // Nothing open: a commit still speaks, and answers 0.
  EXPECT_EQ(undo.CommitOperation(), 0);
  EXPECT_EQ(TakeLog(), "Commit(0)\n");
  EXPECT_EQ(notices.Take(), "API Notification 1 Undo Notification 0");

  // 0x100 keeps the change events back, 0x200 the end call; code 92 is not logged.
  undo.StartOperation(92, u"Quiet");
  first->SetValue(3);
  // Drops the start call, so that the empty listener text below shows the effect of the commit
  // flags alone.
  TakeAll();
  EXPECT_NE(undo.CommitOperation(CUndoManager::kNoChangeEvents | CUndoManager::kNoEndNotice), 0);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(listener.Take(), "");
  // The operation keeps the flags it was committed with: 0x100 and 0x200 give 0x300.
  EXPECT_EQ(undo.GetUndoTop()->GetFlags(), 0x300);
}

TEST_F(UndoManagerTest, NestedCommitsAndAbortsLeaveTheOuterOperationOpen) {
  CUndoOperation* outer = undo.StartOperation(1, u"Outer");
  first->SetValue(2);
  // A start inside an open operation answers the outer one and only raises the nesting count, from
  // 1 to 2; the inner commit brings it back to 1.
  EXPECT_EQ(undo.StartOperation(2, u"Inner"), outer);
  first->SetValue(3);
  EXPECT_EQ(undo.CommitOperation(), 0);
  EXPECT_EQ(undo.GetOpenOperation(), outer);
  EXPECT_EQ(undo.GetNestingCount(), 1);
  EXPECT_EQ(undo.StartOperation(3, u"Inner"), outer);
  undo.Abort();  // nested: nothing is undone
  EXPECT_EQ(first->GetValue(), 3);
  // Changes after the nested pairs still belong to the outer edit.
  second->SetValue(11);
  EXPECT_EQ(TakeLog(), "Start(Outer)Start(Inner)Commit(" + Serial(outer->GetSerial()) + ")\nStart(Inner)Abort\n");
  TakeAll();
  EXPECT_EQ(undo.CommitOperation(), outer->GetSerial());
  EXPECT_EQ(undo.GetNestingCount(), 0);
  EXPECT_EQ(undo.GetUndoQueue().size(), 1u);
  // A single undo takes back the edits made before, inside and after the nested pairs: first goes
  // from 3 to 1 and second from 11 to 10.
  undo.Undo();
  EXPECT_EQ(first->GetValue(), 1);
  EXPECT_EQ(second->GetValue(), 10);
}

TEST_F(UndoManagerTest, EmptyOperationsAreDroppedUnlessKept) {
  undo.StartOperation(1, u"Nothing");
  TakeAll();
  EXPECT_EQ(undo.CommitOperation(), 0);
  EXPECT_EQ(listener.Take(), "end(4,1,0)");
  EXPECT_EQ(notices.Take(), "API Notification 1 Undo Notification 4");
  EXPECT_FALSE(undo.CanUndo());

  CUndoOperation* kept = undo.StartOperation(1, u"Kept");
  notices.Take();
  // The kept empty operation answers its serial, not 0, and here only the undo notification is
  // posted.
  EXPECT_EQ(undo.CommitOperation(CUndoManager::kKeepEmpty), kept->GetSerial());
  EXPECT_EQ(notices.Take(), "Undo Notification 0");
  EXPECT_EQ(undo.GetUndoTop(), kept);

  // An empty operation that joined the previous one lets it go again.
  undo.StartOperation(2, u"Joining", false, true);
  EXPECT_TRUE(kept->IsJoinedWithNext());
  undo.CommitOperation();
  EXPECT_FALSE(kept->IsJoinedWithNext());
}

TEST_F(UndoManagerTest, TheUndoLimitDropsTheOldestOperation) {
  CUndoManager limited(nullptr, 3);
  // Change and the entities' recording now go to this manager, which has no model and a limit of
  // 3.
  g_activeUndoManager = &limited;
  int32_t serials[4];
  // Sets the values 2, 3, 4 and 5. The fourth commit exceeds the limit and pushes out the first
  // operation, the one that led from 1 to 2.
  for (int i = 0; i < 4; ++i) serials[i] = Change(1, u"Step", 2 + i);
  EXPECT_NE(TakeLog().find("Commit(" + Serial(serials[3]) + ")\n~UndoOp(" + Serial(serials[0]) + ")\n"),
            std::string::npos);
  EXPECT_EQ(limited.GetUndoQueue().size(), 3u);
  EXPECT_EQ(limited.GetUndoQueue().front()->GetSerial(), serials[1]);
  EXPECT_EQ(limited.GetSavedDepth(), -1);  // no count equals it any more
  EXPECT_TRUE(limited.IsModified());
  // The three remaining steps go back from 5 to 4, 3 and 2. The undo count is then 0, yet the
  // state is not the saved one, which is why the saved depth had to become -1.
  for (int i = 0; i < 3; ++i) limited.Undo();
  EXPECT_TRUE(limited.IsModified());
  EXPECT_EQ(first->GetValue(), 2);  // the dropped step cannot be undone
  TakeLog();
  limited.MarkSaved();
  EXPECT_EQ(TakeLog(), "File Save\n");
  EXPECT_FALSE(limited.IsModified());
}

TEST_F(UndoManagerTest, ACommitAfterUndoDropsTheRedoQueueAndWhatItCreated) {
  Change(1, u"A", 2);
  undo.StartOperation(1, u"B");
  // The new entity belongs to B. After the undo only B in the redo queue keeps it alive, so
  // dropping that queue destroys it.
  container.AddRecorded(new ValueEntity(5));
  undo.CommitOperation();
  undo.MarkSaved();
  undo.SetMark();
  undo.Undo();
  EXPECT_EQ(container.Count(), 2);
  EXPECT_EQ(undo.GetRedoQueue().size(), 1u);
  EXPECT_EQ(ValueEntity::destroyed, 0);  // kept by the undone operation
  // Saved depth and mark were both 2, and the undo left one operation. If they stayed at 2, this
  // commit would bring the count back to 2 and the changed model would pass for saved.
  Change(1, u"C", 3);
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_EQ(ValueEntity::destroyed, 1);
  EXPECT_EQ(undo.GetSavedDepth(), 0);  // it was above the undo count
  EXPECT_EQ(undo.GetMarkDepth(), 0);
  EXPECT_TRUE(undo.IsModified());
  EXPECT_TRUE(undo.IsModifiedSinceMark());
  undo.SetMark();
  EXPECT_FALSE(undo.IsModifiedSinceMark());
  undo.InvalidateMark();
  EXPECT_EQ(undo.GetMarkDepth(), -1);
}

TEST_F(UndoManagerTest, JoinedOperationsAreOneStep) {
  // The last argument ties A to the operation after it, so a single Undo or Redo runs both, newest
  // first for undo and oldest first for redo.
  const int32_t a = Change(1, u"A", 2, true);
  const int32_t b = Change(2, u"B", 3);
  EXPECT_EQ(undo.FindJoinStart()->GetSerial(), a);
  TakeAll();
  undo.Undo();
  EXPECT_EQ(first->GetValue(), 1);
  EXPECT_EQ(TakeLog(), "Undo(B)\nUndo(A)\n");
  EXPECT_EQ(notices.Take(), "API Notification 1 Undo Notification 2");
  undo.Redo();
  EXPECT_EQ(first->GetValue(), 3);
  EXPECT_EQ(TakeLog(), "Redo(A)\nRedo(B)\n");
  EXPECT_EQ(undo.GetUndoTopSerial(), b);

  // An aborted operation that joined the previous one takes the whole chain.
  undo.StartOperation(3, u"C", false, true);
  first->SetValue(4);
  TakeAll();
  undo.Abort(7, true);
  EXPECT_EQ(first->GetValue(), 1);
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_EQ(TakeLog(), "Abort\nUndo(B)\nUndo(A)\n");
  // The 7 passed to Abort appears only at the end of C. B and A are taken back as steps of kind 1,
  // not 2, each with its own start and end and the flags 0.
  EXPECT_EQ(listener.Take(), "changed(" + id + ") end(1,3,7) start(1,2) changed(" + id + ") end(1,2,0) start(1,1) changed(" +
                                 id + ") end(1,1,0)");
  EXPECT_EQ(notices.Take(), "API Notification 1 Undo Notification 1");
}

TEST_F(UndoManagerTest, AbortWithoutRevertKeepsTheChangesAndFreesWhatItErased) {
  undo.StartOperation(1, u"Edit");
  first->SetValue(2);
  container.RemoveRecorded(second);
  second->Erase();
  // The false leaves the present state alone and only discards the operation, along with what it
  // held. After this, second points to a destroyed entity and must not be used; the container no
  // longer lists it, so TearDown does not meet it.
  undo.Abort(0, false);
  EXPECT_EQ(first->GetValue(), 2);
  EXPECT_EQ(ValueEntity::destroyed, 2);  // the erased entity and the first one's snapshot
  EXPECT_EQ(container.Count(), 1);
  EXPECT_EQ(undo.GetOpenOperation(), nullptr);
}

TEST_F(UndoManagerTest, RecordingSwitchesNestAndGateTheManager) {
  EXPECT_TRUE(IsUndoRecording());
  {
    // With false the suspender changes nothing, so the object can stand in code that suspends only
    // under a condition.
    UndoRecordingSuspender keep(false);
    EXPECT_TRUE(IsUndoRecording());
    UndoRecordingSuspender off;
    EXPECT_FALSE(IsUndoRecording());
    {
      // The innermost switch decides: an enabler turns recording on inside a suspended scope, and
      // a suspender within it turns it off again. Each puts back the state it found when its scope
      // ends.
      UndoRecordingEnabler on;
      EXPECT_TRUE(IsUndoRecording());
      UndoRecordingSuspender inner;
      EXPECT_FALSE(IsUndoRecording());
    }
    EXPECT_FALSE(IsUndoRecording());
    TakeAll();
    EXPECT_EQ(undo.StartOperation(1, u"Off"), nullptr);
    EXPECT_EQ(undo.ReopenOperation(1, u"Off"), nullptr);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(listener.Take(), "");
    {
      UndoRecordingEnabler on;
      // Turns recording off in the middle of the enabler's scope. The end of that scope then
      // restores the outer state, which is off as well.
      StopUndoRecording();
      EXPECT_FALSE(IsUndoRecording());
    }
    EXPECT_FALSE(IsUndoRecording());
  }
  EXPECT_TRUE(IsUndoRecording());
  // Recording is on here, so it is the limit of 0 that makes the start answer null.
  CUndoManager none(nullptr, 0);
  EXPECT_EQ(none.StartOperation(1, u"No history"), nullptr);
}

TEST_F(UndoManagerTest, ReopenContinuesTheNewestOperationOfTheSameCode) {
  const int32_t serial = Change(7, u"Draw", 2);
  TakeAll();
  // The committed operation leaves the undo queue and is open again under its old serial, so
  // further edits join it.
  CUndoOperation* reopened = undo.ReopenOperation(7, u"Draw");
  EXPECT_EQ(reopened->GetSerial(), serial);
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_EQ(undo.ReopenOperation(8, u"Other"), reopened);  // an open operation goes on
  // Reopening while an operation is open does not raise the count, unlike StartOperation, so the
  // one commit below closes it.
  EXPECT_EQ(undo.GetNestingCount(), 1);
  EXPECT_EQ(TakeLog(), "Open(Draw)Open(Other)");
  EXPECT_EQ(listener.Take(), "start(0,7)");
  EXPECT_EQ(notices.Take(), "API Notification 0");
  first->SetValue(3);
  EXPECT_EQ(undo.CommitOperation(), serial);
  undo.Undo();
  EXPECT_EQ(first->GetValue(), 1);  // one step for both edits

  // Another code: a new operation, and the redo queue goes.
  TakeLog();
  // The undo has moved Draw to the redo queue, so there is nothing of this code to continue and a
  // new operation starts. Code 92 keeps it out of the log.
  CUndoOperation* fresh = undo.ReopenOperation(92, u"Quiet");
  EXPECT_NE(fresh->GetSerial(), serial);
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_EQ(TakeLog(), "");
  undo.CommitOperation();
}

TEST_F(UndoManagerTest, ClearHistoryDropsEverything) {
  Change(1, u"A", 2);
  Change(1, u"B", 3);
  undo.Undo();
  undo.MarkSaved();
  // An operation is left open on purpose, next to one in each queue and a saved depth of 1, so the
  // clear has something of every kind to remove.
  undo.StartOperation(1, u"Open");
  TakeAll();
  undo.ClearHistory();
  EXPECT_EQ(TakeLog(), "File New\n");
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_EQ(undo.GetOpenOperation(), nullptr);
  EXPECT_EQ(undo.GetNestingCount(), 0);
  EXPECT_EQ(undo.GetSavedDepth(), 0);
  EXPECT_FALSE(undo.IsModified());
  // The open operation vanishes without an end call to the listener.
  EXPECT_EQ(listener.Take(), "");
  // An empty history has no chain, and the answer is null.
  EXPECT_EQ(undo.FindJoinStart(), nullptr);
}

}  // namespace
