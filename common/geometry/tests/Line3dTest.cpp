/*
 * Checks lines in space against points, heights, other lines, segments and boxes. A line is an
 * origin and a unit direction, so every parameter is a signed distance from the origin, and the
 * line runs on behind it, except in the box test, where it acts as a ray. The calls report success
 * as a bool and hand results back through output arguments, some of which are filled even on
 * failure; the tables record what to expect in both cases. The last test compares closest points
 * with a least-squares solution from numpy.
 */
#include "common/geometry/line3d.h"

#include <gtest/gtest.h>

#include "common/geometry/tests/expect_point.h"

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

TEST(Line3dTest, ParametersAndProjection) {
  const CLine3d line(CPoint3d(1, 0, 0), CPoint3d(1, 0, 4));
  // The line's two points are 4 apart, yet the parameter is 3 and not 0.75: it measures length,
  // not a fraction of the defining pair.
  EXPECT_DOUBLE_EQ(line.GetParameter(CPoint3d(5, 5, 3)), 3);
  ExpectPoint(line.ProjectPoint(CPoint3d(5, 5, 3)), 1, 0, 3);
  CPoint3d foot;
  line.ProjectPointOnto(CPoint3d(0, 0, -2), foot);
  ExpectPoint(foot, 1, 0, -2);

  const CLine3d slanted(CPoint3d(0, 0, 1), CPoint3d(1, 0, 2));
  double t = 0;
  ASSERT_TRUE(slanted.GetParameterAtZ(3, t));
  // The direction is (1, 0, 1) / sqrt(2), so climbing 2 from z = 1 to z = 3 takes a length of 2 *
  // sqrt(2).
  EXPECT_NEAR(t, 2 * std::sqrt(2.0), 1e-12);
  CPoint3d p;
  ASSERT_TRUE(slanted.GetPointAtZ(3, p));
  ExpectPoint(p, 2, 0, 3);
  const CLine3d horizontal(CPoint3d(0, 0, 1), CPoint3d(1, 0, 1));
  EXPECT_FALSE(horizontal.GetParameterAtZ(3, t));
  EXPECT_FALSE(horizontal.GetPointAtZ(3, p));
}

TEST(Line3dTest, EqualCoincidentValid) {
  const CLine3d a(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  const CLine3d shifted(CPoint3d(5, 0, 0), CPoint3d(6, 0, 0));
  // Runs the other way and lies 0.0005 beside the x axis. IsCoincident accepts both differences;
  // IsEqual also wants matching origin and direction, which is why it refuses even the merely
  // shifted line.
  const CLine3d reversed(CPoint3d(5, 0.0005, 0), CPoint3d(4, 0.0005, 0));
  EXPECT_TRUE(a.IsEqual(a, kTolerance));
  EXPECT_FALSE(a.IsEqual(shifted, kTolerance));
  EXPECT_TRUE(a.IsCoincident(shifted));
  EXPECT_TRUE(a.IsCoincident(reversed));
  EXPECT_FALSE(a.IsEqual(reversed, kTolerance));
  EXPECT_FALSE(a.IsCoincident(CLine3d(CPoint3d(0, 0.002, 0), CPoint3d(1, 0.002, 0))));
  EXPECT_TRUE(a.IsValid());
  // Two equal points give no direction, and such a line counts as invalid.
  EXPECT_FALSE(CLine3d(CPoint3d(1, 1, 1), CPoint3d(1, 1, 1)).IsValid());
}

TEST(Line3dTest, ClosestPointsAndIntersection) {
  // The points and the midpoint are checked in every row, including those where the calls return
  // false. For parallel lines the result is the first line's origin, its foot on the second line,
  // and the point halfway between.
  struct Case {
    const char* name;
    CLine3d first, second;
    bool closest;    // ClosestPointsOfLines
    CPoint3d onFirst, onSecond;
    bool intersect;  // CLine3d::Intersect
    CPoint3d mid;
  };
  // Intersect accepts a small gap and answers with its middle: 0.0009 passes and gives z =
  // 0.00045, while a gap of 1 fails. Coincident lines fail too, although their distance is 0,
  // because they share no single point.
  const Case cases[] = {
      {"skew", {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)}, {CPoint3d(0, 0, 1), CPoint3d(0, 1, 1)},
       true, {0, 0, 0}, {0, 0, 1}, false, {0, 0, 0.5}},
      {"crossing", {CPoint3d(-1, 0, 0), CPoint3d(1, 0, 0)}, {CPoint3d(2, -3, 0), CPoint3d(2, 5, 0)},
       true, {2, 0, 0}, {2, 0, 0}, true, {2, 0, 0}},
      {"nearly crossing", {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)}, {CPoint3d(0, 0, 0.0009), CPoint3d(0, 1, 0.0009)},
       true, {0, 0, 0}, {0, 0, 0.0009}, true, {0, 0, 0.00045}},
      {"parallel", {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)}, {CPoint3d(3, 1, 0), CPoint3d(4, 1, 0)},
       false, {0, 0, 0}, {0, 1, 0}, false, {0, 0.5, 0}},
      {"coincident", {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)}, {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)},
       false, {0, 0, 0}, {0, 0, 0}, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint3d a, b, m;
    EXPECT_EQ(ClosestPointsOfLines(c.first, c.second, a, b), c.closest);
    ExpectPoint(a, c.onFirst.x, c.onFirst.y, c.onFirst.z);
    ExpectPoint(b, c.onSecond.x, c.onSecond.y, c.onSecond.z);
    EXPECT_EQ(c.first.Intersect(c.second, m), c.intersect);
    ExpectPoint(m, c.mid.x, c.mid.y, c.mid.z);
  }
}

