/*
 * Checks a slider control from the outside, through its position, its rectangles, the scroll
 * messages it sends and the parts it draws. Keys and mouse input are injected by the recording
 * backend; the slider moves and reports to a parent window that writes down what it hears.
 * Painting is tested with a slider that notes parts instead of drawing them, while the parent's
 * answers decide whether those parts are reached. The pixel values in the tests follow from a
 * channel set 8 pixels in from both ends and a thumb 11 pixels long.
 */
#include "ui/framework/slider_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::mfc {
namespace {

// Records scroll messages as "h code pos" / "v code pos" and answers the
// custom-draw stages with `answer` (per stage) while noting them.
class ScrollParent : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> scrolls;
  std::vector<std::string> draws;
  HWND lastScrollHandle = nullptr;
  LRESULT prepaintAnswer = CDRF_DODEFAULT;
  LRESULT itemAnswer = CDRF_DODEFAULT;

  // Scroll messages are caught here, ahead of the message map. The slider's handle travels in
  // lParam, and the high word holds a position just for the thumb codes 4 and 5; the other codes
  // seen in these tests carry 0.
  LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
      scrolls.push_back(std::string(message == WM_HSCROLL ? "h " : "v ") + std::to_string(LOWORD(wParam)) + " " +
                        std::to_string(HIWORD(wParam)));
      lastScrollHandle = reinterpret_cast<HWND>(lParam);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // The message map ties this to control id 7, so a slider made with another id leaves no entries
  // here.
  void OnCustomDraw(NMHDR* header, LRESULT* result) {
    auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
    draws.push_back(std::to_string(draw->dwDrawStage) + ":" + std::to_string(draw->dwItemSpec));
    *result = draw->dwDrawStage == CDDS_PREPAINT ? prepaintAnswer : itemAnswer;
  }
};

MIROVA_BEGIN_MESSAGE_MAP(ScrollParent, CWnd)
  MIROVA_ON_NOTIFY(NM_CUSTOMDRAW, 7, OnCustomDraw)
MIROVA_END_MESSAGE_MAP()

// Notes which parts it was asked to draw plainly.
class PlainSlider : public CSliderCtrl {
 public:
  std::vector<uintptr_t> plain;

 protected:
  // Overrides the drawing step with a note, so the order of parts can be compared without looking
  // at pixels.
  void DrawPlainPart(CDC*, uintptr_t item, const CRect&) override { plain.push_back(item); }
};

