/*
 * Checks how a status bar keeps and paints its panes by drawing it into an in-memory surface and
 * reading single pixels back. Before each test the fixture creates a frame, a bar inside it and
 * three panes; a test then changes pane state, renders where it needs pixels, and compares the
 * outcome with system colours. The expected size grip is computed by a Python script. The backend
 * remembers which windows were shown maximised, and the grip test uses that to make the grip
 * disappear.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "testsupport/TestSupport.h"
#include "ui/controls/status_bar_ex.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/window_placement.h"

namespace mirova::controls {
namespace {

using mfc::CRect;
using testing::PixelSurface;

constexpr int kBarW = 400, kBarH = 22;
const uint32_t kIndicators[] = {0xE001, 0xE002, 0xE003};

// The recording backend with maximised windows: a window shown with
// SW_SHOWMAXIMIZED reports so in its placement.
class MaximisingBackend : public mfc::RecordingBackend, public mfc::IWindowPlacementBackend {
 public:
  void ShowWindow(mfc::HWND window, int command) override {
    // Any command other than SW_SHOWMAXIMIZED resets the flag, so a restored window stops counting
    // as maximised.
    maximised_[window] = command == mfc::SW_SHOWMAXIMIZED;
    RecordingBackend::ShowWindow(window, command);
  }
  bool GetWindowPlacement(mfc::HWND window, mfc::WINDOWPLACEMENT& placement) const override {
    placement = mfc::WINDOWPLACEMENT{};
    // A window that was never shown has no entry and reads as normal.
    auto found = maximised_.find(window);
    placement.showCmd = found != maximised_.end() && found->second ? mfc::SW_SHOWMAXIMIZED : mfc::SW_SHOWNORMAL;
    placement.rcNormalPosition = GetWindowRect(window);
    return true;
  }
  bool SetWindowPlacement(mfc::HWND, const mfc::WINDOWPLACEMENT&) override { return false; }

 private:
  std::map<mfc::HWND, bool> maximised_;
};

class StatusBarExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
    ASSERT_TRUE(bar_.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 378, kBarW, 378 + kBarH), &frame_, 59393));
    ASSERT_TRUE(bar_.SetPanes(kIndicators, 3));
    bar_.SetPaneInfo(1, kIndicators[1], mfc::SBPS_NORMAL, 120);
    bar_.SetPaneInfo(2, kIndicators[2], mfc::SBPS_NORMAL, 80);
  }
  void Render(PixelSurface& surface) {
    mfc::CDC dc = surface.Dc(&bar_);
    bar_.Paint(&dc);
  }

  // Members are constructed in this order and destroyed in reverse, so the backend exists before
  // the windows and outlives them.
  MaximisingBackend backend_;
  mfc::CWnd frame_;
  CStatusBarEx bar_;
};

TEST_F(StatusBarExTest, PaneColoursOutsideThePanesReadAsTheFaceAndAreNotStored) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(bar_.GetPaneBackground(0), face);
  bar_.SetPaneBackground(2, 0x00FF00);
  // With three panes the valid indices are 0 to 2. Both writes must be dropped, and reading these
  // indices back gives the face colour.
  bar_.SetPaneBackground(3, 0x0000FF);
  bar_.SetPaneBackground(-1, 0x0000FF);
  EXPECT_EQ(bar_.GetPaneBackground(2), 0x00FF00u);
  EXPECT_EQ(bar_.GetPaneBackground(3), face);
  EXPECT_EQ(bar_.GetPaneBackground(-1), face);
  ASSERT_TRUE(bar_.SetPanes(kIndicators, 2));
  EXPECT_EQ(bar_.GetPaneBackground(1), face) << "new panes start at the face";

  bar_.SetPaneText(0, u"Ready");
  bar_.SetPaneText(1, u"12 mm");
  bar_.ClearPaneTexts();
  EXPECT_EQ(bar_.GetPaneText(0), u"");
  EXPECT_EQ(bar_.GetPaneText(1), u"");
}

TEST_F(StatusBarExTest, EdgesFollowThePaneStyleAndColoursFillTheInside) {
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  constexpr COLORREF kPane = 0xC0FFC0;
  // SBPS_POPOUT gives the raised edge, light above and shadow below, when combined with
  // SBPS_NOBORDERS; alone it paints the same sunken edge as SBPS_NORMAL. With no borders the edge
  // pixels show the face, not the pane's own colour.
  struct Case {
    const char* name;
    uint32_t style;
    COLORREF topLeft, bottomRight;
  } const cases[] = {
      {"no borders", mfc::SBPS_NOBORDERS, face, face},
      {"pop out", mfc::SBPS_NOBORDERS | mfc::SBPS_POPOUT, light, shadow},
      {"normal", mfc::SBPS_NORMAL, shadow, 0xFFFFFF},
      {"pop out alone", mfc::SBPS_POPOUT, shadow, 0xFFFFFF},
      {"disabled", mfc::SBPS_DISABLED, shadow, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar_.SetPaneStyle(2, c.style);
    bar_.SetPaneBackground(2, kPane);
    PixelSurface surface(kBarW, kBarH);
    Render(surface);
    CRect item;
    bar_.GetItemRect(2, &item);
    // The right edge is expected in column item.right, one past the rectangle's inside, while the
    // bottom edge lies in row item.bottom - 1. The bottom-left corner belongs to the bottom edge,
    // and the top-right corner is not compared.
    const int l = item.left, t = item.top, r = item.right, b = item.bottom - 1;
    for (int y = t; y < b; ++y) EXPECT_EQ(surface.At(l, y), c.topLeft) << "left " << y;
    for (int x = l + 1; x < r; ++x) EXPECT_EQ(surface.At(x, t), c.topLeft) << "top " << x;
    for (int x = l; x < r; ++x) EXPECT_EQ(surface.At(x, b), c.bottomRight) << "bottom " << x;
    for (int y = t + 1; y <= b; ++y) EXPECT_EQ(surface.At(r, y), c.bottomRight) << "right " << y;
    for (int y = t + 1; y < item.bottom - 1; ++y)
      for (int x = l + 1; x < r - 1; ++x) ASSERT_EQ(surface.At(x, y), kPane) << x << "," << y;
  }
}

TEST_F(StatusBarExTest, TheSecondPaneIsRightAlignedAndDisabledTextIsGrey) {
  bar_.SetPaneBackground(0, 0xFFFFFF);
  bar_.SetPaneBackground(1, 0xFFFFFF);
  bar_.SetPaneText(0, u"Ready");
  bar_.SetPaneText(1, u"Length 12 mm");
  bar_.SetPaneStyle(0, mfc::SBPS_STRETCH | mfc::SBPS_DISABLED);
  PixelSurface surface(kBarW, kBarH);
  Render(surface);
  CRect pane0, pane1;
  bar_.GetItemRect(0, &pane0);
  bar_.GetItemRect(1, &pane1);
  // The box is shrunk by the one-pixel border, which would otherwise count as ink against the
  // white background.
  const CRect inner1(pane1.left + 1, pane1.top + 1, pane1.right - 1, pane1.bottom - 1);
  const CRect ink1 = surface.InkBox(inner1, 0xFFFFFF);
  ASSERT_FALSE(ink1.IsRectEmpty());
  const int width = testing::TextWidth(u"Length 12 mm", LogFontW{});
  EXPECT_GE(ink1.left, inner1.right - width - 1);
  EXPECT_LE(ink1.right, inner1.right);
  EXPECT_GE(ink1.right, inner1.right - 3);

  const CRect inner0(pane0.left + 1, pane0.top + 1, pane0.right - 1, pane0.bottom - 1);
  const CRect ink0 = surface.InkBox(inner0, 0xFFFFFF);
  ASSERT_FALSE(ink0.IsRectEmpty());
  EXPECT_LE(ink0.left, inner0.left + 2) << "left-aligned";
  // Smoothed glyph edges blend into the white, so the darkest pixel comes closest to the text
  // colour itself. Mid grey is 0x80; black text would bring the minimum down to about 0.
  int darkest = 255;
  for (int y = ink0.top; y < ink0.bottom; ++y)
    for (int x = ink0.left; x < ink0.right; ++x) darkest = std::min<int>(darkest, GetGValue(surface.At(x, y)));
  EXPECT_NEAR(darkest, 0x80, 2);
}

TEST_F(StatusBarExTest, TheGripIsTwelveLinesUnlessTheParentIsMaximised) {
  std::ostringstream script;
  // A line of size n starts at (W - n, H) and climbs one row per column. Its first pixel falls in
  // row H, below the bar, so n - 1 pixels remain: size 15 runs from (386, 21) to (399, 8). Sizes
  // 4, 8 and 12 are absent and leave gaps in the face colour.
  script << "import numpy as np\nW, H = " << kBarW << ", " << kBarH << "\n"
         << "img = np.zeros((H, W), dtype=int)\n"
         << "for colour, sizes in ((1, (15, 11, 7, 3)), (2, (14, 10, 6, 2, 13, 9, 5, 1))):\n"
         << "    for n in sizes:\n"
         << "        for k in range(n):\n"
         << "            x, y = W - n + k, H - k\n"
         << "            if 0 <= y < H: img[y, x] = colour\n"
         << "print(' '.join('%d,%d,%d' % (x, y, img[y, x]) for y in range(H - 15, H) for x in range(W - 15, W)))\n";
  const auto out = mirova::testing::RunPython(script.str());
  if (!out) GTEST_SKIP() << "needs Python with numpy";
  const COLORREF colours[] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT),
                              GetSysColor(COLOR_BTNSHADOW)};
  PixelSurface surface(kBarW, kBarH);
  Render(surface);
  std::istringstream cells(*out);
  std::string cell;
  int count = 0, lines = 0;
  while (cells >> cell) {
    int x, y, kind;
    ASSERT_EQ(std::sscanf(cell.c_str(), "%d,%d,%d", &x, &y, &kind), 3);
    EXPECT_EQ(surface.At(x, y), colours[kind]) << x << "," << y;
    ++count;
    lines += kind != 0 ? 1 : 0;
  }
  // Empty script output would pass the loop without comparing anything, hence the count of 15 * 15
  // cells. The variable lines counts coloured pixels, not grip lines: the script sets 32 highlight
  // and 52 shadow pixels, 84 in all.
  EXPECT_EQ(count, 225);
  EXPECT_GT(lines, 50);

  frame_.ShowWindow(mfc::SW_SHOWMAXIMIZED);
  // A fresh surface is needed because the first one still holds the painted grip.
  PixelSurface maximised(kBarW, kBarH);
  Render(maximised);
  EXPECT_TRUE(maximised.InkBox(CRect(kBarW - 15, kBarH - 15, kBarW, kBarH), GetSysColor(COLOR_BTNFACE)).IsRectEmpty());
}

}  // namespace
}  // namespace mirova::controls
