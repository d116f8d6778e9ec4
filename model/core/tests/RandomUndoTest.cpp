// Random edits under undo recording, replayed back and forth: every undo must
// restore the state from before its operation and every redo the state after
// it, without touching freed entities (run under the address sanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/active_model.h"
#include "model/core/entity_iterator.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"

namespace {

using testentities::TestContainer;
using testentities::ValueEntity;

// Reads every entity it hears of, so that a freed one shows.
struct ReadingListener : CDBListener, mirova::IObserver {
  void Read(CEntity* entity) {
    if (entity != nullptr) sum += entity->GetRuntimeId();
  }
  void OnEntityCreated(CEntity* entity) override { Read(entity); }
  void OnEntityChanged(CEntity* entity) override { Read(entity); }
  void OnEntityErased(CEntity* entity) override { Read(entity); }
  void OnEntityAdded(CEntity* entity, IEntityContainer*) override { Read(entity); }
  void OnEntityRemoved(CEntity* entity, IEntityContainer*) override { Read(entity); }
  void OnNotification(const char*, void* data) override { Read(static_cast<CEntity*>(data)); }
  long sum = 0;
};

class RandomUndoTest : public ::testing::TestWithParam<unsigned> {
 protected:
  static constexpr size_t kUndoLimit = 6;

  RandomUndoTest() : random_(GetParam()) {
    const uint32_t limit = GetUndoDepth();
    SetUndoDepth(kUndoLimit);
    model_ = new CVellomarModel(true);
    SetUndoDepth(limit);
    SetActiveModel(model_);
    undo_ = model_->GetUndoManager();
    undo_->AddListener(&reader_);
    CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, &reader_);
    UndoRecordingSuspender off;
    for (int i = 0; i < 4; ++i) a_.Add(new ValueEntity(i));
  }
  ~RandomUndoTest() override {
    CNotificationCenter::GetInstance().RemoveObserver(&reader_);
    undo_->ClearHistory();
    {
      UndoRecordingSuspender off;
      a_.EraseAll();
      b_.EraseAll();
    }
    SetActiveModel(nullptr);
    delete model_;
  }

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  TestContainer& AnyContainer() { return Pick(2) == 0 ? a_ : b_; }

  // Every member with its value, per container in id order; members must
  // name their container as parent and be live.
  std::string Dump() {
    std::string text;
    for (TestContainer* container : {&a_, &b_}) {
      std::vector<std::pair<int, int>> members;
      for (int i = 0; i < container->Count(); ++i) {
        auto* entity = static_cast<ValueEntity*>(container->GetAt(static_cast<unsigned>(i)));
        EXPECT_EQ(entity->GetParent(), container);
        EXPECT_FALSE(entity->IsErased());
        members.emplace_back(entity->GetRuntimeId(), entity->GetValue());
      }
      std::sort(members.begin(), members.end());
      std::ostringstream out;
      for (const auto& [id, value] : members) out << id << ':' << value << ' ';
      text += out.str() + "| ";
    }
    return text;
  }

  // A member of either container, or null when both are empty.
  std::pair<ValueEntity*, TestContainer*> AnyMember() {
    const int total = a_.Count() + b_.Count();
    if (total == 0) return {nullptr, nullptr};
    int at = Pick(total);
    TestContainer* container = at < a_.Count() ? &a_ : &b_;
    if (container == &b_) at -= a_.Count();
    return {static_cast<ValueEntity*>(container->GetAt(static_cast<unsigned>(at))), container};
  }

  void Edit() {
    auto [entity, container] = AnyMember();
    switch (Pick(entity == nullptr ? 2 : 7)) {
      case 0:  // create
        AnyContainer().AddRecorded(new ValueEntity(Pick(100)));
        break;
      case 1: {  // create, perhaps list it, and erase it again
        auto* passing = new ValueEntity(Pick(100));
        TestContainer& into = AnyContainer();
        if (Pick(2) == 0) {
          into.AddRecorded(passing);
          into.RemoveRecorded(passing);
        }
        passing->Erase();
        break;
      }
      case 2:
      case 3:  // change
        entity->SetValue(Pick(100));
        break;
      case 4:  // erase
        container->RemoveRecorded(entity);
        entity->Erase();
        break;
      case 5: {  // move, perhaps back where it was
        container->RemoveRecorded(entity);
        AnyContainer().AddRecorded(entity);
        break;
      }
      case 6: {  // a nested edit inside the open one
        undo_->StartOperation(2, u"Nested");
        entity->SetValue(Pick(100));
        EXPECT_EQ(undo_->CommitOperation(), 0);
        EXPECT_NE(undo_->GetOpenOperation(), nullptr);
        break;
      }
    }
  }

  void RunOperation() {
    const std::string before = Dump();
    undo_->StartOperation(1, u"Random");
    for (int edits = 1 + Pick(4); edits > 0; --edits) Edit();
    if (Pick(5) == 0) {
      undo_->Abort();
      EXPECT_EQ(Dump(), before) << "abort";
      return;
    }
    const std::string after = Dump();
    if (undo_->CommitOperation() == 0) {
      EXPECT_EQ(after, before) << "an empty operation changed the model";
      return;
    }
    done_.emplace_back(before, after);
    if (done_.size() > kUndoLimit) done_.pop_front();
    undone_.clear();
  }

  void Undo() {
    undo_->Undo();
    EXPECT_EQ(Dump(), done_.back().first) << "undo";
    undone_.push_back(done_.back());
    done_.pop_back();
  }

  void Redo() {
    undo_->Redo();
    EXPECT_EQ(Dump(), undone_.back().second) << "redo";
    done_.push_back(undone_.back());
    undone_.pop_back();
  }

  std::mt19937 random_;
  CVellomarModel* model_;
  CUndoManager* undo_;
  ReadingListener reader_;
  TestContainer a_;
  TestContainer b_;
  // (before, after) of each operation in the undo queue and the redo queue.
  std::deque<std::pair<std::string, std::string>> done_;
  std::vector<std::pair<std::string, std::string>> undone_;
};

TEST_P(RandomUndoTest, UndoAndRedoRestoreTheStatesAroundEachOperation) {
  for (int step = 0; step < 400 && !HasFailure(); ++step) {
    const int choice = Pick(10);
    if (choice < 2 && !done_.empty()) {
      Undo();
    } else if (choice < 4 && !undone_.empty()) {
      Redo();
    } else {
      RunOperation();
    }
    ASSERT_EQ(undo_->GetUndoQueue().size(), done_.size()) << "step " << step;
    ASSERT_EQ(undo_->GetRedoQueue().size(), undone_.size()) << "step " << step;
    ASSERT_EQ(undo_->GetNestingCount(), 0);
  }
  // Everything undone, then everything redone.
  while (!done_.empty() && !HasFailure()) Undo();
  while (!undone_.empty() && !HasFailure()) Redo();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomUndoTest, ::testing::Range(1u, 13u));

}  // namespace
