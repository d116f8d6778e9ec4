#include "viewer/view/tool_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/file_logger.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "testsupport/TestSupport.h"
#include "viewer/view/tests/support/FakeDesignView.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/view/tests/support/RecordingMenuHelper.h"
#include "viewer/view/tests/support/RecordingStatusBar.h"
#include "viewer/view/tests/support/ScriptedTool.h"

namespace {

using mirova::testing::FakeDesignView;
using mirova::testing::NoticeLog;
using mirova::testing::RecordingMenuHelper;
using mirova::testing::RecordingStatusBar;
using mirova::testing::ScriptedTool;
using mirova::testing::ToolLog;
using Strings = std::vector<std::string>;

// The ids turn up in the log: OnSuspended(10508) means that orbit did the suspending.
constexpr int32_t kOrbit = 10508;
constexpr int32_t kWalk = 10520;
constexpr int32_t kPan = 10523;

class ToolManagerTest : public ::testing::Test {
 protected:
  // Returned as a raw pointer because the manager takes ownership when the tool is pushed, even if
  // it refuses the tool.
  ScriptedTool* Tool(const std::string& name) { return new ScriptedTool(log, name); }
  // Pushes a new tool of that name with the id; the log is emptied after.
  ScriptedTool* Pushed(const std::string& name, int32_t id) {
    ScriptedTool* tool = Tool(name);
    // The last argument asks to replace the active tool, but a scripted tool does not agree unless
    // canBeReplaced is set, so tools pushed this way pile up.
    EXPECT_TRUE(manager.PushTool(tool, id, true));
    log.events.clear();
    notices.notices.clear();
    return tool;
  }

  // Declared before the manager because members are destroyed in reverse order: tools that die
  // with the manager still write their last event here.
  ToolLog log;
  RecordingStatusBar statusBar;
  RecordingMenuHelper menus;
  FakeDesignView view;
  NoticeLog notices{kToolNotification};
  CToolManager manager;
};

// --- the stack -------------------------------------------------------------------------

TEST_F(ToolManagerTest, OrbitOverWalkSuspendsWalkAndItsValueBoxComesBackOnPop) {
  ScriptedTool* walk = Pushed("walk", kWalk);
  statusBar.valueEnabled = true;
  // Pushing walk may already have cleared the status bar, so the check below looks for growth
  // rather than a fixed count.
  const int clearsBefore = statusBar.clears;

  ScriptedTool* orbit = Tool("orbit");
  ASSERT_TRUE(manager.PushTool(orbit, kOrbit, true));
  // Walk is suspended and told the id of its successor before orbit is activated, so two tools are
  // not active at once.
  EXPECT_EQ(log.events, (Strings{"walk.Suspend", "walk.OnSuspended(10508)", "orbit.Activate"}));
  EXPECT_FALSE(statusBar.valueEnabled);
  EXPECT_GT(statusBar.clears, clearsBefore);
  EXPECT_EQ(manager.GetActiveTool(), orbit);
  EXPECT_EQ(orbit->GetId(), kOrbit);
  EXPECT_EQ(orbit->GetOwnManager(), &manager);
  EXPECT_TRUE(manager.HasTool(kWalk));
  EXPECT_FALSE(manager.IsActiveTool(kWalk));

  log.events.clear();
  ASSERT_TRUE(manager.PopTool());
  EXPECT_EQ(log.events, (Strings{"orbit.Deactivate(0)", "walk.Resume"}));
  EXPECT_EQ(manager.GetActiveTool(), walk);
  EXPECT_EQ(manager.GetActiveToolId(), kWalk);
  // The box was switched off for orbit, but walk's enabled state was kept during the suspension
  // and returns with it.
  EXPECT_TRUE(statusBar.valueEnabled);
  // One notice for the push and one for the pop. The notice for the pop names the tool that is
  // active now, not the one removed.
  EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{0, 0}));
  ASSERT_EQ(notices.notices.back().tool.tool, walk);

  // The popped tool lives until the next routed event, which goes to walk.
  EXPECT_FALSE(log.Destroyed("orbit"));
  manager.OnLButtonDown(1, {}, &view);
  EXPECT_TRUE(log.Destroyed("orbit"));
  EXPECT_EQ(log.Of("walk").back(), "walk.LDown(1)");
  // No press stands between the two events: a popped tool gets no more input while it waits to be
  // deleted.
  EXPECT_EQ(log.Of("orbit"), (Strings{"orbit.Deactivate(0)", "orbit.~"}));
}

