/*
 * Checks how a large image is rendered in pieces: the arithmetic for the tile grid, the margin and
 * the allocation limits, and the delegate that copies finished tiles into the caller's bitmap. The
 * delegate is driven by hand in the order its calls need: Begin, BeginTile for an image to fill,
 * EndTile to copy that image out, and End. A refused Begin or BeginTile shows as false or null.
 */
#include "viewer/view/tile_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "model/scenes/rendering_options.h"

using mirova::imageutils::ImageRep;

namespace {

TEST(TileRendererTest, TheGridCoversTheImageWithTheLastTilesCut) {
  struct Case {
    int width, height, maxTile, margin, columns, rows, inner, lastWidth, lastHeight;
  };
  // With no margin the inner tile is as wide as the largest tile, or as the image if that is
  // smaller. 300 = 4 × 64 + 44 gives 5 columns with a last one of 44, and 200 = 3 × 64 + 8 gives 4
  // rows with a last one of 8. A width of exactly 1024 gives one column, not a second empty one.
  const Case cases[] = {
      {1275, 1650, 1024, 0, 2, 2, 1024, 251, 626},
      {1024, 1024, 1024, 0, 1, 1, 1024, 1024, 1024},
      {300, 200, 64, 0, 5, 4, 64, 44, 8},
      {10, 10, 1024, 0, 1, 1, 10, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CTileRenderer tiles(nullptr, c.width, c.height, c.maxTile, c.maxTile, false, false, true);
    EXPECT_EQ(tiles.GetMargin(), c.margin);
    EXPECT_EQ(tiles.GetColumns(), c.columns);
    EXPECT_EQ(tiles.GetRows(), c.rows);
    EXPECT_EQ(tiles.GetInnerTileWidth(), c.inner);
    EXPECT_EQ(tiles.GetTileWidth(c.columns - 1), c.lastWidth);
    EXPECT_EQ(tiles.GetTileHeight(c.rows - 1), c.lastHeight);
  }
}

TEST(TileRendererTest, TheMarginIsTheWidestLineEffectTimesTheOutputScale) {
  CRenderingOptions options;
  options.SetDrawSilhouettes(false);
  options.SetDrawDepthQue(false);
  options.SetDrawLineEnds(false);
  EXPECT_EQ(CTileRenderer::MarginFor(&options, 1.0), 1) << "at least one pixel";
  options.SetDrawSilhouettes(true);
  options.SetSilhouetteWidth(3);
  EXPECT_EQ(CTileRenderer::MarginFor(&options, 1.0), 3);
  EXPECT_EQ(CTileRenderer::MarginFor(&options, 2.0), 6);
  options.SetDrawLineEnds(true);
  options.SetLineEndWidth(7);
  // The widest effect counts, not the sum: 7 wins over 3 and the margin is not 10.
  EXPECT_EQ(CTileRenderer::MarginFor(&options, 1.0), 7);
  options.SetDrawDepthQue(true);
  options.SetDepthQueWidth(9);
  // 9 × 1.5 = 13.5 is cut to 13, not rounded up.
  EXPECT_EQ(CTileRenderer::MarginFor(&options, 1.5), 13);
}

TEST(TileRendererTest, CanAllocateCountsPixelsInSixtyFourBits) {
  CTileRenderer tiles(nullptr, 1, 1, 16, 16, false, false, true);
  struct Case {
    int width, height, kind;
    bool allowed;
  };
  // The limit depends on the kind. For kind 0 it lies between 18918² = 357,890,724 and 18919² =
  // 357,928,561 pixels. Kind 1 still allows 16384 × 16383 but refuses 16384², which is 2 to the
  // 28th. Kind 2 is refused even at 100 × 100.
  const Case cases[] = {
      {20000, 20000, 0, false},   {16384, 16384, 1, false}, {16384, 16383, 1, true},
      {65536, 65536, 1, false},  // wraps to 0 in 32 bits
      {65536, 65536, 7, false},   {100, 100, 2, false},     {100, 100, 7, true},
      {18918, 18918, 0, true},    {18919, 18919, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kind " << c.kind);
    EXPECT_EQ(tiles.CanAllocate(c.width, c.height, c.kind), c.allowed);
  }
}

TEST(TileRendererTest, ARefusedFormatFailsAtOnce) {
  CTileRenderer tiles(nullptr, 10, 10, 16, 16, false, false, true);
  // 10 × 10 pixels of 4 bytes fit, so a short buffer is not what makes the call fail.
  std::vector<uint8_t> data(400);
  EXPECT_FALSE(tiles.Render(4, data.data(), 0, 0x1909));
}

class BitmapTileDelegateTest : public ::testing::Test {
 protected:
  // A 4 × 3 image of 4-byte pixels, rows of 20 bytes.
  static constexpr int kWidth = 4;
  static constexpr int kHeight = 3;
  // The pixels take 16 bytes of a row, which leaves 4 bytes of padding that a copy must not write.
  static constexpr int kRowBytes = 20;
  // 0xEE marks bytes that nothing has written.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kRowBytes * kHeight, 0xEE);
};

TEST_F(BitmapTileDelegateTest, BadRowsAreRefused) {
  // A row needs at least 4 × 4 = 16 bytes, so 15 is one too few.
  for (int rowBytes : {0, -4, 15}) {
    SCOPED_TRACE(rowBytes);
    BitmapTileDelegate delegate(kWidth, kHeight, buffer.data(), 4, rowBytes);
    EXPECT_FALSE(delegate.Begin(nullptr, kWidth, kHeight, 1, 1, 1, false, true));
    // After a refused Begin the delegate must not hand out a tile either.
    EXPECT_EQ(delegate.BeginTile(nullptr, 0, 0, 1, 1, 0, 0), nullptr);
  }
  BitmapTileDelegate noBytes(kWidth, kHeight, buffer.data(), 0, kRowBytes);
  EXPECT_FALSE(noBytes.Begin(nullptr, kWidth, kHeight, 1, 1, 1, false, true));
}

TEST_F(BitmapTileDelegateTest, TilesLargerThanTheImageOrEmptyAreRefused) {
  BitmapTileDelegate delegate(kWidth, kHeight, buffer.data(), 4, kRowBytes);
  ASSERT_TRUE(delegate.Begin(nullptr, kWidth, kHeight, 1, 1, 1, false, true));
  EXPECT_EQ(delegate.BeginTile(nullptr, 0, 0, kWidth + 1, 1, 0, 0), nullptr);
  EXPECT_EQ(delegate.BeginTile(nullptr, 0, 0, 1, kHeight + 1, 0, 0), nullptr);
  EXPECT_EQ(delegate.BeginTile(nullptr, 0, 0, 0, 1, 0, 0), nullptr);
  delegate.End(nullptr);
}

TEST_F(BitmapTileDelegateTest, ATileLandsAtItsOriginFlippedSwappedAndMadeOpaque) {
  struct Case {
    const char* label;
    bool swap, opaque;
    // The bytes expected in the topmost row the tile covers. Swapping exchanges the first and
    // third byte and leaves alpha in place; opaque overwrites alpha with 255.
    uint8_t first[4];
  };
  // The tile's pixels as OpenGL reads them: R G B A = 10 20 30 40 in the
  // bottom row, 50 60 70 80 in the top row.
  const Case cases[] = {{"plain", false, false, {50, 60, 70, 80}},
                        {"swapped", true, false, {70, 60, 50, 80}},
                        {"opaque", false, true, {50, 60, 70, 255}},
                        {"both", true, true, {70, 60, 50, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Filled anew, or bytes from the previous case could pass for this one's.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    BitmapTileDelegate delegate(kWidth, kHeight, buffer.data(), 4, kRowBytes);
    ASSERT_TRUE(delegate.Begin(nullptr, kWidth, kHeight, 1, 1, 1, c.swap, c.opaque));
    ImageRep* tile = delegate.BeginTile(nullptr, 1.7f, 1.2f, 1.0f, 2.0f, 0, 0);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->GetWidth(), 1);
    ASSERT_EQ(tile->GetHeight(), 2);
    EXPECT_EQ(tile->GetRowBytes() % 4, 0);
    const uint8_t bottom[4] = {10, 20, 30, 40};
    const uint8_t top[4] = {50, 60, 70, 80};
    // Row 0 of a tile is its bottom row, while the bitmap starts at the top, so EndTile has to
    // reverse the rows.
    std::copy(bottom, bottom + 4, tile->GetRow(0));
    std::copy(top, top + 4, tile->GetRow(1));
    delegate.EndTile(nullptr, tile, 0, 0);
    delegate.End(nullptr);
    // Placed at (1, 1): the floor of the origin; the top row first.
    const uint8_t* at = buffer.data() + 1 * kRowBytes + 1 * 4;
    EXPECT_EQ(std::vector<uint8_t>(at, at + 4), std::vector<uint8_t>(c.first, c.first + 4));
    EXPECT_EQ(buffer[0], 0xEE) << "outside the tile";
    EXPECT_EQ(buffer[kRowBytes - 1], 0xEE) << "the row padding";
  }
}

}  // namespace
