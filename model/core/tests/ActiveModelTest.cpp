/*
 * Checks that the active undo manager changes together with the active model, and that a model's
 * end is announced to observers and undo listeners. An observer turns each switch or deletion into
 * a short piece of text, so one string comparison covers both the number of notices and their
 * order. The tests work on global state and expect to start with no active model.
 */
#include "model/core/active_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"

namespace {

// Writes each model switch as "<previous>><new>" with the models' names.
struct SwitchTrace : mirova::IObserver {
  explicit SwitchTrace(std::vector<std::pair<const CVellomarModel*, std::string>> names) : names(std::move(names)) {
    CNotificationCenter::GetInstance().AddObserver(kModelSwitchedNotification, this);
    CNotificationCenter::GetInstance().AddObserver(kDeleteModelNotification, this);
  }
  ~SwitchTrace() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // Compares addresses only and never follows the pointer, so it also works for a model that is
  // being deleted. None gives "-", an unlisted model "?".
  std::string Name(const CVellomarModel* model) const {
    for (const auto& [known, name] : names)
      if (known == model) return name;
    return model == nullptr ? "-" : "?";
  }
  void OnNotification(const char* name, void* data) override {
    if (std::string(name) == kDeleteModelNotification) {
      trace += "delete " + Name(static_cast<CVellomarModel*>(data)) + " ";
    } else {
      // The data of a switch notice is an array of two models, the previous one and then the new
      // one; either may be null.
      auto* models = static_cast<CVellomarModel**>(data);
      trace += Name(models[0]) + ">" + Name(models[1]) + " ";
    }
  }
  std::vector<std::pair<const CVellomarModel*, std::string>> names;
  std::string trace;
};

TEST(ActiveModelTest, TheActiveUndoManagerFollowsTheActiveModel) {
  ASSERT_EQ(g_activeModel, nullptr);
  auto* a = new CVellomarModel(true);
  CVellomarModel b(true);
  CVellomarModel plain(false);
  // Created after the three models, so the switches made during their construction are not in the
  // trace.
  SwitchTrace switches({{a, "a"}, {&b, "b"}, {&plain, "plain"}});
  // Each model is active while it builds its parts; with none active before,
  // none is after, nor any undo manager.
  EXPECT_EQ(g_activeModel, nullptr);
  EXPECT_EQ(g_activeUndoManager, nullptr);

  EXPECT_EQ(SetActiveModel(&b), nullptr);
  EXPECT_EQ(g_activeUndoManager, b.GetUndoManager());
  EXPECT_EQ(SetActiveModel(&b), &b);  // already active: nothing posted
  {
    // The scope accounts for two entries in the trace: "b>a" on entry and "a>b" when it ends.
    ActiveModelScope scope(a);
    EXPECT_EQ(g_activeUndoManager, a->GetUndoManager());
  }
  EXPECT_EQ(g_activeModel, &b);
  EXPECT_EQ(g_activeUndoManager, b.GetUndoManager());
  // Neither a model without undo nor none leaves b's manager recording.
  SetActiveModel(&plain);
  EXPECT_EQ(g_activeUndoManager, nullptr);
  SetActiveModel(a);
  SetActiveModel(nullptr);
  EXPECT_EQ(g_activeUndoManager, nullptr);
  EXPECT_EQ(switches.trace, "->b b>a a>b b>plain plain>a a>- ");

  // Destroying the active model leaves none active, nor its manager.
  switches.trace.clear();
  SetActiveModel(a);
  delete a;
  EXPECT_EQ(g_activeModel, nullptr);
  EXPECT_EQ(g_activeUndoManager, nullptr);
  // The order matters: the deletion is announced while the model is still active, and the switch
  // to none follows.
  EXPECT_EQ(switches.trace, "->a delete a a>- ");
}

TEST(ActiveModelTest, AModelRecordsItsClassListensToItselfAndIsToldOfItsEnd) {
  auto* model = new CVellomarModel(true);
  CUndoManager* undo = model->GetUndoManager();
  EXPECT_TRUE(undo->HasListener(model));
  // Registered beside the model itself, to show that the undo manager's listeners hear "deleted"
  // when the model goes.
  testentities::TraceListener listener;
  undo->AddListener(&listener);
  EXPECT_EQ(model->GetType(), EntityType::kVellomarModel);
  EXPECT_STREQ(model->GetRuntimeClass()->m_lpszClassName, "CVellomarModel");
  EXPECT_EQ(model->GetRuntimeClass()->m_wSchema, 0x8000001Du);
  EXPECT_EQ(mirova::mfc::CRuntimeClass::FromName("CVellomarModel"), CVellomarModel::GetThisClass());
  EXPECT_FALSE(model->IsModifiedSinceSave());
  EXPECT_FALSE(model->entityNoticesSuppressed);
  delete model;
  EXPECT_EQ(listener.Take(), "deleted");
  EXPECT_EQ(g_activeUndoManager, nullptr);

  CVellomarModel plain(false);
  EXPECT_EQ(plain.GetUndoManager(), nullptr);
  EXPECT_FALSE(plain.IsModifiedSinceSave());
}

}  // namespace
