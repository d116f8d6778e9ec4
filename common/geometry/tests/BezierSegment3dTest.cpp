/*
 * Checks evaluation, halving and flattening of a cubic curve given by four points, p0 to p3.
 * Points and tangents are compared with the Bernstein form computed by numpy in a separate Python
 * process, so the expected numbers are independent of the C++ code. Flattening hands its points to
 * an IBezier3dDraw receiver and leaves out the start, so a polyline is complete only once p0 is
 * put in front. The last test pins the inputs that could keep the halving going: unusable
 * tolerances, NaN coordinates and overflow.
 */
#include "common/geometry/bezier_segment3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/tests/expect_point.h"
#include "common/geometry/xyz_math.h"
#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class Recorder : public IBezier3dDraw {
 public:
  std::vector<CPoint3d> points;
  bool AddPoint(const CPoint3d& point) override {
    points.push_back(point);
    return true;
  }
};

// Keeps a tally and the latest point instead of a list, because the overflow test receives
// 16,777,216 points, about 400 MB at three doubles each.
class Counter : public IBezier3dDraw {
 public:
  long count = 0;
  CPoint3d last;
  bool AddPoint(const CPoint3d& point) override {
    ++count;
    last = point;
    // Returning false does not cut the flattening short: the overflow test still expects the full
    // count with this receiver.
    return false;
  }
};

void ExpectSame(const CPoint3d& p, const CPoint3d& q, double tol = 1e-12) { ExpectPoint(p, q.x, q.y, q.z, tol); }

// Projects p onto the line ab and clamps the parameter to the segment. For a = (0, 0, 0), b = (2,
// 0, 0) and p = (3, 1, 0), t is 6 / 4 = 1.5, clamped to 1, and the distance is sqrt(2). When a
// equals b, t stays 0 and the result is the distance to a, with no division by zero.
double DistanceToSegment(const CPoint3d& p, const CPoint3d& a, const CPoint3d& b) {
  const CVector3d ab = b - a;
  const double len2 = detail::LengthSquared(ab);
  double t = len2 > 0 ? detail::Dot(p - a, ab) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::sqrt(detail::LengthSquared(p - a.Offset(t, ab)));
}

// All the trials go to one Python run, a line of 13 numbers each (twelve coordinates, then t), and
// six numbers come back per line. The results carry no index, so they must be read in the order
// the trials were written.
TEST(BezierSegment3dTest, ValuesMatchBernsteinForm) {
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> coordinate(-50, 50), parameter(0, 1);
  struct Trial {
    CBezierSegment3d segment;
    double t;
  };
  std::vector<Trial> trials;
  std::ostringstream input;
  // 17 significant digits let a double survive the trip through text unchanged; the default of 6
  // would swamp the 1e-9 tolerance below.
  input << std::setprecision(17);
  for (int i = 0; i < 60; ++i) {
    CPoint3d p[4];
    for (CPoint3d& q : p) q = CPoint3d(coordinate(rng), coordinate(rng), coordinate(rng));
    // The ends of the range belong in the sample too.
    const double t = i == 0 ? 0.0 : i == 1 ? 1.0 : parameter(rng);
    trials.push_back({CBezierSegment3d(p[0], p[1], p[2], p[3]), t});
    for (const CPoint3d& q : p) input << q.x << ' ' << q.y << ' ' << q.z << ' ';
    input << t << '\n';
  }
  const char* script = R"(
import sys
import numpy as np
for line in sys.stdin:
    v = np.array([float(x) for x in line.split()])
    if v.size == 0:
        continue
    p = v[:12].reshape(4, 3)
    t = v[12]
    s = 1.0 - t
    point = s**3 * p[0] + 3 * s**2 * t * p[1] + 3 * s * t**2 * p[2] + t**3 * p[3]
    derivative = 3 * s**2 * (p[1] - p[0]) + 6 * s * t * (p[2] - p[1]) + 3 * t**2 * (p[3] - p[2])
    tangent = derivative / np.linalg.norm(derivative)
    print(' '.join(repr(float(x)) for x in np.concatenate([point, tangent])))
)";
  const auto output = testing::RunPython(script, input.str());
  // Must stop the test here, since the optional is dereferenced on the next line.
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.t);
    double v[6];
    for (double& x : v) ASSERT_TRUE(results >> x);
    ExpectPoint(trial.segment.PointAt(trial.t), v[0], v[1], v[2], 1e-9);
    const CUnitVector3d tangent = trial.segment.TangentAt(trial.t);
    ExpectPoint(CPoint3d(tangent.x, tangent.y, tangent.z), v[3], v[4], v[5], 1e-9);
    CPoint3d point;
    CUnitVector3d both;
    trial.segment.PointAndTangentAt(trial.t, point, both);
    // Tolerance 0: the combined call has to give exactly the same numbers as the two separate
    // ones.
    ExpectSame(point, trial.segment.PointAt(trial.t), 0);
    ExpectPoint(CPoint3d(both.x, both.y, both.z), tangent.x, tangent.y, tangent.z, 0);
  }
}

