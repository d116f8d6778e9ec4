// The vertical scroll bar, deferred moves, tool tips, notification reflection and the menu font on the recording backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/framework/control_state.h"
#include "ui/framework/defer_window_pos.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/tool_tips.h"

namespace mirova::mfc {
namespace {

using utils::mirova_ustring;

// Writes scroll and size messages down as text. " bar" is added only when a scroll bar control
// sent the message, so entries from the window's own bar end with the position.
class ScrollingWnd : public CWnd {
 public:
  std::vector<std::string> events;
  void OnVScroll(uint32_t code, uint32_t position, CWnd* bar) override {
    events.push_back("vscroll " + std::to_string(code) + " " + std::to_string(position) + (bar ? " bar" : ""));
  }
  void OnSize(uint32_t, int cx, int cy) override { events.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
};

class WindowExtrasTest : public ::testing::Test {
 protected:
  // Built anew for each test and destroyed after the test body, so the windows, which are locals
  // there, go first.
  RecordingBackend backend;
};

// The highest position is max - page + 1 when there is a page, and never less than min: 100 - 10 +
// 1 = 91, while 20 - 50 + 1 = -29 gives way to min, 10.
TEST_F(WindowExtrasTest, ScrollPositionStaysWithinTheLastPage) {
  struct Case {
    int min, max;
    uint32_t page;
    int pos, expected;
  };
  const Case cases[] = {
      {0, 100, 10, 95, 91},    // the last page ends at max
      {0, 100, 10, -5, 0},
      {0, 100, 0, 100, 100},   // without a page max itself
      {10, 20, 50, 15, 10},    // a page over the whole range: one position
      {5, 3, 0, 9, 5},         // max below min is min
  };
  for (const Case& c : cases) {
    ScrollingWnd w;
    ASSERT_TRUE(w.Create(u"", WS_VISIBLE, {0, 0, 200, 100}, nullptr, 0));
    SCROLLINFO info;
    // Range, page and position go in together, so the position is limited by the values of the
    // same call.
    info.fMask = SIF_ALL;
    info.nMin = c.min;
    info.nMax = c.max;
    info.nPage = c.page;
    info.nPos = c.pos;
    EXPECT_EQ(w.SetScrollInfo(SB_VERT, info), c.expected) << c.min << ".." << c.max << " page " << c.page;
    EXPECT_EQ(w.GetScrollPos(SB_VERT), c.expected);
  }
}

TEST_F(WindowExtrasTest, BarTakesClientWidthWhileTheRangeExceedsAPage) {
  ScrollingWnd w;
  ASSERT_TRUE(w.Create(u"", WS_VISIBLE, {0, 0, 200, 100}, nullptr, 0));
  // Creation reports a size too; only the changes made by the bar are wanted below.
  w.events.clear();
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = 299;
  info.nPage = 100;
  w.SetScrollInfo(SB_VERT, info);
  CRect client;
  w.GetClientRect(&client);
  // The bar takes 17 of the 200 pixels.
  EXPECT_EQ(client.Width(), 183);
  // The stored position is 299 - 100 + 1 = 200, not the 250 asked for. The return value is the old
  // position, so it does not show the limiting.
  EXPECT_EQ(w.SetScrollPos(SB_VERT, 250), 0);  // answers the previous position
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 200);
  // With a page of 300 over 0 … 299 the only position left is 0, so the position falls back from
  // 200 as well.
  info.nPage = 300;  // all of it fits: the bar goes and the client area widens again
  w.SetScrollInfo(SB_VERT, info);
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 0);
  EXPECT_EQ(w.events, (std::vector<std::string>{"size 183x100", "size 200x100"}));
  // Log lines name a window by the backend's number for it, not by its handle.
  const std::string n = std::to_string(RecordingBackend::Number(w.m_hWnd));
  EXPECT_EQ(backend.Log().back(), "vscroll " + n + " hidden");

