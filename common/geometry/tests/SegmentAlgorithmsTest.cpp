/*
 * Checks the algorithms on points, segments and polylines: polygon classification, segment
 * intersection in 2D and 3D, arcs, offsets, splitting of self-crossing loops and removal of
 * flagged vertices. Many of them return a small code or a bool and write the geometry through
 * reference or pointer arguments, so the tables list both the result and the expected output.
 * Segments shorter than the tolerance are treated as points, and each table has rows for them
 * where that matters. The loop functions keep points, flags and optional per-edge data in
 * parallel, and the tests check that these stay in step.
 */
#include "common/geometry/segment_algorithms.h"

#include <gtest/gtest.h>

#include "common/geometry/tests/expect_point.h"

#include <cmath>
#include <string>
#include <stdexcept>

namespace mirova::geometry {
namespace {

TEST(SegmentAlgorithmsTest, PointInPolygon) {
  const CPoint2d square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const CPoint2d diamond[] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};
  struct Case {
    const CPoint2d* polygon;
    int n;
    CPoint2d p;
    int expected;
  };
  // The codes are 1 for inside, 2 for on an edge, 4 for at a vertex and 8 for outside. A vertex
  // wins over the edges that meet there. The diamond rows send the ray exactly through corners:
  // from (0.5, 1) the corner (2, 1) has to count as one crossing, or an inside point would read as
  // outside.
  const Case cases[] = {
      {square, 4, {0.5, 0.5}, 1},
      {square, 4, {0.5, 0}, 2},
      {square, 4, {0.5, 0.0009}, 2},   // within tolerance of the edge
      {square, 4, {0.5, -0.0009}, 2},
      {square, 4, {0.5, 0.0011}, 1},
      {square, 4, {0, 0.5}, 2},        // on a vertical edge
      {square, 4, {1, 1}, 4},
      {square, 4, {1.0005, 0.9995}, 4},
      {square, 4, {0, 1}, 4},          // the closing vertex
      {square, 4, {2, 0.5}, 8},
      {square, 4, {-0.5, 0.5}, 8},
      {square, 4, {0.5, 1.5}, 8},
      {square, 4, {-0.5, 0}, 8},       // in the band of the bottom edge, left of it
      {square, 0, {0.5, 0.5}, 8},
      {diamond, 4, {0.5, 1}, 1},       // the ray passes through the vertex (2, 1)
      {diamond, 4, {1.5, 1}, 1},
      {diamond, 4, {-0.5, 1}, 8},      // through both side vertices
      {diamond, 4, {1.5, 0.5}, 2},     // on a slanted edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_EQ(c.p.ClassifyInPolygon(c.polygon, c.n), c.expected);
  }
}

TEST(SegmentAlgorithmsTest, Segments2d) {
  // The projection of x = 3 on a segment of length 2 gives 1.5, so the parameter is not clamped.
  // For a segment shorter than the tolerance it is 0, as there is no usable length to divide by.
  EXPECT_DOUBLE_EQ(SegmentParameter2d({0, 0}, {2, 0}, {3, 5}), 1.5);
  EXPECT_EQ(SegmentParameter2d({0, 0}, {0.0005, 0}, {3, 5}), 0.0);
  double t = 0;
  EXPECT_TRUE(IsOnLine2d({0, 0}, {2, 0}, {3, 0.0005}, &t));  // the carrier, not the segment
  EXPECT_DOUBLE_EQ(t, 1.5);
  EXPECT_FALSE(IsOnLine2d({0, 0}, {2, 0}, {1, 0.002}));

  struct Case {
    const char* name;
    CPoint2d a, b, c, d;
    bool meets;
    CPoint2d at;
  };
  // An empty expected point means the output is not checked. Parallel carriers that do not meet
  // still write a point, the last end given, such as (3, 0) or (1, 1). A segment shorter than the
  // tolerance is replaced by its midpoint, hence 0.00005 in the row with two points. A crossing
  // just past an end is reported where the carriers meet, at 1.0005, without being pulled back to
  // 1.
  const Case cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
      {"apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {}},
      {"carriers cross beyond", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false, {}},
      {"end within tolerance", {0, 0}, {1, 0}, {1.0005, -1}, {1.0005, 1}, true, {1.0005, 0}},
      {"touching at an end", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, {1, 0}},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true, {1, 0}},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, {3, 0}},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {1, 1}},
      {"point on segment", {0.5, 0}, {0.5, 0.0001}, {0, 0}, {1, 0}, true, {0.5, 0.00005}},
      {"point off segment", {0.5, 0.1}, {0.5, 0.1001}, {0, 0}, {1, 0}, false, {0.5, 0.10005}},
      {"segment on point", {0, 0}, {1, 0}, {1, 0}, {1, 0.0001}, true, {1, 0.00005}},
      {"two points", {0, 0}, {0.0001, 0}, {0.0002, 0}, {0.0003, 0}, true, {0.00005, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint2d at(99, 99);
    EXPECT_EQ(IntersectSegments2d(c.a, c.b, c.c, c.d, &at), c.meets);
    // A miss that writes exactly (0, 0) could not be told from an unchecked one, so such a row
    // would skip the comparison.
    if (c.meets || c.at.x != 0 || c.at.y != 0) {
      EXPECT_NEAR(at.x, c.at.x, 1e-12);
      EXPECT_NEAR(at.y, c.at.y, 1e-12);
    }
    // The output pointer is optional, and leaving it out must not alter the answer.
    EXPECT_EQ(IntersectSegments2d(c.a, c.b, c.c, c.d), c.meets);
  }
}

