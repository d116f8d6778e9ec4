#include "ui/framework/dockable_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {
namespace {

class RecordingHost : public IPaneHost {
 public:
  std::vector<std::string> calls;
  bool animates = false;
  void OnPaneChanged(CDockablePane* pane) override { calls.push_back("changed " + Text(pane)); }
  bool OnPaneSlide(CDockablePane* pane, bool out, int steps) override {
    calls.push_back("slide " + Text(pane) + (out ? " out " : " in ") + std::to_string(steps));
    return animates;
  }
  void OnPaneDestroyed(CDockablePane* pane) override { calls.push_back("gone " + Text(pane)); }
  void OnPaneAreaChanged(CWnd* frame) override { calls.push_back("area " + Text(frame)); }
  static std::string Text(CWnd* pane) {
    const utils::mirova_ustring text = pane->GetWindowText();
    return std::string(text.begin(), text.end());
  }
};

class DockablePaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPaneHost(&host);
    ASSERT_TRUE(frame.Create(u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 800, 600}, nullptr, 0));
    ASSERT_TRUE(a.Create(u"A", &frame, {0, 0, 280, 200}, true, 104, WS_CHILD));
    ASSERT_TRUE(b.Create(u"B", &frame, {0, 0, 280, 200}, true, 105, WS_CHILD));
  }
  void TearDown() override { SetPaneHost(nullptr); }
  RecordingBackend backend;
  RecordingHost host;
  CWnd frame;
  CDockablePane a, b;
};

TEST_F(DockablePaneTest, TabsComeAndGoWithTheirContainer) {
  EXPECT_FALSE(a.IsWindowVisible()) << "shown by the host once placed";
  a.DockToFrame(CBRS_ALIGN_RIGHT);
  EXPECT_FALSE(b.AttachToTabWnd(&b, true));
  ASSERT_TRUE(b.AttachToTabWnd(&a, true));
  ASSERT_NE(a.GetParentTabbedPane(), nullptr);
  EXPECT_EQ(a.GetParentTabbedPane(), b.GetParentTabbedPane());
  EXPECT_EQ(a.GetParentTabbedPane()->GetActivePane(), &b);
  EXPECT_EQ(a.GetParentTabbedPane()->GetTabWnd(), &a);
  EXPECT_TRUE(a.IsTabbed() && b.IsTabbed());
  // The last pane left in a container is a docked pane again.
  b.DetachFromTabWnd();
  EXPECT_EQ(a.GetParentTabbedPane(), nullptr);
  EXPECT_EQ(a.GetPlace(), PanePlace::kDocked);
  EXPECT_EQ(b.GetPlace(), PanePlace::kDocked);
  ASSERT_TRUE(b.AttachToTabWnd(&a, false));
  EXPECT_EQ(a.GetParentTabbedPane()->GetActivePane(), &a);
  ASSERT_TRUE(b.FloatPane({10, 10, 300, 300}));
  EXPECT_EQ(a.GetParentTabbedPane(), nullptr);
  EXPECT_EQ(b.GetFloatingRect(), CRect(10, 10, 300, 300));
  EXPECT_EQ(host.calls.back(), "changed B");

  // A new minimum size is the host's to apply; the same one again is not news.
  host.calls.clear();
  a.SetMinSize({217, 20});
  a.SetMinSize({217, 20});
  EXPECT_EQ(host.calls, std::vector<std::string>{"changed A"});
}

