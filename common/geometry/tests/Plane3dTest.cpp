/*
 * Checks planes stored as a, b, c, d with ax + by + cz + d = 0: how they are built, normalised,
 * oriented, moved, intersected and fitted to points. The normal's side matters throughout, since
 * clipping and box tests treat the side where the expression is negative as below. Most tests
 * build a plane from literals, call one operation and compare all four coefficients through
 * ExpectPlane. Degenerate input is covered beside the normal cases, because some calls leave their
 * output alone on failure and others still write it.
 */
#include "common/geometry/plane3d.h"

#include <gtest/gtest.h>

#include "common/geometry/tests/expect_point.h"

#include <cmath>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane_builder.h"
#include "common/geometry/plane_fitting.h"

namespace mirova::geometry {
namespace {

// A tolerance of 0 demands exact coefficients, though -0.0 still matches 0, which matters after a
// sign flip.
void ExpectPlane(const CPlane3d& p, double a, double b, double c, double d, double tol = 1e-12) {
  EXPECT_NEAR(p.a, a, tol);
  EXPECT_NEAR(p.b, b, tol);
  EXPECT_NEAR(p.c, c, tol);
  EXPECT_NEAR(p.d, d, tol);
}

TEST(Plane3dTest, Construction) {
  // The normal is the cross product of the edges from the first point to the second and third, so
  // swapping the last two points turns it round, as the next plane shows.
  ExpectPlane(CPlane3d(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(0, 1, 0)), 0, 0, 1, 0);
  ExpectPlane(CPlane3d(CPoint3d(0, 0, 5), CPoint3d(0, 1, 5), CPoint3d(1, 0, 5)), 0, 0, -1, 5);
  // Collinear points give a zero normal and d = 0. IsValid still accepts that plane, so it cannot
  // serve as a test for degeneracy.
  const CPlane3d collinear(CPoint3d(0, 0, 0), CPoint3d(1, 1, 1), CPoint3d(2, 2, 2));
  EXPECT_EQ(collinear.a, 0.0);
  EXPECT_EQ(collinear.c, 0.0);
  EXPECT_EQ(collinear.d, 0.0);
  EXPECT_TRUE(collinear.IsValid());
  // The normal is taken as given.
  ExpectPlane(CPlane3d(CPoint3d(1, 2, 3), CUnitVector3d::FromRaw(0, 2, 0)), 0, 2, 0, -4);
}

TEST(Plane3dTest, Setters) {
  CPlane3d p;
  // Set divides all four values by the normal's length, here 2. Below the length guard it returns
  // false, zeroes the normal and stores d as given.
  EXPECT_TRUE(p.Set(0, 0, 2, -4));
  ExpectPlane(p, 0, 0, 1, -2);
  EXPECT_FALSE(p.Set(0, 0, 1e-11, 5));
  ExpectPlane(p, 0, 0, 0, 5, 0);
  EXPECT_TRUE(p.SetIfUnit(0.6, 0.8, 0, 1));
  ExpectPlane(p, 0.6, 0.8, 0, 1, 0);
  // The squared length is 1.000001, already too far from 1, and the refused call keeps the
  // previous plane, including d = 1.
  EXPECT_FALSE(p.SetIfUnit(0.6, 0.8, 0.001, 7));
  EXPECT_EQ(p.d, 1.0);
  CPlane3d raw(0, 3, 4, 10);
  EXPECT_TRUE(raw.Normalize());
  ExpectPlane(raw, 0, 0.6, 0.8, 2);
  CPlane3d zero(0, 0, 0, 3);
  EXPECT_FALSE(zero.Normalize());
  ExpectPlane(zero, 0, 0, 0, 3, 0);
}

TEST(Plane3dTest, Canonicalize) {
  struct Case {
    CPlane3d in, out;
  };
  // Outside the tolerance the sign of d decides, and the plane is flipped to make d positive. When
  // d is within the tolerance, the first significant component in the order z, y, x is made
  // positive instead, so the second row ends with d = -0.0005.
  const Case cases[] = {
      {{0, 0, 1, -2}, {0, 0, -1, 2}},
      {{0, 0, -1, 0.0005}, {0, 0, 1, -0.0005}},
      {{-1, 0, 0, 0}, {1, 0, 0, 0}},
      {{0.0005, 0, 0, 0}, {0.0005, 0, 0, 0}},
      {{0, -1, 0, 0}, {0, 1, 0, 0}},
      {{0.6, -0.8, 0, 0}, {-0.6, 0.8, 0, 0}},  // y decides before x
      {{0, 0, 1, 3}, {0, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    CPlane3d p = c.in;
    p.Canonicalize();
    ExpectPlane(p, c.out.a, c.out.b, c.out.c, c.out.d, 0);
    // GetCanonicalNormal has to follow the same rule as Canonicalize, without changing its plane.
    const CUnitVector3d n = c.in.GetCanonicalNormal();
    CUnitVector3d expected(c.out.a, c.out.b, c.out.c);
    EXPECT_TRUE(n == expected);
  }
}

TEST(Plane3dTest, EqualityWithAndWithoutOrientation) {
  struct Case {
    CPlane3d p, q;
    bool unoriented, oriented;
  };
  // A plane and its reverse describe the same set of points, so they match only when orientation
  // is ignored. An offset difference of 0.0005 passes and 0.002 does not.
  const Case cases[] = {
      {{0, 0, 1, -2}, {0, 0, -1, 2}, true, false},
      {{0, 0, 1, 0}, {0, 0, -1, 0}, true, false},
      {{0, 0, 1, -2}, {0, 0, 1, -2.0005}, true, true},
      {{0, 0, 1, -2}, {0, 0, 1, -2.002}, false, false},
      {{0, 0, 1, 0.0005}, {0, 0, -1, -0.0005}, true, false},  // near the origin the normals decide
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.IsEqual(c.q, false, kTolerance), c.unoriented);
    EXPECT_EQ(c.p.IsEqual(c.q, true, kTolerance), c.oriented);
  }
}

TEST(Plane3dTest, DistancesAndProjections) {
  const CPlane3d p(0, 0, 1, -2);  // z = 2
  // The signed value is -1 - 2 = -3, and the distance is returned without its sign.
  EXPECT_DOUBLE_EQ(p.DistanceTo(CPoint3d(1, 1, -1)), 3);
  EXPECT_DOUBLE_EQ(CPoint3d(1, 1, 5).DistanceToPlane(p), 3);
  EXPECT_TRUE(CPoint3d(1, 1, 2.0009).IsOnPlane(p));
  EXPECT_FALSE(CPoint3d(0, 0, 2.0011).IsOnPlane(p));
  ExpectPoint(p.ProjectPoint(CPoint3d(4, 5, 6)), 4, 5, 2);
  ExpectPoint(CPoint3d(4, 5, -6).ProjectOnto(p), 4, 5, 2);
  // The point is the foot of the perpendicular from the origin, -d times the normal. For d within
  // the tolerance the exact origin is returned.
  ExpectPoint(p.GetPointOnPlane(), 0, 0, 2);
  ExpectPoint(CPlane3d(0, 0, 1, -0.0005).GetPointOnPlane(), 0, 0, 0, 0);
  // GetNormal copies the coefficients without normalising, so a length slightly off 1 makes the
  // unit vector invalid.
  const CUnitVector3d n = CPlane3d(1, 0.002, 0, 0).GetNormal();
  EXPECT_EQ(n.y, 0.002);
  EXPECT_FALSE(n.IsValid());
}

TEST(Plane3dTest, MovingPlanes) {
  CPlane3d p(0, 0, 1, -2);
  // Offset both changes the plane and returns the new d. From there d runs -3, then -4 after
  // moving 1 along the normal, then -1 after the inverse move of 3. The sideways part of the first
  // move has no effect.
  EXPECT_EQ(p.Offset(1), -3);
  p.Translate(CVector3d(5, 5, 1));
  EXPECT_DOUBLE_EQ(p.d, -4);
  p.TranslateInverse(CVector3d(0, 0, 3));
  EXPECT_DOUBLE_EQ(p.d, -1);
  p.Reverse();
  ExpectPlane(p, 0, 0, -1, 1, 0);
}

TEST(Plane3dTest, TwoDFrameIsSharedWithTheReverse) {
  const CPlane3d p(0, 0, 1, -2);
  CPlane3d r = p;
  r.Reverse();
  const CPoint3d q(3, -4, 2);
  // The 2D frame comes from the canonical form of the plane, so both orientations yield identical
  // coordinates and exact comparison is possible. Relative to the origin below, q is (3, -4, 0),
  // and its dot products with the axes are -3 and -4.
  const CPoint2d a = p.ProjectTo2d(q), b = r.ProjectTo2d(q);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  // Canonical (0, 0, -1, 2): origin (0, 0, 2), axes (-1, 0, 0) and (0, 1, 0).
  EXPECT_NEAR(a.x, -3, 1e-12);
  EXPECT_NEAR(a.y, -4, 1e-12);
}

TEST(Plane3dTest, LinesAndPlanes) {
  const CPlane3d ground(0, 0, 1, 0);
  const CLine3d down(CPoint3d(1, 2, 5), CPoint3d(1, 2, 4));
  double t = 0;
  // The line starts 5 above the ground and its two points are 1 apart, so t = 5. The parameter is
  // not limited to the stretch between the points.
  ASSERT_TRUE(ground.IntersectSegmentParameter(down, t));
  EXPECT_DOUBLE_EQ(t, 5);
  CPoint3d x;
  ASSERT_TRUE(ground.IntersectLine(down, x));
  ExpectPoint(x, 1, 2, 0);
  ASSERT_TRUE(ground.IntersectPoints(CPoint3d(0, 0, -3), CUnitVector3d(0, 0, 1), x));
  ExpectPoint(x, 0, 0, 0);
  const CLine3d nearlyFlat(CPoint3d(0, 0, 1), CUnitVector3d(1, 0, 5e-7));
  EXPECT_FALSE(ground.IntersectLine(nearlyFlat, x));
  EXPECT_TRUE(ground.IntersectLine(nearlyFlat, x, 1e-9));  // a caller's threshold

  CLine3d line;
  // The direction is the cross product of the two normals in call order: (0, 0, 1) x (1, 0, 0) =
  // (0, 1, 0).
  ASSERT_TRUE(CPlane3d(0, 0, 1, 0).Intersect(CPlane3d(1, 0, 0, 0), line));
  ExpectPoint(line.origin, 0, 0, 0);
  EXPECT_NEAR(line.direction.y, 1, 1e-12);
  ASSERT_TRUE(CPlane3d(0, 0, 1, -2).Intersect(CPlane3d(1, 0, 0, -3), line));
  // The line runs along y, so only x and z of its origin are fixed by the planes.
  EXPECT_NEAR(line.origin.x, 3, 1e-12);
  EXPECT_NEAR(line.origin.z, 2, 1e-12);
  EXPECT_FALSE(CPlane3d(0, 0, 1, 0).Intersect(CPlane3d(0, 0, -1, 4), line));

  const CLine3d slanted(CPoint3d(1, 1, 3), CUnitVector3d(1, 0, 1));
  const CLine3d projected = ground.ProjectLine(slanted);
  ExpectPoint(projected.origin, 1, 1, 0);
  // The flattened direction is scaled back to unit length. A direction along the normal has
  // nothing left to scale and becomes the zero vector.
  EXPECT_NEAR(projected.direction.x, 1, 1e-12);
  const CUnitVector3d vertical = ground.ProjectDirection(CVector3d(0, 0, 4));
  EXPECT_EQ(vertical.x, 0.0);
  EXPECT_EQ(vertical.z, 0.0);
}

TEST(Plane3dTest, ClipSegment) {
  const CPlane3d ground(0, 0, 1, 0);
  struct Case {
    CPoint3d p, q;
    int result;
    CPoint3d p2, q2;
  };
  // The part on the negative side is kept. 0 means one end was moved to the plane, 1 that the
  // segment lies above and is untouched, -1 that it lies below, where an end on the plane counts
  // as below. In the second row the crossing is at 3/4 of the way, so x = 2 - 1.5 = 0.5.
  const Case cases[] = {
      {{0, 0, -1}, {0, 0, 3}, 0, {0, 0, -1}, {0, 0, 0}},
      {{2, 0, 3}, {0, 0, -1}, 0, {0.5, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {0, 0, 2}, 1, {0, 0, 1}, {0, 0, 2}},
      {{0, 0, 0}, {0, 0, -2}, -1, {0, 0, 0}, {0, 0, -2}},
  };
  for (const Case& c : cases) {
    CPoint3d p = c.p, q = c.q;
    EXPECT_EQ(ground.ClipSegment(p, q), c.result);
    ExpectPoint(p, c.p2.x, c.p2.y, c.p2.z);
    ExpectPoint(q, c.q2.x, c.q2.y, c.q2.z);
  }
}

TEST(Plane3dTest, BoxesAgainstPlanes) {
  const CPlane3d z10(0, 0, 1, -10);
  // The top is only 0.0005 under the plane, within the tolerance, so the box does not count as
  // below.
  EXPECT_FALSE(z10.IsBoxBelow(CBoundingBox3d(0, 1, 0, 1, 0, 9.9995)));
  EXPECT_TRUE(z10.IsBoxBelow(CBoundingBox3d(0, 1, 0, 1, 0, 9.99)));
  const CPlane3d minusX(-1, 0, 0, 2);  // x = 2, negative side x > 2
  EXPECT_TRUE(minusX.IsBoxBelow(CBoundingBox3d(2.01, 3, 0, 1, 0, 1)));
  EXPECT_FALSE(minusX.IsBoxBelow(CBoundingBox3d(2.0005, 3, 0, 1, 0, 1)));

  const CPlane3d diagonal(CPoint3d(0, 0, 0), CUnitVector3d(1, 1, 0));
  struct Case {
    CBoundingBox3d box;
    int classified;
    bool below;
  };
  // In the classification 1 stands for above, 2 for below and 3 for both. Boxes are given as min
  // and max per axis. The last row shows that touching gives 3 while IsBoxBelow still says true.
  const Case cases[] = {
      {{1, 2, 1, 2, 0, 1}, 1, false},
      {{-2, -1, -2, -1, 0, 1}, 2, true},
      {{-1, 1, -1, 1, 0, 1}, 3, false},
      {{-20, -19, -20, -19, 0, 1}, 2, true},    // far below: the centre test decides
      {{-1, 0, -1, 0, 0, 1}, 3, true},          // touches the plane at one corner
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diagonal.ClassifyBox(c.box), c.classified);
    EXPECT_EQ(diagonal.IsBoxBelow(c.box), c.below);
  }
}

TEST(PlaneBuilderTest, TakesThreeWellSpreadPoints) {
  CPlaneBuilder builder;
  EXPECT_EQ(builder.pointCount, 0);
  CPlane3d plane;
  EXPECT_FALSE(builder.GetPlane(plane));
  // A point too near the first, or on the line through the first two, is accepted but not counted.
  // So (0.0005, 0, 0) leaves the count at 1 and (2, 0, 0) leaves it at 2. Once three are held,
  // further points are refused.
  const CPoint3d points[] = {{0, 0, 0}, {0.0005, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}};
  const int counts[] = {1, 1, 2, 2, 3};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(builder.AddPoint(points[i]));
    EXPECT_EQ(builder.pointCount, counts[i]);
  }
  ASSERT_TRUE(builder.GetPlane(plane));
  ExpectPlane(plane, 0, 0, 1, 0);
  EXPECT_FALSE(builder.AddPoint(CPoint3d(5, 5, 5)));
}

TEST(Plane3dTest, PlaneOfALoop) {
  const CPoint3d square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const CPoint3d reversed[] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
  CPlane3d p;
  // The normal follows the winding: counter-clockwise seen from above gives +z, and the reversed
  // order gives -z.
  ASSERT_TRUE(p.SetFromLoop(square, 4));
  ExpectPlane(p, 0, 0, 1, 0);
  ASSERT_TRUE(p.SetFromLoop(reversed, 4));
  ExpectPlane(p, 0, 0, -1, 0);
  const CPoint3d tall[] = {{0, 0, 0}, {0, 0, 5}, {0, 1, 5}, {0, 1, 0}};
  ASSERT_TRUE(p.SetFromLoop(tall, 4));
  ExpectPlane(p, -1, 0, 0, 0);
  const CPoint3d line[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
  EXPECT_FALSE(p.SetFromLoop(line, 3));
  const CPoint3d same[] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  EXPECT_FALSE(p.SetFromLoop(same, 3));
}

TEST(PlaneFittingTest, BestFitPlane) {
  struct Case {
    double twist;
    bool fits;
  };
  // The best plane leaves each corner twist / 4 away. For 0.005 that is 0.00125, over the
  // tolerance, so the call returns false but still writes the plane. For 0.0015 it is 0.000375.
  const Case cases[] = {{0.005, false}, {0.0015, true}, {0.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twist);
    const CPoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, c.twist}};
    CPlane3d p(9, 9, 9, 9);
    EXPECT_EQ(FitPlaneToPoints(p, 4, points), c.fits);
    EXPECT_GT(p.c, 0.99);  // written either way, oriented by the winding
    double worst = 0;
    for (const CPoint3d& q : points) worst = std::max(worst, p.DistanceTo(q));
    EXPECT_NEAR(worst, c.twist / 4, 1e-7);
  }
  const CPoint3d wall[] = {{5, 0, 0}, {5, 1, 0}, {5, 1, 1}, {5, 0, 1}};
  CPlane3d p;
  ASSERT_TRUE(FitPlaneToPoints(p, 4, wall));
  ExpectPlane(p, 1, 0, 0, -5);
  const CPoint3d wallReversed[] = {{5, 0, 1}, {5, 1, 1}, {5, 1, 0}, {5, 0, 0}};
  ASSERT_TRUE(FitPlaneToPoints(p, 4, wallReversed));
  ExpectPlane(p, -1, 0, 0, 5);
  CPlane3d untouched(1, 2, 3, 4);
  // Too few points, or collinear ones, also return false, but then the plane passed in stays as it
  // was.
  EXPECT_FALSE(FitPlaneToPoints(untouched, 2, wall));
  const CPoint3d collinear[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  EXPECT_FALSE(FitPlaneToPoints(untouched, 4, collinear));
  ExpectPlane(untouched, 1, 2, 3, 4, 0);
}

// Elimination of x first: a solvable system, a vanishing first pivot (even
// when the system itself could be solved) and a singular remainder.
TEST(PlaneFittingTest, SolveSymmetric3x3) {
  struct Case {
    const char* name;
    double saa, sbb, scc, sab, sac, sbc, sad, sbd, scd;
    bool solved;
  };
  // The last three values are constant terms on the same side as the unknowns: 2 * 1 + 1 * 2 + 0 *
  // 3 - 4 = 0. The second system has the solution (0, 1, 1) but is refused for its tiny x
  // coefficient.
  const Case cases[] = {
      {"solvable", 2, 3, 4, 1, 0, 1, -4, -10, -14, true},
      {"no x pivot", 1e-11, 1, 1, 0, 0, 0, 0, -1, -1, false},
      {"rank one", 1, 1, 1, 1, 1, 1, -1, -1, -1, false},
  };
  for (const Case& c : cases) {
    CPoint3d p(9, 9, 9);
    EXPECT_EQ(SolveSymmetric3x3(c.saa, c.sbb, c.scc, c.sab, c.sac, c.sbc, c.sad, c.sbd, c.scd, p), c.solved)
        << c.name;
    if (c.solved) {
      ExpectPoint(p, 1, 2, 3);
    } else {
      ExpectPoint(p, 9, 9, 9, 0);
    }
  }
}

TEST(PlaneFittingTest, CommonPointOfPlanes) {
  CPoint3d p;
  // The fourth plane is the third one reversed. It adds no conflict, because a squared distance
  // does not depend on orientation.
  const std::vector<CPlane3d> corner = {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, {0, 0, -1, 3}};
  ASSERT_TRUE(IntersectPlanesLeastSquares(p, corner));
  ExpectPoint(p, 1, 2, 3);
  const std::vector<CPlane3d> two = {{1, 0, 0, -1}, {0, 1, 0, -2}};
  EXPECT_FALSE(IntersectPlanesLeastSquares(p, two));
  const std::vector<CPlane3d> parallel = {{0, 0, 1, 0}, {0, 0, 1, -1}, {0, 0, 1, -2}};
  EXPECT_FALSE(IntersectPlanesLeastSquares(p, parallel));
  // Solvable but inconsistent: the best point is written and the result is false.
  const std::vector<CPlane3d> apart = {{1, 0, 0, 0}, {1, 0, 0, -1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  EXPECT_FALSE(IntersectPlanesLeastSquares(p, static_cast<int>(apart.size()), apart.data()));
  ExpectPoint(p, 0.5, 0, 0);
}

}  // namespace
}  // namespace mirova::geometry