TEST(SegmentAlgorithmsTest, PointsAndSegments3d) {
  const CPoint3d a(0, 0, 0), b(10, 0, 0);
  EXPECT_DOUBLE_EQ(SegmentParameter(a, b, CPoint3d(2.5, 7, 0)), 0.25);
  EXPECT_EQ(SegmentParameter(a, CPoint3d(0.0005, 0, 0), CPoint3d(2.5, 7, 0)), 0.0);
  // The distance must be strictly below the tolerance, and the same slack extends the segment past
  // its ends: 10.0009 passes, 10.002 does not.
  EXPECT_TRUE(CPoint3d::IsOnSegment(a, b, CPoint3d(5, 0.0009, 0), kTolerance));
  EXPECT_FALSE(CPoint3d::IsOnSegment(a, b, CPoint3d(5, 0.001, 0), kTolerance));
  EXPECT_TRUE(CPoint3d::IsOnSegment(a, b, CPoint3d(10.0009, 0, 0), kTolerance));
  EXPECT_FALSE(CPoint3d::IsOnSegment(a, b, CPoint3d(10.002, 0, 0), kTolerance));
  EXPECT_TRUE(IsProjectionOnSegment(CPoint3d(5, 3, 0), a, b));  // no distance test inside
  EXPECT_FALSE(IsProjectionOnSegment(CPoint3d(-1, 0, 0), a, b));
  EXPECT_TRUE(IsProjectionOnSegment(CPoint3d(-0.0005, 0, 0), a, b));

  const CLine3d zLine(CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  EXPECT_DOUBLE_EQ(CPoint3d(3, 4, 7).DistanceToLine(zLine), 5);
  EXPECT_DOUBLE_EQ(CPoint3d(3, 4, 7).DistanceSquaredToLine(zLine), 25);
  // A direction passed separately replaces the line's own, while the origin is kept. Measured from
  // the x axis, the point (3, 4, 7) is sqrt(16 + 49) away.
  EXPECT_DOUBLE_EQ(CPoint3d(3, 4, 7).DistanceToLine(zLine, CUnitVector3d(1, 0, 0)), std::sqrt(65.0));
  EXPECT_TRUE(CPoint3d(0.0005, 0, 9).IsOnLine(zLine));
  EXPECT_FALSE(CPoint3d(0.001, 0, 9).IsOnLine(zLine));
  EXPECT_TRUE(CPoint3d(9, 0.0005, 0).IsOnLine(zLine, CUnitVector3d(1, 0, 0)));
}

TEST(SegmentAlgorithmsTest, ClosestPointOnSegment) {
  const CPoint3d a(0, 0, 0), b(10, 0, 0);
  struct Case {
    const char* name;
    CPoint3d origin;
    CUnitVector3d u;
    int code;
    CPoint3d point;
  };
  // Code 3 means the closest point lies inside the segment, 1 and 2 that it was clamped to the
  // start or end, and 0 that the line is parallel. In the parallel case no single point is
  // closest, so the segment end nearer to the line's origin is returned.
  const Case cases[] = {
      {"inside", {4, 5, 3}, {0, 0, 1}, 3, {4, 0, 0}},
      {"before the start", {-4, 5, 3}, {0, 0, 1}, 1, {0, 0, 0}},
      {"past the end", {14, 5, 3}, {0, 0, 1}, 2, {10, 0, 0}},
      {"parallel, nearer the start", {1, 5, 0}, {1, 0, 0}, 0, {0, 0, 0}},
      {"parallel, nearer the end", {9, 5, 0}, {1, 0, 0}, 0, {10, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint3d p;
    EXPECT_EQ(ClosestPointOnSegment(a, b, CLine3d(c.origin, c.u), c.u, p), c.code);
    ExpectPoint(p, c.point.x, c.point.y, c.point.z);
  }
}

TEST(SegmentAlgorithmsTest, IsWithinRadius) {
  const CPoint3d c(0, 0, 0), p(10, 0, 0);
  // What is measured is the distance of the third point from the line through the first two.
  EXPECT_TRUE(IsWithinRadius(c, p, CPoint3d(5, 0.0005, 0), 0.001));
  EXPECT_FALSE(IsWithinRadius(c, p, CPoint3d(5, 0.002, 0), 0.001));
  // The first two points are too close to give a direction, and the answer is true although the
  // third point is more than 8 away.
  EXPECT_TRUE(IsWithinRadius(c, CPoint3d(0.0005, 0, 0), CPoint3d(5, 7, 0), 0.001));
}

TEST(SegmentAlgorithmsTest, ClosestParameters) {
  double s = 9, t = 9;
  // Parallel segments have no unique pair of closest points, so the result is false and s is set
  // to 0.
  EXPECT_FALSE(ClosestParametersOfSegments({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {4, 1, 0}, s, t));
  EXPECT_EQ(s, 0.0);
  // The carriers meet at (1, 0, 0), which lies before the start of the second segment: from y = 1
  // with a step of 2, t = -0.5. Parameters are not clamped.
  EXPECT_TRUE(ClosestParametersOfSegments({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 3, 0}, s, t));
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(t, -0.5);

  EXPECT_FALSE(ClosestParametersOfLines({0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {-1, 0, 0}, s, t));
  EXPECT_EQ(s, 0.0);
  EXPECT_DOUBLE_EQ(t, 3.0);  // the first origin projected on the second line
  EXPECT_TRUE(ClosestParametersOfLines({0, 0, 0}, {1, 0, 0}, {2, -1, 4}, {0, 1, 0}, s, t));
  EXPECT_DOUBLE_EQ(s, 2);
  EXPECT_DOUBLE_EQ(t, 1);

  CPoint3d p1, p2;
  EXPECT_TRUE(LineLineClosestPoints({0, 0, 0}, {1, 0, 0}, {2, -1, 4}, {0, 1, 0}, p1, p2));
  ExpectPoint(p1, 2, 0, 0);
  ExpectPoint(p2, 2, 0, 4);
  EXPECT_DOUBLE_EQ(LineLineDistance({0, 0, 0}, {1, 0, 0}, {2, -1, 4}, {0, 1, 0}), 4);
  EXPECT_DOUBLE_EQ(LineLineDistance({0, 0, 0}, {1, 0, 0}, {5, 3, 0}, {-1, 0, 0}), 3);  // parallel
}

TEST(SegmentAlgorithmsTest, IntersectSegments3d) {
  struct Case {
    const char* name;
    CPoint3d a1, b1, a2, b2;
    int code;
    CPoint3d at;
    double s, t;
  };
  // The code is a sum of one value per segment. For the first, 1 is its start, 2 its end and 4 its
  // interior; for the second, 8, 16 and 32 mean the same. So 36 = 4 + 32 is a crossing inside
  // both, and 10 = 2 + 8 is the first's end on the second's start. A miss gives 0 and sets both
  // parameters to -1.
  const Case cases[] = {
      {"crossing inside both", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, 36, {1, 0, 0}, 0.5, 0.5},
      {"end meets start", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, 10, {1, 0, 0}, 1, 0},
      {"start meets end", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 17, {0, 0, 0}, 0, 1},
      {"start on the second", {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 33, {1, 0, 0}, 0, 0.5},
      {"collinear overlap", {0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {2, 0, 0}, 12, {0.5, 0, 0}, 0.5, 0},
      {"collinear, second inside at its end", {0, 0, 0}, {4, 0, 0}, {-1, 0, 0}, {2, 0, 0}, 20, {2, 0, 0}, 0.5, 1},
      {"collinear, first inside the second", {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {4, 0, 0}, 33, {1, 0, 0}, 0, 0.25},
      {"collinear end to end", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, 10, {1, 0, 0}, 1, 0},
      {"collinear, same start", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, 9, {0, 0, 0}, 0, 0},
      {"collinear apart", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0, {}, -1, -1},
      {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0, {}, -1, -1},
      {"crossing 0.0005 apart", {0, 0, 0}, {2, 0, 0}, {1, -1, 0.0005}, {1, 1, 0.0005}, 36, {1, 0, 0.00025}, 0.5, 0.5},
      {"passing 0.002 apart", {0, 0, 0}, {2, 0, 0}, {1, -1, 0.002}, {1, 1, 0.002}, 0, {}, -1, -1},
      {"carriers cross beyond", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, 0, {}, -1, -1},
      {"first is a point on the second", {1, 0, 0}, {1, 0.0001, 0}, {0, 0, 0}, {2, 0, 0}, 33, {1, 0.000025, 0}, 0, 0.5},
      {"first is a point at the second's end", {2, 0, 0}, {2, 0.0001, 0}, {0, 0, 0}, {2, 0, 0}, 17, {2, 0.000025, 0}, 0, 1},
      {"second is a point on the first", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0.0001, 0}, 12, {1, 0.000025, 0}, 0.5, 0},
      {"second is a point at the first's end", {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0.0001, 0}, 10, {2, 0.000025, 0}, 1, 0},
      {"two points together", {0, 0, 0}, {0, 0.0001, 0}, {0, 0.0002, 0}, {0, 0.0003, 0}, 9, {0, 0.00015, 0}, 0, 0},
      {"two points apart", {0, 0, 0}, {0, 0.0001, 0}, {0, 0.0102, 0}, {0, 0.0103, 0}, 0, {}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint3d x;
    double s = 9, t = 9;
    EXPECT_EQ(IntersectSegments3d(x, c.a1, c.b1, c.a2, c.b2, &s, &t), c.code);
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(t, c.t, 1e-12);
    // The point is compared only on a hit; for a miss the table holds no expectation.
    if (c.code != 0) {
      ExpectPoint(x, c.at.x, c.at.y, c.at.z);
    }
    // Both shorter forms must agree with the code above, whether or not they hand back a point.
    EXPECT_EQ(DoSegmentsIntersect(x, c.a1, c.b1, c.a2, c.b2), c.code != 0);
    EXPECT_EQ(DoSegmentsIntersectAt(c.a1, c.b1, c.a2, c.b2), c.code != 0);
  }
}

TEST(SegmentAlgorithmsTest, ArcPoints) {
  // The count includes both ends, so three points over a quarter turn stand at 0, 45 and 90
  // degrees. The middle one is 1 + 2 * cos(45 degrees) = 1 + sqrt(2) in x and y.
  const std::vector<CPoint3d> quarter =
      MakeArcPoints(CPoint3d(1, 1, 1), CVector3d(1, 0, 0), CVector3d(0, 1, 0), 2, M_PI / 2, 3);
  ASSERT_EQ(quarter.size(), 3u);
  ExpectPoint(quarter[0], 3, 1, 1);
  ExpectPoint(quarter[1], 1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 1);
  ExpectPoint(quarter[2], 1, 3, 1);
  EXPECT_TRUE(MakeArcPoints(CPoint3d(), CVector3d(1, 0, 0), CVector3d(0, 1, 0), 1, 1, 0).empty());
  // Zero points give an empty result, but a negative count throws.
  EXPECT_THROW(MakeArcPoints(CPoint3d(), CVector3d(1, 0, 0), CVector3d(0, 1, 0), 1, 1, -1), std::length_error);
  // FillArcPoints writes into the caller's array, which needs room for the requested count.
  CPoint3d filled[2];
  FillArcPoints(CPoint3d(), CVector3d(0, 0, 1), CVector3d(0, 1, 0), 1, M_PI, 2, filled);
  ExpectPoint(filled[1], 0, 0, -1);
}

TEST(SegmentAlgorithmsTest, OffsetPolyline) {
  const std::vector<CPoint3d> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const CUnitVector3d up(0, 0, 1);
  struct Case {
    double dist;
    bool flagged;
    std::vector<CPoint3d> expected;
  };
  // A positive distance moves edges to the left of their direction about the normal, which is
  // inwards for this counter-clockwise square. At 1.5, more than half the side, the bottom edge
  // runs from x = 1.5 to 0.5, against its original direction, and such edges are flagged.
  const Case cases[] = {
      {0.5, false, {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}}},
      {1.5, true, {{1.5, 1.5, 0}, {0.5, 1.5, 0}, {0.5, 0.5, 0}, {1.5, 0.5, 0}}},
      {-1, false, {{-1, -1, 0}, {3, -1, 0}, {3, 3, 0}, {-1, 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dist);
    std::vector<CPoint3d> out;
    std::vector<bool> flags;
    // A closed outline returns one flag per point, since the last edge leads back to the start.
    ASSERT_EQ(OffsetPolyline(c.dist, up, false, square, out, flags), 4);
    ASSERT_EQ(out.size(), 4u);
    for (int k = 0; k < 4; ++k) ExpectPoint(out[k], c.expected[k].x, c.expected[k].y, c.expected[k].z);
    EXPECT_EQ(flags, std::vector<bool>(4, c.flagged));
  }
  // An open polyline with a straight middle vertex and a right turn.
  const std::vector<CPoint3d> path = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, -2, 0}};
  std::vector<CPoint3d> out;
  std::vector<bool> flags;
  // The ends move at right angles to their only edge. The two edges at the straight vertex stay in
  // line after the shift, so their carriers have no single crossing and the vertex simply moves by
  // 0.5. At the right turn the shifted edges meet at (2.5, 0.5).
  ASSERT_EQ(OffsetPolyline(0.5, up, true, path, out, flags), 4);
  ExpectPoint(out[0], 0, 0.5, 0);
  ExpectPoint(out[1], 1, 0.5, 0);
  ExpectPoint(out[2], 2.5, 0.5, 0);
  ExpectPoint(out[3], 2.5, -2, 0);
  // An open polyline has one edge, and so one flag, fewer than points.
  EXPECT_EQ(flags.size(), 3u);
  out.clear();
  flags.clear();
  // A single point has no edge to shift, so the result is 0 and nothing is written.
  EXPECT_EQ(OffsetPolyline(0.5, up, true, {{1, 1, 1}}, out, flags), 0);
  EXPECT_TRUE(out.empty());
}

TEST(SegmentAlgorithmsTest, SplitFigureEight) {
  std::vector<std::vector<CPoint3d>> loops = {{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}};
  std::vector<std::vector<bool>> flags = {{false, false, false, false}};
  std::vector<std::vector<double>> values = {{10, 11, 12, 13}};
  // Edge 0 from (0, 0) to (2, 2) crosses edge 2 from (2, 0) to (0, 2) at (1, 1). The source loop
  // is emptied but keeps its slot, and the two pieces are appended, so loops, flags and values
  // still correspond by index.
  EXPECT_TRUE(SplitSelfIntersectingLoop(loops, &values, flags, CUnitVector3d(0, 0, 1), false, true));
  ASSERT_EQ(loops.size(), 3u);
  EXPECT_TRUE(loops[0].empty());
  EXPECT_TRUE(flags[0].empty());
  EXPECT_TRUE(values[0].empty());
  ASSERT_EQ(loops[1].size(), 3u);
  ExpectPoint(loops[1][0], 0, 2, 0);
  ExpectPoint(loops[1][1], 0, 0, 0);
  ExpectPoint(loops[1][2], 1, 1, 0);
  // Edge values follow their edges: (0,2)-(0,0) was edge 3, (0,0)-X edge 0, X-(0,2) the rest of edge 2.
  EXPECT_EQ(values[1], (std::vector<double>{13, 10, 12}));
  EXPECT_EQ(flags[1].size(), 3u);
  EXPECT_TRUE(loops[2].empty());  // turns clockwise about the normal
  EXPECT_TRUE(values[2].empty());

  // A simple loop is kept unless it turns the wrong way or carries no clear flag.
  std::vector<std::vector<CPoint3d>> simple = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  std::vector<std::vector<bool>> simpleFlags = {{false, true, false, false}};
  // The return value tells whether a split took place, not whether the loop survived. All three
  // calls here return false, yet the last two empty their loop. The edge values are optional and
  // may be null.
  EXPECT_FALSE(SplitSelfIntersectingLoop(simple, nullptr, simpleFlags, CUnitVector3d(0, 0, 1), false, true));
  EXPECT_EQ(simple[0].size(), 4u);
  EXPECT_FALSE(SplitSelfIntersectingLoop(simple, nullptr, simpleFlags, CUnitVector3d(0, 0, -1), false, true));
  EXPECT_TRUE(simple[0].empty());
  std::vector<std::vector<CPoint3d>> allSet = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
  std::vector<std::vector<bool>> allSetFlags = {{true, true, true}};
  EXPECT_FALSE(SplitSelfIntersectingLoop(allSet, nullptr, allSetFlags, CUnitVector3d(0, 0, 1), false, true));
  EXPECT_TRUE(allSet[0].empty());
}

TEST(SegmentAlgorithmsTest, SplitOpenPolyline) {
  // A Z-shaped open path that crosses itself once.
  std::vector<std::vector<CPoint3d>> loops = {{{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}, {3, -1, 0}}};
  std::vector<std::vector<bool>> flags = {{false, true, false, false}};
  // The last argument is false for an open path. Edge 0 along the x axis is crossed by edge 2,
  // coming down from (1, 1), at X = (1, 0).
  EXPECT_TRUE(SplitSelfIntersectingLoop(loops, nullptr, flags, CUnitVector3d(0, 0, 1), false, false));
  ASSERT_EQ(loops.size(), 3u);
  // The open rest: (0,0), X, (1,-1), (3,-1) with one flag fewer than points.
  ASSERT_EQ(loops[1].size(), 4u);
  ExpectPoint(loops[1][1], 1, 0, 0);
  // The set flag belonged to the edge from (2, 0) to (1, 1), which went into the closed piece, so
  // the rest carries only clear ones.
  EXPECT_EQ(flags[1], (std::vector<bool>{false, false, false}));
  // The closed piece X, (2,0), (1,1) turns counter-clockwise and keeps a clear flag.
  ASSERT_EQ(loops[2].size(), 3u);
  EXPECT_EQ(flags[2].size(), 3u);
}

TEST(SegmentAlgorithmsTest, CollapseFlaggedVertices) {
  // A square with a notch: the flagged vertices (2,1) and (1,1) are cut away by
  // extending the edge that enters them until it meets the edge after them.
  std::vector<CPoint3d> points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  std::vector<bool> flags = {false, false, true, true, false, false};
  // The two addresses serve only as recognisable non-null markers on the flagged entries; nothing
  // here reads through them.
  std::vector<void*> data = {nullptr, nullptr, &points, &flags, nullptr, nullptr};
  // The edge entering the first flagged vertex lies on x = 2 and the first edge after them on y =
  // 2, so the new corner is (2, 2).
  EXPECT_TRUE(CollapseFlaggedLoopVertices(points, &data, flags));
  ASSERT_EQ(points.size(), 4u);
  ExpectPoint(points[0], 0, 0, 0);
  ExpectPoint(points[1], 2, 0, 0);
  ExpectPoint(points[2], 2, 2, 0);
  ExpectPoint(points[3], 0, 2, 0);
  EXPECT_EQ(flags, std::vector<bool>(4, false));
  EXPECT_EQ(data.size(), 4u);
  // The markers have to disappear together with their flagged vertices, which leaves a null entry
  // here.
  EXPECT_EQ(data[2], nullptr);

  std::vector<CPoint3d> none = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  std::vector<bool> clear = {false, false, false};
  EXPECT_TRUE(CollapseFlaggedLoopVertices(none, nullptr, clear));
  EXPECT_EQ(none.size(), 3u);
  // With one clear entry left no loop can be formed, so the call fails and empties the points.
  std::vector<bool> almostAll = {false, true, true};
  EXPECT_FALSE(CollapseFlaggedLoopVertices(none, nullptr, almostAll));
  EXPECT_TRUE(none.empty());
}

TEST(SegmentAlgorithmsTest, RayMeetsSegment) {
  struct Case {
    const char* name;
    CPoint3d p, q;
    bool meets;
    double t;
  };
  // The line from the origin along +x.
  const Case cases[] = {
      {"crossing", {5, -1, 0}, {5, 1, 0}, true, 5},
      {"behind the origin", {-3, -1, 0}, {-3, 1, 0}, true, -3},
      {"skew, passing above", {2, -1, 1}, {2, 1, 1}, true, 2},
      {"line misses the segment", {4, 1, 0}, {4, 3, 0}, false, 4},
      {"just past an end", {4, 0.0005, 0}, {4, 3, 0}, true, 4},
      {"oblique", {1, -1, 0}, {3, 1, 0}, true, 2},
      {"parallel", {0, 1, 0}, {5, 1, 0}, false, 0},
      {"short segment on the line", {7, 0.0001, 0}, {7, -0.0002, 0}, true, 7},
      {"short segment off the line", {7, 0.01, 0}, {7, 0.0105, 0}, false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double t = -99;
    EXPECT_EQ(RayMeetsSegment(CPoint3d(), CUnitVector3d(1, 0, 0), c.p, c.q, t), c.meets);
    // t is also written when the segment is missed, for example 4 where the line passes below it.
    // Only for the parallel row is it left unchecked.
    if (std::string(c.name) != "parallel") {
      EXPECT_NEAR(t, c.t, 1e-9);
    }
  }
}

}  // namespace
}  // namespace mirova::geometry
