/*
 * Checks that a unit vector keeps length 1, or becomes exactly zero when its input is too short to
 * give a direction. The first tests cover the ways in: constructors, assignment, setters and the
 * raw factory that skips normalising. The rest depend on that invariant: validity, tolerant
 * comparison, angles, operators and the construction of two axes perpendicular to a normal.
 * Expected values sit on both sides of the tolerances, so changing one of those limits can break a
 * case.
 */
#include "common/geometry/unit_vector3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirova::geometry {
namespace {

void ExpectComponents(const CUnitVector3d& u, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(u.x, x, tol);
  EXPECT_NEAR(u.y, y, tol);
  EXPECT_NEAR(u.z, z, tol);
}

TEST(UnitVector3dTest, NormalisesOnConstruction) {
  struct Case {
    CVector3d in;
    CVector3d out;
  };
  // The cut-off for a usable length lies between 1e-11, which collapses to zero, and 2e-10, which
  // is normalised.
  const Case cases[] = {
      {{0, 0, 1e-11}, {0, 0, 0}},
      {{0, 0, 2e-10}, {0, 0, 1}},
      {{0, 3, 4}, {0, 0.6, 0.8}},
      {{-2, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in);
    ExpectComponents(CUnitVector3d(c.in), c.out.x, c.out.y, c.out.z);
    ExpectComponents(CUnitVector3d(c.in.x, c.in.y, c.in.z), c.out.x, c.out.y, c.out.z);
    CUnitVector3d assigned;
    assigned = c.in;
    ExpectComponents(assigned, c.out.x, c.out.y, c.out.z);
  }
  // The direction runs from the first point to the second: (0, 0, -5), hence -Z.
  ExpectComponents(CUnitVector3d(CPoint3d(1, 1, 1), CPoint3d(1, 1, -4)), 0, 0, -1);
}

TEST(UnitVector3dTest, NearUnitInputIsKeptBitForBit) {
  // The squared length 1 + 1e-24 rounds to 1, so no division takes place and the small component
  // keeps its bits.
  const CUnitVector3d u(1, 1e-12, 0);
  EXPECT_EQ(u.x, 1.0);
  EXPECT_EQ(u.y, 1e-12);
  // A copy of a value that was never normalised is normalised again.
  const CUnitVector3d raw = CUnitVector3d::FromRaw(2, 0, 0);
  EXPECT_EQ(raw.x, 2.0);
  const CUnitVector3d copy(raw);
  EXPECT_EQ(copy.x, 1.0);
}

TEST(UnitVector3dTest, SettersReportTheLength) {
  CUnitVector3d u;
  // The setters return the length before normalising.
  EXPECT_EQ(u.Set(0, 3, 4), 5.0);
  ExpectComponents(u, 0, 0.6, 0.8);
  // A length below the cut-off is reported as 0, not as 1e-11, so the return value tells a caller
  // whether a direction was stored.
  EXPECT_EQ(u.Set(0, 0, 1e-11), 0.0);
  ExpectComponents(u, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(u.SetFromPoints(CPoint3d(1, 0, 0), CPoint3d(1, 0, 3)), 3.0);
  ExpectComponents(u, 0, 0, 1);

  CUnitVector3d v(1, 0, 0);
  EXPECT_TRUE(v.SetIfUnit(0.6, 0.8, 0));
  EXPECT_EQ(v.y, 0.8);
  // The extra 0.001 adds 1e-6 to the squared length, too much for this check. On refusal the
  // vector keeps its old components.
  EXPECT_FALSE(v.SetIfUnit(0.6, 0.8, 0.001));
  EXPECT_EQ(v.z, 0.0);
  EXPECT_EQ(v.y, 0.8);
  // 1 + 1e-7 squared misses unit length by far more than 2.22e-14.
  EXPECT_FALSE(v.SetIfUnit(1 + 1e-7, 0, 0));
}

TEST(UnitVector3dTest, Validity) {
  // NaN must fail the check, although comparisons with it are false whichever way they are
  // written.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(CUnitVector3d(0, 0, 0).IsValid());
  EXPECT_FALSE(CUnitVector3d::FromRaw(nan, 0, 1).IsValid());
  EXPECT_FALSE(CUnitVector3d::FromRaw(1, 0.002, 0).IsValid());  // |s - 1| about 4e-6
  EXPECT_TRUE(CUnitVector3d::FromRaw(1, 0.0009, 0).IsValid());  // about 8.1e-7
  EXPECT_TRUE(CUnitVector3d(1, 2, 3).IsValid());
}

TEST(UnitVector3dTest, EqualityAndParallel) {
  struct Case {
    CUnitVector3d u, v;
    bool equal, parallel;
  };
  // Equality allows a deviation of 0.0009 but not 0.002, and opposite vectors are unequal.
  // IsParallelTo uses a similar tolerance but accepts either direction.
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, -1}, false, true},
      {{0, 0.0009, 1}, {0, 0, -1}, false, true},
      {{0, 0.002, 1}, {0, 0, 1}, false, false},
      {{0, 0.0009, 1}, {0, 0, 1}, true, true},
      {{1, 0, 0}, {0, 1, 0}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.u == c.v, c.equal);
    EXPECT_EQ(c.u != c.v, !c.equal);
    EXPECT_EQ(c.u.IsParallelTo(c.v), c.parallel);
  }
}

