/*
 * Checks 2D points and vectors around the shared tolerance of 0.001: closeness, direction tests,
 * rescaling and angles. The cases sit just inside or outside the limits, so a change from strict
 * to inclusive comparison, or from a radius to a box, shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/geometry/point2d.h"
#include "common/geometry/vector2d.h"

namespace mirova::geometry {
namespace {

TEST(PlanarTest, PointWithinAndValid) {
  const CPoint2d p(0, 0);
  EXPECT_TRUE(p.IsWithin(CPoint2d(0.0009, 0), kTolerance));
  EXPECT_FALSE(p.IsWithin(CPoint2d(0.001, 0), kTolerance));
  // Each axis is inside the tolerance, but the distance is about 0.00113.
  EXPECT_FALSE(p.IsWithin(CPoint2d(0.0008, 0.0008), kTolerance));  // outside the radius
  EXPECT_TRUE(p.IsValid());
  EXPECT_FALSE(CPoint2d(std::numeric_limits<double>::infinity(), 0).IsValid());
  const float xy[2] = {1.5f, -2.25f};
  const CPoint2d f(xy);
  EXPECT_EQ(f.x, 1.5);
  EXPECT_EQ(f.y, -2.25);
}

TEST(PlanarTest, DirectionTests) {
  struct Case {
    CVector2d u, v;
    bool same, parallel, perpendicular;
  };
  // A zero vector is parallel to nothing here, yet perpendicular because its dot product is 0. In
  // the fifth row the dot product is 1000 * 0.0000005 = 0.0005, below the tolerance.
  const Case cases[] = {
      {{1, 0}, {-2, 0}, false, true, false},
      {{1, 0}, {0, 0}, false, false, true},
      {{1, 0.0005}, {1, 0}, true, true, false},
      {{1, 0}, {0, 5}, false, false, true},
      {{1000, 0}, {0.0000005, 1}, false, false, true},  // dot taken without normalising
      {{1, 0.002}, {3, 0}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u.x << "," << c.u.y << " / " << c.v.x << "," << c.v.y);
    EXPECT_EQ(c.u.IsSameDirection(c.v), c.same);
    EXPECT_EQ(c.u.IsParallelTo(c.v), c.parallel);
    EXPECT_EQ(c.u.IsPerpendicularTo(c.v), c.perpendicular);
  }
}

TEST(PlanarTest, SetLengthAndSum) {
  CVector2d v(3, 4);
  EXPECT_TRUE(v.SetLength(10));
  EXPECT_DOUBLE_EQ(v.x, 6);
  EXPECT_DOUBLE_EQ(v.y, 8);
  CVector2d zero;
  // A zero vector has no direction to stretch, so the call fails and leaves it alone.
  EXPECT_FALSE(zero.SetLength(10));
  EXPECT_EQ(zero.x, 0.0);
  CVector2d out;
  CVector2d::Add(CVector2d(1, 2), CVector2d(3, 4), out);
  EXPECT_EQ(out.x, 4.0);
  EXPECT_EQ((CVector2d(1, 2) + CVector2d(3, 4)).y, 6.0);
}

TEST(PlanarTest, AngleBetween) {
  // The small dot product snaps to the right-angle constant, so the comparison can be exact.
  EXPECT_EQ(AngleBetween2d(CVector2d(1, 0), CVector2d(0.0005, 1)), 1.570796326794896);
  EXPECT_NEAR(AngleBetween2d(CVector2d(1, 1), CVector2d(-2, 0)), 3 * M_PI / 4, 1e-12);
  EXPECT_EQ(AngleBetween2d(CVector2d(0.0005, 0.0005), CVector2d(2, 2)), 0.0);
}

}  // namespace
}  // namespace mirova::geometry
