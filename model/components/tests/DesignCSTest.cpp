// The drawing axes: rigid-only moves, turns, depth and picking by the axis
// lines, the stored form and the check.
#include "model/components/design_cs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "common/geometry/tolerance.h"
#include "common/serialization/tests/archive_test_support.h"
#include "model/components/tests/PickFakes.h"
#include "model/core/tests/ChangeCounter.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"

namespace {

using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kPi;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Doubles;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;

// Compares with an absolute tolerance, one coordinate at a time, so a failure names the coordinate
// that is off. A NaN fails too, because no difference with it is within 1e-9; the repair test
// below relies on that.
void DesignCSExpectNear(const CPoint3d& a, const CPoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

void ExpectAxis(const CUnitVector3d& a, double x, double y, double z) { DesignCSExpectNear({a.x, a.y, a.z}, {x, y, z}); }

// The axes are a cyclic shift of the usual ones, so the object's x axis is (0, 1, 0). An index
// outside 0 to 2 must give that vector; a fallback to the model's own x would give (1, 0, 0) and
// fail.
TEST(DesignCSTest, AxisIndexFallsBackToX) {
  const CDesignCS axes(CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, 1), CUnitVector3d(1, 0, 0));
  ExpectAxis(axes.GetAxis(0), 0, 1, 0);
  ExpectAxis(axes.GetAxis(1), 0, 0, 1);
  ExpectAxis(axes.GetAxis(2), 1, 0, 0);
  ExpectAxis(axes.GetAxis(7), 0, 1, 0);
  ExpectAxis(axes.GetAxis(-1), 0, 1, 0);
}

TEST(DesignCSTest, OnlyRigidUnmirroredTransformsMoveTheAxes) {
  testentities::TestModel test;
  CDesignCS& axes = *test.model.GetDesignAxes();
  axes.SetOrigin(CPoint3d(1, 2, 3));
  // Three ways to be refused: a mirror, a uniform scale, and a frame whose axes are unit length
  // and perpendicular but left-handed. The last has determinant -1, so checking lengths and angles
  // alone would let it through, and its shift by 5 would show in the origin.
  for (const CTransform& refused : {CTransform::Scaling(-1, 1, 1), CTransform::Scaling(2, 2, 2),
                                    CTransform(CVector3d(0, 1, 0), CVector3d(1, 0, 0), CVector3d(0, 0, 1),
                                               CPoint3d(5, 0, 0))}) {
    // Made after SetOrigin and anew for each transform, so a count above 0 can come only from the
    // refused call.
    testentities::ChangeCounter changes;
    axes.Transform(refused);
    EXPECT_EQ(changes.count, 0);
    DesignCSExpectNear(axes.GetOrigin(), {1, 2, 3});
    ExpectAxis(axes.GetAxis(0), 1, 0, 0);
  }
  testentities::ChangeCounter changes;
  // A quarter turn about z maps (x, y, z) to (-y, x, z), so the origin (1, 2, 3) lands on (-2, 1,
  // 3) and the x axis on the model's y.
  axes.Transform(CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), kPi / 2));
  EXPECT_GT(changes.count, 0);
  DesignCSExpectNear(axes.GetOrigin(), {-2, 1, 3});
  ExpectAxis(axes.GetAxis(0), 0, 1, 0);
  ExpectAxis(axes.GetAxis(1), -1, 0, 0);
}

TEST(DesignCSTest, MoveAndRotateMovesAlongTheAxesAndSkipsTinyAngles) {
  CDesignCS axes;
  // If this angle of 0.0005 were applied, the y axis would gain a z part of about 0.0005, far more
  // than the 1e-9 allowed by the comparison.
  axes.MoveAndRotate(0, 0, 0, 0.0005, 0, 0);
  ExpectAxis(axes.GetAxis(1), 0, 1, 0);
  ExpectAxis(axes.GetAxis(2), 0, 0, 1);

  axes.Set(CPoint3d(1, 1, 1), CUnitVector3d(0, 1, 0), CUnitVector3d(-1, 0, 0), CUnitVector3d(0, 0, 1));
  // The offsets count along the object's axes as they stand before the turn: 2 along (0, 1, 0), 3
  // along (-1, 0, 0) and 4 along z take (1, 1, 1) to (-2, 3, 5). Turning first would end at (5, 3,
  // 4) instead.
  axes.MoveAndRotate(2, 3, 4, kPi / 2, 0, 0);
  DesignCSExpectNear(axes.GetOrigin(), {1 - 3, 1 + 2, 1 + 4});
  ExpectAxis(axes.GetAxis(0), 0, 1, 0);
  // A quarter turn about x (here the model's y) takes y to z and z to -y.
  ExpectAxis(axes.GetAxis(1), 0, 0, 1);
  ExpectAxis(axes.GetAxis(2), 1, 0, 0);
}

