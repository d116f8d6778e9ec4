/*
 * Checks how points, transforms, dates, GUIDs, float pairs, units formats and bracketed texts are
 * turned into XML and back. Most tests write values through RoundTrip, look at the exact text,
 * then read the values from a reader already inside the root. Malformed or incomplete input comes
 * from hand-written documents given to XmlValueEncodingsParse. The readers differ in what they do
 * with partial data: some keep what they could read, others leave the target untouched, and the
 * tests pin down which. The date tests also depend on the process's time zone, which they set
 * through TZ followed by tzset.
 */
#include "common/serialization/xml/xml_value_encodings.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "testsupport/TestSupport.h"

namespace mirova {
namespace {

using geometry::CPoint3d;
using geometry::CTransform;
using geometry::CUnitVector3d;
using geometry::CVector3d;
using utils::mirova_ustring;
using utils::Time;

// Writes under a bare root and hands back a reader of the result, entered at the root.
template <class Write>
std::unique_ptr<tinyxml_input> RoundTrip(Write write, std::string* text = nullptr) {
  std::ostringstream stream;
  {
    std::unique_ptr<tinyxml_output> output(CreateXmlOutputToStream(&stream, u"doc", u"", u""));
    write(*output);
    // Must come before the stream is read below; the text is only taken once the output is
    // committed and destroyed.
    EXPECT_TRUE(output->Commit());
  }
  if (text != nullptr) *text = stream.str();
  // The string behind c_str() is gone after this statement, while the reader is used long after
  // it, so the reader must not depend on that buffer.
  std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText(stream.str().c_str()));
  EXPECT_TRUE(input->BeginElement(u"doc"));
  return input;
}

std::unique_ptr<tinyxml_input> XmlValueEncodingsParse(const std::string& text) {
  std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText(text.c_str()));
  EXPECT_TRUE(input->BeginElement(u"doc"));
  return input;
}

TEST(XmlValueEncodings, PointsAndVectors) {
  std::string text;
  auto input = RoundTrip(
      [](IXMLOutput& out) {
        WriteXmlPoint3d(out, u"p", CPoint3d(1, 0.5, -2));
        WriteXmlPoint3d(out, u"v", CVector3d(0.1, 0, 3));
        WriteXmlPoint2d(out, u"q", geometry::CPoint2d(0.25, 1e-300));
        WriteXmlPoint2f(out, u"f", XmlFloatPair(0.1f, -3.0f));
      },
      &text);
  EXPECT_NE(text.find("<p x=\"1\" y=\"0.5\" z=\"-2\" />"), std::string::npos) << text;
  // Doubles are written with 17 significant digits, enough to restore the exact value; that is why
  // the checks below use exact equality even for 0.1.
  EXPECT_NE(text.find("<v x=\"0.10000000000000001\" y=\"0\" z=\"3\" />"), std::string::npos) << text;
  // Floats are written with fewer digits: widened to double, 0.1f would show as
  // 0.10000000149011612.
  EXPECT_NE(text.find("<f x=\"0.1\" y=\"-3\" />"), std::string::npos) << text;

  CPoint3d p;
  EXPECT_TRUE(ReadXmlPoint3d(*input, u"p", p));
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 0.5);
  EXPECT_EQ(p.z, -2);
  CVector3d v;
  EXPECT_TRUE(ReadXmlPoint3d(*input, u"v", v));
  EXPECT_EQ(v.x, 0.1);
  geometry::CPoint2d q;
  EXPECT_TRUE(ReadXmlPoint2d(*input, u"q", q));
  EXPECT_EQ(q.y, 1e-300);
  XmlFloatPair f;
  EXPECT_TRUE(ReadXmlPoint2f(*input, u"f", f));
  EXPECT_EQ(f, XmlFloatPair(0.1f, -3.0f));
  EXPECT_FALSE(ReadXmlPoint3d(*input, u"missing", p));

  // A missing or unreadable coordinate keeps its value.
  auto partial = XmlValueEncodingsParse("<doc><p x='4' y='zz'/><u x='3' y='0' z='4'/></doc>");
  // Here y is unreadable and z is absent, yet the read reports true: (7, 8, 9) becomes (4, 8, 9).
  // Only a missing element gives false.
  CPoint3d kept(7, 8, 9);
  EXPECT_TRUE(ReadXmlPoint3d(*partial, u"p", kept));
  EXPECT_EQ(kept.x, 4);
  EXPECT_EQ(kept.y, 8);
  EXPECT_EQ(kept.z, 9);
  // Reading a unit vector normalises it: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  CUnitVector3d unit;
  EXPECT_TRUE(ReadXmlUnitVector3d(*partial, u"u", unit));
  EXPECT_DOUBLE_EQ(unit.x, 0.6);
  EXPECT_DOUBLE_EQ(unit.y, 0);
  EXPECT_DOUBLE_EQ(unit.z, 0.8);
}

