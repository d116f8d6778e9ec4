/*
 * Checks the seeded generator and the integer, floating-point and boolean draws built on it. Each
 * test sets its own seed before drawing, because all draws share one hidden state and the results
 * must be repeatable.
 */
#include "common/utils/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace mirova::utils {
namespace {

// Enough draws, 131072, for both the lowest and the highest raw value to turn up with the seeds
// used.
constexpr int kDraws = 32768 * 4;

// The raw values the generator gives after `seed`.
std::vector<int> RawSequence(unsigned seed, int count) {
  SeedRandom(seed);
  std::vector<int> raw(static_cast<std::size_t>(count));
  for (int& r : raw) r = RandomNext();
  return raw;
}

TEST(RandomTest, RawRangeAndSeeding) {
  const std::vector<int> raw = RawSequence(7, kDraws);
  int lowest = INT_MAX, highest = INT_MIN;
  for (int r : raw) {
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, kRandomMax);
  EXPECT_EQ(RawSequence(7, 100), std::vector<int>(raw.begin(), raw.begin() + 100));
  EXPECT_NE(RawSequence(8, 100), std::vector<int>(raw.begin(), raw.begin() + 100));
}

// The upper bound comes only from the generator's largest value; reversed
// bounds count down.
TEST(RandomTest, IntegerScalingAndEndPoints) {
  struct Case {
    int a, b;
  };
  const Case cases[] = {{0, 10}, {10, 0}, {-3, 3}, {5, 5}};
  for (const Case& c : cases) {
    // The same seed is used twice, so raw[i] is the value behind the i-th RandomInt. This pairing
    // holds only while RandomInt takes exactly one raw value per call.
    const std::vector<int> raw = RawSequence(11, kDraws);
    SeedRandom(11);
    int atB = 0, atA = 0;
    for (int i = 0; i < kDraws; ++i) {
      const int v = RandomInt(c.a, c.b);
      ASSERT_GE(v, std::min(c.a, c.b));
      ASSERT_LE(v, std::max(c.a, c.b));
      if (c.a == c.b) continue;
      if (v == c.b) {
        ++atB;
        EXPECT_EQ(raw[static_cast<std::size_t>(i)], kRandomMax);
      }
      if (v == c.a) ++atA;
    }
    if (c.a != c.b) {
      EXPECT_GT(atB, 0) << c.a << ".." << c.b;
      EXPECT_GT(atA, 0) << c.a << ".." << c.b;
    }
  }
  // The span wraps as 32-bit arithmetic does, without undefined behaviour.
  SeedRandom(3);
  // INT_MAX - INT_MIN wraps to -1, so the scaled offset is 0 or -1, and INT_MIN - 1 wraps to
  // INT_MAX.
  for (int i = 0; i < 1000; ++i) {
    const int v = RandomInt(INT_MIN, INT_MAX);
    EXPECT_TRUE(v == INT_MIN || v == INT_MAX);
  }
}

TEST(RandomTest, DoublesAndBools) {
  SeedRandom(5);
  double lowest = 1e9, highest = -1e9;
  int trues = 0;
  for (int i = 0; i < kDraws; ++i) {
    const double d = RandomDouble(-2.0, 2.0);
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
    if (RandomBool()) ++trues;
  }
  // Exact equality is intended: both bounds can be drawn.
  EXPECT_EQ(lowest, -2.0);
  EXPECT_EQ(highest, 2.0);
  EXPECT_GT(trues, kDraws / 3);
  EXPECT_LT(trues, 2 * kDraws / 3);
}

}  // namespace
}  // namespace mirova::utils
