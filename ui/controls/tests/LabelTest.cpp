/*
 * Checks how a label paints, flashes, redraws and answers the mouse, using a recording backend in
 * place of a real window system. Painting tests render into an off-screen surface and compare
 * single pixels or the box of pixels that differ from the background. Timer tests move the
 * backend's clock by hand, so they do not wait. Click tests inject mouse messages and then look at
 * two outcomes: notices counted by the parent window, and addresses collected by a recording
 * launcher.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>

#include "testsupport/RecordingLauncher.h"
#include "testsupport/TestSupport.h"
#include "ui/controls/label.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::controls {
namespace {

using mfc::CRect;
using testing::PixelSurface;
using namespace std::chrono_literals;

// Parent window that records label clicks. The count adds up over a whole test, while the sender
// and id describe just the latest click, so tests check those before the next one.
class NoticeCounter : public mfc::CWnd {
 public:
  bool OnNotify(mfc::WPARAM, mfc::LPARAM lParam, mfc::LRESULT*) override {
    const auto* header = reinterpret_cast<const mfc::NMHDR*>(lParam);
    if (header->code == NM_LABELCLICK) {
      ++clicks;
      from = header->hwndFrom;
      id = header->idFrom;
    }
    // Reports each notice as handled, whatever its code.
    return true;
  }
  int clicks = 0;
  mfc::HWND from = nullptr;
  mfc::UINT_PTR id = 0;
};

class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
  }
  // Puts the label at (10, 10) in the parent with id 31; the redraw and click tests rely on that
  // position and id.
  void Make(CLabel& label, int width, int height, const char16_t* text, uint32_t style = 0) {
    ASSERT_TRUE(label.Create(text, mfc::WS_CHILD | mfc::WS_VISIBLE | style, CRect(10, 10, 10 + width, 10 + height),
                             &parent_, 31));
  }
  // Calls Paint directly, so the result does not depend on a paint message being delivered.
  static void Render(CLabel& label, PixelSurface& surface) {
    mfc::CDC dc = surface.Dc(&label);
    label.Paint(&dc);
  }

  mfc::RecordingBackend backend_;
  NoticeCounter parent_;
};

TEST_F(LabelTest, GradientColumnsFollowTheFixedPointRule) {
  struct Case {
    int width;
    COLORREF start, end;
  } const cases[] = {
      {250, 0x000000, 0xFFFFFF}, {100, 0x000000, 0xFFFFFF}, {37, 0x000000, 0xFFFFFF}, {1, 0x000000, 0xFFFFFF},
      {250, 0x1EC80A, 0x5A00FA}, {100, 0x1EC80A, 0x5A00FA}, {37, 0x1EC80A, 0x5A00FA}, {1, 0x1EC80A, 0x5A00FA},
  };
  std::ostringstream script;
  // Recomputes the gradient independently in 8.8 fixed point. For width 250 there are 100 stripes
  // of 2 columns, the last one stretching from 198 to 249. From black to white the step is 255 *
  // 256 / 100 = 652, so the last stripe is (99 * 652) >> 8 = 252, not full white. Python's //
  // rounds down, so div copies C++ truncation: -51200 / 37 gives -1383, not -1384. Each stripe
  // also covers one extra column, which the next stripe overwrites.
  script << "def channel(c, i): return (c >> (8 * i)) & 255\n"
            "def div(a, b): return -((-a) // b) if a < 0 else a // b\n"
            "def columns(w, s, e):\n"
            "    n = max(min(100, w), 1)\n"
            "    stripe = w // n\n"
            "    out = [0] * w\n"
            "    run = [channel(s, i) << 8 for i in range(3)]\n"
            "    step = [div((channel(e, i) - channel(s, i)) * 256, n) for i in range(3)]\n"
            "    for k in range(n):\n"
            "        left = k * stripe\n"
            "        right = w if k == n - 1 else left + stripe\n"
            "        colour = (run[0] >> 8) | (run[1] >> 8) << 8 | (run[2] >> 8) << 16\n"
            "        for x in range(left, min(right + 1, w)): out[x] = colour\n"
            "        run = [run[i] + step[i] for i in range(3)]\n"
            "    return out\n";
  for (const Case& c : cases)
    script << "print(' '.join(str(v) for v in columns(" << c.width << ", " << c.start << ", " << c.end << ")))\n";
  const auto out = mirova::testing::RunPython(script.str());
  if (!out) GTEST_SKIP() << "needs Python";
  std::istringstream lines(*out);
  // The script printed one line per case in this same order, so lines and cases advance together.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.start));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    CLabel label;
    // The empty caption leaves the gradient uncovered, so row 4 can be compared column by column.
    Make(label, c.width, 8, u"");
    label.SetBackgroundColors(c.start, c.end, true);
    PixelSurface surface(c.width, 8);
    Render(label, surface);
    for (int x = 0; x < c.width; ++x) {
      COLORREF expected = 0;
      values >> expected;
      ASSERT_EQ(surface.At(x, 4), expected) << "column " << x;
    }
  }
}

TEST_F(LabelTest, EngravedTextGainsACopyOffsetUpOrDown) {
  auto inkOf = [&](bool engraved, bool raised) {
    CLabel label;
    Make(label, 200, 40, u"Engraved", SS_CENTER);
    // The engrave colour differs from the white background, so the offset copy counts as ink and
    // widens the box.
    label.SetBackgroundColors(0xFFFFFF, 0, false).SetLabelTextColor(0x000000).SetEngraveColor(0x0000FF);
    if (engraved) label.SetEngraved(true, raised);
    PixelSurface surface(200, 40);
    Render(label, surface);
    return surface.InkBox(CRect(0, 0, 200, 40), 0xFFFFFF);
  };
  const CRect plain = inkOf(false, false);
  ASSERT_FALSE(plain.IsRectEmpty());
  // A raised copy lies one pixel right and down, so only the right and bottom edges grow;
  // otherwise it lies one pixel left and up, moving the other two.
  EXPECT_EQ(inkOf(true, true), CRect(plain.left, plain.top, plain.right + 1, plain.bottom + 1));
  EXPECT_EQ(inkOf(true, false), CRect(plain.left - 1, plain.top - 1, plain.right, plain.bottom));
}

TEST_F(LabelTest, RotatedTextRisesFromTheCentre) {
  CLabel label;
  Make(label, 200, 200, u"Rotated text");
  label.SetBackgroundColors(0xFFFFFF, 0, false).SetTextAngle(90, true);
  // lfEscapement is in tenths of a degree, so 90 degrees is stored as 900.
  EXPECT_EQ(label.GetLogFont().lfEscapement, 900);
  PixelSurface surface(200, 200);
  Render(label, surface);
  const CRect ink = surface.InkBox(CRect(0, 0, 200, 200), 0xFFFFFF);
  ASSERT_FALSE(ink.IsRectEmpty());
  EXPECT_GT(ink.Height(), 2 * ink.Width());
  // The text starts at the middle of the 200 by 200 surface and runs upwards, so its ink ends near
  // y = 100 and straddles x = 100.
  EXPECT_NEAR(ink.bottom, 100, 2);
  EXPECT_LT(ink.left, 100);
  EXPECT_GE(ink.right, 100);
}

TEST_F(LabelTest, StaticStylesPlaceTheText) {
  const LogFontW font;
  const utils::mirova_ustring shortText = u"Hello there";
  const int width = testing::TextWidth(shortText, font);
  CRect oneLine;
  {
    PixelSurface scratch(1, 1);
    DrawContext dc(scratch.Cairo());
    // DT_CALCRECT only measures and fills in the rectangle, so a 1 by 1 surface is enough.
    dc.DrawText(shortText, &oneLine, DT_SINGLELINE | DT_CALCRECT);
  }
  const int lineHeight = oneLine.Height();
  const utils::mirova_ustring longText = u"A text far too long to fit in one line of this label";
  struct Case {
    const char* name;
    uint32_t style;
    const char16_t* text;
    int left, right;  // where the ink may lie horizontally
    int top, bottom;  // and vertically
  } const cases[] = {
      {"centre", SS_CENTER, u"Hello there", (200 - width) / 2 - 1, (200 + width) / 2 + 1, 0, lineHeight},
      {"right", SS_RIGHT, u"Hello there", 200 - width - 1, 200, 0, lineHeight},
      {"no wrap", SS_LEFTNOWORDWRAP, longText.c_str(), 0, 400, 0, lineHeight},
      {"wrap", SS_LEFT, longText.c_str(), 0, 200, 0, 3 * lineHeight},
      {"centre image, one line", SS_CENTERIMAGE, u"Hello there", (200 - width) / 2 - 1, (200 + width) / 2 + 1,
       (60 - lineHeight) / 2, (60 + lineHeight) / 2 + 1},
      {"centre image, two lines", SS_CENTERIMAGE, u"Hello\r\nthere", 0, 200, 0, 2 * lineHeight + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLabel label;
    Make(label, 200, 60, c.text, c.style);
    label.SetBackgroundColors(0xFFFFFF, 0, false);
    PixelSurface surface(200, 60);
    Render(label, surface);
    const CRect ink = surface.InkBox(CRect(0, 0, 200, 60), 0xFFFFFF);
    ASSERT_FALSE(ink.IsRectEmpty());
    EXPECT_GE(ink.left, c.left);
    EXPECT_LE(ink.right, c.right);
    EXPECT_GE(ink.top, c.top);
    EXPECT_LE(ink.bottom, c.bottom);
    // SS_LEFT is zero, so it has to be compared with == and cannot be tested as a bit. The row's
    // limits alone would also accept a single line.
    if (c.style == SS_LEFT) {
      EXPECT_GT(ink.bottom, lineHeight) << "wrapped onto a second line";
    }
    // The surface is 200 wide, so ink reaching 200 shows the line was cut off at the edge and not
    // wrapped.
    if (c.style == SS_LEFTNOWORDWRAP) {
      EXPECT_EQ(ink.right, 200) << "runs past the edge";
    }
  }
  // The table row would also accept centred text. Here the ink has to start above the point where
  // a single centred line would begin.
  CLabel twoLines;
  Make(twoLines, 200, 60, u"Hello\r\nthere", SS_CENTERIMAGE);
  twoLines.SetBackgroundColors(0xFFFFFF, 0, false);
  PixelSurface surface(200, 60);
  Render(twoLines, surface);
  EXPECT_LT(surface.InkBox(CRect(0, 0, 200, 60), 0xFFFFFF).top, (60 - lineHeight) / 2) << "not centred vertically";
}

TEST_F(LabelTest, FlashingFollowsTheTimer) {
  CLabel label;
  Make(label, 120, 24, u"Flash");
  label.SetBackgroundColors(0xF0DCC8, 0, false);
  label.StartTextFlash(true);
  // Measures against the label's own background colour, so an empty box means no text was drawn.
  auto ink = [&] {
    PixelSurface surface(120, 24);
    Render(label, surface);
    return surface.InkBox(CRect(0, 0, 120, 24), 0xF0DCC8);
  };
  EXPECT_EQ(label.GetFlashPhase(), 0);
  EXPECT_TRUE(ink().IsRectEmpty()) << "phase 0 hides the text";
  backend_.Advance(500ms);
  EXPECT_EQ(label.GetFlashPhase(), 1);
  EXPECT_FALSE(ink().IsRectEmpty());
  backend_.Advance(500ms);
  EXPECT_EQ(label.GetFlashPhase(), 0);
  // Moves to phase 1 first; otherwise the restart check below would pass without any reset.
  backend_.Advance(500ms);
  label.StartTextFlash(true);
  EXPECT_EQ(label.GetFlashPhase(), 0) << "a restart clears the phase";

  label.StartBackFlash(true);
  EXPECT_EQ(label.GetFlashKind(), 2);
  const CRect phase0 = ink();
  backend_.Advance(500ms);
  EXPECT_EQ(label.GetFlashPhase(), 1);
  EXPECT_EQ(ink(), phase0) << "both phases of the background flash paint alike";
  EXPECT_FALSE(phase0.IsRectEmpty());
  label.StartBackFlash(false);
  EXPECT_EQ(label.GetFlashKind(), 2) << "stopping leaves the kind";
  EXPECT_FALSE(label.IsFlashTimerRunning());
  // Stopping the text flash clears the kind even though the background flash set it, whereas
  // stopping the background flash only ended the timer.
  label.StartTextFlash(false);
  EXPECT_EQ(label.GetFlashKind(), 0);
}

TEST_F(LabelTest, SettersRedrawTheLabelThenTheParentUnderIt) {
  CLabel label;
  Make(label, 50, 20, u"x");
  // Drops the entries made while creating the windows, so the first two left come from the first
  // setter in the chain.
  backend_.ClearLog();
  label.SetLabelTextColor(0x123456).SetBold(true).SetItalic(true);
  EXPECT_EQ(label.GetLogFont().lfWeight, FW_BOLD);
  EXPECT_EQ(label.GetLogFont().lfItalic, 1);
  const std::string self = "invalidate " + std::to_string(mfc::RecordingBackend::Number(label.m_hWnd));
  // The 50 by 20 label at (10, 10) covers 10,10,60,30 in the parent's coordinates.
  const std::string under = "invalidate " + std::to_string(mfc::RecordingBackend::Number(parent_.m_hWnd)) + " 10,10,60,30";
  ASSERT_GE(backend_.Log().size(), 2u);
  // rfind from position 0 is a starts-with test, so whatever follows the window number is left
  // open.
  EXPECT_EQ(backend_.Log()[0].rfind(self, 0), 0u) << backend_.Log()[0];
  EXPECT_EQ(backend_.Log()[1], under);
  label.SetPointSize(12);
  // 12 points at 96 dots per inch is 12 * 96 / 72 = 16 pixels; the minus sign marks a character
  // height, not a cell height.
  EXPECT_EQ(label.GetLogFont().lfHeight, -16);
}

TEST_F(LabelTest, ClicksNotifyOrOpenTheTargetTheFallbackTheTextOrMail) {
  mirova::testing::TempDir dir;
  mirova::testing::RecordingLauncher launcher;
  // The rows fix the order of choice: a notice replaces opening, then come the target, the
  // fallback and the caption. Mail puts mailto: before the caption, a javascript: target opens
  // nothing, and neither does a plain label with an address as its caption.
  struct Case {
    bool notify;
    int kind;  // 1 link, 2 mail
    const char16_t* target;
    const char16_t* fallback;
    const char16_t* text;
    const char* opened;  // null: nothing
  } const cases[] = {
      {true, 1, u"https://target.invalid/", u"", u"Text", nullptr},
      {false, 1, u"https://target.invalid/", u"https://fallback.invalid/", u"Text", "https://target.invalid/"},
      {false, 1, u"", u"https://fallback.invalid/", u"Text", "https://fallback.invalid/"},
      {false, 1, u"", u"", u"https://text.invalid/", "https://text.invalid/"},
      {false, 2, u"", u"", u"someone@example.invalid", "mailto:someone@example.invalid"},
      {false, 1, u"javascript:alert(1)", u"", u"Text", nullptr},
      {false, 0, u"", u"", u"https://plain.invalid/", nullptr},
  };
  // A multiset, because the launches are compared without regard to their order.
  std::multiset<std::string> expected;
  int notices = 0;
  for (const Case& c : cases) {
    CLabel label;
    Make(label, 80, 20, c.text);
    if (c.kind == 2) label.SetMailto(true, c.notify);
    else label.SetHyperlink(c.target, c.kind == 1, c.notify);
    label.SetFallbackTarget(c.fallback);
    EXPECT_EQ((label.GetLabelStyle() & SS_NOTIFY) != 0, c.kind != 0);
    backend_.InjectMouse(label.m_hWnd, mfc::WM_LBUTTONDOWN, {3, 3}, 0);
    if (c.notify) {
      ++notices;
      EXPECT_EQ(parent_.from, label.m_hWnd);
      EXPECT_EQ(parent_.id, 31u);
    }
    if (c.opened != nullptr) expected.insert(std::string(c.opened) + "\n");
  }
  // Compared after all cases, so a label that opened its target and also sent a notice would be
  // caught.
  EXPECT_EQ(parent_.clicks, notices);
  EXPECT_EQ(launcher.Runs(expected.size()), expected);
}

// Made as the window system's static control (as a dialog's labels and a
// panel's title are), a label is see-through to the pointer until it is a link.
TEST_F(LabelTest, AsAStaticControlALabelTakesThePointerOnlyWhileALink) {
  const auto hand = reinterpret_cast<mfc::HCURSOR>(0x52);
  const uint32_t style = mfc::WS_CHILD | mfc::WS_VISIBLE;
  CLabel early, late;
  early.SetHyperlink(u"https://early.invalid/", true, true);  // before its window
  // The link was set before this window existed, and the click further down shows that it still
  // takes effect.
  ASSERT_TRUE(early.CreateControl("STATIC", u"Early", style, CRect(10, 10, 90, 30), &parent_, 32));
  ASSERT_TRUE(late.CreateControl("STATIC", u"Late", style, CRect(10, 40, 90, 60), &parent_, 33));
  late.SetHoverCursor(hand);
  // The move comes first because it sets the cursor; the press is what can raise a notice.
  auto click = [&](CLabel& label) {
    backend_.InjectMouse(label.m_hWnd, mfc::WM_MOUSEMOVE, {3, 3}, 0);
    backend_.InjectMouse(label.m_hWnd, mfc::WM_LBUTTONDOWN, {3, 3}, mfc::MK_LBUTTON);
  };

  late.SetHyperlink(u"", false, true);  // asks for notices, but is no link
  click(late);
  EXPECT_EQ(backend_.GetCursor(), nullptr) << "the parent answered the cursor";
  EXPECT_EQ(parent_.clicks, 0);

  late.SetHyperlink(u"https://late.invalid/", true, true);
  click(late);
  EXPECT_EQ(backend_.GetCursor(), hand);
  EXPECT_EQ(parent_.clicks, 1);
  EXPECT_EQ(parent_.from, late.m_hWnd);
  click(early);
  EXPECT_EQ(parent_.clicks, 2);
  EXPECT_EQ(parent_.from, early.m_hWnd);

  // Notices are still asked for, so the count staying at 2 shows that losing the link alone makes
  // the label see-through again.
  late.SetHyperlink(u"", false, true);
  click(late);
  EXPECT_EQ(parent_.clicks, 2);
}

// This label is no link, yet its hover cursor applies, because it is made with Create and not as
// the STATIC control of the test above.
TEST_F(LabelTest, TheHoverCursorAnswersSetCursor) {
  CLabel label;
  Make(label, 80, 20, u"x");
  const auto hand = reinterpret_cast<mfc::HCURSOR>(0x51);
  label.SetHoverCursor(hand);
  backend_.InjectMouse(label.m_hWnd, mfc::WM_MOUSEMOVE, {3, 3}, 0);
  EXPECT_EQ(backend_.GetCursor(), hand);
}

}  // namespace
}  // namespace mirova::controls
