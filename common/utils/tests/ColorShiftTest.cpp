/*
 * Checks that the HSL shift computed between two colours carries the first into the second, and
 * that two-colour remapping rewrites image bytes in place. GetHslShift yields hue, lightness and
 * saturation; AdjustColorHsl applies them to one colour and AdjustHsl to a pixel buffer, with the
 * same relative flag throughout. Colours are given as red, green, blue, while image bytes lie as
 * blue, green, red.
 */
#include "common/utils/image/color_shift.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/utils/image/image_filters.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;

TEST(ColorShiftTest, HslShiftBetweenColours) {
  struct Case {
    const char* name;
    CColor reference, target;
    bool relative;
    double hue, lightness, saturation;
  };
  double greyLightness = 0, unused = 0;
  CColor(128, 128, 128, 255).ToHsl(unused, greyLightness, unused);
  // A relative hue is the target's minus the reference's, an absolute one is the target's own:
  // green to blue is 240 - 120 = 120 relative, but 240 absolute.
  const Case cases[] = {
      {"grey to red", CColor(128, 128, 128, 255), CColor::kRed, true, 0, 0.5 - greyLightness, 1},
      {"red to grey", CColor::kRed, CColor(128, 128, 128, 255), true, 0, greyLightness - 0.5, -1},
      {"grey to grey", CColor(64, 64, 64, 255), CColor(128, 128, 128, 255), false, 0, greyLightness - 0.25, 0},
      {"red to blue, relative", CColor::kRed, CColor::kBlue, true, 240, 0, 0},
      {"green to blue, absolute", CColor::kGreen, CColor::kBlue, false, 240, 0, 0},
      {"green to blue, relative", CColor::kGreen, CColor::kBlue, true, 120, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects 99, so an output left unwritten fails.
    double hue = 99, lightness = 99, saturation = 99;
    GetHslShift(hue, lightness, saturation, c.reference, c.target, c.relative);
    EXPECT_NEAR(hue, c.hue, 1e-9) << c.name;
    // The wider tolerance covers the 0.25 written for 64 / 255 = 0.25098.
    EXPECT_NEAR(lightness, c.lightness, 0.002) << c.name;
    EXPECT_NEAR(saturation, c.saturation, 1e-9) << c.name;
  }
}

TEST(ColorShiftTest, AShiftTurnsTheReferenceIntoTheTarget) {
  const CColor pairs[][2] = {
      {CColor(128, 128, 128, 255), CColor::kRed},
      {CColor(30, 120, 200, 255), CColor(200, 60, 20, 255)},
      {CColor(30, 120, 200, 255), CColor(90, 90, 90, 255)},
  };
  for (const auto& pair : pairs) {
    for (bool relative : {false, true}) {
      // From a grey the shift carries an absolute hue; a grey's hue is −1.
      if (relative && pair[0].IsGray()) continue;
      double hue, lightness, saturation;
      GetHslShift(hue, lightness, saturation, pair[0], pair[1], relative);
      uint8_t red = static_cast<uint8_t>(pair[0].GetRed());
      uint8_t green = static_cast<uint8_t>(pair[0].GetGreen());
      uint8_t blue = static_cast<uint8_t>(pair[0].GetBlue());
      AdjustColorHsl(red, green, blue, mirova::geometry::CVector3d(hue, lightness, saturation), relative);
      EXPECT_NEAR(red, pair[1].GetRed(), 2);
      EXPECT_NEAR(green, pair[1].GetGreen(), 2);
      EXPECT_NEAR(blue, pair[1].GetBlue(), 2);

      // The image adjustment applies the same shift to every pixel.
      std::vector<uint8_t> pixel = {static_cast<uint8_t>(pair[0].GetBlue()),
                                    static_cast<uint8_t>(pair[0].GetGreen()),
                                    static_cast<uint8_t>(pair[0].GetRed())};
      ASSERT_TRUE(AdjustHsl(pixel.data(), 1, 1, 24, 0, hue, lightness, saturation, relative));
      // Compared with AdjustColorHsl's result rather than the target, so both ways of applying a
      // shift must agree to the byte.
      EXPECT_EQ(pixel, (std::vector<uint8_t>{blue, green, red}));
    }
  }
}

TEST(ColorShiftTest, RemapTwoColors) {
  const uint8_t key[3] = {10, 20, 30};
  const uint8_t matching[3] = {1, 2, 3};
  const uint8_t other[3] = {7, 8, 9};
  // Two 32-bit pixels per row and 4 bytes of padding: the key, then another.
  std::vector<uint8_t> block = {30, 20, 10, 99, 30, 20, 11, 98, 0, 0, 0, 0,
                                0,  0,  0,  97, 30, 20, 10, 96, 0, 0, 0, 0};
  std::vector<uint8_t> original = block;
  // A depth of 16 bits is refused before a byte changes.
  EXPECT_FALSE(RemapTwoColors(block.data(), 2, 2, 16, 12, key, matching, other));
  EXPECT_EQ(block, original);
  // The 12 is a whole row in bytes: 2 pixels of 4 bytes plus 4 of padding. Fourth bytes and
  // padding stay as they were.
  ASSERT_TRUE(RemapTwoColors(block.data(), 2, 2, 32, 12, key, matching, other));
  EXPECT_EQ(block, (std::vector<uint8_t>{3, 2, 1, 99, 9, 8, 7, 98, 0, 0, 0, 0,  //
                                         9, 8, 7, 97, 3, 2, 1, 96, 0, 0, 0, 0}));

  std::vector<uint8_t> tight = {1, 1, 1, 2, 2, 2};
  const uint8_t absent[3] = {200, 200, 200};
  // With the key nowhere in the image, both pixels take the other colour.
  ASSERT_TRUE(RemapTwoColors(tight.data(), 2, 1, 24, 0, absent, matching, other));
  EXPECT_EQ(tight, (std::vector<uint8_t>{9, 8, 7, 9, 8, 7}));
}

}  // namespace
}  // namespace mirova::imageutils
