// The main frame on the recording backend: where it opens, how its chrome is
// laid out, its commands and their states, the tray sub-menus of the Window
// menu and the routing of wheel turns and commands.
#include "viewer/main_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/menu.h"
#include "ui/framework/messages.h"
#include "ui/framework/view.h"
#include "ui/framework/virtual_keys.h"
#include "model/scenes/view_page.h"
#include "viewer/main_menus.h"
#include "viewer/ui/docking_tray.h"
#include "viewer/ui/new_tray_dialog.h"
#include "viewer/ui/rename_tray_dialog.h"
#include "viewer/tests/FrameFixture.h"

namespace {

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

// A view that records the commands it is offered and the wheel turns it gets.
class RecordingView : public mfc::CView {
 public:
  bool OnCmdMsg(uint32_t id, int code, void* extra, mfc::AFX_CMDHANDLERINFO* info) override {
    if (code == mfc::CN_COMMAND && info == nullptr) commands.push_back(id);
    asked.push_back(id);
    return mfc::CView::OnCmdMsg(id, code, extra, info);
  }
  void OnDraw(mfc::CDC*) override {}
  // The test owns it.
  void PostNcDestroy() override {}
  bool OnMouseWheel(uint32_t, int16_t, mfc::CPoint) override {
    ++wheels;
    return true;
  }
  bool OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override {
    notices.push_back(reinterpret_cast<const mfc::NMHDR*>(lParam)->code);
    return mfc::CView::OnNotify(wParam, lParam, result);
  }
  std::vector<uint32_t> commands;
  std::vector<uint32_t> asked;  // every id offered, updates included
  std::vector<uint32_t> notices;
  int wheels = 0;
};

class MainFrameTest : public mirova::viewer::test::FrameFixture {
 protected:
  // New Tray, its dialog answered with Add and the proposed name.
  void NewTray() {
    backend.ScriptDialog(mirova::viewer::CNewTrayDialog::kTemplateId, {}, mirova::viewer::CNewTrayDialog::kAdd);
    frame->SendMessage(mfc::WM_COMMAND, 10634);
  }
  // The command's state as its update handlers leave it.
  mfc::CCmdUI State(uint32_t id) {
    mfc::CCmdUI state(id);
    state.DoUpdate(frame, true);
    return state;
  }
  mfc::CRect Rect(mfc::CWnd& window) {
    mfc::CRect rect;
    window.GetWindowRect(&rect);
    frame->ScreenToClient(&rect);
    return rect;
  }
  void PutView() {
    ASSERT_TRUE(view.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, mfc::CRect(0, 0, 10, 10), frame,
                            mfc::AFX_IDW_PANE_FIRST));
    frame->SetActiveView(&view, false);
    frame->RecalcLayout();
  }
  void TearDown() override {
    if (frame != nullptr) frame->SetActiveView(nullptr, false);
    view.DestroyWindow();
    FrameFixture::TearDown();
  }
  RecordingView view;
};

TEST_F(MainFrameTest, OpensWhereThePlacementSays) {
  struct Case {
    const char* what;
    int showCmd;
    mfc::CRect stored;  // all zero: nothing stored
    mfc::CRect expected;
  };
  const Case cases[] = {
      {"nothing stored", 0, {}, {0, 0, 1820, 980}},
      {"maximised", 3, {100, 100, 600, 500}, {0, 0, 1920, 1080}},
      {"normal", 1, {100, 50, 900, 650}, {100, 50, 900, 650}},
      {"on a monitor that is gone", 1, {2500, 100, 3300, 700}, {0, 0, 1820, 980}},
      {"turned inside out", 1, {900, 650, 100, 50}, {0, 0, 1820, 980}},
      {"larger than any window", 1, {-2000000000, 0, 2000000000, 600}, {0, 0, 1820, 980}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!(c.stored == mfc::CRect())) {
      app.WriteProfileInt(u"MainFrame", u"wp.showCmd", c.showCmd);
      app.WriteProfileInt(u"MainFrame", u"wp.left", c.stored.left);
      app.WriteProfileInt(u"MainFrame", u"wp.top", c.stored.top);
      app.WriteProfileInt(u"MainFrame", u"wp.right", c.stored.right);
      app.WriteProfileInt(u"MainFrame", u"wp.bottom", c.stored.bottom);
    }
    ASSERT_NE(OpenFrame(), nullptr);
    mfc::CRect rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect, c.expected);
    CloseFrame();
  }
}