TEST(DesignCSTest, FramesAndGroundPlane) {
  const CDesignCS axes(CPoint3d(0, 0, 2), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, 1));
  // The normal is parallel to the z axis, so z cross normal would be zero and give no direction.
  // The x direction is taken from the y axis here, and from z in the case after it.
  const CTransform along = axes.GetPlaneTransform(CPoint3d(1, 1, 1), CUnitVector3d(0, 0, -1));
  ExpectAxis(along.GetZAxis(), 0, 0, -1);
  ExpectAxis(along.GetXAxis(), -1, 0, 0);  // y cross -z
  const CTransform across = axes.GetPlaneTransform(CPoint3d(), CUnitVector3d(1, 0, 0));
  ExpectAxis(across.GetXAxis(), 0, 1, 0);  // z cross x
  ExpectAxis(across.GetYAxis(), 0, 0, 1);
  // The plane goes through the axes' origin at height 2 with z as its normal: 1 * 2 + d = 0 gives
  // d = -2.
  const auto plane = axes.GetGroundPlane();
  EXPECT_DOUBLE_EQ(plane.c, 1.0);
  EXPECT_DOUBLE_EQ(plane.d, -2.0);
  // The frame takes its directions from the axes but its origin from the argument. Had the axes'
  // own origin been added, z would be 8 and not 6.
  DesignCSExpectNear(axes.GetTransformAt(CPoint3d(4, 5, 6)).TransformPoint(CPoint3d(1, 0, 0)), {5, 5, 6});
}

// The eye looks along x, so the x axis is parallel to it and offers no single depth. The y axis
// and the z axis are both passed closest at (0, 3, 0), which is why the two ends of the range are
// exactly equal.
TEST(DesignCSTest, DepthComesFromTheAxesNotParallelToTheEye) {
  CDesignCS axes;
  double nearest = -1;
  double farthest = -1;
  // Along x, level with the y axis at y = 3: the y axis is met 10 away.
  ASSERT_TRUE(axes.GetDepthRange(CLine3d(CPoint3d(10, 3, 0), CUnitVector3d(-1, 0, 0)), nearest, farthest));
  EXPECT_NEAR(nearest, 10.0, 1e-9);
  EXPECT_EQ(nearest, farthest);
}

TEST(DesignCSTest, PicksByTheAxisLinesInPointPicksOnly) {
  CDesignCS axes;
  componenttest::FakePickHelper picker;
  picker.ray = CLine3d(CPoint3d(0, 4, 10), CUnitVector3d(0, 0, -1));
  // The fake answers a hit just for (0, 4, 0), the point of the y axis under the ray, and records
  // the points it is asked about.
  picker.pointAnswer = [](const CPoint3d& p) { return p.IsWithin(CPoint3d(0, 4, 0), 1e-9) ? 1 : 0; };
  EXPECT_EQ(axes.Pick(&picker, 1), 1);
  // x is tested first (its nearest point is the origin), then y, which hits;
  // z runs along the ray and is never tested.
  ASSERT_EQ(picker.points.size(), 2u);
  DesignCSExpectNear(picker.points[0], {0, 0, 0});
  picker.mode = 2;
  // Without clearing, the two points of the first pick would still be listed and the check for no
  // tested points would fail.
  picker.points.clear();
  EXPECT_EQ(axes.Pick(&picker, 2), 0);
  EXPECT_TRUE(picker.points.empty());
}

