/*
 * Pins down how a circle in space is built, changed and compared. The tests build circles from
 * three points, or from a centre, an x axis and a unit normal, and then read the public fields:
 * centre, radius, plane, x axis and y axis. Those fields are stored side by side, so changing one
 * does not by itself refresh the others; the setter test follows which call brings which field up
 * to date. One test takes its expected values from numpy, through a Python script.
 */
#include "common/geometry/circle3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/tests/expect_point.h"
#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

void ExpectVector(const CVector3d& v, double x, double y, double z, double tol = 1e-12) {
  ExpectPoint(CPoint3d(v.x, v.y, v.z), x, y, z, tol);
}

// Compares a, b and c but not plane.d, which can lag behind the normal after SetNormal and is
// therefore checked separately.
void ExpectNormal(const CCircle3d& c, double x, double y, double z) {
  EXPECT_NEAR(c.plane.a, x, 1e-12);
  EXPECT_NEAR(c.plane.b, y, 1e-12);
  EXPECT_NEAR(c.plane.c, z, 1e-12);
}

TEST(Circle3dTest, ThroughThreePointsTurnsFromTheFirstOverTheSecond) {
  // Clockwise seen from +z, so the normal points down.
  const CCircle3d c(CPoint3d(0, 0, 0), CPoint3d(1, 1, 0), CPoint3d(2, 0, 0));
  ExpectPoint(c.center, 1, 0, 0);
  EXPECT_NEAR(c.radius, 1, 1e-12);
  // The x axis is the first point minus the centre, (0, 0, 0) - (1, 0, 0). The y axis is normal
  // cross x axis, (0, 0, -1) x (-1, 0, 0) = (0, 1, 0), so centre plus y axis lands on the second
  // point.
  ExpectVector(c.xAxis, -1, 0, 0);
  ExpectNormal(c, 0, 0, -1);
  ExpectVector(c.yAxis, 0, 1, 0);
  EXPECT_NEAR(c.plane.d, 0, 1e-12);
  EXPECT_TRUE(c.IsValid());
}

TEST(Circle3dTest, PointsOnOneLineGetAHugeCircleThroughTheFarthestPair) {
  // Three identical points: nothing to go by but the fixed normal.
  const CPoint3d p(3, 4, 5);
  const CCircle3d same(p, p, p);
  ExpectNormal(same, 0, 1, 0);
  ExpectPoint(same.center, 3, 4, 5);
  EXPECT_EQ(same.radius, 0);

  struct Case {
    CPoint3d p1, p2, p3;
    CPoint3d first;  // first point of the farthest pair
  };
  // The farthest pair need not be the first and last arguments: in the second row p2 and p3 are 3
  // apart, so p2 is the expected start of the x axis.
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 0, 0}},
      {{1, 0, 0}, {0, 0, 0}, {3, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {5, 5, 0}, {1, 1, 0}, {0, 0, 0}},
      {{0, 0, 1}, {0, 0, 2}, {0, 0, 7}, {0, 0, 1}},  // along z: normal (0, 1, 0)
  };
  for (const Case& k : cases) {
    const CCircle3d c(k.p1, k.p2, k.p3);
    EXPECT_NEAR(c.radius, 1e9, 1.0);
    // Near 1e9 neighbouring doubles are about 1.2e-7 apart, so 1e-6 leaves room for only a few
    // rounding steps.
    EXPECT_NEAR(c.center.Distance(k.first), c.radius, 1e-6);
    ExpectPoint(c.center + c.xAxis, k.first.x, k.first.y, k.first.z, 1e-6);
    // All three points lie in the circle's plane, and the line through them
    // is nearly tangent: every point is almost exactly a radius away.
    for (const CPoint3d& q : {k.p1, k.p2, k.p3}) {
      EXPECT_NEAR(q.DistanceToPlane(c.plane), 0, 1e-9);
      EXPECT_NEAR(c.center.Distance(q), c.radius, 1e-6);
    }
  }
  EXPECT_NEAR(CCircle3d(CPoint3d(0, 0, 1), CPoint3d(0, 0, 2), CPoint3d(0, 0, 7)).plane.b, 1, 1e-12);

  // Unlike the constructor, SetThroughPoints has no fallback for points on one line: it returns
  // false and the old radius stays.
  CCircle3d kept(CPoint3d(0, 0, 0), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1));
  EXPECT_FALSE(kept.SetThroughPoints(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(3, 0, 0)));
  EXPECT_EQ(kept.radius, 2);
}

TEST(Circle3dTest, ThroughThreePointsAgreesWithNumpy) {
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  // Flat list, three consecutive points per circle; the checking loop steps by 3 to match the
  // script's one output row per input row.
  std::vector<CPoint3d> points;
  std::ostringstream input;
  // 17 significant digits carry a double through text unchanged, so both sides compute from the
  // same coordinates.
  input << std::setprecision(17);
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k < 3; ++k) {
      points.emplace_back(coord(rng), coord(rng), coord(rng));
      input << points.back().x << ' ' << points.back().y << ' ' << points.back().z << ' ';
    }
    input << '\n';
  }
  // The centre solves: equidistant from p1 and p2, from p1 and p3, and in their plane.
  const char* script = R"(