TEST_F(MainFrameTest, ChromeIsLaidOutAroundTheView) {
  ASSERT_NE(OpenFrame(), nullptr);
  PutView();
  mfc::CRect client;
  frame->GetClientRect(&client);
  const mfc::CRect standard = Rect(frame->GetToolbar(303));
  const mfc::CRect views = Rect(frame->GetToolbar(362));
  const mfc::CRect styles = Rect(frame->GetToolbar(355));
  const mfc::CRect camera = Rect(frame->GetToolbar(360));
  const mfc::CRect status = Rect(frame->GetStatusBar());
  // One row: Standard, Views, Styles.
  EXPECT_EQ(standard.TopLeft(), mfc::CPoint(0, 0));
  EXPECT_EQ(views.left, standard.right);
  EXPECT_EQ(styles.left, views.right);
  EXPECT_EQ(views.top, 0);
  EXPECT_FALSE(frame->GetShadowToolBar().IsWindowVisible());
  // Camera down the left below the row; the status bar along the bottom.
  EXPECT_EQ(camera.left, 0);
  EXPECT_EQ(camera.top, standard.bottom);
  EXPECT_GT(camera.Height(), camera.Width());
  EXPECT_EQ(status.bottom, client.bottom);
  EXPECT_EQ(status.Width(), client.Width());
  // The trays are the pane host's, beside this area: the view fills the rest
  // up to the right edge until the scene tabs show below it.
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 1);
  mfc::CRect inView = Rect(view);
  EXPECT_EQ(inView, mfc::CRect(camera.right, standard.bottom, client.right, status.top));
  EXPECT_FALSE(frame->GetPageTabs().IsWindowVisible());
  frame->ShowPageTabs(true);
  const mfc::CRect tabs = Rect(frame->GetPageTabs());
  EXPECT_EQ(tabs.bottom, status.top);
  EXPECT_EQ(tabs.left, camera.right);
  EXPECT_EQ(Rect(view).bottom, tabs.top);

  // A row too long for the area puts the bar that does not fit below it.
  frame->MoveWindow(mfc::CRect(0, 0, styles.right - 20, 700));
  const mfc::CRect wrapped = Rect(frame->GetToolbar(355));
  EXPECT_EQ(wrapped.TopLeft(), mfc::CPoint(0, standard.bottom));
  EXPECT_EQ(Rect(frame->GetToolbar(362)).TopLeft(), views.TopLeft());
  EXPECT_EQ(Rect(frame->GetToolbar(360)).top, wrapped.bottom);
  frame->MoveWindow(mfc::CRect(0, 0, 1600, 900));

  // Hiding a toolbar gives its place to the others.
  frame->SendMessage(mfc::WM_COMMAND, 10531);
  EXPECT_FALSE(frame->GetToolbar(303).IsWindowVisible());
  EXPECT_EQ(Rect(frame->GetToolbar(362)).left, 0);
  frame->SendMessage(mfc::WM_COMMAND, 10532);
  EXPECT_EQ(Rect(view).left, 0);
}

