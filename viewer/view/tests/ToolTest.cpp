/*
 * Drives the base tool class through fake views, a recording status bar and installed hooks, and
 * checks what reaches each of them. The first group of tests calls the tool directly. The second
 * edits texts and dimensions in place: a begin call on the tool starts the edit, and a posted
 * notification ends or cancels it, with the result read from the entity and the undo queue. Status
 * bar, hooks, settings and current manager are process-wide state, so a test that changes one puts
 * it back before its locals go away.
 */
#include "viewer/view/tool.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "viewer/view/tests/support/FakeDesignView.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/view/tests/support/RecordingStatusBar.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/view_settings.h"
#include "viewer/view/viewer_hooks.h"

namespace {

using mirova::testing::FakeDesignView;
using mirova::testing::NoticeLog;
using mirova::testing::RecordingStatusBar;
using mirova::utils::mirova_ustring;

// Adds no overrides, so the tests see the base class behaviour alone.
class PlainTool : public CTool {};

// Payload of the end notification. It hands out the text by value, so a receiver's copy outlives
// this object.
class EditedText : public IEditedText {
 public:
  explicit EditedText(mirova_ustring text) : text_(std::move(text)) {}
  mirova_ustring GetEditedText() const override { return text_; }

 private:
  mirova_ustring text_;
};

// The tool is declared last and so destroyed first, while the view it may point to still exists.
class ToolTest : public ::testing::Test {
 protected:
  RecordingStatusBar statusBar;
  FakeDesignView view;
  PlainTool tool;
};

// Mode 0 disables the value box, mode 1 enables it and mode 2 leaves it as it was. The texts are
// cleared only on the change from enabled to disabled: the row {false, 0} ends disabled as well,
// yet its pane keeps "12".
TEST_F(ToolTest, UpdateValueEntryFollowsTheModeMatrix) {
  struct Case {
    bool enabled;
    int32_t mode;
    bool enabledAfter;
    bool textsCleared;
  };
  const Case cases[] = {
      {true, 0, false, true},   {true, 1, true, false},   {true, 2, true, false},
      {false, 0, false, false}, {false, 1, true, false}, {false, 2, false, false},
  };
  tool.SetView(&view);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.enabled) + " mode " + std::to_string(c.mode));
    statusBar.valueEnabled = c.enabled;
    // Seeds the pane with text so that a clear can be seen, and drops the typed texts of the
    // previous row, because the view is shared by all rows. A clear sends the view exactly one
    // typed text.
    statusBar.panes[StatusBar::kValuePane] = u"12";
    view.typedTexts.clear();
    tool.UpdateValueEntry(c.mode);
    EXPECT_EQ(statusBar.valueEnabled, c.enabledAfter);
    EXPECT_EQ(statusBar.Pane(StatusBar::kValuePane).empty(), c.textsCleared);
    EXPECT_EQ(view.typedTexts.size(), c.textsCleared ? 1u : 0u);
  }
}

// With no status bar registered, both calls must do nothing harmful and the enabled query must
// answer false, even after mode 1 asked for enabling. The fixture's bar is registered again at the
// end.
TEST_F(ToolTest, WithoutAStatusBarTheValueBoxCountsAsDisabled) {
  StatusBar::ResetUI();
  tool.UpdateValueEntry(1);
  tool.SetPrompt(u"Pick");
  EXPECT_FALSE(StatusBar::IsValueEnabled());
  StatusBar::SetUI(&statusBar);
}

// A view passed as an argument is redrawn even when the tool has none. Cancel and deactivation
// have no such argument and use the tool's own view, so the count goes from 1 to 3 once that view
// is set: one for each call.
TEST_F(ToolTest, RedrawsGoToTheGivenViewElseTheToolsView) {
  tool.OnMouseLeave(&view);
  EXPECT_EQ(view.invalidations, 1);
  tool.OnCancel(0);
  EXPECT_EQ(view.invalidations, 1) << "no view of its own yet";
  tool.SetView(&view);
  tool.OnCancel(0);
  tool.Deactivate();
  EXPECT_EQ(view.invalidations, 3);
}

