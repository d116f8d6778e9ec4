/*
 * Measures and draws text through TextRenderer and examines the image handed to a recording sink.
 * The first three tests need no font: they check image geometry, line breaks and the pixel buffer
 * on their own. The others measure a text first and derive the expected image size from that, so
 * they do not depend on exact glyph widths. Draws share a surface that the renderer keeps between
 * calls, which one test looks at directly.
 */
#include "common/utils/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using mirova::utils::IntRect;
using mirova::utils::mirova_ustring;
using TextRenderer::FontDescription;

// Holds on to what a draw delivered so that a test can examine it after the call. If calls is
// still 0, no image came; a later image replaces an earlier one.
struct CollectingSink : QdFontUtils::TextToImageCallback {
  int calls = 0;
  int32_t width = 0, height = 0, bitsPerPixel = 0, bytesPerRow = 0;
  double scale = 0;
  std::vector<uint8_t> pixels;

  void OnImage(int32_t w, int32_t h, const uint8_t* data, int32_t bpp, int32_t stride, double s) override {
    ++calls;
    width = w;
    height = h;
    bitsPerPixel = bpp;
    bytesPerRow = stride;
    scale = s;
    // Copied because the renderer reuses its surface for the next text. Whole rows are taken,
    // padding included, so At can step by bytesPerRow.
    pixels.assign(data, data + static_cast<size_t>(stride) * h);
  }

  // Blue byte of a pixel; text is black on white, so every channel agrees.
  uint8_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * bytesPerRow + x * 4]; }

  // The ends x1 and y1 are exclusive, and the area must lie within the image. Faint smoothing at
  // glyph edges stays at 128 or above and does not count as ink.
  bool HasInk(int32_t x0, int32_t x1, int32_t y0, int32_t y1) const {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        if (At(x, y) < 128) return true;
    return false;
  }
};

FontDescription Font(int32_t height, bool italic = false) {
  FontDescription font;
  font.faceName = "DejaVu Sans";
  font.italic = italic;
  font.height = height;
  return font;
}

class TextRendererTest : public ::testing::Test {
 protected:
  // A surface left over from one test would otherwise set the row length that the next one sees.
  void TearDown() override { TextRenderer::ReleaseCache(); }
};

TEST(TextImageGeometryTest, RoundsWidensAndCapsTheImage) {
  struct Case {
    int32_t measuredWidth, measuredHeight;
    bool italic;
    int32_t alignment;
    int32_t width, height;
    double factor;
    IntRect rect;
  };
  // Widths round up to a multiple of 4, so 61 becomes 64. The slanted image is 76 wide, 15 more
  // than measured, and with alignment 2 those 15 appear as left = -15. For 5000 x 100 the factor
  // is 2048 / 5000 = 0.4096, and the height 40.96 is cut to 40. The rectangle keeps the unreduced
  // size in each case.
  const Case cases[] = {
      {61, 20, false, 0, 64, 20, 1.0, {0, 0, 61, 20}},
      {64, 20, false, 0, 64, 20, 1.0, {0, 0, 64, 20}},
      {61, 20, true, 0, 76, 20, 1.0, {0, 0, 61, 20}},
      // Right-aligned italics report the widening on the left.
      {61, 20, true, 2, 76, 20, 1.0, {-15, 0, 61, 20}},
      {61, 20, true, 1, 76, 20, 1.0, {0, 0, 61, 20}},
      // Reduced so that the longer side is the cap.
      {5000, 100, false, 0, 2048, 40, 0.4096, {0, 0, 5000, 100}},
      {100, 5000, false, 0, 40, 2048, 0.4096, {0, 0, 100, 5000}},
      {2048, 2048, false, 0, 2048, 2048, 1.0, {0, 0, 2048, 2048}},
      // Nothing measured stays nothing, even in italics.
      {0, 20, true, 0, 0, 0, 1.0, {0, 0, 0, 20}},
      {0, 0, false, 0, 0, 0, 1.0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.measuredWidth) + "x" + std::to_string(c.measuredHeight));
    const auto g = TextRenderer::ComputeImageGeometry(c.measuredWidth, c.measuredHeight, c.italic, 20, c.alignment);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_DOUBLE_EQ(g.factor, c.factor);
    EXPECT_EQ(g.rect.left, c.rect.left);
    EXPECT_EQ(g.rect.right, c.rect.right);
    EXPECT_EQ(g.rect.bottom, c.rect.bottom);
  }
  // Sinks get the scale this way round, full size over drawn size: 5000 / 2048 is 2.44140625,
  // which a double holds exactly.
  EXPECT_DOUBLE_EQ(1.0 / TextRenderer::ComputeImageGeometry(5000, 100, false, 20, 0).factor, 2.44140625);
}

