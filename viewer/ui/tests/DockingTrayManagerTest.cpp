/*
 * Tests the tray manager from a first start onwards: loading trays from the preferences and saving
 * them, creating, naming, deleting, floating and auto-hiding them, and moving panels within and
 * between them. Each test gets preference files in its own temporary directory, a visible frame
 * and a manager that holds no trays until it loads or creates some. A small subclass supplies the
 * tray limit, the default layout and the panel contents, and the manager calls back into it while
 * loading. Tests advance the backend's clock themselves, so delays can be checked to the
 * millisecond.
 */
#include "viewer/ui/docking_tray_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/recording_backend.h"

namespace mirova::viewer {
namespace {

namespace fs = std::filesystem;
using mfc::CPoint;
using mfc::CRect;
using utils::mirova_ustring;

constexpr uint32_t kContentTemplate = 9401;

class RecordingContent : public CPanelContent {
 public:
  explicit RecordingContent(int panelId) : CPanelContent(kContentTemplate), panelId_(panelId) {}
  void GetTitle(mirova_ustring& title) const override {
    title = u"Panel ";
    // One digit is appended, which is enough for the ids 0 to 2 that CreatePanelContent accepts.
    title += static_cast<char16_t>(u'0' + panelId_);
  }

 private:
  int panelId_;
};

// The viewer's rules: three trays at most, a first start with the default
// tray holding panels 1 and 0, contents for panels 0, 1 and 2.
class TestTrayManager : public CDockingTrayManager {
 public:
  int GetMaxTrayCount() const override { return 3; }
  void CreateDefaultTrays(mfc::CWnd* frame, bool) override {
    // The window is docked before the tray joins trays_, and the panels go in last. Panel 1 is
    // added first, so it stands above panel 0 and takes the lower header id.
    CDockingTray* tray = NewTrayWindow(u"Default Tray", kDefaultTrayId, frame);
    if (tray == nullptr) return;
    DockNewTray(tray, frame);
    trays_.emplace_back(tray);
    AddPanelToTray(tray, 1, false);
    AddPanelToTray(tray, 0, false);
  }
  std::unique_ptr<CPanelContent> CreatePanelContent(int panelId) override {
    // Returning no content is how an unknown panel id is turned away; the loading test stores id 7
    // to reach this.
    if (panelId < 0 || panelId > 2) return nullptr;
    return std::make_unique<RecordingContent>(panelId);
  }
};

std::vector<int> PanelIds(CDockingTray* tray) {
  std::vector<int> ids;
  // Follows the dialog's linked list, so the ids come out in order from top to bottom.
  for (CDockingPanel* e = tray->GetDialog().GetFirstPanel(); e != nullptr; e = e->next) ids.push_back(e->GetPanelId());
  return ids;
}

class TrayManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old preferences go first, so that the next use of them starts with this test's paths.
    prefs::Destroy();
    UsePrefs();
    backend.SetDialogBaseUnits({4, 8});
    ASSERT_TRUE(frame.Create(u"Frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
    manager = std::make_unique<TestTrayManager>();
  }
  void TearDown() override {
    // The trays are destroyed here while the frame they were made in still exists; the frame goes
    // only with the fixture itself.
    manager->DestroyAll();
    manager.reset();
    // Saving is off while the preferences are destroyed, so this writes nothing. It is switched on
    // again because the flags hold for the whole process, and later tests rely on saving.
    prefs::SetSavePrefsFlag(false, false);
    prefs::Destroy();
    prefs::SetSavePrefsFlag(true, true);
    prefs::SetPaths(u"", u"", u"");
  }
  void UsePrefs() {
    prefs::SetPaths(mirova_ustring((dir / "Private.json").string()), mirova_ustring((dir / "Shared.json").string()),
                    u"");
  }
  // Saves, ends every tray and loads again into a new manager.
  void SaveAndReload() {
    // SaveTrays needs the trays still in place, so it comes before DestroyAll. The preferences are
    // destroyed before the reload so that the new manager reads the files and not values left in
    // memory.
    manager->SaveTrays();
    manager->DestroyAll();
    prefs::Destroy();
    UsePrefs();
    manager = std::make_unique<TestTrayManager>();
    manager->LoadTrays(&frame, false);
  }
  void WritePrivate(const std::string& json) {
    // Dropping the preferences first makes the next use read this json, and anything they might
    // still save lands before the new text instead of over it.
    prefs::Destroy();
    ASSERT_TRUE(mirova::testing::WriteFile(dir / "Private.json", json));
    UsePrefs();
  }

  // Declared first and therefore removed last, after the members below it are gone.
  mirova::testing::TempDir dir;
  mfc::RecordingBackend backend;
  // With the base units from SetUp this gives contents 80 pixels high, the number behind the drag
  // positions in the last test.
  const mfc::DialogTemplateRegistration content{
      mfc::DialogTemplate{kContentTemplate, u"", u"MS Shell Dlg", 8, {220, 80}, {}, mfc::WS_CHILD}};
  mfc::CWnd frame;
  std::unique_ptr<TestTrayManager> manager;
};

TEST_F(TrayManagerTest, AFirstStartMakesTheDefaultTrayAndSavesItAsTabled) {
  manager->LoadTrays(&frame, false);
  ASSERT_EQ(manager->GetTrayCount(), 1);
  CDockingTray* tray = manager->GetTray(0);
  EXPECT_EQ(tray->GetWindowText(), u"Default Tray");
  EXPECT_EQ(tray->GetTrayId(), 104);
  EXPECT_EQ(tray->GetPlace(), mfc::PanePlace::kDocked);
  EXPECT_EQ(tray->GetAlignment(), mfc::CBRS_ALIGN_RIGHT);
  EXPECT_TRUE(tray->IsWindowVisible());
  EXPECT_EQ(PanelIds(tray), (std::vector<int>{1, 0}));

  manager->SaveTrays();
  // The script reads the file itself, so the values have to be written out first; asking the
  // preferences would show only what they hold in memory.
  prefs::Get().Save();
  // C++ turns four backslashes into two and Python turns those into one, the separator in section
  // names. Python prints JSON true and false as True and False, so the expected text also tells
  // booleans from numbers.
  const auto json = mirova::testing::RunPython(
      "import json,sys\n"
      "d=json.load(open('" + (dir / "Private.json").string() + "'))\n"
      "t=d['Workspace\\\\Trays']; s=d['Workspace\\\\Trays\\\\Tray-0']\n"
      "p=[d['Workspace\\\\Trays\\\\Tray-0\\\\Pane-%d'%i] for i in range(2)]\n"
      "print(t['Count'], s['Name'], s['Id'], s['PaneCount'], p[0]['PaneId'], p[1]['PaneId'], p[0]['Minimized'],"
      " p[0]['Expanded'])\n");
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, "1 Default Tray 104 2 1 0 False True\n");
}

TEST_F(TrayManagerTest, LoadingFollowsTheStoredTraysAndSkipsWhatCannotBeMade) {
  // The raw string keeps both backslashes for JSON, which reads them as one. The first tray lists
  // panels 2, -1 and 1, the second 7 and 2. Ids -1 and 7 have no content and are skipped, and a
  // panel can be in one tray only, which leaves 1 in the first and 2 in the second.
  WritePrivate(R"({
    "Workspace\\Trays": {"Count": 3},
    "Workspace\\Trays\\Tray-0": {"Name": "Renamed", "Id": 104, "PaneCount": 3},
    "Workspace\\Trays\\Tray-0\\Pane-0": {"PaneId": 2},
    "Workspace\\Trays\\Tray-0\\Pane-1": {"PaneId": -1},
    "Workspace\\Trays\\Tray-0\\Pane-2": {"PaneId": 1, "Minimized": true},
    "Workspace\\Trays\\Tray-1": {"Name": "Second", "Id": 105, "PaneCount": 2},
    "Workspace\\Trays\\Tray-1\\Pane-0": {"PaneId": 7},
    "Workspace\\Trays\\Tray-1\\Pane-1": {"PaneId": 2, "Expanded": false},
    "Workspace\\Trays\\Tray-2": {"Name": "Empty", "Id": 106, "PaneCount": 0}
  })");
  manager->LoadTrays(&frame, false);
  ASSERT_EQ(manager->GetTrayCount(), 3);
  EXPECT_EQ(manager->GetTrayName(0), u"Default Tray") << "id 104 is named whatever Name says";
  EXPECT_EQ(manager->GetTrayName(1), u"Second");
  EXPECT_EQ(PanelIds(manager->GetTray(0)), (std::vector<int>{1})) << "panel 2 moved on to the later tray";
  // Minimized restores the collapsed state of the panel and Expanded the state of its content; the
  // two are independent.
  EXPECT_TRUE(manager->FindPanel(1)->IsCollapsed());
  EXPECT_EQ(PanelIds(manager->GetTray(1)), (std::vector<int>{2}));
  EXPECT_FALSE(manager->GetPanelContent(2)->IsExpanded());
  EXPECT_EQ(manager->GetTray(2)->GetPanelCount(), 0);
  EXPECT_TRUE(manager->GetTray(2)->GetDialog().GetDlgItem(CDockingTrayDialog::kEmptyTextId)->IsWindowVisible());

