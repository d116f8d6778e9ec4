// The main frame on the recording backend: where it opens, how its chrome is
// laid out, its commands and their states, the tray sub-menus of the Window
// menu and the routing of wheel turns and commands.
#include "viewer/main_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/messages.h"
#include "ui/framework/view.h"
#include "model/scenes/view_page.h"
#include "viewer/main_menus.h"
#include "viewer/ui/new_tray_dialog.h"
#include "viewer/tests/FrameFixture.h"

namespace {

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

// A view that records the commands it is offered and the wheel turns it gets.
class RecordingView : public mfc::CView {
 public:
  bool OnCmdMsg(uint32_t id, int code, void* extra, mfc::AFX_CMDHANDLERINFO* info) override {
    if (code == mfc::CN_COMMAND && info == nullptr) commands.push_back(id);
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
    mfc::CRect stored;  // empty: nothing stored
    mfc::CRect expected;
  };
  const Case cases[] = {
      {"nothing stored", 0, {}, {0, 0, 1820, 980}},
      {"maximised", 3, {100, 100, 600, 500}, {0, 0, 1920, 1080}},
      {"normal", 1, {100, 50, 900, 650}, {100, 50, 900, 650}},
      {"on a monitor that is gone", 1, {2500, 100, 3300, 700}, {0, 0, 1820, 980}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.stored.IsRectEmpty()) {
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
  // The view fills the rest until the scene tabs show below it.
  mfc::CRect inView = Rect(view);
  EXPECT_EQ(inView, mfc::CRect(camera.right, standard.bottom, client.right, status.top));
  EXPECT_FALSE(frame->GetPageTabs().IsWindowVisible());
  frame->ShowPageTabs(true);
  const mfc::CRect tabs = Rect(frame->GetPageTabs());
  EXPECT_EQ(tabs.bottom, status.top);
  EXPECT_EQ(tabs.left, camera.right);
  EXPECT_EQ(Rect(view).bottom, tabs.top);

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
  auto placeholder = [window] {
    for (int i = 0; i < window->GetMenuItemCount(); ++i)
      if (window->GetMenuItemID(i) == mirova::viewer::kTrayPlaceholderCommand) return i;
    return -1;
  };
  const int at = placeholder();
  ASSERT_GE(at, 0);
  const int before = window->GetMenuItemCount();

  // No trays: the placeholder goes and nothing takes its place.
  frame->OnShowPopupMenu(window);
  EXPECT_EQ(window->GetMenuItemCount(), before - 1);

  NewTray();
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 1);
  frame->OnShowPopupMenu(window);
  ASSERT_EQ(window->GetMenuItemCount(), before);
  mfc::CMenu* tray = window->GetSubMenu(at);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(window->GetMenuString(at), frame->GetTrayManager().GetTrayName(0));
  std::vector<uint32_t> ids;
  for (int i = 0; i < tray->GetMenuItemCount(); ++i) ids.push_back(tray->GetMenuItemID(i));
  EXPECT_EQ(ids, (std::vector<uint32_t>{10640, 10680, 0, 10660, 10670})) << "no Delete Tray on the first tray";
  EXPECT_EQ(tray->GetMenuString(0), u"Hide Tray");

  frame->SendMessage(mfc::WM_COMMAND, 10640);
  EXPECT_FALSE(frame->GetTrayManager().IsTrayVisible(0));
  frame->OnShowPopupMenu(window);
  EXPECT_EQ(window->GetSubMenu(at)->GetMenuString(0), u"Show Tray");
  EXPECT_EQ(window->GetMenuItemCount(), before) << "opened again, the sub-menus are made afresh";

  // Commands of a tray that does not exist do nothing.
  for (uint32_t id : {10645u, 10655u, 10665u, 10675u, 10685u}) frame->SendMessage(mfc::WM_COMMAND, id);
  EXPECT_EQ(frame->GetTrayManager().GetTrayCount(), 1);
}

TEST_F(MainFrameTest, TrayPanelCommandsToggleThePanels) {
  ASSERT_NE(OpenFrame(), nullptr);
  NewTray();
  ASSERT_EQ(frame->GetTrayManager().GetTrayCount(), 1);
  EXPECT_EQ(State(10660).GetCheck(), 0);
  frame->SendMessage(mfc::WM_COMMAND, 10660);
  if (frame->GetTrayManager().TrayHasPanel(0, 0)) {
    EXPECT_EQ(State(10660).GetCheck(), 1);
    frame->SendMessage(mfc::WM_COMMAND, 10660);
  }
  EXPECT_FALSE(frame->GetTrayManager().TrayHasPanel(0, 0));
  EXPECT_EQ(State(10660).GetCheck(), 0);
}

TEST_F(MainFrameTest, WheelOverATrayGoesToTheTrayUnlessTheCaptureIsHeld) {
  ASSERT_NE(OpenFrame(), nullptr);
  PutView();
  NewTray();
  mirova::viewer::CDockingTray* tray = frame->GetTrayManager().GetTray(0);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(tray->IsWindowVisible());
  mfc::CRect trayRect;
  tray->GetWindowRect(&trayRect);
  mfc::CRect viewRect;
  view.GetWindowRect(&viewRect);
  EXPECT_EQ(viewRect.right, trayRect.left) << "the tray column is right of the view";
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

TEST_F(MainFrameTest, APartThatCannotBeMadeFailsTheFrame) {
  for (uint32_t id : {CViewerStatusBar::kBarId, CMainFrame::kPageTabsId}) {
    backend.failId = id;
    EXPECT_EQ(OpenFrame(), nullptr) << id;
  }
  backend.failId = 0;
  EXPECT_NE(OpenFrame(), nullptr);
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