TEST_F(ToolTest, TipsAreShownAtTheWindowPointOfTheViewportPoint) {
  tool.ShowTipAt({10, 20}, u"Hello");
  EXPECT_TRUE(view.tips.empty());
  tool.SetView(&view);
  // The tile origin is added to the viewport point: 10 + 100 gives 110 across and 20 + 200 gives
  // 220 down.
  view.tileOrigin[0] = 100;
  view.tileOrigin[1] = 200;
  tool.ShowTipAt({10, 20}, u"Hello");
  // Must be an ASSERT, as the lines after it index the first tip.
  ASSERT_EQ(view.tips.size(), 1u);
  EXPECT_EQ(view.tips[0].point.x, 110);
  EXPECT_EQ(view.tips[0].point.y, 220);
  EXPECT_EQ(view.tips[0].kind, 0);
}

// Loading and showing are counted apart. Two requests for 421 and one OnSetCursor load the picture
// once but show it three times.
TEST_F(ToolTest, CursorsAreLoadedOncePerIdAndMadeCurrent) {
  std::vector<int32_t> loaded;
  std::vector<mirova::mfc::HCURSOR> shown;
  // The hooks capture the two local vectors by reference, so they must be reset before this body
  // ends. The checks in between are all EXPECTs, which do not return early, so the reset is
  // reached even when one fails.
  ViewerHooks::Install({[&](int32_t id) {
                          loaded.push_back(id);
                          // Id 999 has no picture.
                          return id == 999 ? nullptr : reinterpret_cast<mirova::mfc::HCURSOR>(uintptr_t(id));
                        },
                        [&](mirova::mfc::HCURSOR cursor) {
                          shown.push_back(cursor);
                          return true;
                        },
                        {},
                        {}});
  const auto handle = [](int id) { return reinterpret_cast<mirova::mfc::HCURSOR>(uintptr_t(id)); };

  EXPECT_FALSE(tool.OnSetCursor()) << "nothing requested";
  tool.SetCursor(421);
  tool.SetCursor(421);
  EXPECT_TRUE(tool.OnSetCursor());
  EXPECT_EQ(loaded, (std::vector<int32_t>{421}));
  EXPECT_EQ(shown, (std::vector<mirova::mfc::HCURSOR>{handle(421), handle(421), handle(421)}));

  // Id 0 is no cursor: nothing is loaded and nothing shown.
  tool.SetCursor(0);
  // False means the tool did not set a cursor. The list of shown cursors therefore stays at three
  // entries through ids 0 and 999, although 999 does reach the loader.
  EXPECT_FALSE(tool.OnSetCursor());
  // A cursor that cannot be loaded leaves the current one alone.
  tool.SetCursor(999);
  EXPECT_FALSE(tool.OnSetCursor());
  EXPECT_EQ(loaded, (std::vector<int32_t>{421, 999}));
  EXPECT_EQ(shown.size(), 3u);
  ViewerHooks::Reset();
}

// Adds one source at a time, from the weakest to the strongest. The model comes from the tool's
// view, else the current tool manager, else the active model; the view is the tool's own, else the
// one the hook returns. Three separate models make it plain which source answered.
TEST_F(ToolTest, TheModelAndViewFallBackAlongTheChain) {
  CVellomarModel viewModel(true);
  CVellomarModel managerModel(true);
  CVellomarModel activeModel(true);
  ActiveModelScope active(&activeModel);
  EXPECT_EQ(tool.GetModel(), &activeModel);
  EXPECT_EQ(tool.GetView(), nullptr);

  CToolManager current;
  current.SetModel(&managerModel);
  SetCurrentToolManager(&current);
  EXPECT_EQ(tool.GetModel(), &managerModel);
  EXPECT_EQ(tool.GetManager(), &current);

  ViewerHooks::Install({{}, {}, [&] { return static_cast<IDesignView*>(&view); }, {}});
  EXPECT_EQ(tool.GetView(), &view);
  tool.SetView(&view);
  view.model = &viewModel;
  EXPECT_EQ(tool.GetModel(), &viewModel);
  // The hook refers to the fixture's view and the manager is a local, so both registrations are
  // withdrawn before either object is destroyed.
  ViewerHooks::Reset();
  SetCurrentToolManager(nullptr);
}