  // An empty tray survives a save and load.
  SaveAndReload();
  ASSERT_EQ(manager->GetTrayCount(), 3);
  EXPECT_EQ(manager->GetTrayName(2), u"Empty");
  EXPECT_EQ(manager->GetTray(2)->GetPanelCount(), 0);
}

// The preferences file is anybody's: a count that claims more than it holds,
// or more than this program ever writes, must not make a tray (a window) per
// number, and what is there is used as far as it goes.
TEST_F(TrayManagerTest, DamagedCountsLoadWhatTheFileHoldsAndNoMore) {
  // These fragments have no outer braces, so that a case can join them with a Count section into
  // one JSON object.
  const std::string tray0 = R"("Workspace\\Trays\\Tray-0": {"Name": "Mine", "Id": 105, "PaneCount": 1},
      "Workspace\\Trays\\Tray-0\\Pane-0": {"PaneId": 2})";
  const std::string tray1 = R"("Workspace\\Trays\\Tray-1": {"Name": "Other", "Id": 106, "PaneCount": 0})";
  struct Case {
    const char* name;
    std::string json;
    std::vector<std::string> trays;  // names, in order
    std::vector<int> firstPanels;
  };
  // A count of 2147483647 is refused outright, even over a real section, while 9 trays or 12 panes
  // are accepted and loading ends at the first absent section. That is why "Late" at index 2 is
  // not loaded. If no tray results, the default one is made with panels 1 and 0; a tray whose pane
  // count is refused stays, but empty.
  const Case cases[] = {
      {"huge count, nothing else", R"({"Workspace\\Trays": {"Count": 2147483647}})", {"Default Tray"}, {1, 0}},
      {"huge count over real trays", R"({"Workspace\\Trays": {"Count": 2147483647}, )" + tray0 + "}",
       {"Default Tray"}, {1, 0}},
      {"count beyond the sections", R"({"Workspace\\Trays": {"Count": 9}, )" + tray0 + ", " + tray1 + "}",
       {"Mine", "Other"}, {2}},
      {"a section missing in between",
       R"({"Workspace\\Trays": {"Count": 3}, )" + tray0 +
           R"(, "Workspace\\Trays\\Tray-2": {"Name": "Late", "Id": 107}})",
       {"Mine"}, {2}},
      {"a tray section that is no section",
       R"({"Workspace\\Trays": {"Count": 1}, "Workspace\\Trays\\Tray-0": 7})", {"Default Tray"}, {1, 0}},
      {"huge pane count",
       R"({"Workspace\\Trays": {"Count": 1},
          "Workspace\\Trays\\Tray-0": {"Name": "Mine", "Id": 105, "PaneCount": 2147483647},
          "Workspace\\Trays\\Tray-0\\Pane-0": {"PaneId": 2}})",
       {"Mine"}, {}},
      {"pane count beyond the sections",
       R"({"Workspace\\Trays": {"Count": 1},
          "Workspace\\Trays\\Tray-0": {"Name": "Mine", "Id": 105, "PaneCount": 12},
          "Workspace\\Trays\\Tray-0\\Pane-0": {"PaneId": 2},
          "Workspace\\Trays\\Tray-0\\Pane-1": {"PaneId": 0}})",
       {"Mine"}, {2, 0}},
      {"count of the wrong type", R"({"Workspace\\Trays": {"Count": "2"}, )" + tray0 + "}", {"Default Tray"},
       {1, 0}},
      {"negative count", R"({"Workspace\\Trays": {"Count": -4}, )" + tray0 + "}", {"Default Tray"}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a manager without trays and freshly read preferences, so both are replaced
    // before loading.
    manager->DestroyAll();
    WritePrivate(c.json);
    manager = std::make_unique<TestTrayManager>();
    manager->LoadTrays(&frame, false);
    std::vector<std::string> names;
    for (int k = 0; k < manager->GetTrayCount(); ++k) names.push_back(manager->GetTrayName(k).ToUtf8());
    EXPECT_EQ(names, c.trays);
    // GetTray(0) is used next, so a manager without trays has to end the test here.
    ASSERT_GE(manager->GetTrayCount(), 1);
    EXPECT_EQ(PanelIds(manager->GetTray(0)), c.firstPanels);
  }
}