TEST_F(MainFrameTest, CommandStates) {
  ASSERT_NE(OpenFrame(), nullptr);
  struct Case {
    uint32_t id;
    bool enabled;
    int check;
  };
  const Case cases[] = {
      {10531, true, 1}, {10532, true, 1}, {10537, true, 1}, {10576, true, 1}, {10546, true, 0},
      {1301, true, 0},  {1302, true, 0},  {21982, false, 0}, {10551, true, 1},
  };
  for (const Case& c : cases) {
    const mfc::CCmdUI state = State(c.id);
    EXPECT_EQ(state.IsEnabled(), c.enabled) << c.id;
    EXPECT_EQ(state.GetCheck(), c.check) << c.id;
  }
  frame->SendMessage(mfc::WM_COMMAND, 10546);
  EXPECT_EQ(State(10546).GetCheck(), 1);
  frame->SendMessage(mfc::WM_COMMAND, 10551);
  EXPECT_EQ(State(10551).GetCheck(), 0);
}

TEST_F(MainFrameTest, PaneMenuTogglesAToolbar) {
  ASSERT_NE(OpenFrame(), nullptr);
  // The menu lists the toolbars in their order: Views is the fourth.
  backend.QueuePopupAnswer(0xE870 + 3);
  backend.InjectMouse(frame->m_hWnd, mfc::WM_RBUTTONUP, mfc::CPoint(600, 5), 0);
  EXPECT_FALSE(frame->GetToolbar(362).IsWindowVisible());
  EXPECT_TRUE(frame->GetToolbar(303).IsWindowVisible());
}

TEST_F(MainFrameTest, SceneTabToggleNeedsATab) {
  ASSERT_NE(OpenFrame(), nullptr);
  frame->ShowPageTabs(true);
  EXPECT_FALSE(State(10534).IsEnabled());
  EXPECT_EQ(State(10534).GetCheck(), 1);
  CViewPage scene(u"Plan");
  frame->GetPageTabs().InsertItem(&scene, -1);
  EXPECT_TRUE(State(10534).IsEnabled());
  // A click on the tab reaches the view through the frame.
  PutView();
  frame->GetPageTabs().OnTabClicked(0);
  EXPECT_EQ(view.notices, std::vector<uint32_t>{CTabBar::kClickCode});
  frame->SendMessage(mfc::WM_COMMAND, 10534);
  EXPECT_FALSE(frame->GetPageTabs().IsWindowVisible());
  EXPECT_EQ(State(10534).GetCheck(), 0);
  frame->ClearPageTabSelection();
  EXPECT_EQ(frame->GetPageTabs().GetCurSel(), -1);
  frame->GetPageTabs().DeleteAllItems();
}

TEST_F(MainFrameTest, WindowMenuGetsOneSubMenuPerTray) {
  ASSERT_NE(OpenFrame(), nullptr);
  mfc::CMenu* window = frame->GetMainMenu().GetSubMenu(3);
  ASSERT_NE(window, nullptr);
  int at = -1;
  for (int i = 0; i < window->GetMenuItemCount() && at < 0; ++i)
    if (window->GetMenuItemID(i) == mirova::viewer::kTrayPlaceholderCommand) at = i;
  ASSERT_GE(at, 0);
  const int before = window->GetMenuItemCount();
  auto ids = [](const mfc::CMenu* menu) {
    std::vector<uint32_t> found;
    for (int i = 0; menu != nullptr && i < menu->GetMenuItemCount(); ++i) found.push_back(menu->GetMenuItemID(i));
    return found;
  };

  // The default tray alone: one sub-menu in the placeholder's place, without Delete Tray.
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 1);
  frame->OnShowPopupMenu(window);
  ASSERT_EQ(window->GetMenuItemCount(), before);
  EXPECT_EQ(window->GetMenuString(at), frame->GetTrayManager().GetTrayName(0));
  EXPECT_EQ(ids(window->GetSubMenu(at)), (std::vector<uint32_t>{10640, 10680, 0, 10660, 10670}));
  EXPECT_EQ(window->GetSubMenu(at)->GetMenuString(0), u"Hide Tray");

  // Three trays: the third's commands carry its index.
  NewTray();
  NewTray();
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 3);
  frame->OnShowPopupMenu(window);
  ASSERT_EQ(window->GetMenuItemCount(), before + 2) << "opened again, the sub-menus are made afresh";
  EXPECT_EQ(ids(window->GetSubMenu(at + 2)), (std::vector<uint32_t>{10642, 10682, 10652, 0, 10662, 10672}));
  EXPECT_EQ(window->GetMenuString(at + 2), frame->GetTrayManager().GetTrayName(2));

  // Hide or Show follows the tray.
  frame->SendMessage(mfc::WM_COMMAND, 10642);
  EXPECT_FALSE(frame->GetTrayManager().IsTrayVisible(2));
  frame->OnShowPopupMenu(window);
  EXPECT_EQ(window->GetSubMenu(at + 2)->GetMenuString(0), u"Show Tray");
  EXPECT_EQ(window->GetSubMenu(at + 1)->GetMenuString(0), u"Hide Tray");

  // Commands of a tray that does not exist do nothing.
  for (uint32_t id : {10645u, 10655u, 10665u, 10675u, 10685u}) frame->SendMessage(mfc::WM_COMMAND, id);
  EXPECT_EQ(frame->GetTrayManager().GetTrayCount(), 3);
  EXPECT_FALSE(frame->GetTrayManager().TrayHasPanel(5, 0));
}