class SliderCtrlTest : public ::testing::Test {
 protected:
  // Creates the parent first, as the slider needs its window. A failed assertion leaves only this
  // helper, but the test is still marked as failed.
  void Make(uint32_t style, const CRect& rect) {
    ASSERT_TRUE(parent_.CreateEx(0, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    ASSERT_TRUE(slider_.Create(WS_CHILD | WS_VISIBLE | style, rect, &parent_, 7));
  }

  // Declared first so that the backend outlives both windows; the slider is destroyed before its
  // parent.
  RecordingBackend backend_;
  ScrollParent parent_;
  PlainSlider slider_;
};

TEST_F(SliderCtrlTest, RangePositionAndSelectionKeepTheirBounds) {
  Make(TBS_HORZ, CRect(0, 0, 200, 30));
  slider_.SetRange(10, 20);
  EXPECT_EQ(slider_.GetPos(), 10) << "the position follows the range";
  slider_.SetPos(50);
  EXPECT_EQ(slider_.GetPos(), 20);
  // The position was 20 and is pulled down to the new upper end.
  slider_.SetRange(0, 5);
  EXPECT_EQ(slider_.GetPos(), 5);
  EXPECT_EQ(slider_.SendMessage(TBM_GETRANGEMAX), 5);
  slider_.SendMessage(TBM_SETPOS, 1, 3);
  EXPECT_EQ(slider_.GetPos(), 3);
  // 6 lies outside the range 0 to 5, so no tick is added.
  EXPECT_FALSE(slider_.SetTic(6));
  EXPECT_TRUE(slider_.SetTic(2));
  // The two end ticks count as well: with the one at 2 there are three, and clearing leaves the
  // ends.
  EXPECT_EQ(slider_.GetNumTics(), 3);
  slider_.ClearTics();
  EXPECT_EQ(slider_.GetNumTics(), 2);
  slider_.SetSelection(1, 4);
  int start = 0, end = 0;
  slider_.GetSelection(start, end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 4);
}

TEST_F(SliderCtrlTest, LayoutPutsTheThumbOnTheChannelByPosition) {
  Make(TBS_HORZ | TBS_ENABLESELRANGE, CRect(0, 0, 200, 40));
  CRect channel, thumb;
  slider_.GetChannelRect(&channel);
  EXPECT_EQ(channel, CRect(8, 3, 192, 19));
  // The channel is 184 pixels long and the thumb takes 11, so 173 units give one pixel of travel
  // per unit. Position 173 puts the thumb at 8 + 173 = 181, and it ends at 192.
  slider_.SetRange(0, 184 - 11);
  slider_.SetPos(0);
  slider_.GetThumbRect(&thumb);
  EXPECT_EQ(thumb, CRect(8, 1, 19, 21));
  slider_.SetPos(173);
  slider_.GetThumbRect(&thumb);
  EXPECT_EQ(thumb, CRect(181, 1, 192, 21)) << "the thumb ends at the channel's end";

  PlainSlider vertical;
  ASSERT_TRUE(vertical.Create(WS_CHILD | TBS_VERT, CRect(0, 0, 30, 120), &parent_, 8));
  vertical.GetChannelRect(&channel);
  EXPECT_EQ(channel, CRect(9, 8, 13, 112)) << "4 pixels across, centred on the 20-pixel thumb";
  // With the default upper end of 100 this is the far end: the channel is 104 long, 104 - 11
  // leaves 93 pixels of travel, and 8 + 93 = 101.
  vertical.SetPos(100);
  vertical.GetThumbRect(&thumb);
  EXPECT_EQ(thumb, CRect(1, 101, 21, 112));
}

TEST_F(SliderCtrlTest, KeysScrollByLineAndPageAndEndTheTrackOnRelease) {
  Make(TBS_HORZ, CRect(0, 0, 200, 30));
  slider_.SetLineSize(3);
  slider_.SetPageSize(25);
  struct Case {
    uint32_t key;
    int pos;
    std::string scroll;
  };
  // The cases build on each other and must keep their order: 0 + 3 = 3, 3 + 25 = 28, 28 - 3 = 25,
  // 25 - 25 = 0, then the two ends.
  const Case cases[] = {{VK_RIGHT, 3, "h 1 0"}, {VK_NEXT, 28, "h 3 0"}, {VK_LEFT, 25, "h 0 0"},
                        {VK_PRIOR, 0, "h 2 0"}, {VK_END, 100, "h 7 0"}, {VK_HOME, 0, "h 6 0"}};
  for (const Case& c : cases) {
    parent_.scrolls.clear();
    backend_.InjectKeyDown(slider_.m_hWnd, c.key);
    backend_.InjectKeyUp(slider_.m_hWnd, c.key);
    EXPECT_EQ(slider_.GetPos(), c.pos) << c.key;
    // The key press sends the scroll code, and the release adds code 8, which ends the track.
    EXPECT_EQ(parent_.scrolls, (std::vector<std::string>{c.scroll, "h 8 0"})) << c.key;
  }
  EXPECT_EQ(parent_.lastScrollHandle, slider_.m_hWnd);
  parent_.scrolls.clear();
  backend_.InjectKeyPress(slider_.m_hWnd, 'A');
  EXPECT_TRUE(parent_.scrolls.empty()) << "other keys leave the slider alone";
}

TEST_F(SliderCtrlTest, DraggingTheThumbTracksAndAClickBesideItPages) {
  Make(TBS_HORZ, CRect(0, 0, 200, 30));
  slider_.SetRange(0, 173);  // one unit per pixel of travel
  slider_.SetPos(10);
  // Grabs the thumb 5 pixels in from its left edge at 8 + 10 = 18. That offset is kept during the
  // drag, so a move to x = 53 gives 53 - 5 - 8 = 40.
  backend_.InjectMouse(slider_.m_hWnd, WM_LBUTTONDOWN, CPoint(8 + 10 + 5, 10), MK_LBUTTON);
  backend_.InjectMouse(slider_.m_hWnd, WM_MOUSEMOVE, CPoint(8 + 40 + 5, 10), MK_LBUTTON);
  // Far beyond the window, which holds the position at 173. The release then reports the final
  // position with code 4 before the closing 8.
  backend_.InjectMouse(slider_.m_hWnd, WM_MOUSEMOVE, CPoint(500, 10), MK_LBUTTON);
  backend_.InjectMouse(slider_.m_hWnd, WM_LBUTTONUP, CPoint(500, 10), 0);
  EXPECT_EQ(parent_.scrolls, (std::vector<std::string>{"h 5 40", "h 5 173", "h 4 173", "h 8 0"}));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);

  parent_.scrolls.clear();
  // The thumb now starts at 181, so x = 20 is on the channel before it. The slider goes back by
  // one page of 20, from 173 to 153, instead of jumping to the mouse.
  backend_.InjectMouse(slider_.m_hWnd, WM_LBUTTONDOWN, CPoint(20, 10), MK_LBUTTON);
  backend_.InjectMouse(slider_.m_hWnd, WM_LBUTTONUP, CPoint(20, 10), 0);
  EXPECT_EQ(slider_.GetPos(), 153);
  EXPECT_EQ(parent_.scrolls, (std::vector<std::string>{"h 2 0", "h 8 0"}));

  PlainSlider vertical;
  ASSERT_TRUE(vertical.Create(WS_CHILD | WS_VISIBLE | TBS_VERT, CRect(0, 0, 30, 120), &parent_, 8));
  parent_.scrolls.clear();
  backend_.InjectKeyDown(vertical.m_hWnd, VK_DOWN);
  // A vertical slider reports through WM_VSCROLL. No release was injected, so there is no code 8.
  EXPECT_EQ(parent_.scrolls, (std::vector<std::string>{"v 1 0"}));
}

TEST_F(SliderCtrlTest, CustomDrawAsksForItemsAndSkipDefaultKeepsThePlainLookAway) {
  Make(TBS_HORZ, CRect(0, 0, 200, 30));
  CDC dc(&slider_, CRect(0, 0, 200, 30));
  slider_.Paint(&dc);
  // Stage 1 is the call before painting. The default answer asks for nothing more, and the slider
  // draws its parts itself.
  EXPECT_EQ(parent_.draws, (std::vector<std::string>{"1:0"})) << "no items unless asked for";
  EXPECT_EQ(slider_.plain, (std::vector<uintptr_t>{TBCD_TICS, TBCD_CHANNEL, TBCD_THUMB}));

  parent_.draws.clear();
  slider_.plain.clear();
  parent_.prepaintAnswer = CDRF_NOTIFYITEMDRAW;
  parent_.itemAnswer = CDRF_SKIPDEFAULT;
  slider_.Paint(&dc);
  // 65537 is the item stage, 0x10000 plus 1. The items come in drawing order, ticks, channel and
  // thumb, so the thumb is asked about last.
  EXPECT_EQ(parent_.draws, (std::vector<std::string>{"1:0", "65537:1", "65537:3", "65537:2"}));
  EXPECT_TRUE(slider_.plain.empty());

  parent_.draws.clear();
  parent_.itemAnswer = CDRF_DODEFAULT;
  PlainSlider noTicks;
  // Uses id 7 again so that the parent's answers reach it too. Items are still asked for, but the
  // default item answer lets the plain parts through.
  ASSERT_TRUE(noTicks.Create(WS_CHILD | TBS_NOTICKS, CRect(0, 0, 200, 30), &parent_, 7));
  noTicks.Paint(&dc);
  EXPECT_EQ(noTicks.plain, (std::vector<uintptr_t>{TBCD_CHANNEL, TBCD_THUMB}));
  noTicks.plain.clear();
  noTicks.Paint(nullptr);
  EXPECT_TRUE(noTicks.plain.empty()) << "nothing is drawn without a context";
}

}  // namespace
}  // namespace mirova::mfc