TEST(TextImageGeometryTest, NormalizesEveryLineBreakToCarriageReturnLineFeed) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  // A backslash followed by the letter n counts as a line break, just like a real LF. An existing
  // CR LF must not gain a second CR. Of two backslashes before an n, the first stays and the
  // second forms the break. A backslash at the end and a lone CR pass through unchanged.
  const Case cases[] = {
      {u"one\\ntwo", u"one\r\ntwo"},  {u"one\r\ntwo", u"one\r\ntwo"}, {u"one\ntwo", u"one\r\ntwo"},
      {u"a\n\nb", u"a\r\n\r\nb"},     {u"a\\", u"a\\"},               {u"lone\rcr", u"lone\rcr"},
      {u"\\\\n", u"\\\r\n"},          {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextRenderer::NormalizeLineBreaks(mirova_ustring(c.text)), mirova_ustring(c.expected));
  }
}

TEST(TextPixelBufferTest, FailedGrowthKeepsTheOldBlock) {
  // Static, so that the allocator below can read it without a capture while the test switches it.
  static bool fail = false;
  TextRenderer::PixelBuffer buffer(
      [](size_t bytes) -> uint8_t* { return fail ? nullptr : TextRenderer::PixelBuffer::AllocateBytes(bytes); });
  ASSERT_TRUE(buffer.Reserve(16));
  uint8_t* block = buffer.Data();
  std::memset(block, 7, 16);

  // A larger block has to be obtained before the old one is given up; otherwise a failed Reserve
  // would lose the memory the buffer already had.
  fail = true;
  EXPECT_FALSE(buffer.Reserve(64));
  EXPECT_EQ(buffer.Capacity(), 16u);
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_TRUE(buffer.Reserve(16));  // within the capacity nothing is allocated

  // The same request now succeeds, so a failure leaves nothing behind that blocks a later attempt.
  fail = false;
  EXPECT_TRUE(buffer.Reserve(64));
  EXPECT_EQ(buffer.Capacity(), 64u);
}

TEST_F(TextRendererTest, NonPositiveHeightFailsEverything) {
  for (int32_t height : {0, -12}) {
    // Filled beforehand to show that a failed measurement resets right and bottom to 0. The
    // metrics array further down is treated the other way: its first entry must keep its -1.
    IntRect rect(1, 2, 3, 4);
    EXPECT_FALSE(TextRenderer::MeasureText(u"Text", 0, Font(height), rect));
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    CollectingSink sink;
    EXPECT_FALSE(TextRenderer::DrawTextToBitmap(u"Text", 0, Font(height), sink));
    EXPECT_EQ(sink.calls, 0);
    double metrics[3] = {-1, -1, -1};
    EXPECT_FALSE(TextRenderer::GetFontMetrics(Font(height), metrics));
    EXPECT_EQ(metrics[0], -1);
  }
}

TEST_F(TextRendererTest, EmptyTextDrawsNothing) {
  // The second text is a backslash and an n, so it is a line break with nothing around it. It has
  // height but no width, and that counts as empty.
  for (const char16_t* text : {u"", u"\\n"}) {
    for (bool italic : {false, true}) {
      IntRect rect;
      EXPECT_FALSE(TextRenderer::MeasureText(text, 0, Font(20, italic), rect));
      EXPECT_EQ(rect.right - rect.left, 0);
      CollectingSink sink;
      EXPECT_FALSE(TextRenderer::DrawTextToBitmap(text, 0, Font(20, italic), sink));
      EXPECT_EQ(sink.calls, 0);
    }
  }
}

