/*
 * Checks the text written for lengths, areas, volumes and angles, and the reading of such text
 * back into inches or radians. Lengths are held in inches throughout; format, precision and unit
 * decide how they are shown and how a bare number is read. Tables of cases drive most tests, each
 * row naming its settings, input and expected text or value. Unit texts are state shared by all
 * formatters, so they are loaded before the checks that depend on them. The decimal separator
 * comes from the user's locale, which splits the tests into a '.' group and a ',' test.
 */
#include "common/utils/length_formatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/utils/angle_formatter.h"

namespace mirova::utils {
namespace {

using F = LengthFormatter;
constexpr double kPi = 3.14159265358979323846;

std::string Utf8(const mirova_ustring& text) { return text.ToUtf8(); }

// The defaults describe an architectural formatter, so a case names just the fields in which it
// differs, and Make applies them all to a new formatter.
struct Settings {
  int32_t format = F::kArchitectural;
  // A power of two for the architectural and fractional formats, so 4 means sixteenths and 6 means
  // 64ths; a count of decimals for the decimal and engineering formats.
  int32_t precision = 4;
  // Matters for the decimal format. Engineering works in feet whatever is set here.
  int32_t unit = F::kInches;
  bool suppressUnits = false;
  bool forceInch = false;
};

LengthFormatter Make(const Settings& s) {
  LengthFormatter formatter;
  formatter.SetFormat(s.format);
  formatter.SetPrecision(s.precision);
  formatter.SetUnit(s.unit);
  formatter.SetSuppressUnits(s.suppressUnits);
  formatter.SetForceInchDisplay(s.forceInch);
  return formatter;
}

// The formatter's numbers are written with '.' here; another locale's
// separator is checked by the comma-locale test below.
class LengthFormatterTest : public ::testing::Test {
 protected:
  // The skip returns from SetUp at once and keeps the test body from running. Loading the unit
  // texts for each test also undoes a text that an earlier test replaced.
  void SetUp() override {
    if (GetDecimalSeparator() != u'.') GTEST_SKIP() << "the user's locale does not write '.'";
    LoadLocalizedUnitTexts();
  }
};

// A leading ~ says that the shown number differs noticeably from the real one. For 100.3 the feet
// take 96, and the remaining 4.3 rounds to 4 5/16 because 0.3 * 16 = 4.8 goes to 5; 100.3125 is
// not 100.3, so the text is marked. A tiny difference goes unmarked: 1.23456 shown as 1.235 is off
// by 0.00044 and has no mark, while 1.23 is off by 0.00456 and has one.
TEST_F(LengthFormatterTest, FormatsLengths) {
  struct Case {
    Settings settings;
    double inches;
    const char* text;
  };
  const Settings arch;
  // Rounding comes before the split into feet and inches, so 11.99 becomes 1' and not 12". A
  // negative value that rounds to zero loses its sign. Whole feet drop the inches unless forceInch
  // is set, and engineering drops zero decimals, giving 2' for 24 but 2.50' for 30. The unknown
  // unit 9 is treated as inches.
  const Case cases[] = {
      {arch, 100.3, "~ 8' 4 5/16\""},
      {arch, 12.5, "1' 1/2\""},
      {arch, 24, "2'"},
      {{.forceInch = true}, 24, "2' 0\""},
      {arch, 0.0004, "0\""},
      {arch, 0.02, "~ 0\""},
      {arch, -0.02, "~ 0\""},
      {arch, -12.5, "-1' 1/2\""},
      {arch, 0.5, "1/2\""},
      {arch, 11.99, "~ 1'"},
      {{.precision = 0}, 100.3, "~ 8' 4\""},
      {{.precision = 6}, 1.015625, "1 1/64\""},
      {{.format = F::kDecimal, .precision = 2, .unit = F::kMillimeters}, 1, "25.40 mm"},
      {{.format = F::kDecimal, .precision = 2, .unit = F::kMillimeters, .suppressUnits = true}, 1, "25.40"},
      {{.format = F::kDecimal, .precision = 3, .unit = F::kInches}, 1.23456, "1.235\""},
      {{.format = F::kDecimal, .precision = 2, .unit = F::kInches}, 1.23456, "~ 1.23\""},
      {{.format = F::kDecimal, .precision = 1, .unit = F::kFeet}, 18, "1.5'"},
      {{.format = F::kDecimal, .precision = 0, .unit = F::kCentimeters}, 1, "~ 3 cm"},
      {{.format = F::kDecimal, .precision = 4, .unit = F::kMeters}, 1000, "25.4000 m"},
      {{.format = F::kDecimal, .precision = 2, .unit = F::kYards}, -36, "-1.00 yd"},
      {{.format = F::kDecimal, .precision = 2, .unit = 9}, 1, "1.00\""},
      {{.format = F::kEngineering, .precision = 2}, 30, "2.50'"},
      {{.format = F::kEngineering, .precision = 2}, 24, "2'"},
      {{.format = F::kEngineering, .precision = 2}, -30, "-2.50'"},
      {{.format = F::kFractional, .precision = 3}, 2.3, "~ 2 1/4\""},
      {{.format = F::kFractional, .precision = 3}, 0.5, "1/2\""},
      {{.format = F::kFractional, .precision = 3}, 14, "14\""},
      {{.format = F::kFractional, .precision = 3, .suppressUnits = true}, 0.5, "1/2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(Make(c.settings).FormatLength(c.inches)), c.text) << c.inches;
  }
}

TEST_F(LengthFormatterTest, ShowsZeroFractionsOnlyWhenAsked) {
  LengthFormatter formatter;
  formatter.SetShowZeroFraction(true);
  // The zero fraction is written over 2, not over the 16 that precision 4 stands for.
  EXPECT_EQ(Utf8(formatter.FormatPart(3, F::kArchitectural, 4, 0)), "3 0/2\"");
  // FormatPart takes an engineering value already in feet. At precision 0 it writes 2.5 as 2,
  // whereas RoundToPrecision below takes 2.5 to 3.
  EXPECT_EQ(Utf8(formatter.FormatPart(2.5, F::kEngineering, 0, 0)), "2'");
  EXPECT_EQ(Utf8(formatter.FormatPart(2, F::kEngineering, 2, 0)), "2.00'");
  formatter.SetShowZeroFraction(false);
  EXPECT_EQ(Utf8(formatter.FormatPart(3, F::kArchitectural, 4, 0)), "3\"");
}

TEST_F(LengthFormatterTest, TrimsForEditing) {
  const LengthFormatter formatter;
  // Trimming removes zeros after the separator, so 25.40 becomes 25.4 and 0.000 becomes 0, but
  // leaves those of a whole number: 100 stays 100.
  EXPECT_EQ(Utf8(formatter.FormatLengthTrimmed(1, F::kDecimal, 2, F::kMillimeters, true)), "25.4 mm");
  EXPECT_EQ(Utf8(formatter.FormatLengthTrimmed(1, F::kDecimal, 2, F::kMillimeters, false)), "25.4");
  EXPECT_EQ(Utf8(formatter.FormatLengthTrimmed(100, F::kDecimal, 2, F::kInches, true)), "100\"");
  EXPECT_EQ(Utf8(formatter.FormatLengthTrimmed(0, F::kDecimal, 3, F::kMeters, true)), "0 m");
  // The ~ is taken off, but the space that followed it stays at the front.
  EXPECT_EQ(Utf8(formatter.FormatLengthTrimmed(100.3, F::kArchitectural, 4, 0, true)), " 8' 4 5/16\"");
  EXPECT_EQ(Utf8(formatter.FormatLengthTrimmed(120, F::kArchitectural, 4, 0, false)), "10");
}

TEST_F(LengthFormatterTest, FormatsAreasVolumesAndPrecisions) {
  struct Case {
    const char* name;
    // Takes the formatter by non-const reference so that a case can change its settings before
    // formatting.
    std::function<mirova_ustring(LengthFormatter&)> run;
    const char* text;
  };
  // Without a decimal format the size picks the unit: 150 / 144 = 1.04 is shown in square feet,
  // while 100 stays in square inches. Volumes do the same with 1728 cubic inches to the cubic
  // foot.
  const Case cases[] = {
      {"area 150 architectural", [](LengthFormatter& f) { return f.FormatArea(150, true); }, "1.04 ft\u00B2"},
      {"area 100 architectural", [](LengthFormatter& f) { return f.FormatArea(100, true); }, "100 in\u00B2"},
      {"area without unit", [](LengthFormatter& f) { return f.FormatArea(150, false); }, "1.04"},
      {"area engineering",
       [](LengthFormatter& f) {
         // Engineering stays in square feet even below one: 72 / 144 = 0.5.
         f.SetFormat(F::kEngineering);
         return f.FormatArea(72, true);
       },
       "0.5 ft\u00B2"},
      {"area square metres",
       [](LengthFormatter& f) {
         f.SetFormat(F::kDecimal);
         f.SetAreaUnit(4);
         // A square metre is 1 / 0.0254² = 1550.0031 square inches, so this input is 2.5 of them.
         return f.FormatArea(1550.0031000062002 * 2.5, true);
       },
       "2.5 m\u00B2"},
      {"area unknown unit",
       [](LengthFormatter& f) {
         f.SetFormat(F::kDecimal);
         // An unknown area unit leaves the value in square inches and writes the superscript with
         // no unit name before it.
         f.SetAreaUnit(9);
         return f.FormatArea(3, true);
       },
       "3 \u00B2"},
      {"volume gallons",
       [](LengthFormatter& f) {
         f.SetFormat(F::kDecimal);
         f.SetVolumeUnit(7);
         // A US gallon is 231 cubic inches.
         return f.FormatVolume(231, true);
       },
       "1 gal"},
      {"volume liters",
       [](LengthFormatter& f) {
         f.SetFormat(F::kDecimal);
         f.SetVolumeUnit(6);
         return f.FormatVolume(61.02374409473229 * 3, true);
       },
       "3 L"},
      {"volume cubic feet", [](LengthFormatter& f) { return f.FormatVolume(1728 * 2, true); }, "2 ft\u00B3"},
      {"volume cubic inches", [](LengthFormatter& f) { return f.FormatVolume(12.346, true); }, "12.35 in\u00B3"},
      {"volume zero", [](LengthFormatter& f) { return f.FormatVolume(0, false); }, "0"},
      {"precision 0", [](LengthFormatter& f) { return f.FormatPrecision(0); }, "0"},
      {"precision architectural 6", [](LengthFormatter& f) { return f.FormatPrecision(6); }, "1/64"},
      {"precision architectural 4", [](LengthFormatter& f) { return f.FormatPrecision(4); }, "1/16"},
      {"precision decimal 2",
       [](LengthFormatter& f) {
         f.SetFormat(F::kDecimal);
         return f.FormatPrecision(2);
       },
       "0.00"},
      {"area precision", [](LengthFormatter& f) { return f.FormatAreaPrecision(2); }, "1/4 in\u00B2"},
      {"volume precision", [](LengthFormatter& f) { return f.FormatVolumePrecision(0); }, "0 in\u00B3"},
  };
  for (const Case& c : cases) {
    // A new formatter for each case keeps the format and units set by one from reaching the next.
    LengthFormatter formatter;
    EXPECT_EQ(Utf8(c.run(formatter)), c.text) << c.name;
  }
}

TEST_F(LengthFormatterTest, StepsRoundingAndSymbols) {
  // Steps are in inches for engineering too, so precision 0 is a whole foot, 12, and precision 1
  // is a tenth of that, 1.2. Architectural halves with each level: 2^-4 = 0.0625.
  EXPECT_DOUBLE_EQ(F::GetPrecisionStep(F::kEngineering, 0), 12);
  EXPECT_DOUBLE_EQ(F::GetPrecisionStep(F::kDecimal, 0), 1);
  EXPECT_DOUBLE_EQ(F::GetPrecisionStep(F::kDecimal, 3), 0.001);
  EXPECT_DOUBLE_EQ(F::GetPrecisionStep(F::kArchitectural, 4), 0.0625);
  EXPECT_DOUBLE_EQ(F::GetPrecisionStep(F::kEngineering, 1), 1.2);
  // Eighths: 2.3 * 8 = 18.4 rounds to 18, and 18 / 8 = 2.25.
  EXPECT_DOUBLE_EQ(F::RoundToPrecision(2.3, F::kFractional, 3), 2.25);
  EXPECT_DOUBLE_EQ(F::RoundToPrecision(2.5, F::kDecimal, 0), 3);
  EXPECT_EQ(Utf8(F::GetUnitSymbol(F::kYards)), "yd");
  EXPECT_EQ(Utf8(F::GetUnitSymbol(42)), "\"");
  LengthFormatter formatter;
  // The format can override the unit: engineering gives feet although none was set, and decimal
  // uses the chosen unit.
  EXPECT_EQ(formatter.GetEffectiveUnit(), F::kInches);
  formatter.SetFormat(F::kEngineering);
  EXPECT_EQ(formatter.GetEffectiveUnit(), F::kFeet);
  formatter.SetFormat(F::kDecimal);
  formatter.SetUnit(F::kMeters);
  EXPECT_EQ(formatter.GetEffectiveUnit(), F::kMeters);
}

TEST_F(LengthFormatterTest, ParsesLengths) {
  struct Case {
    const char* text;
    // The two parsers differ on empty text, which is a length of 0 for ParseLengthWith and a
    // failure for ParseValueWith.
    bool whole;  // ParseLengthWith, else ParseValueWith
    int32_t format;
    int32_t unit;
    bool ok;
    double inches;
  };
  // A minus sign covers feet and inches together, so -2' 3 is -(24 + 3) = -27. A bare number takes
  // the unit of the format: 2.5 is 30 in engineering, 25.4 is 1 in decimal millimetres, and 3
  // stays 3 in architectural even with metres passed. A written suffix wins over that unit, in
  // either case of letters.
  const Case cases[] = {
      {"", true, F::kArchitectural, 0, true, 0},
      {"5'", true, F::kArchitectural, 0, true, 60},
      {"5' 6\"", true, F::kArchitectural, 0, true, 66},
      {"5' 6 1/2", true, F::kArchitectural, 0, true, 66.5},
      {"-2' 3", true, F::kArchitectural, 0, true, -27},
      {"1/4", true, F::kArchitectural, 0, true, 0.25},
      {"3 cm", true, F::kArchitectural, 0, true, 3 / 2.54},
      {"~ 8' 4 5/16\"", true, F::kArchitectural, 0, true, 100.3125},
      {"2.5'", true, F::kArchitectural, 0, true, 30},
      {"'5", true, F::kArchitectural, 0, false, 0},
      {"12xyz", true, F::kArchitectural, 0, false, 12},
      {"", false, F::kArchitectural, 0, false, 0},
      {"3/0", false, F::kArchitectural, 0, false, 3},
      {"3/", false, F::kArchitectural, 0, true, 0},
      {"12.5xyz", false, F::kArchitectural, 0, true, 12.5},
      {"12xyz", false, F::kArchitectural, 0, false, 12},
      {"10mm", false, F::kArchitectural, 0, true, 10 / 25.4},
      {"  5 1/2\"", false, F::kArchitectural, 0, true, 5.5},
      {"5 1", false, F::kArchitectural, 0, false, 5},
      {"5 1/0", false, F::kArchitectural, 0, false, 5},
      {"2 YD", false, F::kArchitectural, 0, true, 72},
      {"2 M", false, F::kArchitectural, 0, true, 2 / 0.0254},
      {"4 in", false, F::kArchitectural, 0, false, 4},
      {"2 mm ", false, F::kArchitectural, 0, false, 2},
      {"-7", false, F::kFractional, 0, true, -7},
      {"25.4", false, F::kDecimal, F::kMillimeters, true, 1},
      {"1 m", false, F::kDecimal, F::kMillimeters, true, 1 / 0.0254},
      {"2.5", false, F::kEngineering, F::kMillimeters, true, 30},
      {"3", false, F::kArchitectural, F::kMeters, true, 3},
  };
  const LengthFormatter formatter;
  for (const Case& c : cases) {
    // No case expects -999, so this start value shows that the result is written on failure as
    // well: 5 1/0 fails and leaves 5.
    double inches = -999;
    const bool ok = c.whole ? formatter.ParseLengthWith(mirova_ustring(c.text), inches, c.format, c.unit)
                            : formatter.ParseValueWith(mirova_ustring(c.text), inches, c.format, c.unit);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_NEAR(inches, c.inches, 1e-9) << c.text;
  }
}

TEST_F(LengthFormatterTest, ParsesWithTheFormattersOwnSettingsAndReadsBackWhatItWrites) {
  LengthFormatter formatter;
  formatter.SetFormat(F::kDecimal);
  formatter.SetUnit(F::kCentimeters);
  double value = 0;
  // With no format or unit passed, the formatter's own apply: 2.54 is read as centimetres and
  // gives 1 inch.
  EXPECT_TRUE(formatter.ParseLength(u"2.54", value));
  EXPECT_NEAR(value, 1, 1e-12);
  EXPECT_TRUE(formatter.ParseValue(u"5", value));
  EXPECT_NEAR(value, 5 / 2.54, 1e-12);

  for (const Settings& s : {Settings{}, Settings{.format = F::kFractional, .precision = 6},
                            Settings{.format = F::kDecimal, .precision = 3, .unit = F::kMillimeters},
                            Settings{.format = F::kEngineering, .precision = 4}}) {
    const LengthFormatter f = Make(s);
    for (double inches : {0.0, 0.5, 7.25, 100.3125, 1234.5, -17.75}) {
      ASSERT_TRUE(f.ParseLength(f.FormatLength(inches), value)) << Utf8(f.FormatLength(inches));
      // The text is rounded, so the value comes back near and not exact. The coarsest rounding of
      // these inputs is engineering with four decimals of a foot: a step of 0.0012 inches, hence
      // at most 0.0006 off. The inputs fall on sixteenths, which the architectural format writes
      // without loss.
      EXPECT_NEAR(value, inches, 0.001) << Utf8(f.FormatLength(inches));
    }
  }
}

TEST_F(LengthFormatterTest, ParsesLists) {
  // The texts below separate entries with commas, so under another separator they would be read as
  // single entries.
  ASSERT_EQ(GetListSeparator(), u',');
  const LengthFormatter formatter;
  struct Case {
    const char* text;
    int32_t count;
    int32_t items;
    std::vector<double> values;  // -1 for an entry left alone
  };
  // An empty entry is counted but leaves its slot alone, also at the end of the text. An entry
  // that can't be read stops the list: 1,x,3 returns 1, puts 0 in the second slot and never
  // reaches the third. Entries past count are ignored.
  const Case cases[] = {
      {"1,2,3", 3, 3, {1, 2, 3}},  {"1,,3", 3, 3, {1, -1, 3}},  {"1,x,3", 3, 1, {1, 0, -1}},
      {"1,2,", 3, 3, {1, 2, -1}},  {"1,2,3", 2, 2, {1, 2, -1}}, {"5' 6,1/2", 3, 2, {66, 0.5, -1}},
      {"", 3, 0, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<double> values(3, -1);
    EXPECT_EQ(formatter.ParseLengthList(mirova_ustring(c.text), c.count, values.data()), c.items) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
  }
}

TEST_F(LengthFormatterTest, UnitTextsStartEnglishAndTakeLocalizedAbbreviations) {
  // The formatter holds no copy of the unit texts: the same object writes Feet now and ft after
  // the reload, for 288 / 144 = 2.
  SetUnitText(UnitText::kFeet, u"Feet");
  LengthFormatter formatter;
  EXPECT_EQ(Utf8(formatter.FormatArea(288, true)), "2 Feet\u00B2");
  LoadLocalizedUnitTexts();
  EXPECT_EQ(Utf8(formatter.FormatArea(288, true)), "2 ft\u00B2");
  EXPECT_EQ(Utf8(GetUnitText(UnitText::kUSGallons)), "gal");
}

TEST_F(LengthFormatterTest, FormatsAndParsesAngles) {
  struct FormatCase {
    double degrees;
    int32_t precision;
    const char* text;
  };
  // As with lengths, ~ marks a rounded value: 45.04 shown as 45.0 has it, 45 does not.
  const FormatCase formats[] = {
      {45, 1, "45.0"},   {45.04, 1, "~ 45.0"}, {45.06, 1, "~ 45.1"},  {-30.25, 0, "~ -30"},
      {-30.25, 2, "-30.25"}, {89.999, 2, "~ 90.00"}, {1e10, 0, "~ -2147483648"}, {0, 3, "0.000"},
  };
  for (const FormatCase& c : formats) {
    EXPECT_EQ(Utf8(FormatAngle(c.degrees, c.precision)), c.text) << c.degrees << " " << c.precision;
  }
  // 234.56 rounds to 235 and gives 2.35; a half goes away from zero, so -2.5 gives -3.
  EXPECT_DOUBLE_EQ(RoundToDecimals(2.3456, 2), 2.35);
  EXPECT_DOUBLE_EQ(RoundToDecimals(-2.5, 0), -3);

  const AngleFormatter formatter;
  EXPECT_EQ(formatter.GetPrecision(), 1);
  EXPECT_EQ(Utf8(formatter.FormatRadians(kPi / 2)), "90.0");
  EXPECT_EQ(Utf8(formatter.FormatDegrees(12.34)), "~ 12.3");

  struct ParseCase {
    const char* text;
    bool slopeOnly;
    bool ok;
    double radians;
  };
  // A slope is rise:run, so 1:1 is atan(1), 45 degrees, and a run of 0 is vertical instead of an
  // error. ParseAngle accepts degrees or a slope, with or without a leading ~; ParseSlope refuses
  // text with no colon.
  const ParseCase parses[] = {
      {"90", false, true, kPi / 2},  {"~45", false, true, kPi / 4}, {"1:1", false, true, kPi / 4},
      {"~1:0", false, true, kPi / 2}, {"abc", false, false, 0},    {":1", false, false, 0},
      {"1:1", true, true, kPi / 4},   {"45", true, false, 0},      {"~1:1", true, true, 0},
  };
  for (const ParseCase& c : parses) {
    double radians = 0;
    const bool ok = c.slopeOnly ? formatter.ParseSlope(mirova_ustring(c.text), radians)
                                : formatter.ParseAngle(mirova_ustring(c.text), radians);
    EXPECT_EQ(ok, c.ok) << c.text;
    // What a failed parse leaves in radians is not checked.
    if (c.ok) {
      EXPECT_NEAR(radians, c.radians, 1e-12) << c.text;
    }
  }
}

TEST_F(LengthFormatterTest, ReadsNumbersInTheUsersFormat) {
  double value = 0;
  // Leading spaces and trailing text are ignored, and text without a number gives 0, the same as a
  // real zero. ParseApproximateDouble can tell them apart through its return value.
  EXPECT_DOUBLE_EQ(StringToDouble(u" 2.5cm"), 2.5);
  EXPECT_DOUBLE_EQ(StringToDouble(u"cm"), 0);
  EXPECT_TRUE(ParseApproximateDouble(u"~3.25", value));
  EXPECT_DOUBLE_EQ(value, 3.25);
  EXPECT_FALSE(ParseApproximateDouble(u"~", value));
}

// Runs as a test of its own with the user's locale set to German (see
// CMakeLists.txt), where ',' is the decimal separator and ';' the list separator.
TEST(LengthFormatterCommaLocaleTest, WritesAndReadsTheUsersSeparator) {
  // A plain TEST is needed because the LengthFormatterTest fixture skips wherever the separator is
  // not '.'. The unit texts must therefore be loaded here.
  if (GetDecimalSeparator() != u',') GTEST_SKIP() << "runs only under a comma locale";
  LoadLocalizedUnitTexts();
  EXPECT_EQ(GetListSeparator(), u';');

  const LengthFormatter mm = Make({.format = F::kDecimal, .precision = 2, .unit = F::kMillimeters});
  EXPECT_EQ(Utf8(mm.FormatLength(12.5 / 25.4)), "12,50 mm");
  EXPECT_EQ(Utf8(mm.FormatLengthTrimmed(1, F::kDecimal, 2, F::kMillimeters, true)), "25,4 mm");
  EXPECT_EQ(Utf8(mm.FormatPrecision(3)), "0,000");
  EXPECT_EQ(Utf8(Make({}).FormatArea(150, true)), "1,04 ft\u00B2");
  EXPECT_EQ(Utf8(FormatAngle(45.04, 1)), "~ 45,0");

  const LengthFormatter inches = Make({.format = F::kDecimal, .precision = 2});
  double value = 0;
  EXPECT_TRUE(inches.ParseValue(u"12,5", value));
  EXPECT_DOUBLE_EQ(value, 12.5);
  EXPECT_FALSE(inches.ParseValue(u"12.5", value)) << "'.' is no separator here: 12 and an unknown suffix";
  // The foot mark wins over the formatter's inches: 1.5 * 12 = 18.
  EXPECT_TRUE(inches.ParseLength(u"1,5'", value));
  EXPECT_DOUBLE_EQ(value, 18);

  std::vector<double> values(2, 0);
  // The list splits at ';', which leaves the comma free to be the decimal separator inside an
  // entry.
  EXPECT_EQ(inches.ParseLengthList(u"1,5;2", 2, values.data()), 2);
  EXPECT_EQ(values, (std::vector<double>{1.5, 2}));

  double radians = 0;
  EXPECT_TRUE(AngleFormatter().ParseAngle(u"22,5", radians));
  EXPECT_NEAR(radians, kPi / 8, 1e-12);
}

}  // namespace
}  // namespace mirova::utils