TEST_F(TrayManagerTest, DeletingRenumbersTheSavedTraysAndFreesTheId) {
  manager->LoadTrays(&frame, false);
  // CreateTray returns the index of the new tray, or -1 once the limit of three is reached. Ids
  // follow the default tray's 104, so the new trays get 105 and 106.
  EXPECT_EQ(manager->CreateTray(u"A", &frame), 1);
  EXPECT_EQ(manager->CreateTray(u"B", &frame), 2);
  EXPECT_EQ(manager->GetTray(1)->GetTrayId(), 105);
  EXPECT_EQ(manager->GetTray(2)->GetTrayId(), 106);
  EXPECT_EQ(manager->GetTray(1)->GetPlace(), mfc::PanePlace::kTabbed) << "a new tray joins a docked one as a tab";
  EXPECT_FALSE(manager->CanCreateTray());
  EXPECT_EQ(manager->CreateTray(u"C", &frame), -1);

  // The answer has to be queued before the question comes. With No the tray stays, but the box is
  // recorded all the same, so the text checked below is entry 1.
  backend.QueueMessageBoxAnswer(mfc::IDNO);
  EXPECT_FALSE(manager->DeleteTray(1));
  EXPECT_EQ(manager->GetTrayCount(), 3);
  backend.QueueMessageBoxAnswer(mfc::IDYES);
  EXPECT_TRUE(manager->DeleteTray(1));
  ASSERT_EQ(backend.MessageBoxes().size(), 2u);
  EXPECT_EQ(backend.MessageBoxes()[1].text, u"Do you want to delete tray: A?");
  EXPECT_EQ(manager->GetTrayCount(), 2);
  // Deleting index 1 freed id 105. The new tray goes to the end, at index 2, yet takes the free
  // id, so from here on the ids are not in index order.
  EXPECT_EQ(manager->CreateTray(u"A", &frame), 2);
  EXPECT_EQ(manager->GetTray(2)->GetTrayId(), 105);

  // Without the default tray, B and A move up to indices 0 and 1. The saved section names follow
  // the index and not the id: B with id 106 becomes Tray-0.
  backend.QueueMessageBoxAnswer(mfc::IDYES);
  EXPECT_TRUE(manager->DeleteTray(0));
  manager->SaveTrays();
  // Trays are saved in the private file, so the reads are held to that level for the rest of the
  // test.
  prefs::ShareLevelOverride level(prefs::kPrivate);
  EXPECT_EQ(prefs::Get().GetInt(u"Workspace\\Trays", u"Count", 0), 2);
  EXPECT_EQ(prefs::Get().GetString(u"Workspace\\Trays\\Tray-0", u"Name", u""), u"B");
  EXPECT_EQ(prefs::Get().GetString(u"Workspace\\Trays\\Tray-1", u"Name", u""), u"A");
  EXPECT_FALSE(prefs::Get().SectionExists(u"Workspace\\Trays\\Tray-2"));
  EXPECT_FALSE(prefs::Get().SectionExists(u"Workspace\\Trays\\Tray-0\\Pane-0")) << "the deleted tray's panes went too";

  // There is no tray at index 7. The question is still asked, with no name in it, and the result
  // is false even after Yes.
  backend.QueueMessageBoxAnswer(mfc::IDYES);
  EXPECT_FALSE(manager->DeleteTray(7));
  EXPECT_EQ(backend.MessageBoxes().back().text, u"Do you want to delete tray: ?");
}