TEST_F(TextRendererTest, LineBreakFormsAllGiveTwoLines) {
  IntRect one;
  ASSERT_TRUE(TextRenderer::MeasureText(u"first", 0, Font(20), one));
  EXPECT_GT(one.right, 0);
  EXPECT_GE(one.bottom, 20);
  for (const char16_t* text : {u"first\\nsecond", u"first\r\nsecond", u"first\nsecond"}) {
    IntRect two;
    ASSERT_TRUE(TextRenderer::MeasureText(text, 0, Font(20), two));
    // Two lines take twice the height of one, give or take a pixel of rounding.
    EXPECT_NEAR(two.bottom, 2 * one.bottom, 1);
    CollectingSink sink;
    ASSERT_TRUE(TextRenderer::DrawTextToBitmap(text, 0, Font(20), sink));
    // Drawing has to use the same line breaks as measuring, or the image height would not match.
    EXPECT_EQ(sink.height, two.bottom);
    // Ink in both halves: the second line is drawn below the first.
    EXPECT_TRUE(sink.HasInk(0, sink.width, 0, sink.height / 2));
    EXPECT_TRUE(sink.HasInk(0, sink.width, sink.height / 2, sink.height));
  }
}

TEST_F(TextRendererTest, SinkGetsBlackTextOnWhiteAtTheMeasuredSize) {
  IntRect rect;
  ASSERT_TRUE(TextRenderer::MeasureText(u"Hello", 0, Font(24), rect));
  CollectingSink sink;
  ASSERT_TRUE(TextRenderer::DrawTextToBitmap(u"Hello", 0, Font(24), sink));
  EXPECT_EQ(sink.calls, 1);
  // Integer division rounds up to a multiple of 4: 61 gives 64 / 4 * 4 = 64, and 64 gives 67 / 4 *
  // 4 = 64 as well.
  EXPECT_EQ(sink.width, (rect.right + 3) / 4 * 4);
  EXPECT_EQ(sink.height, rect.bottom);
  EXPECT_EQ(sink.bitsPerPixel, 32);
  // Rows may be longer than the image is wide, because they belong to a surface that can be
  // larger.
  EXPECT_GE(sink.bytesPerRow, sink.width * 4);
  EXPECT_EQ(sink.scale, 1.0);
  // White in two opposite corners shows that the background is painted over the full image and not
  // just around the glyphs.
  EXPECT_EQ(sink.At(0, 0), 255);
  EXPECT_EQ(sink.At(sink.width - 1, sink.height - 1), 255);
  EXPECT_TRUE(sink.HasInk(0, sink.width, 0, sink.height));
  // Grey, not coloured: the three colour bytes of each pixel agree.
  for (int32_t y = 0; y < sink.height; ++y) {
    for (int32_t x = 0; x < sink.width; ++x) {
      const uint8_t* p = &sink.pixels[static_cast<size_t>(y) * sink.bytesPerRow + x * 4];
      // Subpixel smoothing would tint the glyph edges. At and HasInk read the blue byte alone, so
      // they rely on this.
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
    }
  }
}

TEST_F(TextRendererTest, ItalicImagesAreWider) {
  IntRect rect;
  ASSERT_TRUE(TextRenderer::MeasureText(u"Slanted", 2, Font(20, true), rect));
  EXPECT_LT(rect.left, 0);  // right-aligned: the widening shows on the left
  CollectingSink sink;
  ASSERT_TRUE(TextRenderer::DrawTextToBitmap(u"Slanted", 2, Font(20, true), sink));
  // Left is negative, so the difference already includes the widening and equals the image width
  // without further rounding.
  EXPECT_EQ(sink.width, rect.right - rect.left);
  EXPECT_EQ(sink.width % 4, 0);
}

