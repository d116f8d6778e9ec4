// The dash pattern value type: storage of 16-step and other patterns, order,
// its texture images and texture keys.
#include "common/utils/gl/line_stipple_pattern.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// The count is in steps, one bit each, so the vector must hold at least the count divided by 8,
// rounded up. Callers pass temporary vectors and read the pattern afterwards, which works only if
// SetBits copies the bytes.
LineStipplePattern WithBits(const std::vector<uint8_t>& bytes, size_t count) {
  LineStipplePattern pattern;
  pattern.SetBits(bytes.data(), count);
  return pattern;
}

TEST(LineStipplePatternTest, SixteenStepsLiveInSixteenBitsUntilTheirBytesAreAsked) {
  LineStipplePattern pattern(0x1C47);
  EXPECT_TRUE(pattern.IsValid());
  EXPECT_EQ(pattern.GetCount(), 16u);
  // Step 0 is the lowest bit. The low byte 0x47 is 0100 0111, so steps 0 to 2 are set and step 3
  // is clear.
  EXPECT_EQ(pattern.GetBit(0), 1);
  EXPECT_EQ(pattern.GetBit(3), 0);
  // 255 marks a step past the count, which keeps it distinct from a clear step, 0, and a set one,
  // 1.
  EXPECT_EQ(pattern.GetBit(16), 255);
  const uint8_t* data = pattern.GetData();
  ASSERT_NE(data, nullptr);
  // The low byte comes first, whatever the byte order of the machine.
  EXPECT_EQ(data[0], 0x47);
  EXPECT_EQ(data[1], 0x1C);
  EXPECT_EQ(pattern.GetData(), data) << "kept, not made again";

  // SetBits with 16 steps keeps the 16 bits only.
  const uint8_t bytes[] = {0x34, 0x12};
  pattern.SetBits(bytes, 16);
  EXPECT_EQ(pattern.GetBits16(), 0x1234);
  EXPECT_EQ(pattern, LineStipplePattern(0x1234));

  LineStipplePattern empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetBit(0), 255);
}

TEST(LineStipplePatternTest, OtherCountsKeepTheirBytes) {
  LineStipplePattern pattern = WithBits({0x0F, 0xF0, 0x81}, 24);
  EXPECT_TRUE(pattern.IsValid());
  // The first two bytes serve as the 16-bit value, low byte first: 0x0F and 0xF0 give 0xF00F.
  EXPECT_EQ(pattern.GetBits16(), 0xF00F);
  // Steps 16 to 23 come from the third byte, 0x81, in which only the lowest and highest bits are
  // set: steps 16 and 23.
  EXPECT_EQ(pattern.GetBit(23), 1);
  EXPECT_EQ(pattern.GetBit(22), 0);
  EXPECT_EQ(pattern.GetBit(24), 255);

  // Copies are deep; moves hand the bytes on.
  LineStipplePattern copy(pattern);
  EXPECT_EQ(copy, pattern);
  EXPECT_NE(copy.GetData(), pattern.GetData());
  LineStipplePattern assigned(0x00FF);
  assigned = pattern;
  EXPECT_EQ(assigned, pattern);
  // Assigning a pattern to itself must not free the bytes before they are copied.
  assigned = assigned;
  EXPECT_EQ(assigned, pattern);

  // Taken before the move, so that the comparison below proves the same block changed hands. The
  // source is read afterwards on purpose: a move must leave it with a count of 0.
  const uint8_t* bytes = copy.GetData();
  LineStipplePattern moved(std::move(copy));
  EXPECT_EQ(moved.GetData(), bytes);
  EXPECT_EQ(copy.GetCount(), 0u);
  EXPECT_FALSE(copy.IsValid());

  // Move assignment leaves the destination's former bytes with the source.
  LineStipplePattern target = WithBits({0x01}, 5);
  target = std::move(moved);
  EXPECT_EQ(target, pattern);
  EXPECT_EQ(moved.GetCount(), 0u);

  // The count is capped; data without a count, or a count without data, is no pattern.
  std::vector<uint8_t> many(70000 / 8 + 1, 0xAA);
  LineStipplePattern longest = WithBits(many, 70000);
  EXPECT_EQ(longest.GetCount(), LineStipplePattern::kMaxCount);
  // 0xAA has its even bits clear, so step 65534 reads 0. A result of 255 would mean that the cap
  // had cut it off.
  EXPECT_EQ(longest.GetBit(65534), 0);
  LineStipplePattern missing;
  missing.SetBits(nullptr, 24);
  EXPECT_FALSE(missing.IsValid());
  EXPECT_EQ(missing.GetBits16(), 0);
  EXPECT_EQ(missing.GetBit(3), 255);
  // Copying must cope with a pattern that was given a count but has no bytes to copy.
  LineStipplePattern missingCopy(missing);
  EXPECT_EQ(missingCopy, missing);
}