TEST_F(TrayManagerTest, NamesAndIds) {
  manager->LoadTrays(&frame, false);
  // The text is set beforehand to show that a valid name leaves error as it was.
  mirova_ustring error = u"untouched";
  EXPECT_TRUE(manager->ValidateTrayName(u"Tools", error));
  EXPECT_EQ(error, u"untouched");
  const mirova_ustring invalid =
      u"Tray name is invalid.  Tray names can not be blank or contain the characters \" ' &";
  for (const char16_t* name : {u"   ", u"", u"A&B", u"say \"hi\"", u"it's"}) {
    EXPECT_FALSE(manager->ValidateTrayName(name, error));
    EXPECT_EQ(error, invalid);
  }
  EXPECT_FALSE(manager->ValidateTrayName(u"Default Tray", error));
  EXPECT_EQ(error, u"Tray name is invalid.  Tray names must be unique.");
  EXPECT_TRUE(manager->ValidateTrayName(u"default tray", error)) << "the unique check is case-sensitive";

  // Names already in use are passed over: "Tray 1" is free at first and taken after CreateTray.
  EXPECT_EQ(manager->MakeNewTrayName(), u"Tray 1");
  manager->CreateTray(u"Tray 1", &frame);
  EXPECT_EQ(manager->MakeNewTrayName(), u"Tray 2");

  // Header ids: 1218 and 1219 went to the default panels; 1231 is the last of the range.
  EXPECT_EQ(manager->FindPanel(1)->GetHeader()->GetHeaderId(), 1218);
  EXPECT_EQ(manager->NextHeaderId(), 1220);
}