TEST_F(ToolManagerTest, RefusedToolsGoToTheGraveyardAndNothingChanges) {
  // An active tool that forbids the switch blocks it by itself. The new tool's own refusal counts
  // while an undo operation is open, so the last case accepts a refusing tool because none is.
  struct Case {
    const char* label;
    bool activeAllows;
    bool operationOpen;
    bool newRefusesDuringOperation;
    bool accepted;
  };
  const Case cases[] = {
      {"active tool says no", false, false, false, false},
      {"open operation, refusing tool", true, true, true, false},
      {"open operation, camera tool", true, true, false, true},
      {"no operation", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Model and scope come before the stack, so the stack and its tools are destroyed while the
    // model is still active.
    CVellomarModel model(true);
    ActiveModelScope active(&model);
    CToolManager stack;
    auto* base = new ScriptedTool(log, "base");
    ASSERT_TRUE(stack.PushTool(base, kPan, false));
    base->allowsSwitch = c.activeAllows;
    if (c.operationOpen) model.GetUndoManager()->StartOperation(1, u"Move");
    log.events.clear();
    notices.notices.clear();

    auto* next = new ScriptedTool(log, "next");
    next->refusesDuringOperation = c.newRefusesDuringOperation;
    EXPECT_EQ(stack.PushTool(next, kOrbit, false), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(stack.GetActiveTool(), next);
      EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{0}));
    } else {
      EXPECT_EQ(stack.GetActiveTool(), base);
      EXPECT_EQ(stack.GetToolCount(), 1);
      EXPECT_EQ(stack.GetGraveyardCount(), 1);
      // An empty log also shows that the refused tool has not been destroyed yet; the mouse move
      // below does that.
      EXPECT_TRUE(log.events.empty());
      EXPECT_TRUE(notices.notices.empty());
      stack.OnMouseMove(0, {}, &view);
      EXPECT_TRUE(log.Destroyed("next"));
      EXPECT_TRUE(log.Of("base").size() == 1) << "only the move reached the active tool";
    }
    // Closes the operation opened above before its model is destroyed.
    if (c.operationOpen) model.GetUndoManager()->Abort();
  }
}

TEST_F(ToolManagerTest, ReplacementNeedsTheCallerAndTheActiveToolToAgree) {
  struct Case {
    bool replace;
    bool canBeReplaced;
    bool replaced;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.replace) + std::to_string(c.canBeReplaced));
    CToolManager stack;
    auto* old = new ScriptedTool(log, "old");
    old->canBeReplaced = c.canBeReplaced;
    stack.PushTool(old, kPan, false);
    log.events.clear();
    ASSERT_TRUE(stack.PushTool(new ScriptedTool(log, "new"), kOrbit, c.replace));
    if (c.replaced) {
      // A replaced tool is deactivated, not suspended, so it cannot be resumed later.
      EXPECT_EQ(log.events, (Strings{"old.Deactivate(0)", "new.Activate"}));
      EXPECT_EQ(stack.GetToolCount(), 1);
      EXPECT_FALSE(stack.HasTool(kPan));
      // Nothing below to come back to.
      EXPECT_TRUE(stack.PopTool());
      EXPECT_EQ(stack.GetActiveTool(), nullptr);
    } else {
      // Without agreement the push still succeeds, but the old tool stays suspended underneath.
      EXPECT_EQ(log.events, (Strings{"old.Suspend", "old.OnSuspended(10508)", "new.Activate"}));
      EXPECT_EQ(stack.GetToolCount(), 2);
    }
  }
}

TEST_F(ToolManagerTest, PopToolsUntilAnAbsentIdPopsEverythingAndPostsOnce) {
  Pushed("a", 1);
  Pushed("b", 2);
  Pushed("c", 3);
  EXPECT_FALSE(manager.PopToolsUntil(99));
  EXPECT_EQ(manager.GetToolCount(), 0);
  EXPECT_EQ(manager.GetActiveTool(), nullptr);
  // b and a are deactivated without a Resume in between, so Deactivate has to work on a suspended
  // tool.
  EXPECT_EQ(log.events, (Strings{"c.Deactivate(0)", "b.Deactivate(0)", "a.Deactivate(0)"}));
  EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{0}));
  // The single notice comes after the last pop and carries null, as no tool is left.
  EXPECT_EQ(notices.notices.back().tool.tool, nullptr);
}

