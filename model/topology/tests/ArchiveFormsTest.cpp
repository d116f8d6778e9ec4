/*
 * Pins the bytes that bounded lines and 3D arcs take in an archive, and what comes back when they
 * are read. Store runs a writing lambda and yields a string, which is compared with Doubles or
 * handed to Load or CauseOf for reading. The parameterised tests run with a feature switch off and
 * on, because it decides whether a nearly unit direction is kept or normalised again. The switch
 * is set through static calls, so the fixture resets it before and after each test.
 */
#include "model/topology/archive_forms.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/feature_switches.h"
#include "model/topology/arc3d.h"
#include "model/topology/bounded_line3d.h"

namespace mirova::serialization::testing {
namespace {

using mirova::geometry::CArc3d;
using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

// An arc whose y axis no longer follows from its normal and x axis.
CArc3d StretchedArc() {
  // The normal (1, 0, 0) crossed with the x axis (0, 2, 0) gives (0, 0, 2). Scaling z by 3
  // stretches that y axis but leaves the other two alone, so deriving it again gives a different
  // result.
  CArc3d arc(CPoint3d(1, 2, 3), CVector3d(0, 2, 0), CUnitVector3d(1, 0, 0), 0.5, 4.0);
  arc.Transform(CTransform::Scaling(1, 1, 3));
  return arc;
}

// Takes a copy because SerializeArc3d also reads into its arc and so needs a modifiable one; const
// arcs can then be passed.
std::string ArcBytes(CArc3d arc) {
  return Store([&](CArchive& archive) { SerializeArc3d(archive, arc, true); });
}

class ArchiveForms : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    FeatureSwitches::Reset();
    if (GetParam()) FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
  }
  void TearDown() override { FeatureSwitches::Reset(); }
  bool exact() const { return GetParam(); }
};

TEST(ArchiveFormsLayout, BoundedLineIsEightDoublesInFieldOrder) {
  CBoundedLine3d line = CBoundedLine3d::FromPoints(CPoint3d(1, 2, 3), CPoint3d(1, 2, 7));
  EXPECT_EQ(Store([&](CArchive& archive) { archive << line; }), Doubles({1, 2, 3, 0, 0, 1, 0, 4}));
  line = CBoundedLine3d();
  EXPECT_EQ(Store([&](CArchive& archive) { archive << line; }), Doubles({0, 0, 0, 0, 0, 1, -1e30, 1e30}));
}

TEST(ArchiveFormsLayout, ArcIsFourteenDoublesWithTheYAxisLast) {
  CArc3d arc(CPoint3d(1, 2, 3), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1), 0.25, 1.5);
  const std::string bytes = Store([&](CArchive& archive) { SerializeArc3d(archive, arc, true); });
  // The order is centre, normal, x axis, both angles, y axis. Here the y axis is (0, 0, 1) x (2,
  // 0, 0) = (0, 2, 0).
  EXPECT_EQ(bytes, Doubles({1, 2, 3, 0, 0, 1, 2, 0, 0, 0.25, 1.5, 0, 2, 0}));
  // The flag only concerns reading: a writer always writes the y axis.
  EXPECT_EQ(Store([&](CArchive& archive) { SerializeArc3d(archive, arc, false); }), bytes);
}

TEST_P(ArchiveForms, RoundTrips) {
  CBoundedLine3d line = CBoundedLine3d::FromPoints(CPoint3d(0.1, -2.5, 1e6), CPoint3d(3, 4, 5));
  line.SetStartUnbounded();
  CBoundedLine3d lineBack;
  Load(Store([&](CArchive& archive) { archive << line; }), [&](CArchive& archive) { archive >> lineBack; });
  if (exact()) {
    EXPECT_EQ(Store([&](CArchive& archive) { archive << lineBack; }),
              Store([&](CArchive& archive) { archive << line; }));
  } else {
    // Renormalising an already normalised direction may move its last bit.
    EXPECT_TRUE(lineBack.IsEqual(line, 1e-15));
    EXPECT_EQ(lineBack.origin.z, 1e6);
    EXPECT_EQ(lineBack.start, -1e30);
    EXPECT_EQ(lineBack.end, line.end);
  }

  CArc3d arc = StretchedArc();
  CArc3d arcBack;
  Load(Store([&](CArchive& archive) { SerializeArc3d(archive, arc, true); }),
       [&](CArchive& archive) { SerializeArc3d(archive, arcBack, true); });
  // The bytes cover only the fourteen stored doubles. The radius and plane.d are not among them,
  // so the reader must rebuild them and they are compared separately.
  EXPECT_EQ(ArcBytes(arcBack), ArcBytes(arc));
  EXPECT_EQ(arcBack.radius, arc.radius);
  EXPECT_EQ(arcBack.plane.d, arc.plane.d);
}