TEST_F(MainFrameTest, TrayPanelCommandsToggleThePanels) {
  ASSERT_NE(OpenFrame(), nullptr);
  // The default tray starts with the shadow panel.
  EXPECT_EQ(State(10670).GetCheck(), 1);
  frame->SendMessage(mfc::WM_COMMAND, 10670);
  EXPECT_FALSE(frame->GetTrayManager().TrayHasPanel(0, 1));
  EXPECT_EQ(State(10670).GetCheck(), 0);
  frame->SendMessage(mfc::WM_COMMAND, 10670);
  EXPECT_TRUE(frame->GetTrayManager().TrayHasPanel(0, 1));
  EXPECT_EQ(State(10670).GetCheck(), 1);
  EXPECT_EQ(State(10671).GetCheck(), 0) << "no second tray";
}

TEST_F(MainFrameTest, NewAndRenamedTraysTakeTheDialogsAnswers) {
  ASSERT_NE(OpenFrame(), nullptr);
  using mirova::viewer::CNewTrayDialog;
  using mirova::viewer::CRenameTrayDialog;
  using Action = mfc::RecordingBackend::ControlAction;
  backend.ScriptDialog(CNewTrayDialog::kTemplateId,
                       {Action::Text(CNewTrayDialog::kName, u"Mine"), Action::Check(CNewTrayDialog::kShadowSettings)},
                       CNewTrayDialog::kAdd);
  frame->SendMessage(mfc::WM_COMMAND, 10634);
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 2);
  EXPECT_EQ(frame->GetTrayManager().GetTrayName(1), u"Mine");
  // Only the chosen panel.
  EXPECT_TRUE(frame->GetTrayManager().TrayHasPanel(1, 1));
  EXPECT_FALSE(frame->GetTrayManager().TrayHasPanel(1, 0));

  backend.ScriptDialog(CRenameTrayDialog::kTemplateId, {Action::Text(CRenameTrayDialog::kNameEdit, u"Ours")},
                       CRenameTrayDialog::kRename);
  frame->SendMessage(mfc::WM_COMMAND, 10681);
  EXPECT_EQ(frame->GetTrayManager().GetTrayName(1), u"Ours");
  // Cancelled: nothing changes.
  backend.ScriptDialog(CRenameTrayDialog::kTemplateId, {Action::Text(CRenameTrayDialog::kNameEdit, u"Lost")},
                       mfc::IDCANCEL);
  frame->SendMessage(mfc::WM_COMMAND, 10681);
  EXPECT_EQ(frame->GetTrayManager().GetTrayName(1), u"Ours");
}