TEST(XmlValueEncodings, TransformsAsSixteenEntries) {
  std::string text;
  double entries[16];
  // Entries run 0.1, 0.2 and so on up to 1.5, with the last set to 1. Entries mirrored across the
  // diagonal differ, so a transposed write or read would show.
  for (int i = 0; i < 16; ++i) entries[i] = i == 15 ? 1.0 : 0.1 * (i + 1);
  const CTransform skewed(entries);
  auto input = RoundTrip(
      [&](IXMLOutput& out) {
        WriteXmlTransform(out, u"identity", CTransform());
        WriteXmlTransform(out, u"t", skewed);
      },
      &text);
  EXPECT_NE(text.find("<identity m0=\"1\" m1=\"0\" m2=\"0\" m3=\"0\" m4=\"0\" m5=\"1\" m6=\"0\" m7=\"0\" m8=\"0\" "
                      "m9=\"0\" m10=\"1\" m11=\"0\" m12=\"0\" m13=\"0\" m14=\"0\" m15=\"1\" />"),
            std::string::npos)
      << text;
  CTransform read;
  EXPECT_TRUE(ReadXmlTransform(*input, u"t", read));
  double back[16];
  // Both sides are fetched through GetColumnMajor, so the comparison is exact and does not depend
  // on how the constructor orders its input.
  read.GetColumnMajor(back);
  double expected[16];
  skewed.GetColumnMajor(expected);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], expected[i]) << i;

  // One entry short: false, and the transform stays as it was.
  auto partial = XmlValueEncodingsParse(
      "<doc><t m0='2' m1='0' m2='0' m3='0' m4='0' m5='2' m6='0' m7='0' m8='0' m9='0' m10='2' m11='0' m12='0' "
      "m13='0' m14='0'/></doc>");
  // The document lacks m15 but has 2 at m0, m5 and m10, so copying entries as they are read would
  // leave a changed matrix. Unlike points, a transform is all or nothing.
  CTransform unchanged;
  EXPECT_FALSE(ReadXmlTransform(*partial, u"t", unchanged));
  EXPECT_TRUE(unchanged.IsEqual(CTransform()));
  EXPECT_FALSE(ReadXmlTransform(*partial, u"missing", unchanged));
}

