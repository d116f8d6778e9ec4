/*
 * Checks the filters that decide whether points, segments and boxes pass a plane, a six-plane
 * volume or a combination of filters. The Expect helpers run tables of cases through the common
 * interface, and Cube supplies a small volume whose answers can be worked out by hand. Later tests
 * move filters by transforms and compare answers before and after. The last one compares pick
 * volumes with the screen positions that a view computes for random points.
 */
#include "model/styles/geom_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "model/scenes/view_definition.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CGeomFilterAbovePlane;
using mirova::geometry::CGeomFilterCombined;
using mirova::geometry::CGeomFilterCrossingVolume;
using mirova::geometry::CGeomFilterInsideVolume;
using mirova::geometry::CGeomFilterPlane;
using mirova::geometry::CGeomFilterSelectAll;
using mirova::geometry::CGeomFilterVolume;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::IGeomFilter;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The cube -1..1 on every axis, outward normals; plane 5 (the far plane) is
// z <= 1 unless the far offset is given.
template <class Volume>
Volume Cube(double farD = -1.0) {
  // A point is inside when a*x + b*y + c*z + d is not above 0 for any plane. For plane 1, x = 0.5
  // gives -0.5, which is inside, and x = 2 gives 1, which is outside. Any other far offset also
  // zeroes the far normal.
  const CPlane3d planes[6] = {{-1, 0, 0, -1}, {1, 0, 0, -1}, {0, -1, 0, -1},
                              {0, 1, 0, -1},  {0, 0, -1, -1}, {0, 0, farD == -1.0 ? 1.0 : 0.0, farD}};
  return Volume(planes);
}

CBoundingBox3d Box(double x0, double x1, double y0, double y1, double z0, double z1) {
  return CBoundingBox3d(x0, x1, y0, y1, z0, z1);
}

CBoundingBox3d ZBox(double z0, double z1) { return Box(-1, 1, -1, 1, z0, z1); }

struct BoxCase {
  const char* name;
  CBoundingBox3d box;
  bool passes;
  bool inside;
};

void ExpectBoxes(const IGeomFilter& filter, std::initializer_list<BoxCase> cases) {
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of what is expected, so the case fails if TestBox leaves the flag
    // unwritten, even for a box that does not pass.
    bool inside = !c.inside;
    EXPECT_EQ(filter.TestBox(c.box, inside), c.passes);
    EXPECT_EQ(inside, c.inside);
    // The short test without the flag must agree with the full one.
    EXPECT_EQ(filter.TouchesBox(c.box), c.passes);
  }
}

struct SegmentCase {
  const char* name;
  CPoint3d p, q;
  bool passes;
};

void ExpectSegments(const IGeomFilter& filter, std::initializer_list<SegmentCase> cases) {
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filter.TestSegment(c.p, c.q), c.passes);
  }
}

struct PointCase {
  CPoint3d p;
  bool passes;
};

void GeomFilterExpectPoints(const IGeomFilter& filter, std::initializer_list<PointCase> cases) {
  for (const PointCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << " " << c.p.y << " " << c.p.z);
    EXPECT_EQ(filter.TestPoint(c.p), c.passes);
  }
}

TEST(GeomFilterTest, APlanePassesWhatLiesWithinTheToleranceOfIt) {
  const CGeomFilterPlane filter(CPlane3d(0, 0, 1, 0));
  ExpectBoxes(filter, {{"from the plane up: straddles", ZBox(0, 1), true, false},
                       {"across", ZBox(-1, 1), true, false},
                       {"wholly above", ZBox(0.5, 1), false, false},
                       {"wholly below", ZBox(-2, -1), false, false}});
  // A segment passes when its ends lie on different sides or when one end is within the band. The
  // cases put the band's edge between 0.0009 and 0.0011, so an end at 0.002 with the other farther
  // out fails.
  ExpectSegments(filter, {{"through", {0, 0, -1}, {0, 0, 1}, true},
                          {"start within the band", {0, 0, 0.0005}, {0, 0, 5}, true},
                          {"end within the band", {0, 0, 5}, {0, 0, -0.0009}, true},
                          {"start just beyond the band", {0, 0, 0.002}, {0, 0, 5}, false},
                          {"wholly below", {0, 0, -0.002}, {0, 0, -5}, false}});
  GeomFilterExpectPoints(filter, {{{3, 4, 0.0009}, true}, {{3, 4, -0.0009}, true}, {{3, 4, 0.0011}, false}});
  // Only volumes have planes to hand out by index; a single plane filter answers null.
  EXPECT_EQ(filter.GetPlane(0), nullptr);
}