  ScrollingWnd made;  // WS_VSCROLL: shown with 0 … 100 from the start
  ASSERT_TRUE(made.Create(u"", WS_VISIBLE | WS_VSCROLL, {0, 0, 200, 100}, nullptr, 0));
  int minPos = -1, maxPos = -1;
  made.GetScrollRange(SB_VERT, &minPos, &maxPos);
  EXPECT_EQ(std::make_pair(minPos, maxPos), std::make_pair(0, 100));
  // The first size reported already leaves out the bar, so no full-width size comes before it.
  EXPECT_EQ(made.events.front(), "size 183x100");
}

TEST_F(WindowExtrasTest, ThumbTrackKeepsTheTrackPositionAndTellsTheWindow) {
  ScrollingWnd w;
  ASSERT_TRUE(w.Create(u"", WS_VISIBLE | WS_VSCROLL, {0, 0, 200, 100}, nullptr, 0));
  w.events.clear();
  w.ScrollBarAction(SB_THUMBTRACK, 40);
  // The 77 is dropped and the window sees position 0. In the expected events 5 is SB_THUMBTRACK
  // and 1 is SB_LINEDOWN.
  w.ScrollBarAction(SB_LINEDOWN, 77);  // only the thumb codes carry a place
  SCROLLINFO info;
  ASSERT_TRUE(w.GetScrollInfo(SB_VERT, &info, SIF_TRACKPOS | SIF_POS));
  EXPECT_EQ(info.nTrackPos, 40);
  EXPECT_EQ(info.nPos, 0);  // the program moves the thumb itself
  EXPECT_EQ(w.events, (std::vector<std::string>{"vscroll 5 40", "vscroll 1 0"}));
  // The window has only a vertical bar, so asking about the horizontal one fails.
  EXPECT_FALSE(w.GetScrollInfo(SB_HORZ, &info));
}

TEST_F(WindowExtrasTest, ScrollWindowMovesChildrenOrRepaintsOnlyTheClippedRectangle) {
  CWnd parent, a, b;
  ASSERT_TRUE(parent.Create(u"", WS_VISIBLE, {100, 100, 400, 400}, nullptr, 0));
  ASSERT_TRUE(a.Create(u"", WS_CHILD | WS_VISIBLE, {0, 10, 50, 30}, &parent, 1));
  ASSERT_TRUE(b.Create(u"", WS_CHILD | WS_VISIBLE, {0, 40, 50, 60}, &parent, 2));
  // A negative amount moves the contents up: the tops go from 10 to -15 and from 40 to 15. Without
  // a rectangle the children move along and the whole 300 by 300 client area is repainted.
  parent.ScrollWindow(0, -25);
  EXPECT_EQ(backend.Find(a.m_hWnd)->rect, CRect(0, -15, 50, 5));
  EXPECT_EQ(backend.Find(b.m_hWnd)->rect, CRect(0, 15, 50, 35));
  EXPECT_EQ(backend.Find(parent.m_hWnd)->invalidations.back(), CRect(0, 0, 300, 300));

  const CRect area(0, 0, 100, 100), clip(50, 50, 300, 300);
  // With a rectangle only the overlap of area and clip is repainted: 50,50 to 100,100.
  parent.ScrollWindow(0, 10, &area, &clip);
  EXPECT_EQ(backend.Find(parent.m_hWnd)->invalidations.back(), CRect(50, 50, 100, 100));
  EXPECT_EQ(backend.Find(a.m_hWnd)->rect, CRect(0, -15, 50, 5));  // children stay
}

TEST_F(WindowExtrasTest, DeferredBatchMovesEachWindowOnceWithItsLastPlace) {
  CWnd parent, a, b;
  ASSERT_TRUE(parent.Create(u"", WS_VISIBLE, {0, 0, 400, 400}, nullptr, 0));
  ASSERT_TRUE(a.Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 50, 20}, &parent, 1));
  ASSERT_TRUE(b.Create(u"", WS_CHILD | WS_VISIBLE, {0, 30, 50, 50}, &parent, 2));
  backend.ClearLog();
  // The 2 is the number of windows expected. Three entries follow, but two of them are for the
  // same window.
  HDWP batch = BeginDeferWindowPos(2);
  // The handle is taken back from each call, because a failed call answers null and the old handle
  // must not be used after that.
  batch = DeferWindowPos(batch, a.m_hWnd, nullptr, 10, 10, 60, 20, SWP_NOZORDER);
  batch = DeferWindowPos(batch, b.m_hWnd, nullptr, 0, 0, 80, 25, SWP_NOZORDER | SWP_NOMOVE);
  // Replaces the first entry for a as a whole: the width stays at the window's own 50, not the 60
  // asked for earlier, so the result is 5,100,55,120.
  batch = DeferWindowPos(batch, a.m_hWnd, nullptr, 5, 100, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  EXPECT_TRUE(backend.Log().empty());  // nothing moves before the end
  ASSERT_TRUE(EndDeferWindowPos(batch));
  std::vector<std::string> moves;
  // rfind with start 0 matches only at the beginning of the line, so this keeps the lines that
  // start with "move".
  for (const std::string& line : backend.Log())
    if (line.rfind("move", 0) == 0) moves.push_back(line);
  const std::string na = std::to_string(RecordingBackend::Number(a.m_hWnd));
  const std::string nb = std::to_string(RecordingBackend::Number(b.m_hWnd));
  // a comes first although its last entry was added after b's. b keeps its place 0,30 because of
  // SWP_NOMOVE and takes the size 80 by 25.
  EXPECT_EQ(moves, (std::vector<std::string>{"move " + na + " 5,100,55,120", "move " + nb + " 0,30,80,55"}));

  // A window that is not there spoils the batch.
  HDWP spoiled = DeferWindowPos(BeginDeferWindowPos(1), reinterpret_cast<HWND>(0x7777), nullptr, 0, 0, 1, 1, 0);
  EXPECT_EQ(spoiled, nullptr);
  // The null handle can be passed straight on; ending it reports the failure, so a caller may
  // check only the end.
  EXPECT_FALSE(EndDeferWindowPos(spoiled));
}