TEST_F(TrayManagerTest, ShowingAPanelOfAnAutoHiddenTraySlidesItOutOntoThePanel) {
  std::vector<std::string> hooks;
  TrayShellHooks shell;
  shell.setViewDrawingSuspended = [&](bool on) { hooks.push_back(on ? "suspend" : "resume"); };
  // The hooks stay set beyond this manager, and the lambda refers to a local vector, so they are
  // cleared again at the end of the test.
  SetTrayShellHooks(shell);
  manager->LoadTrays(&frame, false);
  CDockingTray* tray = manager->GetTray(0);
  tray->SetAutoHideMode(true);
  // Both records start empty here, so that nothing noted while loading or switching to auto-hide
  // counts below.
  hooks.clear();
  backend.ClearLog();

  manager->ShowPanel(0, &frame);
  // The panel is only noted as pending at this point. The slide begins 250 ms later and takes six
  // steps, with view drawing suspended from its start to its end.
  EXPECT_EQ(tray->GetPendingPanel(), 0);
  backend.Advance(std::chrono::milliseconds(249));
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kIn);
  backend.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kSliding);
  EXPECT_EQ(hooks, std::vector<std::string>{"suspend"});
  backend.Advance(std::chrono::milliseconds(mfc::CDockablePane::kSlideStepMs * 6));
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kOut);
  // The centre is read once the tray is fully out, because the pointer must land on the panel's
  // final place.
  const CPoint centre = tray->GetPanelCenter(0);
  EXPECT_EQ(hooks, (std::vector<std::string>{"suspend", "resume"}));
  std::vector<std::string> moves;
  for (const std::string& line : backend.Log())
    if (line.rfind("pointer ", 0) == 0) moves.push_back(line);
  EXPECT_EQ(moves, std::vector<std::string>{"pointer " + std::to_string(centre.x) + "," + std::to_string(centre.y)});
  EXPECT_EQ(tray->GetPendingPanel(), CDockingTray::kNoPendingPanel);

  // Toggling leaves an auto-hidden tray alone.
  manager->ToggleTray(0);
  EXPECT_TRUE(tray->IsWindowVisible());
  SetTrayShellHooks({});
}