TEST(LineStipplePatternTest, EqualityAndOrder) {
  struct Case {
    LineStipplePattern a;
    LineStipplePattern b;
    bool equal;
    bool less;
  };
  // The less column is strict: equal pairs expect false, and the 8-step and 24-step patterns
  // appear in both orders, so that only one direction may be true.
  const Case cases[] = {
      {LineStipplePattern(0x3333), LineStipplePattern(0x3333), true, false},
      {LineStipplePattern(0x3333), LineStipplePattern(0x8888), false, true},
      // The count decides first, whatever the bytes.
      {WithBits({0xFF}, 8), WithBits({0x00, 0x00, 0x00}, 24), false, true},
      {WithBits({0x00, 0x00, 0x00}, 24), WithBits({0xFF}, 8), false, false},
      // Bytes compare unsigned, the first difference deciding.
      {WithBits({0x01, 0x00, 0x00}, 24), WithBits({0x80, 0x00, 0x00}, 24), false, true},
      {WithBits({0x01, 0x00, 0x07}, 24), WithBits({0x01, 0x00, 0x05}, 24), false, false},
      {WithBits({0x05}, 5), WithBits({0x05}, 5), true, false},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(c.a == c.b, c.equal) << "case " << k;
    EXPECT_EQ(c.a != c.b, !c.equal) << "case " << k;
    EXPECT_EQ(c.a < c.b, c.less) << "case " << k;
  }
}

TEST(LineStipplePatternTest, ShortestDashRunAndCodes) {
  // Set bits are 0 to 2, 6 and 10 to 12. The lone bit 6 is the shortest run, hence 1.
  EXPECT_EQ(LineStipplePattern(0x1C47).GetShortestDashRun(), 1u);  // 111 0 0 0 1 000 111 000
  EXPECT_EQ(LineStipplePattern(0x00FF).GetShortestDashRun(), 8u);
  // Without a set bit there is no run to measure, and the whole count of 16 comes back.
  EXPECT_EQ(LineStipplePattern(0x0000).GetShortestDashRun(), 16u);
  EXPECT_EQ(WithBits({0x03, 0x80}, 12).GetShortestDashRun(), 2u) << "bit 15 lies past the count";

  // Four dashes still give 0x3333, but five give 0xFFFF, as the unknown code "x" does. That is
  // also the result for "____", so the bits alone do not tell an unknown code from a solid line.
  const std::pair<const char*, uint16_t> codes[] = {
      {"-", 0x3333},    {"----", 0x3333}, {"...", 0x8888}, {"_", 0xF0F0},    {"__", 0xFF00},
      {"___", 0xFFF0},  {"____", 0xFFFF}, {"-.", 0xE4E4},  {"_._.", 0xF840}, {"- -", 0xC0C0},
      {"-.-", 0x1C47},  {". .", 0x8080},  {"-----", 0xFFFF}, {"", 0xFFFF},   {"x", 0xFFFF},
  };
  for (const auto& [code, bits] : codes) EXPECT_EQ(LineStipplePattern::FromCode(code).GetBits16(), bits) << code;
  EXPECT_EQ(LineStipplePattern::FromCode(nullptr).GetBits16(), 0xFFFF);
}

// The middle rows of a texture image as 1 (opaque black) and 0 (transparent white).
std::string MiddleRow(const imageutils::ImageRep& image, int32_t row) {
  std::string text;
  for (int32_t column = 0; column < image.GetWidth(); ++column) {
    // Steps four bytes per pixel, so this holds only for RGBA images.
    const uint8_t* pixel = image.GetRow(row) + column * 4;
    if (pixel[3] == 255 && pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) {
      text += '1';
    } else if (pixel[3] == 0 && pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255) {
      text += '0';
    } else {
      // A pixel of another colour, or black with the wrong alpha, becomes a question mark and
      // fails the string comparison where it stands.
      text += '?';
    }
  }
  return text;
}