import sys, numpy as np
for row in sys.stdin:
    v = np.array([float(x) for x in row.split()])
    p1, p2, p3 = v[0:3], v[3:6], v[6:9]
    n = np.cross(p2 - p1, p3 - p1)
    n = n / np.linalg.norm(n)
    a = np.array([p2 - p1, p3 - p1, n])
    b = np.array([(p2 @ p2 - p1 @ p1) / 2, (p3 @ p3 - p1 @ p1) / 2, n @ p1])
    c = np.linalg.solve(a, b)
    print(' '.join(repr(float(x)) for x in (*c, np.linalg.norm(p1 - c), *n)))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (size_t i = 0; i < points.size(); i += 3) {
    double cx, cy, cz, r, nx, ny, nz;
    ASSERT_TRUE(results >> cx >> cy >> cz >> r >> nx >> ny >> nz);
    const CCircle3d c(points[i], points[i + 1], points[i + 2]);
    ExpectPoint(c.center, cx, cy, cz, 1e-8);
    EXPECT_NEAR(c.radius, r, 1e-8);
    // The script uses the same cross product order, (p2 - p1) x (p3 - p1), so the sign of the
    // normal is compared too.
    ExpectNormal(c, nx, ny, nz);
    EXPECT_NEAR(c.yAxis.x * c.xAxis.x + c.yAxis.y * c.xAxis.y + c.yAxis.z * c.xAxis.z, 0, 1e-8);
  }
}

TEST(Circle3dTest, NormalAndRadiusSetters) {
  CCircle3d c(CPoint3d(0, 0, 3), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1));
  EXPECT_EQ(c.radius, 2);
  EXPECT_EQ(c.plane.d, -3);
  ExpectVector(c.yAxis, 0, 2, 0);

  // Too short to give a direction: the call fails and the old normal stays.
  EXPECT_FALSE(c.SetNormal(CVector3d(0, 0, 1e-11)));
  ExpectNormal(c, 0, 0, 1);
  ASSERT_TRUE(c.SetNormal(CVector3d(0, 0, -2)));
  ExpectNormal(c, 0, 0, -1);
  EXPECT_EQ(c.plane.d, -1.5);  // the offset is divided by the same length
  // SetNormal leaves d and the y axis stale. UpdateDerived takes d from the centre again, -(-1 *
  // 3) = 3, and turns the y axis over to match the new normal.
  c.UpdateDerived(true);
  EXPECT_EQ(c.plane.d, 3);
  ExpectVector(c.yAxis, 0, -2, 0);

  EXPECT_FALSE(c.SetNormalIfUnit(CVector3d(0, 0, 2)));
  EXPECT_TRUE(c.SetNormalIfUnit(CVector3d(0, 0, 1)));
  EXPECT_EQ(c.plane.d, 3);

  EXPECT_FALSE(c.SetRadius(0.0009));
  ASSERT_TRUE(c.SetRadius(5));
  EXPECT_EQ(c.radius, 5);
  // Both axes carry the radius as their length, so SetRadius has to stretch both from 2 to 5 while
  // keeping their directions.
  ExpectVector(c.xAxis, 5, 0, 0);
  ExpectVector(c.yAxis, 0, -5, 0);

  // Nothing to scale: a circle without an x axis stays as it is.
  CCircle3d point;
  EXPECT_FALSE(point.SetRadius(1));
  EXPECT_TRUE(point.xAxis.IsFinite());
  EXPECT_EQ(point.radius, 0);
}

TEST(Circle3dTest, ValidityAndComparison) {
  const CCircle3d c(CPoint3d(1, 2, 3), CVector3d(0, 4, 0), CUnitVector3d(1, 0, 0));
  EXPECT_TRUE(c.IsValid());
  EXPECT_FALSE(CCircle3d().IsValid());  // no axes: no turn about the normal
  CCircle3d bad = c;
  bad.center.y = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(bad.IsValid());
  bad = c;
  bad.radius = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(bad.IsValid());

  // IsSameCircle ignores which way the normal points, while IsEqual compares it.
  CCircle3d reversed = c;
  reversed.plane.Reverse();
  EXPECT_TRUE(c.IsSameCircle(reversed));
  EXPECT_FALSE(c.IsEqual(reversed, kTolerance));

  // Same circle, other starting axis: the same circle but not equal.
  const CCircle3d turned(CPoint3d(1, 2, 3), CVector3d(0, 0, 4), CUnitVector3d(1, 0, 0));
  EXPECT_TRUE(c.IsSameCircle(turned));
  EXPECT_FALSE(c.IsEqual(turned, kTolerance));

  // The shift of 0.0005 is within tolerance and the radius change of 0.002 is not. The radius is
  // compared as a field of its own, since the x axis is left untouched here.
  CCircle3d near = c;
  near.center.x += 0.0005;
  EXPECT_TRUE(c.IsEqual(near, kTolerance));
  EXPECT_TRUE(c.IsSameCircle(near));
  near.radius += 0.002;
  EXPECT_FALSE(c.IsEqual(near, kTolerance));
  EXPECT_FALSE(c.IsSameCircle(near));
}

}  // namespace
}  // namespace mirova::geometry
