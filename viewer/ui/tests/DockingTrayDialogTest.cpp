/*
 * Tests how a tray dialog stacks its panels, scrolls them and lets them be reordered, with a
 * recording backend for the windows. The fixture creates a tray window with a 317 by 300 dialog in
 * it and three panels, which stay out of the dialog until a test adds them. Tests call the dialog
 * directly or send it scroll messages, then compare the content rectangles kept in the panels, the
 * window rectangles held by the backend and the linked order of the panels. The dialog is given
 * plain pointers, so the fixture owns the panels and takes them out before freeing them.
 */
#include "viewer/ui/docking_tray_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"

namespace mirova::viewer {
namespace {

using mfc::CPoint;
using mfc::CRect;

constexpr uint32_t kTemplates[] = {9201, 9202, 9203};

class SizedContent : public CPanelContent {
 public:
  SizedContent(uint32_t templateId, int index) : CPanelContent(templateId), index_(index) {}
  void GetTitle(utils::mirova_ustring& title) const override {
    title = u"Panel ";
    // Adding to a char16_t gives an int, so the cast is needed to append a character: index 2
    // gives "Panel C".
    title += static_cast<char16_t>(u'A' + index_);
  }

 private:
  int index_;
};

struct CountingTray : IDockingTrayDialogObserver {
  int calls = 0;
  void OnTrayDialogChanged() override { ++calls; }
};

struct TrayFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the backend and the template registrations outlive
  // the windows declared after them.
  mfc::RecordingBackend backend;
  std::vector<mfc::DialogTemplateRegistration> registrations;
  mfc::CWnd tray;
  CDockingTrayDialog dialog;
  CountingTray trayObserver;
  std::vector<std::unique_ptr<CDockingPanel>> panels;

  void SetUp() override {
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    backend.SetDialogBaseUnits({4, 8});  // one dialog unit is one pixel
    const int heights[] = {100, 120, 140};
    for (int k = 0; k < 3; ++k) {
      registrations.emplace_back(
          mfc::DialogTemplate{kTemplates[k], u"", u"MS Shell Dlg", 8, {250, heights[k]}, {}, mfc::WS_CHILD});
    }
    ASSERT_TRUE(tray.Create(u"tray", mfc::WS_VISIBLE, CRect(0, 0, 317, 300), nullptr, 0));
    dialog.SetTrayObserver(&trayObserver);
    ASSERT_TRUE(dialog.CreateTrayDialog(&tray));
    // Once a 17 pixel scroll bar shows, 300 of the 317 pixels are left for the panels. The height
    // of 300 is less than the three panels need together.
    dialog.MoveWindow(CRect(0, 0, 317, 300));
    for (int k = 0; k < 3; ++k) {
      auto panel = std::make_unique<CDockingPanel>(k);
      // Header ids 1000 to 1002 belong to panel ids 0 to 2. OnToggleCollapsed, OnHidePanel and
      // MovePanel take the header id, ShowPanel the panel id.
      ASSERT_TRUE(panel->CreateHeader(1000 + k, std::make_unique<SizedContent>(kTemplates[k], k)));
      panels.push_back(std::move(panel));
    }
  }
  void TearDown() override {
    // The dialog's list runs through the panels' own next pointers, so it must let go of them
    // before the vector frees them.
    dialog.RemoveAllPanels();
    panels.clear();
    prefs::Destroy();
  }
  void AddAll() {
    dialog.BeginUpdate();
    for (auto& panel : panels) dialog.AddPanel(panel.get());
    dialog.EndUpdate();
    dialog.ArrangePanels();  // the header heights are known after the first pass
  }
  // The backend's rectangle has the scroll offset applied, while headerRect stays in content
  // coordinates.
  CRect Placed(mfc::CWnd* window) { return backend.Find(window->GetSafeHwnd())->rect; }
  std::vector<int> Order() {
    std::vector<int> ids;
    for (CDockingPanel* e = dialog.GetFirstPanel(); e != nullptr; e = e->next) ids.push_back(e->GetPanelId());
    return ids;
  }
  int MoveCount() {
    int moves = 0;
    // With position 0, rfind can match only at the start of the line, so "move " further along in
    // a line is not counted.
    for (const std::string& line : backend.Log()) moves += line.rfind("move ", 0) == 0 ? 1 : 0;
    return moves;
  }
};

TEST_F(TrayFixture, EmptyTrayShowsItsTextAndNoBar) {
  dialog.ArrangePanels();
  EXPECT_TRUE(dialog.GetDlgItem(CDockingTrayDialog::kEmptyTextId)->IsWindowVisible());
  EXPECT_EQ(dialog.GetDlgItem(CDockingTrayDialog::kEmptyTextId)->GetWindowText(), u"Add dialogs from the Window menu");
  EXPECT_FALSE(dialog.IsScrollBarShown());
  EXPECT_EQ(trayObserver.calls, 0);
}

TEST_F(TrayFixture, ArrangesPanelsOnePixelApartWithAScrollRange) {
  AddAll();
  EXPECT_FALSE(dialog.GetDlgItem(CDockingTrayDialog::kEmptyTextId)->IsWindowVisible());
  ASSERT_TRUE(dialog.IsScrollBarShown());
  EXPECT_EQ(trayObserver.calls, 1);
  int low = 0, high = 0;
  dialog.GetScrollRange(mfc::SB_VERT, &low, &high);
  EXPECT_EQ(low, 1);
  // Each panel takes an 18 pixel header, its content and 3 pixels more, 423 in all; less the
  // client's 300 this leaves 123.
  EXPECT_EQ(high, 18 * 3 + 100 + 120 + 140 + 9 - 300);  // 123
  // The range starts at 1, so the windows sit one pixel above their content places.
  ASSERT_EQ(dialog.GetScrollPos(mfc::SB_VERT), 1);
  // A header starts one pixel below the content before it: 0 + 18 + 100 + 1 = 119, and 119 + 18 +
  // 120 + 1 = 258.
  const int top[] = {0, 119, 258};
  const int heights[] = {100, 120, 140};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(panels[k]->headerRect, CRect(0, top[k], 300, top[k] + 18)) << k;
    EXPECT_EQ(Placed(panels[k]->GetHeader()), CRect(0, top[k] - 1, 300, top[k] + 17)) << k;
    EXPECT_EQ(Placed(panels[k]->GetContent()), CRect(0, top[k] + 17, 300, top[k] + 17 + heights[k])) << k;
  }
  // With nothing changed, a second pass must move no window and make no further observer call.
  backend.ClearLog();
  dialog.ArrangePanels();
  EXPECT_EQ(MoveCount(), 0);
  EXPECT_EQ(trayObserver.calls, 1);

