/*
 * Exercises the geometric and compositing operations of ImageRep on images small enough to work
 * out by hand. Many pictures carry their own coordinates as colours, so an expected colour tells
 * which source pixel was read. The tests fix the conventions that callers depend on: bytes are
 * stored blue first, averages and blends drop their fraction, and some rectangles include their
 * far edge while others do not. Bad sizes, rectangles or pixel types are answered with false, a
 * null pointer or a zero colour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;

// Pixel (x, y) gets red x, green y, blue 7 and alpha 200.
void FillCoordinates(ImageRep& image, int32_t width, int32_t height, int32_t type) {
  // Coordinates must stay within 0 to 255 to fit a colour channel. For an RGB image the alpha 200
  // is not stored, and reading gives 255.
  image.Create(width, height, type);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) image.SetPixelColor(x, y, CColor(x, y, 7, 200));
  }
}

TEST(ImageOperationsTest, FillRectStoresBlueGreenRedOpaque) {
  ImageRep image;
  // FillRect works on an empty image by making it RGBA, and it stores alpha 255 although the
  // colour says 0. CreateFilled, checked further down, keeps the given alpha.
  ASSERT_TRUE(image.FillRect(3, 2, CColor(10, 20, 30, 0)));
  EXPECT_TRUE(image.IsRGBA());
  for (uint32_t k = 0; k < image.GetPixelDataSize(); k += 4) {
    EXPECT_EQ((std::vector<uint8_t>(image.GetPixels() + k, image.GetPixels() + k + 4)),
              (std::vector<uint8_t>{30, 20, 10, 255}));
  }
  ASSERT_TRUE(image.CreateFilled(2, 2, CColor(255, 255, 255, 255)));
  EXPECT_EQ(image.GetPixelColor(1, 1), CColor::kWhite);
  ASSERT_TRUE(image.CreateFilled(2, 2, CColor(1, 2, 3, 4)));
  EXPECT_EQ(image.GetPixelColor(1, 1), CColor(1, 2, 3, 4));
  EXPECT_FALSE(image.CreateFilled(0, 2, CColor::kRed));

  const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(image.CreateFromRGBAPixels(2, 1, rgba));
  EXPECT_EQ(image.GetPixelColor(1, 0), CColor(5, 6, 7, 8));
  // The input is red first but the storage is blue first, so byte 0 is the 3.
  EXPECT_EQ(image.GetPixels()[0], 3);
}

TEST(ImageOperationsTest, SampleColorWrapsOrClamps) {
  ImageRep image;
  FillCoordinates(image, 4, 4, ImageRep::kRGBA);
  struct Case {
    double u, v;
    bool bilinear, clamp;
    CColor expected;
  };
  // Without smoothing the column is u × 4 rounded down: 0.25 gives 1 and 0.75 gives 3. With
  // smoothing the position is u × 4 − 0.5, so 0.375 falls exactly on column 1 and 0.0 on −0.5.
  // There, wrapping mixes columns 3 and 0 to 1.5, stored as 1, while clamping stays on column 0.
  const Case cases[] = {
      {1.0, 1.0, false, true, CColor(3, 3, 7, 200)},
      {1.25, -0.25, false, false, CColor(1, 3, 7, 200)},  // read at 0.25, 0.75
      {0.25, 0.75, false, false, CColor(1, 3, 7, 200)},
      {-3.0, 5.0, false, true, CColor(0, 3, 7, 200)},
      {1.0, 1.0, false, false, CColor(0, 0, 7, 200)},      // wraps to 0, 0
      {0.375, 0.625, true, true, CColor(1, 2, 7, 200)},   // pixel centre: that pixel alone
      // Halfway between columns 1 and 2 on a pixel row: red 1.5 as a fraction truncates to 1.
      {0.5, 0.625, true, true, CColor(1, 2, 7, 200)},
      // Left of the first column's centre: wrapping mixes in the last column.
      {0.0, 0.125, true, false, CColor(1, 0, 7, 200)},
      {0.0, 0.125, true, true, CColor(0, 0, 7, 200)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image.SampleColor(c.u, c.v, c.bilinear, c.clamp), c.expected) << c.u << "," << c.v;
  }
  // A NaN compares false with both ends of a range, so it needs an answer of its own: the zero
  // colour.
  EXPECT_EQ(image.SampleColor(std::nan(""), 0, true, true).GetPacked(), 0u);
}

TEST(ImageOperationsTest, WarpFromQuad) {
  ImageRep source;
  FillCoordinates(source, 4, 4, ImageRep::kRGBA);
  ImageRep destination;
  destination.Create(2, 2, ImageRep::kRGBA);
  // The corners come in the order top left, top right, bottom left, bottom right, each as u, v and
  // a third value.
  const double identity[4][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  ASSERT_TRUE(destination.WarpFromQuad(source, identity, false, true));
  // Sampling happens at pixel centres. The first of two destination columns lies at 0.25, which is
  // source column 1, and the second at 0.75, which is column 3.
  EXPECT_EQ(destination.GetPixelColor(0, 0), CColor(1, 1, 7, 200));
  EXPECT_EQ(destination.GetPixelColor(1, 1), CColor(3, 3, 7, 200));

  // Mirrored corners flip the picture left to right.
  const double mirrored[4][3] = {{1, 0, 1}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  ASSERT_TRUE(destination.WarpFromQuad(source, mirrored, false, true));
  EXPECT_EQ(destination.GetPixelColor(0, 0), CColor(3, 1, 7, 200));

  // One corner has 0 as its third value, and the warp is refused.
  const double flat[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1}};
  EXPECT_FALSE(destination.WarpFromQuad(source, flat, false, true));
  ImageRep rgb;
  rgb.Create(2, 2, ImageRep::kRGB);
  EXPECT_FALSE(rgb.WarpFromQuad(source, identity, false, true));

  ASSERT_TRUE(source.ResampleBilinear(8, 8));
  EXPECT_EQ(source.GetWidth(), 8);
}

TEST(ImageOperationsTest, AveragesAndAlphaClasses) {
  ImageRep image;
  FillCoordinates(image, 4, 2, ImageRep::kRGBA);
  EXPECT_EQ(image.GetAverageColor(), CColor(1, 0, 7, 200));  // 1.5 and 0.5 truncate
  // Both corners belong to the rectangle: columns 2 and 3 average to 2.5, stored as 2. That is why
  // a right edge of 4 lies outside a 4-pixel-wide image and gives the zero colour.
  EXPECT_EQ(image.GetAverageColorInRect(2, 1, 3, 1), CColor(2, 1, 7, 200));
  EXPECT_EQ(image.GetAverageColorInRect(3, 0, 2, 1).GetPacked(), 0u);
  EXPECT_EQ(image.GetAverageColorInRect(0, 0, 4, 1).GetPacked(), 0u);
  EXPECT_EQ(image.AverageColorAlongLine(0, 1, 3, 1), CColor(1, 1, 7, 200));

  int64_t opaque, transparent, partial;
  ImageRep rgb;
  rgb.Create(10, 10, ImageRep::kRGB);
  // An RGB image has no alpha, so all of its 10 × 10 pixels count as opaque.
  rgb.CountAlphaClasses(opaque, transparent, partial);
  EXPECT_EQ((std::vector<int64_t>{opaque, transparent, partial}), (std::vector<int64_t>{100, 0, 0}));
  image.SetPixelColor(0, 0, CColor(0, 0, 0, 255));
  image.SetPixelColor(1, 0, CColor(0, 0, 0, 0));
  image.CountAlphaClasses(opaque, transparent, partial);
  // One pixel was made opaque and one clear. The other 6 of the 8 still have alpha 200 and count
  // as partial.
  EXPECT_EQ((std::vector<int64_t>{opaque, transparent, partial}), (std::vector<int64_t>{1, 1, 6}));
}

TEST(ImageOperationsTest, EqualsDifferenceAndXor) {
  ImageRep a, b;
  FillCoordinates(a, 3, 2, ImageRep::kRGB);
  FillCoordinates(b, 3, 2, ImageRep::kRGB);
  EXPECT_TRUE(a.Equals(b));
  b.SetPixelColor(2, 1, CColor(9, 1, 7, 255));
  EXPECT_FALSE(a.Equals(b));

  // The caller owns the returned image, hence the unique_ptr. A null pointer means that the two
  // images do not match in form.
  std::unique_ptr<ImageRep> difference(a.Difference(b));
  ASSERT_TRUE(difference);
  EXPECT_EQ(difference->GetPixelColor(2, 1), CColor(7, 0, 0, 255));
  EXPECT_EQ(difference->GetPixelColor(0, 0), CColor(0, 0, 0, 255));
  std::unique_ptr<ImageRep> exclusive(a.Xor(b));
  ASSERT_TRUE(exclusive);
  EXPECT_EQ(exclusive->GetPixelColor(2, 1), CColor(2 ^ 9, 0, 0, 255));

  ImageRep other;
  FillCoordinates(other, 3, 2, ImageRep::kRGBA);
  // Size and coordinates agree here, so the pixel type alone makes the images unequal.
  EXPECT_FALSE(a.Equals(other));
  EXPECT_EQ(a.Difference(other), nullptr);
}

TEST(ImageOperationsTest, CropAndExtractRegion) {
  ImageRep image;
  FillCoordinates(image, 12, 6, ImageRep::kRGB);
  ImageRep grey;
  grey.Create(4, 4, ImageRep::kGrey);
  EXPECT_FALSE(grey.Crop(0, 0, 2, 2));
  // Right and bottom are exclusive for Crop, so equal left and right edges leave no columns. Both
  // failed calls must leave the image intact for the steps below.
  EXPECT_FALSE(image.Crop(3, 0, 3, 6));
  EXPECT_FALSE(image.Crop(0, 0, 13, 6));

  // Swapped edges mirror the copy. From 10 to 0 it covers columns 0 to 9 and starts with column 9.
  std::unique_ptr<ImageRep> mirrored(image.ExtractRegion(10, 0, 0, 5));
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->GetWidth(), 10);
  EXPECT_EQ(mirrored->GetHeight(), 5);
  EXPECT_EQ(mirrored->GetPixelColor(0, 0), CColor(9, 0, 7, 255));
  EXPECT_EQ(mirrored->GetPixelColor(9, 4), CColor(0, 4, 7, 255));
  // From 6 to 4 the copy covers rows 5 and 4 in that order, so its first pixel is from column 1,
  // row 5.
  std::unique_ptr<ImageRep> upsideDown(image.ExtractRegion(1, 6, 3, 4));
  ASSERT_TRUE(upsideDown);
  EXPECT_EQ(upsideDown->GetPixelColor(0, 0), CColor(1, 5, 7, 255));
  EXPECT_EQ(image.ExtractRegion(10, 0, 13, 5), nullptr);
  EXPECT_EQ(image.ExtractRegion(-1, 0, 3, 5), nullptr);

  ASSERT_TRUE(image.Crop(0, 0, 12, 6));
  EXPECT_EQ(image.GetWidth(), 12);
  ASSERT_TRUE(image.Crop(2, 1, 5, 3));
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  // Three pixels of 3 bytes give 9, so the rows have no padding after a crop.
  EXPECT_EQ(image.GetRowBytes(), 9);
  EXPECT_EQ(image.GetPixelColor(0, 0), CColor(2, 1, 7, 255));
  EXPECT_EQ(image.GetPixelColor(2, 1), CColor(4, 2, 7, 255));
}

TEST(ImageOperationsTest, CompositeImage) {
  ImageRep destination;
  destination.CreateFilled(4, 3, CColor(200, 200, 200, 255));
  ImageRep source;
  source.CreateFilled(1, 2, CColor(0, 100, 255, 128));

  ImageRep before;
  before.CopyFrom(destination);
  // The source is two rows high, and 2 + 2 exceeds the height of 3. Nothing may be drawn, not even
  // the row that would fit.
  EXPECT_FALSE(destination.CompositeImage(source, 3, 2));  // one row too low
  EXPECT_TRUE(destination.Equals(before));

  // A source one pixel wide is composited and reported as done.
  ASSERT_TRUE(destination.CompositeImage(source, 3, 1));
  // Alpha 128 leaves 127/255 of the grey 200: 99.6, 149.8 and 227.6, each cut to a whole number.
  EXPECT_EQ(destination.GetPixelColor(3, 1), CColor(99, 149, 227, 255));
  EXPECT_EQ(destination.GetPixelColor(3, 2), CColor(99, 149, 227, 255));
  EXPECT_EQ(destination.GetPixelColor(3, 0), CColor(200, 200, 200, 255));

  ImageRep rgb;
  rgb.Create(2, 1, ImageRep::kRGB);
  rgb.SetPixelColor(1, 0, CColor(1, 2, 3, 255));
  // An RGB source has no alpha and replaces the pixels it covers.
  ASSERT_TRUE(destination.CompositeImage(rgb, 0, 0));
  EXPECT_EQ(destination.GetPixelColor(1, 0), CColor(1, 2, 3, 255));

  // An RGB destination would be walked past its rows as 4-byte pixels.
  EXPECT_FALSE(rgb.CompositeImage(source, 0, 0));

  ImageRep same;
  same.CreateFilled(4, 3, CColor(0, 0, 0, 0));
  ImageRep target;
  target.CreateFilled(4, 3, CColor(5, 6, 7, 255));
  ASSERT_TRUE(target.CompositeSameSize(same));
  EXPECT_EQ(target.GetPixelColor(2, 2), CColor(5, 6, 7, 255));
  EXPECT_FALSE(target.CompositeSameSize(source));
}

TEST(ImageOperationsTest, CompositeRGBAAtClipsAndFlips) {
  ImageRep destination;
  destination.CreateFilled(3, 3, CColor(0, 0, 0, 0));
  ImageRep source;
  // Column 1 is never written, and the test counts on Create having left it transparent.
  source.Create(2, 2, ImageRep::kRGBA);
  source.SetPixelColor(0, 0, CColor(10, 0, 0, 255));
  source.SetPixelColor(0, 1, CColor(20, 0, 0, 255));

  // Unlike CompositeImage, this call clips: only the top left source pixel falls inside the 3×3
  // destination.
  ASSERT_TRUE(destination.CompositeRGBAAt(source, 2, 2, false));
  EXPECT_EQ(destination.GetPixelColor(2, 2), CColor(10, 0, 0, 255));
  // The last argument flips the source vertically, so its row 1 is drawn first.
  ASSERT_TRUE(destination.CompositeRGBAAt(source, 0, 0, true));
  EXPECT_EQ(destination.GetPixelColor(0, 0), CColor(20, 0, 0, 255));
  EXPECT_EQ(destination.GetPixelColor(0, 1), CColor(10, 0, 0, 255));
  // A transparent source pixel takes the destination's colour.
  EXPECT_EQ(destination.GetPixelColor(1, 0), CColor(0, 0, 0, 0));
  // An offset equal to the size is accepted and draws nothing. One step further, or a negative
  // offset, is refused.
  EXPECT_TRUE(destination.CompositeRGBAAt(source, 3, 3, false));
  EXPECT_FALSE(destination.CompositeRGBAAt(source, 4, 0, false));
  EXPECT_FALSE(destination.CompositeRGBAAt(source, -1, 0, false));
}

TEST(ImageOperationsTest, AlphaAndGreyAndFade) {
  ImageRep image;
  image.Create(2, 1, ImageRep::kRGBA);
  image.SetPixelColor(0, 0, CColor(1, 2, 3, 55));
  image.SetPixelColor(1, 0, CColor(0, 0, 0, 255));
  ASSERT_TRUE(image.AlphaToInverseGrey());
  // The grey is 255 − 55 = 200, and the pixel becomes opaque.
  EXPECT_EQ(image.GetPixelColor(0, 0), CColor(200, 200, 200, 255));
  EXPECT_EQ(image.GetPixelColor(1, 0), CColor(0, 0, 0, 255));

  ImageRep rgb;
  rgb.Create(1, 1, ImageRep::kRGB);
  rgb.SetPixelColor(0, 0, CColor(10, 20, 31, 255));
  ASSERT_TRUE(rgb.GreyToAlpha());
  EXPECT_TRUE(rgb.IsRGBA());
  // The mean of 10, 20 and 31 is 20.3, cut to 20, and alpha is 255 − 20 = 235. The colour itself
  // becomes white.
  EXPECT_EQ(rgb.GetPixelColor(0, 0), CColor(255, 255, 255, 235));

  ImageRep fade;
  fade.Create(4, 2, ImageRep::kRGB);
  fade.FadeDiagonally(1.0);
  EXPECT_TRUE(fade.IsRGBA());
  // Row 0 starts fading at column 4 (nothing), row 1 at column 2.
  EXPECT_EQ(fade.GetPixelColor(3, 0), CColor(0, 0, 0, 255));
  EXPECT_EQ(fade.GetPixelColor(1, 1), CColor(0, 0, 0, 255));
  EXPECT_EQ(fade.GetPixelColor(2, 1), CColor(255, 255, 255, 255));
  ImageRep half;
  half.CreateFilled(2, 2, CColor(100, 0, 0, 9));
  half.FadeDiagonally(0.5);  // k = 127
  // Each channel moves 127/255 of the way to white: 100 + 155 × 127 / 255 = 177.2, stored as 177,
  // while 0 becomes 127. Alpha keeps its 9, and in row 1 the fade starts at column 1.
  EXPECT_EQ(half.GetPixelColor(1, 1), CColor(177, 127, 127, 9));
  EXPECT_EQ(half.GetPixelColor(0, 1), CColor(100, 0, 0, 9));
}

}  // namespace
}  // namespace mirova::imageutils
