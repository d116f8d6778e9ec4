/*
 * Exercises how a single undo operation records edits, lets opposite ones cancel out and replays
 * itself. The tests build entities outside recording, open an operation through the model's undo
 * manager, edit, commit, and compare the listener's events with an exact string. In such a trace
 * start(0,...) is a fresh operation, start(2,...) an undo and start(3,...) a redo. Taking the
 * trace empties it, so a comparison covers only what happened since the previous take. Entities
 * are told apart by runtime id, and freed ones are counted in a static counter.
 */
#include "model/core/undo_operation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"

namespace {

using testentities::TestContainer;
using testentities::TraceListener;
using testentities::ValueEntity;

// Counts its undo events.
class Watched : public ValueEntity {
 public:
  using ValueEntity::ValueEntity;
  void OnRestore() override { ++restored; }
  void OnErase() override { ++erased; }
  int restored = 0;
  int erased = 0;
};

// Reports whatever type number it is given, so a plain value entity can pose as a component
// definition when touched components are collected.
class Typed : public ValueEntity {
 public:
  explicit Typed(int type) : type_(type) {}
  int GetType() const override { return type_; }

 private:
  int type_;
};

// Counts as a component by its type alone, which is enough for an edit of a member to be traced
// back to it.
class ComponentLike : public TestContainer {
 public:
  int GetType() const override { return EntityType::kComponent; }
};

class UndoOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    undo.AddListener(&listener);
    // The counter is static and carries over from one test to the next.
    ValueEntity::destroyed = 0;
  }
  void TearDown() override {
    // The listener is the last member declared and so the first destroyed; it has to be
    // unregistered while it still exists.
    undo.RemoveListener(&listener);
    undo.ClearHistory();
  }
  // Made outside any operation.
  template <class T, class... Args>
  T* Make(Args... args) {
    // The suspender covers the construction, so no operation records the entity as created. The
    // caller gets a raw pointer and must settle who frees it.
    UndoRecordingSuspender off;
    return new T(args...);
  }
  std::string Id(const CEntity* entity) { return std::to_string(entity->GetRuntimeId()); }

  // Declaration order matters: the scope and the manager reference both depend on the model, which
  // is therefore built first and destroyed last.
  CVellomarModel model{true};
  ActiveModelScope active{&model};
  CUndoManager& undo = *model.GetUndoManager();
  TraceListener listener;
};

TEST_F(UndoOperationTest, RecordsThatCancelOutLeaveAnEmptyOperation) {
  TestContainer container;
  std::unique_ptr<ValueEntity> member(Make<ValueEntity>());
  std::unique_ptr<ValueEntity> other(Make<ValueEntity>());
  {
    UndoRecordingSuspender off;
    container.Add(other.get());
  }
  CUndoOperation* operation = undo.StartOperation(1, u"Nothing");
  // Opposite records cancel in either order: member goes in and out again, other goes out and back
  // in.
  container.AddRecorded(member.get());
  container.RemoveRecorded(member.get());
  container.RemoveRecorded(other.get());
  container.AddRecorded(other.get());
  auto* passing = new ValueEntity;
  passing->Erase();
  EXPECT_TRUE(operation->IsDiscarded(passing));
  EXPECT_FALSE(operation->GetCreated().Contains(passing));
  EXPECT_FALSE(operation->GetErased().Contains(passing));
  // member and other are still alive, so the one destroyed object is passing. Created and erased
  // within the same operation, it is freed rather than kept for an undo.
  EXPECT_EQ(ValueEntity::destroyed, 1);
  EXPECT_TRUE(operation->IsEmpty());
  EXPECT_EQ(listener.Take(), "start(0,1) added(" + Id(member.get()) + ") removed(" + Id(member.get()) + ") removed(" +
                                 Id(other.get()) + ") added(" + Id(other.get()) + ") created(0) erased(" +
                                 std::to_string(other->GetRuntimeId() + 1) + ")");  // heard before it is numbered
  undo.CommitOperation();
  EXPECT_FALSE(undo.CanUndo());
  {
    UndoRecordingSuspender off;
    // Locals are destroyed in reverse order, so other goes before container, which must not be
    // left pointing at it.
    container.Remove(other.get());
  }
}

