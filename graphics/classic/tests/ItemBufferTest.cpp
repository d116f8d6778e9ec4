// The item buffer without GL: its size for a viewport, including preferences
// edited to nothing, and its lookup on made-up pictures.
#include "graphics/classic/item_buffer.h"

#include <gtest/gtest.h>

namespace vellomar::graphics {
namespace {

TEST(ItemBufferTest, TheImageIsTheViewportReducedToTheTargetOrTheLargestSide) {
  struct Case {
    int32_t w, h, maxSize;
    double target;
    int32_t width, height;
  };
  const Case cases[] = {
      {1920, 1080, 800, 0.5, 800, 450},
      {400, 300, 800, 0.5, 200, 150},
      {1, 1, 800, 0.5, 1, 1},
      // Edited to nothing: no buffer at all.
      {400, 300, 0, 0.5, 0, 0},
      {400, 300, -5, 0.5, 0, 0},
      {400, 300, 800, 0.0, 0, 0},
      {400, 300, 800, -1.0, 0, 0},
      {0, 300, 800, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " max " << c.maxSize << " target " << c.target);
    const ItemBufferSize size = ComputeItemBufferSize(c.w, c.h, c.maxSize, c.target);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.IsValid(), c.width > 0);
  }
  EXPECT_NEAR(ComputeItemBufferSize(1920, 1080, 800, 0.5).scale, 800.0 / 1920.0, 1e-12);
}

class ItemBufferLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemBufferSize size;
    size.width = 10;
    size.height = 8;
    size.scale = 0.5;
    buffer.Resize(size);
    for (int64_t i = 0; i < buffer.capacity; ++i) buffer.pixels[static_cast<size_t>(i)] = 0xFF;
  }
  // Pixel (column, row from the bottom) gets the identifier, alpha as given.
  void Put(int column, int row, int32_t id, uint8_t alpha) {
    uint8_t* p = buffer.pixels.get() + (row * buffer.width + column) * 4;
    p[0] = id & 0xFF, p[1] = (id >> 8) & 0xFF, p[2] = (id >> 16) & 0xFF, p[3] = alpha;
  }
  ItemBuffer buffer;
};

TEST_F(ItemBufferLookupTest, TheWindowAroundThePointWithYFlippedAndAlphaIgnored) {
  // Viewport (8, 6) at scale 0.5 is pixel column 4, row 8 - 3 = 5 from the bottom.
  Put(5, 6, 427, 0);  // (171, 1, 0), diagonal neighbour
  EXPECT_TRUE(buffer.IsVisible(8, 6, 427, 1));
  EXPECT_FALSE(buffer.IsVisible(8, 6, 427, 0));  // not the pixel itself
  EXPECT_FALSE(buffer.IsVisible(8, 6, 428, 1));
  EXPECT_FALSE(buffer.IsVisible(8, 6, 427 + (1 << 16), 1));  // blue counts
  // The same pixel seen from the other side of the flip is elsewhere.
  EXPECT_FALSE(buffer.IsVisible(8, 16 - 6, 427, 1));
  Put(4, 5, 128, 77);
  EXPECT_TRUE(buffer.IsVisible(8, 6, 128, 0));
  EXPECT_TRUE(buffer.IsVisible(8.9, 6.9, 128, 0));  // rounds to the same pixel
  EXPECT_FALSE(buffer.IsVisible(9.1, 6, 128, 0));
}

TEST_F(ItemBufferLookupTest, PointsWithinThePadOfTheBorderAreNeverVisible) {
  for (int column = 0; column < buffer.width; ++column)
    for (int row = 0; row < buffer.height; ++row) Put(column, row, 200, 255);
  // With a pad of one, columns 1..8 and rows 1..6 of the 10 x 8 image.
  EXPECT_TRUE(buffer.IsVisible(2, 4, 200, 1));     // column 1, row 6
  EXPECT_FALSE(buffer.IsVisible(2, 2, 200, 1));    // row 7
  EXPECT_FALSE(buffer.IsVisible(0, 8, 200, 1));    // column 0
  EXPECT_FALSE(buffer.IsVisible(18, 8, 200, 1));   // column 9
  EXPECT_FALSE(buffer.IsVisible(8, 0, 200, 1));    // row 8: outside
  EXPECT_FALSE(buffer.IsVisible(8, 16, 200, 1));   // row 0
  EXPECT_TRUE(buffer.IsVisible(8, 16, 200, 0));
  // A negative pad counts as none; a pad wider than the image finds nothing.
  EXPECT_TRUE(buffer.IsVisible(8, 8, 200, -3));
  EXPECT_FALSE(buffer.IsVisible(8, 8, 200, 100));
  // No image: nothing to find.
  EXPECT_FALSE(ItemBuffer{}.IsVisible(8, 8, 200, 1));
}

TEST_F(ItemBufferLookupTest, TheBufferOnlyGrowsAndNewMemoryIsZero) {
  const uint8_t* before = buffer.pixels.get();
  buffer.Resize(ItemBufferSize{4, 4, 0.25});
  EXPECT_EQ(buffer.pixels.get(), before);
  EXPECT_EQ(buffer.capacity, 10 * 8 * 4);
  buffer.Resize(ItemBufferSize{20, 10, 1.0});
  EXPECT_EQ(buffer.capacity, 20 * 10 * 4);
  EXPECT_EQ(buffer.width, 20);
  EXPECT_EQ(buffer.pixels[799], 0);
}

}  // namespace
}  // namespace vellomar::graphics