TEST_F(WindowExtrasTest, SetWindowPosShowsAndHides) {
  CWnd w;
  ASSERT_TRUE(w.Create(u"", 0, {0, 0, 50, 50}, nullptr, 0));
  // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the visibility changes.
  w.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  EXPECT_TRUE(w.IsWindowVisible());
  w.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  EXPECT_FALSE(w.IsWindowVisible());
}

// Keeps the places WM_MOVE reports.
class MoveLog : public CWnd {
 public:
  std::vector<CPoint> moves;
  bool OnWndMsg(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // Noted before the base handles the message, which then runs as usual. The macros read the
    // coordinates as signed, so places left of or above the origin stay negative.
    if (message == WM_MOVE) moves.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return CWnd::OnWndMsg(message, wParam, lParam, result);
  }
};

TEST_F(WindowExtrasTest, MovesReportTheClientOriginAndTopmostFollowsItsPlaces) {
  CWnd parent;
  MoveLog child;
  ASSERT_TRUE(parent.Create(u"", WS_VISIBLE, {100, 50, 400, 350}, nullptr, 0));
  ASSERT_TRUE(child.Create(u"", WS_CHILD | WS_VISIBLE, {10, 10, 60, 60}, &parent, 1));
  // Drops anything reported during creation, so only the four calls below count.
  child.moves.clear();
  child.MoveWindow({20, 30, 70, 80});
  child.MoveWindow({20, 30, 90, 100});  // sized only
  child.SetWindowPos(nullptr, 25, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  child.SetWindowPos(nullptr, 25, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // already there
  // Four calls give two entries: neither a change of size alone nor a move to the present place
  // sends WM_MOVE.
  EXPECT_EQ(child.moves, (std::vector<CPoint>{{20, 30}, {25, 30}})) << "in the parent's client area";

  EXPECT_FALSE(parent.IsTopmost());
  parent.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(parent.IsTopmost());
  // The same call without SWP_NOZORDER, below, does clear the topmost state.
  parent.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(parent.IsTopmost()) << "SWP_NOZORDER keeps the stacking";
  parent.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(parent.IsTopmost());
}

constexpr uint32_t kButton = 31, kLabel = 32;

// Answers text requests for its controls: a long text for the button, nothing for the label.
class TipsWnd : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  // Ids in the order they were asked for, so a test also sees when no question came.
  std::vector<uint32_t> asked;
  void OnNeedText(uint32_t id, NMHDR* header, LRESULT* result) {
    asked.push_back(id);
    // 100 characters, more than kToolTipTextMax, so that the cut shows. The label matches neither
    // branch and its text stays empty.
    if (id == kButton) SetToolTipText(reinterpret_cast<NMTTDISPINFO*>(header), mirova_ustring(std::u16string(100, u'x')));
    // Points at a string literal, which lives as long as the program, so the pointer stays valid
    // after the handler returns. The cast is needed because lpszText is not const.
    if (id == 7) reinterpret_cast<NMTTDISPINFO*>(header)->lpszText = const_cast<char16_t*>(u"rectangle tool");
    *result = 0;
  }
};
MIROVA_BEGIN_MESSAGE_MAP(TipsWnd, CWnd)
  MIROVA_ON_NOTIFY_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnNeedText)