TEST_F(MainFrameTest, WheelOverATrayGoesToTheTrayUnlessTheCaptureIsHeld) {
  ASSERT_NE(OpenFrame(), nullptr);
  PutView();
  mirova::viewer::CDockingTray* tray = frame->GetTrayManager().GetTray(0);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(tray->IsWindowVisible());
  // Side by side, as a pane host places them.
  mfc::CRect viewRect = Rect(view);
  viewRect.right -= 300;
  view.MoveWindow(viewRect);
  tray->MoveWindow(mfc::CRect(viewRect.right, viewRect.top, viewRect.right + 300, viewRect.bottom));
  mfc::CRect trayRect;
  tray->GetWindowRect(&trayRect);
  mfc::CPoint overTray((trayRect.left + trayRect.right) / 2, (trayRect.top + trayRect.bottom) / 2);
  view.ScreenToClient(&overTray);
  view.SetFocus();

  backend.InjectWheel(view.m_hWnd, 120, overTray, 0);
  EXPECT_EQ(view.wheels, 0);
  view.SetCapture();
  backend.InjectWheel(view.m_hWnd, 120, overTray, 0);
  EXPECT_EQ(view.wheels, 1);
  mfc::ReleaseCapture();
  backend.InjectWheel(view.m_hWnd, -120, mfc::CPoint(5, 5), 0);
  EXPECT_EQ(view.wheels, 2) << "over the view itself";
}

