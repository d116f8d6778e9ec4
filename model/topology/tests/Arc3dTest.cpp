#include "model/topology/arc3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/geometry/transform.h"

namespace mirova::geometry {
namespace {

void ExpectPoint(const CPoint3d& p, const CPoint3d& q, double tol = 1e-9) {
  EXPECT_NEAR(p.x, q.x, tol);
  EXPECT_NEAR(p.y, q.y, tol);
  EXPECT_NEAR(p.z, q.z, tol);
}

// Radius 2 about (1, 2, 3) in a plane tilted about the x axis.
CArc3d TiltedArc() {
  const CUnitVector3d normal(0, -1, 1);
  return CArc3d(CPoint3d(1, 2, 3), CVector3d(2, 0, 0), normal, 0.25, 2.5);
}

TEST(Arc3dTest, DefaultIsTheWholeZeroCircle) {
  const CArc3d arc;
  EXPECT_EQ(arc.radius, 0);
  EXPECT_EQ(arc.plane.c, 1);
  EXPECT_EQ(arc.plane.d, 0);
  EXPECT_EQ(arc.startAngle, 0);
  EXPECT_EQ(arc.endAngle, kTwoPi);
  EXPECT_FALSE(arc.IsValid());
}

TEST(Arc3dTest, ThroughThreePoints) {
  const CArc3d half(CPoint3d(1, 0, 0), CPoint3d(0, 1, 0), CPoint3d(-1, 0, 0));
  EXPECT_EQ(half.startAngle, 0);
  EXPECT_NEAR(half.endAngle, kPi, 1e-12);
  EXPECT_NEAR(half.plane.c, 1, 1e-12);
  ExpectPoint(half.PointAt(kPi / 2), CPoint3d(0, 1, 0));

  // Taken the other way round the same points the normal flips instead.
  const CArc3d under(CPoint3d(1, 0, 0), CPoint3d(0, -1, 0), CPoint3d(-1, 0, 0));
  EXPECT_NEAR(under.plane.c, -1, 1e-12);
  EXPECT_NEAR(under.endAngle, kPi, 1e-12);
  ExpectPoint(under.PointAt(kPi / 2), CPoint3d(0, -1, 0));

  // On one line with the second point beyond the third: the arc has to go
  // the long way round its huge circle, so its plane is reversed.
  const CPoint3d p1(0, 0, 0), p2(2, 0, 0), p3(1, 0, 0);
  const CArc3d back(p1, p2, p3);
  EXPECT_NEAR(back.plane.c, -1, 1e-12);
  EXPECT_GT(back.endAngle, kTwoPi - 1e-6);
  EXPECT_LT(back.AngleOf(p2), back.endAngle);
  ExpectPoint(back.GetStartPoint(), p1, 1e-6);
  ExpectPoint(back.GetEndPoint(), p3, 1e-6);
  // The y axis follows the reversed normal.
  const CVector3d expectedY = CVector3d(back.plane.a, back.plane.b, back.plane.c).Cross(back.xAxis);
  EXPECT_EQ(back.yAxis.x, expectedY.x);
  EXPECT_EQ(back.yAxis.y, expectedY.y);
}

TEST(Arc3dTest, OtherConstructors) {
  const CArc3d fromPoints(CPoint3d(0, 0, 0), CPoint3d(3, 0, 0), CPoint3d(0, -3, 0), CUnitVector3d(0, 0, 1));
  EXPECT_EQ(fromPoints.radius, 3);
  EXPECT_EQ(fromPoints.startAngle, 0);
  EXPECT_NEAR(fromPoints.endAngle, 1.5 * kPi, 1e-12);

  const CArc3d whole(static_cast<const CCircle3d&>(TiltedArc()));
  EXPECT_EQ(whole.startAngle, 0);
  EXPECT_EQ(whole.endAngle, kTwoPi);
  EXPECT_TRUE(whole.IsSameCircle(TiltedArc()));

  CArc3d copy = fromPoints;
  copy.CopyFrom(TiltedArc());
  EXPECT_TRUE(static_cast<const CCircle3d&>(copy).IsEqual(TiltedArc(), kTolerance));
  EXPECT_EQ(copy.startAngle, 0);
  EXPECT_EQ(copy.endAngle, fromPoints.endAngle);

  CArc3d all;
  all.SetAll(CPoint3d(1, 1, 1), CVector3d(1, 0, 0), CVector3d(0, 3, 0), CPlane3d(0, 0, 1, -1), 7, 0.5, 1.5);
  EXPECT_EQ(all.radius, 7);  // taken as given, not derived
  EXPECT_EQ(all.yAxis.y, 3);
  EXPECT_EQ(all.endAngle, 1.5);
}

TEST(Arc3dTest, AnglesFoldIntoOneTurn) {
  const CArc3d unit(CPoint3d(0, 0, 0), CVector3d(1, 0, 0), CUnitVector3d(0, 0, 1), 0, kTwoPi);
  struct Case {
    double turn;      // angle of the point
    double expected;  // what AngleOf answers
  };
  const Case cases[] = {
      {0, 0},
      {-1e-7, -1e-7},  // within the slack below 0: not folded
      {-0.01, kTwoPi - 0.01},
      {kPi, kPi},
      {1.0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(unit.AngleOf(CPoint3d(std::cos(c.turn), std::sin(c.turn), 0)), c.expected, 1e-12) << c.turn;
  }
  // Off the plane and off the circle: only the direction from the axis counts.
  EXPECT_NEAR(unit.AngleOf(CPoint3d(0, 5, 9)), kPi / 2, 1e-12);
  EXPECT_EQ(unit.AngleOf(CPoint3d(0, 0, 0)), 0);

  ExpectPoint(unit.PointAt(kTwoPi + 0.5), unit.PointAt(0.5));
  ExpectPoint(unit.PointAt(-0.5), unit.PointAt(kTwoPi - 0.5));
  ExpectPoint(unit.PointAt(7 * kTwoPi + 1), unit.PointAt(1));
  // Far beyond any sensible angle: still an answer on the circle.
  const CPoint3d far = unit.PointAt(1e20);
  EXPECT_NEAR(far.Distance(CPoint3d(0, 0, 0)), 1, 1e-9);

  const CArc3d tilted = TiltedArc();
  for (double a : {0.0, 0.3, 2.0, 4.0, 6.0}) {
    EXPECT_NEAR(tilted.AngleOf(tilted.PointAt(a)), a, 1e-12) << a;
  }
}

TEST(Arc3dTest, ClosedAndDegenerate) {
  struct Case {
    double start, end;
    bool closed, closedAnyStart, degenerate;
  };
  const Case cases[] = {
      {0, 0, true, true, true},
      {0, kTwoPi, false, true, false},
      {1, 1 + kTwoPi, false, true, false},
      {0, kPi, false, false, false},
      {1, 1.0005, false, false, true},
  };
  for (const Case& c : cases) {
    CArc3d arc = TiltedArc();
    arc.startAngle = c.start;
    arc.endAngle = c.end;
    EXPECT_EQ(arc.IsClosed(false), c.closed) << c.start << ' ' << c.end;
    EXPECT_EQ(arc.IsClosed(true), c.closedAnyStart) << c.start << ' ' << c.end;
    EXPECT_EQ(arc.IsDegenerate(), c.degenerate) << c.start << ' ' << c.end;
  }
}

TEST(Arc3dTest, TransformCarriesEveryPoint) {
  const CTransform transforms[] = {
      CTransform::Rotation(CPoint3d(1, 0, 0), CVector3d(0, 1, 0), 0.7) * CTransform::Translation(CVector3d(3, 4, 5)),
      CTransform::Scaling(3, 3, 3),
      CTransform::Scaling(-1, 1, 1),  // a mirror
      CTransform::Scaling(2, 1, 1),
      CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(1, 0, 0), 0.4) * CTransform::Scaling(1, 3, 0.5),
  };
  for (const CTransform& t : transforms) {
    const CArc3d arc = TiltedArc();
    CArc3d moved = arc;
    moved.Transform(t);
    EXPECT_TRUE(moved.IsValid());
    const CVector3d n(moved.plane.a, moved.plane.b, moved.plane.c);
    const CVector3d xy = moved.xAxis.Cross(moved.yAxis);
    EXPECT_GT(n.x * xy.x + n.y * xy.y + n.z * xy.z, 0);
    EXPECT_NEAR(moved.center.DistanceToPlane(moved.plane), 0, 1e-9);
    for (double a : {0.0, 0.3, 1.0, 2.5}) {
      const CPoint3d image = t.TransformPoint(arc.PointAt(a));
      ExpectPoint(moved.PointAt(a), image);
      // Angles survive even where the circle has become an ellipse.
      EXPECT_NEAR(moved.AngleOf(image), a, 1e-9) << a;
      // A point further out along the same ray projects back onto the curve.
      const CPoint3d outside = t.TransformPoint(arc.center + (arc.PointAt(a) - arc.center) * 2.5);
      ExpectPoint(moved.ProjectRadially(outside), image);
    }
  }
  CArc3d stretched = TiltedArc();
  EXPECT_TRUE(stretched.IsCircular());
  stretched.Transform(CTransform::Scaling(2, 1, 1));
  EXPECT_FALSE(stretched.IsCircular());
  CArc3d scaled = TiltedArc();
  scaled.Transform(CTransform::Scaling(3, 3, 3));
  EXPECT_TRUE(scaled.IsCircular());
  EXPECT_NEAR(scaled.radius, 6, 1e-12);
}

TEST(Arc3dTest, ComparisonAndValidity) {
  const CArc3d arc = TiltedArc();
  EXPECT_TRUE(arc.IsValid());
  CArc3d other = arc;
  other.endAngle += 0.001;
  EXPECT_TRUE(arc.IsEqual(other, 0.001));
  other.endAngle += 0.001;
  EXPECT_FALSE(arc.IsEqual(other, 0.001));
  EXPECT_TRUE(arc.IsSameCircle(other));
  other.startAngle = std::nan("");
  EXPECT_FALSE(other.IsValid());
  // A squashed circle is no longer a curve around the normal.
  CArc3d flat = arc;
  flat.Transform(CTransform::Scaling(1, 1e-9, 1e-9));
  EXPECT_FALSE(flat.IsCircular());
  EXPECT_TRUE(std::isfinite(flat.AngleOf(CPoint3d(5, 5, 5))));
}

}  // namespace
}  // namespace mirova::geometry