// The pointer resting on the tray's button of the auto-hide bar slides it out
// after the slide timer's delay, with the focus, so that the view's hand-over
// slides it in again; passing over the button slides nothing.
TEST_F(TrayManagerTest, RestingOnTheAutoHideButtonSlidesTheTrayOutWithTheFocus) {
  manager->LoadTrays(&frame, false);
  CDockingTray* tray = manager->GetTray(0);
  tray->SetAutoHideMode(true);
  const auto slide = std::chrono::milliseconds(mfc::CDockablePane::kSlideStepMs * 6);
  tray->OnAutoHideButtonHover(true);
  // The pointer leaves after 200 of the 250 ms.
  backend.Advance(std::chrono::milliseconds(200));
  tray->OnAutoHideButtonHover(false);
  // This runs past the delay and a complete slide, so a timer left over from the first hover would
  // have brought the tray out by now.
  backend.Advance(std::chrono::milliseconds(300) + slide);
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kIn);

  // The frame has the focus first, so that finding it on the tray later shows that sliding out
  // moved it.
  frame.SetFocus();
  tray->OnAutoHideButtonHover(true);
  backend.Advance(std::chrono::milliseconds(249));
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kIn);
  backend.Advance(std::chrono::milliseconds(1));
  backend.Advance(slide);
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kOut);
  EXPECT_EQ(mfc::CWnd::GetFocus(), tray);
  tray->OnAutoHideButtonHover(false);
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kOut) << "leaving the button for the tray keeps it out";
  manager->RestoreViewFocus(mfc::CWnd::GetFocus());
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kIn);
  EXPECT_EQ(mfc::CWnd::GetFocus(), &frame);
}

TEST_F(TrayManagerTest, APanelInNoTrayGoesToTheFirstTray) {
  manager->ShowPanel(0, &frame);  // no trays: nothing
  EXPECT_EQ(manager->FindPanel(0), nullptr);
  manager->LoadTrays(&frame, false);
  ASSERT_TRUE(manager->RemovePanelFromTray(0, 0));
  EXPECT_EQ(PanelIds(manager->GetTray(0)), (std::vector<int>{1}));
  manager->ShowPanel(0, &frame);
  // The panel comes back at the end of the tray, behind panel 1, and the focus is on the frame
  // afterwards.
  EXPECT_EQ(PanelIds(manager->GetTray(0)), (std::vector<int>{1, 0}));
  EXPECT_EQ(mfc::CWnd::GetFocus(), &frame);
}