TEST_P(ArchiveForms, OldArcsWithoutYAxisDeriveIt) {
  const CArc3d arc = StretchedArc();
  CArc3d back;
  // The bytes still end with the stretched y axis, but the false flag makes the reader stop after
  // eleven doubles.
  Load(ArcBytes(arc),
       [&](CArchive& archive) { SerializeArc3d(archive, back, false); });
  const CVector3d expected = CVector3d(arc.plane.a, arc.plane.b, arc.plane.c).Cross(arc.xAxis);
  EXPECT_EQ(back.yAxis.x, expected.x);
  EXPECT_EQ(back.yAxis.y, expected.y);
  EXPECT_EQ(back.yAxis.z, expected.z);
  // Guards the test itself: if both axes agreed, a reader that took the stored one would pass too.
  EXPECT_NE(back.yAxis.z, arc.yAxis.z);
  EXPECT_EQ(back.startAngle, arc.startAngle);
  EXPECT_EQ(back.endAngle, arc.endAngle);
  EXPECT_EQ(back.radius, 2);
}

TEST_P(ArchiveForms, DirectionsAreRenormalisedUnlessTheSwitchKeepsThem) {
  const double nearOne = 1.0 + 1e-15;
  struct Case {
    double stored;  // z of a stored (0, 0, z) direction
    double off, on;
  };
  // 2 and -3 are far from unit length and become 1 and -1 either way. Only nearOne, a few last
  // bits above 1, tells the settings apart: off gives 1, on keeps it.
  const Case cases[] = {{2, 1, 1}, {1, 1, 1}, {nearOne, 1, nearOne}, {-3, -1, -1}};
  for (const Case& c : cases) {
    const double expected = exact() ? c.on : c.off;
    CBoundedLine3d line;
    Load(Doubles({7, 8, 9, 0, 0, c.stored, -1, 4}), [&](CArchive& archive) { archive >> line; });
    EXPECT_EQ(line.origin.x, 7);
    EXPECT_EQ(line.origin.z, 9);
    EXPECT_EQ(line.direction.z, expected) << c.stored;
    EXPECT_EQ(line.start, -1);
    EXPECT_EQ(line.end, 4);

    CArc3d arc;
    Load(Doubles({0, 0, 5, 0, 0, c.stored, 2, 0, 0, 0, 1, 0, 0, 0}),
         [&](CArchive& archive) { SerializeArc3d(archive, arc, false); });
    EXPECT_EQ(arc.plane.c, expected) << c.stored;
    EXPECT_EQ(arc.plane.d, -5 * expected) << c.stored;  // through the centre again
    EXPECT_EQ(arc.radius, 2);
  }
}

TEST_P(ArchiveForms, ShortDataRaisesEndOfFile) {
  CBoundedLine3d line = CBoundedLine3d::FromPoints(CPoint3d(1, 2, 3), CPoint3d(4, 5, 6));
  const std::string lineBytes = Store([&](CArchive& archive) { archive << line; });
  const CArc3d arc = StretchedArc();
  const std::string arcBytes = ArcBytes(arc);
  // A line takes 64 bytes: the cuts leave nothing, part of a double, the origin alone, a direction
  // one byte short, and an end one byte short.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{24}, size_t{47}, size_t{63}}) {
    CBoundedLine3d target;
    EXPECT_EQ(CauseOf(lineBytes.substr(0, cut), [&](CArchive& archive) { archive >> target; }),
              CArchiveException::endOfFile)
        << cut;
    EXPECT_EQ(target.start, -1e30) << "a short read leaves the line as it was";
  }
  // An arc takes 112 bytes; the cut at 88 falls exactly before the y axis, which is an error only
  // while the flag asks for that axis.
  for (size_t cut : {size_t{0}, size_t{30}, size_t{88}, size_t{111}}) {
    CArc3d target;
    EXPECT_EQ(CauseOf(arcBytes.substr(0, cut), [&](CArchive& archive) { SerializeArc3d(archive, target, true); }),
              CArchiveException::endOfFile)
        << cut;
    EXPECT_EQ(target.radius, 0) << "a short read leaves the arc as it was";
  }
  // Without the y axis the arc needs 88 bytes only.
  CArc3d shortArc;
  EXPECT_EQ(CauseOf(arcBytes.substr(0, 88), [&](CArchive& archive) { SerializeArc3d(archive, shortArc, false); }),
            -1);
  // The end angle is the eleventh double, bytes 80 to 87, so this shows the read used the data to
  // its last byte.
  EXPECT_EQ(shortArc.endAngle, arc.endAngle);
}

INSTANTIATE_TEST_SUITE_P(SwitchOffAndOn, ArchiveForms, ::testing::Bool());

}  // namespace
}  // namespace mirova::serialization::testing