MIROVA_END_MESSAGE_MAP()

TEST_F(WindowExtrasTest, ToolTipsAskTheWindowAndKeepSeventyNineCharacters) {
  TipsWnd dialog;
  CWnd button, label;
  ASSERT_TRUE(dialog.Create(u"", WS_VISIBLE, {0, 0, 300, 200}, nullptr, 0));
  ASSERT_TRUE(button.CreateControl("BUTTON", u"Go", WS_CHILD | WS_VISIBLE, {10, 10, 90, 30}, &dialog, kButton));
  ASSERT_TRUE(label.CreateControl("STATIC", u"L", WS_CHILD | WS_VISIBLE, {10, 50, 90, 70}, &dialog, kLabel));
  mirova_ustring text;
  EXPECT_FALSE(AfxQueryToolTip(button.m_hWnd, {5, 5}, &text));  // not enabled yet
  dialog.EnableToolTips();
  // The point is in the button's own client coordinates, while the queries on the dialog below use
  // the dialog's.
  ASSERT_TRUE(AfxQueryToolTip(button.m_hWnd, {5, 5}, &text));  // asked on the control: the dialog answers
  EXPECT_EQ(text, mirova_ustring(std::u16string(kToolTipTextMax, u'x')));
  // 20,20 lies inside the button's rectangle 10,10 to 90,30, and 20,55 inside the label's 10,50 to
  // 90,70.
  EXPECT_TRUE(AfxQueryToolTip(dialog.m_hWnd, {20, 20}, &text));
  EXPECT_FALSE(AfxQueryToolTip(dialog.m_hWnd, {20, 55}, &text));  // an empty answer shows nothing
  EXPECT_FALSE(AfxQueryToolTip(dialog.m_hWnd, {200, 150}, &text));  // no control there
  // Five queries but three questions: the one before EnableToolTips and the one over empty space
  // ask nobody.
  EXPECT_EQ(dialog.asked, (std::vector<uint32_t>{kButton, kButton, kLabel}));
}