TEST(GeomFilterTest, AboveAPlanePassesTheSideTheNormalPointsToLessTheTolerance) {
  const CGeomFilterAbovePlane filter(CPlane3d(0, 0, 1, 0));
  // The box that starts on the plane passes but does not count as wholly inside, so callers may
  // not skip testing its contents.
  ExpectBoxes(filter, {{"below", ZBox(-2, -1), false, false},
                       {"above", ZBox(1, 2), true, true},
                       {"across", ZBox(-1, 1), true, false},
                       {"from the plane up", ZBox(0, 1), true, false}});
  // One end above the band's lower edge is enough, wherever the other end lies.
  ExpectSegments(filter, {{"one end in the band", {0, 0, -0.0005}, {0, 0, -5}, true},
                          {"both below the band", {0, 0, -0.002}, {0, 0, -5}, false},
                          {"one end above", {0, 0, -5}, {0, 0, 3}, true}});
  GeomFilterExpectPoints(filter, {{{0, 0, -0.0005}, true}, {{0, 0, -0.002}, false}, {{0, 0, 7}, true}});
}

TEST(GeomFilterTest, VolumesHaveNoToleranceBand) {
  for (bool crossing : {false, true}) {
    SCOPED_TRACE(crossing);
    std::unique_ptr<IGeomFilter> filter(crossing ? Cube<CGeomFilterCrossingVolume>().Clone()
                                                 : Cube<CGeomFilterInsideVolume>().Clone());
    // A point exactly on a face belongs to the volume, but 1.0005 is out, although a single plane
    // would still accept a distance of 0.0005.
    GeomFilterExpectPoints(*filter, {{{1, 0, 0}, true}, {{1.0005, 0, 0}, false}, {{0, 0, -1}, true}, {{0, 0, 1.0005}, false}});
    // A box that reaches a face from inside passes without being reported as wholly inside, as it
    // does with a plane.
    ExpectBoxes(*filter, {{"within", Box(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5), true, true},
                          {"touching a side from inside", Box(0, 1, 0, 0.5, 0, 0.5), true, false},
                          {"across a side", Box(0.5, 2, 0, 0.5, 0, 0.5), true, false},
                          {"beyond the far plane", ZBox(2, 3), false, false},
                          {"beyond a side", Box(1.5, 2, 0, 1, 0, 1), false, false}});
    // Valid indexes run from 0 to 5 in the order the planes were given; those on either side of
    // the range answer null.
    for (int i = 0; i < 6; ++i) ASSERT_NE(filter->GetPlane(i), nullptr);
    EXPECT_EQ(filter->GetPlane(0)->a, -1.0);
    EXPECT_EQ(filter->GetPlane(6), nullptr);
    EXPECT_EQ(filter->GetPlane(-1), nullptr);
  }
}