TEST_F(ToolManagerTest, PopToolsUntilStopsAtTheIdAndResumesIt) {
  Pushed("a", 1);
  Pushed("b", 2);
  ScriptedTool* c = Pushed("c", 3);
  // The wanted tool is already on top, so nothing is popped, yet it still gets a Resume and a
  // notice is posted. Resume can therefore reach a tool that was not suspended.
  EXPECT_TRUE(manager.PopToolsUntil(3));
  EXPECT_EQ(log.events, (Strings{"c.Resume"}));
  EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{0}));

  log.events.clear();
  EXPECT_TRUE(manager.PopToolsUntil(1));
  // b was passed over on the way down and is not resumed; that is kept for the tool where the
  // popping stops.
  EXPECT_EQ(log.events, (Strings{"c.Deactivate(0)", "b.Deactivate(0)", "a.Resume"}));
  EXPECT_TRUE(manager.IsActiveTool(1));
  (void)c;
}

TEST_F(ToolManagerTest, APopAskedForWhileAPopRunsIsRefused) {
  Pushed("below", 1);
  ScriptedTool* top = Pushed("top", 2);
  // Starts as true, so the test also fails if the callback never runs.
  bool innerResult = true;
  // Asks for a second pop from inside the first. If it were granted, the tool below would go as
  // well.
  top->onDeactivate = [&] { innerResult = manager.PopTool(); };
  EXPECT_TRUE(manager.PopTool());
  EXPECT_FALSE(innerResult);
  EXPECT_TRUE(manager.IsActiveTool(1));
  EXPECT_EQ(manager.GetToolCount(), 1);
  // The manager is free again afterwards.
  EXPECT_TRUE(manager.PopTool());
  EXPECT_EQ(manager.GetToolCount(), 0);
}

TEST_F(ToolManagerTest, PopOnAnEmptyStackFailsAndTheStackStillWorks) {
  // A failed pop must not leave the manager refusing later ones, which the successful pop below
  // confirms.
  EXPECT_FALSE(manager.PopTool());
  EXPECT_TRUE(notices.notices.empty());
  Pushed("a", 1);
  EXPECT_TRUE(manager.PopTool());
  EXPECT_EQ(manager.GetActiveTool(), nullptr);
}

TEST_F(ToolManagerTest, SelectToolLeavesOnlyTheNewToolWithoutARemovalNotice) {
  Pushed("a", 1);
  Pushed("b", 2);
  ScriptedTool* only = Tool("only");
  manager.SelectTool(only, 7);
  EXPECT_EQ(log.events, (Strings{"b.Deactivate(0)", "a.Deactivate(0)", "only.Activate"}));
  EXPECT_EQ(manager.GetToolCount(), 1);
  EXPECT_EQ(manager.GetActiveToolId(), 7);
  // One notice for the whole switch; the moment with an empty stack is not announced.
  EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{0}));
  // The removed tools were buried after the graveyard was emptied.
  EXPECT_FALSE(log.Destroyed("a"));
}

TEST_F(ToolManagerTest, RemoveAllToolsHandsTheViewOverAndDefersDeletion) {
  Pushed("a", 1);
  ScriptedTool* b = Pushed("b", 2);
  manager.RemoveAllTools(true, &view);
  // Each tool has the view while it is deactivated, and loses it after.
  EXPECT_EQ(log.events, (Strings{"b.Deactivate(1)", "a.Deactivate(1)"}));
  // The view is taken away again after Deactivate, so a tool waiting in the graveyard keeps no
  // pointer to it.
  EXPECT_EQ(b->GetOwnView(), nullptr);
  EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{2}));
  EXPECT_FALSE(log.Destroyed("a"));
  // The stack is empty by now, but a routed event empties the graveyard even without a tool to
  // receive it.
  manager.OnMouseEnter(&view);
  EXPECT_TRUE(log.Destroyed("a"));
  EXPECT_TRUE(log.Destroyed("b"));

  Pushed("c", 3);
  // With false as the first argument no notice is posted. Pushed emptied the list, so a notice
  // found here would come from this call.
  manager.RemoveAllTools(false, nullptr);
  EXPECT_TRUE(notices.notices.empty());
}

