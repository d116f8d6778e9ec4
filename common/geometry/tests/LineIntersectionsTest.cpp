/*
 * Covers intersections among lines, planes and circles. Lines are cut with planes, planes with
 * each other, and both lines and planes with one shared circle of radius 2 about (1, 1, 0). Circle
 * calls return the number of hits, 0 to 2, and come in two forms: one gives points, the other
 * gives angles measured from the circle's x axis, with the points on request. The angle form sorts
 * its hits, so the two forms can list the same points in opposite order.
 */
#include "common/geometry/line_intersections.h"

#include <gtest/gtest.h>

#include "common/geometry/tests/expect_point.h"

#include <cmath>

#include "common/geometry/circle3d.h"

namespace mirova::geometry {
namespace {

// Radius 2 about (1, 1, 0) in the ground plane, angles from the x axis.
CCircle3d GroundCircle() { return CCircle3d(CPoint3d(1, 1, 0), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1)); }

TEST(LineIntersectionsTest, LinesAndPlanes) {
  const CPlane3d ground(0, 0, 1, 0);
  // Two conditions must hold: the origin lies close to the plane and the direction runs nearly
  // along it. The next two checks break one each, first the height with 0.0011, then the slope
  // with 0.002.
  EXPECT_TRUE(ground.ContainsLine(CLine3d(CPoint3d(0, 0, 0.0009), CUnitVector3d(1, 1, 0.0009))));
  EXPECT_FALSE(ground.ContainsLine(CLine3d(CPoint3d(0, 0, 0.0011), CUnitVector3d(1, 0, 0))));
  EXPECT_FALSE(ground.ContainsLine(CLine3d(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0.002))));
  CPoint3d x;
  ASSERT_TRUE(IntersectLinePlane(CLine3d(CPoint3d(3, 4, 2), CUnitVector3d(0, 0, -1)), ground, x));
  ExpectPoint(x, 3, 4, 0);
  double t = 0;
  ASSERT_TRUE(IntersectLinePlaneParameter(CLine3d(CPoint3d(3, 4, 2), CUnitVector3d(0, 0, 1)), ground, t));
  // The plane lies behind the line's origin, which still counts as a hit, with a negative
  // parameter.
  EXPECT_DOUBLE_EQ(t, -2);
  // Drops only 1e-7 per unit of length, so the hit would be about 1e7 away. The default tolerance
  // calls that parallel; passing 1e-9 lets it through.
  const CLine3d flat(CPoint3d(0, 0, 1), CUnitVector3d(1, 0, 1e-7));
  EXPECT_FALSE(IntersectLinePlaneParameter(flat, ground, t));
  EXPECT_TRUE(IntersectLinePlaneParameter(flat, ground, t, 1e-9));
  EXPECT_FALSE(IntersectLinePlane(flat, ground, x));
}