TEST_F(DockablePaneTest, ASlideEndsOnTheHostsReportOrOnItsOwnTimer) {
  a.DockToFrame(CBRS_ALIGN_RIGHT);
  a.ShowPane(true, false, false);
  a.SetAutoHideMode(true);
  EXPECT_FALSE(a.IsWindowVisible());
  EXPECT_EQ(a.GetSlide(), PaneSlide::kIn);

  host.animates = true;
  a.Slide(true, true);
  EXPECT_EQ(host.calls.back(), "slide A out 6");
  EXPECT_TRUE(a.IsSliding());
  EXPECT_TRUE(a.IsWindowVisible());
  a.EndSlide();
  EXPECT_EQ(a.GetSlide(), PaneSlide::kOut);

  host.animates = false;
  a.Slide(false, true);
  backend.Advance(std::chrono::milliseconds(CDockablePane::kSlideStepMs * 5));
  EXPECT_TRUE(a.IsSliding());
  backend.Advance(std::chrono::milliseconds(CDockablePane::kSlideStepMs));
  EXPECT_EQ(a.GetSlide(), PaneSlide::kIn);
  EXPECT_FALSE(a.IsWindowVisible());
  a.Slide(true, false);  // not animated: at once
  EXPECT_EQ(a.GetSlide(), PaneSlide::kOut);
}

// One screen of 1920 x 1080.
class OneScreen final : public platform::DisplayBackend {
 public:
  int ScreenDpi() override { return 96; }
  int WindowDpi(void*) override { return 96; }
  void* MonitorAtPoint(int, int) override { return nullptr; }
  int MonitorCount() override { return 1; }
  void VirtualScreenSize(int& width, int& height) override { width = 1920, height = 1080; }
  void PrimaryMonitorSize(int& width, int& height) override { width = 1920, height = 1080; }
  bool WindowBackgroundColor(std::uint32_t&) override { return false; }
  bool WindowTextColor(std::uint32_t&) override { return false; }
  void* CursorFromPixbuf(void*, int, int) override { return nullptr; }
};