TEST_F(ToolManagerTest, ClearPostsTwoAndDeletesAtOnce) {
  Pushed("a", 1);
  // Unlike RemoveAllTools this leaves nothing in the graveyard, so it must not be called from
  // inside a tool's own method: the tool would be deleted while it runs.
  manager.Clear();
  EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{2}));
  EXPECT_TRUE(log.Destroyed("a"));
  EXPECT_EQ(manager.GetGraveyardCount(), 0);
}

TEST_F(ToolManagerTest, TheCurrentManagerIsForgottenWhenItGoes) {
  {
    CToolManager other;
    other.PushTool(Tool("x"), 5, false);
    notices.notices.clear();
    SetCurrentToolManager(&other);
    EXPECT_EQ(GetToolManager(), &other);
    // The reason is 1 and the notice carries the active tool of the new manager, so listeners need
    // not ask for it.
    ASSERT_EQ(notices.ToolReasons(), (std::vector<int>{1}));
    EXPECT_EQ(notices.notices[0].tool.tool, other.GetActiveTool());
  }
  // Destroying the manager resets the global pointer, which would otherwise point to a dead
  // object.
  EXPECT_EQ(GetToolManager(), nullptr);
  SetCurrentToolManager(nullptr);
  // Setting no manager at all still posts a notice, with a null tool.
  EXPECT_EQ(notices.notices.back().tool.tool, nullptr);
}

// The log names the active tool by its class, with one leading C stripped.
class CCameraTool : public ScriptedTool {
 public:
  using ScriptedTool::ScriptedTool;
};
// Two leading Cs tell the rules apart: stripping one gives CWalkTool, stripping both would give
// WalkTool.
class CCWalkTool : public ScriptedTool {
 public:
  using ScriptedTool::ScriptedTool;
};

TEST_F(ToolManagerTest, TheToolLineStripsExactlyOneLeadingC) {
  using mirova::utils::CFileLogger;
  CFileLogger::GetInstance()->Open(u"ToolManagerTest");
  // Reads the file again on each call, because the log grows between the checks.
  const auto logText = [] {
    return mirova::testing::ReadFile(CFileLogger::GetLogPath().ToUtf8()).value_or("");
  };
  // No active model: no line.
  manager.PushTool(new CCameraTool(log, "camera"), 1, false);
  EXPECT_EQ(logText().find("Tool("), std::string::npos);
  {
    CVellomarModel model(true);
    ActiveModelScope active(&model);
    manager.PushTool(new CCameraTool(log, "camera"), 2, false);
    manager.PushTool(new CCWalkTool(log, "walk"), 3, false);
    SetCurrentToolManager(&manager);
    const std::string text = logText();
    EXPECT_NE(text.find("Tool(CameraTool)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tool(CWalkTool)\n"), std::string::npos) << text;
    // SetCurrentToolManager writes nothing.
    EXPECT_EQ(text.find("Tool(CWalkTool)\n"), text.rfind("Tool("));
  }
  manager.Clear();
  delete CFileLogger::GetInstance();
}

// --- routing --------------------------------------------------------------------------

TEST_F(ToolManagerTest, AReleaseReachesTheToolOnlyAfterARoutedPress) {
  ScriptedTool* tool = Pushed("t", 1);
  // A drag whose press happened outside the view: moves without the left
  // button, and no release.
  manager.OnMouseMove(1 | 4, {}, &view);
  manager.OnLButtonUp(0, {}, &view);
  // The flags 1 | 4 = 5 lose the left-button bit 1, which leaves 4, and the release is dropped.
  EXPECT_EQ(log.events, (Strings{"t.Move(4)"}));
  EXPECT_EQ(tool->GetEventFlags(), 4);

  log.events.clear();
  manager.OnLButtonDown(1, {}, &view);
  manager.OnMouseMove(1, {}, &view);
  manager.OnLButtonUp(0, {}, &view);
  // The first release used up the press, so this one does not reach the tool.
  manager.OnLButtonUp(0, {}, &view);
  EXPECT_EQ(log.events, (Strings{"t.LDown(1)", "t.Move(1)", "t.LUp(0)"}));
  EXPECT_EQ(tool->GetOwnView(), &view);
}

TEST_F(ToolManagerTest, APressWithoutToolStillCountsForTheRelease) {
  // The manager itself remembers the press. A tool pushed in the middle of a drag therefore gets
  // moves with the button held and a release for a press it did not see.
  manager.OnLButtonDown(1, {}, &view);
  Pushed("t", 1);
  manager.OnMouseMove(1, {}, &view);
  manager.OnLButtonUp(0, {}, &view);
  EXPECT_EQ(log.events, (Strings{"t.Move(1)", "t.LUp(0)"}));
}

