// Dash lengths to bits and back, as text and as numbers.
#include "common/utils/gl/dash_lengths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace mirova::gl {
namespace {

// Writes the steps in pattern order, taking each byte from its lowest bit up: 0x05 starts 1, 0, 1.
// The vector must hold at least count bits.
std::string BitsText(const std::vector<uint8_t>& bits, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += ((bits[i / 8] >> (i % 8)) & 1) ? '1' : '0';
  return text;
}

TEST(DashLengthsTest, LengthsBecomeSteps) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> lengths;
    bool drawn;
    std::string bits;
  };
  // Lengths are cut to whole steps, positive ones drawn and negative ones gaps. An exact 0 still
  // gives one drawn step, so 3, -2, 0 becomes 111001, while NaN gives none. With no drawn step at
  // all the result is false and empty.
  const Case cases[] = {
      {{3, -2, 0}, true, "111001"},
      {{2.9f, -1.5f, 1}, true, "1101"},
      {{-4}, false, ""},
      {{}, false, ""},
      // Below one step a length is no step, drawn or not.
      {{0.5f, -0.5f}, false, ""},
      {{8, 0.5f}, true, "11111111"},
      {{0.5f, 8, -0.5f, 1}, true, "111111111"},
      {{0.5f, -3}, false, ""},
      {{nan, 2, -1}, true, "110"},
  };
  for (const Case& c : cases) {
    // Stale contents show that the outputs are replaced even when the call returns false.
    std::vector<uint8_t> bits{0xEE};
    size_t count = 77;
    EXPECT_EQ(FromDashLengths(c.lengths, bits, count), c.drawn) << c.bits;
    EXPECT_EQ(count, c.bits.size());
    EXPECT_EQ(bits.size(), (c.bits.size() + 7) / 8);
    EXPECT_EQ(BitsText(bits, count), c.bits);
  }

  // A pattern holds 65535 steps; longer lengths are cut there.
  std::vector<uint8_t> bits;
  size_t count = 0;
  // The gap leaves room for 5 steps, which 1e30 fills, so infinity adds none. Neither value would
  // fit an integer if converted before the cut.
  ASSERT_TRUE(FromDashLengths({-65530, 1e30f, infinity}, bits, count));
  EXPECT_EQ(count, 65535u);
  EXPECT_EQ(bits.size(), 8192u);
  EXPECT_EQ(BitsText(bits, count).find('1'), 65530u);
}

TEST(DashLengthsTest, BitsBecomeRunText) {
  struct Case {
    std::vector<uint8_t> bits;
    size_t count;
    const char* text;
  };
  // Runs start at the lowest bit, so 0xF0 opens with a gap of four. Only count bits are read:
  // 0x05, 0x00 with 12 ends in a gap of 12 - 3 = 9.
  const Case cases[] = {
      {{0xF0, 0xF0}, 16, "-4.0,4.0,-4.0,4.0"},
      {{0xFF, 0x00}, 16, "8.0,-8.0"},
      {{0x01}, 1, "1.0"},
      {{0x05, 0x00}, 12, "1.0,-1.0,1.0,-9.0"},
      {{}, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DashLengthsToText(c.bits.data(), c.count), c.text);
  EXPECT_EQ(DashLengthsToText(nullptr, 8), "");

  // Long runs are written whole.
  std::vector<uint8_t> ones(1250, 0xFF);
  EXPECT_EQ(DashLengthsToText(ones.data(), 10000), "10000.0");
}

TEST(DashLengthsTest, TextsParseIntoLengths) {
  struct Case {
    const char16_t* text;
    std::vector<float> lengths;
  };
  // A lone number becomes 1, 0, a pattern without gaps. An empty entry between commas is skipped,
  // but an unreadable one empties the whole result. A leading A or bracketed entry is passed over.
  const Case cases[] = {
      {u"4, -2", {4, -2}},
      {u"12,,-6", {12, -6}},
      {u" 12.5 ,\t-6\r", {12.5f, -6}},
      {u"5", {1, 0}},
      {u"4, x", {}},
      {u" ,3", {}},
      {u"B,1", {}},
      {u"[x],12,-6", {12, -6}},
      {u"A,12,-6", {12, -6}},
      {u"A,[]", {}},
      {u"[", {}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    std::vector<float> lengths{99};
    ParseDashLengths(utils::mirova_ustring(c.text), lengths);
    EXPECT_EQ(lengths, c.lengths) << utils::mirova_ustring(c.text).ToUtf8();
  }
}

TEST(DashLengthsTest, ScaleAndClampKeepSignsAndRefuseNonPositiveFactors) {
  const std::vector<float> lengths{4, -2, 0, -0.5f};
  std::vector<float> out{7};
  ScaleDashLengths(lengths, 1.5, out);
  EXPECT_EQ(out, (std::vector<float>{6, -3, 0, -0.75f}));
  ClampDashLengths(lengths, 3.0, out);
  // The limit is a least magnitude: -2 and -0.5 both become -3, and 0 counts as positive.
  EXPECT_EQ(out, (std::vector<float>{4, -3, 3, -3}));

  // NaN needs its own care here, since a plain test for factor <= 0 is false for it. Refused
  // factors leave the output alone.
  for (const double bad : {0.0, -1.0, std::nan("")}) {
    out = {7};
    ScaleDashLengths(lengths, bad, out);
    ClampDashLengths(lengths, bad, out);
    EXPECT_EQ(out, std::vector<float>{7});
  }
  out = {7};
  ScaleDashLengths({}, 2.0, out);
  ClampDashLengths({}, 2.0, out);
  EXPECT_EQ(out, std::vector<float>{7});
}

TEST(DashLengthsTest, ArrayTextWritesWholeMagnitudes) {
  struct Case {
    std::vector<float> lengths;
    const char* text;
  };
  // Signs are dropped and fractions cut, so -0.4 is written as 0.
  const Case cases[] = {
      {{12, -6}, "[ 12 6 ] 0"},
      {{4, -2}, "[ 4 2 ] 0"},
      {{1, 0}, "[ 1 0 ] 0"},
      {{2.5f, -0.4f}, "[ 2 0 ] 0"},
      {{}, "[ ] 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDashArray(c.lengths), c.text);
  // Null gives the same text as an empty list.
  EXPECT_EQ(FormatDashArray(nullptr), "[ ] 0");
}

}  // namespace
}  // namespace mirova::gl