TEST(BezierSegment3dTest, EndsAndSplit) {
  const CBezierSegment3d b(CPoint3d(1, 2, 3), CPoint3d(4, -1, 0), CPoint3d(-2, 5, 1), CPoint3d(7, 7, -7));
  ExpectSame(b.PointAt(0), b.p0, 0);
  ExpectSame(b.PointAt(1), b.p3, 0);

  CBezierSegment3d left, right;
  CPoint3d middle;
  b.SplitHalf(left, right, middle);
  // The midpoint weights are 1, 3, 3, 1 over 8, so x is (1 + 12 - 6 + 7) / 8 = 1.75. Rounding may
  // differ between halving and direct evaluation, hence the default tolerance here, while the
  // shared end points must match exactly.
  ExpectSame(middle, b.PointAt(0.5));
  ExpectSame(left.p0, b.p0, 0);
  ExpectSame(left.p3, middle, 0);
  ExpectSame(right.p0, middle, 0);
  ExpectSame(right.p3, b.p3, 0);
  // The halves trace the same curve at half speed.
  for (double t : {0.1, 0.37, 0.8}) {
    // For t = 0.8 the left half is compared with the whole curve at 0.4 and the right half with it
    // at 0.9.
    ExpectSame(left.PointAt(t), b.PointAt(t / 2));
    ExpectSame(right.PointAt(t), b.PointAt(0.5 + t / 2));
  }

  // Splitting into itself still gives the right halves.
  CBezierSegment3d same = b;
  // The source is also the output for the left half, so its points must be read before they are
  // overwritten. The earlier left serves as the reference; right and middle are reused as outputs.
  same.SplitHalf(same, right, middle);
  ExpectSame(same.p1, left.p1, 0);
  ExpectSame(same.p2, left.p2, 0);
}

// With the ends 3 apart, the inner points lie 1 from their ends. p1 goes forward along the first
// direction, but p2 goes backward along the second, which is why its y is -1: the second direction
// is the one in which the curve arrives at p3.
TEST(BezierSegment3dTest, FromEndsAndDirections) {
  const CBezierSegment3d b(CPoint3d(0, 0, 0), CVector3d(0, 1, 0), CPoint3d(3, 0, 0), CVector3d(0, 1, 0));
  ExpectPoint(b.p0, 0, 0, 0);
  ExpectPoint(b.p1, 0, 1, 0);
  ExpectPoint(b.p2, 3, -1, 0);
  ExpectPoint(b.p3, 3, 0, 0);
  const CUnitVector3d start = b.TangentAt(0);
  ExpectPoint(CPoint3d(start.x, start.y, start.z), 0, 1, 0);

  // Coinciding ends give no reach to the inner points.
  const CBezierSegment3d closed(CPoint3d(1, 1, 1), CVector3d(1, 0, 0), CPoint3d(1, 1, 1), CVector3d(0, 1, 0));
  ExpectPoint(closed.p1, 1, 1, 1);
  ExpectPoint(closed.p2, 1, 1, 1);

  CBezierSegment3d zeroed = b;
  zeroed.SetZero();
  for (const CPoint3d& p : {zeroed.p0, zeroed.p1, zeroed.p2, zeroed.p3}) ExpectPoint(p, 0, 0, 0, 0);
}

