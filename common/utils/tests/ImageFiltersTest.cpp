/*
 * Runs pixel filters over tiny images and compares exact colours, so each rounding and each
 * special case for alpha is fixed by a number. Most tests build a single row of RGBA pixels, pass
 * it to ImageRep::ApplyFilter and read the row back. The returned flag matters as much as the
 * pixels: false goes with an untouched image, when a filter is disabled or cannot handle the pixel
 * type. Two calculations, compositing over a packed colour and the hue shift of raw blocks, are
 * also called directly.
 */
#include "common/utils/image/image_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;

// One RGBA row of the given colours.
void Row(ImageRep& image, const std::vector<CColor>& colours) {
  image.Create(static_cast<int32_t>(colours.size()), 1, ImageRep::kRGBA);
  for (size_t k = 0; k < colours.size(); ++k) image.SetPixelColor(static_cast<int32_t>(k), 0, colours[k]);
}

// Reads row 0 only, which is enough for images made by Row.
std::vector<CColor> Colours(const ImageRep& image) {
  std::vector<CColor> out;
  for (int32_t x = 0; x < image.GetWidth(); ++x) out.push_back(image.GetPixelColor(x, 0));
  return out;
}

TEST(ImageFiltersTest, BlendIntoBackground) {
  ImageRep image;
    Row(image, {CColor(10, 20, 30, 0), CColor(10, 20, 30, 255), CColor(0, 100, 255, 128)});
  const std::vector<CColor> before = Colours(image);
  // A background whose packed value is 0 switches the filter off, so ApplyFilter reports false.
  BlendIntoBackground disabled(CColor(0u));
  EXPECT_FALSE(image.ApplyFilter(disabled));
  EXPECT_EQ(Colours(image), before);

  BlendIntoBackground filter(CColor(200, 200, 200, 255));
  EXPECT_TRUE(image.ApplyFilter(filter));
  // The exact results for the third pixel are 99.6, 149.8 and 227.6, and the fraction is cut off,
  // not rounded.
  const std::vector<CColor> after = Colours(image);
  EXPECT_EQ(after[0], CColor(200, 200, 200, 255));
  EXPECT_EQ(after[1], CColor(10, 20, 30, 255));
  // 1 − 128/255 of the way toward the background, made opaque.
  EXPECT_EQ(after[2], CColor(99, 149, 227, 255));
}

TEST(ImageFiltersTest, PerPixelFiltersOnRGBA) {
  struct Case {
    const char* name;
    // The table only points at the filters, so they must outlive it. Several serve more than one
    // case, so a filter has to work again on a new image.
    ImageRep::Filter* filter;
    CColor in, out;
  };
  AlphaDropOut dropOut(1, 2, 3);
  ApplyAlpha alpha(9);
  ScaleAlpha twice(2.0);
  UnmultiplyAlpha unmultiply;
  SwapRedAndBlue swap;
  ReplaceColor replace(CColor(1, 2, 3, 4), CColor(5, 6, 7, 8));
  ApplyColor colour(CColor(9, 8, 7, 6));
  // With a zero colour the pixel keeps its own colour and only alpha follows its darkness: black
  // gives 255, white gives 0.
  ApplyIntensityForAlpha intensity(CColor(0u), 1.0);
  // A real colour replaces that of the pixel, and the factor scales alpha: 255 × 0.5 = 127.5,
  // stored as 127.
  ApplyIntensityForAlpha tinted(CColor(255, 0, 0, 255), 0.5);
  // Scaling 200 by 2 gives 400, held at 255. Unmultiplying computes 64 × 255 / 128 = 127.5, stored
  // as 127, and 200 × 255 / 100 = 510, held at 255. Alpha 0 would mean a division by zero, so that
  // pixel stays as it is.
  const Case cases[] = {
      {"drop-out key", &dropOut, CColor(1, 2, 3, 200), CColor(1, 2, 3, 0)},
      {"drop-out other", &dropOut, CColor(1, 2, 4, 0), CColor(1, 2, 4, 255)},
      {"apply alpha", &alpha, CColor(1, 2, 3, 200), CColor(1, 2, 3, 9)},
      {"scale alpha 200", &twice, CColor(1, 2, 3, 200), CColor(1, 2, 3, 255)},
      {"scale alpha 100", &twice, CColor(1, 2, 3, 100), CColor(1, 2, 3, 200)},
      {"unmultiply", &unmultiply, CColor(64, 0, 128, 128), CColor(127, 0, 255, 128)},
      {"unmultiply alpha 0", &unmultiply, CColor(64, 0, 128, 0), CColor(64, 0, 128, 0)},
      {"unmultiply saturates", &unmultiply, CColor(200, 0, 0, 100), CColor(255, 0, 0, 100)},
      {"swap", &swap, CColor(1, 2, 3, 4), CColor(3, 2, 1, 4)},
      {"replace match", &replace, CColor(1, 2, 3, 4), CColor(5, 6, 7, 8)},
      {"replace alpha differs", &replace, CColor(1, 2, 3, 5), CColor(1, 2, 3, 5)},
      {"apply colour", &colour, CColor(1, 2, 3, 4), CColor(9, 8, 7, 6)},
      {"intensity black", &intensity, CColor(0, 0, 0, 255), CColor(0, 0, 0, 255)},
      {"intensity white", &intensity, CColor(255, 255, 255, 255), CColor(255, 255, 255, 0)},
      // Transparent pixels are seen over white first, so they vanish too.
      {"intensity clear", &intensity, CColor(0, 0, 0, 0), CColor(255, 255, 255, 0)},
      {"intensity tinted", &tinted, CColor(0, 0, 0, 255), CColor(255, 0, 0, 127)},
  };
  for (const Case& c : cases) {
    ImageRep image;
    Row(image, {c.in});
    EXPECT_TRUE(image.ApplyFilter(*c.filter)) << c.name;
    EXPECT_EQ(image.GetPixelColor(0, 0), c.out) << c.name;
  }
}

