/*
 * Checks how a section plane answers picks: at a point, by an enclosing or crossing window, and
 * for select-all. The fixture puts one plane across a ten-unit box, swaps the slice factory so the
 * cut is known in advance, and hands Pick a fake picker. Tests steer that picker through its ray,
 * filter, clipper and answer functions, then read the result code, the recorded hit kinds and the
 * pick depth. The display mode and the active state decide whether the plane, its cut or neither
 * takes part. Separate tests cover how the pick rectangle grows around thin or flat components.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/transform.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/section_plane_slice.h"
#include "model/topology/tests/QueryFakes.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CGeomFilterAbovePlane;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using testentities::TestModel;
using topologytest::FakePicker;
using topologytest::QueryView;

// The pick depth reads as this value when the last pick recorded no distance, which covers a miss
// as well as hits on the inside or the fill.
constexpr double kNoDepth = std::numeric_limits<double>::max();

double Dot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// How close the segment comes to the ray's line.
double SegmentToLine(const CLine3d& line, const CPoint3d& a, const CPoint3d& b) {
  // Removing the part along the ray turns the problem into a point-to-segment distance in the
  // plane across it. This needs a unit direction.
  const CVector3d direction(line.direction.x, line.direction.y, line.direction.z);
  auto across = [&](const CVector3d& v) { return v - direction * Dot(v, direction); };
  const CVector3d start = across(a - line.origin);
  const CVector3d along = across(b - a);
  const double squared = Dot(along, along);
  // The clamp keeps the nearest point on the segment. A segment of no length, or one parallel to
  // the ray, has no usable along vector and falls back to its start; the fixture's point test
  // relies on this by passing the same point twice.
  const double s = squared > 0.0 ? std::clamp(-Dot(start, along) / squared, 0.0, 1.0) : 0.0;
  const CVector3d closest = start + along * s;
  return std::sqrt(Dot(closest, closest));
}

// The cut a slice of the test component holds: one line and one triangle
// in the plane z = 0.
struct FixedSlice : CSectionPlaneSlice {
  using CSectionPlaneSlice::CSectionPlaneSlice;
  // The plane argument is ignored, so the cut stays the same wherever the plane lies. Marking it
  // filled regardless of the option means that turning filling on later does not make it stale.
  void Build(CSectionPlane*) override {
    SetCut({CPoint3d(2, 2, 0), CPoint3d(8, 2, 0)}, {CPoint3d(2, 2, 0), CPoint3d(8, 2, 0), CPoint3d(5, 8, 0)});
    SetFilled(true);
  }
  static CSectionPlaneSlice* Make(CComponent* component) { return new FixedSlice(component); }
};

// The plane z = 0 across a component spanning [0, 10] x [0, 10] x [-5, 5]:
// its pick rectangle is [-1, 11] x [-1, 11], its markers 2.5 % of the
// box's diagonal. The pick aperture is 0.1 around the ray.
class SectionPlanePickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = CSectionPlaneSlice::SetFactory(&FixedSlice::Make);
    // The edge runs between opposite corners of the box, so it alone sets the component's bounds.
    // Across z = 0 that gives 10 by 10, and a tenth of the mean side adds 1 all round.
    m.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, -5)), new CVertex(CPoint3d(10, 10, 5))));
    plane = new CSectionPlane;
    m.root->AddEntity(plane);
    // Mode 3 shows the planes and applies their cuts; mode 1 shows without cutting and mode 2 cuts
    // without showing.
    view.options.SetSectionDisplayMode(3);
    picker.view = &view;
    picker.segmentAnswer = [this](const CPoint3d& a, const CPoint3d& b) {
      return picker.ray && SegmentToLine(*picker.ray, a, b) <= 0.1 ? 1 : 0;
    };
    picker.pointAnswer = [this](const CPoint3d& p) { return picker.ray && SegmentToLine(*picker.ray, p, p) <= 0.1; };
    picker.boxAnswer = [](const CBoundingBox3d&) { return 1; };
  }
  // The factory is shared by the whole program, so leaving FixedSlice installed would give later
  // tests its fixed cut.
  void TearDown() override { CSectionPlaneSlice::SetFactory(previous_); }

  // The ray starts at z = 10 and meets the plane z = 0 after 10 units, the depth the outline and
  // cut line cases expect.
  void Down(double x, double y) { picker.ray = CLine3d(CPoint3d(x, y, 10), CUnitVector3d(0, 0, -1)); }

  TestModel m;
  CSectionPlane* plane = nullptr;
  QueryView view;
  FakePicker picker;
  // The box diagonal is sqrt(100 + 100 + 100), about 17.32, so the size is about 0.433 and the
  // disc value below about 0.306.
  const double size = 0.025 * std::sqrt(300.0);
  const double disc = size / std::sqrt(2.0);

 private:
  CSectionPlaneSlice::Factory previous_ = nullptr;
};

TEST_F(SectionPlanePickTest, APlaneNeitherShownNorCuttingIsNotPickable) {
  // The first two rows leave the plane inactive; the third activates and hides it, and both states
  // carry over to the fourth. Hiding matters in mode 1, which would otherwise show the plane.
  const struct {
    int32_t displayMode;
    bool active;
  } cases[] = {{0, false}, {2, false}, {1, true}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.displayMode << c.active);
    view.options.SetSectionDisplayMode(c.displayMode);
    if (c.active) {
      plane->Activate();
      plane->SetHidden(true);
    }
    Down(5, 5);
    for (int mode = 1; mode <= 4; ++mode) {
      picker.mode = mode;
      // The answer 2 differs from a miss, which is 0. The empty records afterwards show that Pick
      // returned before asking the picker about any geometry.
      EXPECT_EQ(plane->Pick(&picker, mode), 2);
    }
    EXPECT_TRUE(picker.segments.empty());
    EXPECT_TRUE(picker.points.empty());
    EXPECT_TRUE(picker.hitKinds.empty());
  }
}

TEST(SectionPlaneGrowTest, ThinSidesTakeAHundredPixelsThenATenthOfTheMeanSide) {
  QueryView view;
  view.pixelSize = 0.01;  // 100 pixels: one unit
  // In the first row the flat side grows to one unit, -0.5 to 0.5. The mean of 10 and 1 is 5.5, so
  // 0.55 is added all round, giving 1.05 in y. Without a view there is no pixel size, and the
  // point stays a point.
  const struct {
    CBoundingBox2d rectangle;
    bool withView;
    CBoundingBox2d grown;
  } cases[] = {
      {{0, 10, 0, 0}, true, {-0.55, 10.55, -1.05, 1.05}},
      {{0, 10, 0, 4}, true, {-0.7, 10.7, -0.7, 4.7}},
      {{2, 2, 3, 3}, true, {1.4, 2.6, 2.4, 3.6}},
      {{2, 2, 3, 3}, false, {2, 2, 3, 3}},
  };
  for (const auto& c : cases) {
    CBoundingBox2d rectangle = c.rectangle;
    CSectionPlane::GrowRectangle(c.withView ? &view : nullptr, CTransform(), rectangle);
    EXPECT_NEAR(rectangle.xmin, c.grown.xmin, 1e-12);
    EXPECT_NEAR(rectangle.xmax, c.grown.xmax, 1e-12);
    EXPECT_NEAR(rectangle.ymin, c.grown.ymin, 1e-12);
    EXPECT_NEAR(rectangle.ymax, c.grown.ymax, 1e-12);
  }
}

TEST(SectionPlaneGrowTest, AFlatComponentGivesAWidenedRectangle) {
  TestModel m;
  // Flat in y = 0: its projection onto z = 0 has no height.
  m.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(10, 0, 4))));
  auto* plane = new CSectionPlane;
  m.root->AddEntity(plane);
  QueryView view;
  view.pixelSize = 0.01;
  CPoint3d corners[4];
  // The projection is 10 by 0, the same shape as the first growth case, so the corners show the
  // same margins of 0.55 and 1.05.
  plane->GetPickCorners(&view, corners);
  CBoundingBox3d box;
  for (const CPoint3d& corner : corners) box.Add(corner);
  EXPECT_NEAR(box.xmin, -0.55, 1e-9);
  EXPECT_NEAR(box.xmax, 10.55, 1e-9);
  EXPECT_NEAR(box.ymin, -1.05, 1e-9);
  EXPECT_NEAR(box.ymax, 1.05, 1e-9);
  EXPECT_NEAR(box.zmin, 0.0, 1e-12);
  EXPECT_NEAR(box.zmax, 0.0, 1e-12);
  // The stored rectangle is the plain projection.
  EXPECT_NEAR(plane->GetBoundsRectangle().GetDiagonal(), 10.0, 1e-9);
}

TEST_F(SectionPlanePickTest, APointPickHitsOutlineCutMarkerAndInsideInThatOrder) {
  const CPoint3d marker(-1 - disc, -1, 0);  // beside the corner (-1, -1)
  // Rays for the outline and the cut line start 10 above the plane, and those for the marker start
  // 20 in front of it, hence the depths. The ray at y = 2.05 misses the cut line by 0.05, inside
  // the aperture of 0.1.
  const struct {
    const char* what;
    CLine3d ray;
    bool active;
    bool filled;
    int result;
    int kind;
    double depth;
  } cases[] = {
      {"outline over the inside", CLine3d(CPoint3d(5, -1, 10), CUnitVector3d(0, 0, -1)), false, false, 1,
       SectionPlaneHit::kOutline, 10},
      {"inside", CLine3d(CPoint3d(5, 5, 10), CUnitVector3d(0, 0, -1)), false, false, 1, SectionPlaneHit::kFace,
       kNoDepth},
      {"outside", CLine3d(CPoint3d(20, 5, 10), CUnitVector3d(0, 0, -1)), false, false, 0, -1, kNoDepth},
      {"cut line", CLine3d(CPoint3d(5, 2.05, 10), CUnitVector3d(0, 0, -1)), true, false, 1,
       SectionPlaneHit::kCutEdge, 10},
      {"fill", CLine3d(CPoint3d(5, 5, 10), CUnitVector3d(0, 0, -1)), true, true, 1, SectionPlaneHit::kCutFill,
       kNoDepth},
      {"fill not filled", CLine3d(CPoint3d(5, 5, 10), CUnitVector3d(0, 0, -1)), true, false, 1,
       SectionPlaneHit::kFace, kNoDepth},
      {"marker disc", CLine3d(marker + CVector3d(0, -20, 0.2), CUnitVector3d(0, 1, 0)), false, false, 1,
       SectionPlaneHit::kOutline, 20},
      {"marker arrow", CLine3d(marker + CVector3d(0, -20, 0.38), CUnitVector3d(0, 1, 0)), false, false, 1,
       SectionPlaneHit::kOutline, 20},
      {"beside the arrow", CLine3d(marker + CVector3d(0, -20, -0.38), CUnitVector3d(0, 1, 0)), false, false, 0, -1,
       kNoDepth},
      {"beyond the marker", CLine3d(marker + CVector3d(0, -20, 0.45), CUnitVector3d(0, 1, 0)), false, false, 0, -1,
       kNoDepth},
  };
  // These checks keep the offsets meaningful: 0.38 has to lie past the disc but within the arrow,
  // and 0.45 past both. The miss at -0.38 shows that the arrow points to one side of the plane
  // only.
  ASSERT_GT(0.38, disc);
  ASSERT_LT(0.38, size);
  ASSERT_LT(size, 0.45);
  picker.viewDirection = CUnitVector3d(0, 1, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    picker.hitKinds.clear();
    picker.ray = c.ray;
    if (c.active) {
      plane->Activate();
    } else {
      plane->Deactivate();
    }
    view.options.SetSectionCutFilled(c.filled);
    EXPECT_EQ(plane->Pick(&picker, 1), c.result);
    // Exactly one kind is recorded even where several parts lie under the ray, so the first match
    // ends the search.
    EXPECT_EQ(picker.hitKinds, c.kind < 0 ? std::vector<int>{} : std::vector<int>{c.kind});
    // Rows that expect no depth follow rows that set one, so Pick has to reset the depth before it
    // starts.
    EXPECT_EQ(plane->GetPickDepth(), c.depth);
  }

  // Not shown but cutting: the cut alone answers.
  plane->Activate();
  view.options.SetSectionDisplayMode(2);
  view.options.SetSectionCutFilled(true);
  Down(5, 5);
  picker.hitKinds.clear();
  EXPECT_EQ(plane->Pick(&picker, 1), 1);
  EXPECT_EQ(picker.hitKinds, std::vector<int>{SectionPlaneHit::kCutFill});
  // This point is inside the pick rectangle but above the triangle's tip at (5, 8). It misses
  // because the rectangle does not take part while the plane is not shown.
  Down(5, 9);
  EXPECT_EQ(plane->Pick(&picker, 1), 0);
}

TEST_F(SectionPlanePickTest, AMarkerTheClipperHidesIsNotPicked) {
  CSectionPlane cutter;
  cutter.SetPlane(CPlane3d(1, 0, 0, 0));  // keeps x > 0: the corner (-1, -1) goes
  CSectionClipper clipper;
  clipper.PushSectionPlane(&cutter);
  picker.clipper = &clipper;
  picker.viewDirection = CUnitVector3d(0, 1, 0);
  picker.ray = CLine3d(CPoint3d(-1 - disc, -20, 0.2), CUnitVector3d(0, 1, 0));
  EXPECT_EQ(plane->Pick(&picker, 1), 0);
  picker.clipper = nullptr;
  // The ray has not changed since the miss, so the clipper alone made the difference.
  EXPECT_EQ(plane->Pick(&picker, 1), 1);
  // A box the filter turns down ends the marker test before the ray.
  picker.boxAnswer = [](const CBoundingBox3d&) { return 0; };
  EXPECT_EQ(plane->Pick(&picker, 1), 0);
}

TEST_F(SectionPlanePickTest, InsideAndCrossingPicks) {
  // Passes x < 6: the whole rectangle reaches x = 11.
  CGeomFilterAbovePlane window(CPlane3d(-1, 0, 0, 6));
  picker.mode = 2;
  EXPECT_EQ(plane->Pick(&picker, 2), 0);  // no filter
  picker.filter = &window;
  EXPECT_EQ(plane->Pick(&picker, 2), 0);
  // Another active plane keeps x < 5: what is left lies inside.
  CSectionPlane cutter;
  cutter.SetPlane(CPlane3d(-1, 0, 0, 5));
  CSectionClipper clipper;
  clipper.PushSectionPlane(&cutter);
  picker.clipper = &clipper;
  // The clipper trims the rectangle to x <= 5 before the window tests it, so the part beyond x = 6
  // no longer counts against it.
  EXPECT_EQ(plane->Pick(&picker, 2), 1);
  plane->Activate();
  view.options.SetSectionDisplayMode(2);
  EXPECT_EQ(plane->Pick(&picker, 2), 2);  // cutting but not shown

  view.options.SetSectionDisplayMode(1);
  picker.clipper = nullptr;
  picker.mode = 3;
  Down(5, 5);
  EXPECT_EQ(plane->Pick(&picker, 3), 1);
  Down(30, 5);
  EXPECT_EQ(plane->Pick(&picker, 3), 0);
  // Without a ray a crossing window takes an edge it reaches.
  picker.ray.reset();
  // Among the four sides, the one at y = 11 alone satisfies this, so a single reached edge is
  // enough for a crossing pick.
  picker.segmentAnswer = [](const CPoint3d& a, const CPoint3d& b) { return std::fabs(a.y - b.y) < 1e-9 && a.y > 10 ? 1 : 0; };
  EXPECT_EQ(plane->Pick(&picker, 3), 1);
  EXPECT_TRUE(picker.hitKinds.empty());

  picker.mode = 9;
  // A mode that Pick does not know counts as a miss.
  EXPECT_EQ(plane->Pick(&picker, 9), 0);
}

TEST_F(SectionPlanePickTest, SelectAllWalksTheEdgesWithoutThePlanesOwnCut) {
  CSectionClipper clipper;
  // The plane is the clipper's last entry, the one skip-last leaves out. Its outline lies in its
  // own cutting plane, so the walk sets that flag for the edge queries and clears it afterwards.
  clipper.PushSectionPlane(plane);
  picker.clipper = &clipper;
  picker.mode = 4;
  std::vector<bool> skipping;
  picker.segmentAnswer = [&](const CPoint3d&, const CPoint3d&) {
    skipping.push_back(clipper.GetSkipLast());
    return 1;
  };
  EXPECT_EQ(plane->Pick(&picker, 4), 1);
  EXPECT_EQ(skipping, std::vector<bool>(4, true));
  EXPECT_FALSE(clipper.GetSkipLast());
  ASSERT_EQ(picker.segments.size(), 4u);
  // The end of one side is the start of the next, and the modulo joins the last side to the first,
  // so the four segments form a closed outline.
  for (size_t index = 0; index < 4; ++index) EXPECT_EQ(picker.segments[index].second, picker.segments[(index + 1) % 4].first);

  // A plane that only cuts is walked past.
  plane->Activate();
  view.options.SetSectionDisplayMode(2);
  picker.segments.clear();
  EXPECT_EQ(plane->Pick(&picker, 4), 1);
  EXPECT_TRUE(picker.segments.empty());
}

TEST_F(SectionPlanePickTest, TheCutLiesInsideOnlyWhenEveryPartDoes) {
  FixedSlice slice(m.root);
  // Build is called directly, without the factory or the plane's stored slice, so the cut's line
  // and triangle are known here.
  slice.Build(plane);
  CGeomFilterAbovePlane window(CPlane3d(-1, 0, 0, 9));  // x < 9
  picker.pointAnswer = [](const CPoint3d& p) { return p.x < 9 ? 1 : 0; };
  EXPECT_TRUE(plane->PickCutInside(&slice, false, &picker));
  // The cut lines are tested through the picker's points, but the fill needs the filter. With no
  // filter the fill cannot be confirmed as inside, and the answer is false.
  EXPECT_FALSE(plane->PickCutInside(&slice, true, &picker));  // no filter for the fill
  picker.filter = &window;
  EXPECT_TRUE(plane->PickCutInside(&slice, true, &picker));
  window = CGeomFilterAbovePlane(CPlane3d(-1, 0, 0, 4));  // x < 4 leaves out the fill's corner (8, 2)
  EXPECT_FALSE(plane->PickCutInside(&slice, true, &picker));
  picker.pointAnswer = [](const CPoint3d& p) { return p.x < 4 ? 1 : 0; };
  // The line runs from x = 2 to x = 8, so one end passes and the other fails. One part outside is
  // enough to refuse the whole cut.
  EXPECT_FALSE(plane->PickCutInside(&slice, false, &picker));
}

}  // namespace
