// Stipple texture images, without GL: scaled dashes, power-of-two widths and
// the box filter's averages.
#include "common/gl/stipple_texture_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <sstream>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using imageutils::ImageRep;

// The end pointer is right for grey images, where a pixel is one byte. As ints the values print as
// numbers in failures and can be summed without overflow.
std::vector<int> Row(const ImageRep& image, int32_t row) {
  return std::vector<int>(image.GetRow(row), image.GetRow(row) + image.GetWidth());
}

// The count is in bits, so bytes must hold at least count / 8 bytes, rounded up.
LineStipplePattern WithBits(const std::vector<uint8_t>& bytes, size_t count) {
  LineStipplePattern pattern;
  pattern.SetBits(bytes.data(), count);
  return pattern;
}

// Bits are read from the lowest up: 0x00F1 has bit 0 and bits 4 to 7 set, giving one lit pixel,
// three dark, four lit and eight dark. Sixteen is already a power of two, so no filtering takes
// place.
TEST(StippleTextureImageTest, UnscaledPatternsAreWrittenAsTheyStand) {
  size_t count = 0;
  const auto image = CreateStippleTextureImage(LineStipplePattern(0x00F1), 1.0, 1.0, 1024, count);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(image->GetPixelType(), ImageRep::kGrey);
  EXPECT_EQ(image->GetWidth(), 16);
  EXPECT_EQ(image->GetHeight(), 2);
  const std::vector<int> expected{255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Row(*image, 0), expected);
  EXPECT_EQ(Row(*image, 1), expected);
}

TEST(StippleTextureImageTest, WideLinesStretchDashesAndGaps) {
  // One drawn step of sixteen at width 3: a dash of 3 and a gap of 45.
  size_t count = 0;
  // 16 steps times factor 1 times width 3 make 48, and the next power of two is 64.
  const auto image = CreateStippleTextureImage(LineStipplePattern(0x0001), 1.0, 3.0, 1024, count);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(count, 48u);
  EXPECT_EQ(image->GetWidth(), 64);
  ASSERT_EQ(image->GetHeight(), 2);
  EXPECT_EQ(Row(*image, 0), Row(*image, 1));
  // The dash covers 3/48 of the width: 4 of 64 pixels.
  const std::vector<int> row = Row(*image, 0);
  // The sum shows that filtering keeps the total light, 1020; the slack of 8 is for rounding
  // single pixels.
  EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0), 4 * 255, 8);
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[2], 255);
  // Pixels 4 and 5, just past the dash's end, are left unchecked because the filter may smear the
  // edge there.
  for (size_t k = 6; k < row.size(); ++k) EXPECT_EQ(row[k], 0) << k;

  // A twelve-step pattern: 24 written pixels boxed into 16.
  const auto twelve = CreateStippleTextureImage(WithBits({0x3F, 0x00}, 12), 1.0, 1.0, 1024, count);
  ASSERT_NE(twelve, nullptr);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(twelve->GetWidth(), 16);
  EXPECT_EQ(Row(*twelve, 0), Row(*twelve, 1));
  EXPECT_EQ(Row(*twelve, 0)[0], 255);
  EXPECT_EQ(Row(*twelve, 0)[15], 0);

  // The limit caps the width; none given means 1024. 0x3333 has runs of 2.
  const auto wide = CreateStippleTextureImage(LineStipplePattern(0x3333), 125.0, 1.0, 0, count);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(count, 2000u);
  EXPECT_EQ(wide->GetWidth(), 1024);
}

TEST(StippleTextureImageTest, NothingLeftToDrawGivesNoImage) {
  struct Case {
    LineStipplePattern pattern;
    double factor;
    double width;
  };
  const Case cases[] = {
      {LineStipplePattern(0x8888), 1.0, 0.5},  // single dots become half steps
      {LineStipplePattern(0x3333), 1.0, 0.0},
      {LineStipplePattern(0x3333), -2.0, 1.0},
      {LineStipplePattern(), 1.0, 1.0},
      {LineStipplePattern(), 2.0, 1.0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that left the count alone would fail the check
    // for 0.
    size_t count = 99;
    EXPECT_EQ(CreateStippleTextureImage(c.pattern, c.factor, c.width, 1024, count), nullptr);
    EXPECT_EQ(count, 0u);
  }
}

// 32 steps in 16 pixels leave two steps to a pixel, so a pixel is 0, 127.5 or 255. 0xB2 read from
// its lowest bit is 0 1 0 0 1 1 0 1, which gives 127.5, 0, 255, 127.5.
TEST(StippleTextureImageTest, ALimitBelowTheCountAveragesPairs) {
  const std::vector<uint8_t> bytes{0xB2, 0x0F, 0xF0, 0x55};
  size_t count = 0;
  const auto image = CreateStippleTextureImage(WithBits(bytes, 32), 1.0, 1.0, 16, count);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(count, 32u);
  ASSERT_EQ(image->GetWidth(), 16);

  std::ostringstream input;
  for (const uint8_t byte : bytes) input << int(byte) << ' ';
  // The little bit order makes numpy unpack from the lowest bit, as the pattern does.
  const auto output = mirova::testing::RunPython(R"(
import sys, numpy
bits = numpy.unpackbits(numpy.array(sys.stdin.read().split(), dtype=numpy.uint8), bitorder='little')
print(' '.join(str(v) for v in bits.reshape(-1, 2).mean(axis=1) * 255))
)",
                                                 input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream means(*output);
  const std::vector<int> row = Row(*image, 0);
  for (size_t k = 0; k < row.size(); ++k) {
    double mean = -1;
    means >> mean;
    EXPECT_NEAR(row[k], mean, 1.0) << "pixel " << k;
  }
  EXPECT_EQ(Row(*image, 1), row);
}

}  // namespace
}  // namespace mirova::gl
