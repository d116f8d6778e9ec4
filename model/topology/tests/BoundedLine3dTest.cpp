/*
 * Tests a line given by an origin, a direction and a parameter range, where an end at -1e30 or
 * 1e30 counts as open. A point on it is the origin plus the parameter times the direction, and the
 * expected values below follow from that. The tests go from construction and end points to box
 * intersection, then to the calls that change a line in place, clipping and turning. Most use
 * tables whose rows carry a label that is printed when a check fails.
 */
#include "model/topology/bounded_line3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"

namespace mirova::geometry {
namespace {

constexpr double kOpen = CBoundedLine3d::kUnbounded;

void BoundedLine3dExpectPoint(const CPoint3d& p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

// Sets the fields directly, so a test can have a range that does not begin at 0, which FromPoints
// does not give, or open ends.
CBoundedLine3d Line(const CPoint3d& origin, const CUnitVector3d& direction, double start, double end) {
  CBoundedLine3d line;
  line.origin = origin;
  line.direction = direction;
  line.start = start;
  line.end = end;
  return line;
}

TEST(BoundedLine3dTest, Construction) {
  const CBoundedLine3d infinite;
  BoundedLine3dExpectPoint(infinite.origin, 0, 0, 0);
  EXPECT_EQ(infinite.direction.z, 1);
  EXPECT_EQ(infinite.start, -1e30);
  EXPECT_EQ(infinite.end, 1e30);

  // The offset (3, 4, 0) has length 5, hence the end at 5 and the direction x of 3 / 5 = 0.6.
  const CBoundedLine3d segment = CBoundedLine3d::FromPoints(CPoint3d(1, 1, 1), CPoint3d(4, 5, 1));
  EXPECT_EQ(segment.start, 0);
  EXPECT_NEAR(segment.end, 5, 1e-12);
  EXPECT_NEAR(segment.direction.x, 0.6, 1e-12);
  EXPECT_FALSE(segment.IsDegenerate());

  // Coinciding points give no direction to normalise. The result is a zero direction with an empty
  // range, which callers can detect through IsDegenerate or IsValid.
  const CBoundedLine3d point = CBoundedLine3d::FromPoints(CPoint3d(2, 3, 4), CPoint3d(2, 3, 4));
  EXPECT_EQ(point.direction.x, 0);
  EXPECT_EQ(point.direction.y, 0);
  EXPECT_EQ(point.direction.z, 0);
  EXPECT_EQ(point.start, 0);
  EXPECT_EQ(point.end, 0);
  EXPECT_TRUE(point.IsDegenerate());
  EXPECT_FALSE(point.IsValid());

  struct Case {
    bool startOpen, endOpen;
    double start, end;
  };
  const Case cases[] = {
      {false, false, 0, 1},
      {true, false, -1e30, 1},
      {false, true, 0, 1e30},
      {true, true, -1e30, 1e30},
  };
  const CLine3d carrier(CPoint3d(1, 2, 3), CUnitVector3d(0, 1, 0));
  for (const Case& c : cases) {
    // The flags choose each end separately: a closed start is 0 and a closed end is 1, one unit
    // along the carrier's direction.
    const CBoundedLine3d line = CBoundedLine3d::FromOriginDirection(carrier, c.startOpen, c.endOpen);
    EXPECT_EQ(line.start, c.start);
    EXPECT_EQ(line.end, c.end);
    BoundedLine3dExpectPoint(line.origin, 1, 2, 3);
    EXPECT_EQ(line.direction.y, 1);
  }
}

TEST(BoundedLine3dTest, EndPointsAndRays) {
  const CUnitVector3d x(1, 0, 0);
  CPoint3d p;
  const CBoundedLine3d segment = Line(CPoint3d(1, 0, 0), x, 2, 5);
  EXPECT_TRUE(segment.GetStartPoint(p));
  BoundedLine3dExpectPoint(p, 3, 0, 0);
  EXPECT_TRUE(segment.GetEndPoint(p));
  BoundedLine3dExpectPoint(p, 6, 0, 0);

  // Open ends still write their (far away) point.
  const CBoundedLine3d infinite = Line(CPoint3d(0, 0, 0), x, -kOpen, kOpen);
  EXPECT_FALSE(infinite.GetStartPoint(p));
  EXPECT_EQ(p.x, -1e30);
  EXPECT_FALSE(infinite.GetEndPoint(p));
  EXPECT_EQ(p.x, 1e30);

  CLine3d ray;
  EXPECT_FALSE(infinite.GetRay(ray));
  EXPECT_FALSE(segment.GetRay(ray));
  // A ray exists only when exactly one end is open. It starts at the bounded end and points
  // towards the open one, so with the start open the direction is reversed: origin x = 5,
  // direction x = -1.
  ASSERT_TRUE(Line(CPoint3d(0, 0, 0), x, -kOpen, 5).GetRay(ray));
  BoundedLine3dExpectPoint(ray.origin, 5, 0, 0);
  EXPECT_EQ(ray.direction.x, -1);
  ASSERT_TRUE(Line(CPoint3d(0, 0, 0), x, 2, kOpen).GetRay(ray));
  BoundedLine3dExpectPoint(ray.origin, 2, 0, 0);
  EXPECT_EQ(ray.direction.x, 1);
}

TEST(BoundedLine3dTest, Validity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(CBoundedLine3d().IsValid());
  CBoundedLine3d line;
  // An open end is the finite value 1e30, so a real infinity is not another way to write it and
  // makes the line invalid.
  line.end = inf;
  EXPECT_FALSE(line.IsValid());
  line = CBoundedLine3d();
  line.start = nan;
  EXPECT_FALSE(line.IsValid());
  line = CBoundedLine3d();
  line.origin.y = inf;
  EXPECT_FALSE(line.IsValid());
  line = CBoundedLine3d();
  line.SetDirection(CUnitVector3d::FromRaw(0, 0, 1.01));  // taken as it is, and not unit
  EXPECT_FALSE(line.IsValid());
}

TEST(BoundedLine3dTest, IntersectsBox) {
  const CBoundingBox3d box(0, 1, 0, 1, 0, 1);
  const CUnitVector3d x(1, 0, 0);
  const auto segment = [](double x0, double y0, double z0, double x1, double y1, double z1) {
    return CBoundedLine3d::FromPoints(CPoint3d(x0, y0, z0), CPoint3d(x1, y1, z1));
  };
  struct Case {
    const char* what;
    CBoundedLine3d line;
    bool hits;
  };
  // The two misses near an edge overlap the box's range on every axis, so comparing extents alone
  // would wrongly report a hit. In "past the corner" y is x + 1.5, already 1.5 where the line
  // reaches x = 0. In "in through xmin, out through ymax" y is 0.9 there, so the line enters.
  const Case cases[] = {
      {"ends on a face", segment(2, 0.5, 0.5, 1, 0.5, 0.5), true},
      {"starts inside", segment(0.5, 0.5, 0.5, 7, 7, 7), true},
      {"wholly beyond xmax", segment(2, 0.5, 0.5, 3, 0.5, 0.5), false},
      {"straight through along x", segment(-1, 0.5, 0.5, 2, 0.5, 0.5), true},
      {"in through xmin, out through ymax", segment(-1, 0.5, 0.5, 1.5, 1.5, 0.5), true},
      {"past the corner", segment(-1, 0.5, 0.5, 0.5, 2, 0.5), false},
      {"past the xmin-zmin edge", segment(-1, 0.5, 0.5, 0.5, 0.5, -1), false},
      {"across the xmin-zmin edge", segment(-1, 0.5, 3, 3, 0.5, -1.5), true},
      {"across three axes", segment(-1, -1, -1, 2, 2, 2), true},
      {"ray towards", Line(CPoint3d(5, 0.5, 0.5), CUnitVector3d(-1, 0, 0), 0, kOpen), true},
      {"ray away", Line(CPoint3d(5, 0.5, 0.5), x, 0, kOpen), false},
      {"open at the start, pointing away", Line(CPoint3d(5, 0.5, 0.5), x, -kOpen, 0), true},
      {"open at the start, past the box", Line(CPoint3d(-5, 0.5, 0.5), x, -kOpen, 0), false},
      {"infinite behind its origin", Line(CPoint3d(5, 0.5, 0.5), x, -kOpen, kOpen), true},
      {"infinite, missing", Line(CPoint3d(5, 2, 0.5), x, -kOpen, kOpen), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line.IntersectsBox(box), c.hits) << c.what;
    // A default box is empty, and even lines that run through the origin or are infinite must miss
    // it.
    EXPECT_FALSE(c.line.IntersectsBox(CBoundingBox3d())) << c.what << " (empty box)";
  }
}

TEST(BoundedLine3dTest, ClipToPlane) {
  const CPlane3d ground(0, 0, 1, 0);  // front is z >= 0
  const CUnitVector3d up(0, 0, 1), down(0, 0, -1), x(1, 0, 0);
  struct Case {
    const char* what;
    CBoundedLine3d line;
    bool kept;
    double start, end;  // afterwards
  };
  // A rising line loses its start and a falling one its end. From z = -1 upwards the plane is met
  // at parameter 1, so 0 to 3 becomes 1 to 3. Lines wholly behind are refused with their range
  // untouched, but when only 0.0005 is left the range has already been cut although the result is
  // false. Callers must not rely on an unchanged line after a refusal.
  const Case cases[] = {
      {"parallel, 0.0005 behind", Line(CPoint3d(0, 0, -0.0005), x, 0, 4), true, 0, 4},
      {"parallel, 0.002 behind", Line(CPoint3d(0, 0, -0.002), x, 0, 4), false, 0, 4},
      {"rising through", Line(CPoint3d(0, 0, -1), up, 0, 3), true, 1, 3},
      {"rising, wholly in front", Line(CPoint3d(0, 0, 1), up, 0, 3), true, 0, 3},
      {"rising, wholly behind", Line(CPoint3d(0, 0, -5), up, 0, 3), false, 0, 3},
      {"rising, 0.0005 left", Line(CPoint3d(0, 0, -1), up, 0, 1.0005), false, 1, 1.0005},
      {"falling through", Line(CPoint3d(0, 0, 1), down, 0, 3), true, 0, 1},
      {"falling, wholly behind", Line(CPoint3d(0, 0, -1), down, 0, 3), false, 0, 3},
      {"falling, 0.0005 left", Line(CPoint3d(0, 0, 0.0005), down, 0, 2), false, 0, 0.0005},
      {"infinite, rising", Line(CPoint3d(0, 0, 2), up, -kOpen, kOpen), true, -2, kOpen},
  };
  for (const Case& c : cases) {
    // ClipToPlane changes the line in place, so each row works on a copy.
    CBoundedLine3d line = c.line;
    EXPECT_EQ(line.ClipToPlane(ground), c.kept) << c.what;
    EXPECT_NEAR(line.start, c.start, 1e-12) << c.what;
    EXPECT_NEAR(line.end, c.end, 1e-12) << c.what;
  }
}

TEST(BoundedLine3dTest, SetDirectionRebasesOnTheBoundedEnd) {
  const CUnitVector3d x(1, 0, 0), y(0, 1, 0);
  struct Case {
    const char* what;
    double start, end;
    CPoint3d origin;  // afterwards
    double newStart, newEnd;
  };
  // The origin moves to the start point, or to the end point if only the start is open, and the
  // range shifts so that this end is 0. A segment from 2 to 5 turns about (2, 0, 0) and keeps its
  // length as 0 to 3. With both ends open there is no point to turn about except the old origin.
  const Case cases[] = {
      {"segment", 2, 5, {2, 0, 0}, 0, 3},
      {"open start", -kOpen, 5, {5, 0, 0}, -kOpen, 0},
      {"open end", 2, kOpen, {2, 0, 0}, 0, kOpen},
      {"infinite", -kOpen, kOpen, {0, 0, 0}, -kOpen, kOpen},
  };
  for (const Case& c : cases) {
    CBoundedLine3d line = Line(CPoint3d(0, 0, 0), x, c.start, c.end);
    line.SetDirection(y);
    BoundedLine3dExpectPoint(line.origin, c.origin.x, c.origin.y, c.origin.z);
    EXPECT_EQ(line.start, c.newStart) << c.what;
    EXPECT_EQ(line.end, c.newEnd) << c.what;
    EXPECT_EQ(line.direction.y, 1) << c.what;
  }
}

TEST(BoundedLine3dTest, IsEqual) {
  const CBoundedLine3d a = CBoundedLine3d::FromPoints(CPoint3d(0, 0, 0), CPoint3d(3, 0, 0));
  CBoundedLine3d b = a;
  b.origin.y = 0.0005;
  b.end += 0.0005;
  EXPECT_TRUE(a.IsEqual(b, kTolerance));
  // The end is now off by 0.0015 in total, beyond the tolerance, while the earlier 0.0005 was
  // within it.
  b.end += 0.001;
  EXPECT_FALSE(a.IsEqual(b, kTolerance));
  b = a;
  b.SetDirection(CUnitVector3d(1, 0.01, 0));
  EXPECT_FALSE(a.IsEqual(b, kTolerance));
  b = a;
  b.SetStartUnbounded();
  EXPECT_FALSE(a.IsEqual(b, kTolerance));
  // Closes the start again so that the open end is the only difference left to detect.
  b.start = 0;
  b.SetEndUnbounded();
  EXPECT_EQ(b.end, 1e30);
  EXPECT_FALSE(a.IsEqual(b, kTolerance));
}

}  // namespace
}  // namespace mirova::geometry