TEST(XmlValueEncodings, DatesRoundTripUnderSeveralTimeZones) {
  // Kolkata and Chatham have offsets that are not whole hours, so an error in handling minutes
  // shows up there.
  const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"};
  for (const char* zone : zones) {
    testing::ScopedEnvironment tz("TZ", zone);
    // The C library takes in a changed TZ only for certain when tzset is called; without it,
    // conversions could still use the previous zone.
    tzset();
    // 09:05:03 local time on 2 March 2020, and a summer date.
    const Time march = utils::MakeTime(2020, 2, 2, 9, 5, 3, -1);
    // Months count from zero here: 6 is July, as 2 is March above.
    const Time july = utils::MakeTime(2021, 6, 15, 23, 59, 59, -1);
    EXPECT_EQ(FormatXmlDateTime(march, false), u"2020-03-02T09:05:03") << zone;
    // The expected UTC text is built from the broken-down fields because it differs by zone:
    // 09:05:03 in Berlin in March is 08:05:03Z, in New York 14:05:03Z.
    std::tm utcFields{};
    ASSERT_NE(utils::GetUtcTimeParts(march, &utcFields), nullptr);
    char expectedUtc[96];
    // std::tm counts years from 1900 and months from zero, hence the two additions.
    std::snprintf(expectedUtc, sizeof(expectedUtc), "%04d-%02d-%02dT%02d:%02d:%02dZ", utcFields.tm_year + 1900,
                  utcFields.tm_mon + 1, utcFields.tm_mday, utcFields.tm_hour, utcFields.tm_min, utcFields.tm_sec);
    EXPECT_EQ(FormatXmlDateTime(march, true), mirova_ustring(expectedUtc)) << zone;

    // Covers attribute and element, each once in local time and once in UTC, with the March and
    // July dates swapped between them so that winter and summer offsets both occur.
    auto input = RoundTrip([&](IXMLOutput& out) {
      WriteXmlDateAttribute(out, u"local", march, false);
      WriteXmlDateAttribute(out, u"utc", july, true);
      WriteXmlDateElement(out, u"e", july, false);
      WriteXmlDateElement(out, u"z", march, true);
    });
    Time read;
    EXPECT_TRUE(ReadXmlDateAttribute(*input, u"local", read));
    EXPECT_EQ(read, march) << zone;
    EXPECT_TRUE(ReadXmlDateAttribute(*input, u"utc", read));
    EXPECT_EQ(read, july) << zone;
    EXPECT_TRUE(ReadXmlDateElement(*input, u"e", read));
    EXPECT_EQ(read, july) << zone;
    EXPECT_TRUE(ReadXmlDateElement(*input, u"z", read));
    EXPECT_EQ(read, march) << zone;

    // The same fields with and without "Z" differ by the zone's offset then.
    Time local, utc;
    ASSERT_TRUE(ParseXmlDateTime(u"2020-03-02T09:05:03", local));
    ASSERT_TRUE(ParseXmlDateTime(u"2020-03-02T09:05:03Z", utc));
    std::tm localFields{};
    ASSERT_NE(utils::GetLocalTimeParts(local, &localFields), nullptr);
    // Berlin in March is an hour ahead of UTC, so the text with "Z" names a moment 3600 seconds
    // later than the same fields read as local time; tm_gmtoff is 3600 as well.
    EXPECT_EQ(utc.GetSeconds() - local.GetSeconds(), localFields.tm_gmtoff) << zone;
  }
  // The last zone's ScopedEnvironment ended with the loop, so this makes the C library look at TZ
  // again instead of keeping that zone.
  tzset();
}

TEST(XmlValueEncodings, DateTextsNeedEveryFieldInRange) {
  // With UTC as the local zone, texts with and without "Z" give the same count, so one expected
  // number serves both.
  testing::ScopedEnvironment tz("TZ", "UTC");
  tzset();
  struct Case {
    const char16_t* text;
    bool parses;
    int64_t seconds;
  };
  // A date alone means midnight: 1583107200. Adding 09:05:03, which is 32703 seconds, gives
  // 1583139903, and a fraction of a second is dropped. Days are checked against the month and leap
  // year, so 29 February passes in 2020 and fails in 2021. Numeric offsets such as +01:00 are
  // refused, and so are moments before 1970.
  const Case cases[] = {
      {u"2020-03-02", true, 1583107200},
      {u"2020-03-02T09:05:03", true, 1583139903},
      {u"2020-03-02T09:05:03Z", true, 1583139903},
      {u"2020-03-02T09:05:03.125Z", true, 1583139903},
      {u"2020-02-29T00:00:00", true, 1582934400},
      {u"", false, 0},
      {u"2020", false, 0},
      {u"2020-03", false, 0},
      {u"2020-03-02T09:05", false, 0},
      {u"2020-03-02T", false, 0},
      {u"2020-13-02", false, 0},
      {u"2020-00-02", false, 0},
      {u"2021-02-29", false, 0},
      {u"2020-04-31", false, 0},
      {u"2020-03-02T24:00:00", false, 0},
      {u"2020-03-02T09:60:00", false, 0},
      {u"2020-03-02T09:05:60", false, 0},
      {u"2020-03-02T09:05:03+01:00", false, 0},
      {u"2020-03-02 09:05:03", false, 0},
      {u"garbage", false, 0},
      {u" 999-01-01T00:00:00", false, 0},  // a padded year before the clock's range
      {u"1969-12-31T23:59:59Z", false, 0},
  };
  for (const Case& c : cases) {
    // No accepted text yields -5, as times before 1970 are refused, so finding it afterwards
    // proves that a failed parse left the target alone.
    Time time(-5);
    EXPECT_EQ(ParseXmlDateTime(c.text, time), c.parses) << mirova_ustring(c.text).ToUtf8();
    EXPECT_EQ(time.GetSeconds(), c.parses ? c.seconds : -5) << mirova_ustring(c.text).ToUtf8();
  }
  tzset();
}