TEST(Line3dTest, IntersectSegment) {
  const CLine3d xAxis(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  struct Case {
    const char* name;
    CPoint3d a, b;
    bool ok;
    double t;
  };
  // A segment too short to have a direction is treated as a point, so it hits only if it lies on
  // the line. A segment running along the line reports the parameter of its first end, here 1.
  const Case cases[] = {
      {"crossing", {2, -1, 0}, {2, 1, 0}, true, 2},
      {"carrier crosses beyond the segment", {2, 1, 0}, {2, 3, 0}, false, 0},
      {"end within tolerance", {3, 0.0005, 0}, {3, 2, 0}, true, 3},
      {"degenerate on the line", {4, 0.0002, 0}, {4, 0.0004, 0}, true, 4},
      {"degenerate off the line", {4, 0.2, 0}, {4, 0.2004, 0}, false, 4},
      {"parallel on the line", {1, 0, 0}, {5, 0, 0}, true, 1},
      {"parallel off the line", {1, 1, 0}, {5, 1, 0}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double t = -99;
    EXPECT_EQ(xAxis.IntersectSegment(c.a, c.b, t), c.ok);
    // On failure t may keep its starting value of -99; if it was written, it must match the table.
    if (c.ok || t != -99) {
      EXPECT_NEAR(t, c.t, 1e-9);
    }
  }
}

TEST(Line3dTest, RayAgainstBox) {
  const CBoundingBox3d unit(0, 1, 0, 1, 0, 1);
  struct Case {
    const char* name;
    CLine3d ray;
    bool ok;
    CPoint3d point;
    // 1 is xmin, 4 is ymax and 6 is zmax. 0 stands both for a start inside the box and for a miss,
    // so only the return value tells these apart.
    int face;
  };
  const Case cases[] = {
      {"inside", {CPoint3d(0.5, 0.5, 0.5), CPoint3d(7, 8, 9)}, true, {0.5, 0.5, 0.5}, 0},
      {"enters xmin", {CPoint3d(-1, 0.5, 0.5), CPoint3d(0, 0.5, 0.5)}, true, {0, 0.5, 0.5}, 1},
      {"points away", {CPoint3d(-1, 0.5, 0.5), CPoint3d(-2, 0.5, 0.5)}, false, {}, 0},
      {"enters zmax", {CPoint3d(0.5, 0.25, 3), CPoint3d(0.5, 0.25, 2)}, true, {0.5, 0.25, 1}, 6},
      {"misses beside", {CPoint3d(-1, 2, 0.5), CPoint3d(0, 2, 0.5)}, false, {}, 0},
      {"diagonal, ymax decides", {CPoint3d(0.5, 3, 0.5), CPoint3d(0.6, 1, 0.5)}, true, {0.6, 1, 0.5}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint3d p;
    // Starts at -1 so that the expected 0 proves the call writes the face on a miss as well.
    int face = -1;
    EXPECT_EQ(c.ray.IntersectBox(unit, p, face), c.ok);
    EXPECT_EQ(face, c.face);
    if (c.ok) ExpectPoint(p, c.point.x, c.point.y, c.point.z);
  }
  CPoint3d p;
  int face = -1;
  // A default-constructed box gives no hit, even for a ray that starts at the coordinate origin.
  EXPECT_FALSE(CLine3d(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)).IntersectBox(CBoundingBox3d(), p, face));
  EXPECT_EQ(face, 0);
}

// The closest points of random lines against numpy's least-squares solution.
TEST(Line3dTest, ClosestPointsAgreeWithNumpy) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> coord(-10, 10);
  std::vector<CLine3d> lines;
  std::ostringstream input;
  input.precision(17);
  for (int i = 0; i < 200; ++i) {
    const CLine3d a(CPoint3d(coord(rng), coord(rng), coord(rng)), CPoint3d(coord(rng), coord(rng), coord(rng)));
    const CLine3d b(CPoint3d(coord(rng), coord(rng), coord(rng)), CPoint3d(coord(rng), coord(rng), coord(rng)));
    lines.push_back(a);
    lines.push_back(b);
    for (const CLine3d& l : {a, b}) {
      // Writes the stored unit direction rather than a second point, so the script's solution
      // factors are lengths as well.
      input << l.origin.x << ' ' << l.origin.y << ' ' << l.origin.z << ' ' << l.direction.x << ' '
            << l.direction.y << ' ' << l.direction.z << ' ';
    }
    input << '\n';
  }
  const char* script = R"(
import sys, numpy as np
for row in sys.stdin:
    v = np.array([float(x) for x in row.split()])
    p1, d1, p2, d2 = v[0:3], v[3:6], v[6:9], v[9:12]
    st = np.linalg.lstsq(np.column_stack([d1, -d2]), p2 - p1, rcond=None)[0]
    a = p1 + st[0] * d1
    b = p2 + st[1] * d2
    print(' '.join(repr(float(x)) for x in (*a, *b, np.linalg.norm(a - b))))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  // Lines were pushed in pairs, so i and i + 1 belong to one row of seven numbers: two points and
  // their distance.
  for (size_t i = 0; i < lines.size(); i += 2) {
    double ax, ay, az, bx, by, bz, distance;
    ASSERT_TRUE(results >> ax >> ay >> az >> bx >> by >> bz >> distance);
    CPoint3d a, b;
    ASSERT_TRUE(ClosestPointsOfLines(lines[i], lines[i + 1], a, b));
    ExpectPoint(a, ax, ay, az, 1e-9);
    ExpectPoint(b, bx, by, bz, 1e-9);
    // Compares the gap itself, which is the residual that the least-squares solution minimises.
    EXPECT_NEAR(a.Distance(b), distance, 1e-9);
  }
}

}  // namespace
}  // namespace mirova::geometry
