/*
 * Pins the shared rules of the 3D box, the 2D box and the interval. An axis is empty when its
 * minimum exceeds its maximum; a new box starts that way with 1e30 and -1e30, so growing and
 * merging must treat each axis on its own. Touching counts as intersecting, while the variants
 * with a tolerance accept a small gap or demand a real overlap. The tests use literal values just
 * on either side of the 0.001 tolerance, so changing that tolerance means changing them too.
 */
#include "common/geometry/bounding_box3d.h"

#include <gtest/gtest.h>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/interval.h"

namespace mirova::geometry {
namespace {

void ExpectBox(const CBoundingBox3d& b, const CBoundingBox3d& e) {
  EXPECT_DOUBLE_EQ(b.xmin, e.xmin);
  EXPECT_DOUBLE_EQ(b.xmax, e.xmax);
  EXPECT_DOUBLE_EQ(b.ymin, e.ymin);
  EXPECT_DOUBLE_EQ(b.ymax, e.ymax);
  EXPECT_DOUBLE_EQ(b.zmin, e.zmin);
  EXPECT_DOUBLE_EQ(b.zmax, e.zmax);
}

// The constructor takes minimum and maximum axis by axis: xmin, xmax, ymin, ymax, zmin, zmax.
const CBoundingBox3d kUnit(0, 1, 0, 1, 0, 1);

TEST(BoundingBox3dTest, EmptyBox) {
  const CBoundingBox3d empty;
  EXPECT_EQ(empty.xmin, 1e30);
  EXPECT_EQ(empty.zmax, -1e30);
  // The diagonal of an empty box is defined as 0; plain subtraction would give extents of -2e30.
  EXPECT_EQ(empty.GetDiagonal(), 0.0);
  EXPECT_EQ(empty.GetDiagonalSquared(), 0.0);
  EXPECT_FALSE(empty.Intersects(kUnit));
  EXPECT_FALSE(kUnit.Intersects(empty));
  EXPECT_FALSE(empty.Intersects(empty));
  EXPECT_FALSE(empty.Contains(CPoint3d()));
  const CPoint3d c = empty.GetCenter();
  EXPECT_EQ(c.x, 0.0);
  EXPECT_EQ(c.y, 0.0);
  EXPECT_EQ(c.z, 0.0);
  // IsValid is no test for emptiness: an empty box passes, and the Measures test shows an infinite
  // bound failing.
  EXPECT_TRUE(empty.IsValid());
}

TEST(BoundingBox3dTest, GrowingSkipsEmptyAxes) {
  CBoundingBox3d b;
  b.Add(CPoint3d(1, 2, 3));
  ExpectBox(b, {1, 1, 2, 2, 3, 3});
  EXPECT_EQ(b.GetDiagonal(), 0.0);
  EXPECT_TRUE(b.Intersects(b));  // flat, not empty

  CBoundingBox3d grown = kUnit;
  grown.Add(CBoundingBox3d());
  ExpectBox(grown, kUnit);
  // Each axis is merged separately: x widens to -1..2 and y to -3..1, while z keeps 0..1.
  grown.Add(CBoundingBox3d(-1, 2, -3, 0.5, 10, -10));  // empty on z only
  ExpectBox(grown, {-1, 2, -3, 1, 0, 1});

  CBoundingBox3d flatZ(0, 1, 0, 1, 1e30, -1e30);
  flatZ.Grow(1);
  ExpectBox(flatZ, {-1, 2, -1, 2, 1e30, -1e30});
  // Each axis moves outward by its own component: x by 1 on both sides, y by 2. The empty z must
  // stay empty.
  flatZ.GrowByVector(CVector3d(1, 2, 3));
  ExpectBox(flatZ, {-2, 3, -3, 4, 1e30, -1e30});

  // Adding a point extends the box to reach it and does not translate it: x stretches to 0..2 and
  // y to -1..1, while z already covers 0.5.
  const CBoundingBox3d sum = kUnit + CPoint3d(2, -1, 0.5);
  ExpectBox(sum, {0, 2, -1, 1, 0, 1});
  ExpectBox(kUnit + CBoundingBox3d(3, 4, 3, 4, 3, 4), {0, 4, 0, 4, 0, 4});
  ExpectBox(kUnit, {0, 1, 0, 1, 0, 1});

  CBoundingBox3d set;
  set.SetMin(0, -1);
  set.SetMax(1, 5);
  set.SetMin(7, 2);  // any other index is z
  EXPECT_EQ(set.xmin, -1);
  EXPECT_EQ(set.ymax, 5);
  EXPECT_EQ(set.zmin, 2);
}

TEST(BoundingBox3dTest, InflateFlatAxes) {
  CBoundingBox3d b(0, 4, 0, 1, 2, 2);
  // The flat z at 2 grows by 2 each way to 0..4, which is 0.5 times the x extent of 4. y is
  // thinner than x but not flat, so it stays as it is.
  b.InflateFlatAxes(0.5);
  ExpectBox(b, {0, 4, 0, 1, 0, 4});
  CBoundingBox3d emptyZ(0, 4, 0, 1, 1e30, -1e30);
  emptyZ.InflateFlatAxes(0.5);
  ExpectBox(emptyZ, {0, 4, 0, 1, 1e30, -1e30});
}

TEST(BoundingBox3dTest, Measures) {
  const CBoundingBox3d b(0, 1, 2, 4, -1, 1);
  // The corner number is a bit mask, bit 0 for x, bit 1 for y and bit 2 for z, with a set bit
  // choosing the maximum. 5 is binary 101, giving xmax, ymin, zmax.
  EXPECT_TRUE(b.GetCorner(5) == CPoint3d(1, 2, 1));
  CPoint3d corner;
  b.GetCorner(2, corner);
  EXPECT_TRUE(corner == CPoint3d(0, 4, -1));
  EXPECT_TRUE(b.GetMin() == CPoint3d(0, 2, -1));
  EXPECT_TRUE(b.GetMax() == CPoint3d(1, 4, 1));
  EXPECT_TRUE(b.Center() == CPoint3d(0.5, 3, 0));
  EXPECT_DOUBLE_EQ(b.GetDiagonalSquared(), 9);
  EXPECT_DOUBLE_EQ(b.GetDiagonal(), 3);
  // The farther bound is taken on each axis: 1 in x, 2 in y and 1 in z, squared and summed to 6.
  EXPECT_DOUBLE_EQ(b.GetFarthestDistanceSquared(CPoint3d(0, 2, 0)), 1 + 4 + 1);
  EXPECT_FALSE(CBoundingBox3d(0, 1, 0, 1, 0, 1.0 / 0.0).IsValid());
}

TEST(BoundingBox3dTest, FaceCentres) {
  struct Case {
    int face;
    CPoint3d centre;
    CVector3d normal;
  };
  const CBoundingBox3d b(0, 2, 0, 4, 0, 6);
  // Faces are numbered from 1 in pairs, minimum then maximum, for x, y and z, and the normals
  // point outward.
  const Case cases[] = {
      {1, {0, 2, 3}, {-1, 0, 0}}, {2, {2, 2, 3}, {1, 0, 0}}, {3, {1, 0, 3}, {0, -1, 0}},
      {4, {1, 4, 3}, {0, 1, 0}},  {5, {1, 2, 0}, {0, 0, -1}}, {6, {1, 2, 6}, {0, 0, 1}},
      {7, {1, 2, 3}, {9, 9, 9}},  // unknown code: centre, normal untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    CPoint3d p;
    // Starts from a value no face produces, so a normal left untouched can be told apart.
    CVector3d n(9, 9, 9);
    b.GetFaceCenterAndNormal(c.face, p, n);
    EXPECT_TRUE(p == c.centre);
    EXPECT_TRUE(n == c.normal);
  }
}

TEST(BoundingBox3dTest, ContainsPoints) {
  struct Case {
    CPoint3d p;
    bool contains, strictly, halfOpen;
  };
  // Contains widens the box by the tolerance and ContainsStrictly shrinks it by the same amount.
  // ContainsHalfOpen uses no tolerance: it takes the minimum face and refuses the maximum one, so
  // a point on the face between two adjoining boxes belongs to just one of them.
  const Case cases[] = {
      {{0.5, 0.5, 0.5}, true, true, true},
      {{1, 0.5, 0.5}, true, false, false},        // on the face
      {{0, 0.5, 0.5}, true, false, true},
      {{1.0009, 0.5, 0.5}, true, false, false},   // 0.0009 outside
      {{1.0011, 0.5, 0.5}, false, false, false},  // 0.0011 outside
      {{0.999, 0.5, 0.5}, true, true, true},      // inside by exactly the tolerance
      {{0.9991, 0.5, 0.5}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p);
    EXPECT_EQ(kUnit.Contains(c.p), c.contains);
    EXPECT_EQ(kUnit.ContainsStrictly(c.p), c.strictly);
    EXPECT_EQ(kUnit.ContainsHalfOpen(c.p), c.halfOpen);
  }
  // The exact bound counts even where the tolerance would not reach it.
  const CBoundingBox3d far(1e20, 2e20, 0, 1, 0, 1);
  // Doubles near 1e20 are 16384 apart, so subtracting 0.001 leaves the bound unchanged and a
  // strict comparison with it would reject a point on the face.
  EXPECT_TRUE(far.Contains(CPoint3d(1e20, 0, 0)));
}

TEST(BoundingBox3dTest, ContainsBoxes) {
  struct Case {
    const char* name;
    CBoundingBox3d inner;
    bool contains, strictly;
  };
  // An empty y range passes because its bounds are compared one by one: 1e30 is above the minimum
  // and -1e30 is below the maximum.
  const Case cases[] = {
      {"same", kUnit, true, false},
      {"slightly larger", {-0.0009, 1.0009, 0, 1, 0, 1}, true, false},
      {"larger", {-0.002, 1, 0, 1, 0, 1}, false, false},
      {"inside by the tolerance", {0.001, 0.999, 0.001, 0.999, 0.001, 0.999}, true, true},
      {"empty on x", {}, false, false},
      // Only x is tested for emptiness.
      {"empty on y only", {0.5, 0.5, 1e30, -1e30, 0.5, 0.5}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kUnit.ContainsBox(c.inner), c.contains);
    EXPECT_EQ(kUnit.ContainsBoxStrictly(c.inner), c.strictly);
  }
}

TEST(BoundingBox3dTest, IntersectionsOfTouchingAndSeparateBoxes) {
  const CBoundingBox3d touching(1, 2, 1, 2, 1, 2);
  const CBoundingBox3d gap(1.001, 2, 1.001, 2, 1.001, 2);
  EXPECT_TRUE(kUnit.Intersects(touching));
  CBoundingBox3d out;
  // Unlike Intersects, this call needs an overlap of some thickness, so sharing only a corner
  // fails. Axes are written in the order x, y, z up to the first that fails.
  EXPECT_FALSE(kUnit.IntersectionWithin(touching, out));
  ExpectBox(out, CBoundingBox3d());  // failed on x, nothing written
  ExpectBox(kUnit.Intersection(touching), {1, 1, 1, 1, 1, 1});
  EXPECT_FALSE(kUnit.Intersects(gap));
  EXPECT_TRUE(kUnit.IntersectsWithin(gap, 0.001));
  EXPECT_FALSE(kUnit.IntersectsWithin(CBoundingBox3d(1.0021, 2, 0, 1, 0, 1), 0.001));

  const CBoundingBox3d half(0.5, 3, -1, 0.5, 0.9995, 3);
  EXPECT_FALSE(kUnit.IntersectionWithin(half, out));  // z overlap 0.0005
  // x and y were already stored when z failed, so out holds a partial result after a false return
  // and must not be used as an intersection.
  ExpectBox(out, {0.5, 1, 0, 0.5, 1e30, -1e30});
  ExpectBox(kUnit.Intersection(half), {0.5, 1, 0, 0.5, 0.9995, 1});
  // Only the separated axis becomes empty; y and z still hold their common range.
  ExpectBox(kUnit.Intersection(CBoundingBox3d(2, 3, 0, 1, 0, 1)), {1e30, -1e30, 0, 1, 0, 1});
  const CBoundingBox3d overlap(0.5, 3, -1, 0.5, 0.5, 3);
  EXPECT_TRUE(kUnit.IntersectionWithin(overlap, out));
  ExpectBox(out, {0.5, 1, 0, 0.5, 0.5, 1});
}

TEST(BoundingBox3dTest, ClipSegment) {
  struct Case {
    const char* name;
    CPoint3d first, second;
    bool ok;
    CPoint3d moved;
  };
  // The first point moves along the segment to the box, and the second never changes. If either
  // end is already inside, the call succeeds and moves nothing. In "from above", z reaches 1 at
  // 0.4 of the way, so y is 0.25 + 0.4 * 0.5 = 0.45. In "misses a corner", the clip to x = 0 has
  // already moved the point when y turns out to be outside, so a false return can leave it
  // changed.
  const Case cases[] = {
      {"first inside", {0.5, 0.5, 0.5}, {5, 5, 5}, true, {0.5, 0.5, 0.5}},
      {"second inside", {5, 5, 5}, {0.5, 0.5, 0.5}, true, {5, 5, 5}},
      {"beside on one side", {2, 0, 0}, {3, 1, 1}, false, {2, 0, 0}},
      {"through", {-1, 0.5, 0.5}, {2, 0.5, 0.5}, true, {0, 0.5, 0.5}},
      {"through two faces", {-1, -1, 0.5}, {2, 2, 0.5}, true, {0, 0, 0.5}},
      {"misses a corner", {-1, 0.5, 0.5}, {0.5, 2.5, 0.5}, false, {0, 1.833333333333333, 0.5}},
      {"from above", {0.25, 0.25, 5}, {0.25, 0.75, -5}, true, {0.25, 0.45, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint3d first = c.first;
    EXPECT_EQ(kUnit.ClipSegment(first, c.second), c.ok);
    EXPECT_NEAR(first.x, c.moved.x, 1e-12);
    EXPECT_NEAR(first.y, c.moved.y, 1e-12);
    EXPECT_NEAR(first.z, c.moved.z, 1e-12);
  }
}

TEST(BoundingBox2dTest, FollowsTheBoxRules) {
  CBoundingBox2d b;
  EXPECT_EQ(b.GetDiagonal(), 0.0);
  b.AddXY(0, 0);
  b.Add(CPoint2d(3, 4));
  EXPECT_DOUBLE_EQ(b.GetDiagonal(), 5);
  EXPECT_DOUBLE_EQ(b.GetDiagonalSquared(), 25);
  EXPECT_EQ(b.GetCenter().x, 1.5);
  EXPECT_EQ(b.GetCorner(1).x, 3);
  EXPECT_EQ(b.GetCorner(1).y, 0);
  EXPECT_TRUE(b.Contains(CPoint2d(3.0009, 4)));
  EXPECT_FALSE(b.Contains(CPoint2d(3.0011, 4)));
  EXPECT_TRUE(b.ContainsStrictly(CPoint2d(0.001, 1)));
  EXPECT_FALSE(b.ContainsStrictly(CPoint2d(0.0009, 1)));
  // Empty on y, so only x is merged and ymin stays 0.
  b.Add(CBoundingBox2d(-1, 0, 1e30, -1e30));
  EXPECT_EQ(b.xmin, -1);
  EXPECT_EQ(b.ymin, 0);
  EXPECT_TRUE((b + CPoint2d(0, 9)).ymax == 9);
  EXPECT_TRUE((b + CBoundingBox2d(0, 9, 0, 1)).xmax == 9);
  const CBoundingBox2d unit(0, 1, 0, 1);
  EXPECT_TRUE(unit.Intersects(CBoundingBox2d(1, 2, 1, 2)));
  EXPECT_FALSE(unit.Intersects(CBoundingBox2d()));
  CBoundingBox2d out;
  EXPECT_FALSE(unit.IntersectionWithin(CBoundingBox2d(1, 2, 1, 2), out));
  EXPECT_TRUE(unit.IntersectionWithin(CBoundingBox2d(0.5, 2, 0.5, 2), out));
  EXPECT_EQ(out.xmin, 0.5);
  EXPECT_EQ(out.ymax, 1);
  EXPECT_EQ(unit.Intersection(CBoundingBox2d(0.5, 2, 3, 4)).xmin, 0.5);
  EXPECT_EQ(unit.Intersection(CBoundingBox2d(0.5, 2, 3, 4)).ymin, 1e30);
  // No emptiness test in the 2D containment.
  EXPECT_TRUE(unit.ContainsBox(CBoundingBox2d(0, 1, 0.5, 0.5)));
  // The inverted bounds 0.5 and 0.4 pass since each is compared alone, whereas a 3D box empty on x
  // is refused.
  EXPECT_TRUE(unit.ContainsBoxStrictly(CBoundingBox2d(0.5, 0.4, 0.5, 0.4)));
  EXPECT_FALSE(unit.ContainsBoxStrictly(unit));
  EXPECT_TRUE(unit.IsValid());
}

TEST(IntervalTest, FollowsTheBoxRules) {
  CInterval i;
  EXPECT_FALSE(i.Intersects(CInterval(0, 1)));
  i.Add(2.0);
  EXPECT_EQ(i.min, 2.0);
  EXPECT_EQ(i.max, 2.0);
  i.Add(CInterval());
  EXPECT_EQ(i.max, 2.0);
  // The sums run left to right as unions, not arithmetic: 2..2 with -1..0 gives -1..2, and the
  // value 5 extends it to -1..5.
  i = i + CInterval(-1, 0) + 5.0;
  EXPECT_EQ(i.min, -1);
  EXPECT_EQ(i.max, 5);
  i.Grow(1);
  EXPECT_EQ(i.min, -2);
  CInterval empty;
  empty.Grow(1);
  EXPECT_EQ(empty.min, 1e30);

  const CInterval unit(0, 1);
  EXPECT_TRUE(unit.ContainsStrictly(0.001));
  EXPECT_FALSE(unit.ContainsStrictly(0.0009));
  EXPECT_TRUE(unit.ContainsStrictly(CInterval(0.001, 0.999)));
  EXPECT_TRUE(unit.Intersects(CInterval(1, 2)));
  // Without a tolerance even a gap of 0.001 separates the intervals; the next check bridges the
  // same gap.
  EXPECT_FALSE(unit.Intersects(CInterval(1.001, 2)));
  EXPECT_TRUE(unit.IntersectsWithin(CInterval(1.001, 2), 0.001));
  CInterval out;
  EXPECT_FALSE(unit.IntersectionWithin(CInterval(1, 2), out));
  EXPECT_TRUE(unit.IntersectionWithin(CInterval(0.5, 2), out));
  EXPECT_EQ(out.min, 0.5);
  EXPECT_EQ(out.max, 1);
  EXPECT_EQ(unit.Intersection(CInterval(2, 3)).min, 1e30);
  EXPECT_EQ(unit.Intersection(CInterval(1, 3)).max, 1);
  EXPECT_TRUE(unit.IsValid());
}

}  // namespace
}  // namespace mirova::geometry
