// Guide lines, guide points and custom control points: stored forms per
// file generation, picking against pick lines and sections, visibility and
// the checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "common/geometry/ray3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/tests/PickFakes.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"
#include "testsupport/TestSupport.h"

namespace {

using componenttest::FakePickHelper;
using componenttest::FakeSections;
using mirova::geometry::CPlane3d;
using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::gl::LineStipplePattern;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;

// The tolerance is absolute and applies to each coordinate by itself, not to the distance between
// the points.
void ExpectNear(const CPoint3d& a, const CPoint3d& b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Writes the element under a generation and reads it back into `into` as a
// file of that generation lists its classes.
template <class T>
std::string RoundTrip(int32_t generation, T& element, T& into) {
  std::string bytes;
  {
    // The generation holds for the writing alone. This scope ends before the class versions for
    // reading are installed, so the load has to find the form from those versions and not from a
    // leftover writer setting.
    ScopedGeneration scope(generation);
    bytes = Store([&](auto& archive) { element.Serialize(archive); });
  }
  ScopedFormatVersions versions(generation);
  Load(bytes, [&](auto& archive) { into.Serialize(archive); });
  return bytes;
}

// The trailing int32 of a record, as Python's struct reads it.
int32_t TrailingInt32ByPython(const std::string& bytes) {
  // Reading the bytes outside the archive code keeps the check independent: a mistake made alike
  // in writing and reading would cancel out in a round trip, but not here.
  const auto out = mirova::testing::RunPython(
      "import struct, sys\ndata = sys.stdin.buffer.read()\nprint(struct.unpack('<i', data[-4:])[0])\n", bytes);
  // If Python gives no result, the smallest int32 comes back. None of the expected values equals
  // it, so the comparison fails instead of passing by chance.
  return out ? std::stoi(*out) : std::numeric_limits<int32_t>::min();
}

// Under generation 3000 both ends are lost and what returns is an unbounded line through (1, 0, 0)
// along x. Under 21000 the ends survive as distances from the origin: 0 and 4 - 1 = 3.
TEST(GuideLineTest, OldestGenerationKeepsOnlyTheCarrierLine) {
  CConstructionLine segment(CPoint3d(1, 0, 0), CPoint3d(4, 0, 0));
  CConstructionLine read;
  RoundTrip(3000, segment, read);
  EXPECT_FALSE(read.GetBoundedLine().IsStartBounded());
  EXPECT_FALSE(read.GetBoundedLine().IsEndBounded());
  ExpectNear(read.GetBoundedLine().origin, {1, 0, 0});
  EXPECT_NEAR(read.GetBoundedLine().direction.x, 1.0, 1e-12);

  CConstructionLine current;
  RoundTrip(21000, segment, current);
  EXPECT_DOUBLE_EQ(current.GetBoundedLine().start, 0.0);
  EXPECT_DOUBLE_EQ(current.GetBoundedLine().end, 3.0);
}

// A solid line is written as 0 at generation 18000 but as 65535 at 19000, while the dashed and
// dotted patterns go out as their own bits. Both solid forms must load as the same pattern.
TEST(GuideLineTest, StippleValuePerGeneration) {
  const struct {
    int32_t generation;
    uint16_t pattern;
    int32_t stored;
  } cases[] = {{18000, LineStipplePattern::kSolid, 0},
               {19000, LineStipplePattern::kSolid, 65535},
               {18000, LineStipplePattern::kShortDashes, 0x3333},
               {21000, LineStipplePattern::kDots, 0x8888}};
  for (const auto& c : cases) {
    CConstructionLine guide(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0));
    guide.SetStipple(LineStipplePattern(c.pattern));
    CConstructionLine read;
    // Starting from kNothing makes sure the pattern compared below was set by the load and isn't a
    // default left in place.
    read.SetStipple(LineStipplePattern(LineStipplePattern::kNothing));
    const std::string bytes = RoundTrip(c.generation, guide, read);
    EXPECT_EQ(TrailingInt32ByPython(bytes), c.stored) << c.generation;
    EXPECT_EQ(read.GetStipple(), LineStipplePattern(c.pattern)) << c.generation;
  }
}

TEST(GuideLineTest, TruncatedRecordFailsWithoutChangingTheGuide) {
  CConstructionLine guide(CPoint3d(1, 2, 3), CPoint3d(2, 2, 3));
  const std::string bytes = Store([&](auto& archive) { guide.Serialize(archive); });
  CConstructionLine read(CPoint3d(9, 9, 9), CUnitVector3d(0, 1, 0));
  // With just two bytes missing, almost the whole record can be read before the failure. The
  // origin must still be (9, 9, 9), so values may not reach the guide until the read has
  // succeeded.
  EXPECT_NE(CauseOf(bytes.substr(0, bytes.size() - 2), [&](auto& archive) { read.Serialize(archive); }), -1);
  ExpectNear(read.GetBoundedLine().origin, {9, 9, 9});
}

// Each pick line drops straight down from z = 10 onto a guide lying in z = 0, so a hit is 10 away
// and keeps the x it started from. At x = 100 the open ray and the segment part ways: both lie on
// the same carrier line, but the segment ends at 1.
TEST(GuideLineTest, PickLinesMeetUnboundedGuidesWhereTheyPassClosest) {
  // Along x from the origin, open towards +x.
  CConstructionLine ray(CBoundedLine3d::FromOriginDirection(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0), false, true));
  CConstructionLine segment(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  CConstructionLine infinite(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0));
  const struct {
    CConstructionLine* guide;
    CPoint3d from;
    bool hit;
    CPoint3d at;
  } cases[] = {
      {&ray, {100, 0, 10}, true, {100, 0, 0}},  // far out on the open side
      {&ray, {-5, 0, 10}, false, {}},           // behind the bounded start
      {&segment, {100, 0, 10}, false, {}},      // beyond the bounded end
      {&segment, {0.5, 0, 10}, true, {0.5, 0, 0}},
      {&infinite, {-100, 0, 10}, true, {-100, 0, 0}},
  };
  for (const auto& c : cases) {
    CPoint3d hit;
    double distance = 0;
    EXPECT_EQ(c.guide->IntersectRay(CRay3d(c.from, CUnitVector3d(0, 0, -1)), nullptr, hit, distance, false), c.hit)
        << c.from.x;
    // On a miss the hit point and distance are left unchecked; callers should not count on their
    // values then.
    if (!c.hit) continue;
    ExpectNear(hit, c.at);
    EXPECT_NEAR(distance, 10.0, 1e-9);
  }
}