TEST_F(MainFrameTest, TheShadowsToolbarSeesCommandsFirst) {
  ASSERT_NE(OpenFrame(), nullptr);
  PutView();
  EXPECT_TRUE(frame->OnCmdMsg(1213, mfc::CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(view.commands.empty());
  frame->OnCmdMsg(10508, mfc::CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(view.commands, std::vector<uint32_t>{10508});
}

TEST_F(MainFrameTest, CommandPromptsShowInTheStatusBarAndGiveItBack) {
  ASSERT_NE(OpenFrame(), nullptr);
  CViewerStatusBar& status = frame->GetStatusBar();
  status.SetPaneText(0, u"Select a point");
  frame->SendMessage(mfc::WM_MENUSELECT, mfc::MAKEWPARAM(10508, 0), 1);
  EXPECT_EQ(status.GetPaneText(0), u"Orbit the camera around the model");
  frame->SendMessage(mfc::WM_MENUSELECT, mfc::MAKEWPARAM(0, mfc::kMenuClosedFlags), 0);
  EXPECT_EQ(status.GetPaneText(0), u"Select a point");
  // A toolbar button under the pointer, as the toolbar reports it.
  frame->SendMessage(mfc::WM_SETMESSAGESTRING, 1213, 0);
  EXPECT_EQ(status.GetPaneText(0), u"Show or hide the shadows");
  frame->SendMessage(mfc::WM_POPMESSAGESTRING, 0, 0);
  EXPECT_EQ(status.GetPaneText(0), u"Select a point");
}

TEST_F(MainFrameTest, MenuKeysBecomeCommands) {
  ASSERT_NE(OpenFrame(), nullptr);
  PutView();
  view.SetFocus();
  backend.SetKeyState(mfc::VK_CONTROL, true);
  backend.InjectKeyDown(view.m_hWnd, 'O');
  backend.SetKeyState(mfc::VK_CONTROL, false);
  backend.InjectKeyDown(view.m_hWnd, mfc::VK_NEXT);
  auto offered = [&](uint32_t id) { return std::count(view.asked.begin(), view.asked.end(), id) > 0; };
  EXPECT_TRUE(offered(57601));
  EXPECT_TRUE(offered(10535));
  EXPECT_FALSE(offered(57600));
}

TEST_F(MainFrameTest, APartThatCannotBeMadeFailsTheFrame) {
  for (uint32_t id : {CViewerStatusBar::kBarId, CMainFrame::kPageTabsId}) {
    backend.failId = id;
    EXPECT_EQ(OpenFrame(), nullptr) << id;
  }
  backend.failId = 0;
  EXPECT_NE(OpenFrame(), nullptr);
}

// A tray as the user sees it: its place and side, shown or not, its
// column's width, where it floats, its tab container with the active tab
// marked, and its panels in order, collapsed or folded.
std::string Describe(mirova::viewer::CDockingTray& tray) {
  std::ostringstream out;
  out << tray.GetWindowText().ToUtf8() << " #" << tray.GetTrayId() << " place " << static_cast<int>(tray.GetPlace())
      << " side " << tray.GetAlignment() << (tray.IsAutoHideMode() ? " auto-hidden" : "")
      << (tray.IsWindowVisible() ? " shown" : " hidden") << " width " << tray.GetDockedWidth();
  if (tray.IsFloating()) {
    const mfc::CRect at = tray.GetFloatingRect();
    out << " floating " << at.left << "," << at.top << "," << at.right << "," << at.bottom;
  }
  if (mfc::CTabbedPane* tabbed = tray.GetParentTabbedPane()) {
    out << " tabs";
    for (mfc::CDockablePane* member : tabbed->GetPanes())
      out << " " << member->GetWindowText().ToUtf8() << (member == tabbed->GetActivePane() ? "*" : "");
  }
  for (int k = 0; k < tray.GetPanelCount(); ++k) {
    const mirova::viewer::CDockingPanel* panel = tray.GetPanelAt(k);
    out << " panel " << panel->GetPanelId() << (panel->IsCollapsed() ? " collapsed" : "")
        << (panel->GetContent() != nullptr && !panel->GetContent()->IsExpanded() ? " folded" : "");
  }
  return out.str();
}

class TrayArrangementTest : public MainFrameTest {
 protected:
  // As the document template makes the frame and start-up then shows it.
  void Open() {
    ASSERT_NE(OpenFrame(mfc::WS_OVERLAPPEDWINDOW), nullptr);
    frame->ShowWindow(mfc::SW_SHOW);
  }
  // Closed as the user closes it, the preferences written to their files,
  // and started again from them.
  void Restart() {
    frame->SendMessage(mfc::WM_CLOSE);
    frame = nullptr;
    app.m_pMainWnd = nullptr;
    mirova::prefs::Destroy();
    Open();
  }
  std::vector<std::string> Arrangement() {
    std::vector<std::string> trays;
    for (int k = 0; k < frame->GetTrayManager().GetTrayCount(); ++k)
      trays.push_back(Describe(*frame->GetTrayManager().GetTray(k)));
    return trays;
  }
  mirova::viewer::CDockingTray& Tray(int index) { return *frame->GetTrayManager().GetTray(index); }
};

TEST_F(TrayArrangementTest, TheTraysComeBackAsTheyWereLeft) {
  using mirova::viewer::CNewTrayDialog;
  using Action = mfc::RecordingBackend::ControlAction;
  Open();
  // Window > New Tray with Shadow Settings: Tray 1 takes the shadows panel
  // and becomes a tab beside Default Tray.
  backend.ScriptDialog(CNewTrayDialog::kTemplateId, {Action::Check(CNewTrayDialog::kShadowSettings)},
                       CNewTrayDialog::kAdd);
  frame->SendMessage(mfc::WM_COMMAND, 10634);
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 2);
  ASSERT_TRUE(Tray(1).IsTabbed());
  // A third tray, floated by its caption's button and moved.
  NewTray();
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 3);
  frame->GetTrayManager().FloatTray(&Tray(2), mfc::CRect(700, 120, 1000, 620), frame);
  Tray(2).SetFloatingRect(mfc::CRect(710, 140, 1030, 660));
  // Default Tray's tab chosen, the column made wider by its handle, the
  // display settings collapsed to their header, the shadows folded.
  Tray(0).GetParentTabbedPane()->SetActivePane(&Tray(0));
  Tray(0).SetDockedWidth(333);
  Tray(1).SetDockedWidth(333);
  mirova::viewer::CDockingPanel* display = Tray(0).GetPanelAt(0);
  ASSERT_NE(display, nullptr);
  Tray(0).GetDialog().OnToggleCollapsed(display->GetHeader()->GetHeaderId());
  Tray(1).GetPanelAt(0)->GetContent()->SetExpanded(false);
  const std::vector<std::string> left = Arrangement();
  ASSERT_NE(left[0].find("tabs Default Tray* Tray 1"), std::string::npos) << left[0];
  ASSERT_NE(left[0].find("panel 0 collapsed"), std::string::npos) << left[0];
  ASSERT_NE(left[2].find("floating 710,140,1030,660"), std::string::npos) << left[2];

  Restart();
  EXPECT_EQ(Arrangement(), left);

  // Tray 1 pinned by its caption's button: out of the tabs, auto-hidden at the side.
  Tray(1).SetAutoHideMode(true);
  const std::vector<std::string> pinned = Arrangement();
  ASSERT_NE(pinned[1].find("auto-hidden"), std::string::npos) << pinned[1];
  Restart();
  EXPECT_EQ(Arrangement(), pinned);
}

TEST_F(MainFrameTest, ClosingStoresThePlacement) {
  ASSERT_NE(OpenFrame(), nullptr);
  frame->MoveWindow(mfc::CRect(40, 30, 1240, 930));
  frame->SendMessage(mfc::WM_CLOSE);
  frame = nullptr;  // closed and deleted
  app.m_pMainWnd = nullptr;
  EXPECT_EQ(app.GetProfileInt(u"MainFrame", u"wp.left", -1), 40);
  EXPECT_EQ(app.GetProfileInt(u"MainFrame", u"wp.bottom", -1), 930);
}

}  // namespace

