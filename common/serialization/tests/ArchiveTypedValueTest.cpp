/*
 * Checks the byte form of CTypedValue in an archive, both writing and reading. Store returns the
 * bytes a lambda writes, Load runs a lambda over given bytes, and CauseOf returns the cause of the
 * exception that reading raises. Scalar payloads are compared with literal bytes, so a change made
 * alike to writer and reader still fails. Other tests feed in crafted streams with bad counts,
 * deep nesting or unknown kinds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/typed_value.h"

namespace mirova::serialization::testing {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::Time;

CTypedValue RoundTrip(const CTypedValue& value) {
  CTypedValue back;
  Load(Store([&](CArchive& archive) { archive << value; }), [&](CArchive& archive) { archive >> back; });
  return back;
}

TEST(ArchiveTypedValue, ScalarKindsHaveTheirFixedPayloads) {
  float nanWithBits;
  // A NaN with payload bits. It is built with memcpy because the exact pattern has to reach the
  // stream, as 45 23 C1 7F.
  const uint32_t bits = 0x7FC12345;
  std::memcpy(&nanWithBits, &bits, 4);
  struct Case {
    CTypedValue value;
    std::string bytes;
  };
  // One kind byte, then the payload, low byte first: 300 is 0x012C and gives 2C 01 00 00. Lengths
  // are passed because the strings hold zero bytes. The text literal is split before its first
  // letter, since a hex escape would otherwise take in the "a" as another digit.
  const Case cases[] = {
      {CTypedValue(uint8_t{200}), std::string("\x02\xC8", 2)},
      {CTypedValue(int16_t{-2}), std::string("\x03\xFE\xFF", 3)},
      {CTypedValue(int32_t{300}), std::string("\x04\x2C\x01\x00\x00", 5)},
      {CTypedValue(nanWithBits), std::string("\x05\x45\x23\xC1\x7F", 5)},
      {CTypedValue(true), std::string("\x07\x01", 2)},
      {CTypedValue(CColor(255, 128, 0, 255)), std::string("\x08\xFF\x80\x00\xFF", 5)},
      {CTypedValue(Time(-5)), std::string("\x09\xFB\xFF\xFF\xFF", 5)},
      {CTypedValue::FromDouble(CTypedValue::kArea, 2.5), std::string("\x0D\x00\x00\x00\x00\x00\x00\x04\x40", 9)},
      {CTypedValue(u"ab"), std::string("\x0A\xFF\xFE\xFF\x02" "a\0b\0", 9)},
      {CTypedValue(), std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    const std::string bytes = Store([&](CArchive& archive) { archive << c.value; });
    EXPECT_EQ(bytes, c.bytes) << c.value.GetKind();
    CTypedValue back;
    Load(bytes, [&](CArchive& archive) { archive >> back; });
    EXPECT_EQ(back.GetKind(), c.value.GetKind());
    // Storing again compares the payload without a getter for each kind, and works for the NaN,
    // which is not equal to itself.
    EXPECT_EQ(Store([&](CArchive& archive) { archive << back; }), bytes) << c.value.GetKind();
  }
}

TEST(ArchiveTypedValue, ArraysNestAndAnEmptyArrayReadsAsEmpty) {
  // The only point sits in the nested array, yet the outer array has to report itself as
  // geometric.
  const CTypedValue inner(std::vector<CTypedValue>{CTypedValue(CPoint3d(1, 2, 3)), CTypedValue(u"x")});
  const CTypedValue outer(std::vector<CTypedValue>{CTypedValue(int32_t{7}), inner});
  const CTypedValue back = RoundTrip(outer);
  ASSERT_EQ(back.GetKind(), CTypedValue::kArray);
  EXPECT_TRUE(back.IsGeometric());
  EXPECT_EQ(Store([&](CArchive& archive) { archive << back; }),
            Store([&](CArchive& archive) { archive << outer; }));

  EXPECT_EQ(RoundTrip(CTypedValue(std::vector<CTypedValue>{})).GetKind(), CTypedValue::kEmpty);
  // Starts as an integer so that an empty result proves the load replaced it. The count in the
  // stream is -1.
  CTypedValue negative = CTypedValue(int32_t{1});
  Load(std::string("\x0B\xFF\xFF\xFF\xFF", 5), [&](CArchive& archive) { archive >> negative; });
  EXPECT_EQ(negative.GetKind(), CTypedValue::kEmpty);
}

TEST(ArchiveTypedValue, DamagedCountsAndDepthsRaiseArchiveExceptions) {
  CTypedValue value;
  // A count of two billion elements in a six-byte stream.
  EXPECT_EQ(CauseOf(std::string("\x0B\xFF\xFF\xFF\x7F\x02", 6), [&](CArchive& archive) { archive >> value; }),
            CArchiveException::endOfFile);
  // Arrays of arrays deeper than any model keeps.
  std::string deep;
  for (int i = 0; i < 100; ++i) {
    deep += std::string("\x0B\x01\x00\x00\x00", 5);
  }
  // The innermost value is complete, so the stream does not run short: the depth of 100 alone
  // causes the exception, hence a cause other than endOfFile.
  deep += std::string(1, '\0');
  EXPECT_EQ(CauseOf(deep, [&](CArchive& archive) { archive >> value; }), CArchiveException::genericException);
}

// Kinds outside the table carry no payload and read as empty values, which
// every form can store; the archive counts them (an empty value is not one).
TEST(ArchiveTypedValue, UnknownKindsCarryNoPayloadAndReadAsEmpty) {
  // Kind 0x15 is unknown, then 04 2A 00 00 00 is the integer 42. Of the last three bytes, 01 and
  // FF are unknown and 00 is a true empty value, so the count ends at 3.
  CTypedValue value;
  Load(std::string("\x15\x04\x2A\x00\x00\x00\x01\x00\xFF", 9), [&](CArchive& archive) {
    archive >> value;
    EXPECT_EQ(value.GetKind(), CTypedValue::kEmpty);
    archive >> value;  // the next byte is the next value
    EXPECT_EQ(value.GetKind(), CTypedValue::kInt32);
    EXPECT_EQ(value.GetInt(), 42);
    for (int i = 0; i < 3; ++i) {
      archive >> value;
      EXPECT_EQ(value.GetKind(), CTypedValue::kEmpty);
    }
    EXPECT_EQ(archive.GetUnknownTypedValueCount(), 3u);
  });
}

TEST(ArchiveTypedValue, GeometricKindsRoundTrip) {
  CPoint3d point;
  ASSERT_TRUE(RoundTrip(CTypedValue(CPoint3d(1, -2, 3))).TryGetPoint(point));
  EXPECT_EQ(point.x, 1);
  EXPECT_EQ(point.y, -2);
  EXPECT_EQ(point.z, 3);

  CUnitVector3d direction(1, 0, 0);
  ASSERT_TRUE(RoundTrip(CTypedValue(CUnitVector3d(0, 3, 0))).TryGetUnitVector(direction));
  EXPECT_EQ(direction.x, 0);
  EXPECT_EQ(direction.y, 1);

  const CTransform placed =
      CTransform::Rotation(CPoint3d(1, 2, 3), mirova::geometry::CVector3d(0, 1, 0), 0.25);
  const std::string bytes = Store([&](CArchive& archive) { archive << CTypedValue(placed); });
  // One kind byte and thirteen doubles, 105 bytes in all.
  EXPECT_EQ(bytes.size(), 1 + 13 * 8u);
  CTypedValue value;
  Load(bytes, [&](CArchive& archive) { archive >> value; });
  CTransform back;
  ASSERT_TRUE(value.TryGetTransform(back));
  EXPECT_TRUE(back.IsEqual(placed));
}

}  // namespace
}  // namespace mirova::serialization::testing