// The detail level is read from the settings at each call, not stored in the tool: 3 by default,
// then 7 as soon as the setting changes. The settings are static and need the reset.
TEST_F(ToolTest, TheRequiredDetailIsTheToolPreference) {
  EXPECT_EQ(tool.GetRequiredLOD(), 3);
  ViewSettings::SetRequiredToolLOD(7);
  EXPECT_EQ(tool.GetRequiredLOD(), 7);
  ViewSettings::Reset();
  tool.SetId(10508);
  EXPECT_EQ(tool.GetIdText(), u"10508");
  // Untouched bounds are inverted, with the minimum at 1e30 and the maximum at -1e30, which marks
  // an empty box.
  EXPECT_EQ(tool.GetBounds().xmin, 1e30);
  EXPECT_EQ(tool.GetBounds().zmax, -1e30);
}

// --- in-place edits ------------------------------------------------------------------

class ToolEditTest : public ToolTest {
 protected:
  // Makes one model both the active one and the view's, so the tool finds the same undo manager by
  // either route. The scope object is declared after the model because it takes its address.
  ToolEditTest() : active(&model) {
    view.model = &model;
    tool.SetView(&view);
  }
  // Adds the entity with undo recording suspended until the return. Operations() then counts only
  // what the edit itself records.
  template <class Entity>
  Entity* Added(Entity* entity) {
    UndoRecordingSuspender off;
    model.GetRootComponent()->AddEntity(entity);
    return entity;
  }
  // Ends an edit as the text editor would, through the notification centre and not by a call on
  // the tool. The payload lives on the stack, so it is valid only during the Post.
  void End(const char16_t* text) {
    EditedText edited(text);
    CNotificationCenter::GetInstance().Post(kEndEditingTextNotification, &edited);
  }
  size_t Operations() { return model.GetUndoManager()->GetUndoQueue().size(); }

  CVellomarModel model{true};
  ActiveModelScope active;
  NoticeLog begins{kBeginEditingTextNotification};
};

// Runs a whole edit: begin posts one notice and remembers the entity, and the end stores the text,
// forgets the entity and leaves a single undo operation.
TEST_F(ToolEditTest, AnEmptyTextOffersTextAndAnEditEndsAsOneOperation) {
  CText* text = Added(new CText(u"", 0.5, 0.5));
  tool.BeginEditText(text, &view, 2);
  EXPECT_EQ(begins.notices.size(), 1u);
  EXPECT_TRUE(tool.IsEditing());
  EXPECT_EQ(tool.GetEditedTextEntity(), text);

  End(u"Hello");
  EXPECT_FALSE(tool.IsEditing());
  EXPECT_EQ(tool.GetEditedTextEntity(), nullptr);
  EXPECT_EQ(text->GetText(), u"Hello");
  ASSERT_EQ(Operations(), 1u);
  EXPECT_EQ(model.GetUndoManager()->GetUndoTopCode(), CTool::kTextOperation);
  EXPECT_EQ(model.GetUndoManager()->GetUndoTop()->GetName(), u"Text");
}