TEST_F(TrayManagerTest, ResizesWithinAQuarterSecondSizeTheDialogOnceToTheLast) {
  manager->LoadTrays(&frame, false);
  CDockingTray* tray = manager->GetTray(0);
  // Lets any sizing still pending from loading run out, so that only the two moves below count.
  backend.Advance(std::chrono::milliseconds(300));
  backend.ClearLog();
  tray->MoveWindow(CRect(0, 0, 300, 400));
  backend.Advance(std::chrono::milliseconds(100));
  tray->MoveWindow(CRect(0, 0, 320, 420));
  // The second move starts the 250 ms again. By now 349 ms have passed since the first move; a
  // wait counted from there would have ended at 250 and already given the dialog its 320 by 420.
  backend.Advance(std::chrono::milliseconds(249));
  CRect placed;
  tray->GetDialog().GetClientRect(&placed);
  EXPECT_NE(placed.Size(), mfc::CSize(320, 420));
  backend.Advance(std::chrono::milliseconds(1));
  tray->GetDialog().GetClientRect(&placed);
  EXPECT_EQ(placed.Size(), mfc::CSize(320, 420));
}

TEST_F(TrayManagerTest, AFirstFloatKeepsTheDockedRectangleAndIsRemembered) {
  manager->LoadTrays(&frame, false);
  CDockingTray* tray = manager->GetTray(0);
  CRect docked;
  tray->GetWindowRect(&docked);
  // On a first float the given 20 by 20 rectangle is not used: the tray floats from its docked
  // corner, at least as wide as its minimum.
  manager->FloatTray(tray, CRect(500, 500, 520, 520), &frame);
  EXPECT_TRUE(tray->IsFloating());
  EXPECT_EQ(tray->GetFloatingRect().TopLeft(), docked.TopLeft());
  EXPECT_GE(tray->GetFloatingRect().Width(), tray->GetMinSize().cx);
  EXPECT_EQ(prefs::Get().GetInt(u"Workspace\\Trays\\Default Tray", u"previously_floated", 0), 1)
      << "in the shared file, without an override";
  // The tray is docked again so that it can float a second time; with previously_floated now
  // stored, the given rectangle is used as it is.
  tray->DockToFrame(mfc::CBRS_ALIGN_RIGHT);
  manager->FloatTray(tray, CRect(600, 100, 900, 400), &frame);
  EXPECT_EQ(tray->GetFloatingRect(), CRect(600, 100, 900, 400));
}

TEST_F(TrayManagerTest, DraggingAHeaderMovesThePanelWithinAndAcrossTrays) {
  manager->LoadTrays(&frame, false);
  ASSERT_EQ(manager->CreateTray(u"Other", &frame), 1);
  CDockingTray* first = manager->GetTray(0);
  CDockingTray* second = manager->GetTray(1);
  // Drags name the panel by its header id, and the same id serves whichever tray is the target.
  const int header1 = manager->FindPanel(1)->GetHeader()->GetHeaderId();
  backend.Advance(std::chrono::milliseconds(250));  // the dialogs take their trays' sizes

  EXPECT_FALSE(manager->DragOver(header1, &frame, CPoint(5, 5))) << "not a tray";
  // Over the same tray, below the second panel's middle: panel 1 follows the pointer down.
  EXPECT_TRUE(manager->DragOver(header1, first, CPoint(10, 190)));
  // Panel 0 stood second, its header at 18 + 80 + 1 = 99 and its content from 117 to 197, with the
  // middle at 157. The pointer at 190 is below that, so panel 1 goes behind it.
  EXPECT_EQ(PanelIds(first), (std::vector<int>{0, 1}));
  // Over another tray: it moves there; the old tray keeps the rest.
  EXPECT_TRUE(manager->Drop(header1, second, CPoint(10, 10)));
  EXPECT_EQ(PanelIds(first), (std::vector<int>{0}));
  EXPECT_EQ(PanelIds(second), (std::vector<int>{1}));
  EXPECT_FALSE(manager->FindPanel(1)->GetHeader()->IsButtonDown());
  const int header0 = manager->FindPanel(0)->GetHeader()->GetHeaderId();
  // Dropping the last panel elsewhere leaves the first tray in place but empty, so its text shows.
  EXPECT_TRUE(manager->Drop(header0, second, CPoint(10, 10)));
  EXPECT_TRUE(first->GetDialog().GetDlgItem(CDockingTrayDialog::kEmptyTextId)->IsWindowVisible());
}

}  // namespace
}  // namespace mirova::viewer