TEST(GuideLineTest, PickTestsTheLineUnlessSectionsCutAllOfIt) {
  CConstructionLine segment(CPoint3d(0, 0, 0), CPoint3d(2, 0, 0));
  FakePickHelper picker;
  // The fake says yes to any segment, so the result depends on whether a segment is tested at all,
  // and the recorded ends show how much of the guide was left.
  picker.segmentAnswer = [](const CPoint3d&, const CPoint3d&) { return 1; };
  EXPECT_EQ(segment.Pick(&picker, 1), 1);
  ASSERT_EQ(picker.segments.size(), 1u);
  ExpectNear(picker.segments[0].second, {2, 0, 0});
  // What the sections cut away is not tested: a pick there misses.
  FakeSections keepBelow{CPlane3d(-1, 0, 0, 1.5)};
  picker.clipper = &keepBelow.clipper;
  picker.segments.clear();
  EXPECT_EQ(segment.Pick(&picker, 1), 1);
  ASSERT_EQ(picker.segments.size(), 1u);
  EXPECT_NEAR(picker.segments[0].second.x, 1.5, 1e-9);
  // This keeps z above 5 while the guide lies at z = 0, so nothing is left. Pick then answers 2,
  // distinct from the 1 of a hit, although the fake would have accepted any segment.
  FakeSections keepAbove{CPlane3d(0, 0, 1, -5)};
  picker.clipper = &keepAbove.clipper;
  EXPECT_EQ(segment.Pick(&picker, 1), 2);
  // An open guide reaches far past its origin both ways, and is cut too.
  CConstructionLine infinite(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0));
  picker.segments.clear();
  picker.clipper = nullptr;
  EXPECT_EQ(infinite.Pick(&picker, 1), 1);
  ASSERT_EQ(picker.segments.size(), 1u);
  // The picker needs two finite ends, so an unbounded guide is handed over as a very long segment,
  // more than a million units to either side of its origin.
  EXPECT_LT(picker.segments[0].first.x, -1e6);
  EXPECT_GT(picker.segments[0].second.x, 1e6);
  picker.clipper = &keepBelow.clipper;
  EXPECT_EQ(infinite.Pick(&picker, 1), 1);
  // The list isn't cleared since the uncut pick, so the newest entry is the one to look at.
  // Cutting moves the far end to 1.5 and leaves the other end far out.
  EXPECT_LT(picker.segments.back().first.x, -1e6);
  EXPECT_NEAR(picker.segments.back().second.x, 1.5, 1e-9);
  picker.clipper = &keepAbove.clipper;
  EXPECT_EQ(infinite.Pick(&picker, 1), 2);
}