namespace {

// A new tray with no panels: the empty one's hint lies inside it.
TEST_F(MainFrameTest, AnEmptyTrayShowsItsHintInItsOwnPlace) {
  ASSERT_NE(OpenFrame(), nullptr);
  PutView();
  NewTray();
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 2);
  mirova::viewer::CDockingTray* full = frame->GetTrayManager().GetTray(0);
  mirova::viewer::CDockingTray* empty = frame->GetTrayManager().GetTray(1);
  ASSERT_TRUE(full->IsWindowVisible() && empty->IsWindowVisible());
  const mfc::CRect emptyRect = Rect(*empty);
  EXPECT_FALSE(emptyRect.IsRectEmpty());

  using mirova::viewer::CDockingTrayDialog;
  mfc::CWnd* hint = empty->GetDialog().GetDlgItem(CDockingTrayDialog::kEmptyTextId);
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->IsWindowVisible());
  const mfc::CRect hintRect = Rect(*hint);
  EXPECT_TRUE(hintRect.left >= emptyRect.left && hintRect.right <= emptyRect.right && hintRect.top >= emptyRect.top &&
              hintRect.bottom <= emptyRect.bottom)
      << "hint " << hintRect.left << "," << hintRect.top << "," << hintRect.right << "," << hintRect.bottom << " tray "
      << emptyRect.left << "," << emptyRect.top << "," << emptyRect.right << "," << emptyRect.bottom;
  EXPECT_FALSE(full->GetDialog().GetDlgItem(CDockingTrayDialog::kEmptyTextId)->IsWindowVisible());
}

}  // namespace