TEST_F(ToolManagerTest, RightPressOffersTheMenusFirst) {
  // The tool's own menu is offered first, then the helper's, and the press goes to the tool if
  // neither opened. The result tells whether a menu took the press, so it is false even when the
  // tool received RDown.
  struct Case {
    bool toolMenu;
    bool helperMenu;
    IDesignView* view;
    Strings events;
    int helperRequests;
    bool result;
  };
  const Case cases[] = {
      {true, false, &view, {"t.ContextMenu(2)"}, 0, true},
      {false, true, &view, {"t.ContextMenu(2)"}, 1, true},
      {false, false, &view, {"t.ContextMenu(2)", "t.RDown(2)"}, 1, false},
      // Without a view the menus are still offered, the press is not.
      {false, false, nullptr, {"t.ContextMenu(2)"}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.toolMenu) + std::to_string(c.helperMenu) + std::to_string(c.view != nullptr));
    CToolManager stack;
    auto* tool = new ScriptedTool(log, "t");
    stack.PushTool(tool, 1, false);
    tool->showsContextMenu = c.toolMenu;
    menus.showsContextMenu = c.helperMenu;
    // The helper belongs to the fixture and is shared by the cases, so its requests are emptied
    // for each.
    menus.contextRequests.clear();
    log.events.clear();
    EXPECT_EQ(stack.OnRButtonDown(2, {3, 4}, c.view), c.result);
    EXPECT_EQ(log.events, c.events);
    EXPECT_EQ(static_cast<int>(menus.contextRequests.size()), c.helperRequests);
  }
}

TEST_F(ToolManagerTest, TheContextMenuKeyOpensAMenuAtItsPoint) {
  ScriptedTool* tool = Pushed("t", 1);
  menus.contextMenuKey = 93;
  menus.contextMenuPoint = {40, 50};
  menus.showsContextMenu = true;
  // The release of the menu key is turned into a menu request: the tool sees ContextMenu with the
  // flags 8 and no KeyUp.
  EXPECT_TRUE(manager.OnKeyUp(93, 1, 8, &view));
  EXPECT_EQ(log.events, (Strings{"t.ContextMenu(8)"}));
  ASSERT_EQ(menus.contextRequests.size(), 1u);
  // A key event has no position, so the point comes from the menu helper.
  EXPECT_EQ(menus.contextRequests[0].point.x, 40);

  log.events.clear();
  tool->showsContextMenu = true;
  EXPECT_TRUE(manager.OnKeyUp(93, 1, 8, &view));
  EXPECT_EQ(menus.contextRequests.size(), 1u) << "the tool's menu was enough";

  log.events.clear();
  // Another key reaches the tool as a plain KeyUp, and no menu is offered.
  EXPECT_TRUE(manager.OnKeyUp(65, 1, 0, &view));
  EXPECT_EQ(log.events, (Strings{"t.KeyUp(65)"}));
}

TEST_F(ToolManagerTest, EscapePopsOnlyAToolThatAsksForIt) {
  struct Case {
    bool popsOnCancel;
    int32_t reason;
    bool popped;
  };
  // The pop needs both a tool that wants it and reason 0; with another reason the tool stays on
  // the stack.
  const Case cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}};
  for (const Case& c : cases) {
    CToolManager stack;
    stack.PushTool(new ScriptedTool(log, "below"), 1, false);
    auto* tool = new ScriptedTool(log, "t");
    tool->popsOnCancel = c.popsOnCancel;
    stack.PushTool(tool, 2, false);
    log.events.clear();
    stack.OnCancel(c.reason, nullptr);
    // The tool hears of the cancel before it may be popped. Only the first event is compared
    // because a pop adds more after it.
    EXPECT_EQ(log.events.front(), "t.Cancel(" + std::to_string(c.reason) + ")");
    EXPECT_EQ(stack.IsActiveTool(1), c.popped);
  }
}