TEST(XmlValueEncodings, GuidsAsText) {
  utils::Guid guid;
  ASSERT_TRUE(utils::Guid::Parse("0a1b2c3d-0001-00ff-8899-aabbccddeeff", guid));
  std::string text;
  auto input = RoundTrip(
      [&](IXMLOutput& out) {
        WriteXmlGuidAttribute(out, u"id", guid);
        WriteXmlGuidElement(out, u"g", guid);
        // Written as plain elements so that the GUID reader meets text that is no GUID, and then
        // no text at all.
        out.WriteElement(u"bad", u"not a guid");
        out.WriteElement(u"empty", u"");
      },
      &text);
  // No child element is open when the attribute is written, so it lands on the root.
  EXPECT_NE(text.find("<doc id=\"0a1b2c3d-0001-00ff-8899-aabbccddeeff\">"), std::string::npos) << text;
  utils::Guid read;
  EXPECT_TRUE(ReadXmlGuidAttribute(*input, u"id", read));
  EXPECT_EQ(read, guid);
  // Cleared so that the value left from the attribute cannot satisfy the next comparison.
  read = utils::Guid();
  EXPECT_TRUE(ReadXmlGuidElement(*input, u"g", read));
  EXPECT_EQ(read, guid);
  EXPECT_FALSE(ReadXmlGuidElement(*input, u"bad", read));
  EXPECT_FALSE(ReadXmlGuidElement(*input, u"empty", read));
  EXPECT_FALSE(ReadXmlGuidAttribute(*input, u"missing", read));
}

TEST(XmlValueEncodings, FloatPairLists) {
  std::string text;
  auto input = RoundTrip(
      [](IXMLOutput& out) {
        WriteXmlPoint2fList(out, u"l", {{1, 2}, {3.5f, 4}});
        WriteXmlPoint2fList(out, u"none", {});
        // Only the text of this list is checked: seven significant digits for a third, and the
        // sign of minus zero kept.
        WriteXmlPoint2fList(out, u"digits", {{1.0f / 3.0f, -0.0f}});
      },
      &text);
  EXPECT_NE(text.find("<l>1,2,3.5,4</l>"), std::string::npos) << text;
  EXPECT_NE(text.find("<digits>0.3333333,-0</digits>"), std::string::npos) << text;
  std::vector<XmlFloatPair> pairs;
  EXPECT_TRUE(ReadXmlPoint2fList(*input, u"l", pairs));
  EXPECT_EQ(pairs, (std::vector<XmlFloatPair>{{1, 2}, {3.5f, 4}}));
  pairs.clear();
  // An empty list still writes its element, so reading it succeeds with no pairs; the result tells
  // "empty" from "malformed".
  EXPECT_TRUE(ReadXmlPoint2fList(*input, u"none", pairs));
  EXPECT_TRUE(pairs.empty());

  struct Case {
    const char* text;
    bool result;
    std::vector<XmlFloatPair> pairs;
  };
  // An unreadable number counts as 0 and the reading goes on, so "1,x,3,4" gives (1, 0) and (3, 4)
  // and succeeds. A number left without a partner makes the result false, but whole pairs before
  // it are kept: "1,2,3" still yields (1, 2).
  const Case cases[] = {
      {"1,2,3", false, {{1, 2}}},
      {"1,x,3,4", true, {{1, 0}, {3, 4}}},
      {"x,1", true, {{0, 0}}},
      {"5", false, {}},
  };
  for (const Case& c : cases) {
    auto parsed = XmlValueEncodingsParse(std::string("<doc><l>") + c.text + "</l></doc>");
    std::vector<XmlFloatPair> read;
    EXPECT_EQ(ReadXmlPoint2fList(*parsed, u"l", read), c.result) << c.text;
    EXPECT_EQ(read, c.pairs) << c.text;
  }
}

// UnitsInfo asks its subclass for the highest precision allowed; 6 here makes the cap visible in
// the test.
class Units : public utils::UnitsInfo {
 public:
  int GetPrecisionLimit() const override { return 6; }
};

