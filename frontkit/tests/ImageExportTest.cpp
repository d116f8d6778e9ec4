/*
 * Checks the arithmetic and the texts behind image export: size limits at a fixed aspect ratio,
 * rounding, the default line scale, and how a scale is written and read. Functions are called
 * directly and compared with tables of worked cases. One table of scale texts serves two tests, so
 * the same expectations hold with a decimal point and with a decimal comma.
 */
#include "frontkit/image_export.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utils/dpi_scale.h"
#include "common/utils/length_formatter.h"

namespace {

using namespace Vellomar::ImageExport;
using mirova::utils::mirova_ustring;

std::string Utf8(const mirova_ustring& text) { return text.ToUtf8(); }

// The texts below are written with '.'; under another locale it becomes the user's separator.
mirova_ustring Localised(const std::string& text) {
  // Each '.' is swapped in place, so "1.50" becomes "1,50" under a comma locale and "100" stays as
  // it is.
  mirova_ustring result(text.c_str());
  for (char16_t& unit : result) {
    if (unit == u'.') unit = mirova::utils::GetDecimalSeparator();
  }
  return result;
}

TEST(ImageExportTest, SizeConstraintsKeepTheOtherSideWithinTheLimits) {
  struct Case {
    int width, height;
    unsigned minWidth, maxWidth, minHeight, maxHeight;
  };
  // The longer side may reach 9999 and the shorter follows the ratio: 9999 x 600 / 800 = 7499.25,
  // cut to 7499. Minimums follow it too: at 1 x 3, a width of 1 needs a height of at least 3.
  const Case cases[] = {
      {800, 600, 1, 9999, 1, 7499},
      {600, 800, 1, 7499, 1, 9999},
      {1, 3, 1, 3333, 3, 9999},
      {3, 1, 3, 9999, 1, 3333},
      {500, 500, 1, 9999, 1, 9999},
  };
  for (const Case& c : cases) {
    unsigned minW = 0, maxW = 0, minH = 0, maxH = 0;
    ImageSizeContraints(c.width, c.height, &minW, &maxW, &minH, &maxH);
    EXPECT_EQ(minW, c.minWidth) << c.width << "x" << c.height;
    EXPECT_EQ(maxW, c.maxWidth) << c.width << "x" << c.height;
    EXPECT_EQ(minH, c.minHeight) << c.width << "x" << c.height;
    EXPECT_EQ(maxH, c.maxHeight) << c.width << "x" << c.height;
  }
}

TEST(ImageExportTest, SizeConstraintsWriteNothingForAnEmptySideAndSkipNullPointers) {
  for (const auto& [width, height] : {std::pair{0, 600}, {800, 0}, {-5, 600}}) {
    // 77 is a marker: an output left alone can be told from one that was set to 0.
    unsigned outputs[4] = {77, 77, 77, 77};
    ImageSizeContraints(width, height, &outputs[0], &outputs[1], &outputs[2], &outputs[3]);
    for (unsigned value : outputs) EXPECT_EQ(value, 77u) << width << "x" << height;
  }
  unsigned maxHeight = 0;
  ImageSizeContraints(800, 600, nullptr, nullptr, nullptr, &maxHeight);
  EXPECT_EQ(maxHeight, 7499u);
}

TEST(ImageExportTest, AspectArithmeticRoundsHalfUp) {
  EXPECT_DOUBLE_EQ(AspectRatio(800, 600), 800.0 / 600.0);
  // A zero side gives the ratio 1.0 where a division would have no usable result.
  EXPECT_DOUBLE_EQ(AspectRatio(0, 5), 1.0);
  EXPECT_DOUBLE_EQ(AspectRatio(5, 0), 1.0);
  // The ratio is width over height, so a height is found by dividing, 800 / (4/3) = 600, and a
  // width by multiplying.
  EXPECT_EQ(HeightForWidth(800, 4.0 / 3.0), 600u);
  EXPECT_EQ(HeightForWidth(5, 2.0), 3u);  // 2.5 rounds up
  EXPECT_EQ(WidthForHeight(600, 4.0 / 3.0), 800u);
  EXPECT_EQ(WidthForHeight(3, 0.5), 2u);  // 1.5 rounds up
}

TEST(ImageExportTest, LimitsAndDefaultScale) {
  EXPECT_EQ(MinimumImageSize(), 1u);
  EXPECT_EQ(MaximumImageSize(), 9999u);
  EXPECT_DOUBLE_EQ(MinimumLineScale(), 0.25);
  EXPECT_DOUBLE_EQ(MaximumLineScale(), 100.0);
  const float saved = mirova::utils::GetDpiScaleFactor();
  // The factor is global, hence the restore below. 1.25 is exact as a float, so it still compares
  // equal once widened to double.
  mirova::utils::SetDpiScaleFactor(1.25f);
  EXPECT_DOUBLE_EQ(DefaultLineScale(), 1.25);
  mirova::utils::SetDpiScaleFactor(saved);
}

void ExpectLineScaleTexts() {
  struct FormatCase {
    double scale;
    bool trim;
    const char* text;
  };
  // Two decimals, with "~ " in front when rounding changed the value: 0.125 gives "~ 0.13", halves
  // going away from zero for both signs. Trimming shortens whole numbers only, so 1.5 stays
  // "1.50".
  const FormatCase formats[] = {
      {1.5, false, "1.50"},  {1.5, true, "1.50"},       {2, false, "2.00"},   {2, true, "2"},
      {100.0, true, "100"},  {0.333, false, "~ 0.33"},  {0.125, false, "~ 0.13"},
      {-0.125, false, "~ -0.13"},
  };
  for (const FormatCase& c : formats) {
    EXPECT_EQ(Utf8(FormatLineScale(c.scale, c.trim)), Utf8(Localised(c.text))) << c.scale << " " << c.trim;
  }

  struct ParseCase {
    const char* text;
    bool valid;
    double value;
  };
  // Further decimals are cut, not rounded, before the range is tested: 0.255 reads as 0.25 and
  // 100.009 as 100, but 0.245 falls to 0.24 and is refused. The "~ " that FormatLineScale writes
  // is refused too, so a rounded text does not read back.
  const ParseCase parses[] = {
      {"0.245", false, 0}, {"0.255", true, 0.25}, {"100.009", true, 100.0}, {"100.01", false, 0},
      {"-1", false, 0},    {"1e2", false, 0},     {"", false, 0},           {".", false, 0},
      {"1.5", true, 1.5},  {"2", true, 2.0},      {"~ 1.5", false, 0},      {" 1.5", false, 0},
  };
  for (const ParseCase& c : parses) {
    // Outside the valid range, so a failed parse that wrote to its output would show.
    double scale = -7;
    EXPECT_EQ(ParseLineScale(Localised(c.text), &scale), c.valid) << c.text;
    EXPECT_DOUBLE_EQ(scale, c.valid ? c.value : -7) << c.text;
  }
  EXPECT_FALSE(ParseLineScale(u"1", nullptr));
}

TEST(ImageExportTest, LineScaleTexts) { ExpectLineScaleTexts(); }

// Runs as a test of its own under a German locale (see CMakeLists.txt).
TEST(ImageExportCommaLocaleTest, LineScaleTextsUseTheUsersSeparator) {
  if (mirova::utils::GetDecimalSeparator() != u',') GTEST_SKIP() << "runs only under a comma locale";
  ExpectLineScaleTexts();
  double scale = -7;
  EXPECT_FALSE(ParseLineScale(u"1.5", &scale)) << "'.' is a foreign separator here";
  EXPECT_EQ(Utf8(FormatLineScale(2.5, true)), "2,50");
}

}  // namespace