TEST_F(ToolManagerTest, WithoutAViewOnlyTypedValuesReturnAndCancelGetThrough) {
  Pushed("t", 1);
  // The right press is not among these calls, because without a view it still offers its menus.
  manager.OnLButtonDown(1, {}, nullptr);
  manager.OnLButtonUp(1, {}, nullptr);
  manager.OnLButtonDblClk(1, {}, nullptr);
  manager.OnRButtonUp(2, {}, nullptr);
  manager.OnMButtonDown(16, {}, nullptr);
  manager.OnMButtonUp(16, {}, nullptr);
  manager.OnMouseMove(0, {}, nullptr);
  manager.OnMouseEnter(nullptr);
  manager.OnMouseLeave(nullptr);
  // False tells the caller that the event was not handled.
  EXPECT_FALSE(manager.OnMouseWheel(0, 1, {}, nullptr));
  EXPECT_FALSE(manager.OnKeyDown(65, 1, 0, nullptr));
  EXPECT_FALSE(manager.OnKeyUp(65, 1, 0, nullptr));
  EXPECT_TRUE(log.events.empty());

  manager.OnTypedValue(u"12", nullptr);
  manager.OnReturn(nullptr);
  manager.OnCancel(3, nullptr);
  EXPECT_EQ(log.events, (Strings{"t.Typed:12", "t.Return", "t.Cancel(3)"}));
}

TEST_F(ToolManagerTest, EventsWithoutAToolAreDropped) {
  EXPECT_FALSE(manager.OnMouseWheel(0, 1, {}, &view));
  EXPECT_FALSE(manager.OnRButtonDown(2, {}, &view));
  EXPECT_FALSE(manager.OnSetCursor());
  manager.OnTypedValue(u"1", &view);
  // Without an active tool a right press does not ask the menu helper either.
  EXPECT_TRUE(menus.contextRequests.empty());
}

// --- model events -----------------------------------------------------------------------

TEST_F(ToolManagerTest, ModelEventsReachEveryToolAndTheEndRefreshesTheView) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  // The transaction events come from the model's undo manager, so the tool manager has to listen
  // to it. It is removed at the end, while the model is still alive, because the manager is a
  // fixture member and outlives the model.
  model.GetUndoManager()->AddListener(&manager);
  Pushed("a", 1);
  Pushed("b", 2);
  manager.OnMouseEnter(&view);
  log.events.clear();

  model.GetUndoManager()->StartOperation(7, u"Nothing");
  model.GetUndoManager()->CommitOperation();
  manager.OnEntityChanged(nullptr);
  manager.OnModelReset(&model);
  // The events go from the bottom of the stack to the top, and a gets them although it is
  // suspended. The 7 is the number given to StartOperation; a changed entity arrives as
  // ModelChange(1) and a reset as ModelChange(5).
  EXPECT_EQ(log.events, (Strings{"a.TxStart(0,7)", "b.TxStart(0,7)", "a.TxEnd(4)", "b.TxEnd(4)",
                                 "a.ModelChange(1)", "b.ModelChange(1)", "a.ModelChange(5)", "b.ModelChange(5)"}));
  EXPECT_TRUE(view.definition.GetRefreshFlag());

  // An edit context opened or closed resets the active tool's value box.
  statusBar.valueEnabled = true;
  manager.OnComponentEditChanged(&model, nullptr, true);
  EXPECT_FALSE(statusBar.valueEnabled);
  model.GetUndoManager()->RemoveListener(&manager);
}

// --- drawing ------------------------------------------------------------------------------

class ToolPassesTest : public ToolManagerTest {
 protected:
  // Sets up what the three-pass drawing needs: back edges on and edges displayed. The tests below
  // change one condition at a time.
  void SetUp() override {
    options = model.GetRenderingOptions();
    options->SetRenderMode(2);
    options->SetEdgeDisplayMode(1);
    options->SetDrawBackEdges(true);
    // View and test share one options object, so the draw callback sees the values the manager
    // sets for each pass.
    view.renderingOptions = options;
    tool = Pushed("t", 1);
    // What the options say in each pass.
    tool->onDraw = [this](IDesignView*) {
      modesSeen.push_back({options->GetEdgeDisplayMode(), options->GetRenderMode()});
    };
  }
  std::vector<std::string> HelperCalls() {
    std::vector<std::string> calls;
    for (const auto& call : view.helper.calls) {
      std::string text = call.name;
      // Arguments are cut to whole numbers to give short, stable text; a fraction would be lost
      // here.
      for (double arg : call.args) text += " " + std::to_string(static_cast<long long>(arg));
      calls.push_back(text);
    }
    return calls;
  }