TEST(XmlValueEncodings, UnitsFormats) {
  Units units;
  units.SetFormat(2, false);
  units.SetUnit(3, false);
  // Above the limit of 6, so 6 is what gets written and read back below.
  units.SetPrecision(9, false);
  units.SetForceInchDisplay(true);
  std::string text;
  auto input = RoundTrip([&](IXMLOutput& out) { WriteXmlUnitsFormat(out, u"units", units); }, &text);
  EXPECT_NE(text.find("<units format=\"2\" unit=\"3\" precision=\"6\" suppressUnitDisplay=\"0\" "
                      "suppressDashesDisplay=\"0\" forceInchDisplay=\"1\" showFraction=\"0\" "
                      "suppressApproximateDisplay=\"0\" />"),
            std::string::npos)
      << text;
  Units read;
  EXPECT_TRUE(ReadXmlUnitsFormat(*input, u"units", read));
  EXPECT_EQ(read.GetFormat(), 2);
  EXPECT_EQ(read.GetUnit(), 3);
  EXPECT_EQ(read.GetPrecision(), 6);
  EXPECT_TRUE(read.GetForceInchDisplay());
  EXPECT_FALSE(read.GetSuppressDashesDisplay());

  // The two suppress flags default to true; anything else missing is reported
  // while what is present still applies.
  auto partial = XmlValueEncodingsParse(
      "<doc><a format='1' unit='2' precision='3' suppressUnitDisplay='1' forceInchDisplay='0' showFraction='1'/>"
      "<b unit='4'/></doc>");
  Units fromPartial;
  EXPECT_TRUE(ReadXmlUnitsFormat(*partial, u"a", fromPartial));
  EXPECT_TRUE(fromPartial.GetSuppressDashesDisplay());
  EXPECT_TRUE(fromPartial.GetSuppressApproximateDisplay());
  EXPECT_TRUE(fromPartial.GetShowFraction());
  Units fromMissing;
  // False does not mean untouched: element b carries only a unit, which is applied although the
  // other values are missing.
  EXPECT_FALSE(ReadXmlUnitsFormat(*partial, u"b", fromMissing));
  EXPECT_EQ(fromMissing.GetUnit(), 4);
  EXPECT_FALSE(ReadXmlUnitsFormat(*partial, u"c", fromMissing));
}

// If the writer closed an element it had failed to open, it would close "outer", and "after" would
// become its sibling. The shape would then be "outer() after() last()" instead of the one expected
// below.
TEST(XmlValueEncodings, UnitsFormatThatCannotOpenItsElementLeavesTheCallersElementOpen) {
  Units units;
  std::string text;
  RoundTrip(
      [&](IXMLOutput& out) {
        // A failed ASSERT leaves only this lambda, not the test, so the checks on the text below
        // still run.
        ASSERT_TRUE(out.BeginElement(u"outer"));
        WriteXmlUnitsFormat(out, u"", units);  // no element can have an empty name
        out.WriteElement(u"after", 1);
        out.EndElement(u"outer");
        out.WriteElement(u"last", 2);
      },
      &text);
  // Checked by a parser of its own: "after" is still inside "outer".
  const auto shape = testing::RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.fromstring(sys.stdin.buffer.read())\n"
      "print(' '.join(c.tag + '(' + ','.join(g.tag for g in c) + ')' for c in root))\n",
      text);
  ASSERT_TRUE(shape.has_value()) << text;
  EXPECT_EQ(*shape, "outer(after) last()\n") << text;
}

TEST(XmlValueEncodings, BracketedTexts) {
  struct Case {
    const char16_t* text;
    bool bracketed;
    const char16_t* added;
    const char16_t* removed;
  };
  // Blanks around the text are ignored when looking for brackets. Adding trims and wraps an
  // unbracketed text, " a " to "[a]", but returns a bracketed one as it is, blanks included.
  // Removing does the reverse: " [a] " becomes "a", while " a " stays whole. A lone "[" does not
  // count as a pair, so it becomes "[[]".
  const Case cases[] = {
      {u" a ", false, u"[a]", u" a "},
      {u" [a] ", true, u" [a] ", u"a"},
      {u"[]", true, u"[]", u""},
      {u"[", false, u"[[]", u"["},
      {u"", false, u"[]", u""},
      {u"[a", false, u"[[a]", u"[a"},
  };
  for (const Case& c : cases) {
    const mirova_ustring text(c.text);
    EXPECT_EQ(IsBracketed(text), c.bracketed) << text.ToUtf8();
    EXPECT_EQ(AddBrackets(text), mirova_ustring(c.added)) << text.ToUtf8();
    EXPECT_EQ(RemoveBrackets(text), mirova_ustring(c.removed)) << text.ToUtf8();
  }
}

}  // namespace
}  // namespace mirova
