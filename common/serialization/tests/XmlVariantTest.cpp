/*
 * Checks a variant that holds one of many kinds of value: its XML form, its numeric conversions,
 * its equality and its sharing of strings and objects. WriteText and ReadText carry a variant
 * through a whole document, with the type number and the value sitting directly on the root
 * element. Conversions and equality are driven by tables of cases, where the kind matters as much
 * as the value. The sharing tests follow reference counts step by step, so the order of their
 * statements is part of what they check.
 */
#include "common/serialization/xml/xml_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/shared_ustring.h"

namespace mirova {
namespace {

using geometry::CPoint3d;
using geometry::CTransform;
using geometry::CUnitVector3d;
using geometry::CVector3d;
using utils::mirova_ustring;

// Writes the variant as the root's content and reads it back from the text.
std::string WriteText(XmlVariant& variant) {
  std::ostringstream stream;
  std::unique_ptr<tinyxml_output> output(CreateXmlOutputToStream(&stream, u"doc", u"", u""));
  EXPECT_TRUE(variant.Write(*output));
  // The text below is complete only after the commit, as the output object is still alive when the
  // stream is read.
  EXPECT_TRUE(output->Commit());
  return stream.str();
}

bool ReadText(const std::string& text, XmlVariant& variant) {
  std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText(text.c_str()));
  EXPECT_TRUE(input->BeginElement(u"doc"));
  // The result is passed on unchecked because some callers expect the read to fail.
  return variant.Read(*input);
}

// The int32_t constructor makes a different kind, so a long has to be set explicitly; the equality
// test relies on the two being distinct.
XmlVariant Long(int32_t value) {
  XmlVariant v;
  v.SetLong(value);
  return v;
}

TEST(XmlVariantTest, EveryKindRoundTripsThroughXml) {
  CTransform moved;
  moved.SetTranslation(CPoint3d(1, 2, 3));
  // Includes values that a narrower or unsigned path would spoil: -128 is the lowest int8_t, and
  // -5000000000 does not fit in 32 bits. The string needs XML escaping and holds a character
  // outside ASCII.
  const XmlVariant values[] = {
      XmlVariant(true),
      XmlVariant(int8_t{-128}),
      XmlVariant(int16_t{-300}),
      XmlVariant(int32_t{-70000}),
      Long(123456),
      XmlVariant(0.1f),
      XmlVariant(0.1),
      XmlVariant(mirova_ustring(u"text <&> \u00e9")),
      XmlVariant(CPoint3d(1, 2, 3)),
      XmlVariant(CVector3d(-1, 0.5, 0)),
      XmlVariant(CUnitVector3d(0, 3, 4)),
      XmlVariant(moved),
      XmlVariant(utils::Time(1700000000)),
      XmlVariant(int64_t{-5000000000}),
  };
  for (const auto& value : values) {
    // Write needs a variant it may modify and the table is const, hence the copy.
    XmlVariant written(value);
    const std::string text = WriteText(written);
    XmlVariant read;
    EXPECT_TRUE(ReadText(text, read)) << text;
    EXPECT_EQ(read.GetKind(), value.GetKind()) << text;
    EXPECT_TRUE(read == value) << text;
  }
  // The documented forms.
  XmlVariant point(CPoint3d(1, 2, 3));
  const std::string text = WriteText(point);
  // The number of the kind is stored in the document, so renumbering the kinds would change the
  // meaning of files already written.
  EXPECT_NE(text.find("type=\"9\""), std::string::npos) << text;
  EXPECT_NE(text.find("point3d x=\"1\" y=\"2\" z=\"3\""), std::string::npos) << text;
  XmlVariant time(utils::Time(1700000000));
  EXPECT_NE(WriteText(time).find(">1700000000<"), std::string::npos);
}

TEST(XmlVariantTest, ReadingTypesOutOfRangeOrMissing) {
  struct Case {
    const char* text;
    bool result;
    XmlVariant::Kind kind;
  };
  // A type number outside the known range reads as empty and succeeds. A missing type, unreadable
  // text or a missing child element fails. Blanks before a number are accepted.
  const Case cases[] = {
      {"<doc type='16'>1</doc>", true, XmlVariant::kEmpty},
      {"<doc type='-1'>1</doc>", true, XmlVariant::kEmpty},
      {"<doc>1</doc>", false, XmlVariant::kEmpty},
      {"<doc type='4'>x</doc>", false, XmlVariant::kEmpty},
      {"<doc type='9'/>", false, XmlVariant::kEmpty},
      {"<doc type='0'/>", true, XmlVariant::kEmpty},
      {"<doc type='4'> 42</doc>", true, XmlVariant::kInt},
  };
  for (const auto& c : cases) {
    // Starts as a string, so ending up empty shows that Read drops the old value even when it
    // fails.
    XmlVariant v(mirova_ustring(u"old"));
    EXPECT_EQ(ReadText(c.text, v), c.result) << c.text;
    EXPECT_EQ(v.GetKind(), c.kind) << c.text;
  }
  XmlVariant unit;
  ASSERT_TRUE(ReadText(
      "<doc xmlns:t='http://vellomar.mirova.com/schemas/1.0/types' type='11'><t:unitVector3d x='0' y='0' z='2'/></doc>",
      unit));
  // The document holds length 2 along z; reading normalises it to 1.
  EXPECT_EQ(unit.GetUnitVector3d()->z, 1.0);
}

TEST(XmlVariantTest, Conversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    XmlVariant value;
    // The expected integers are all kept as int64_t so that one table can hold signed, unsigned
    // and 64-bit results.
    int64_t int32;  // AsInt32
    int64_t uint8;  // AsUInt8
    int64_t int64;  // AsInt64
    bool asBool;
    double asDouble;
  };
  // Fractions are cut towards zero and narrower results keep the low bits: -2.7 becomes -2, which
  // is 254 as a byte; 300 - 256 = 44; 0x100000005 leaves 5 in 32 bits. NaN gives the lowest
  // integer, whose low byte is 0, and counts as true. A bool, string or time yields 0 for every
  // numeric conversion here, even when the bool is true or the string reads "12".
  const Case cases[] = {
      {XmlVariant(-2.7), -2, 254, -2, true, -2.7},
      {XmlVariant(int32_t{300}), 300, 44, 300, true, 300},
      {Long(-5), -5, 251, -5, true, -5},
      {XmlVariant(int8_t{-1}), -1, 255, -1, true, -1},
      {XmlVariant(int16_t{-2}), -2, 254, -2, true, -2},
      {XmlVariant(int64_t{0x100000005}), 5, 5, 0x100000005, true, 4294967301.0},
      {XmlVariant(nan), std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int64_t>::min(), true, nan},
      {XmlVariant(true), 0, 0, 0, true, 0},
      {XmlVariant(false), 0, 0, 0, false, 0},
      {XmlVariant(mirova_ustring(u"12")), 0, 0, 0, false, 0},
      {XmlVariant(utils::Time(7)), 0, 0, 0, false, 0},
      {XmlVariant(), 0, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.GetKind());
    EXPECT_EQ(c.value.AsInt32(), c.int32);
    EXPECT_EQ(c.value.AsUInt8(), c.uint8);
    EXPECT_EQ(c.value.AsInt64(), c.int64);
    EXPECT_EQ(c.value.AsBool(), c.asBool);
    // NaN is unequal to itself, so it needs a check of its own.
    if (std::isnan(c.asDouble))
      EXPECT_TRUE(std::isnan(c.value.AsDouble()));
    else
      EXPECT_EQ(c.value.AsDouble(), c.asDouble);
  }
  // 64-bit values go nowhere near the 32-bit long forms.
  EXPECT_EQ(XmlVariant(int64_t{7}).AsLong(), 0);
  EXPECT_EQ(XmlVariant(int64_t{7}).AsULong(), 0u);
  // The float-to-unsigned paths truncate through 64 bits.
  EXPECT_EQ(XmlVariant(4294967295.0).AsUInt32(), 4294967295u);
  // 1.5e19 is above the int64_t maximum of about 9.2e18 but below 2^64, so a plain cast through a
  // signed type would not give it; -1 wraps round to all ones.
  EXPECT_EQ(XmlVariant(1.5e19).AsUInt64(), 15000000000000000000ull);
  EXPECT_EQ(XmlVariant(-1.0).AsUInt64(), 0xffffffffffffffffull);
}

