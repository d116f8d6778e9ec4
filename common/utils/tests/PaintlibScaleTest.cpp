/*
 * Checks an image scaler that makes each target pixel from a weighted mix of source pixels. The
 * first tests read its weight tables, in which a row covers a range of source pixels and its
 * whole-number weights add up to 256, so that flat colours keep their values. The later ones
 * resize whole images and compare pixels, sizes and results. They cover shrinking, enlarging,
 * extreme ratios, and the sizes and pixel types that are refused.
 */
#include "common/utils/image/paintlib_scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;

// Both bounds are inclusive, hence the + 1. The row may be shorter than the window: for 4 to 2,
// row 0 runs from 0 to 2 and has 3 weights in a window of 5.
std::vector<int32_t> RowWeights(const ContributionTable& table, int32_t row) {
  const int32_t count = table.right[row] - table.left[row] + 1;
  return {table.Weights(row), table.Weights(row) + count};
}

TEST(PaintlibScaleTest, WeightRowsOfTheParts) {
  struct Case {
    int32_t from, to, row;
    int32_t windowSize, left, right;
    std::vector<int32_t> weights;
  };
  const Case cases[] = {
      {4, 2, 0, 5, 0, 2, {128, 128, 0}},  // halving: 49, 49, 0 normalised
      {2, 4, 0, 3, 0, 1, {256, 0}},       // doubling: the nearest source pixel
      {2, 4, 3, 3, 0, 1, {0, 256}},
      {1, 5, 2, 3, 0, 0, {256}},          // a single source pixel
      {512, 1, 0, 657, 0, 511, {}},       // every weight truncates to 0: checked below
  };
  PaintlibScale scaler;
  for (const Case& c : cases) {
    const ContributionTable table = scaler.BuildTable(c.from, c.to);
    EXPECT_EQ(table.windowSize, c.windowSize);
    EXPECT_EQ(table.left[c.row], c.left);
    EXPECT_EQ(table.right[c.row], c.right);
    // An empty list means that the single weights are not spelled out, as for 512 to 1, where the
    // row has 512 of them; the next test checks their sum.
    if (!c.weights.empty()) {
      EXPECT_EQ(RowWeights(table, c.row), c.weights) << c.from << " -> " << c.to;
    }
  }
}

TEST(PaintlibScaleTest, EveryWeightRowAddsUpTo256) {
  PaintlibScale scaler;
  // For 4096 to 1 an even share of 256 is a sixteenth of a unit, so truncation alone would leave a
  // row of zeros and a black pixel.
  for (auto [from, to] : {std::pair{7, 3}, {3, 7}, {100, 9}, {9, 100}, {4096, 1}, {512, 1}, {1, 1}}) {
    const ContributionTable table = scaler.BuildTable(from, to);
    for (int32_t row = 0; row < to; ++row) {
      int32_t sum = 0;
      for (int32_t w : RowWeights(table, row)) sum += w;
      EXPECT_EQ(sum, 256) << from << " -> " << to << " row " << row;
      // The bounds pick source pixels, so a row at the edge must be cut to the source and still
      // add up to 256.
      EXPECT_GE(table.left[row], 0);
      EXPECT_LT(table.right[row], from);
    }
  }
}

TEST(PaintlibScaleTest, HalvingARowAveragesPairsWithRounding) {
  ImageRep image;
  image.Create(4, 1, ImageRep::kRGB);
  const uint8_t row[12] = {10, 0, 255, 13, 1, 0, 100, 50, 7, 201, 50, 8};
  std::memcpy(image.GetRow(0), row, sizeof row);
  // Each target pixel takes 128/256 of two neighbours, byte by byte: 255 and 0 give 127.5, stored
  // as 128, and 100 and 201 give 150.5, stored as 151.
  ASSERT_TRUE(image.Resize(2, 1));
  const uint8_t expected[6] = {12, 1, 128, 151, 50, 8};  // (10+13)/2 = 11.5 rounds up
  EXPECT_EQ(0, std::memcmp(image.GetRow(0), expected, 6));
}

