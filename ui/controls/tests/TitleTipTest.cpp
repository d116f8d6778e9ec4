/*
 * Exercises a tip window: how it splits its text, where it places itself, and when it shows and
 * hides. The fake screen supplies focus and cursor, and the backend's clock is moved on by hand,
 * so delays pass without waiting. A test sets the text, arms the tip at a point or at the cursor,
 * then advances time or forwards messages and looks at its visibility. Text that was cleared on
 * hiding must be set again before the next round.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ui/controls/screen.h"
#include "ui/controls/title_tip.h"
#include "ui/framework/recording_backend.h"

namespace mirova::controls {
namespace {

using mfc::CPoint;
using mfc::CRect;
using namespace std::chrono_literals;

class TitleTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetScreen(&screen_);
    ASSERT_TRUE(view_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
    ASSERT_TRUE(tip_.CreateTipWindow(&view_));
    ASSERT_TRUE(other_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
    // The tip's parent needs the focus, or by default the tip would not show.
    screen_.focus = view_.m_hWnd;
    screen_.cursor = {400, 300};
    tip_.SetLines(u"Edge\nLength 12 mm");
  }
  void TearDown() override { SetScreen(previous_); }
  bool Shown() const { return tip_.IsWindowVisible(); }

  FakeScreen screen_;
  IScreen* previous_ = nullptr;
  mfc::RecordingBackend backend_;
  mfc::CWnd view_;
  mfc::CWnd other_;
  CTitleTip tip_;
};

TEST_F(TitleTipTest, LinesSplitAtLineFeedsWithoutATrailingEmptyOne) {
  // A line feed ends a line and does not start another, so two feeds alone give two empty lines,
  // while empty text gives none.
  struct Case {
    const char16_t* text;
    std::vector<utils::mirova_ustring> lines;
  } const cases[] = {
      {u"a\nb\n", {u"a", u"b"}},
      {u"a", {u"a"}},
      {u"", {}},
      {u"\n\n", {u"", u""}},
  };
  for (const Case& c : cases) {
    tip_.SetLines(c.text);
    EXPECT_EQ(tip_.GetLines(), c.lines) << utils::mirova_ustring(c.text).ToUtf8();
  }
}

TEST_F(TitleTipTest, TheTipFlipsLeftAndUpAtTheScreenEdges) {
  struct Case {
    const char* name;
    CPoint anchor;
    bool left, up;
  } const cases[] = {
      {"none", {400, 300}, false, false},
      {"right", {1900, 300}, true, false},
      {"bottom", {400, 1070}, false, true},
      {"both", {1900, 1070}, true, true},
  };
  const mfc::CSize line = tip_.MeasureLines();
  ASSERT_GT(line.cx, 0);
  for (const CPoint offset : {CPoint{5, 0}, CPoint{10, 0}}) {
    tip_.SetOffset(offset.x, offset.y);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(offset.x));
      tip_.ArmAt(c.anchor);
      ASSERT_TRUE(Shown());
      // The tip is cx + 6 wide and two lines plus 4 high. Flipping subtracts the size and twice
      // the offset, which mirrors the tip about the anchor: with an offset of 5 and an anchor at
      // 1900, its right edge lands at 1895.
      const int width = line.cx + 2 * 2 + 2;
      const int height = line.cy * 2 + 4;
      int left = c.anchor.x + offset.x, top = c.anchor.y + offset.y;
      if (c.left) left -= line.cx + 2 * 2 + 2 * offset.x + 2;
      if (c.up) top -= line.cy * 2 + 2 * offset.y + 4;
      EXPECT_EQ(tip_.GetTipRect(), CRect(left, top, left + width, top + height));
      // Dismissing with false keeps the text, which the next case shows again without another
      // SetLines.
      tip_.Dismiss(false);
    }
  }
}

TEST_F(TitleTipTest, ADelayedTipShowsOnlyWhileTheCursorStaysNear) {
  tip_.SetShowDelay(250);
  tip_.SetTolerance(20);
  for (const int moved : {21, 20}) {
    screen_.cursor = {400, 300};
    tip_.ArmAtCursor();
    EXPECT_TRUE(tip_.IsArmed());
    EXPECT_FALSE(Shown());
    // The cursor moves after arming and before the delay ends. With a tolerance of 20 around (400,
    // 300), x = 420 still counts as near and 421 does not.
    screen_.cursor = {400 + moved, 300};
    backend_.Advance(250ms);
    EXPECT_EQ(Shown(), moved == 20) << moved;
    EXPECT_EQ(tip_.GetCursorArea(), moved == 20 ? CRect(380, 280, 420, 320) : tip_.GetCursorArea());
    tip_.Dismiss(false);
  }
}

TEST_F(TitleTipTest, KeysAndButtonsHideTheTipAndClearItsText) {
  const uint32_t messages[] = {mfc::WM_KEYDOWN, mfc::WM_KEYUP, mfc::WM_SYSKEYDOWN, mfc::WM_SYSKEYUP,
                               mfc::WM_LBUTTONDOWN, mfc::WM_RBUTTONUP, mfc::WM_MBUTTONDBLCLK};
  for (const uint32_t message : messages) {
    // The text is set anew in each round because the message before it cleared it.
    tip_.SetLines(u"Shown");
    tip_.ArmAt({100, 100});
    ASSERT_TRUE(Shown());
    mfc::MSG msg;
    msg.message = message;
    msg.pt = {400, 300};
    tip_.ForwardMessage(msg);
    EXPECT_FALSE(Shown()) << message;
    EXPECT_TRUE(tip_.GetLines().empty()) << message;
    EXPECT_FALSE(tip_.IsArmed());
  }
  tip_.SetLines(u"Shown");
  tip_.ArmAt({100, 100});
  mfc::MSG other;
  other.message = mfc::WM_TIMER;
  tip_.ForwardMessage(other);
  EXPECT_TRUE(Shown()) << "other messages are ignored";
}

TEST_F(TitleTipTest, ItShowsOnlyWhileItsParentHasTheFocusUnlessAllowed) {
  screen_.focus = other_.m_hWnd;
  tip_.ArmAt({100, 100});
  EXPECT_FALSE(Shown());
  // Allowing the tip without its parent's focus still requires that some window has it.
  screen_.focus = nullptr;
  tip_.SetShowWithoutFocus(true);
  tip_.ArmAt({100, 100});
  EXPECT_FALSE(Shown()) << "no window has the focus";
  screen_.focus = other_.m_hWnd;
  tip_.ArmAt({100, 100});
  EXPECT_TRUE(Shown());
}

TEST_F(TitleTipTest, ItHidesAfterTheDelayOrWhenTheMouseLeavesItsArea) {
  tip_.SetTolerance(2);
  tip_.ArmAt({400, 300});
  // The tip stays up for 5000 ms; one millisecond before that it must still be visible.
  backend_.Advance(4999ms);
  EXPECT_TRUE(Shown());
  backend_.Advance(1ms);
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(tip_.GetLines().empty());

  mfc::MSG move;
  move.message = mfc::WM_MOUSEMOVE;
  move.pt = {410, 300};
  for (const bool ignored : {true, false}) {
    tip_.SetLines(u"Shown");
    tip_.SetMouseIgnored(ignored);
    tip_.ArmAt({400, 300});
    // With a tolerance of 2, (402, 302) is the furthest corner that still counts as inside; (410,
    // 300) lies outside and hides the tip unless the mouse is ignored.
    move.pt = {402, 302};
    tip_.ForwardMessage(move);
    EXPECT_TRUE(Shown()) << "inside the area";
    move.pt = {410, 300};
    tip_.ForwardMessage(move);
    EXPECT_EQ(Shown(), ignored);
    tip_.Dismiss(true);
  }
}

}  // namespace
}  // namespace mirova::controls
