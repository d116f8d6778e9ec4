// Segments in clip coordinates clipped at the side and depth planes, the
// visible interval checked against numpy's half-space intersection.
#include "common/gl/homogeneous_segment_clipper.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// Drives ClipSegment over segments in clip coordinates and checks the returned code with the
// visible interval it leaves in tEnter and tExit. Code 0 means nothing is visible, 1 means wholly
// visible and 2 means clipped, and only a walk over the planes writes the interval. Hand-made
// cases come first, then the outcodes and the depth clamp on their own, then 400 random segments
// whose answers a Python script prints one per line.
TEST(HomogeneousSegmentClipperTest, Table) {
  struct Case {
    const char* label;
    // True selects the four side planes, false the two depth planes; one call never tests both
    // sets.
    bool sidePlanes;
    double p0[4];
    double p1[4];
    int result;
    double tEnter;
    double tExit;
  };
  // tEnter and tExit start at 0.3 and 0.6: untouched unless the planes are
  // walked.
  const Case cases[] = {
      {"both beyond the right plane", true, {2, 0, 0, 1}, {3, 0.5, 0, 1}, 0, 0.3, 0.6},
      {"both below the bottom plane", true, {0, -2, 0, 1}, {0.5, -3, 0, 1}, 0, 0.3, 0.6},
      {"both inside", true, {0, 0, 5, 1}, {0.5, -0.5, -5, 1}, 1, 0.3, 0.6},
      {"entering at the left", true, {-2, 0, 0, 1}, {0.5, 0, 0, 1}, 2, 0.4, 1},
      {"leaving at the top", true, {0, 0, 0, 1}, {0, 3, 0, 1}, 2, 0, 1.0 / 3},
      {"crossing both sides", true, {-2, -0.5, 0, 1}, {2, 0.5, 0, 1}, 2, 0.25, 0.75},
      // Rejected on the way: the interval found so far stays.
      {"outside two planes, missing the corner", true, {-3, 0, 0, 1}, {0, 3, 0, 1}, 0, 2.0 / 3, 1.0 / 3},
      {"beyond the near depth plane", false, {0, 0, -2, 1}, {0, 0, 0.5, 1}, 2, 1.0001 / 2.5, 1},
      {"both beyond the far depth plane", false, {5, 0, 1.5, 1}, {0, 0, 2, 1}, 0, 0.3, 0.6},
      {"side planes do not count for depth", false, {5, 0, 0, 1}, {-7, 0, 0.5, 1}, 1, 0.3, 0.6},
  };
  // For the segment entering at the left, w + x goes from -1 to 1.5, so tEnter is -1 / (-1 - 1.5)
  // = 0.4 and tExit becomes 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HomogeneousSegmentClipper clipper;
    clipper.tEnter = 0.3;
    clipper.tExit = 0.6;
    EXPECT_EQ(clipper.ClipSegment(c.sidePlanes, c.p0, c.p1), c.result);
    EXPECT_NEAR(clipper.tEnter, c.tEnter, 1e-12);
    EXPECT_NEAR(clipper.tExit, c.tExit, 1e-12);
  }
}