  // Collapsing the first lifts the others by its content's height.
  dialog.OnToggleCollapsed(1000);
  EXPECT_FALSE(panels[0]->GetContent()->IsWindowVisible());
  EXPECT_EQ(panels[1]->headerRect.top, 119 - 100);
  EXPECT_EQ(panels[2]->headerRect.top, 258 - 100);
  EXPECT_TRUE(dialog.IsScrollBarShown());  // 21 + 141 + 161 = 323 is still more than 300
  // Now 21 + 141 + 21 = 183 fits in 300, so the bar goes. Without an offset the third header sits
  // exactly at its content place, 158.
  dialog.OnToggleCollapsed(1002);
  EXPECT_FALSE(dialog.IsScrollBarShown());
  EXPECT_EQ(trayObserver.calls, 2);
  EXPECT_EQ(Placed(panels[2]->GetHeader()).top, 158);
}

TEST_F(TrayFixture, ScrollMessagesClampToTheRange) {
  AddAll();
  struct Case {
    uint32_t code;
    uint32_t position;
    int expected;
  };
  // The cases run on one dialog, each starting where the one before ended. A line is 5 and a page
  // 10: from 1, line down gives 6 and page down then 16. A thumb position of 500 stops at 123, and
  // the end of scrolling leaves the position alone.
  const Case cases[] = {
      {mfc::SB_LINEUP, 0, 1},        {mfc::SB_LINEDOWN, 0, 6},     {mfc::SB_PAGEDOWN, 0, 16},
      {mfc::SB_PAGEUP, 0, 6},        {mfc::SB_THUMBTRACK, 60, 60}, {mfc::SB_BOTTOM, 0, 123},
      {mfc::SB_LINEDOWN, 0, 123},    {mfc::SB_TOP, 0, 1},          {mfc::SB_THUMBPOSITION, 500, 123},
      {mfc::SB_ENDSCROLL, 0, 123},
  };
  for (const Case& c : cases) {
    dialog.SendMessage(mfc::WM_VSCROLL, mfc::MAKEWPARAM(c.code, c.position), 0);
    EXPECT_EQ(dialog.GetScrollPos(mfc::SB_VERT), c.expected) << c.code;
  }
  // Scrolled, the windows sit at their content places less the offset.
  EXPECT_EQ(Placed(panels[2]->GetHeader()).top, 258 - 123);
}

