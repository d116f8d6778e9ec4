/*
 * Runs complete validity checks on a real model whose shadow settings are replaced by an object
 * that answers with a chosen result. From that result, where 0 is clean and 3 is fatal, the run
 * decides which question to ask, whether to show the log and whether to call the fatal handler.
 * The fake interface records questions and shown texts and gives prepared answers. Settings,
 * interface, handler and log are global, so the fixture sets them up before a test and restores or
 * clears them afterwards.
 */
#include "model/core/validity_runs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/utils/feature_switches.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/layer_manager.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/shadow_info.h"

namespace {

using testentities::ValueEntity;

// Records what the runs ask and show; answers as told.
class FakeUI : public CheckValidity::UI {
 public:
  // Notes the kind with L while loading and S otherwise, so a fatal question during a load reads
  // "2L ". Kinds other than 2 and 3 are answered with 2.
  int32_t Ask(int32_t kind, bool loading) override {
    asked += std::to_string(kind) + (loading ? "L " : "S ");
    return kind == 2 ? fatalAnswer : kind == 3 ? reportAnswer : 2;
  }
  void ShowResults(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring& text) override {
    shown.push_back(text.ToUtf8());
  }
  // 1 accepts a fatal result and lets the run go on; 2 refuses it.
  int32_t fatalAnswer = 1;
  // With 5, the messages offered by question 3 are shown.
  int32_t reportAnswer = 5;
  std::string asked;
  std::vector<std::string> shown;
};

// Shadow settings that answer the validity check as told, logging a line.
class ValidityRunAnsweringShadow : public CShadowInfo {
 public:
  int CheckValidity(int mode, ValidityContext*) override {
    // The mode received can differ from the one the run was started with: without repair, a run in
    // mode 2 arrives here as 0.
    modes.push_back(mode);
    if (answer != 0 || logs) ValidityLog::AppendText(u"shadow says so\n");
    return answer;
  }
  int answer = 0;
  // Makes a passing check write to the log too, for runs that end clean but still have messages.
  bool logs = false;
  std::vector<int> modes;
};

// The handler is a lambda without captures, so its count has to live outside the fixture.
int g_fatalCalls = 0;

// The settings, UI and handler of one test, restored afterwards.
class ValidityRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CheckValidity::GetSettings();
    previousUI_ = CheckValidity::SetUI(&ui);
    CheckValidity::SetFatalHandler([] { ++g_fatalCalls; });
    g_fatalCalls = 0;
    // The model takes over shadow and hands back its own object, which is kept for TearDown.
    original_ = model.SetShadowInfo(shadow);
    ValidityLog::Clear();
  }
  void TearDown() override {
    // Putting the first object back returns shadow, which is then erased; the model ends with the
    // settings it began with.
    model.SetShadowInfo(original_)->Erase();
    CheckValidity::SetSettings(saved_);
    CheckValidity::SetUI(previousUI_);
    CheckValidity::SetFatalHandler(nullptr);
    ValidityLog::Clear();
  }
  void Set(bool repair, bool notify, bool endOnFatal = true) {
    // Starts from the saved settings rather than the current ones, so an earlier call in the same
    // test has no effect.
    CheckValidity::Settings settings = saved_;
    settings.repair = repair;
    settings.notifyAfterFix = notify;
    settings.endOnFatal = endOnFatal;
    CheckValidity::SetSettings(settings);
  }

  FakeUI ui;
  CVellomarModel model{true};
  ValidityRunAnsweringShadow* shadow = new ValidityRunAnsweringShadow;

 private:
  CheckValidity::Settings saved_;
  CheckValidity::UI* previousUI_ = nullptr;
  CShadowInfo* original_ = nullptr;
};