TEST_F(UndoOperationTest, ReplayRunsItsStepsInOrderAndTurnsTheRecordAround) {
  TestContainer container;
  auto* erased = Make<Watched>(1);
  auto* changed = Make<ValueEntity>(2);
  auto* added = Make<ValueEntity>(3);
  auto* removed = Make<ValueEntity>(4);
  {
    UndoRecordingSuspender off;
    container.Add(erased);
    container.Add(changed);
    container.Add(removed);
  }
  undo.StartOperation(1, u"Everything");
  auto* created = new Watched(5);
  container.AddRecorded(created);
  container.RemoveRecorded(erased);
  // erased existed before the operation, so the operation keeps the object instead of freeing it,
  // and the undo can bring back the same pointer.
  erased->Erase();
  EXPECT_EQ(erased->erased, 1);
  changed->SetValue(20);
  container.AddRecorded(added);
  container.RemoveRecorded(removed);
  undo.CommitOperation();
  // Drops the events of the recording, so that the next trace begins with the undo.
  listener.Take();

  undo.Undo();
  // Erased entities come back first and created ones go last, so a member exists whenever it is
  // added or removed. Values are restored in between, before the container changes.
  EXPECT_EQ(listener.Take(), "start(2,1) created(" + Id(erased) + ") changed(" + Id(changed) + ") removed(" +
                                 Id(created) + ") removed(" + Id(added) + ") added(" + Id(erased) + ") added(" +
                                 Id(removed) + ") erased(" + Id(created) + ") end(2,1,0)");
  // Members are put back at the end: the undo first reduces the list to changed, then adds erased
  // and removed. The initial order erased, changed, removed does not return.
  EXPECT_EQ(container.Dump(), Id(changed) + ":2 " + Id(erased) + ":1 " + Id(removed) + ":4 ");
  EXPECT_FALSE(erased->IsErased());  // the very same object is back
  EXPECT_EQ(erased->restored, 1);
  EXPECT_TRUE(created->IsErased());
  EXPECT_EQ(created->erased, 1);
  EXPECT_EQ(added->GetParent(), nullptr);

  undo.Redo();
  EXPECT_EQ(listener.Take(), "start(3,1) created(" + Id(created) + ") changed(" + Id(changed) + ") removed(" +
                                 Id(erased) + ") removed(" + Id(removed) + ") added(" + Id(created) + ") added(" +
                                 Id(added) + ") erased(" + Id(erased) + ") end(3,1,0)");
  EXPECT_EQ(container.Dump(), Id(changed) + ":20 " + Id(created) + ":5 " + Id(added) + ":3 ");
  EXPECT_EQ(created->restored, 1);
  EXPECT_TRUE(erased->IsErased());

  // Dropping the history frees what the operation holds: the erased entity
  // and the snapshot, not what belongs to the model.
  ValueEntity::destroyed = 0;
  undo.ClearHistory();
  EXPECT_EQ(ValueEntity::destroyed, 2);
  // After the redo this entity is in no container and was never erased, so neither the container
  // nor the history frees it.
  delete removed;
  UndoRecordingSuspender off;
  container.EraseAll();
}

