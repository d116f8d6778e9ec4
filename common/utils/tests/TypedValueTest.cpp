/*
 * Covers a value type that holds one of many kinds, from numbers, colours and texts to geometry
 * and arrays, and converts between them on request. A conversion can be asked for in two ways: the
 * TryGet forms return false when they refuse, and the Get and As forms throw an error naming the
 * kind that was wanted. Larger contents live in reference-counted blocks shared by copies, so the
 * tests also check that releasing, reassigning or transforming one holder leaves the others
 * intact.
 */
#include "common/utils/typed_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace mirova::utils {
namespace {

using geometry::CPoint3d;
using geometry::CTransform;
using geometry::CUnitVector3d;
using geometry::CVector3d;

// The kind a getter reports when it refuses, or nothing when it accepts.
template <class F>
std::optional<int32_t> Refusal(F&& getter) {
  // Only the conversion error is turned into a result; any other exception escapes and fails the
  // test. The kind is the one asked for, not the one held: asking the text \"12\" for a byte
  // reports kByte.
  try {
    getter();
  } catch (const CConversionError& e) {
    return e.kind;
  }
  return std::nullopt;
}

const double kTypedValueNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TypedValueTest, NumericConversions) {
  struct Case {
    const char* name;
    CTypedValue value;
    int byte;      // -1: refused
    int int16;     // INT32_MIN: refused
    int32_t int32; // with int32Ok
    bool int32Ok;
    double asDouble;  // NaN: refused
    bool asBool;
    bool boolOk;
  };
  // Integers are narrowed by keeping their low bits: 300 - 256 is 44, and 70000 is 0x11170, so its
  // byte is 0x70 and its 16-bit part 0x1170, or 4464. Fractions are cut toward zero first, so -1.7
  // becomes -1 and, as a byte, 255. A double beyond the 32-bit range gives INT32_MIN. Texts are
  // not parsed as numbers, yet \"12\" counts as true.
  const Case cases[] = {
      {"int 300", CTypedValue(int32_t{300}), 44, 300, 300, true, 300, true, true},
      {"int 70000", CTypedValue(int32_t{70000}), 0x70, 4464, 70000, true, 70000, true, true},
      {"byte 200", CTypedValue(uint8_t{200}), 200, 200, 200, true, 200, true, true},
      {"int16 -2", CTypedValue(int16_t{-2}), 254, -2, -2, true, -2, true, true},
      {"double -1.7", CTypedValue(-1.7), 255, -1, -1, true, -1.7, true, true},
      {"float 2.9", CTypedValue(2.9f), 2, 2, 2, true, static_cast<double>(2.9f), true, true},
      {"length 2.5", CTypedValue::FromDouble(CTypedValue::kLength, 2.5), 2, 2, 2, true, 2.5, true, true},
      {"double 1e10", CTypedValue(1e10), 0, 0, INT32_MIN, true, 1e10, true, true},
      {"bool", CTypedValue(true), 1, 1, 1, true, 1, true, true},
      {"zero", CTypedValue(0.0), 0, 0, 0, true, 0, false, true},
      {"colour", CTypedValue(CColor(0x11223344u)), -1, INT32_MIN, 0x11223344, true, kTypedValueNaN, false, false},
      {"string", CTypedValue("12"), -1, INT32_MIN, 0, false, kTypedValueNaN, true, true},
      {"empty", CTypedValue(), -1, INT32_MIN, 0, false, kTypedValueNaN, false, false},
      {"point", CTypedValue(CPoint3d(1, 2, 3)), -1, INT32_MIN, 0, false, kTypedValueNaN, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.byte < 0) {
      EXPECT_EQ(Refusal([&] { c.value.GetByte(); }), CTypedValue::kByte);
    } else {
      EXPECT_EQ(c.value.GetByte(), c.byte);
    }
    // Starting from 9, which none of the rows expects, reveals whether the output was written.
    int16_t i16 = 9;
    EXPECT_EQ(c.value.TryGetInt16(i16), c.int16 != INT32_MIN);
    if (c.int16 != INT32_MIN) EXPECT_EQ(i16, c.int16);
    else EXPECT_EQ(Refusal([&] { c.value.GetInt16(); }), CTypedValue::kInt16);
    int32_t i32 = 9;
    EXPECT_EQ(c.value.TryGetInt(i32), c.int32Ok);
    EXPECT_EQ(i32, c.int32Ok ? c.int32 : 0) << "a refusing numeric TryGet still zeroes its output";
    if (std::isnan(c.asDouble)) {
      EXPECT_EQ(Refusal([&] { c.value.AsDouble(); }), CTypedValue::kDouble);
    } else {
      EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.asDouble);
    }
    if (c.boolOk) {
      EXPECT_EQ(c.value.AsBool(), c.asBool);
    } else {
      EXPECT_EQ(Refusal([&] { c.value.AsBool(); }), CTypedValue::kBool);
    }
  }
}