TEST(DesignCSTest, StoredFormRoundTripsAndZeroAxesLoadAsDefaults) {
  CDesignCS axes(CPoint3d(1, 2, 3), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, 1), CUnitVector3d(1, 0, 0));
  std::string bytes = Store([&](auto& archive) { axes.Serialize(archive); });
  CDesignCS read;
  Load(bytes, [&](auto& archive) { read.Serialize(archive); });
  DesignCSExpectNear(read.GetOrigin(), {1, 2, 3});
  ExpectAxis(read.GetAxis(0), 0, 1, 0);
  ExpectAxis(read.GetAxis(2), 1, 0, 0);

  // Nine doubles of 8 bytes make up the 72 at the end of the record. The object being read still
  // holds (1, 2, 3) and the shifted axes from the first load, so the defaults expected below,
  // origin included, must be set by this load.
  bytes.replace(bytes.size() - 72, 72, Doubles({0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Load(bytes, [&](auto& archive) { read.Serialize(archive); });
  DesignCSExpectNear(read.GetOrigin(), {0, 0, 0});
  ExpectAxis(read.GetAxis(0), 1, 0, 0);
  ExpectAxis(read.GetAxis(1), 0, 1, 0);
  ExpectAxis(read.GetAxis(2), 0, 0, 1);
}

TEST(DesignCSTest, TruncatedRecordsRaiseTheArchiveException) {
  CDesignCS axes(CPoint3d(1, 2, 3), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, 1));
  const std::string bytes = Store([&](auto& archive) { axes.Serialize(archive); });
  // Cut inside the element part, and inside the axes.
  for (std::size_t keep : {std::size_t{3}, bytes.size() - 8}) {
    // The start value (7, 7, 7) differs from the stored (1, 2, 3). It must survive even when just
    // the last double is missing, so a load may not put a new origin in place before the record
    // has been read whole.
    CDesignCS read(CPoint3d(7, 7, 7), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, 1));
    EXPECT_NE(CauseOf(bytes.substr(0, keep), [&](auto& archive) { read.Serialize(archive); }), -1) << keep;
    DesignCSExpectNear(read.GetOrigin(), {7, 7, 7});
  }
}

TEST(DesignCSTest, CloneHasNoModel) {
  testentities::TestModel test;
  CDesignCS* axes = test.model.GetDesignAxes();
  EXPECT_EQ(axes->GetModel(), &test.model);
  // The deleter goes through Erase instead of a plain delete. The clone has left the model behind,
  // so nothing else here would release it.
  std::unique_ptr<CEntity, void (*)(CEntity*)> clone(axes->Clone(), [](CEntity* e) { e->Erase(); });
  EXPECT_EQ(clone->GetModel(), nullptr);
  EXPECT_EQ(static_cast<CDesignCS*>(clone.get())->GetMaterial(), nullptr);
  EXPECT_FALSE(static_cast<CDesignCS*>(clone.get())->TakesPersistentId());
}

TEST(DesignCSTest, CheckReportsAndRepairsBadValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CDesignCS axes;
  // Two faults of different kinds: an origin that is not a number and a y axis built from raw
  // values of length 2. Repair must bring the first to zero and the second back to unit length.
  axes.SetOrigin(CPoint3d(nan, 0, 0));
  axes.SetYAxis(CUnitVector3d::FromRaw(0, 2, 0));
  // The log is shared static state; it is emptied before and after so that entries from this test
  // don't mix with those of others.
  ValidityLog::Clear();
  EXPECT_EQ(axes.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kFixable);
  EXPECT_EQ(axes.CheckValidity(ValidityMode::kAfterLoad, nullptr), ValidityResult::kValid);
  EXPECT_EQ(axes.CheckValidity(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
  DesignCSExpectNear(axes.GetOrigin(), {0, 0, 0});
  ExpectAxis(axes.GetAxis(1), 0, 1, 0);
  // A second report after the repair shows that the values themselves were mended, not merely that
  // kRepair answered kValid.
  EXPECT_EQ(axes.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kValid);
  ValidityLog::Clear();
}

}  // namespace