TEST(UnitVector3dTest, AngleClampsWithoutTolerance) {
  const CUnitVector3d u(1, 1, 1);
  // Rounding can push the dot product of a vector with itself just past 1, where acos gives NaN.
  // Clamping makes the result exactly 0, and exactly pi for the reverse.
  EXPECT_EQ(u.AngleTo(u), 0.0);
  EXPECT_EQ(u.AngleTo(-u), 3.141592653589793);
  EXPECT_NEAR(CUnitVector3d(1, 0, 0).AngleTo(CUnitVector3d(0, 1, 0)), M_PI / 2, 1e-15);
  // No tolerance: a tiny angle stays a tiny angle.
  EXPECT_GT(CUnitVector3d(1, 0, 0).AngleTo(CUnitVector3d(1, 1e-6, 0)), 0.0);
}

TEST(UnitVector3dTest, Operations) {
  const CUnitVector3d x(1, 0, 0), y(0, 1, 0);
  // The sum arrives as a unit vector, so (1, 1, 0) shows up as (0.707, 0.707, 0). Opposite vectors
  // cancel to the zero vector.
  ExpectComponents(x + y, M_SQRT1_2, M_SQRT1_2, 0);
  ExpectComponents(x + (-x), 0, 0, 0, 0);
  EXPECT_TRUE(x.Cross(y) == CVector3d(0, 0, 1));
  // Between two unit vectors, * is the cross product, not the dot product.
  EXPECT_TRUE(x * y == CVector3d(0, 0, 1));
  EXPECT_TRUE(2.0 * y == CVector3d(0, 2, 0));
  CUnitVector3d r = x;
  r.Reverse();
  EXPECT_EQ(r.x, -1.0);
}

TEST(UnitVector3dTest, ArbitraryAxes) {
  struct Case {
    CUnitVector3d n;
    CVector3d xAxis, yAxis;
  };
  // X is a reference axis crossed with n, and Y is n crossed with X. The reference is Z, except
  // near +Z or -Z, where that product would vanish and Y is used. For n = (1, 0, 0), Z x n gives
  // (0, 1, 0). A zero normal yields two zero axes.
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {{0.0005, 0, 1}, {1, 0, 0}, {0, 1, 0}},    // within the tolerance of +Z: Y reference
      {{0.0005, 0, -1}, {-1, 0, 0}, {0, 1, 0}},  // and of -Z
      {{0.002, 0, 1}, {0, 1, 0}, {-1, 0, 0.002}},  // outside: Z reference, a quarter turn
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n = (" << c.n.x << ", " << c.n.y << ", " << c.n.z << ")");
    CUnitVector3d xAxis, yAxis;
    CUnitVector3d::GetArbitraryAxes(c.n, xAxis, yAxis);
    // The looser 1e-3 is needed because the table lists rounded axes: for n = (0.0005, 0, 1) the
    // exact X axis tilts by -0.0005 in z.
    ExpectComponents(xAxis, c.xAxis.x, c.xAxis.y, c.xAxis.z, 1e-3);
    ExpectComponents(yAxis, c.yAxis.x, c.yAxis.y, c.yAxis.z, 1e-3);
    // The zero normal is not valid and has no frame to check.
    if (c.n.IsValid()) {
      // Right-handed: X x Y is the normal.
      const CVector3d z = xAxis.Cross(yAxis);
      EXPECT_NEAR(z.x, c.n.x, 1e-12);
      EXPECT_NEAR(z.y, c.n.y, 1e-12);
      EXPECT_NEAR(z.z, c.n.z, 1e-12);
    }
  }
}

}  // namespace
}  // namespace mirova::geometry
