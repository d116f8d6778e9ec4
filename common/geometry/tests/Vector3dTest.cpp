/*
 * Pins the edge behaviour of CVector3d: how validity, normalising and angles treat tiny, zero or
 * NaN input, and on which side of each threshold a value falls. Tables of cases run through a
 * loop, with SCOPED_TRACE naming the failing row. Results subject to rounding are mostly checked
 * within a bound, while the fixed right angle is compared exactly.
 */
#include "common/geometry/vector3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"

namespace mirova::geometry {
namespace {

TEST(Vector3dTest, Validity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero of either sign is invalid, yet a NaN component counts as valid, so finiteness has to be
  // asked for separately.
  EXPECT_FALSE(CVector3d(0, -0.0, 0).IsValid());
  EXPECT_TRUE(CVector3d(0, nan, 0).IsValid());
  EXPECT_FALSE(CVector3d(0, nan, 0).IsFinite());
  // The square of 1e-300 underflows to zero, so validity cannot be decided from a squared length.
  EXPECT_TRUE(CVector3d(0, 1e-300, 0).IsValid());
}

TEST(Vector3dTest, NormalizeThresholds) {
  struct Case {
    CVector3d in;
    bool ok;
    CVector3d out;
    double length;  // reported by the length form
  };
  const Case cases[] = {
      {{3, 0, 4}, true, {0.6, 0, 0.8}, 5},
      {{1e-11, 0, 0}, false, {0, 0, 0}, 0},  // squared length below 1e-20
      {{2e-10, 0, 0}, true, {1, 0, 0}, 2e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in);
    CVector3d a = c.in;
    EXPECT_EQ(a.Normalize(), c.ok);
    EXPECT_NEAR(a.x, c.out.x, 1e-15);
    EXPECT_NEAR(a.z, c.out.z, 1e-15);
    CVector3d b = c.in;
    // Starting at -1 shows that a failed Normalize still writes the length, as 0.
    double length = -1;
    EXPECT_EQ(b.Normalize(&length), c.ok);
    EXPECT_DOUBLE_EQ(length, c.length);
    EXPECT_NEAR(b.x, c.out.x, 1e-15);
  }
  CVector3d v(0, 0, -7);
  double length = -1;
  EXPECT_TRUE(v.GetLengthAndNormalize(&length));
  EXPECT_EQ(length, 7.0);
  EXPECT_EQ(v.z, -1.0);
}

TEST(Vector3dTest, SetLength) {
  CVector3d v(0, 0, 5);
  EXPECT_TRUE(v.SetLength(2));
  EXPECT_DOUBLE_EQ(v.z, 2);
  CVector3d tiny(1e-11, 0, 0);
  EXPECT_FALSE(tiny.SetLength(2));
  // Unlike Normalize, which zeroes a vector that is too short, a failed SetLength leaves it
  // untouched.
  EXPECT_EQ(tiny.x, 1e-11);
}

TEST(Vector3dTest, CrossAndArithmetic) {
  const CVector3d x(1, 0, 0), y(0, 1, 0);
  EXPECT_TRUE(x.Cross(y) == CVector3d(0, 0, 1));
  EXPECT_TRUE(x * y == CVector3d(0, 0, 1));
  EXPECT_TRUE(CVector3d::CrossProduct(y, x) == CVector3d(0, 0, -1));
  CVector3d v(1, 2, 3);
  // The steps give (2, 2, 3), (2, 1, 3), (4, 2, 6) and finally (1, 0.5, 1.5).
  v += x;
  v -= y;
  v *= 2;
  v /= 4;
  EXPECT_TRUE(v == CVector3d(1, 0.5, 1.5));
  EXPECT_TRUE(-v == CVector3d(-1, -0.5, -1.5));
  v.Reverse();
  EXPECT_TRUE(v == CVector3d(-1, -0.5, -1.5));
  EXPECT_TRUE(3.0 * x + y / 2 == CVector3d(3, 0.5, 0));
  CVector3d w;
  w.SetWeighted3(1, x, 2, y, 3, CVector3d(0, 0, 1));
  EXPECT_TRUE(w == CVector3d(1, 2, 3));
  w.SetWeighted(2, x, -1, y);
  EXPECT_TRUE(w == CVector3d(2, -1, 0));
}

TEST(Vector3dTest, PerpendicularOnRawDot) {
  EXPECT_TRUE(CVector3d(1, 0, 0).IsPerpendicularTo(CVector3d(0.0009, 1, 0)));
  // The dot product equals the 0.001 tolerance here, so the bound itself is already outside.
  EXPECT_FALSE(CVector3d(1, 0, 0).IsPerpendicularTo(CVector3d(0.001, 1, 0)));
  // Not normalised first: long vectors fail even at small angles off 90 degrees.
  EXPECT_FALSE(CVector3d(1000, 0, 0).IsPerpendicularTo(CVector3d(0.0001, 1, 0)));
}

TEST(Vector3dTest, AngleTo) {
  struct Case {
    CVector3d u, v;
    double angle;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0.0005, 1, 0}, 1.570796326794896},
      {{0.0005, 0, 0}, {1, 0, 0}, 1.570796326794896},  // perpendicular test comes first
      {{0.0005, 0, 0}, {-1, 0, 0}, 1.570796326794896},
      {{0.0005, 0.0005, 0}, {2, 2, 0}, 0.0},  // too short, once past the dot test
      {{1, 0, 0}, {-3, 0, 0}, M_PI},
      {{1, 1, 0}, {1, 0, 0}, M_PI / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u << " " << c.v);
    // The literal lies just below M_PI / 2, so exact equality proves that the fixed value is
    // returned and not a computed arc cosine.
    if (c.angle == 1.570796326794896) {
      EXPECT_EQ(c.u.AngleTo(c.v), c.angle);
    } else {
      EXPECT_NEAR(c.u.AngleTo(c.v), c.angle, 1e-12);
    }
  }
}

TEST(Vector3dTest, AngleAround) {
  // Parts along the axis drop out and its length does not matter: in the last row (1, 0, 7) and
  // (1, 1, -4) compare as (1, 0) and (1, 1), 45 degrees apart.
  struct Case {
    CVector3d axis, u, v;
    double angle;
  };
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, 3 * M_PI / 2},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, M_PI / 2},
      {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, 0.0},  // the end has no perpendicular part
      {{0, 0, 1}, {0, 0, 5}, {1, 0, 0}, 0.0},  // neither has the start
      {{0, 0, 1}, {1, 0, 0}, {-1, 0, 3}, M_PI},
      {{0, 0, 2}, {1, 0, 7}, {1, 1, -4}, M_PI / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.axis << " " << c.u << " " << c.v);
    EXPECT_NEAR(c.axis.AngleAround(c.u, c.v), c.angle, 1e-12);
  }
}

TEST(Vector3dTest, ExtremeCornersFollowTheSigns) {
  const CBoundingBox3d box(0, 1, 2, 3, 4, 5);
  CPoint3d low, high;
  // Low is the corner least far along the direction, so the negative y picks ymax = 3 for it. A
  // zero component counts as positive: low gets zmin, high zmax.
  CVector3d(1, -1, 0).GetExtremeCorners(box, low, high);
  EXPECT_TRUE(low == CPoint3d(0, 3, 4));
  EXPECT_TRUE(high == CPoint3d(1, 2, 5));
}

}  // namespace
}  // namespace mirova::geometry