TEST_F(ToolEditTest, TheBeginRecordCarriesTheTextAndTheCallersMode) {
  struct Captured : mirova::IObserver {
    Captured() { CNotificationCenter::GetInstance().AddObserver(kBeginEditingTextNotification, this); }
    ~Captured() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
    // Copies the record, so the later checks do not depend on how long the payload lives.
    void OnNotification(const char*, void* payload) override { records.push_back(*static_cast<BeginEditTextRecord*>(payload)); }
    std::vector<BeginEditTextRecord> records;
  } captured;
  CText* empty = Added(new CText(u"", 0.5, 0.5));
  CText* named = Added(new CText(u"Door", 0.5, 0.5));
  auto* dimension = Added(new CDimension);
  // An empty text is offered as "Text", while a filled one is offered unchanged. The modes 2, 0
  // and 1 differ so that a record carrying a fixed mode would show.
  tool.BeginEditText(empty, &view, 2);
  tool.BeginEditText(named, &view, 0);
  tool.BeginEditDimension(dimension, &view, 1);
  ASSERT_EQ(captured.records.size(), 3u);
  EXPECT_EQ(captured.records[0].text, u"Text");
  EXPECT_EQ(captured.records[0].isText, 1);
  EXPECT_EQ(captured.records[0].mode, 2);
  EXPECT_EQ(captured.records[0].view, &view);
  EXPECT_EQ(captured.records[1].text, u"Door");
  EXPECT_EQ(captured.records[2].isText, 0);
  EXPECT_EQ(captured.records[2].mode, 1);
  EXPECT_EQ(tool.GetEditedDimension(), dimension);
}

// The end text is compared with the displayed text, so confirming a dimension unchanged adds no
// undo step and a different text adds one.
TEST_F(ToolEditTest, ADimensionEndedWithItsOwnTextRecordsNothing) {
  auto* dimension = Added(new CDimension);
  bool overridden = false;
  const mirova_ustring current = dimension->GetDisplayText(&view, overridden);

  tool.BeginEditDimension(dimension, &view, 0);
  End(current.c_str());
  EXPECT_FALSE(tool.IsEditing());
  EXPECT_EQ(Operations(), 0u);

  tool.BeginEditDimension(dimension, &view, 0);
  End(u"2.5 m");
  EXPECT_EQ(dimension->GetText(), u"2.5 m");
  ASSERT_EQ(Operations(), 1u);
  EXPECT_EQ(model.GetUndoManager()->GetUndoTopCode(), CTool::kEditDimensionOperation);
}

// Empty input still closes the edit, but "Door" is kept and nothing is recorded.
TEST_F(ToolEditTest, AnEmptyEditedTextLeavesTheTextAndEndsTheEdit) {
  CText* text = Added(new CText(u"Door", 0.5, 0.5));
  tool.BeginEditText(text, &view, 0);
  End(u"");
  EXPECT_FALSE(tool.IsEditing());
  EXPECT_EQ(text->GetText(), u"Door");
  EXPECT_EQ(Operations(), 0u);
}

// An end that lacks its payload, or finds the tool without a view, is ignored and the edit stays
// open. Cancel needs neither: it is posted with a null payload while the view is still unset.
TEST_F(ToolEditTest, AnEndWithoutPayloadOrViewKeepsEditingAndCancelStopsIt) {
  CText* text = Added(new CText(u"Door", 0.5, 0.5));
  tool.BeginEditText(text, &view, 0);
  CNotificationCenter::GetInstance().Post(kEndEditingTextNotification, nullptr);
  EXPECT_TRUE(tool.IsEditing());
  tool.SetView(nullptr);
  End(u"Window");
  EXPECT_TRUE(tool.IsEditing());
  EXPECT_EQ(text->GetText(), u"Door");

  CNotificationCenter::GetInstance().Post(kCancelEditingTextNotification, nullptr);
  EXPECT_FALSE(tool.IsEditing());
  EXPECT_EQ(tool.GetEditedTextEntity(), nullptr);
  // Not editing, an end changes nothing.
  tool.SetView(&view);
  End(u"Window");
  EXPECT_EQ(text->GetText(), u"Door");
}

// Unlike an end or a cancel, deactivation keeps the entity pointer. That pointer alone must not
// let a late end write to the text, hence the check that "Door" survives.
TEST_F(ToolEditTest, DeactivationEndsTheEditStateButRemembersTheEntity) {
  CText* text = Added(new CText(u"Door", 0.5, 0.5));
  tool.BeginEditText(text, &view, 0);
  tool.Deactivate();
  EXPECT_FALSE(tool.IsEditing());
  EXPECT_EQ(tool.GetEditedTextEntity(), text);
  End(u"Window");
  EXPECT_EQ(text->GetText(), u"Door");
}

}  // namespace