TEST_F(UndoOperationTest, AContainerCreatedAndErasedInsideTakesItsPairsAlong) {
  TestContainer outer;
  std::unique_ptr<ValueEntity> member(Make<ValueEntity>(1));
  CUndoOperation* operation = undo.StartOperation(1, u"Passing container");
  auto* inner = new TestContainer;
  outer.AddRecorded(inner);
  inner->AddRecorded(member.get());
  EXPECT_EQ(member->GetParent(), inner);
  outer.Remove(inner);  // not recorded: the addition to outer stays on record
  inner->Erase();       // ... and goes now, with the additions into inner
  // Erasing inner only detaches member, which the unique_ptr still owns.
  EXPECT_EQ(member->GetParent(), nullptr);
  EXPECT_TRUE(operation->IsEmpty());
  undo.Abort();  // reverting touches nothing that is gone
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_EQ(outer.Count(), 0);
}

TEST_F(UndoOperationTest, SnapshotsTouchedComponentsAndComponentEdits) {
  ComponentLike component;
  auto* part = Make<ValueEntity>(1);
  {
    UndoRecordingSuspender off;
    component.Add(part);
  }
  CUndoOperation* operation = undo.StartOperation(1, u"Edit");
  part->NotifyChanged(false);  // no copy yet: nothing to restore
  part->SetValue(2);           // the copy is taken now, from this state
  // A second change in the same operation takes no new copy, so the undo goes back to 1 and not to
  // 2.
  part->SetValue(3);
  auto* definition = new Typed(EntityType::kComponentDefinition);
  auto* plain = new ValueEntity;
  operation->RecordComponentOpened(&model, nullptr);
  operation->RecordComponentClosedQuietly(&model, nullptr);
  CEntitySet touched;
  operation->CollectTouchedComponents(&touched);
  // component is touched through its changed member and definition through its own type; plain has
  // neither a parent nor a special type.
  EXPECT_EQ(touched.Size(), 2u);
  EXPECT_TRUE(touched.Contains(&component));
  EXPECT_TRUE(touched.Contains(definition));
  EXPECT_FALSE(touched.Contains(plain));
  listener.Take();
  undo.CommitOperation();
  // Two value changes are reported as one event, and only at the commit.
  EXPECT_EQ(listener.Take(), "changed(" + Id(part) + ") end(0,1,0)");

  undo.Undo();
  EXPECT_EQ(part->GetValue(), 1);
  // The records are opened, then closed. Undo takes them from the back and flips each, so closed
  // replays as edit(1) and opened as edit(0).
  EXPECT_NE(listener.Take().find("edit(1) edit(0) end(2,1,0)"), std::string::npos);  // last first, reversed
  undo.Redo();
  EXPECT_EQ(part->GetValue(), 3);
  EXPECT_NE(listener.Take().find("start(3,1) edit(1) edit(0) created"), std::string::npos);
  ASSERT_EQ(operation->GetOpenCloseRecords().size(), 2u);
  // Undo and redo have turned the list around twice, so it reads opened, closed again.
  EXPECT_FALSE(operation->GetOpenCloseRecords()[1].opened);
  UndoRecordingSuspender off;
  // The redo brought definition and plain back without an owner, so the test has to erase them.
  definition->Erase();
  plain->Erase();
  component.EraseAll();
}

TEST_F(UndoOperationTest, SerialNumbersRiseAndTheChangeEventsCanBeHeldBack) {
  CUndoOperation first(1, u"a", &undo, false);
  CUndoOperation second(2, u"b", nullptr, true);
  EXPECT_EQ(second.GetSerial(), first.GetSerial() + 1);
  EXPECT_GE(first.GetSerial(), 1);
  EXPECT_TRUE(second.IsJoinedWithNext());
  ValueEntity entity;
  first.RecordEntityChanged(&entity, true);
  listener.Take();
  // The flag holds back the event but keeps the record, which is why the next Finish can still
  // report it.
  first.Finish(CUndoOperation::kNoChangeEvents);
  EXPECT_EQ(listener.Take(), "");
  first.Finish(0);
  EXPECT_EQ(listener.Take(), "changed(" + Id(&entity) + ")");
  second.RecordEntityChanged(&entity, true);  // no manager: nobody to tell
  EXPECT_FALSE(second.IsEmpty());
}

}  // namespace