// Each case starts from the order the last one left. With panel 2 dragged up from the bottom, 80
// is still below the first middle at 68 and changes nothing, while 60 is above it and puts the
// panel first.
TEST_F(TrayFixture, MovePanelFollowsThePointer) {
  AddAll();
  struct Case {
    const char* name;
    int headerId;
    int contentY;  // in content coordinates
    std::vector<int> order;
    bool result;
  };
  // Content middles in order A, B, C: 68, 197, 346; with C first: 88, 227, 356.
  const Case cases[] = {
      {"unknown header", 5, 50, {0, 1, 2}, false},
      {"over itself", 1002, 300, {0, 1, 2}, true},
      {"bottom up, below the top middle", 1002, 80, {0, 1, 2}, true},
      {"bottom up, above the top middle", 1002, 60, {2, 0, 1}, true},
      {"down, above the next middle", 1002, 180, {2, 0, 1}, true},
      {"down, below the next middle", 1002, 240, {0, 2, 1}, true},
      {"down, below the last middle (scrolled by 100)", 1002, 380, {0, 1, 2}, true},
      {"the last stays last", 1002, 300, {0, 1, 2}, true},
      {"outside the client", 1000, 20 + 400, {0, 1, 2}, false},
  };
  for (const Case& c : cases) {
    // MovePanel takes client coordinates. At offset 20, content place 380 would be at 360, outside
    // the 300 pixel client, so that case scrolls by 100 and lands at 280. The last case is meant
    // to be outside: 420 less 20 is 400.
    const int p = c.contentY == 380 ? 100 : 20;
    dialog.SendMessage(mfc::WM_VSCROLL, mfc::MAKEWPARAM(mfc::SB_THUMBTRACK, p), 0);
    ASSERT_EQ(dialog.GetScrollPos(mfc::SB_VERT), p);
    EXPECT_EQ(dialog.MovePanel(c.headerId, CPoint(50, c.contentY - p)), c.result) << c.name;
    EXPECT_EQ(Order(), c.order) << c.name;
  }
}

TEST_F(TrayFixture, InsertPanelAtGoesBeforeOrAfterTheMiddle) {
  AddAll();
  CDockingPanel* moved = panels[1].get();
  dialog.RemovePanel(moved);
  ASSERT_EQ(Order(), (std::vector<int>{0, 2}));
  EXPECT_FALSE(moved->GetHeader()->IsWindowVisible());
  struct Case {
    int y;
    std::vector<int> order;
  };
  // The two panels left need 282 pixels, so nothing scrolls and client points equal content
  // places. Their middles are at 68 and 119 + 18 + 70 = 207: 10 goes before the first, 100 after
  // it and 290 after the second.
  const Case cases[] = {{10, {1, 0, 2}}, {100, {0, 1, 2}}, {290, {0, 2, 1}}};
  for (const Case& c : cases) {
    dialog.RemovePanel(moved);
    EXPECT_TRUE(dialog.InsertPanelAt(moved, CPoint(50, c.y)));
    EXPECT_EQ(Order(), c.order) << c.y;
    EXPECT_TRUE(moved->GetHeader()->IsWindowVisible());
  }
}

TEST_F(TrayFixture, ShowPanelScrollsItIntoView) {
  AddAll();
  // The last panel's content ends below: scroll down until its bottom is at the client bottom.
  dialog.ShowPanel(2);
  CRect client;
  dialog.GetClientRect(&client);
  // The last content ends at 258 + 18 + 140 = 416, so with a client 300 high the position is 116.
  EXPECT_EQ(dialog.GetScrollPos(mfc::SB_VERT), 416 - client.bottom);
  // The first one's header is now above: scroll up to its top.
  dialog.ShowPanel(0);
  EXPECT_EQ(dialog.GetScrollPos(mfc::SB_VERT), 1);
  // A collapsed one is expanded.
  dialog.OnToggleCollapsed(1001);
  ASSERT_TRUE(panels[1]->IsCollapsed());
  dialog.ShowPanel(1);
  EXPECT_FALSE(panels[1]->IsCollapsed());
  // No panel has this id; the call only has to return.
  dialog.ShowPanel(77);
}

TEST_F(TrayFixture, HideButtonTakesThePanelOutAndTellsTheTray) {
  AddAll();
  const int before = trayObserver.calls;
  dialog.OnHidePanel(1001);
  EXPECT_EQ(Order(), (std::vector<int>{0, 2}));
  EXPECT_GT(trayObserver.calls, before);
  dialog.OnHidePanel(1001);  // no longer there: nothing
  dialog.OnToggleCollapsed(4242);
  EXPECT_EQ(Order(), (std::vector<int>{0, 2}));
  // Panels 0 and 2 remain, at 18 + 100 + 3 and 18 + 140 + 3. The width includes 17 for the bar
  // although these 282 pixels need none, and the smallest height is one header.
  EXPECT_EQ(dialog.GetTotalSize(), mfc::CSize(250 + 17, 118 + 3 + 158 + 3));
  EXPECT_EQ(dialog.GetMinSize(), mfc::CSize(250 + 17, 18));
}

}  // namespace
}  // namespace mirova::viewer