TEST_F(ValidityRunTest, DisabledRunsTouchNothing) {
  CheckValidity::Settings off = CheckValidity::GetSettings();
  off.enabled = false;
  CheckValidity::SetSettings(off);
  ValidityLog::AppendText(u"kept");
  // Set beforehand to show that a disabled run still resets the flag, although it leaves the log
  // alone.
  model.validated = true;
  EXPECT_EQ(model.RunCheckValidity(false), 0);
  EXPECT_FALSE(model.validated);
  EXPECT_EQ(ValidityLog::GetText(), u"kept");
  EXPECT_TRUE(shadow->modes.empty());

  // The default settings have the check enabled, so from here on the switch alone stops the run.
  CheckValidity::SetSettings(CheckValidity::Settings());
  ASSERT_TRUE(FeatureSwitches::Enable({"DisableCheckValidity"}, {"DisableCheckValidity"}));
  const CheckValidity::RunResult result = CheckValidity::Run(&model, CheckValidity::kRunLoad);
  // The registry outlives this test and must not carry the switch into later ones.
  GetFeatureSwitchRegistry()->enabled.clear();
  EXPECT_FALSE(result.validated);
  EXPECT_EQ(result.accepted, 0);
  EXPECT_TRUE(shadow->modes.empty());
  EXPECT_EQ(g_activeModel, nullptr);
}

TEST_F(ValidityRunTest, ACleanModelIsValidatedQuietly) {
  Set(true, true);
  EXPECT_EQ(model.RunCheckValidityAfterLoad(), 0);
  EXPECT_TRUE(model.validated);
  EXPECT_EQ(ui.asked, "");
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(ValidityLog::HasText());
  // The repairing pass ran inside one operation that keeps nothing.
  EXPECT_EQ(shadow->modes, std::vector<int>{1});
  EXPECT_FALSE(model.GetUndoManager()->CanUndo());
  EXPECT_EQ(g_activeModel, nullptr);

  // Messages of a clean pass are offered with notify on.
  shadow->logs = true;
  EXPECT_EQ(model.RunCheckValidity(false), 0);
  // Result 0 with text in the log leads to question 3. The answer 5 shows the text, and the log is
  // emptied afterwards.
  EXPECT_EQ(ui.asked, "3S ");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].find("shadow says so"), std::string::npos);
  EXPECT_FALSE(ValidityLog::HasText());
}

TEST_F(ValidityRunTest, EachAnswerInEachMode) {
  struct Case {
    int answer;
    int mode;
    bool validated;
    const char* asked;
    size_t shown;
  };
  // Result 1 asks question 1, and the answer 2 leaves the model unvalidated. Result 2 asks nothing
  // and shows its log in modes 1 and 2, but not in 0. Result 3 asks question 2; the answer 1 sets
  // accepted, yet the model still does not count as validated.
  const Case cases[] = {
      {1, 0, false, "1S ", 0}, {1, 1, false, "1S ", 0}, {1, 2, false, "1L ", 0},
      // A pass that could not fix everything still counts as validated.
      {2, 0, true, "", 0},     {2, 1, true, "", 1},     {2, 2, true, "", 1},
      {3, 0, false, "2S ", 0}, {3, 1, false, "2S ", 0}, {3, 2, false, "2L ", 0},
  };
  for (const Case& c : cases) {
    Set(false, true);
    ui.asked.clear();
    ui.shown.clear();
    shadow->answer = c.answer;
    shadow->modes.clear();
    const CheckValidity::RunResult result = CheckValidity::Run(&model, c.mode);
    EXPECT_EQ(result.validated, c.validated) << c.answer << " in mode " << c.mode;
    EXPECT_EQ(result.accepted, c.answer == 3 ? 1 : 0) << c.answer << " in mode " << c.mode;
    EXPECT_EQ(ui.asked, c.asked) << c.answer << " in mode " << c.mode;
    EXPECT_EQ(ui.shown.size(), c.shown) << c.answer << " in mode " << c.mode;
    // Without repair the pass only reports.
    EXPECT_EQ(shadow->modes, std::vector<int>{0});
    EXPECT_FALSE(ValidityLog::HasText());
  }
}