TEST(TypedValueTest, FloatRangeAndNaN) {
  float f = 1;
  EXPECT_FALSE(CTypedValue(1e39).TryGetFloat(f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(Refusal([] { CTypedValue(1e39).AsFloat(); }), CTypedValue::kFloat);
  EXPECT_EQ(Refusal([] { CTypedValue(kTypedValueNaN).AsFloat(); }), CTypedValue::kFloat);
  // This is the lowest finite float itself, so the lower bound is exclusive. On the upper side
  // 3.4e38 still fits, while 1e39 does not.
  EXPECT_EQ(Refusal([] { CTypedValue(-3.4028234663852886e38).AsFloat(); }), CTypedValue::kFloat);
  EXPECT_FLOAT_EQ(CTypedValue(3.4e38).AsFloat(), 3.4e38f);
  const CTypedValue nanFloat(std::numeric_limits<float>::quiet_NaN());
  // NaN is not equal to zero and therefore counts as true.
  EXPECT_TRUE(nanFloat.AsBool());
  EXPECT_FALSE(nanFloat.IsFinite());
  EXPECT_FALSE(CTypedValue::FromDouble(CTypedValue::kArea, INFINITY).IsFinite());
  // Values that are not numeric count as finite.
  EXPECT_TRUE(CTypedValue("x").IsFinite());
}

TEST(TypedValueTest, Colours) {
  CColor colour;
  const std::vector<CTypedValue> fractions = {CTypedValue(1.0), CTypedValue(0.5), CTypedValue(0.0)};
  ASSERT_TRUE(CTypedValue(fractions).TryGetColor(colour));
  // Floating-point parts are fractions of 255 with the rest cut off, so 0.5 is 127.5 and becomes
  // 127. With only three parts, alpha is 255.
  EXPECT_EQ(colour.GetPacked(), CColor(255, 127, 0, 255).GetPacked());
  const std::vector<CTypedValue> mixed = {CTypedValue(uint8_t{10}), CTypedValue(int32_t{300}),
                                          CTypedValue(int16_t{-4}), CTypedValue(-0.5f)};
  ASSERT_TRUE(CTypedValue(mixed).TryGetColor(colour));
  // Whole-number parts are taken as 0 to 255 directly and clamped, so 10 stays, 300 becomes 255
  // and -4 becomes 0. The fraction -0.5 is clamped to 0 as well, and each part is judged by its
  // own kind.
  EXPECT_EQ(colour.GetPacked(), CColor(10, 255, 0, 0).GetPacked());
  const std::vector<CTypedValue> five(5, CTypedValue(int32_t{1}));
  EXPECT_FALSE(CTypedValue(five).TryGetColor(colour));
  const std::vector<CTypedValue> lengths(3, CTypedValue::FromDouble(CTypedValue::kLength, 0.5));
  EXPECT_FALSE(CTypedValue(lengths).TryGetColor(colour)) << "measured kinds are not colour parts";
  // A single integer is read as the packed colour bits, so -1 sets all 32 of them. The raw getter
  // does not accept an integer at all.
  ASSERT_TRUE(CTypedValue(int32_t{-1}).TryGetColor(colour));
  EXPECT_EQ(colour.GetPacked(), 0xFFFFFFFFu);
  EXPECT_EQ(CTypedValue(CColor(0x01020304u)).GetColor().GetPacked(), 0x01020304u);
  EXPECT_FALSE(CTypedValue(int32_t{5}).TryGetRawColor(colour));
  EXPECT_EQ(Refusal([] { CTypedValue(2.0).GetColor(); }), CTypedValue::kColor);
}

TEST(TypedValueTest, StringRenderings) {
  struct Case {
    CTypedValue value;
    const char* text;  // null: refused
  };
  // Numbers are written in a short form, so the float 0.1 does not show the extra digits it gains
  // as a double. Wide text comes out as UTF-8.
  const Case cases[] = {
      {CTypedValue(int32_t{-12}), "-12"},
      {CTypedValue(uint8_t{255}), "255"},
      {CTypedValue::FromDouble(CTypedValue::kArea, 2.5), "2.5"},
      {CTypedValue(1e20), "1e+20"},
      {CTypedValue(0.1f), "0.1"},
      {CTypedValue(false), "false"},
      {CTypedValue(true), "true"},
      {CTypedValue(u"caf\u00E9"), "caf\xC3\xA9"},
      {CTypedValue(CPoint3d(1, 2, 3)), nullptr},
      {CTypedValue(CColor(1u)), nullptr},
      {CTypedValue(), nullptr},
  };
  for (const Case& c : cases) {
    mirova_ustring text(u"unchanged");
    const bool ok = c.value.TryGetString(text);
    if (c.text == nullptr) {
      EXPECT_FALSE(ok) << c.value.GetKind();
      // A refused text request leaves its output alone, unlike the numeric getters, which set
      // theirs to zero.
      EXPECT_EQ(text.ToUtf8(), "unchanged");
      EXPECT_EQ(Refusal([&] { c.value.GetString(); }), CTypedValue::kString);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(text.ToUtf8(), c.text);
    }
  }
  // ctime's text of the local time: 24 characters and a line feed.
  const std::string time = CTypedValue(Time(0)).GetString().ToUtf8();
  EXPECT_EQ(time.size(), 25u);
  EXPECT_EQ(time.back(), '\n');
}

TEST(TypedValueTest, SharingCopiesNoData) {
  CTypedValue first(u"a shared text");
  {
    CTypedValue copy(first);
    CTypedValue assigned;
    assigned = copy;
    CTypedValue::ArrayBlock* none = nullptr;
    EXPECT_EQ(Refusal([&] { none = copy.GetArray(); }), CTypedValue::kArray);
    EXPECT_EQ(copy.GetString().ToUtf8(), "a shared text");
    // Gives up this holder's reference only; the other holders keep the text.
    copy.Release();
    EXPECT_TRUE(copy.IsEmpty());
    copy.Release();  // a released value releases again safely
  }
  EXPECT_EQ(first.GetString().ToUtf8(), "a shared text");
  CTypedValue& same = first;
  // By now the other holders are gone and this is the last reference. Assigning a value to itself
  // must not release the block before taking it again, or the text would be freed.
  first = same;
  EXPECT_EQ(first.GetString().ToUtf8(), "a shared text");

  // An array shares its elements' blocks; assigning an element of an array
  // over the array itself keeps the element alive.
  CTypedValue array(std::vector<CTypedValue>{first, CTypedValue(int32_t{2})});
  CTypedValue::ArrayBlock* block = array.GetArray();
  // GetArray adds a reference for the caller, so the count is the array's own plus this one, and
  // the caller has to call Release.
  EXPECT_EQ(block->GetRefCount(), 2);
  const CTypedValue& element = block->GetData()[0];
  // The element lives inside the block that this assignment lets go of. The text has to be shared
  // before the old array is dropped, and it must outlast the block released on the next line.
  array = element;
  block->Release();
  EXPECT_EQ(array.GetString().ToUtf8(), "a shared text");
}

TEST(TypedValueTest, Geometry) {
  CPoint3d point;
  CVector3d vector;
  CUnitVector3d unit;
  CTransform transform;
  const CTypedValue p(CPoint3d(1, 2, 3));
  ASSERT_TRUE(p.TryGetPoint(point));
  EXPECT_EQ(point.x + point.y + point.z, 6);
  EXPECT_FALSE(p.TryGetVector(vector));
  ASSERT_TRUE(CTypedValue(CVector3d(0, 3, 4)).TryGetVector(vector));
  EXPECT_EQ(vector.z, 4);
  // The vector is brought to unit length when it is stored, so a length of 2 reads back as 1.
  ASSERT_TRUE(CTypedValue(CUnitVector3d(0, 0, 2)).TryGetUnitVector(unit));
  EXPECT_DOUBLE_EQ(unit.z, 1);
  double matrix[16];
  CTransform original;
  original.GetColumnMajor(matrix);
  matrix[12] = 5;  // a translation in x
  original.SetColumnMajor(matrix);
  ASSERT_TRUE(CTypedValue(original).TryGetTransform(transform));
  double back[16];
  transform.GetColumnMajor(back);
  EXPECT_EQ(back[12], 5);

  EXPECT_TRUE(p.IsGeometric());
  // The search goes down through nested arrays: a point two levels deep makes the outer array
  // geometric.
  const CTypedValue nested(std::vector<CTypedValue>{CTypedValue(std::vector<CTypedValue>{p})});
  EXPECT_TRUE(nested.IsGeometric());
  EXPECT_FALSE(CTypedValue(std::vector<CTypedValue>{CTypedValue(1.0)}).IsGeometric());
  EXPECT_FALSE(CTypedValue(1.0).IsGeometric());
  EXPECT_STREQ(CTypedValue::GetTagName(CTypedValue::kUnitVector), "TypedValueUnitVector");
  EXPECT_EQ(CTypedValue::GetTagName(1), nullptr);
}

// Scale 2, then a move by (10, 0, 0): vectors scale but do not move, unit
// vectors come back unit length, a stored transform applies before the given one.
TEST(TypedValueTest, TransformActsByKindAndCopiesArraysBeforeChangingThem) {
  // The right-hand factor applies first: (1, 2, 3) is scaled to (2, 4, 6) and then moved to (12,
  // 4, 6).
  const CTransform move = CTransform::Translation(CVector3d(10, 0, 0)) * CTransform::Scaling(2, 2, 2);
  CPoint3d point;
  CVector3d vector;
  CUnitVector3d unit;

  CTypedValue p(CPoint3d(1, 2, 3));
  EXPECT_TRUE(p.Transform(move));
  ASSERT_TRUE(p.TryGetPoint(point));
  EXPECT_EQ(point, CPoint3d(12, 4, 6));

  CTypedValue u(CUnitVector3d(0, 0, 1));
  EXPECT_TRUE(u.Transform(move));
  ASSERT_TRUE(u.TryGetUnitVector(unit));
  EXPECT_DOUBLE_EQ(unit.z, 1);

  CTypedValue t(CTransform::Translation(CVector3d(0, 1, 0)));
  EXPECT_TRUE(t.Transform(move));
  CTransform composed;
  ASSERT_TRUE(t.TryGetTransform(composed));
  // The origin goes through the stored move to (0, 1, 0), is scaled to (0, 2, 0), and is then
  // shifted by 10 in x.
  EXPECT_EQ(composed.TransformPoint(CPoint3d(0, 0, 0)), CPoint3d(10, 2, 0));

  CTypedValue text("abc"), number(1.5), empty;
  // The result tells whether there was anything to transform; values without geometry return false
  // and stay as they were.
  EXPECT_FALSE(text.Transform(move));
  EXPECT_FALSE(number.Transform(move));
  EXPECT_FALSE(empty.Transform(move));
  EXPECT_EQ(text.GetString(), mirova_ustring("abc"));

  CTypedValue array(std::vector<CTypedValue>{CTypedValue(CVector3d(1, 0, 0)), CTypedValue(CVector3d(0, 1, 0))});
  const CTypedValue otherHolder = array;  // shares the array block
  EXPECT_TRUE(array.Transform(move));
  CTypedValue::ArrayBlock* changed = array.GetArray();
  CTypedValue::ArrayBlock* kept = otherHolder.GetArray();
  // Changing a shared array gives the changed holder a block of its own. The other holder must
  // keep its old block, where the second vector is still (0, 1, 0) and not (0, 2, 0).
  EXPECT_NE(changed, kept);
  ASSERT_TRUE(changed->GetData()[1].TryGetVector(vector));
  EXPECT_EQ(vector, CVector3d(0, 2, 0));
  ASSERT_TRUE(kept->GetData()[1].TryGetVector(vector));
  EXPECT_EQ(vector, CVector3d(0, 1, 0));
  // Each GetArray call above took its own reference, and both have to be given back.
  changed->Release();
  kept->Release();

  CTypedValue noGeometry(std::vector<CTypedValue>{CTypedValue(1.0)});
  EXPECT_FALSE(noGeometry.Transform(move));
}

}  // namespace
}  // namespace mirova::utils