  CVellomarModel model{true};
  // The model owns the options and the manager owns the tool, so both pointers are borrowed. After
  // manager.Clear() the tool pointer must not be used.
  CRenderingOptions* options = nullptr;
  ScriptedTool* tool = nullptr;
  std::vector<std::pair<int, int>> modesSeen;
};

TEST_F(ToolPassesTest, BackEdgesDrawTheToolInThreePassesThatNobodyHearsOf) {
  NoticeLog optionChanges{kRenderingOptionsChangeNotification};
  // The mask is on before the call, and the SetDepthMask 1 near the end of the list puts it back.
  view.helper.depthMask = true;
  manager.DrawActiveTool(&view);
  // The order matters. The second pass turns off lighting, the depth test and depth writes, so its
  // stippled, blended lines show through what lies in front. The third turns stipple and blending
  // off and brings the depth test and lighting back before it draws. The view tag tells the tool
  // which pass is running and ends at 0.
  EXPECT_EQ(HelperCalls(), (Strings{"SetViewTag 1",
                                    "SetLightingEnabled 0", "SetDepthTestEnabled 0", "SetDepthMask 0",
                                    "ViewSetLineWidth 1", "SetLineStipple 3855", "SetBlendEnabled 1",
                                    "SetBlendFunc 770 771", "SetViewTag 2",
                                    "SetLineStipple 65535", "SetBlendEnabled 0", "SetDepthTestEnabled 1",
                                    "SetLightingEnabled 1", "SetViewTag 4",
                                    "SetDepthMask 1", "SetViewTag 0"}));
  EXPECT_EQ(log.events, (Strings{"t.Draw(1)", "t.Draw(2)", "t.Draw(4)"}));
  // Pass 1 without edges, passes 2 and 3 in wireframe.
  EXPECT_EQ(modesSeen, (std::vector<std::pair<int, int>>{{0, 2}, {1, 0}, {1, 0}}));
  // The passes change the shared options, so both settings must be back to what they were before.
  EXPECT_EQ(options->GetRenderMode(), 2);
  EXPECT_EQ(options->GetEdgeDisplayMode(), 1);
  // Mode and edge display were changed and restored in between, yet none of these temporary
  // changes was announced.
  EXPECT_EQ(optionChanges.notices.size(), 0u);
  // The options still post outside the passes.
  options->SetRenderMode(3);
  EXPECT_EQ(optionChanges.notices.size(), 1u);
}

TEST_F(ToolPassesTest, HiddenLineWithoutEdgeDisplayKeepsItsEdgeSetting) {
  // Render mode 1 draws edges with the edge display off; the wireframe pass
  // switches it on, and it must not stay on.
  options->SetRenderMode(1);
  options->SetEdgeDisplayMode(0);
  // Without edges in use there would be a single pass, and the check of the restored setting would
  // prove nothing.
  ASSERT_TRUE(options->UsesEdgeDisplay());
  manager.DrawActiveTool(&view);
  EXPECT_EQ(log.events.size(), 3u);
  EXPECT_EQ(options->GetEdgeDisplayMode(), 0);
  EXPECT_EQ(options->GetRenderMode(), 1);
}

TEST_F(ToolPassesTest, OnePassWithoutBackEdgesOrWhenTheToolSkipsIt) {
  struct Case {
    const char* label;
    bool backEdges;
    bool edges;
    bool skips;
  };
  // Each case breaks one of the three conditions for the extra passes: back edges on, edges drawn,
  // and a tool that does not skip the hidden pass.
  const Case cases[] = {{"no back edges", false, true, false},
                        {"no edges drawn", true, false, false},
                        {"tool skips the hidden pass", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    options->SetDrawBackEdges(c.backEdges);
    options->SetEdgeType(c.edges ? 0 : 1);
    tool->skipsHiddenPass = c.skips;
    view.helper.calls.clear();
    log.events.clear();
    manager.DrawActiveTool(&view);
    // The single pass runs under tag 0 and changes no other drawing state.
    EXPECT_EQ(HelperCalls(), (Strings{"SetViewTag 0"}));
    EXPECT_EQ(log.events, (Strings{"t.Draw(0)"}));
  }
  // Without a tool not even the view tag is set.
  manager.Clear();
  view.helper.calls.clear();
  manager.DrawActiveTool(&view);
  EXPECT_TRUE(view.helper.calls.empty());
}

}  // namespace