TEST(XmlVariantTest, Equality) {
  struct Case {
    XmlVariant a;
    XmlVariant b;
    bool equal;
  };
  // Kinds must match before values are compared, so a time of 5 differs from the integer 5. Points
  // and vectors compare with a tolerance: 0.0005 apart is equal, and for points 0.002 is not. Two
  // empty variants are unequal, as are two NaNs.
  const Case cases[] = {
      {XmlVariant(), XmlVariant(), false},
      {XmlVariant(CPoint3d(0, 0, 0)), XmlVariant(CPoint3d(0.0005, 0, 0)), true},
      {XmlVariant(CPoint3d(0, 0, 0)), XmlVariant(CPoint3d(0.002, 0, 0)), false},
      {XmlVariant(CVector3d(1, 0, 0)), XmlVariant(CVector3d(1.0005, 0, 0)), true},
      {XmlVariant(int32_t{1}), Long(1), false},
      {XmlVariant(1.0), XmlVariant(1.0f), false},
      {XmlVariant(std::nan("")), XmlVariant(std::nan("")), false},
      {XmlVariant(mirova_ustring(u"a")), XmlVariant(mirova_ustring(u"a")), true},
      {XmlVariant(mirova_ustring(u"a")), XmlVariant(mirova_ustring(u"A")), false},
      {XmlVariant(utils::Time(5)), XmlVariant(int64_t{5}), false},
      {XmlVariant(utils::Time(5)), XmlVariant(utils::Time(5)), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.GetKind() << " " << c.b.GetKind();
}

TEST(XmlVariantTest, SharedStringsAndObjects) {
  auto* copy = new XmlVariant;
  {
    XmlVariant original(mirova_ustring(u"shared"));
    *copy = original;
    // Copying shares one string holder instead of duplicating the text, hence the count of 2. Once
    // the original is gone the holder lives on with a count of 1.
    EXPECT_EQ(copy->GetStringHolder(), original.GetStringHolder());
    EXPECT_EQ(original.GetStringHolder()->GetRefCount(), 2);
  }
  EXPECT_EQ(copy->GetString(), mirova_ustring(u"shared"));
  EXPECT_EQ(copy->GetStringHolder()->GetRefCount(), 1);
  EXPECT_TRUE(XmlVariant(int32_t{3}).GetString().empty());

  // The held object: one count per variant; setting it again or assigning
  // a variant to itself changes nothing.
  copy->AddRef();
  XmlVariant holder(static_cast<XMLSerializableObjectBase*>(copy));
  // One count is the test's own, taken above, and the other belongs to holder.
  EXPECT_EQ(copy->GetRefCount(), 2u);
  holder.Set(static_cast<XMLSerializableObjectBase*>(copy));
  XmlVariant& same = holder;
  holder = same;
  EXPECT_EQ(copy->GetRefCount(), 2u);
  {
    XmlVariant second(holder);
    EXPECT_EQ(copy->GetRefCount(), 3u);
    EXPECT_TRUE(second == holder);
  }
  // A null object turns the variant empty rather than into an object kind holding null, and gives
  // its count back: 2 falls to 1.
  holder.Set(static_cast<XMLSerializableObjectBase*>(nullptr));
  EXPECT_EQ(holder.GetKind(), XmlVariant::kEmpty);
  EXPECT_EQ(copy->GetRefCount(), 1u);
  copy->Release();  // the last count: deleted (the sanitiser build checks)
}

TEST(XmlVariantTest, ObjectsTravelAsTheirOwnElement) {
  XmlVariant inner(int32_t{42});
  inner.AddRef();  // stack object: never released to zero
  XmlVariant outer(static_cast<XMLSerializableObjectBase*>(&inner));
  const std::string text = WriteText(outer);
  EXPECT_NE(text.find("variant"), std::string::npos) << text;
  XmlVariant read;
  ASSERT_TRUE(ReadText(text, read)) << text;
  ASSERT_EQ(read.GetKind(), XmlVariant::kObject);
  // Borrowed: the object belongs to read and is valid only while read holds it.
  auto* readInner = dynamic_cast<XmlVariant*>(read.GetObject());
  ASSERT_NE(readInner, nullptr);
  EXPECT_EQ(readInner->AsInt32(), 42);
  // Gives back outer's count while inner is still alive. It falls from 2 to 1, so the stack object
  // is never deleted.
  outer.Set(int32_t{0});
}

}  // namespace
}  // namespace mirova