TEST(LineIntersectionsTest, IntersectPlanes) {
  struct Case {
    const char* name;
    CPlane3d first, second;
    bool ok;
    CPoint3d origin;
    CVector3d direction;
  };
  // The direction is first normal cross second normal, so swapping the planes turns the line
  // round, as the first two rows show. The origin is the point whose coordinate along the line's
  // axis is 0: z = 2 with y = 3 runs along x and starts at (0, 3, 2).
  const Case cases[] = {
      {"z = 0 with x = 0", {0, 0, 1, 0}, {1, 0, 0, 0}, true, {0, 0, 0}, {0, 1, 0}},
      {"x = 0 with z = 0", {1, 0, 0, 0}, {0, 0, 1, 0}, true, {0, 0, 0}, {0, -1, 0}},
      {"z = 2 with y = 3", {0, 0, 1, -2}, {0, 1, 0, -3}, true, {0, 3, 2}, {-1, 0, 0}},
      {"x = 1 with y = 2", {1, 0, 0, -1}, {0, 1, 0, -2}, true, {1, 2, 0}, {0, 0, 1}},
      {"parallel", {0, 0, 1, 0}, {0, 0, -1, 5}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLine3d line;
    ASSERT_EQ(IntersectPlanes(line, c.first, c.second), c.ok);
    if (!c.ok) continue;
    ExpectPoint(line.origin, c.origin.x, c.origin.y, c.origin.z);
    ExpectPoint(CPoint3d(line.direction.x, line.direction.y, line.direction.z), c.direction.x, c.direction.y,
                c.direction.z);
  }
  // A slanted pair: the origin lies on both planes and on z = 0.
  const CPlane3d p1(CPoint3d(1, 0, 0), CUnitVector3d(1, 0.2, 0.1));
  const CPlane3d p2(CPoint3d(0, 2, 0), CUnitVector3d(-0.3, 1, 0.2));
  CLine3d line;
  ASSERT_TRUE(IntersectPlanes(line, p1, p2));
  EXPECT_NEAR(p1.DistanceTo(line.origin), 0, 1e-12);
  EXPECT_NEAR(p2.DistanceTo(line.origin), 0, 1e-12);
  EXPECT_EQ(line.origin.z, 0.0);
  // CPlane3d::Intersect may choose another origin or sense, so the two lines are compared as
  // coincident rather than equal.
  EXPECT_TRUE(line.IsCoincident([&] {
    CLine3d other;
    p1.Intersect(p2, other);
    return other;
  }()));
}

TEST(LineIntersectionsTest, LineAndCircle) {
  const CCircle3d circle = GroundCircle();
  struct Case {
    const char* name;
    CLine3d line;
    int count;
    CPoint3d first, second;
    double firstAngle, secondAngle;
  };
  // At y = 2 the chord is 1 from the centre, so half its length is sqrt(4 - 1) = sqrt(3). The
  // nearly tangent line passes 2e-7 outside the circle and still counts as one hit, with the point
  // taken on the line. Points below the centre get negative angles, such as -M_PI / 2.
  const Case cases[] = {
      {"through the centre", {CPoint3d(-5, 1, 0), CUnitVector3d(1, 0, 0)}, 2, {-1, 1, 0}, {3, 1, 0}, M_PI, 0},
      {"chord", {CPoint3d(1, 2, 0), CUnitVector3d(1, 0, 0)}, 2, {1 - std::sqrt(3.0), 2, 0}, {1 + std::sqrt(3.0), 2, 0},
       5 * M_PI / 6, M_PI / 6},
      {"tangent", {CPoint3d(0, 3, 0), CUnitVector3d(1, 0, 0)}, 1, {1, 3, 0}, {}, M_PI / 2, 0},
      {"nearly tangent", {CPoint3d(0, 3.0000002, 0), CUnitVector3d(1, 0, 0)}, 1, {1, 3.0000002, 0}, {}, M_PI / 2, 0},
      {"misses", {CPoint3d(0, 3.1, 0), CUnitVector3d(1, 0, 0)}, 0, {}, {}, 0, 0},
      {"crosses the plane on the circle", {CPoint3d(1, -1, 5), CUnitVector3d(0, 0, -1)}, 1, {1, -1, 0}, {}, -M_PI / 2, 0},
      {"crosses the plane inside", {CPoint3d(1, 0, 5), CUnitVector3d(0, 0, -1)}, 0, {}, {}, 0, 0},
      {"parallel above the plane", {CPoint3d(1, 1, 5), CUnitVector3d(1, 0, 0)}, 0, {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint3d p1, p2;
    ASSERT_EQ(c.line.IntersectCircle(circle, p1, p2), c.count);
    // Without angles, the hits come in the order in which the line meets them.
    if (c.count >= 1) ExpectPoint(p1, c.first.x, c.first.y, c.first.z, 1e-9);
    if (c.count == 2) ExpectPoint(p2, c.second.x, c.second.y, c.second.z, 1e-9);
    double a1 = 99, a2 = 99;
    CPoint3d q1, q2;
    ASSERT_EQ(c.line.IntersectCircleWithAngles(circle, a1, a2, &q1, &q2), c.count);
    if (c.count == 1) {
      EXPECT_NEAR(a1, c.firstAngle, 1e-9);
    }
    if (c.count == 2) {
      // Ascending angles, with the points exchanged along with them.
      const bool swapped = c.secondAngle < c.firstAngle;
      EXPECT_NEAR(a1, swapped ? c.secondAngle : c.firstAngle, 1e-9);
      EXPECT_NEAR(a2, swapped ? c.firstAngle : c.secondAngle, 1e-9);
      const CPoint3d& expectedFirst = swapped ? c.second : c.first;
      ExpectPoint(q1, expectedFirst.x, expectedFirst.y, expectedFirst.z, 1e-9);
      // The point arguments can be left out when only the angles are wanted.
      EXPECT_NO_FATAL_FAILURE(c.line.IntersectCircleWithAngles(circle, a1, a2));
    }
  }
}

TEST(LineIntersectionsTest, PlaneAndCircle) {
  const CCircle3d circle = GroundCircle();
  CPoint3d p1, p2;
  // The plane x = 1 cuts the circle at (1, -1, 0) and (1, 3, 0).
  EXPECT_EQ(CPlane3d(1, 0, 0, -1).IntersectCircle(circle, p1, p2), 2);
  // The plane passes through the centre, so the hits are a diameter, 4, apart. Using the distance
  // keeps this check independent of their order.
  EXPECT_NEAR(std::fabs(p1.y - p2.y), 4, 1e-9);
  double a1, a2;
  EXPECT_EQ(CPlane3d(1, 0, 0, -1).IntersectCircleAngles(circle, a1, a2, &p1, &p2), 2);
  EXPECT_NEAR(a1, -M_PI / 2, 1e-9);
  EXPECT_NEAR(a2, M_PI / 2, 1e-9);
  ExpectPoint(p1, 1, -1, 0, 1e-9);
  // The circle reaches only to x = 1 + 2 = 3, so the plane x = 5 misses it.
  EXPECT_EQ(CPlane3d(1, 0, 0, -5).IntersectCircle(circle, p1, p2), 0);
  EXPECT_EQ(CPlane3d(0, 0, 1, -1).IntersectCircle(circle, p1, p2), 0);  // parallel
}

}  // namespace
}  // namespace mirova::geometry
