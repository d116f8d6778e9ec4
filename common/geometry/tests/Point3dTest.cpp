/*
 * Pins down how 3D points compare, measure, combine and print. Two notions of closeness are kept
 * apart: equality allows the tolerance on each axis, endpoint included, while IsWithin needs a
 * distance strictly below it. Ordering, distance and the eye projections each have their own
 * treatment of tiny values, and the cases sit on both sides of those limits.
 */
#include "common/geometry/point3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {
namespace {

TEST(Point3dTest, ToleranceConstants) {
  EXPECT_EQ(kTolerance, 0.001);
  EXPECT_EQ(kToleranceSquared, kTolerance * kTolerance);
  // Three units in the last place below the double nearest pi/2.
  EXPECT_LT(kRightAngle, M_PI / 2);
  EXPECT_EQ(kRightAngle, 1.570796326794896);
}

TEST(Point3dTest, EqualIsClosedBoxWithinIsOpenBall) {
  struct Case {
    CPoint3d q;
    bool equal;
    bool within;
  };
  // Differences from the origin are exact, so the boundary cases are exact too.
  const CPoint3d p(0, 0, 0);
  // The 0.0008 row separates the two tests: each axis is inside 0.001, but the distance is about
  // 0.00139.
  const Case cases[] = {
      {{0, 0, 0}, true, true},
      {{0.001, 0, 0}, true, false},            // exactly the tolerance on one axis
      {{0, -0.001, 0}, true, false},
      {{0.0009, 0, 0}, true, true},            // just inside
      {{0, 0, 0.0011}, false, false},          // just outside
      {{0.0008, 0.0008, 0.0008}, true, false}, // inside the box, outside the ball
      {{0.0005, 0.0005, 0.0005}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.q);
    EXPECT_EQ(p == c.q, c.equal);
    EXPECT_EQ(p != c.q, !c.equal);
    EXPECT_EQ(p.IsEqual(c.q, kTolerance), c.equal);
    EXPECT_EQ(p.IsWithin(c.q, kTolerance), c.within);
  }
}

TEST(Point3dTest, DistanceReadsZeroBelowTheGuard) {
  // A distance of 1e-11 is reported as exactly 0, while 1e-9 is still measured.
  EXPECT_EQ(CPoint3d(0, 0, 0).Distance(CPoint3d(1e-11, 0, 0)), 0.0);
  EXPECT_DOUBLE_EQ(CPoint3d(0, 0, 0).Distance(CPoint3d(1e-9, 0, 0)), 1e-9);
  EXPECT_DOUBLE_EQ(CPoint3d(1, 1, 1).Distance(CPoint3d(4, 5, 1)), 5.0);
  EXPECT_DOUBLE_EQ(CPoint3d(1, 1, 1).DistanceSquared(CPoint3d(4, 5, 1)), 25.0);
}

TEST(Point3dTest, GetNearerPrefersFirstOnTie) {
  const CPoint3d o(0, 0, 0);
  const CPoint3d a(1, 0, 0), b(0, -1, 0), c(0, 0, 0.5);
  EXPECT_EQ(o.GetNearer(a, b).x, 1.0);
  EXPECT_EQ(o.GetNearer(b, a).y, -1.0);
  EXPECT_EQ(o.GetNearer(a, c).z, 0.5);
}

TEST(Point3dTest, OrderingWithTolerance) {
  struct Case {
    CPoint3d p, q;
    bool less, greater;
  };
  // Coordinates are compared in the order x, y, z, and the first that differs decides. A
  // difference of exactly the tolerance already counts here, although operator== treats the same
  // pair as equal. Points closer than that on all axes are neither less nor greater.
  const Case cases[] = {
      {{0, 5, 0}, {0.0009, 6, 0}, true, false},    // x within tolerance, y decides
      {{0, 5, 0}, {0.001, 0, 0}, true, false},     // x differs by exactly the tolerance
      {{0.001, 0, 0}, {0, 5, 0}, false, true},
      {{0, 0, 0}, {0.0005, 0.0005, 0.0005}, false, false},
      {{0, 0, 0}, {0, 0, -0.002}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p << " vs " << c.q);
    EXPECT_EQ(c.p < c.q, c.less);
    EXPECT_EQ(c.p > c.q, c.greater);
  }
  EXPECT_TRUE(CVector3d(0, 5, 0) < CVector3d(0.0009, 6, 0));
}

TEST(Point3dTest, Arithmetic) {
  const CPoint3d p(1, 2, 3), q(4, 6, 8);
  const CVector3d v = q - p;
  EXPECT_EQ(v.x, 3);
  EXPECT_EQ(v.z, 5);
  // Equality has a tolerance, so these comparisons check results to 0.001 per axis, not to the
  // last bit.
  EXPECT_TRUE(p + v == q);
  EXPECT_TRUE(p.Offset(2, v) == CPoint3d(7, 10, 13));
  EXPECT_TRUE(OffsetPoint(p, -1, v) == CPoint3d(-2, -2, -2));
  EXPECT_TRUE(AddPoints(p, q) == CPoint3d(5, 8, 11));
  EXPECT_TRUE(2.0 * p == CPoint3d(2, 4, 6));
  CPoint3d m;
  // Each coordinate is the weighted sum: 0.5 * 1 + 0.5 * 4 = 2.5 for x.
  m.SetWeighted(0.5, p, 0.5, q);
  EXPECT_TRUE(m == CPoint3d(2.5, 4, 5.5));
  m.SetSum(v, p);
  EXPECT_TRUE(m == q);
  m.SetOffset(p, 0.5, v);
  EXPECT_TRUE(m == CPoint3d(2.5, 4, 5.5));
  m -= v;
  EXPECT_TRUE(m == CPoint3d(-0.5, 0, 0.5));
  m.CrossOf(CPoint3d(1, 0, 0), CPoint3d(0, 1, 0));
  EXPECT_TRUE(m == CPoint3d(0, 0, 1));
}

TEST(Point3dTest, ValidityFindsNanAndInfinity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(CPoint3d(1, 2, 3).IsValid());
  EXPECT_FALSE(CPoint3d(1, nan, 3).IsValid());
  EXPECT_FALSE(CPoint3d(1, 2, -inf).IsValid());
}

TEST(Point3dTest, EyeProjections) {
  CPoint3d p(2, 4, -4);
  // The eye is at the origin looking along -z, so the point is scaled by 1 / 4 to reach z = -1.
  EXPECT_TRUE(p.ProjectToDepth(1));
  EXPECT_TRUE(p == CPoint3d(0.5, 1, -1));
  // With z practically 0 both projections refuse and leave the point as it was.
  CPoint3d flat(2, 4, 1e-11);
  EXPECT_FALSE(flat.ProjectToDepth(1));
  EXPECT_FALSE(flat.ScaleFromEye(10));
  EXPECT_EQ(flat.x, 2);
  CPoint3d s(1, 2, -10);
  // The divisor is 10 - z, which is 20 for z = -10, so the point is halved.
  EXPECT_TRUE(s.ScaleFromEye(10));  // f = 10 / 20
  EXPECT_TRUE(s == CPoint3d(0.5, 1, -5));
}

TEST(Point3dTest, DirectionFromPointsAway) {
  // The argument is the starting point: (0, 0, 5) - (0, 0, 1) points along +z.
  const CUnitVector3d d = CPoint3d(0, 0, 5).DirectionFrom(CPoint3d(0, 0, 1));
  EXPECT_EQ(d.z, 1.0);
}

TEST(Point3dTest, TextForm) {
  std::ostringstream os;
  os << CPoint3d(1, 2.5, -3) << CVector3d(0, 1, 0);
  EXPECT_EQ(os.str(), "(1, 2.5, -3)(0, 1, 0)");
}

}  // namespace
}  // namespace mirova::geometry
