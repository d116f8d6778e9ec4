/*
 * Checks a flat polygon made of points and a bounding box: signed area, where a point lies,
 * equality, containment and overlap. The polygons are built point by point through one helper, and
 * the squares run counterclockwise, which gives a positive area. Comparisons allow for about
 * 0.001, so several cases sit just inside or just outside that distance.
 */
#include "model/topology/polygon2d.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace mirova::geometry {
namespace {

CPolygon2d Polygon(std::initializer_list<CPoint2d> points) {
  CPolygon2d polygon;
  for (const CPoint2d& p : points) polygon.AddPoint(p);
  return polygon;
}

// Counterclockwise from the low corner; the area and equality tests depend on this direction.
CPolygon2d Square(double lo, double hi) { return Polygon({{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}); }

TEST(Polygon2dTest, PointsAndBounds) {
  const CPolygon2d empty;
  EXPECT_TRUE(empty.points.empty());
  // With no points the box is inside out, its low limit above its high one.
  EXPECT_EQ(empty.bounds.xmin, 1e30);
  EXPECT_EQ(empty.bounds.xmax, -1e30);
  EXPECT_EQ(empty.m_sourceLoop, nullptr);
  EXPECT_EQ(empty.Classify(CPoint2d(0, 0)), 8);
  EXPECT_EQ(empty.GetArea(), 0);

  const CPolygon2d square = Square(0, 10);
  EXPECT_EQ(square.bounds.xmin, 0);
  EXPECT_EQ(square.bounds.ymax, 10);
  EXPECT_EQ(square.GetArea(), 100);
  // The same square walked clockwise, so the sign flips.
  EXPECT_EQ(Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}).GetArea(), -100);

  CPolygon2d copy;
  copy = square;
  EXPECT_EQ(copy.points.size(), 4u);
  EXPECT_EQ(copy.bounds.xmax, 10);
}

TEST(Polygon2dTest, Classify) {
  const CPolygon2d square = Square(0, 10);
  struct Case {
    CPoint2d point;
    int code;
  };
  const Case cases[] = {
      {{5, 5}, 1},      {{5, 0}, 2},  {{10, 5.0005}, 2}, {{10, 10}, 4}, {{0.0005, 0}, 4},
      {{10.002, 5}, 8}, {{20, 5}, 8}, {{-5, -5}, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(square.Classify(c.point), c.code) << c.point.x << ", " << c.point.y;
  }
}

// The starting corner does not matter and a shift of 0.0005 is forgiven, but the direction of
// travel counts. Two empty polygons are not equal.
TEST(Polygon2dTest, IsEqualFollowsTheCycleInOneDirection) {
  const CPolygon2d square = Square(0, 10);
  const CPolygon2d fromThird = Polygon({{10, 10}, {0, 10}, {0, 0}, {10, 0}});
  const CPolygon2d reversed = Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  const CPolygon2d nudged = Polygon({{10, 10.0005}, {0, 10}, {0, 0}, {10, 0}});
  EXPECT_TRUE(square.IsEqual(fromThird));
  EXPECT_TRUE(square.IsEqual(nudged));
  EXPECT_FALSE(square.IsEqual(reversed));
  EXPECT_FALSE(square.IsEqual(Polygon({{0, 0}, {10, 0}, {10, 10}})));
  EXPECT_FALSE(square.IsEqual(Square(1, 10)));
  EXPECT_FALSE(CPolygon2d().IsEqual(CPolygon2d()));
}

TEST(Polygon2dTest, Contains) {
  const CPolygon2d outer = Square(0, 10);
  // A hole touching the outer loop at its corner (0, 0).
  const CPolygon2d touching = Polygon({{0, 0}, {3, 1}, {1, 3}});
  // The flag decides whether touching the outline is allowed; the triangle shares only the corner
  // (0, 0) with it.
  EXPECT_FALSE(outer.Contains(touching, false));
  EXPECT_TRUE(outer.Contains(touching, true));

  const CPolygon2d inner = Square(2, 4);
  EXPECT_TRUE(outer.Contains(inner, false));
  EXPECT_FALSE(inner.Contains(outer, true));
  EXPECT_FALSE(outer.Contains(Square(8, 12), true));
  EXPECT_FALSE(outer.Contains(Square(20, 30), true));

  // Every corner of the band lies in the U, but the band spans its notch,
  // whose inner corners fall inside the band.
  const CPolygon2d u = Polygon({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}});
  // The notch spans x from 4 to 6 above y = 4, so its corners (4, 4) and (6, 4) lie within this
  // band. Testing the band's own corners alone would wrongly accept it.
  const CPolygon2d band = Polygon({{1, 3}, {9, 3}, {9, 9}, {1, 9}});
  EXPECT_FALSE(u.Contains(band, true));
  // This bar stops at y = 3, below the notch, and touches nothing.
  EXPECT_TRUE(u.Contains(Polygon({{1, 1}, {9, 1}, {9, 3}, {1, 3}}), false));
}

TEST(Polygon2dTest, Overlaps) {
  const CPolygon2d square = Square(0, 10);
  struct Case {
    const char* what;
    CPolygon2d other;
    bool overlaps;
  };
  const Case cases[] = {
      {"corner inside", Square(5, 15), true},
      {"wholly inside", Square(2, 4), true},
      {"disjoint", Square(20, 30), false},
      {"sharing an edge", Polygon({{10, 0}, {20, 0}, {20, 10}, {10, 10}}), true},
      // A cross: neither has a corner inside the other, only crossing edges.
      {"crossing bar", Polygon({{-5, 4}, {15, 4}, {15, 6}, {-5, 6}}), true},
      {"bar beside", Polygon({{-5, 14}, {15, 14}, {15, 16}, {-5, 16}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(square.Overlaps(c.other), c.overlaps) << c.what;
    // The answer must not depend on which polygon is asked.
    EXPECT_EQ(c.other.Overlaps(square), c.overlaps) << c.what;
  }
}

}  // namespace
}  // namespace mirova::geometry