TEST(BezierSegment3dTest, FlatSegmentsEmitOnlyTheirEnd) {
  struct Case {
    const char* name;
    CBezierSegment3d segment;
    double tolerance;
  };
  // Flatness concerns the distance from the chord, not the position along it, so collinear inner
  // points may overshoot the ends. A curve that ends where it starts also counts as flat, even
  // though p1 lies 5 away from p0 and the tolerance is 0.01.
  const Case cases[] = {
      {"collinear, inner points beyond the ends",
       {CPoint3d(0, 0, 0), CPoint3d(-2, -2, -2), CPoint3d(5, 5, 5), CPoint3d(3, 3, 3)},
       1e-9},
      {"start equals end", {CPoint3d(1, 0, 0), CPoint3d(4, 4, 0), CPoint3d(-4, 4, 0), CPoint3d(1, 0, 0)}, 0.01},
      {"inner points just inside the tolerance",
       {CPoint3d(0, 0, 0), CPoint3d(1, 0.0999, 0), CPoint3d(2, -0.0999, 0), CPoint3d(3, 0, 0)},
       0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.segment.IsFlat(c.tolerance));
    Recorder r;
    c.segment.Flatten(&r, c.tolerance);
    ASSERT_EQ(r.points.size(), 1u);
    ExpectSame(r.points[0], c.segment.p3, 0);
  }
  // One inner point beyond the tolerance is enough to make the curve bent; p2 lies on the chord
  // here.
  const CBezierSegment3d bent(CPoint3d(0, 0, 0), CPoint3d(1, 0.1001, 0), CPoint3d(2, 0, 0), CPoint3d(3, 0, 0));
  EXPECT_FALSE(bent.IsFlat(0.1));
}

TEST(BezierSegment3dTest, FlattenedCurveStaysWithinTolerance) {
  const CBezierSegment3d b(CPoint3d(0, 0, 0), CPoint3d(0, 10, 2), CPoint3d(10, 10, -2), CPoint3d(10, 0, 0));
  for (double tolerance : {1.0, 0.05, 1e-4}) {
    SCOPED_TRACE(tolerance);
    Recorder r;
    b.Flatten(&r, tolerance);
    // More than one point proves that the curve was really divided, so the distance check below
    // does not run on the bare chord.
    ASSERT_GT(r.points.size(), 1u);
    ExpectSame(r.points.back(), b.p3, 0);
    // Flatten emits only the end of each piece, so the start is added to get the first edge.
    std::vector<CPoint3d> polyline{b.p0};
    polyline.insert(polyline.end(), r.points.begin(), r.points.end());
    for (int i = 0; i <= 1000; ++i) {
      const CPoint3d p = b.PointAt(i / 1000.0);
      double nearest = std::numeric_limits<double>::infinity();
      for (size_t k = 1; k < polyline.size(); ++k) {
        nearest = std::min(nearest, DistanceToSegment(p, polyline[k - 1], polyline[k]));
      }
      ASSERT_LE(nearest, tolerance) << "at t = " << i / 1000.0;
    }
  }
}

TEST(BezierSegment3dTest, FlattenAlwaysEnds) {
  const CBezierSegment3d bent(CPoint3d(0, 0, 0), CPoint3d(0, 1, 0), CPoint3d(1, 1, 0), CPoint3d(1, 0, 0));
  CBezierSegment3d brokenInner = bent;
  brokenInner.p1.y = kNaN;
  CBezierSegment3d brokenEnd = bent;
  brokenEnd.p3.x = kNaN;
  struct Case {
    const char* name;
    CBezierSegment3d segment;
    double tolerance;
  };
  // A tolerance that is zero, negative, infinite or NaN, or a NaN coordinate, must give the single
  // point p3 at once instead of halving down to the depth limit.
  const Case cases[] = {
      {"zero tolerance", bent, 0.0},
      {"negative tolerance", bent, -1.0},
      {"tolerance not a number", bent, kNaN},
      {"infinite tolerance", bent, std::numeric_limits<double>::infinity()},
      {"inner point not a number", brokenInner, 0.01},
      {"end point not a number", brokenEnd, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    c.segment.Flatten(&r, c.tolerance);
    ASSERT_EQ(r.points.size(), 1u);
    // p3 itself, NaN included.
    EXPECT_EQ(std::memcmp(&r.points[0], &c.segment.p3, sizeof(CPoint3d)), 0);
  }
  // A null receiver is a no-op.
  bent.Flatten(nullptr, 0.01);

  // Coordinates whose squares overflow never look flat: the halving stops
  // at its depth limit and still ends on p3.
  const CBezierSegment3d huge(CPoint3d(0, 0, 0), CPoint3d(0, 1e300, 0), CPoint3d(1e300, 1e300, 0),
                              CPoint3d(1e300, 0, 0));
  Counter counter;
  huge.Flatten(&counter, 0.01);
  // 24 levels of halving with one point for each final piece give 2^24 points.
  EXPECT_EQ(counter.count, 1L << 24);
  ExpectSame(counter.last, huge.p3, 0);
}

}  // namespace
}  // namespace mirova::geometry