TEST_F(TextRendererTest, LinesFollowTheAlignment) {
  struct Case {
    int32_t alignment;
    bool inkLeft, inkMiddle, inkRight;
  };
  const Case cases[] = {{0, true, false, false}, {2, false, false, true}, {1, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    CollectingSink sink;
    // The long first line fixes the image width, so the single dot below it has room to move with
    // the alignment.
    ASSERT_TRUE(TextRenderer::DrawTextToBitmap(u"MMMMMMMMMMMM\n.", c.alignment, Font(20), sink));
    // The short second line sits at the left, in the middle or at the right.
    const int32_t third = sink.width / 3;
    const int32_t top = sink.height / 2, bottom = sink.height;
    // The ranges share their borders, and the last one runs to the full width to take in columns
    // lost in the division by 3.
    EXPECT_EQ(sink.HasInk(0, third, top, bottom), c.inkLeft);
    EXPECT_EQ(sink.HasInk(third, 2 * third, top, bottom), c.inkMiddle);
    EXPECT_EQ(sink.HasInk(2 * third, sink.width, top, bottom), c.inkRight);
  }
}

TEST_F(TextRendererTest, LongTextIsReducedWhole) {
  const mirova_ustring text(400, u'W');
  IntRect rect;
  ASSERT_TRUE(TextRenderer::MeasureText(text, 0, Font(20), rect));
  ASSERT_GT(rect.right, 2048);
  // The reduction starts from the width already rounded up to a multiple of 4, so the same
  // rounding is needed here before the scale can be compared.
  const int32_t unscaled = (rect.right + 3) / 4 * 4;
  for (int32_t alignment : {0, 1, 2}) {
    SCOPED_TRACE(alignment);
    CollectingSink sink;
    ASSERT_TRUE(TextRenderer::DrawTextToBitmap(text, alignment, Font(20), sink));
    EXPECT_EQ(sink.width, 2048);
    // The cast cuts off the fraction, as the renderer does.
    EXPECT_EQ(sink.height, static_cast<int32_t>(rect.bottom * (2048.0 / unscaled)));
    EXPECT_DOUBLE_EQ(sink.scale, unscaled / 2048.0);
    // Whatever the alignment, the reduced text spans the image.
    EXPECT_TRUE(sink.HasInk(0, 64, 0, sink.height));
    EXPECT_TRUE(sink.HasInk(2048 - 64, 2048, 0, sink.height));
  }
}

TEST_F(TextRendererTest, ASmallTextAfterALargeOneUsesTheKeptSurface) {
  // Drawn first to leave a wide, inked surface behind for the small text.
  CollectingSink large;
  ASSERT_TRUE(TextRenderer::DrawTextToBitmap(u"A much longer line of text\nand another", 0, Font(30), large));
  CollectingSink small;
  ASSERT_TRUE(TextRenderer::DrawTextToBitmap(u"x", 0, Font(12), small));
  EXPECT_LT(small.width, large.width);
  EXPECT_EQ(small.bytesPerRow, large.bytesPerRow);  // rows of the kept, wider surface
  // The area handed over was repainted: no ink left over from the large text
  // away from the small glyph.
  EXPECT_EQ(small.At(small.width - 1, 0), 255);

  // Without the kept surface the next draw makes one to fit the small text, hence the shorter rows
  // below.
  TextRenderer::ReleaseCache();
  CollectingSink again;
  ASSERT_TRUE(TextRenderer::DrawTextToBitmap(u"x", 0, Font(12), again));
  // Both sizes must agree before the pixel loop, since At does not check its coordinates. Row
  // lengths differ, so the images are compared pixel by pixel and not as whole buffers.
  ASSERT_EQ(again.width, small.width);
  ASSERT_EQ(again.height, small.height);
  EXPECT_LT(again.bytesPerRow, large.bytesPerRow);
  // Same image from a fresh surface as from the kept one.
  for (int32_t y = 0; y < small.height; ++y)
    for (int32_t x = 0; x < small.width; ++x) ASSERT_EQ(again.At(x, y), small.At(x, y)) << x << "," << y;
}

TEST_F(TextRendererTest, FontMetricsDescribeTheCell) {
  double metrics[3] = {0, 0, 0};
  ASSERT_TRUE(TextRenderer::GetFontMetrics(Font(20), metrics));
  // The limits are wide because the exact figures depend on the installed font. The third entry
  // must lie strictly between the second and the sum of the first two, so it is positive even
  // where the second is 0.
  EXPECT_GT(metrics[0], 10);
  EXPECT_LT(metrics[0], 30);
  EXPECT_GE(metrics[1], 0);
  EXPECT_GT(metrics[2], metrics[1]);
  EXPECT_LT(metrics[2], metrics[0] + metrics[1]);
}

}  // namespace