TEST_F(WindowExtrasTest, ToolTipControlToolsByWindowOrRectangle) {
  TipsWnd owner;
  CWnd child;
  ASSERT_TRUE(owner.Create(u"", WS_VISIBLE, {0, 0, 300, 200}, nullptr, 0));
  // Has the id kButton, so the owner answers its tool with the long text, which is cut to
  // kToolTipTextMax.
  ASSERT_TRUE(child.Create(u"", WS_CHILD | WS_VISIBLE, {100, 100, 150, 150}, &owner, kButton));
  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&owner));
  const CRect area(0, 0, 50, 20);
  ASSERT_TRUE(tips.AddTool(&owner, u"fixed text", &area, 3));
  const CRect lower(0, 30, 50, 50);
  // No text is kept for this tool; the owner is asked with id 7 when the tip is needed.
  ASSERT_TRUE(tips.AddTool(&owner, LPSTR_TEXTCALLBACKW, &lower, 7));
  ASSERT_TRUE(tips.AddTool(&child));  // the window itself; its parent answers
  mirova_ustring text;
  ASSERT_TRUE(AfxQueryToolTip(owner.m_hWnd, {10, 10}, &text));
  EXPECT_EQ(text, u"fixed text");
  ASSERT_TRUE(AfxQueryToolTip(owner.m_hWnd, {10, 40}, &text));
  EXPECT_EQ(text, u"rectangle tool");
  ASSERT_TRUE(AfxQueryToolTip(child.m_hWnd, {1, 1}, &text));
  EXPECT_EQ(text.size(), static_cast<size_t>(kToolTipTextMax));
  // Window and id together name the tool, so these must match the AddTool call for the first
  // rectangle.
  tips.UpdateTipText(u"new text", &owner, 3);
  ASSERT_TRUE(AfxQueryToolTip(owner.m_hWnd, {10, 10}, &text));
  EXPECT_EQ(text, u"new text");
  // The tools are still registered; only the control as a whole stops answering.
  tips.Activate(false);
  EXPECT_FALSE(AfxQueryToolTip(owner.m_hWnd, {10, 10}, &text));
}

constexpr uint32_t kSelfSortingReport = 41;

// A report list that sorts itself on a column click.
class SelfSortingList : public CListCtrl {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<int> clicks;
  // iSubItem is the index of the clicked column.
  void OnColumnClick(NMHDR* header, LRESULT*) { clicks.push_back(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem); }
};
// The reflected entry lets the list handle the notification it sends to its parent.
MIROVA_BEGIN_MESSAGE_MAP(SelfSortingList, CListCtrl)
  MIROVA_ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
MIROVA_END_MESSAGE_MAP()

class ListParent : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<int> clicks;
  void OnColumnClick(NMHDR* header, LRESULT*) { clicks.push_back(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem); }
};
// Matches by control id, so it would take the clicks of either list in the test below.
MIROVA_BEGIN_MESSAGE_MAP(ListParent, CWnd)
  MIROVA_ON_NOTIFY(LVN_COLUMNCLICK, kSelfSortingReport, OnColumnClick)
MIROVA_END_MESSAGE_MAP()

TEST_F(WindowExtrasTest, ColumnClickReflectsToTheListBeforeItsParent) {
  ListParent parent;
  ASSERT_TRUE(parent.Create(u"", WS_VISIBLE, {0, 0, 300, 200}, nullptr, 0));
  SelfSortingList own;
  CListCtrl plain;
  ASSERT_TRUE(own.CreateControl("SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, {0, 0, 100, 100}, &parent, kSelfSortingReport));
  // Same parent and same id as the first list, so the only difference that can decide who gets the
  // click is the reflecting handler.
  ASSERT_TRUE(plain.CreateControl("SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, {0, 0, 100, 100}, &parent, kSelfSortingReport));
  backend.Control(own.m_hWnd)->ClickColumn(own.m_hWnd, 2);
  backend.Control(plain.m_hWnd)->ClickColumn(plain.m_hWnd, 1);
  EXPECT_EQ(own.clicks, std::vector<int>{2});
  EXPECT_EQ(parent.clicks, std::vector<int>{1});  // only the list without its own handler reaches the parent
}

TEST_F(WindowExtrasTest, MenuFontFromTheBackendOrTheFallback) {
  LOGFONT font;
  font.lfHeight = -15;
  font.lfFaceName[0] = u'X';
  backend.SetMenuFont(font);
  EXPECT_EQ(AfxGetMenuFont().lfHeight, -15);
  // Takes the backend out and keeps it, since the fixture still needs it. The fallback is copied
  // before the backend goes back in, and the checks come after that, so a failing one cannot leave
  // the backend out.
  IWindowBackend* installed = AfxSetWindowBackend(nullptr);
  const LOGFONT fallback = AfxGetMenuFont();
  AfxSetWindowBackend(installed);
  EXPECT_EQ(fallback.lfHeight, -12);
  EXPECT_EQ(mirova_ustring(fallback.lfFaceName), u"Sans");
}

}  // namespace
}  // namespace mirova::mfc