TEST(LineStipplePatternTest, TextureImagesRepeatOrRunOn) {
  const LineStipplePattern pattern = WithBits({0x0B}, 5);  // 1 1 0 1 0
  // A width of zero and a height of one are refused; two rows, used further down, are accepted.
  EXPECT_EQ(pattern.CreateTextureImage(0, 4, false), nullptr);
  EXPECT_EQ(pattern.CreateTextureImage(8, 1, false), nullptr);

  const auto repeated = pattern.CreateTextureImage(12, 4, false);
  ASSERT_NE(repeated, nullptr);
  EXPECT_EQ(repeated->GetPixelType(), imageutils::ImageRep::kRGBA);
  // Twelve columns over five steps wrap twice: 11010, 11010, then 11. With four rows the pattern
  // fills the middle two, and the outer ones stay transparent.
  EXPECT_EQ(MiddleRow(*repeated, 1), "110101101011");
  EXPECT_EQ(MiddleRow(*repeated, 2), "110101101011");
  EXPECT_EQ(MiddleRow(*repeated, 0), "000000000000");
  EXPECT_EQ(MiddleRow(*repeated, 3), "000000000000");

  // With true the pattern is drawn once and the remaining columns stay transparent: 11010, then
  // 000. At two rows there is no clear border, so both carry the pattern.
  const auto runOn = pattern.CreateTextureImage(8, 2, true);
  ASSERT_NE(runOn, nullptr);
  EXPECT_EQ(MiddleRow(*runOn, 0), "11010000");
  EXPECT_EQ(MiddleRow(*runOn, 1), "11010000");
}

// FNV-1a, 64 bits, of the text that Python builds the same way.
uint64_t PythonKey(const std::string& prefixExpression, double factor, double width) {
  char script[512];
  std::snprintf(script, sizeof script, R"(
text = %s + (b'%%f' %% %.17g) + (b'%%f' %% %.17g)
h = 14695981039346656037
for byte in text:
    h = ((h ^ byte) * 1099511628211) %% (1 << 64)
print(h)
)",
                prefixExpression.c_str(), factor, width);
  const auto output = mirova::testing::RunPython(script);
  EXPECT_TRUE(output.has_value());
  return output ? std::stoull(*output) : 0;
}

TEST(LineStipplePatternTest, TextureKeysHashTheBitsFactorAndWidth) {
  // A 16-step pattern enters the hash as decimal text, 0x3333 being 13107, while the 24-step one
  // below enters as its raw bytes. Factor and width follow with six decimals each.
  EXPECT_EQ(LineStipplePattern(0x3333).ComputeTextureKey(1.0, 1.0), PythonKey("b'13107'", 1.0, 1.0));
  EXPECT_EQ(LineStipplePattern(0x3333).ComputeTextureKey(2.5, 3.0), PythonKey("b'13107'", 2.5, 3.0));
  EXPECT_EQ(WithBits({0x0F, 0x00, 0x81}, 24).ComputeTextureKey(1.0, 0.25),
            PythonKey("bytes([0x0F, 0x00, 0x81])", 1.0, 0.25));

  EXPECT_EQ(LineStipplePattern().ComputeTextureKey(1.0, 1.0), 0u);
  // Swapping factor and width changes the hashed text, from "1.0000002.000000" to
  // "2.0000001.000000", so the order of the two matters.
  EXPECT_NE(LineStipplePattern(0x3333).ComputeTextureKey(1.0, 2.0),
            LineStipplePattern(0x3333).ComputeTextureKey(2.0, 1.0));
  // Shorter patterns with the same first bits are different dashes.
  EXPECT_NE(WithBits({0x03}, 5).ComputeTextureKey(1.0, 1.0), WithBits({0x03}, 8).ComputeTextureKey(1.0, 1.0));
  // The 8-step pattern hashes the byte 0x03 and the 16-step one the digit "3", which is byte 0x33.
  EXPECT_NE(WithBits({0x03}, 8).ComputeTextureKey(1.0, 1.0),
            LineStipplePattern(0x0003).ComputeTextureKey(1.0, 1.0));
}

}  // namespace
}  // namespace mirova::gl
