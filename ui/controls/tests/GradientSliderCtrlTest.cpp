/*
 * Checks the gradient sliders by their pixels, their geometry and the messages they send. The
 * fixture owns a recording backend and a parent window that logs scroll messages; each test
 * creates sliders as children of it, then either renders the full paint round or calls a single
 * drawing step on an in-memory surface. Expected gradients and blended colours come from small
 * Python programs that repeat the arithmetic independently, so those tests need an interpreter.
 * The remaining expectations are worked out from the channel and thumb rectangles. System colours
 * are shared by the whole process and are reset around each test.
 */
#include "ui/controls/gradient_slider_ctrl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "common/utils/dpi_scale.h"
#include "testsupport/TestSupport.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::controls {
namespace {

using mfc::CRect;
using testing::PixelSurface;

// A colour that the sliders are not given to draw, so a pixel that still has it was left
// untouched.
constexpr COLORREF kBackground = 0x123456;

// The gradient arithmetic, independently: each input line is a gradient
// "g from to horizontal lo hi" or a multi-stop gradient "m horizontal lo hi
// stop…" over the axis span [lo, hi); each output line is the colour at
// every axis position from lo − 2 to hi + 2 (−1 where nothing is painted),
// with the later fills over the earlier ones as the bands are drawn.
const char* const kGradientModel = R"(
import struct, sys
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
def comps(c): return [c & 255, (c >> 8) & 255, (c >> 16) & 255]
def gradient(fills, frm, to, horizontal, lo, hi):
    n = hi - lo
    if n <= 0: return
    a, b = comps(frm), comps(to)
    d = [b[k] - a[k] for k in range(3)]
    steps = min(max(abs(x) for x in d), n)
    if steps == 0: steps = 1
    inc = [f32(f32(x) / f32(steps)) for x in d]
    for i in range(steps + 1):
        begin, end = i * n // steps, (i + 1) * n // steps
        c = [(a[k] + int(f32(f32(i) * inc[k]))) & 255 for k in range(3)]
        colour = c[0] | c[1] << 8 | c[2] << 16
        if horizontal:
            s, e = lo + begin, lo + end
            if s > hi: continue
            fills.append((s, min(e, hi) + 1, colour))
        else:
            s, e = hi - end, hi - begin
            fills.append((s, min(e, hi) + 1, colour))
def multi(fills, stops, horizontal, lo, hi):
    k = len(stops) - 1
    segment = -(-(hi - lo) // k)
    start = lo
    for i in range(k):
        end = hi - 1 if i == k - 1 else start + segment
        gradient(fills, stops[i], stops[i + 1], horizontal, start, end)
        start = end + 1
for line in sys.stdin:
    w = line.split()
    fills = []
    if w[0] == 'g':
        frm, to, horizontal, lo, hi = int(w[1]), int(w[2]), w[3] == '1', int(w[4]), int(w[5])
        gradient(fills, frm, to, horizontal, lo, hi)
    else:
        horizontal, lo, hi = w[1] == '1', int(w[2]), int(w[3])
        multi(fills, [int(x) for x in w[4:]], horizontal, lo, hi)
    row = {}
    for s, e, c in fills:
        for p in range(s, e): row[p] = c
    print(' '.join(str(row.get(p, -1)) for p in range(lo - 2, hi + 2)))
)";

struct GradientCase {
  const char* name;
  bool multi;
  bool horizontal;
  int lo, hi;  // along the axis; across, the band is 10 … 30
  std::vector<COLORREF> colours;  // from, to; or the stops
};

// Each line of the model's answer for the cases, in order.
std::vector<std::vector<int64_t>> ModelRows(const std::vector<GradientCase>& cases) {
  std::ostringstream input;
  for (const GradientCase& c : cases) {
    // The two line formats differ in order: a plain gradient has its colours first, while a
    // multi-stop one has them last because their number varies.
    if (c.multi) {
      input << "m " << c.horizontal << ' ' << c.lo << ' ' << c.hi;
      for (COLORREF stop : c.colours) input << ' ' << stop;
    } else {
      input << "g " << c.colours[0] << ' ' << c.colours[1] << ' ' << c.horizontal << ' ' << c.lo << ' ' << c.hi;
    }
    input << '\n';
  }
  const auto output = mirova::testing::RunPython(kGradientModel, input.str());
  std::vector<std::vector<int64_t>> rows;
  // If Python did not run, the empty result fails the caller's check on the number of rows before
  // a row is used.
  if (!output) return rows;
  std::istringstream lines(*output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    rows.emplace_back();
    // The values are 64 bits wide and signed so that −1, for an unpainted position, cannot be
    // confused with a colour.
    for (int64_t v; values >> v;) rows.back().push_back(v);
  }
  return rows;
}

// A parent that notes the scroll messages its sliders send.
class SliderParent : public mfc::CWnd {
 public:
  struct Scroll {
    uint32_t message;
    uint32_t code;
    mfc::HWND from;
  };
  std::vector<Scroll> scrolls;
  // Scroll messages are recorded and end here, while the others go on to the base class. The low
  // word of wParam is the scroll code, and lParam carries the handle of the control that sent the
  // message.
  mfc::LRESULT WindowProc(uint32_t message, mfc::WPARAM wParam, mfc::LPARAM lParam) override {
    if (message == mfc::WM_HSCROLL || message == mfc::WM_VSCROLL) {
      scrolls.push_back({message, mfc::LOWORD(wParam), reinterpret_cast<mfc::HWND>(lParam)});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class GradientSliderTest : public ::testing::Test {
 protected:
  // Starts from the default colours, since sliders take colours from the system table and one test
  // changes that table.
  void SetUp() override {
    ResetSysColors();
    ASSERT_TRUE(parent_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 500, 300), nullptr, 0));
  }
  void TearDown() override { ResetSysColors(); }
  template <class Slider>
  void Make(Slider& slider, uint32_t style, const CRect& rect) {
    ASSERT_TRUE(slider.Create(mfc::WS_CHILD | mfc::WS_VISIBLE | style, rect, &parent_, 40));
  }
  // The whole custom-draw round, as the widget paints it.
  static void Render(mfc::CSliderCtrl& slider, PixelSurface& surface) {
    // Paint goes through the background, channel, ticks and thumb, with the slider's own drawing
    // in place of the standard one where it has any. Tests of a single part call DrawChannel,
    // DrawThumb or DrawTics directly.
    mfc::CDC dc = surface.Dc(&slider);
    slider.Paint(&dc);
  }

  // Declared before parent_, so it is constructed first and outlives the parent window.
  mfc::RecordingBackend backend_;
  SliderParent parent_;
};

TEST_F(GradientSliderTest, GradientsMatchTheModelBandForBand) {
  const COLORREF amber = 0x12BCF4;
  // The lengths choose different branches of the model. Black to white needs 255 steps: 100 pixels
  // cut them to 100, while 300 pixels leave all 255. Equal colours would give 0 steps, which is
  // raised to 1 to avoid a division by zero. Four stops over 200 pixels make segments of 200 / 3
  // rounded up, or 67, which start at 10, 78 and 146; the last one ends at 209 to stay inside the
  // span.
  const std::vector<GradientCase> cases = {
      {"black to white over 100", false, true, 10, 110, {0x000000, 0xFFFFFF}},
      {"black to white over 300", false, true, 10, 310, {0x000000, 0xFFFFFF}},
      {"fewer pixels than steps", false, true, 10, 60, {0x302010, 0x10F080}},
      {"equal colours", false, true, 10, 110, {0x3366CC, 0x3366CC}},
      {"vertical, from the bottom", false, false, 10, 110, {0x0000FF, 0xFF0000}},
      {"four stops over 200", true, true, 10, 210, {0xFFFFFF, amber, 0x0000FF, 0xFFFFFF}},
      {"three stops stacked", true, false, 10, 110, {0xFFFFFF, 0x00FF00, 0x000000}},
  };
  const auto rows = ModelRows(cases);
  ASSERT_EQ(rows.size(), cases.size()) << "python3 did not run the model";
  // No window is created for this slider; the drawing gets its context, rectangle and colours as
  // arguments.
  CGradientSliderCtrl slider;
  for (size_t i = 0; i < cases.size(); ++i) {
    const GradientCase& c = cases[i];
    PixelSurface surface(340, 140, kBackground);
    DrawContext dc(surface.Cairo());
    const CRect rect = c.horizontal ? CRect(c.lo, 10, c.hi, 30) : CRect(10, c.lo, 30, c.hi);
    if (c.multi)
      slider.DrawMultiGradient(dc, rect, c.colours);
    else
      slider.DrawGradient(dc, rect, c.colours[0], c.colours[1], c.horizontal);
    std::vector<int64_t> seen;
    // Reads two positions beyond each end because the bands overrun the span. A gradient has one
    // band more than it has steps, and horizontally that extra band begins at hi itself and paints
    // one pixel there.
    for (int p = c.lo - 2; p < c.hi + 2; ++p) {
      // 20 is the middle of the band, which covers 10 to 30 across the axis.
      const COLORREF pixel = c.horizontal ? surface.At(p, 20) : surface.At(20, p);
      seen.push_back(pixel == kBackground ? -1 : static_cast<int64_t>(pixel));
    }
    EXPECT_EQ(seen, rows[i]) << c.name;
  }
}

TEST_F(GradientSliderTest, PlainTrackbarLookGivesWayToTheCustomDrawing) {
  Trackbar plain;
  Make(plain, mfc::TBS_ENABLESELRANGE, CRect(0, 0, 200, 40));
  plain.SetRange(0, 10);
  // The maximum puts the thumb at the far right, so it does not cover the channel pixels read near
  // the left end.
  plain.SetPos(10);
  CRect channel, thumb;
  plain.GetChannelRect(&channel);
  plain.GetThumbRect(&thumb);
  {
    PixelSurface surface(200, 40, kBackground);
    Render(plain, surface);
    EXPECT_EQ(surface.At(0, 0), GetSysColor(COLOR_BTNFACE)) << "the background";
    EXPECT_EQ(surface.At(channel.left, channel.top + 3), GetSysColor(COLOR_BTNSHADOW)) << "a sunken channel";
    EXPECT_EQ(surface.At(channel.left + 3, channel.top + 3), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(surface.At(thumb.left, thumb.top + 3), GetSysColor(COLOR_BTNHIGHLIGHT)) << "a raised thumb";
    EXPECT_EQ(surface.At(thumb.right - 1, thumb.top + 3), GetSysColor(COLOR_3DDKSHADOW));
    // Ticks stand at the thumb's centre for their value, so the one for the minimum lies half a
    // thumb length in from the channel's left end.
    EXPECT_EQ(surface.At(channel.left + mfc::CSliderCtrl::kThumbLength / 2, thumb.bottom + Trackbar::kTicGap),
              GetSysColor(COLOR_BTNTEXT))
        << "the tick mark of the minimum";
  }
  // Has the same style, rectangle, range and position as the plain trackbar, so the channel and
  // thumb rectangles measured there are used again.
  CGradientSliderCtrl gradient;
  Make(gradient, mfc::TBS_ENABLESELRANGE, CRect(0, 0, 200, 40));
  gradient.SetRange(0, 10);
  gradient.SetPos(10);
  gradient.SetChannelColor(0x00FF00);
  PixelSurface surface(200, 40, kBackground);
  Render(gradient, surface);
  EXPECT_EQ(surface.At(channel.left + 3, channel.top + 3), 0x00FF00u) << "the channel is the slider's own";
  EXPECT_EQ(surface.At(channel.left + 5, thumb.bottom + Trackbar::kTicGap), GetSysColor(COLOR_BTNTEXT))
      << "the base's tick marks stay the platform's";
  EXPECT_EQ(surface.At(thumb.left, thumb.top + 3), GetSysColor(COLOR_BTNHIGHLIGHT)) << "so does its thumb";
}

TEST_F(GradientSliderTest, DarkColourIsTheRoundedMidpointOfShadowAndDarkShadow) {
  // Each byte is a + ((b − a + 1) >> 1), so a half rounds upwards whichever colour is the lighter:
  // 0x00 with 0xFF and 0xFF with 0x00 both give 0x80, and 0x7F with 0x80 gives 0x80. The first
  // pair has no half to round and gives 0x60.
  const std::pair<COLORREF, COLORREF> pairs[] = {
      {0x808080, 0x404040}, {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x102030, 0x0A0B0C}, {0x7F7F7F, 0x808080}};
  std::ostringstream input;
  for (const auto& [s, d] : pairs) input << s << ' ' << d << '\n';
  const auto output = mirova::testing::RunPython(R"(
import sys
for line in sys.stdin:
    s, d = (int(x) for x in line.split())
    print(sum(((a + ((b - a + 1) >> 1)) & 255) << k for k, a, b in
              ((k, (s >> k) & 255, (d >> k) & 255) for k in (0, 8, 16))))
)", input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream expected(*output);
  for (const auto& [s, d] : pairs) {
    // Both colours must be set before the slider is constructed, because its blended colour and
    // pen are read straight after that.
    SetSysColor(COLOR_BTNSHADOW, s);
    SetSysColor(COLOR_3DDKSHADOW, d);
    CGradientSliderCtrl slider;
    COLORREF want = 0;
    expected >> want;
    EXPECT_EQ(slider.m_clrDark, want) << std::hex << s << " " << d;
    EXPECT_EQ(slider.m_penDark.color, want);
  }
}

TEST_F(GradientSliderTest, ChannelBorderTrimAndSelectionBand) {
  CGradientSliderCtrl slider;
  Make(slider, mfc::TBS_ENABLESELRANGE, CRect(0, 0, 300, 40));
  // The range 0 to 0 is the special case in which the channel keeps its full height; the next
  // block shows the other one.
  slider.SetRange(0, 0);
  slider.SetChannelColor(0x00FF00);
  const CRect r(10, 10, 110, 30);
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  {
    PixelSurface surface(140, 50, kBackground);
    DrawContext dc(surface.Cairo());
    EXPECT_EQ(slider.DrawChannel(dc, r, true), mfc::CDRF_SKIPDEFAULT);
    // From the left, the border is shadow at L and dark at L + 1; from the top, shadow at T − 1
    // and dark at T. From the right it is highlight at R − 1 and face at R − 2; from the bottom,
    // highlight at B and face at B − 1. The frame thus reaches one row above the rectangle and
    // onto row B, but not onto column R. The lower left corner belongs to the shadow.
    const struct {
      int x, y;
      COLORREF colour;
    } pixels[] = {{L, T + 3, slider.m_clrShadow},     {L + 3, T - 1, slider.m_clrShadow}, {L, B, slider.m_clrShadow},
                  {L + 1, T + 3, slider.m_clrDark},    {L + 3, T, slider.m_clrDark},
                  {R - 1, T + 3, slider.m_clrHighlight}, {L + 3, B, slider.m_clrHighlight},
                  {R - 2, T + 3, slider.m_clrFace},    {L + 3, B - 1, slider.m_clrFace},
                  {L + 5, T + 5, 0x00FF00},            {R, T + 5, kBackground},            {L + 3, T - 2, kBackground}};
    for (const auto& p : pixels) EXPECT_EQ(surface.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
  slider.SetRange(0, 7);
  // With L = 10 the selected part runs from 10 + 14 to 10 + 71. Two pixels are left free at either
  // end, so the band covers x from 26 up to, but not including, 79.
  slider.SetSelection(1, 5);
  slider.SetSelectionColor(0xFF00FF);
  {
    PixelSurface surface(140, 50, kBackground);
    DrawContext dc(surface.Cairo());
    slider.DrawChannel(dc, r, true);
    EXPECT_EQ(surface.At(L + 3, T), slider.m_clrShadow) << "a range other than 0/0 loses a pixel at the top";
    EXPECT_EQ(surface.At(L + 3, B - 1), slider.m_clrHighlight) << "and one at the bottom";
    // n = 100: 1·100/7 → 14, 5·100/7 → 71.
    EXPECT_EQ(surface.BoxOf({0, 0, 140, 50}, [](COLORREF c) { return c == 0xFF00FF; }),
              CRect(L + 14 + 2, T + 2, L + 71 - 2, B - 1));
  }
  {
    PixelSurface surface(140, 50, kBackground);
    DrawContext dc(surface.Cairo());
    // Without this the selection band would still be set when the thin channel is drawn.
    slider.ClearSel();
    slider.DrawChannel(dc, CRect(L, T, R, T + 5), true);  // 3 pixels once trimmed
    EXPECT_EQ(surface.At(L + 5, T + 2), kBackground) << "a thin channel gets only its border";
    EXPECT_EQ(surface.At(L, T + 2), slider.m_clrShadow);
  }
}

TEST_F(GradientSliderTest, ToolbarBandAndThumbFollowTheChannelHeight) {
  struct Case {
    int windowHeight;
    int channelHeight;  // the trackbar's own
    CRect channel, thumb;
  };
  // The resulting channel is 9 high in each case. In the third it starts at 6 rather than 3,
  // because the 16 rows of the trackbar's own channel leave (16 − 9) / 2 = 3 rows above the band.
  // The thumb reaches two rows past the channel on both sides, which makes it 13 high.
  const Case cases[] = {
      {15, 9, CRect(8, 3, 192, 12), CRect(8, 1, 19, 14)},   // too thin for the band; thumb already fits
      {16, 10, CRect(8, 3, 192, 12), CRect(8, 1, 19, 14)},  // band of 9; thumb 14 > 13 is cut
      {22, 16, CRect(8, 6, 192, 15), CRect(8, 4, 19, 17)},  // band centred; thumb 13 tall from the candidate
  };
  for (const Case& c : cases) {
    CGradientSliderCtrl slider;
    Make(slider, mfc::TBS_ENABLESELRANGE, CRect(0, 0, 200, c.windowHeight));
    CRect own;
    // The qualified call bypasses the slider's own version and returns the rectangle of the plain
    // trackbar.
    slider.Trackbar::GetChannelRect(&own);
    // The expected rectangles hold only for this starting height, so the test stops here if the
    // trackbar's layout differs.
    ASSERT_EQ(own.Height(), c.channelHeight);
    slider.m_bToolBarStyle = true;
    CRect channel, thumb;
    slider.GetChannelRect(&channel);
    slider.GetThumbRect(&thumb);
    EXPECT_EQ(channel, c.channel) << c.channelHeight;
    EXPECT_EQ(thumb, c.thumb) << c.channelHeight;
  }
}

TEST_F(GradientSliderTest, ThumbBarSidesWithThePositionAgainstHalfTheRangeWithoutTheMinimum) {
  struct Case {
    uint32_t style;
    int min, max, pos;
    bool leading;  // left, or top when vertical
  };
  // The position is compared with half the length of the range, and the minimum is not added. For
  // 360 to 1200 the limit is (1200 − 360) / 2 = 420, so 419 puts the bar on the leading side and
  // 420 on the other, although both lie in the lower half of the range. For 0 to 100 the limit is
  // 50.
  const Case cases[] = {{0, 360, 1200, 419, true}, {0, 360, 1200, 420, false}, {0, 0, 100, 49, true},
                        {0, 0, 100, 50, false},    {mfc::TBS_VERT, 0, 100, 10, true},
                        {mfc::TBS_VERT, 0, 100, 90, false}};
  for (const Case& c : cases) {
    CTimeSliderCtrl slider;  // a thumb width of 5
    const bool vertical = c.style == mfc::TBS_VERT;
    Make(slider, c.style, vertical ? CRect(0, 0, 30, 200) : CRect(0, 0, 200, 30));
    slider.SetRange(c.min, c.max);
    slider.SetPos(c.pos);
    PixelSurface surface(220, 220, kBackground);
    DrawContext dc(surface.Cairo());
    EXPECT_EQ(slider.DrawThumb(dc), mfc::CDRF_SKIPDEFAULT);
    CRect r;
    slider.GetThumbRect(&r);
    // The bar is 5 pixels thick and lies against one edge of the thumb rectangle. A horizontal
    // slider's bar also takes one row below the thumb. A vertical slider's bar is 6 rows high,
    // either from the top or ending one row above the thumb's bottom.
    CRect bar = r;
    if (!vertical)
      (c.leading ? bar.right = r.left + 5 : bar.left = r.right - 5), bar.bottom += 1;
    else if (c.leading)
      bar.bottom = r.top + 5 + 1;
    else
      bar.top = r.bottom - 2 - 5, bar.bottom = r.bottom - 2 + 1;
    // The box of everything that was painted equals the bar, so DrawThumb has drawn nothing beside
    // it.
    EXPECT_EQ(surface.InkBox({0, 0, 220, 220}, kBackground), bar) << c.min << "-" << c.max << " at " << c.pos;
    EXPECT_EQ(surface.At(bar.left + 2, bar.top + 2), slider.m_clrFace);
  }
  CGradientSliderCtrl plain;
  PixelSurface surface(20, 20, kBackground);
  DrawContext dc(surface.Cairo());
  EXPECT_EQ(plain.DrawThumb(dc), 0) << "without a thumb width the trackbar draws its own";
}

TEST_F(GradientSliderTest, DisabledChannelIsFlatUnlessTheGradientIsKept) {
  CDateSliderCtrl slider;
  Make(slider, mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, CRect(0, 0, 300, 40));
  slider.InitDateSlider(365, 100, true);
  // Empty labels keep text out of the picture.
  slider.SetFontAndLabels(u"", u"");
  slider.EnableWindow(false);
  CRect channel;
  slider.GetChannelRect(&channel);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  {
    PixelSurface surface(300, 40, kBackground);
    Render(slider, surface);
    // The face colour both near the left end and in the middle means that no gradient was drawn.
    EXPECT_EQ(surface.At(channel.left + 3, channel.top + 5), face);
    EXPECT_EQ(surface.At((channel.left + channel.right) / 2, channel.top + 5), face);
  }
  slider.m_bGradientWhenDisabled = true;
  {
    PixelSurface surface(300, 40, kBackground);
    Render(slider, surface);
    const COLORREF first = surface.At(channel.left + 2, channel.top + 5);
    EXPECT_EQ(GetRValue(first), 0xFF) << "near the first stop, white";
    // Blue gets some room because the sample lies a little way into the channel, where the
    // gradient may already have moved off white.
    EXPECT_GT(GetBValue(first), 0xF0);
    EXPECT_NE(surface.At((channel.left + channel.right) / 2, channel.top + 5), face) << "the stops still show";
  }
}

// The label row of a date slider 300 wide: channel 8 … 292, thumb 11 wide.
TEST_F(GradientSliderTest, DateLabelsSitAtTheThumbCentresOfEvenSteps) {
  CDateSliderCtrl slider;
  Make(slider, mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, CRect(0, 0, 300, 40));
  CRect c, thumb;
  slider.GetChannelRect(&c);
  slider.GetThumbRect(&thumb);
  const int tw = thumb.Width();
  // Must agree with where the slider puts its label row, five pixels below the channel.
  const int top = c.bottom + 5;
  auto inkIn = [&](PixelSurface& surface, int left, int right) {
    return surface.InkBox({left, top, right, top + 10}, 0xFFFFFF);
  };
  struct Case {
    const char16_t* labels;
    std::vector<bool> inked;
  };
  // An empty entry between two commas keeps its slot, so in "A,,B" the B stands at the third
  // position and the second stays blank.
  const Case cases[] = {
      {u"J,F,M,A,M,J,J,A,S,O,N,D", std::vector<bool>(12, true)},
      {u"A,,B", {true, false, true}},
      {u"", {}},
      {u"Solo", {true}},  // one label: the whole travel as its step
  };
  for (const Case& k : cases) {
    slider.SetFontAndLabels(u"", k.labels);
    PixelSurface surface(300, 40);
    DrawContext dc(surface.Cairo());
    EXPECT_EQ(slider.DrawTics(dc), mfc::CDRF_SKIPDEFAULT);
    const int n = static_cast<int>(SplitLabels(k.labels).size());
    // The thumb's centre travels 284 − 11 = 273 pixels. Twelve labels have eleven gaps, so the
    // step is 273 / 11 = 24, rounded down. A single label has no gap to divide by and takes the
    // whole travel.
    const int step = n > 1 ? (c.Width() - tw) / (n - 1) : c.Width() - tw;
    if (k.inked.empty()) {
      EXPECT_EQ(inkIn(surface, 0, 300), CRect()) << "nothing for an empty list";
    }
    for (size_t i = 0; i < k.inked.size(); ++i) {
      // The first slot starts at the thumb's centre for the minimum, 8 + 5 = 13, and each later
      // one a full step further.
      const int left = c.left + (tw >> 1) + static_cast<int>(i) * step;
      const CRect ink = inkIn(surface, left, left + step);
      EXPECT_EQ(!ink.IsRectEmpty(), k.inked[i]) << i;
      if (k.inked[i]) {
        EXPECT_LE(ink.left, left + 3) << "label " << i << " starts at its slot";
      }
    }
    if (!k.inked.empty()) {
      // Ink to the left of the first slot would mean that labels are centred on their positions
      // instead of starting there.
      EXPECT_EQ(inkIn(surface, 0, c.left + (tw >> 1)), CRect()) << "nothing before the first slot";
    }
  }
}

TEST_F(GradientSliderTest, TimeLabelsTakeTheirThirds) {
  CTimeSliderCtrl slider;
  Make(slider, mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, CRect(0, 0, 308, 40));
  slider.InitTimeSlider(u"12:00");
  slider.SetLeftLabel(u"6:00");
  slider.SetRightLabel(u"20:00");
  // The list holds one entry although three labels have been set. After InitTimeSlider alone it is
  // {2}, as the test of the initialisers shows, so a later setter replaces the tick instead of
  // adding one.
  EXPECT_EQ(slider.GetTics(), (std::vector<int>{3})) << "each label setter leaves its own tick";
  CRect c;
  slider.GetChannelRect(&c);  // 8 … 300: thirds of 97
  // The channel is 292 wide, so a third is 97 and the middle is 8 + 146 = 154.
  const int third = c.Width() / 3, mid = c.left + (c.Width() >> 1), top = c.bottom + 5;
  PixelSurface surface(308, 40);
  DrawContext dc(surface.Cairo());
  slider.DrawTics(dc);
  const CRect left = surface.InkBox({0, top, c.left + third, top + 10}, 0xFFFFFF);
  const CRect middle = surface.InkBox({c.left + third, top, c.right - third, top + 10}, 0xFFFFFF);
  const CRect right = surface.InkBox({c.right - third, top, 308, top + 10}, 0xFFFFFF);
  // The left label starts at the channel's left end, the middle one is centred on the channel, and
  // the right one ends at the channel's right end without passing it.
  EXPECT_LE(left.left, c.left + 2);
  EXPECT_NEAR((middle.left + middle.right) / 2, mid, 2);
  EXPECT_GE(right.right, c.right - 2);
  EXPECT_LE(right.right, c.right);

  slider.ClearLabels();
  PixelSurface cleared(308, 40);
  DrawContext dc2(cleared.Cairo());
  slider.DrawTics(dc2);
  // The whole surface is searched, so this also shows that DrawTics paints nothing but labels.
  EXPECT_EQ(cleared.InkBox({0, 0, 308, 40}, 0xFFFFFF), CRect());
}

// A label shows whole where its cell is smaller than its text: lower than
// the font's text (the row of ScaleForDpi(10)) or, on a narrow slider,
// narrower than a clock time.
TEST_F(GradientSliderTest, TimeLabelsShowWholeWhereTheirCellsAreSmaller) {
  // The ink of a label drawn alone, uncut, in the labels' font.
  auto inkSize = [](const utils::mirova_ustring& label) {
    PixelSurface surface(300, 60);
    DrawContext dc(surface.Cairo());
    // Has to stay the same as the font the slider uses for its labels, since ink sizes are
    // compared exactly.
    LogFontW font;
    font.lfFaceName = u"Arial";
    font.lfHeight = utils::ScaleForDpi(12);
    font.lfWeight = FW_NORMAL;
    dc.SelectFont(font);
    CRect place(10, 10, 290, 50);
    // DT_NOCLIP and a roomy rectangle make sure that the reference itself is not cut.
    dc.DrawText(label, &place, DT_LEFT | DT_NOCLIP);
    return surface.InkBox({0, 0, 300, 60}, 0xFFFFFF).Size();
  };
  struct Case {
    int width;
    const char16_t* left;
    const char16_t* middle;
    const char16_t* right;
  };
  const Case cases[] = {
      {308, u"04:37 AM", u"Noon", u"07:28 PM"},  // thirds of 97: only the row is too low
      {100, u"04:37 AM", u"", u""},              // thirds of 28
      {100, u"", u"Noon or so", u""},
      {100, u"", u"", u"07:28 PM"},
  };
  for (const Case& k : cases) {
    CTimeSliderCtrl slider;
    Make(slider, mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, CRect(0, 0, k.width, 60));
    slider.InitTimeSlider(k.middle);
    slider.SetLeftLabel(k.left);
    slider.SetRightLabel(k.right);
    CRect c;
    slider.GetChannelRect(&c);
    const int third = c.Width() / 3;
    PixelSurface surface(k.width, 60);
    DrawContext dc(surface.Cairo());
    slider.DrawTics(dc);
    const struct {
      const char16_t* label;
      CRect part;
    } parts[] = {{k.left, {0, 0, c.left + third, 60}},
                 {k.middle, {c.left + third, 0, c.right - third, 60}},
                 {k.right, {c.right - third, 0, k.width, 60}}};
    // A slider 100 wide has a channel of 84 and thirds of 28, while one 308 wide has thirds of 97,
    // so 50 tells the two apart.
    const bool narrow = third < 50;
    for (const auto& part : parts) {
      if (*part.label == u'\0') continue;
      // A narrow slider has one label, which may reach over the others' parts.
      const CRect ink = surface.InkBox(narrow ? CRect(0, 0, k.width, 60) : part.part, 0xFFFFFF);
      // A label cut at any side would leave a smaller ink box than the same text drawn freely.
      EXPECT_EQ(ink.Size(), inkSize(part.label)) << utils::mirova_ustring(part.label).ToUtf8() << " in " << k.width;
      EXPECT_GE(ink.left, c.left - 1);
      EXPECT_LE(ink.right, c.right + 1);
    }
  }
}

// On a slider too narrow for all its labels, the labels drawn keep apart:
// months are thinned from January on, and the time's middle label gives way
// to the two ends.
TEST_F(GradientSliderTest, LabelsTooManyForTheirSliderLeaveSomeOutRatherThanRunTogether) {
  // The ink runs of the label row, left to right; a blank column parts two.
  auto inkRuns = [](const PixelSurface& surface, int top, int bottom) {
    // Each run is a half-open range of columns: first is inked, and second is the column after the
    // last inked one.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < surface.Width(); ++x) {
      bool ink = false;
      for (int y = top; y < bottom && !ink; ++y) ink = surface.At(x, y) != 0xFFFFFF;
      if (!ink) continue;
      // The column directly follows the previous run, so it extends that run.
      if (!runs.empty() && runs.back().second == x) {
        runs.back().second = x + 1;
      } else {
        runs.emplace_back(x, x + 1);
      }
    }
    return runs;
  };
  // Runs closer than this belong to one label ("04:37 AM" has a space).
  auto gaps = [](const std::vector<std::pair<int, int>>& runs, int within) {
    std::vector<int> apart;
    for (size_t i = 1; i < runs.size(); ++i) {
      // Counts the blank columns between two runs: runs of 10 to 14 and 17 to 20 are 3 apart.
      const int gap = runs[i].first - runs[i - 1].second;
      if (gap > within) apart.push_back(gap);
    }
    return apart;
  };

  struct Case {
    int width;
    size_t labelsSeen;
  };
  // At 130 wide the channel is 114 and the step (114 − 11) / 11 = 9, too little for a letter and a
  // clear space, so every second month is drawn. At 300 the step is 24 and all twelve fit.
  for (const Case& k : {Case{300, 12}, Case{130, 6}}) {
    CDateSliderCtrl slider;
    Make(slider, mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, CRect(0, 0, k.width, 40));
    slider.SetFontAndLabels(u"", u"J,F,M,A,M,J,J,A,S,O,N,D");
    CRect c;
    slider.GetChannelRect(&c);
    PixelSurface surface(k.width, 40);
    DrawContext dc(surface.Cairo());
    slider.DrawTics(dc);
    const auto runs = inkRuns(surface, c.bottom + 5, c.bottom + 20);
    // The month labels are single letters, so one run stands for one label.
    EXPECT_EQ(runs.size(), k.labelsSeen) << "at " << k.width;
    // A limit of 0 lets every gap through, so each pair of neighbouring letters is checked.
    for (int gap : gaps(runs, 0)) EXPECT_GE(gap, 3) << "at " << k.width;
  }

  CTimeSliderCtrl slider;
  Make(slider, mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS, CRect(0, 0, 130, 40));
  slider.InitTimeSlider(u"Noon");
  slider.SetLeftLabel(u"04:37 AM");
  slider.SetRightLabel(u"07:28 PM");
  CRect c;
  slider.GetChannelRect(&c);
  PixelSurface surface(130, 40);
  DrawContext dc(surface.Cairo());
  slider.DrawTics(dc);
  const auto runs = inkRuns(surface, c.bottom + 5, c.bottom + 20);
  ASSERT_FALSE(runs.empty());
  // Gaps of up to 5 columns occur inside a label, between its letters or at its space. Exactly one
  // wider gap therefore means two labels, with the middle one left out.
  const std::vector<int> apart = gaps(runs, 5);
  ASSERT_EQ(apart.size(), 1u) << "the two ends alone, apart";
  EXPECT_GE(apart[0], 4);
  EXPECT_LE(runs.front().first, c.left + 2);
  EXPECT_GE(runs.back().second, c.right - 2);
}

TEST_F(GradientSliderTest, ClickMovesToThePointerAndTellsTheParentEndScroll) {
  // The pointer is taken as the thumb's centre, so travel starts at 8 + 5 = 13 and a click at 100
  // counts as 87 of 173. A click at 8 would come out negative and one at 199 above 100; both are
  // brought back into the range. In the 27-pixel slider the travel is 0, and the position must not
  // be computed from it at all.
  struct Case {
    uint32_t style;
    CRect rect;
    int click;  // along the axis
    int expected;
  };
  // A 200-pixel slider: channel 8 … 192, thumb 11: denominator 173.
  const Case cases[] = {
      {0, CRect(0, 0, 200, 30), 100, 50},       // 100·87/173 = 50.3
      {0, CRect(0, 0, 200, 30), 8, 0},          // before the travel: kept in range
      {0, CRect(0, 0, 200, 30), 199, 100},
      {0, CRect(0, 0, 27, 30), 12, 30},         // channel 11 = thumb 11: the position stays
      {mfc::TBS_VERT, CRect(0, 0, 30, 200), 60, 27},  // 100·47/173 = 27.2
  };
  for (const Case& c : cases) {
    CGradientSliderCtrl slider;
    Make(slider, c.style, c.rect);
    // A start other than either end of the range lets the case without travel show that the
    // position really stayed.
    slider.SetPos(30);
    // The parent is shared by all cases, so messages from earlier sliders are dropped first.
    parent_.scrolls.clear();
    const mfc::CPoint at = c.style == mfc::TBS_VERT ? mfc::CPoint(10, c.click) : mfc::CPoint(c.click, 10);
    backend_.InjectMouse(slider.m_hWnd, mfc::WM_LBUTTONDOWN, at, mfc::MK_LBUTTON);
    EXPECT_EQ(slider.GetPos(), c.expected) << c.click;
    ASSERT_FALSE(parent_.scrolls.empty());
    EXPECT_EQ(parent_.scrolls[0].message, mfc::WM_HSCROLL) << "horizontal also for a vertical slider";
    EXPECT_EQ(parent_.scrolls[0].code, mfc::SB_ENDSCROLL);
    EXPECT_EQ(parent_.scrolls[0].from, slider.m_hWnd);
    // Completes the click, so that the press does not stay open when this slider is destroyed and
    // the next one is made.
    backend_.InjectMouse(slider.m_hWnd, mfc::WM_LBUTTONUP, at, 0);
  }
}

TEST_F(GradientSliderTest, InitialisersSetRangesPagesAndStops) {
  CDateSliderCtrl date;
  Make(date, mfc::TBS_ENABLESELRANGE, CRect(0, 0, 300, 40));
  date.InitDateSlider(365, 172, false);
  // Days count from 1, so the range ends at the number of days itself.
  EXPECT_EQ(date.GetRangeMin(), 1);
  EXPECT_EQ(date.GetRangeMax(), 365);
  EXPECT_EQ(date.GetPos(), 172);
  EXPECT_EQ(date.GetPageSize(), 30);
  EXPECT_EQ(date.m_colorStops, (std::vector<COLORREF>{0xFFFFFF, 0x12BCF4, 0x0000FF, 0xFFFFFF}));
  EXPECT_EQ(date.m_nThumbWidth, 5);
  CTimeSliderCtrl time;
  Make(time, mfc::TBS_ENABLESELRANGE, CRect(0, 0, 300, 40));
  time.InitTimeSlider(u"Noon");
  EXPECT_EQ(time.GetLineSize(), 5);
  EXPECT_EQ(time.GetPageSize(), 60);
  EXPECT_EQ(time.m_strMiddleLabel, u"Noon");
  EXPECT_EQ(time.m_colorStops, (std::vector<COLORREF>{0xFFFFFF, 0xD5B78F, 0xFF7361, 0x000000}));
  // Only the middle label has been set so far, and it leaves the single tick 2.
  EXPECT_EQ(time.GetTics(), (std::vector<int>{2}));
  // The counter's value depends on how often it was used earlier in the process, so only the
  // difference between two successive calls can be checked.
  const int first = date.GetThumbText().ToInt();
  EXPECT_EQ(time.GetThumbText().ToInt(), first + 1) << "one counter for all sliders, one more on every call";
}

}  // namespace
}  // namespace mirova::controls