TEST(GuidePointTest, FromPositionWithinToleranceIsPickedAsAPoint) {
  FakePickHelper picker;
  picker.pointAnswer = [](const CPoint3d&) { return 1; };
  picker.segmentAnswer = [](const CPoint3d&, const CPoint3d&) { return 1; };
  // The from position is 0.0005 away, too close to count as a measured distance, so just the point
  // is tested. The second element is 2 long and is tested as a segment starting at its from
  // position.
  CConstructionPoint near(CPoint3d(1, 1, 1), CPoint3d(1.0005, 1, 1));
  EXPECT_EQ(near.Pick(&picker, 1), 1);
  EXPECT_EQ(picker.points.size(), 1u);
  EXPECT_TRUE(picker.segments.empty());
  CConstructionPoint measured(CPoint3d(1, 1, 1), CPoint3d(3, 1, 1));
  EXPECT_EQ(measured.Pick(&picker, 1), 1);
  ASSERT_EQ(picker.segments.size(), 1u);
  ExpectNear(picker.segments[0].first, {3, 1, 1});
  FakeSections keepAbove{CPlane3d(0, 0, 1, -5)};
  picker.clipper = &keepAbove.clipper;
  EXPECT_EQ(near.Pick(&picker, 1), 2);
  EXPECT_EQ(measured.Pick(&picker, 1), 2);
  // A measured point half cut away is tested on the part that is left.
  FakeSections keepBelow{CPlane3d(-1, 0, 0, 2)};
  picker.clipper = &keepBelow.clipper;
  picker.segments.clear();
  EXPECT_EQ(measured.Pick(&picker, 1), 1);
  ASSERT_EQ(picker.segments.size(), 1u);
  EXPECT_NEAR(picker.segments[0].first.x, 2.0, 1e-9);
}

TEST(GuidePointTest, PointOnThePickLineWithinToleranceOfItsEnds) {
  // The pick line is 5 long. The cases try 0.0005 and 0.002 before its start, past its end and off
  // to the side; the smaller miss counts as a hit and the larger does not.
  const CRay3d bounded(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0), 5.0);
  const struct {
    CPoint3d position;
    bool hit;
  } cases[] = {{{-0.0005, 0, 0}, true},   {{-0.002, 0, 0}, false}, {{5.0005, 0, 0}, true},
               {{5.002, 0, 0}, false},    {{2, 0.0005, 0}, true},  {{2, 0.002, 0}, false}};
  for (const auto& c : cases) {
    CConstructionPoint point(c.position);
    // Guide points and control points are put through the same table, so a change to the tolerance
    // of one class has to be made in the other as well.
    CCustomControlPoint control;
    control.SetPosition(c.position);
    CPoint3d hit;
    double distance = 0;
    EXPECT_EQ(point.IntersectRay(bounded, nullptr, hit, distance, false), c.hit) << c.position.x << " " << c.position.y;
    EXPECT_EQ(control.IntersectRay(bounded, nullptr, hit, distance, false), c.hit) << c.position.x;
  }
}