TEST(GeomFilterTest, AWindowWantsBothEndsInsideACrossingAnyPart) {
  const auto window = Cube<CGeomFilterInsideVolume>();
  const auto crossing = Cube<CGeomFilterCrossingVolume>();
  // The diagonal case is the subtle one: the first end is beyond y = 1 only and the second beyond
  // x = 1 only, so no single plane has both ends outside. The line x + y = 2.5 still misses the
  // corner at (1, 1), which shows only when the segment is clipped against the planes together.
  const struct {
    const char* name;
    CPoint3d p, q;
    bool window, crossing;
  } cases[] = {
      {"through the volume", {-5, 0, 0}, {5, 0, 0}, false, true},
      {"one end inside", {0, 0, 0}, {5, 0, 0}, false, true},
      {"wholly inside", {-0.5, 0, 0}, {0.5, 0.5, 0}, true, true},
      {"passing beside", {-5, 2, 0}, {5, 2, 0}, false, false},
      {"beside a corner, diagonal", {0.5, 2, 0}, {2, 0.5, 0}, false, false},
      {"through the far plane", {0, 0, 0.5}, {0, 0, 7}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(window.TestSegment(c.p, c.q), c.window);
    EXPECT_EQ(crossing.TestSegment(c.p, c.q), c.crossing);
  }
}

TEST(GeomFilterTest, AnInfiniteFarOffsetIsNoFarPlane) {
  // The view definition leaves its pick volumes open with a zero normal and
  // d = -infinity; an offset of +infinity means the same.
  for (double farD : {kInf, -kInf}) {
    SCOPED_TRACE(farD);
    auto window = Cube<CGeomFilterInsideVolume>(farD);
    auto crossing = Cube<CGeomFilterCrossingVolume>(farD);
    // The move takes the cube to x from 9 to 11. The open far side must survive it, with the
    // offset keeping its infinite value and sign.
    window.Transform(CTransform::Translation(CVector3d(10, 0, 0)));
    crossing.Transform(CTransform::Translation(CVector3d(10, 0, 0)));
    for (CGeomFilterVolume* volume : {static_cast<CGeomFilterVolume*>(&window), static_cast<CGeomFilterVolume*>(&crossing)}) {
      EXPECT_FALSE(volume->HasFarPlane());
      EXPECT_EQ(volume->GetPlane(5)->d, farD);
      // Depth is unlimited towards positive z, while the near plane at z = -1 still cuts off -1.5.
      // The old centre at x = 0 is now outside.
      GeomFilterExpectPoints(*volume, {{{10, 0, 1e6}, true}, {{10, 0, -1.5}, false}, {{0, 0, 0}, false}});
      ExpectBoxes(*volume, {{"deep along z", Box(9.5, 10.5, -0.5, 0.5, 3, 1e6), true, true}});
    }
    EXPECT_TRUE(crossing.TestSegment(CPoint3d(10, 0, 5), CPoint3d(10, 0, 1e9)));
  }
}

TEST(GeomFilterTest, ACombinedFilterIsTheIntersectionOfItsChildren) {
  CGeomFilterCombined combined(Cube<CGeomFilterInsideVolume>().Clone(), new CGeomFilterSelectAll);
  const auto window = Cube<CGeomFilterInsideVolume>();
  // Select-all adds no restriction, so the combination must match the window alone, inside flag
  // included, for a box within, one across a side and one beyond it.
  for (const CBoundingBox3d& box :
       {Box(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5), Box(0.5, 2, 0, 0.5, 0, 0.5), Box(1.5, 2, 0, 1, 0, 1)}) {
    bool a = false, b = false;
    EXPECT_EQ(combined.TestBox(box, a), window.TestBox(box, b));
    EXPECT_EQ(a, b);
  }
  EXPECT_FALSE(combined.TestSegment(CPoint3d(-5, 0, 0), CPoint3d(5, 0, 0)));
  EXPECT_TRUE(combined.TestPoint(CPoint3d(0.5, 0.5, 0.5)));

  // Adds x >= 0 to the cube, which leaves the half with x from 0 to 1.
  combined.Add(new CGeomFilterAbovePlane(CPlane3d(1, 0, 0, 0)));
  EXPECT_FALSE(combined.TestPoint(CPoint3d(-0.5, 0, 0)));
  EXPECT_TRUE(combined.TestPoint(CPoint3d(0.5, 0, 0)));
  bool inside = true;
  // The box lies within the cube but wholly below the new plane, so one refusing child is enough.
  // The flag entered as true and must come back false.
  EXPECT_FALSE(combined.TestBox(Box(-0.9, -0.5, 0, 0.1, 0, 0.1), inside));
  EXPECT_FALSE(inside);
  // The flag is still false from the call above, so true here was set by this call.
  EXPECT_TRUE(combined.TestBox(Box(0.2, 0.5, 0, 0.1, 0, 0.1), inside));
  EXPECT_TRUE(inside);

  // The first child that has planes answers.
  CGeomFilterCombined planeThenVolume(new CGeomFilterPlane, Cube<CGeomFilterCrossingVolume>().Clone());
  ASSERT_NE(planeThenVolume.GetPlane(0), nullptr);
  EXPECT_EQ(planeThenVolume.GetPlane(0)->a, -1.0);
  EXPECT_EQ(planeThenVolume.GetPlane(6), nullptr);
  // With no children there is nothing to refuse a point, so an empty combination has no planes and
  // lets even a far point pass.
  EXPECT_EQ(CGeomFilterCombined().GetPlane(0), nullptr);
  EXPECT_TRUE(CGeomFilterCombined().TestPoint(CPoint3d(1e9, 0, 0)));
}

TEST(GeomFilterTest, TransformsMoveEveryPlaneAndSelectAllStaysAsItIs) {
  CGeomFilterCombined combined(new CGeomFilterAbovePlane(CPlane3d(0, 0, 1, 0)), Cube<CGeomFilterInsideVolume>().Clone());
  // The copy has to be deep: moving it must leave the children of the original where they were,
  // which the last two checks of this block confirm.
  std::unique_ptr<IGeomFilter> copy(combined.Clone());
  copy->Transform(CTransform::Translation(CVector3d(0, 0, 0.5)));
  // The cube now spans z -0.5..1.5 and the plane sits at z = 0.5.
  EXPECT_TRUE(copy->TestPoint(CPoint3d(0, 0, 1.2)));
  EXPECT_FALSE(copy->TestPoint(CPoint3d(0, 0, 0.4)));
  // In the original the cube still ends at z = 1, so 1.2 is out, and the plane still sits at 0, so
  // 0.4 is in.
  EXPECT_FALSE(combined.TestPoint(CPoint3d(0, 0, 1.2)));
  EXPECT_TRUE(combined.TestPoint(CPoint3d(0, 0, 0.4)));

  CGeomFilterSelectAll all;
  // Scaling by 0 flattens everything and cannot be inverted, so this works only because select-all
  // does nothing with the transform.
  all.Transform(CTransform::Scaling(0, 0, 0));
  bool inside = false;
  EXPECT_TRUE(all.TestBox(ZBox(5, 6), inside));
  EXPECT_TRUE(inside);
  EXPECT_TRUE(all.TestSegment(CPoint3d(), CPoint3d(1, 1, 1)));
  EXPECT_EQ(all.GetPlane(0), nullptr);
}

CTransform RandomRigid(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // The shift of 1.5 keeps the last component between 0.5 and 2.5, so the axis cannot be zero and
  // can be normalised.
  const CVector3d axis(unit(random), unit(random), unit(random) + 1.5);
  const CPoint3d through(10 * unit(random), 10 * unit(random), 10 * unit(random));
  const CUnitVector3d u(axis);
  // A rotation and a translation keep distances, so a tolerance band is as wide after the move as
  // before it.
  return CTransform::Translation(CVector3d(5 * unit(random), 5 * unit(random), 5 * unit(random))) *
         CTransform::Rotation(through, CVector3d(u.x, u.y, u.z), 3 * unit(random));
}

TEST(GeomFilterTest, AMovedFilterAnswersForMovedGeometryAsBefore) {
  std::mt19937 random(53);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  // The plane normals have unit length, 0.36 + 0.64 = 1, so putting a point into the equation
  // gives its true distance.
  const std::unique_ptr<IGeomFilter> filters[] = {
      std::make_unique<CGeomFilterPlane>(CPlane3d(0.6, 0, 0.8, -0.3)),
      std::make_unique<CGeomFilterAbovePlane>(CPlane3d(0, 0.6, 0.8, 0.2)),
      std::unique_ptr<IGeomFilter>(Cube<CGeomFilterInsideVolume>().Clone()),
      std::unique_ptr<IGeomFilter>(Cube<CGeomFilterCrossingVolume>(kInf).Clone()),
  };
  // Answers that flip within rounding of a boundary are not compared.
  auto nearBoundary = [](const IGeomFilter& f, const CPoint3d& p) {
    for (int i = 0; i < 6; ++i) {
      const CPlane3d* plane = f.GetPlane(i);
      // Null means that the filter has no plane at this index, and an infinite offset marks an
      // open side, to which no distance can be measured.
      if (plane == nullptr || std::isinf(plane->d)) continue;
      if (std::fabs(plane->a * p.x + plane->b * p.y + plane->c * p.z + plane->d) < 1e-6) return true;
    }
    return false;
  };
  for (int round = 0; round < 20; ++round) {
    const CTransform move = RandomRigid(random);
    for (const auto& filter : filters) {
      std::unique_ptr<IGeomFilter> moved(filter->Clone());
      moved->Transform(move);
      for (int i = 0; i < 50; ++i) {
        const CPoint3d p(coordinate(random), coordinate(random), coordinate(random));
        const CPoint3d q(coordinate(random), coordinate(random), coordinate(random));
        // Either end near a face could flip the segment's answer, so the pair is dropped when one
        // of them is.
        if (nearBoundary(*filter, p) || nearBoundary(*filter, q)) continue;
        // Moving both the filter and the geometry must not change the answer, whatever that answer
        // is.
        EXPECT_EQ(moved->TestPoint(move.TransformPoint(p)), filter->TestPoint(p));
        EXPECT_EQ(moved->TestSegment(move.TransformPoint(p), move.TransformPoint(q)), filter->TestSegment(p, q));
      }
    }
  }
}

TEST(GeomFilterTest, PickVolumesHoldExactlyThePointsShownInTheirRectangle) {
  CViewDefinition perspective;
  perspective.SetViewportSize(800, 600);
  perspective.SetCameraLookAt(CPoint3d(10, -20, 5), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  perspective.SetNearFar(1, 500, true);
  // Copies the camera and viewport, so the two views differ in the kind of projection and the
  // height set for it.
  CViewDefinition parallel = perspective;
  parallel.SetPerspective(false);
  parallel.SetHeight(30);
  const int x0 = 300, x1 = 420, y0 = 200, y1 = 260;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-12.0, 12.0);
  for (const CViewDefinition* view : {&perspective, &parallel}) {
    CPlane3d planes[6];
    view->GetPickPlanesForCorners(x0, y0, x1, y1, planes);
    const CGeomFilterInsideVolume volume(planes);
    int seenInside = 0;
    const double margin = 1e-6;
    for (int i = 0; i < 2000; ++i) {
      const CPoint3d p(coordinate(random), coordinate(random), coordinate(random));
      CPoint3d s;
      view->WorldToScreen(p, s);
      // The volume starts at the eye and has no far end.
      const CVector3d fromEye = p - view->GetCamera().Eye;
      const CUnitVector3d& back = view->GetZAxis();
      // The view's z axis points back from the scene towards the eye, so the sign is turned to
      // make depth positive in front. The check is needed because a perspective projection can
      // also put a point behind the eye into the rectangle.
      const double depth = -(fromEye.x * back.x + fromEye.y * back.y + fromEye.z * back.z);
      if (std::fabs(depth) < margin) continue;
      const bool inFront = depth > 0;
      // The margin is taken off for inside and added for outside. A point within 1e-6 of an edge
      // is then neither and is not compared, since rounding could decide it either way.
      const bool inside = inFront && s.x > x0 + margin && s.x < x1 - margin && s.y > y0 + margin && s.y < y1 - margin;
      const bool outside = !inFront || s.x < x0 - margin || s.x > x1 + margin || s.y < y0 - margin || s.y > y1 + margin;
      if (inside) {
        ++seenInside;
        EXPECT_TRUE(volume.TestPoint(p)) << i;
      } else if (outside) {
        EXPECT_FALSE(volume.TestPoint(p)) << i;
      }
    }
    // Makes sure the random points really hit the rectangle; with none inside, a volume that
    // refuses everything would pass.
    EXPECT_GT(seenInside, 5);
  }
}

}  // namespace
