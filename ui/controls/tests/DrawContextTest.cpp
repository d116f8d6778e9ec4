/*
 * Checks drawing contexts by the pixels they leave on small in-memory surfaces. Each test builds a
 * surface, wraps its Cairo context in a device context, draws, and then reads the surface back as
 * an exact set of pixels or as the bounding box of what differs from the background. Line,
 * rectangle and focus-frame results are compared with hand-worked coordinates. Text results are
 * compared with widths measured by the test helper or with a second drawing, so that no font
 * metric is written down as a number. A surface made without a colour counts as white.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "ui/controls/draw/btn_mem_dc.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/controls/tests/ControlPixels.h"

namespace mirova::controls {
namespace {

using mfc::CRect;
using testing::PixelSurface;

// COLORREF keeps red in its lowest byte and blue in its third, so 0x0000FF is red and 0xFF0000 is
// blue.
constexpr COLORREF kPen = 0x0000FF;  // red

// Matches the exact colour, so a pixel that antialiasing had blended with the background would be
// missing from the set and fail the comparison.
std::set<std::pair<int, int>> PenPixels(const PixelSurface& s) {
  std::set<std::pair<int, int>> pixels;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.At(x, y) == kPen) pixels.emplace(x, y);
  return pixels;
}

TEST(DrawContextTest, LinesLeaveOutTheirLastPixel) {
  // Each straight line is drawn in both directions because the pixel left out belongs to the end
  // point, not to the right or lower side: 2 to 6 covers x = 2…5, while 6 to 2 covers 6…3. A
  // diagonal has one pixel per step, and a line of no length has none.
  struct Case {
    int x0, y0, x1, y1;
    std::set<std::pair<int, int>> pixels;
  } const cases[] = {
      {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
      {6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
      {4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}}},
      {4, 4, 4, 1, {{4, 4}, {4, 3}, {4, 2}}},
      {1, 5, 4, 2, {{1, 5}, {2, 4}, {3, 3}}},
      {3, 3, 3, 3, {}},
  };
  for (const Case& c : cases) {
    // A fresh surface for each case keeps the pixels of earlier lines out of the set.
    PixelSurface surface(10, 10);
    DrawContext dc(surface.Cairo());
    dc.SetPenColor(kPen);
    dc.MoveTo(c.x0, c.y0);
    dc.LineTo(c.x1, c.y1);
    EXPECT_EQ(PenPixels(surface), c.pixels) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

TEST(DrawContextTest, RectanglesAndTheOriginFollowTheIntegerRules) {
  PixelSurface surface(10, 10);
  DrawContext dc(surface.Cairo());
  // The origin is subtracted from logical coordinates: (3, 2) becomes (1, 1) and (5, 4) becomes
  // (3, 3). Right and bottom are exclusive, which leaves two by two pixels.
  dc.SetWindowOrg(2, 1);
  dc.FillSolidRect(CRect(3, 2, 5, 4), kPen);  // device (1, 1)–(3, 3)
  EXPECT_EQ(PenPixels(surface), (std::set<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
}

TEST(DrawContextTest, FocusRectInvertsEveryOtherEdgePixelAndUndoesItself) {
  constexpr COLORREF kFace = 0x3060C0;
  // Subtracting from 0xFFFFFF inverts each byte without a borrow between them: 0x3060C0 gives
  // 0xCF9F3F.
  constexpr COLORREF kInverted = 0xFFFFFF - kFace;
  PixelSurface surface(12, 10, kFace);
  const CRect frame(1, 2, 9, 8);
  {
    DrawContext dc(surface.Cairo());
    dc.DrawFocusRect(frame);
  }
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x) {
      // Right and bottom lie outside the rectangle, so the last edge column is 8 and the last edge
      // row is 7. Of the edge, only pixels with an even x + y change: (2, 2) is inverted and the
      // corner (1, 2), with the sum 3, is not.
      const bool edge = frame.PtInRect({x, y}) &&
                        (x == frame.left || x == frame.right - 1 || y == frame.top || y == frame.bottom - 1);
      EXPECT_EQ(surface.At(x, y), edge && (x + y) % 2 == 0 ? kInverted : kFace) << x << "," << y;
    }
  // The same frame on the same surface inverts the same pixels back, so nothing differs from kFace
  // any more. This is what lets a focus frame be removed by drawing it again.
  DrawContext again(surface.Cairo());
  again.DrawFocusRect(frame);
  EXPECT_TRUE(surface.InkBox(CRect(0, 0, 12, 10), kFace).IsRectEmpty());
}

TEST(DrawContextTest, TextIsPlacedByItsPangoExtents) {
  const utils::mirova_ustring text = u"Wide text";
  const LogFontW font;
  const int width = testing::TextWidth(text, font);
  const CRect area(10, 5, 210, 45);
  struct Case {
    uint32_t format;
    int left;  // where the logical box starts
    bool vertical;
  } const cases[] = {
      {DT_LEFT | DT_SINGLELINE, area.left, false},
      {DT_CENTER | DT_SINGLELINE, area.left + (area.Width() - width) / 2, false},
      {DT_RIGHT | DT_SINGLELINE, area.right - width, false},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, area.left + (area.Width() - width) / 2, true},
  };
  for (const Case& c : cases) {
    PixelSurface surface(220, 50);
    DrawContext dc(surface.Cairo());
    dc.SetTextColor(0);
    dc.SetBkMode(TRANSPARENT);
    CRect box = area;
    // The returned text height is needed below to work out where a vertically centred line begins.
    const int height = dc.DrawText(text, &box, c.format);
    const CRect ink = surface.InkBox(CRect(0, 0, 220, 50), 0xFFFFFF);
    ASSERT_FALSE(ink.IsRectEmpty());
    // The expected position is that of the logical box, and glyph ink may reach slightly past it,
    // hence one pixel of tolerance on either side.
    EXPECT_GE(ink.left, c.left - 1) << c.format;
    EXPECT_LE(ink.right, c.left + width + 1) << c.format;
    // The two limits above would also hold for a mere scrap of ink, so this asks for at least a
    // good part of the text.
    EXPECT_GT(ink.Width(), width / 2) << c.format;
    const int top = c.vertical ? area.top + (area.Height() - height) / 2 : area.top;
    EXPECT_GE(ink.top, top) << c.format;
    EXPECT_LE(ink.bottom, top + height) << c.format;
  }
}

TEST(DrawContextTest, MeasuringSetsTheBoxAndPrefixesUnderline) {
  PixelSurface surface(200, 60);
  DrawContext dc(surface.Cairo());
  // Starts as an empty box at (5, 7), so its size afterwards comes from the measurement alone
  // while its left edge must stay where it was.
  CRect measured(5, 7, 5, 7);
  const int height = dc.DrawText(u"&Save", &measured, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(measured.left, 5);
  EXPECT_EQ(measured.Height(), height);
  EXPECT_EQ(measured.Width(), testing::TextWidth(u"Save", dc.GetFont()));
  CRect doubled, literal;
  dc.DrawText(u"a&&b", &doubled, DT_SINGLELINE | DT_CALCRECT);
  // With DT_NOPREFIX the ampersand is an ordinary character, so this measures the very text that
  // "a&&b" should show.
  dc.DrawText(u"a&b", &literal, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(doubled.Width(), literal.Width()) << "\"&&\" is one \"&\"";
  EXPECT_TRUE(surface.InkBox(CRect(0, 0, 200, 60), 0xFFFFFF).IsRectEmpty()) << "measuring draws nothing";

  // The marked letter gets an underline below the plain word's ink.
  auto inkOf = [](const utils::mirova_ustring& text, uint32_t format) {
    PixelSurface s(200, 40);
    DrawContext d(s.Cairo());
    d.SetBkMode(TRANSPARENT);
    CRect r(0, 0, 200, 40);
    d.DrawText(text, &r, format);
    return s.InkBox(r, 0xFFFFFF);
  };
  const CRect plain = inkOf(u"Save", DT_SINGLELINE);
  const CRect marked = inkOf(u"&Save", DT_SINGLELINE);
  EXPECT_GT(marked.bottom, plain.bottom);
  // Without prefix handling the "&" is drawn as a glyph of its own and makes the word wider.
  EXPECT_GT(inkOf(u"&Save", DT_SINGLELINE | DT_NOPREFIX).Width(), marked.Width()) << "the mark shows";
}

TEST(DrawContextTest, DisabledTextIsEmbossedDownRight) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const CRect all(0, 0, 200, 40);
  const CRect area(10, 5, 190, 35);
  PixelSurface plain(200, 40, face);
  {
    // The plain drawing gives the ink box that the embossed one is measured against.
    DrawContext dc(plain.Cairo());
    dc.SetBkMode(TRANSPARENT);
    CRect r = area;
    dc.DrawText(u"Disabled", &r, DT_SINGLELINE);
  }
  const CRect ink = plain.InkBox(all, face);
  ASSERT_FALSE(ink.IsRectEmpty());

  PixelSurface surface(200, 40, face);
  DrawContext dc(surface.Cairo());
  dc.DrawDisabledText(u"Disabled", area, DT_SINGLELINE);
  // The embossing consists of two copies one pixel apart, so the box keeps its left and top and
  // grows by one at the right and bottom.
  EXPECT_EQ(surface.InkBox(all, face), CRect(ink.left, ink.top, ink.right + 1, ink.bottom + 1));
  EXPECT_FALSE(surface.BoxOf(all, [](COLORREF c) { return c == 0xFFFFFF; }).IsRectEmpty()) << "highlight shows";
  EXPECT_FALSE(surface.BoxOf(all, [](COLORREF c) { return c == 0x808080; }).IsRectEmpty()) << "shadow shows";
  // The shadow's red byte is 0x80, or 128, so the shadow itself passes the "< 128" test and only
  // something darker would be found.
  EXPECT_TRUE(surface.BoxOf(all, [](COLORREF c) { return GetRValue(c) < 128; }).IsRectEmpty())
      << "nothing darker than the shadow colour";
}

TEST(DrawContextTest, MemoryContextCopiesItsClipBoxOnlyAndPrintingDrawsStraight) {
  constexpr COLORREF kBlue = 0xFF0000;
  for (const bool printing : {false, true}) {
    PixelSurface surface(40, 30, kBlue);
    mfc::CDC target(nullptr, CRect(10, 10, 30, 20));
    target.SetCairoContext(surface.Cairo());
    target.SetPrinting(printing);
    {
      // The inner block ends the memory context's life before the surface is read, so that its
      // copy back to the target has been made.
      CBtnMemDC memory(&target);
      EXPECT_EQ(memory.IsOffScreen(), !printing);
      memory->FillSolidRect(CRect(0, 0, 40, 30), kPen);
    }
    const CRect red = surface.BoxOf(CRect(0, 0, 40, 30), [](COLORREF c) { return c == kPen; });
    // Off screen, only the clip box (10, 10)–(30, 20) reaches the target although the fill was
    // larger. When printing, the fill goes straight to the target and covers the whole surface.
    EXPECT_EQ(red, printing ? CRect(0, 0, 40, 30) : CRect(10, 10, 30, 20));
  }
}

}  // namespace
}  // namespace mirova::controls

namespace mirova::controls {
namespace {

TEST(DrawContextTest, FontRecordsResolveThroughFontconfig) {
  // "Arial" is an alias of Liberation Sans: the same metrics, unlike DejaVu's.
  LogFontW arial;
  arial.lfFaceName = u"Arial";
  // Copied from the first record so that only the face name differs, and a difference in width can
  // come from nothing else.
  LogFontW liberation = arial;
  liberation.lfFaceName = u"Liberation Sans";
  LogFontW dejavu = arial;
  dejavu.lfFaceName = u"DejaVu Sans";
  const utils::mirova_ustring text = u"Resolved through fontconfig";
  EXPECT_EQ(testing::TextWidth(text, arial), testing::TextWidth(text, liberation));
  EXPECT_NE(testing::TextWidth(text, arial), testing::TextWidth(text, dejavu));
  LogFontW bold = arial;
  bold.lfWeight = FW_BOLD;
  EXPECT_GT(testing::TextWidth(text, bold), testing::TextWidth(text, arial));
}

}  // namespace
}  // namespace mirova::controls