TEST(GuidePointTest, StoredFormAndCheck) {
  CConstructionPoint point(CPoint3d(1, 2, 3), CPoint3d(4, 5, 6));
  CConstructionPoint read;
  RoundTrip(8000, point, read);
  ExpectNear(read.GetPosition(), {1, 2, 3});
  ExpectNear(read.GetFromPosition(), {4, 5, 6});
  EXPECT_TRUE(read.HasFromPosition());

  const double inf = std::numeric_limits<double>::infinity();
  // An infinite from position makes the point unusable, where the drawing axes report a bad origin
  // as fixable. The position itself is fine here, so the check must look at both points.
  CConstructionPoint bad(CPoint3d(0, 0, 0), CPoint3d(inf, 0, 0));
  ValidityLog::Clear();
  EXPECT_EQ(bad.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kUnusable);
  // The same object that kReport calls unusable gets kValid in the after-load mode, so a caller
  // can't take that answer as proof of finite coordinates.
  EXPECT_EQ(bad.CheckValidity(ValidityMode::kAfterLoad, nullptr), ValidityResult::kValid);
  CConstructionLine badLine(CPoint3d(inf, 0, 0), CUnitVector3d(1, 0, 0));
  EXPECT_EQ(badLine.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kUnusable);
  ValidityLog::Clear();
}

TEST(ControlPointTest, BuiltWithATransformStoresTheUnmappedFrame) {
  const CTransform move = CTransform::Translation(CVector3d(10, 0, 0));
  // The frame is given in the transform's target space and stored with the transform undone: x =
  // 10 less the shift of 10 gives 0, and y stays 5.
  CCustomControlPoint point(CPoint3d(10, 5, 0), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 1, 0),
                            CUnitVector3d(0, 0, 1), 4, move);
  ExpectNear(point.GetPosition(), {0, 5, 0});
  EXPECT_EQ(point.GetKind(), 4);
  const CTransform turn = CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), mirova::geometry::kPi / 2);
  // The turn carries (1, 0, 0) to (0, 1, 0), so undoing it brings back (1, 0, 0) for the position
  // and likewise for the x axis. Directions are unmapped along with the point.
  CCustomControlPoint turned(CPoint3d(0, 1, 0), CUnitVector3d(0, 1, 0), CUnitVector3d(-1, 0, 0),
                             CUnitVector3d(0, 0, 1), 0, turn);
  ExpectNear(turned.GetPosition(), {1, 0, 0});
  ExpectNear({turned.GetXAxis().x, turned.GetXAxis().y, turned.GetXAxis().z}, {1, 0, 0});
  // Built from a transform alone, the point takes that frame as it is, with nothing undone. The
  // product moves first and turns second: the origin goes to (10, 0, 0) and then to (0, 10, 0).
  // The other order would leave it at (10, 0, 0).
  CCustomControlPoint fromFrame(turn * move, 2);
  ExpectNear(fromFrame.GetPosition(), {0, 10, 0});

  CCustomControlPoint read;
  RoundTrip(21000, point, read);
  ExpectNear(read.GetPosition(), {0, 5, 0});
  EXPECT_EQ(read.GetKind(), 4);
}

TEST(ControlPointTest, EachKindIsHiddenByItsOwnOption) {
  testentities::TestModel test;
  auto* guide = new CConstructionLine(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0));
  auto* point = new CConstructionPoint(CPoint3d(1, 0, 0));
  auto* control = new CCustomControlPoint;
  // The list type is spelled out because the three pointers have different types, and a plain
  // braced list of them would not compile in a range loop.
  for (CDrawingElement* element : std::initializer_list<CDrawingElement*>{guide, point, control})
    test.root->AddEntity(element);
  testentities::TestView view;
  // Both options are set openly so the first checks don't depend on the view's defaults.
  view.options.SetHideConstructionGeometry(false);
  view.options.SetHideCustomControlPoints(false);
  EXPECT_TRUE(guide->IsVisible(&view));
  EXPECT_TRUE(control->IsVisible(&view));
  // One option hides guide lines and guide points together, while the control point must stay
  // visible until its own option is set below.
  view.options.SetHideConstructionGeometry(true);
  EXPECT_FALSE(guide->IsVisible(&view));
  EXPECT_FALSE(point->IsVisible(&view));
  EXPECT_TRUE(control->IsVisible(&view));
  view.options.SetHideCustomControlPoints(true);
  EXPECT_FALSE(control->IsVisible(&view));
}

}  // namespace
