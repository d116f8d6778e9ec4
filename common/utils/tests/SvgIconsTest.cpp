/*
 * Draws small SVG documents into ImageRep targets and checks the pixels that come out.
 * FilledDocument makes a page covered edge to edge, so the box that Coverage finds afterwards
 * shows exactly where the renderer placed that page. The other tests cover half-transparent
 * colour, targets and inputs that are refused, and one file on disk drawn into several images.
 */
#include "common/utils/image/svg_icons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// A document of the given size entirely covered by one opaque rectangle.
std::string FilledDocument(const std::string& width, const std::string& height) {
  // The rectangle is sized in percent, so it fills the page whatever unit the caller's width and
  // height carry, such as 0.5in.
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + width + "' height='" + height +
         "'><rect x='0' y='0' width='100%' height='100%' fill='#3366cc'/></svg>";
}

// The defaulted comparison lets one EXPECT_EQ check all four edges. Two images with nothing
// covered compare equal, every edge being -1.
struct Bounds {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1 when nothing is covered
  bool operator==(const Bounds&) const = default;
};

// The pixels that are at least half covered.
Bounds Coverage(const ImageRep& image) {
  Bounds bounds;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
      if (image.GetPixelColor(x, y).GetAlpha() < 128) continue;
      // Rows run from top to bottom, so the first covered row settles top and later ones just move
      // bottom. Left and right can grow in any row and have to be compared each time.
      if (bounds.left < 0 || x < bounds.left) bounds.left = x;
      if (bounds.top < 0) bounds.top = y;
      if (x > bounds.right) bounds.right = x;
      bounds.bottom = y;
    }
  }
  return bounds;
}

TEST(SvgIconsTest, PlacementScalesUniformlyAndCentres) {
  struct Case {
    const char* name;
    std::string width, height;
    int32_t targetWidth, targetHeight;
    Bounds covered;
  };
  // The smaller of the two ratios sets the scale: 20 x 10 into 32 x 32 takes 1.6, not 3.2, and
  // gives 32 x 16. The 16 spare rows are halved, so the picture covers rows 8 to 23. At 32 DPI,
  // 0.5in x 0.25in is 16 x 8 pixels, which doubles to the same box.
  const Case cases[] = {
      {"16 square doubled", "16", "16", 32, 32, {0, 0, 31, 31}},
      {"20 x 10 by 1.6, moved down 8", "20", "10", 32, 32, {0, 8, 31, 23}},
      {"10 x 20 by 1.6, moved right 8", "10", "20", 32, 32, {8, 0, 23, 31}},
      {"square into 64 x 32, moved right 16", "16", "16", 64, 32, {16, 0, 47, 31}},
      {"square into 32 x 64, moved down 16", "16", "16", 32, 64, {0, 16, 31, 47}},
      {"physical units at the DPI", "0.5in", "0.25in", 32, 32, {0, 8, 31, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRep target;
    // Starts opaque, so margins the renderer failed to clear would count as covered and widen the
    // box.
    target.CreateFilled(c.targetWidth, c.targetHeight, CColor(9, 9, 9, 255));
    ASSERT_TRUE(RasterizeSvgText(FilledDocument(c.width, c.height), 32.0f, target));
    EXPECT_EQ(Coverage(target), c.covered);
    // Covered pixels carry the colour unpremultiplied, the rest is cleared.
    EXPECT_EQ(target.GetPixelColor(c.covered.left + 1, c.covered.top + 1), CColor(0x33, 0x66, 0xCC, 255));
    EXPECT_EQ(target.GetRow(c.covered.top + 1)[4 * (c.covered.left + 1)], 0xCC);  // blue byte first
  }
}

TEST(SvgIconsTest, HalfCoveredPixelsAreUnpremultiplied) {
  ImageRep target;
  target.Create(4, 4, ImageRep::kRGBA);
  const std::string document =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
      "<rect width='4' height='4' fill='#ff8000' fill-opacity='0.5'/></svg>";
  ASSERT_TRUE(RasterizeSvgText(document, 96.0f, target));
  const CColor pixel = target.GetPixelColor(2, 2);
  // Half of 255 is 127.5, hence 128 give or take one. Premultiplied bytes would show red near 128
  // and green near 64, so 255 and 128 prove the division by alpha. That division also enlarges
  // rounding errors, which is why green gets more room.
  EXPECT_NEAR(pixel.GetAlpha(), 128, 1);
  EXPECT_NEAR(pixel.GetRed(), 255, 1);
  EXPECT_NEAR(pixel.GetGreen(), 128, 2);
  EXPECT_EQ(pixel.GetBlue(), 0);
}

TEST(SvgIconsTest, UnusableTargetsAndDocuments) {
  const std::string document = FilledDocument("16", "16");
  for (int32_t type : {ImageRep::kRGB, ImageRep::kGrey}) {
    ImageRep target;
    target.Create(8, 8, type);
    // A marker byte: a target with an unsuitable pixel type has to be refused before anything is
    // written to it.
    target.GetPixels()[0] = 77;
    EXPECT_FALSE(RasterizeSvgText(document, 96.0f, target));
    EXPECT_EQ(target.GetPixels()[0], 77);
  }
  ImageRep empty;
  EXPECT_FALSE(RasterizeSvgText(document, 96.0f, empty));

  ImageRep target;
  // The odd colour must survive three failed parses, so the target may not be cleared until the
  // document is known to be good.
  target.CreateFilled(8, 8, CColor(1, 2, 3, 4));
  EXPECT_FALSE(RasterizeSvgText("<svg", 96.0f, target));
  EXPECT_FALSE(RasterizeSvgText("", 96.0f, target));
  EXPECT_FALSE(RasterizeSvgText("not xml at all", 96.0f, target));
  EXPECT_EQ(target.GetPixelColor(0, 0), CColor(1, 2, 3, 4));
  EXPECT_FALSE(RasterizeSvgFile(u"", 96.0f, target));
  EXPECT_FALSE(RasterizeSvgFile(u"/no/such/icon.svg", 96.0f, target));
}

TEST(SvgIconsTest, OneFileIntoSeveralTargets) {
  mirova::testing::TempDir dir;
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "icon.svg", FilledDocument("16", "16")));
  const mirova_ustring path((dir / "icon.svg").string());
  ImageRep small, large, grey;
  small.Create(16, 16, ImageRep::kRGBA);
  large.Create(48, 48, ImageRep::kRGBA);
  grey.Create(8, 8, ImageRep::kGrey);
  // Targets of one call may differ in size; the 16-unit page is scaled for each, by 3 for the
  // large one, which ends at pixel 47.
  ASSERT_TRUE(RasterizeSvgFileToImages(path, 96.0f, {&small, &large}));
  EXPECT_EQ(Coverage(large), (Bounds{0, 0, 47, 47}));
  // One grey image among usable ones is enough to make the whole call report failure.
  EXPECT_FALSE(RasterizeSvgFileToImages(path, 96.0f, {&small, &grey, &large}));

  const auto document = ParseSvgFile(path, 96.0f);
  ASSERT_TRUE(document);
  // At 96 DPI a width without a unit stays as written, 16.
  EXPECT_EQ(document->GetWidth(), 16.0f);
  EXPECT_EQ(ParseSvgFile(u"/no/such/icon.svg", 96.0f), nullptr);
}

}  // namespace
}  // namespace mirova::imageutils