TEST_F(ValidityRunTest, AFatalResultRefusedFailsTheRunButNeverTheProcess) {
  Set(true, false);
  shadow->answer = 3;
  ui.fatalAnswer = 2;
  // A refused fatal result gives -1 and calls the handler, which only counts here, so the test can
  // go on.
  EXPECT_EQ(model.RunCheckValidityAfterLoad(), -1);
  EXPECT_FALSE(model.validated);
  EXPECT_EQ(g_fatalCalls, 1);
  EXPECT_FALSE(ValidityLog::HasText());

  // Without a UI nobody accepts.
  CheckValidity::SetUI(nullptr);
  EXPECT_EQ(model.RunCheckValidity(false), -1);
  EXPECT_EQ(g_fatalCalls, 2);

  // With end-on-fatal off the run goes on as if accepted silently.
  Set(true, false, false);
  // The result is 0, not the 1 of an accepted fatal result, although the handler is still called.
  EXPECT_EQ(model.RunCheckValidity(true), 0);
  EXPECT_EQ(g_fatalCalls, 3);
}

TEST_F(ValidityRunTest, AModelWithoutTagsCannotBeRepaired) {
  CheckValidity::SetSettings(CheckValidity::Settings());
  CLayerManager& layers = *model.GetRootComponent()->GetLayerManager();
  {
    UndoRecordingSuspender off;
    layers.EraseAll();
  }
  // shadow answers 0 here, so the fatal 3 comes from the missing layers, which the repair mode
  // does not put back.
  EXPECT_EQ(model.CheckValidity(ValidityMode::kRepair, true), 3);
  EXPECT_EQ(model.RunCheckValidityAfterLoad(), 1);  // the UI accepts
  // The model gets its default layer back before the fixture takes it down.
  layers.EnsureDefaultLayer();
}

TEST_F(ValidityRunTest, TheCommandReportsAndRecountsInOneOperation) {
  // For a model constructed with false the command shows no report, but it still drops the old
  // log.
  CVellomarModel plain(false);
  ValidityLog::AppendText(u"old");
  CheckValidity::RunCommand(&plain);
  EXPECT_FALSE(ValidityLog::HasText());
  EXPECT_TRUE(ui.shown.empty());

  shadow->answer = 2;
  CheckValidity::RunCommand(&model);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].find("*** Problems were found that could not be fixed! ***"), std::string::npos);
  EXPECT_EQ(shadow->modes, std::vector<int>{1});
  shadow->answer = 0;
  CheckValidity::RunCommand(&model);
  // The command reports a clean pass as well, so there is a second text to look at.
  EXPECT_EQ(ui.shown[1].find("*** Problems"), std::string::npos);
}

TEST_F(ValidityRunTest, TheGeometryCheckFollowsEachCommitWhenAsked) {
  CheckValidity::Settings settings = CheckValidity::GetSettings();
  settings.checkAfterEachOperation = true;
  settings.supportAddress = u"https://support.example/ask";
  CheckValidity::SetSettings(settings);
  ActiveModelScope active(&model);
  CUndoManager& undo = *model.GetUndoManager();
  ValueEntity* entity = nullptr;
  {
    UndoRecordingSuspender off;
    entity = new ValueEntity(1);
  }
  // Result 1 is already enough for the geometry warning; it need not be fatal.
  shadow->answer = 1;
  undo.StartOperation(1, u"Edit");
  entity->SetValue(2);
  undo.CommitOperation();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].find("invalid geometry"), std::string::npos);
  EXPECT_NE(ui.shown[0].find("support at https://support.example/ask\nwith the model"), std::string::npos);
  EXPECT_TRUE(ValidityLog::HasText());  // kept for the user

  // Skipped when the commit asks, and clean passes show nothing.
  undo.StartOperation(1, u"Edit");
  entity->SetValue(3);
  // shadow still answers 1, so the unchanged number of shown texts proves that the second argument
  // skipped the check.
  undo.CommitOperation(0, true);
  shadow->answer = 0;
  undo.StartOperation(1, u"Edit");
  entity->SetValue(4);
  undo.CommitOperation();
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_TRUE(CheckOperationGeometry(undo.GetUndoTop()));
  // The operations in the history refer to entity, so they go first; the erase itself is then kept
  // out of recording.
  undo.ClearHistory();
  UndoRecordingSuspender off;
  entity->Erase();
}

}  // namespace
