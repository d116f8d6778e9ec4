/*
 * Pins the stored form of the plain values an archive handles: colours, masked integers, geometry
 * and GUIDs. Tests write a value with Store and compare the bytes with literals, with Doubles or
 * with Python's output, then read bytes back with Load. ArchiveDirections repeats the unit vector,
 * line, plane and transform checks with the round-trip switch off and on, because that switch
 * decides whether tiny deviations survive reading. Truncated input is checked through CauseOf.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "common/geometry/line3d.h"
#include "common/geometry/matrix3x3.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/color.h"
#include "common/utils/feature_switches.h"
#include "common/utils/guid.h"
#include "testsupport/TestSupport.h"

namespace mirova::serialization::testing {
namespace {

using mirova::geometry::CLine3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// Runs the test body once with the round-trip switch off and once with it on.
class ArchiveDirections : public ::testing::TestWithParam<bool> {
 protected:
  // The switches are shared state reached through static calls, so they are reset before the
  // parameter is applied; a setting left by another test would otherwise blur the two runs.
  void SetUp() override {
    FeatureSwitches::Reset();
    if (GetParam()) {
      FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
    }
  }
  // Without this the switch would stay on for tests that run later in the same process.
  void TearDown() override { FeatureSwitches::Reset(); }
  // True when slightly inexact stored values are expected back unchanged.
  bool exact() const { return GetParam(); }
};

TEST(ArchiveValueForms, ColourIsFourBytesRedFirst) {
  const CColor colour(255, 128, 0, 255);
  const std::string bytes = Store([&](CArchive& archive) { archive << colour; });
  EXPECT_EQ(bytes, std::string("\xFF\x80\x00\xFF", 4));
  CColor back;
  Load(bytes, [&](CArchive& archive) { archive >> back; });
  EXPECT_EQ(back.GetPacked(), colour.GetPacked());
}

TEST(ArchiveValueForms, MaskedValuesStoreOnlyTheirNonZeroBytes) {
  struct Case {
    uint64_t value;
    std::string bytes;
  };
  // The first byte is a mask: bit i is set when byte i, counted from the lowest, is not zero, and
  // those bytes follow in rising order. 0x0200000000000001 has bytes 0 and 7 set, so the mask is
  // 0x81, followed by 01 and 02. Zero needs the mask alone.
  const Case cases[] = {
      {0x0200000000000001, std::string("\x81\x01\x02", 3)},
      {0, std::string(1, '\0')},
      {0xFFFFFFFFFFFFFFFF, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9)},
      {0x0000000000340000, std::string("\x04\x34", 2)},
  };
  for (const Case& c : cases) {
    const std::string bytes = Store([&](CArchive& archive) { archive.WriteMaskedBytes(c.value); });
    EXPECT_EQ(bytes, c.bytes);
    // Starts at 1 so that the zero case shows the reader clearing the value, although no byte
    // follows the mask.
    uint64_t back = 1;
    Load(bytes, [&](CArchive& archive) { archive.ReadMaskedBytes(back); });
    EXPECT_EQ(back, c.value);
  }
}

TEST(ArchiveValueForms, PointsAndVectorsAreThreePlainDoubles) {
  // Exact comparison is right here: the doubles are stored bit for bit, so even 0.1 and 1e300 must
  // return unchanged.
  const CPoint3d point(1.5, -2.25, 1e300);
  const CVector3d vector(0.1, 0.2, -0.3);
  const std::string bytes = Store([&](CArchive& archive) { archive << point << vector; });
  EXPECT_EQ(bytes, Doubles({1.5, -2.25, 1e300, 0.1, 0.2, -0.3}));
  CPoint3d p;
  CVector3d v;
  Load(bytes, [&](CArchive& archive) { archive >> p >> v; });
  EXPECT_EQ(p.x, point.x);
  EXPECT_EQ(p.y, point.y);
  EXPECT_EQ(p.z, point.z);
  EXPECT_EQ(v.x, vector.x);
  EXPECT_EQ(v.y, vector.y);
  EXPECT_EQ(v.z, vector.z);
}

TEST_P(ArchiveDirections, UnitVectorsAreRenormalisedUnlessTheSwitchKeepsThem) {
  // Only a few units in the last place away from 1, yet still a different double, so exact
  // comparison can tell whether reading normalised it.
  const double nearOne = 1.0 + 1e-15;
  struct Case {
    double stored[3];
    double off[3];  // read with the switch off
    double on[3];   // read with the switch on
  };
  // A length of 2 is normalised whatever the switch says. Only the row with nearOne differs: the
  // switch keeps a direction that is already a unit vector within rounding, while without it the
  // length becomes exactly 1.
  const Case cases[] = {
      {{0, 0, 2}, {0, 0, 1}, {0, 0, 1}},
      {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
      {{0, 0, nearOne}, {0, 0, 1}, {0, 0, nearOne}},
      {{0, -2, 0}, {0, -1, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    const std::string bytes = Doubles({c.stored[0], c.stored[1], c.stored[2]});
    const double* expected = exact() ? c.on : c.off;
    CUnitVector3d direction;
    Load(bytes, [&](CArchive& archive) { archive >> direction; });
    EXPECT_EQ(direction.x, expected[0]) << c.stored[2];
    EXPECT_EQ(direction.y, expected[1]) << c.stored[2];
    EXPECT_EQ(direction.z, expected[2]) << c.stored[2];

    // A line has to treat its direction as a lone unit vector does, so the same bytes are reused
    // behind an origin of 7, 8, 9.
    CLine3d line;
    Load(Doubles({7, 8, 9}) + bytes, [&](CArchive& archive) { archive >> line; });
    EXPECT_EQ(line.origin.x, 7);
    EXPECT_EQ(line.origin.z, 9);
    EXPECT_EQ(line.direction.z, expected[2]) << c.stored[2];
  }
}

TEST(ArchiveValueForms, LinesArePointThenDirection) {
  const CLine3d line(CPoint3d(1, 2, 3), CUnitVector3d(0, 1, 0));
  const std::string bytes = Store([&](CArchive& archive) { archive << line; });
  EXPECT_EQ(bytes, Doubles({1, 2, 3, 0, 1, 0}));
}

TEST(ArchiveValueForms, MatricesAreNineDoublesInStorageOrder) {
  CMatrix3x3 matrix;
  for (int i = 0; i < 9; ++i) {
    // Nine different values, from -3 to 7, so that a transposed or shifted element would show.
    // Each is exact in binary.
    matrix.m[i] = i * 1.25 - 3;
  }
  const std::string bytes = Store([&](CArchive& archive) { archive << matrix; });
  const double* m = matrix.m;
  EXPECT_EQ(bytes, Doubles({m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]}));
  CMatrix3x3 back;
  Load(bytes, [&](CArchive& archive) { archive >> back; });
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(back.m[i], m[i]);
  }
}

TEST(ArchiveValueForms, ShortValuesRaiseEndOfFile) {
  // A point needs three doubles and the stream holds two.
  EXPECT_EQ(CauseOf(Doubles({1, 2}), [](CArchive& archive) {
              CPoint3d point;
              archive >> point;
            }),
            CArchiveException::endOfFile);
  // The mask 0x03 promises two bytes, but only one follows.
  EXPECT_EQ(CauseOf(std::string("\x03\x01", 2), [](CArchive& archive) {
              uint64_t value = 0;
              archive.ReadMaskedBytes(value);
            }),
            CArchiveException::endOfFile);
}

TEST_P(ArchiveDirections, PlanesAreRenormalisedUnlessTheSwitchKeepsThem) {
  const double nearOne = 1.0 + 1e-15;
  CPlane3d plane;
  // The offset is scaled along with the normal: dividing by the length 2 turns (0, 0, 2, 4) into
  // (0, 0, 1, 2), which is the same plane. This holds with the switch on as well.
  Load(Doubles({0, 0, 2, 4}), [&](CArchive& archive) { archive >> plane; });
  EXPECT_EQ(plane.c, 1.0);
  EXPECT_EQ(plane.d, 2.0);
  Load(Doubles({0, 0, nearOne, 3}), [&](CArchive& archive) { archive >> plane; });
  EXPECT_EQ(plane.c, exact() ? nearOne : 1.0);
  // The offset is compared only when the plane is kept as stored. Normalising divides 3 by nearOne
  // too, so the result need not be exactly 3.
  if (exact()) {
    EXPECT_EQ(plane.d, 3.0);
  }

  const std::string bytes = Store([&](CArchive& archive) { archive << CPlane3d(0, 1, 0, -5); });
  EXPECT_EQ(bytes, Doubles({0, 1, 0, -5}));
}

TEST_P(ArchiveDirections, TransformsAreThirteenDoublesRebuiltOnReading) {
  CTransform placed = CTransform::Rotation(CPoint3d(1, 2, 3), CVector3d(0, 0, 1), 0.5);
  // A scale other than 1 shows that the thirteenth double really carries it and that reading
  // restores it.
  placed.scale = 2.0;
  const std::string bytes = Store([&](CArchive& archive) { archive << placed; });
  const double* m = placed.m;
  EXPECT_EQ(bytes, Doubles({m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], placed.origin.x,
                            placed.origin.y, placed.origin.z, 2.0}));
  CTransform back;
  Load(bytes, [&](CArchive& archive) { archive >> back; });
  EXPECT_TRUE(back.IsEqual(placed));
  EXPECT_EQ(back.scale, 2.0);

  // A stored identity with a little noise: made exact unless the switch keeps it.
  CTransform noisy;
  // Nine matrix elements, then the origin 5, 6, 7, then the scale 1. The noise is in m[1] alone;
  // the origin has to survive whether or not the matrix is made exact.
  Load(Doubles({1, 1e-12, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7, 1}), [&](CArchive& archive) { archive >> noisy; });
  EXPECT_EQ(noisy.m[1], exact() ? 1e-12 : 0.0);
  EXPECT_EQ(noisy.origin.x, 5.0);
  EXPECT_EQ(noisy.origin.z, 7.0);
}

// Bool() supplies false and true. The naming function turns them into test name suffixes, which
// must be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(RoundTripSwitch, ArchiveDirections, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SwitchOn" : "SwitchOff";
                         });

}  // namespace
}  // namespace mirova::serialization::testing

namespace mirova::serialization::testing {
namespace {

// The stored GUID is the Windows layout, which Python's uuid gives as bytes_le.
TEST(ArchiveValueForms, GuidsAreTheirLittleEndianLayoutAsPythonsUuidGivesIt) {
  // Python serves as an independent reference. The fixed seed makes the random values repeat, and
  // each output line holds two words: the expected bytes in hex and the hyphenated text that is
  // parsed here.
  auto output = mirova::testing::RunPython(R"(
import random, uuid
random.seed(28)
for v in [0, (1 << 128) - 1] + [random.getrandbits(128) for _ in range(20)]:
    u = uuid.UUID(int=v)
    print(u.bytes_le.hex(), str(u))
)");
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  std::string le, text;
  int count = 0;
  while (lines >> le >> text) {
    SCOPED_TRACE(text);
    ++count;
    mirova::utils::Guid guid;
    ASSERT_TRUE(mirova::utils::Guid::ParseHyphenated(text, guid));
    const std::string bytes = Store([&](CArchive& archive) { archive << guid; });
    std::string hex;
    // High half of the byte first, in lower case, to match Python's hex().
    for (unsigned char byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    EXPECT_EQ(hex, le);
    mirova::utils::Guid back;
    Load(bytes, [&](CArchive& archive) { archive >> back; });
    EXPECT_EQ(back, guid);
  }
  // Two extreme values and twenty random ones. Without this check, empty or cut output would let
  // the loop pass having tested little or nothing.
  EXPECT_EQ(count, 22);
  // A GUID takes sixteen bytes, so fifteen are one too few.
  EXPECT_EQ(CauseOf(std::string(15, '\0'), [](CArchive& archive) {
              mirova::utils::Guid guid;
              archive >> guid;
            }),
            CArchiveException::endOfFile);
}

}  // namespace
}  // namespace mirova::serialization::testing