// Side distances come in the order w + x, w - x, w + y, w - y, and bit i of the outcode is set
// when distance i is negative. Here they are -2, 4, 3 and -1, which gives bits 0 and 3.
TEST(HomogeneousSegmentClipperTest, OutcodesAndDepthClamp) {
  HomogeneousSegmentClipper clipper;
  EXPECT_EQ(clipper.depthLimit, 0.9999);
  double d[4];
  const double p[4] = {-3, 2, 0.5, 1};
  EXPECT_EQ(clipper.ComputeOutcodes(true, p, d), 0b1001);
  EXPECT_EQ(d[0], -2);
  EXPECT_EQ(d[1], 4);
  EXPECT_EQ(d[2], 3);
  EXPECT_EQ(d[3], -1);
  // With w = 2 the far limit is 0.9999 * 2 = 1.9998, so z = 2 is just beyond it and only the
  // second depth distance, about -0.0002, is negative.
  const double deep[4] = {0, 0, 2, 2};
  EXPECT_EQ(clipper.ComputeOutcodes(false, deep, d), 0b10);
  EXPECT_DOUBLE_EQ(d[0], 0.9999 * 2 + 2);
  EXPECT_DOUBLE_EQ(d[1], 0.9999 * 2 - 2);

  struct Case {
    double p[4];
    double z;
  };
  // The limit scales with w, so a depth beyond it becomes plus or minus 0.9999 * w. With w = -1
  // and z = -3 the far limit applies, and 0.9999 * -1 gives -0.9999.
  const Case cases[] = {
      {{1, 1, 2, 2}, 0.9999 * 2},
      {{1, 1, -3, 1}, -0.9999},
      {{1, 1, -3, -1}, -0.9999},  // z/w = 3 with w negative
      {{1, 1, 0.5, 1}, 0.5},
  };
  // Each case is taken by value because ClampDepth changes the point in place.
  for (Case c : cases) {
    clipper.ClampDepth(c.p);
    EXPECT_DOUBLE_EQ(c.p[2], c.z);
    EXPECT_EQ(c.p[0], 1);
  }
}

// Each line: mode (1 side, 0 depth), p0, p1, the expected result and, when
// clipped, tEnter and tExit; the visible interval is where every plane's
// linear distance along the segment is not negative.
constexpr const char* kHomogeneousSegmentClipperScript = R"(
import numpy as np
rng = np.random.default_rng(61)
k = 0.9999
for case in range(400):
    side = case % 2
    p0 = np.append(rng.uniform(-3, 3, 3), rng.uniform(0.5, 2))
    p1 = np.append(rng.uniform(-3, 3, 3), rng.uniform(0.5, 2))
    def dist(p):
        x, y, z, w = p
        return np.array([w + x, w - x, w + y, w - y]) if side else np.array([k * w + z, k * w - z])
    d0, d1 = dist(p0), dist(p1)
    if ((d0 < 0) & (d1 < 0)).any():
        print(side, *p0, *p1, 0)
        continue
    if (d0 >= 0).all() and (d1 >= 0).all():
        print(side, *p0, *p1, 1)
        continue
    lo, hi = 0.0, 1.0
    for a, b in zip(d0, d1):
        if a < 0 or b < 0:
            t = a / (a - b)
            if a < 0:
                lo = max(lo, t)
            else:
                hi = min(hi, t)
    if lo > hi:
        print(side, *p0, *p1, 0)
    else:
        print(side, *p0, *p1, 2, lo, hi)
)";

TEST(HomogeneousSegmentClipperTest, RandomSegmentsMatchNumpy) {
  const auto output = mirova::testing::RunPython(kHomogeneousSegmentClipperScript);
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  int seen[3] = {0, 0, 0};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    int side = 0, expected = 0;
    double p0[4], p1[4];
    in >> side;
    for (double& v : p0) in >> v;
    for (double& v : p1) in >> v;
    in >> expected;
    // Checked before the comparison, so that a line that does not parse ends the test instead of
    // comparing half-read numbers.
    ASSERT_FALSE(in.fail()) << line;
    HomogeneousSegmentClipper clipper;
    EXPECT_EQ(clipper.ClipSegment(side != 0, p0, p1), expected) << line;
    // The script prints an interval only after a result of 2; the other lines end with the result.
    if (expected == 2) {
      double tEnter = 0, tExit = 0;
      in >> tEnter >> tExit;
      EXPECT_NEAR(clipper.tEnter, tEnter, 1e-12) << line;
      EXPECT_NEAR(clipper.tExit, tExit, 1e-12) << line;
    }
    ++seen[expected];
  }
  // Keeps the comparison from passing on a lopsided sample: each of the three results must have
  // come up at least 30 times.
  for (int count : seen) EXPECT_GE(count, 30);
}

}  // namespace
}  // namespace mirova::gl