TEST(ImageFiltersTest, FiltersWithoutAnRGBSlotReportFalseAndChangeNothing) {
  ImageRep image;
  image.Create(2, 2, ImageRep::kRGB);
  // The pixel has the key colour, so a filter that ran anyway would be noticed.
  image.SetPixelColor(0, 0, CColor(1, 2, 3, 255));
  AlphaDropOut dropOut(1, 2, 3);
  EXPECT_FALSE(image.ApplyFilter(dropOut));
  EXPECT_EQ(image.GetPixelColor(0, 0), CColor(1, 2, 3, 255));

  SwapRedAndBlue swap;
  EXPECT_TRUE(image.ApplyFilter(swap));
  EXPECT_EQ(image.GetPixelColor(0, 0), CColor(3, 2, 1, 255));

  ImageRep grey;
  grey.Create(1, 1, ImageRep::kGrey);
  EXPECT_FALSE(grey.ApplyFilter(swap));
  ImageRep empty;
  AlphaDropOut fresh(1, 2, 3);
  // An image without pixels counts as success, even for a filter that an RGB image refuses.
  EXPECT_TRUE(empty.ApplyFilter(fresh));
}

TEST(ImageFiltersTest, ReplaceFGColorRecoloursOnlyVisibleMatchingPixels) {
  // Only red, green and blue are matched and replaced. Each pixel keeps its own alpha, so 90 stays
  // 90, and the 255 in the new colour is not copied.
  ReplaceFGColor filter(CColor(0, 0, 0, 255), CColor(10, 20, 30, 255));
  ImageRep image;
  Row(image, {CColor(0, 0, 0, 255), CColor(0, 0, 0, 90), CColor(0, 0, 0, 0), CColor(1, 0, 0, 255)});
  EXPECT_TRUE(image.ApplyFilter(filter));
  const std::vector<CColor> expected = {CColor(10, 20, 30, 255), CColor(10, 20, 30, 90), CColor(0, 0, 0, 0),
                                        CColor(1, 0, 0, 255)};
  EXPECT_EQ(Colours(image), expected);

  ImageRep rgb;
  rgb.Create(1, 1, ImageRep::kRGB);
  rgb.SetPixelColor(0, 0, CColor(0, 0, 0, 255));
  ReplaceFGColor again(CColor(0, 0, 0, 255), CColor(10, 20, 30, 255));
  EXPECT_FALSE(rgb.ApplyFilter(again));
  EXPECT_EQ(rgb.GetPixelColor(0, 0), CColor(0, 0, 0, 255));
}

// The result has red in the lowest byte, so (1, 2, 3) becomes 0x030201. Over white the exact red
// is 127 but 126 (0x7E) is expected, so the case also pins how the calculation loses its fraction.
// Green 177.2 becomes 177 (0xB1).
TEST(ImageFiltersTest, CompositeOverColorPacksRedLow) {
  EXPECT_EQ(CompositeOverColor(1, 2, 3, 0, 0x00ABCDEF), 0x00ABCDEFu);
  EXPECT_EQ(CompositeOverColor(1, 2, 3, 255, 0x00ABCDEF), 0x00030201u);
  // 128 over white: each channel moves (1 − 128/255) toward 255.
  EXPECT_EQ(CompositeOverColor(0, 100, 255, 128, 0x00FFFFFF), 0x00FFB17Eu);
}

TEST(ImageFiltersTest, AdjustHslOfPixelBlocks) {
  // Rows of 2 pixels with 2 bytes of padding.
  std::vector<uint8_t> block = {0, 0, 255, 0, 0, 0, 0xAA, 0xBB,   // red, black
                                128, 128, 128, 255, 255, 255, 0xCC, 0xDD};  // grey, white
  std::vector<uint8_t> original = block;
  // 16 bits per pixel is refused before a byte is changed.
  EXPECT_FALSE(AdjustHsl(block.data(), 2, 2, 16, 8, 120, 0, 0, false));
  EXPECT_EQ(block, original);
  // Each row has 2 × 3 pixel bytes and 2 of padding, which makes the stride 8. The last argument
  // selects an absolute hue, so 120 turns red into green whatever its hue was.
  ASSERT_TRUE(AdjustHsl(block.data(), 2, 2, 24, 8, 120, 0, 0, false));
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 3), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(block[6], 0xAA);  // padding untouched
  EXPECT_EQ(block[14], 0xCC);

  ImageRep image;
    Row(image, {CColor(255, 0, 0, 77), CColor(128, 128, 128, 9)});
  EXPECT_TRUE(image.AdjustHsl(0, 0, 0, true));
  EXPECT_EQ(image.GetPixelColor(0, 0), CColor(255, 0, 0, 77));
  ASSERT_TRUE(image.AdjustHsl(240, 0, 0, true));  // relative: red + 240° is blue
  EXPECT_EQ(image.GetPixelColor(0, 0), CColor(0, 0, 255, 77));
  // 0.01 × 255 = 2.55 is stored as 2, and alpha 9 is kept.
  ASSERT_TRUE(image.AdjustHsl(0, -1, 0, true));  // lightness never drops below 0.01
  EXPECT_EQ(image.GetPixelColor(1, 0), CColor(2, 2, 2, 9));
}

}  // namespace
}  // namespace mirova::imageutils