// A stored floating place is taken only where a screen shows some of it;
// one off every screen is no place, and the pane docks.
TEST_F(DockablePaneTest, AFloatingPlaceOffEveryScreenDocks) {
  OneScreen screen;
  platform::DisplayBackend* previous = platform::SetDisplayBackend(&screen);
  CWinApp app(u"Test");
  struct Case {
    const char* what;
    CRect place;
    bool floats;
  };
  const Case cases[] = {
      {"on the screen", {100, 100, 400, 300}, true},
      {"across its top left corner", {-100, -100, 50, 50}, true},
      {"right of it", {1920, 100, 2220, 300}, false},
      {"above it", {100, -400, 400, 0}, false},
      {"at the far end of the coordinates", {32000, 32000, 32767, 32767}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(app.Profile().LoadFromData("[P]\nPlace=4\nAlignment=16384\nFloatLeft=" + std::to_string(c.place.left) +
                                           "\nFloatTop=" + std::to_string(c.place.top) + "\nFloatRight=" +
                                           std::to_string(c.place.right) + "\nFloatBottom=" +
                                           std::to_string(c.place.bottom) + "\n"));
    a.DockToFrame(CBRS_ALIGN_RIGHT);
    ASSERT_TRUE(a.LoadState(u"P"));
    EXPECT_EQ(a.IsFloating(), c.floats);
    EXPECT_EQ(a.IsDocked(), !c.floats);
  }
  platform::SetDisplayBackend(previous);
}

// A caption dragged past the threshold takes the pane out of its dock under
// the pointer, keeping the grip; over the dock rectangle the preview shows
// and a release there docks the pane again, anywhere else it stays floating.
TEST_F(DockablePaneTest, ACaptionDragFloatsThePaneAndDocksItOverTheDockRectangle) {
  a.EnableDocking(CBRS_ALIGN_ANY);
  a.DockToFrame(CBRS_ALIGN_RIGHT);
  a.ShowPane(true, false, false);
  const CRect shown(500, 100, 780, 500);
  const CRect dock(520, 80, 800, 600);

  // A press and a small move are a click: nothing moves.
  a.BeginCaptionDrag({600, 110}, shown);
  a.CaptionDragTo({600 + CDockablePane::kDragThreshold - 1, 110}, dock);
  EXPECT_EQ(a.GetPlace(), PanePlace::kDocked);
  EXPECT_FALSE(a.EndCaptionDrag({600, 110}, dock));
  EXPECT_EQ(a.GetPlace(), PanePlace::kDocked);

  a.BeginCaptionDrag({600, 110}, shown);
  a.CaptionDragTo({300, 200}, dock);
  ASSERT_TRUE(a.IsFloating());
  EXPECT_EQ(a.GetFloatingRect(), CRect(200, 190, 480, 590)) << "held where the caption was taken";
  EXPECT_EQ(a.GetDockPreview(), CRect());
  a.CaptionDragTo({700, 300}, dock);
  EXPECT_EQ(a.GetFloatingRect(), CRect(600, 290, 880, 690));
  EXPECT_EQ(a.GetDockPreview(), dock);
  a.CaptionDragTo({250, 300}, dock);
  EXPECT_EQ(a.GetDockPreview(), CRect()) << "the preview goes with the pointer";
  EXPECT_FALSE(a.EndCaptionDrag({250, 300}, dock));
  EXPECT_TRUE(a.IsFloating());
  EXPECT_FALSE(a.IsCaptionDragging());

  // A floating pane moves at once, at the size it floats at.
  a.SetFloatingRect({150, 290, 400, 600});
  a.BeginCaptionDrag({200, 300}, {150, 290, 400, 600});
  a.CaptionDragTo({650, 400}, dock);
  EXPECT_EQ(a.GetFloatingRect(), CRect(600, 390, 850, 700));
  host.calls.clear();
  EXPECT_TRUE(a.EndCaptionDrag({650, 400}, dock));
  EXPECT_EQ(a.GetPlace(), PanePlace::kDocked);
  EXPECT_EQ(a.GetAlignment(), CBRS_ALIGN_RIGHT);
  EXPECT_TRUE(a.IsWindowVisible());
  EXPECT_EQ(a.GetDockPreview(), CRect());
  EXPECT_FALSE(host.calls.empty());

  // A tab leaves its container; a pane kept from the right side is never docked there.
  ASSERT_TRUE(b.AttachToTabWnd(&a, true));
  b.EnableDocking(CBRS_ALIGN_LEFT);
  b.BeginCaptionDrag({600, 110}, shown);
  b.CaptionDragTo({700, 300}, dock);
  EXPECT_TRUE(b.IsFloating());
  EXPECT_EQ(a.GetParentTabbedPane(), nullptr);
  EXPECT_EQ(b.GetDockPreview(), CRect());
  EXPECT_FALSE(b.EndCaptionDrag({700, 300}, dock));
  EXPECT_TRUE(b.IsFloating());
}

TEST_F(DockablePaneTest, APaneThatCannotFloatStaysWhereItIsWhenDragged) {
  CDockablePane fixed;
  ASSERT_TRUE(fixed.Create(u"Fixed", &frame, {0, 0, 280, 200}, true, 106, WS_CHILD, 0, AFX_CBRS_RESIZE));
  fixed.EnableDocking(CBRS_ALIGN_ANY);
  fixed.DockToFrame(CBRS_ALIGN_RIGHT);
  fixed.BeginCaptionDrag({600, 110}, {500, 100, 780, 500});
  fixed.CaptionDragTo({300, 300}, {});
  EXPECT_EQ(fixed.GetPlace(), PanePlace::kDocked);
  EXPECT_FALSE(fixed.IsCaptionDragging());
}

TEST(FramePaneAreaTest, TheHostHearsOfEachNewArea) {
  RecordingBackend backend;
  RecordingHost host;
  SetPaneHost(&host);
  CFrameWnd* frame = new CFrameWnd();
  ASSERT_TRUE(frame->Create(u"Frame", WS_OVERLAPPEDWINDOW, {0, 0, 800, 600}, nullptr, 0));
  EXPECT_EQ(frame->GetPaneArea(), CRect());
  frame->SetPaneArea({0, 60, 800, 540});
  frame->SetPaneArea({0, 60, 800, 540});
  EXPECT_EQ(frame->GetPaneArea(), CRect(0, 60, 800, 540));
  EXPECT_EQ(host.calls, std::vector<std::string>{"area Frame"});
  frame->DestroyWindow();
  SetPaneHost(nullptr);
}

// Where a pane is, as a user sees it: enough to tell two arrangements apart.
struct Where {
  PanePlace place;
  uint32_t alignment;
  bool autoHide;
  bool shown;
  int width;
  CRect floating;
  std::vector<std::string> tabs;  // the container's members in order, the active one marked
  bool operator==(const Where&) const = default;
};

Where WhereIs(const CDockablePane& pane) {
  Where where{pane.GetPlace(), pane.GetAlignment(), pane.IsAutoHideMode(), pane.IsAutoHideMode() || pane.IsWindowVisible(),
              pane.GetDockedWidth(), pane.IsFloating() ? pane.GetFloatingRect() : CRect(), {}};
  if (const CTabbedPane* tabbed = pane.GetParentTabbedPane())
    for (CDockablePane* member : tabbed->GetPanes())
      where.tabs.push_back(RecordingHost::Text(member) + (member == tabbed->GetActivePane() ? "*" : ""));
  return where;
}

std::ostream& operator<<(std::ostream& out, const Where& where) {
  out << "place " << static_cast<int>(where.place) << " side " << where.alignment << " auto-hide " << where.autoHide
      << " shown " << where.shown << " width " << where.width << " floating " << where.floating.left << ","
      << where.floating.top << "," << where.floating.right << "," << where.floating.bottom << " tabs";
  for (const std::string& tab : where.tabs) out << " " << tab;
  return out;
}

// Four panes arranged, saved, and put back into panes made again and docked
// as a program docks them at its start (each alone, or tabbed as it likes).
class PaneArrangementTest : public DockablePaneTest {
 protected:
  void SetUp() override {
    DockablePaneTest::SetUp();
    app.Profile().SetLocation(dir.path().string(), u"Test", u"Panes");
    ASSERT_TRUE(c.Create(u"C", &frame, {0, 0, 280, 200}, true, 106, WS_CHILD));
    ASSERT_TRUE(d.Create(u"D", &frame, {0, 0, 280, 200}, true, 107, WS_CHILD));
  }
  static utils::mirova_ustring Section(const CDockablePane& pane) {
    return u"Panes-" + utils::mirova_ustring(std::to_string(pane.GetDlgCtrlID()));
  }
  std::vector<CDockablePane*> Panes() { return {&a, &b, &c, &d}; }
  std::vector<Where> Arrangement() {
    std::vector<Where> where;
    for (CDockablePane* pane : Panes()) where.push_back(WhereIs(*pane));
    return where;
  }
  void Save() {
    for (CDockablePane* pane : Panes()) ASSERT_TRUE(pane->SaveState(Section(*pane)));
  }
  // The panes made again, in a new frame, then docked as a start docks them.
  void Remake(const std::function<void()>& dock) {
    for (CDockablePane* pane : {&d, &c, &b, &a}) pane->DestroyWindow();
    for (CDockablePane* pane : Panes()) {
      pane->UndockPane();
      pane->SetDockedWidth(280);
    }
    ASSERT_TRUE(a.Create(u"A", &frame, {0, 0, 280, 200}, true, 104, WS_CHILD));
    ASSERT_TRUE(b.Create(u"B", &frame, {0, 0, 280, 200}, true, 105, WS_CHILD));
    ASSERT_TRUE(c.Create(u"C", &frame, {0, 0, 280, 200}, true, 106, WS_CHILD));
    ASSERT_TRUE(d.Create(u"D", &frame, {0, 0, 280, 200}, true, 107, WS_CHILD));
    dock();
    std::vector<std::pair<CDockablePane*, utils::mirova_ustring>> places;
    for (CDockablePane* pane : Panes()) places.emplace_back(pane, Section(*pane));
    CDockablePane::LoadStates(places);
  }
  mirova::testing::TempDir dir;
  CWinApp app{u"Panes"};
  CDockablePane c, d;
};

TEST_F(PaneArrangementTest, TabsFloatingAndAutoHiddenPanesComeBackAsTheyWere) {
  // B, A and C tabs of one container in that order with A in front, 333
  // wide; D auto-hidden on the left, 250 wide. Then C floats away, and comes
  // back as the last tab.
  b.DockToFrame(CBRS_ALIGN_RIGHT);
  ASSERT_TRUE(a.AttachToTabWnd(&b, true));
  ASSERT_TRUE(c.AttachToTabWnd(&b, false));
  for (CDockablePane* pane : Panes()) pane->ShowPane(true, false, false);
  b.GetParentTabbedPane()->SetActivePane(&a);
  for (CDockablePane* pane : {&a, &b, &c}) pane->SetDockedWidth(333);
  d.DockToFrame(CBRS_ALIGN_LEFT);
  d.SetDockedWidth(250);
  d.SetAutoHideMode(true);
  const std::vector<Where> tabbed = Arrangement();
  ASSERT_EQ(tabbed[0].tabs, (std::vector<std::string>{"B", "A*", "C"}));
  Save();
  // The start docks each pane alone.
  Remake([&] {
    for (CDockablePane* pane : Panes()) pane->DockToFrame(CBRS_ALIGN_RIGHT);
  });
  EXPECT_EQ(Arrangement(), tabbed);

  // C floating at a place and size of its own: the container keeps B and A.
  ASSERT_TRUE(c.FloatPane({900, 120, 1210, 640}));
  const std::vector<Where> floating = Arrangement();
  ASSERT_EQ(floating[0].tabs, (std::vector<std::string>{"B", "A*"}));
  Save();
  // The start tabs the panes as it likes, into containers of its own.
  Remake([&] {
    d.DockToFrame(CBRS_ALIGN_RIGHT);
    for (CDockablePane* pane : {&c, &a, &b}) pane->AttachToTabWnd(&d, true);
  });
  EXPECT_EQ(Arrangement(), floating);
}

TEST_F(PaneArrangementTest, AProfileWithoutContainersLeavesTabsWhereTheStartPutsThem) {
  // What an earlier program wrote: both tabs, no container, no width.
  for (const char16_t* section : {u"Panes-104", u"Panes-105"}) {
    app.WriteProfileInt(section, u"Place", static_cast<int>(PanePlace::kTabbed) + 1);
    app.WriteProfileInt(section, u"Alignment", static_cast<int>(CBRS_ALIGN_RIGHT));
    app.WriteProfileInt(section, u"Visible", 1);
  }
  a.DockToFrame(CBRS_ALIGN_RIGHT);
  b.DockToFrame(CBRS_ALIGN_RIGHT);
  CDockablePane::LoadStates({{&a, u"Panes-104"}, {&b, u"Panes-105"}, {&c, u"Panes-106"}});
  EXPECT_EQ(a.GetPlace(), PanePlace::kDocked);
  EXPECT_EQ(b.GetPlace(), PanePlace::kDocked);
  EXPECT_EQ(a.GetDockedWidth(), 280) << "the width it was made with";
  EXPECT_EQ(c.GetPlace(), PanePlace::kNone) << "nothing stored, nothing changed";

  // A damaged width changes nothing; a stored container of one docks it alone.
  app.WriteProfileInt(u"Panes-104", u"Width", 1 << 20);
  app.WriteProfileInt(u"Panes-104", u"TabGroup", 104);
  ASSERT_TRUE(b.AttachToTabWnd(&a, true));
  CDockablePane::LoadStates({{&a, u"Panes-104"}});
  EXPECT_EQ(a.GetDockedWidth(), 280);
  EXPECT_EQ(a.GetPlace(), PanePlace::kDocked);
  EXPECT_EQ(b.GetPlace(), PanePlace::kDocked);
}

}  // namespace
}  // namespace mirova::mfc