namespace {

// Each place a tray can be in: the frame lays its chrome out the same way and
// leaves the tray where the pane host put it, and the place is the tray's
// again after the frame closed and opened once more.
TEST_F(MainFrameTest, TrayPlacesAreLeftToTheHostAndOutliveARestart) {
  using mirova::viewer::CDockingTray;
  const mfc::CRect floatAt(100, 120, 420, 620);
  struct Case {
    const char* what;
    void (*apply)(CMainFrame&, CDockingTray&, const mfc::CRect&);
    bool floating, autoHidden, shown;
  };
  const Case cases[] = {
      {"docked", [](CMainFrame&, CDockingTray&, const mfc::CRect&) {}, false, false, true},
      {"auto-hidden", [](CMainFrame&, CDockingTray& t, const mfc::CRect&) { t.SetAutoHideMode(true); }, false, true,
       true},
      // Slid out when the frame closed: auto-hidden and slid in at the next start.
      {"slid out",
       [](CMainFrame&, CDockingTray& t, const mfc::CRect&) {
         t.SetAutoHideMode(true);
         t.Slide(true, false);
       },
       false, true, true},
      {"floating",
       [](CMainFrame& f, CDockingTray& t, const mfc::CRect& at) {
         // Floated once before, so the float goes where it is asked to.
         mirova::prefs::Get().SetInt(t.GetPreferenceSection(), u"previously_floated", 1);
         f.GetTrayManager().FloatTray(&t, at, &f);
       },
       true, false, true},
      {"hidden", [](CMainFrame& f, CDockingTray&, const mfc::CRect&) { f.SendMessage(mfc::WM_COMMAND, 10640); },
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(OpenFrame(), nullptr);
    PutView();
    CDockingTray* tray = frame->GetTrayManager().GetTray(0);
    ASSERT_NE(tray, nullptr);
    const mfc::CRect viewBefore = Rect(view);
    c.apply(*frame, *tray, floatAt);
    const mfc::CRect trayPlaced = Rect(*tray);
    frame->RecalcLayout();
    EXPECT_EQ(Rect(view), viewBefore);
    EXPECT_EQ(Rect(*tray), trayPlaced) << "the layout moved a tray";
    frame->SetActiveView(nullptr, false);
    view.DestroyWindow();
    frame->SendMessage(mfc::WM_CLOSE);
    frame = nullptr;  // closed and deleted
    app.m_pMainWnd = nullptr;

    ASSERT_NE(OpenFrame(), nullptr);
    tray = frame->GetTrayManager().GetTray(0);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->IsFloating(), c.floating);
    EXPECT_EQ(tray->IsAutoHideMode(), c.autoHidden);
    EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kIn);
    EXPECT_EQ(tray->IsAutoHideMode() || tray->IsWindowVisible(), c.shown);
    if (c.floating) {
      EXPECT_EQ(tray->GetFloatingRect(), floatAt);
    }
    EXPECT_GE(tray->GetMinSize().cx, 200) << "the minimum size is worked out again";
    CloseFrame();
    // The next case starts from the first start's place.
    app.WriteProfileInt(CMainFrame::TrayPlaceSection(104), u"Place", 0);
  }
}

// A stored place that makes no sense leaves the tray docked at the right.
TEST_F(MainFrameTest, ATrayPlaceThatMakesNoSenseDocks) {
  using mirova::viewer::CDockingTray;
  const mirova::utils::mirova_ustring section = CMainFrame::TrayPlaceSection(104);
  struct Case {
    const char* what;
    int place, alignment, left, right;
  };
  const Case cases[] = {
      {"unknown place", 9, 0x4000, 0, 100},
      {"floating with no size", 4, 0x4000, 50, 50},
      {"floating wider than any window", 4, 0x4000, -2000000000, 2000000000},
      {"two sides at once", 2, 0x5000, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.WriteProfileInt(section, u"Place", c.place);
    app.WriteProfileInt(section, u"Alignment", c.alignment);
    app.WriteProfileInt(section, u"FloatLeft", c.left);
    app.WriteProfileInt(section, u"FloatRight", c.right);
    app.WriteProfileInt(section, u"FloatTop", 0);
    app.WriteProfileInt(section, u"FloatBottom", 100);
    ASSERT_NE(OpenFrame(), nullptr);
    CDockingTray* tray = frame->GetTrayManager().GetTray(0);
    EXPECT_TRUE(tray->IsDocked());
    EXPECT_FALSE(tray->IsFloating());
    EXPECT_EQ(tray->GetAlignment(), mfc::CBRS_ALIGN_RIGHT);
    CloseFrame();
  }
}

}  // namespace