TEST(PaintlibScaleTest, ExtremeShrinkingStillAveragesInsteadOfGoingBlack) {
  ImageRep image;
  image.Create(1024, 2, ImageRep::kRGB);
  for (int32_t x = 0; x < 1024; ++x) {
    image.SetPixelColor(x, 0, CColor(200, 100, 50, 255));
    image.SetPixelColor(x, 1, CColor(x % 2 ? 255 : 0, 0, 0, 255));
  }
  // The height stays at 2, so the flat row and the alternating row are not mixed.
  ASSERT_TRUE(image.Resize(2, 2));
  EXPECT_EQ(image.GetPixelColor(0, 0), CColor(200, 100, 50, 255));
  // The true mean is 127.5, but hundreds of source pixels share 256 units, so the weights are
  // coarse and may favour odd or even columns; hence the wide tolerance.
  EXPECT_NEAR(image.GetPixelColor(1, 1).GetRed(), 128, 24);  // alternating 0 and 255
}

TEST(PaintlibScaleTest, UniformImagesStayUniform) {
  struct Case {
    int32_t width, height, newWidth, newHeight, type;
  };
  const Case cases[] = {
      {5, 7, 13, 2, ImageRep::kRGBA}, {64, 64, 17, 17, ImageRep::kRGB}, {3, 3, 3, 40, ImageRep::kRGBA},
      {9, 1, 1, 1, ImageRep::kRGB},   {1, 1, 31, 5, ImageRep::kRGBA},
  };
  for (const Case& c : cases) {
    ImageRep image;
    image.Create(c.width, c.height, c.type);
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) image.SetPixelColor(x, y, CColor(201, 7, 99, 130));
    }
    ASSERT_TRUE(image.Resize(c.newWidth, c.newHeight));
    ASSERT_EQ(image.GetWidth(), c.newWidth);
    ASSERT_EQ(image.GetHeight(), c.newHeight);
    // An RGB image stores no alpha, so the 130 written above reads back as 255.
    const CColor expected(201, 7, 99, c.type == ImageRep::kRGBA ? 130 : 255);
    for (int32_t y = 0; y < c.newHeight; ++y) {
      // Exact equality needs full weight rows: with a sum of 255 instead of 256, a 201 would come
      // out near 200.2.
      for (int32_t x = 0; x < c.newWidth; ++x) ASSERT_EQ(image.GetPixelColor(x, y), expected) << x << "," << y;
    }
  }
}

TEST(PaintlibScaleTest, ResizeRules) {
  ImageRep image;
  image.Create(4, 4, ImageRep::kRGB);
  const uint8_t* before = image.GetPixels();
  EXPECT_TRUE(image.Resize(4, 4));
  // Asking for the present size succeeds and keeps the same pixel buffer.
  EXPECT_EQ(image.GetPixels(), before);

  ImageRep grey;
  grey.Create(4, 4, ImageRep::kGrey);
  // A grey image is refused and left as it was, whereas the zero width below leaves the image
  // invalid.
  EXPECT_FALSE(grey.Resize(2, 2));
  EXPECT_EQ(grey.GetWidth(), 4);

  EXPECT_FALSE(image.Resize(0, 4));
  EXPECT_FALSE(image.IsValid());
}

TEST(PaintlibScaleTest, ScaleByAndResizeToFit) {
  struct Case {
    int32_t width, height;
    bool fit;  // ResizeToFit into (a, b), else ScaleBy(a)
    double a, b;
    bool result;
    int32_t newWidth, newHeight;
  };
  const Case cases[] = {
      {400, 200, true, 100, 100, true, 100, 50},
      {200, 400, true, 100, 100, true, 50, 100},
      {10, 10, true, 0, 100, false, 10, 10},
      {10, 10, false, 1.0005, 0, true, 10, 10},
      {10, 10, false, -1, 0, false, 10, 10},
      {10, 10, false, 0.55, 0, true, 5, 5},
      {10, 10, false, 0, 0, false, 0, 0},
      {10, 10, false, 1e12, 0, false, 10, 10},  // a size no image can have
  };
  // Fitting 400 by 200 into 100 by 100 takes the smaller factor, 100/400 = 0.25, and gives 100 by
  // 50. Scaling 10 by 0.55 gives 5.5, which is cut to 5.
  for (const Case& c : cases) {
    ImageRep image;
    image.Create(c.width, c.height, ImageRep::kRGBA);
    const bool result = c.fit ? image.ResizeToFit(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b))
                              : image.ScaleBy(c.a);
    // A false result leaves the size alone for a negative or huge factor, but factor 0 also
    // returns false and ends at 0 by 0, so result and size are checked separately.
    EXPECT_EQ(result, c.result) << c.a;
    EXPECT_EQ(image.GetWidth(), c.newWidth) << c.a;
    EXPECT_EQ(image.GetHeight(), c.newHeight) << c.a;
  }
}

}  // namespace
}  // namespace mirova::imageutils
