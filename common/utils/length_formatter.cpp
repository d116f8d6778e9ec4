/*
 * Turns lengths, areas and volumes held in inches, square inches and cubic inches into text, and
 * reads length text back. Formatting rounds the magnitude to the precision's step first, then
 * splits it into feet, whole inches and a fraction, and puts in the locale's decimal separator
 * only once the digits are made. Parsing takes off the sign and the feet, then reads one number
 * with an optional fraction and unit suffix and converts it to inches. The unit names and the two
 * separators are shared by the whole process.
 */
#include "common/utils/length_formatter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <charconv>
#include <cmath>
#include <string>

#include "common/utils/locale_number.h"
#include "common/utils/string_table.h"
#include "common/utils/system_info.h"

namespace mirova::utils {

namespace {

// A rounded value closer than this to the real one counts as exact, and leftover inches below it
// count as none.
constexpr double kTolerance = 0.001;
// Absorbs binary rounding error before a truncation: 2.9999999 plus this truncates to 3, not 2.
constexpr double kWholeNudge = 0.000001;
constexpr char16_t kInchMark = u'"';
constexpr char16_t kFootMark = u'\'';

// Indexed by the numeric value of UnitText, so the order must follow that enumeration. These texts
// hold until SetUnitText replaces them.
std::array<mirova_ustring, 8>& UnitTexts() {
  static std::array<mirova_ustring, 8> texts = {"Inches", "Feet",   "Millimeters", "Centimeters",
                                                "Meters", "Yards",  "Liters",      "US Gallons"};
  return texts;
}

// Truncation toward zero to 32 bits; values outside the range (and NaN) give
// the smallest 32-bit integer, as the processor's own conversion does.
int32_t LengthFormatterTruncateToInt(double value) {
  // The test is negated so that NaN, for which both comparisons are false, also takes the early
  // return. The lower bound is exclusive at one below the minimum because -2147483648.5 still
  // truncates into range.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Powers are 32-bit integers; precisions past what they hold are clamped
// instead of overflowing.
int32_t PowerOfTen(int32_t exponent) {
  int32_t result = 1;
  for (int32_t i = 0; i < std::min(exponent, 9); ++i) result *= 10;
  return result;
}

// The shift stops at 30, since 1 << 30 is the largest power of two a signed 32-bit integer holds.
int32_t PowerOfTwo(int32_t exponent) { return exponent <= 0 ? 1 : 1 << std::min(exponent, 30); }

// "%.*f" in the classic locale, whatever the process locale is.
std::string Fixed(double value, int32_t decimals) {
  // Large enough for the longest result: a sign, 309 digits, the point and 100 decimals make 411
  // characters.
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    std::clamp(decimals, 0, 100));
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

mirova_ustring Text(const std::string& ascii) { return mirova_ustring(ascii); }

void LocalizeDecimalPoint(mirova_ustring& text) {
  const char16_t separator = GetDecimalSeparator();
  if (separator == u'.') return;
  // Every point is replaced, so callers may pass only text whose points are decimal ones; the unit
  // symbols contain none.
  for (char16_t& unit : text) {
    if (unit == u'.') unit = separator;
  }
}

// The fraction in sixty-fourths at most, in lowest terms; false when the
// fraction is no multiple of 1/64.
bool FindFraction(double fraction, int32_t& numerator, int32_t& denominator) {
  // Denominators are tried from 2 up to 64, so the first hit is already in lowest terms. For 0.375
  // the products are 0.75, 1.5 and 3.0; the third is whole and gives 3/8. A fraction of 0 hits at
  // once as 0/2.
  for (int32_t g = 1; g <= 6; ++g) {
    const int32_t d = 1 << g;
    const double x = d * fraction;
    const int32_t n = LengthFormatterTruncateToInt(x);
    if (x - n < kWholeNudge) {
      numerator = n;
      denominator = d;
      return true;
    }
  }
  return false;
}

std::string FractionText(int32_t whole, int32_t numerator, int32_t denominator) {
  // A whole part of 0 is left out, so 0.75 reads "3/4" and not "0 3/4".
  std::string text = whole <= 0 ? "" : std::to_string(whole) + " ";
  return text + std::to_string(numerator) + "/" + std::to_string(denominator);
}

double InchesToUnit(double inches, int32_t unit) {
  switch (unit) {
    case LengthFormatter::kFeet: return inches / 12.0;
    case LengthFormatter::kMillimeters: return inches * 25.4;
    case LengthFormatter::kCentimeters: return inches * 2.54;
    case LengthFormatter::kMeters: return inches * 0.0254;
    case LengthFormatter::kYards: return inches / 36.0;
    default: return inches;
  }
}

// The inverse of InchesToUnit, factor for factor. A unit added to one must be added to the other,
// or a formatted length would not read back as the same length.
double UnitToInches(double value, int32_t unit) {
  switch (unit) {
    case LengthFormatter::kFeet: return value * 12.0;
    case LengthFormatter::kMillimeters: return value / 25.4;
    case LengthFormatter::kCentimeters: return value / 2.54;
    case LengthFormatter::kMeters: return value / 0.0254;
    case LengthFormatter::kYards: return value * 36.0;
    default: return value;
  }
}

// "%.*f", then trailing decimal zeros and a bare point dropped.
mirova_ustring QuantityText(double value, int32_t precision) {
  std::string text = Fixed(value, precision);
  // Zeros are trimmed only behind a point: "2.500" becomes "2.5" and "3.000" becomes "3", while
  // "100" keeps its zeros. This has to come before the point is localized, because it searches for
  // '.'.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  mirova_ustring result = Text(text);
  LocalizeDecimalPoint(result);
  return result;
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

size_t SkipDigits(const mirova_ustring& text, size_t position) {
  while (position < text.size() && IsDigit(text[position])) ++position;
  return position;
}

size_t SkipSpaces(const mirova_ustring& text, size_t position) {
  while (position < text.size() && text[position] == u' ') ++position;
  return position;
}

enum class Denominator { kMissing, kTooSmall, kRead };

// The digits of a fraction's denominator from `position` on, which moves past them.
Denominator ReadDenominator(const mirova_ustring& text, size_t& position, double& denominator) {
  const size_t start = position;
  position = SkipDigits(text, start);
  if (position == start) return Denominator::kMissing;
  denominator = StringToDouble(text.substr(start, position - start));
  // Zero is told apart from a missing denominator: callers reject "1/0", which they could not
  // divide by, but accept "1/".
  return denominator <= kWholeNudge ? Denominator::kTooSmall : Denominator::kRead;
}

// Only the text is folded to lower case, so the symbol must be given in lower case. The match has
// to reach the end of the text, which keeps "m" from matching "mm".
bool EqualsNoCase(const mirova_ustring& text, size_t position, const char* symbol) {
  size_t i = position;
  for (const char* p = symbol; *p; ++p, ++i) {
    if (i >= text.size()) return false;
    char16_t unit = text[i];
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    if (unit != static_cast<char16_t>(*p)) return false;
  }
  return i == text.size();
}

}  // namespace

const mirova_ustring& GetUnitText(UnitText which) { return UnitTexts()[static_cast<size_t>(which)]; }

void SetUnitText(UnitText which, const mirova_ustring& text) { UnitTexts()[static_cast<size_t>(which)] = text; }

void LoadLocalizedUnitTexts() {
  SetUnitText(UnitText::kInches, GetString("Abbreviation for inch", "in"));
  SetUnitText(UnitText::kFeet, GetString("Abbreviation for feet", "ft"));
  SetUnitText(UnitText::kMillimeters, GetString("Abbreviation for millimeter", "mm"));
  SetUnitText(UnitText::kCentimeters, GetString("Abbreviation for centimeter", "cm"));
  SetUnitText(UnitText::kMeters, GetString("Abbreviation for meter", "m"));
  SetUnitText(UnitText::kYards, GetString("Abbreviation for yard", "yd"));
  SetUnitText(UnitText::kLiters, GetString("Abbreviation for liter", "L"));
  SetUnitText(UnitText::kUSGallons, GetString("Abbreviation for gallon", "gal"));
}

char16_t GetDecimalSeparator() {
  static char16_t separator = 0;
  // Zero marks a separator not read yet. Once read it stays for the life of the process, so a
  // later change of locale is not seen.
  if (separator == 0) separator = GetLocaleDecimalSeparator();
  return separator;
}

char16_t GetListSeparator() {
  static char16_t separator = 0;
  if (separator == 0) {
    const char16_t decimal = GetDecimalSeparator();
    const char16_t local = GetLocaleListSeparator();
    // The list separator must differ from the decimal one, or "1,5" in a list would be split
    // inside the number. With a decimal comma and no usable separator from the locale, the
    // semicolon is taken.
    if (local != 0 && local != decimal) {
      separator = local;
    } else {
      separator = decimal == u',' ? u';' : u',';
    }
  }
  return separator;
}

double StringToDouble(const mirova_ustring& text) {
  double value = 0;
  // Text that cannot be read counts as 0; callers that must notice the failure use
  // ParseLocaleDouble or ParseApproximateDouble.
  return ParseLocaleDouble(text.c_str(), value) ? value : 0.0;
}

bool ParseApproximateDouble(const mirova_ustring& text, double& value) {
  const size_t start = !text.empty() && text[0] == u'~' ? 1 : 0;
  return ParseLocaleDouble(text.c_str() + start, value);
}

LengthFormatter::LengthFormatter(const UnitsLengthSettings& settings)
    : precision_(settings.lengthPrecision),
      format_(settings.lengthFormat),
      unit_(settings.lengthUnit),
      areaPrecision_(settings.areaPrecision),
      areaUnit_(settings.areaUnit),
      volumePrecision_(settings.volumePrecision),
      volumeUnit_(settings.volumeUnit),
      suppressUnits_(settings.suppressUnitsDisplay),
      forceInchDisplay_(settings.forceInchDisplay) {}

int32_t LengthFormatter::GetEffectiveUnit() const {
  if (format_ == kArchitectural) return kInches;
  if (format_ == kEngineering) return kFeet;
  return unit_;
}

mirova_ustring LengthFormatter::GetUnitSymbol(int32_t unit) {
  switch (unit) {
    case kFeet: return u"'";
    case kMillimeters: return u"mm";
    case kCentimeters: return u"cm";
    case kMeters: return u"m";
    case kYards: return u"yd";
    default: return u"\"";
  }
}

// The step is in inches for every format but decimal, where it is in the display unit. Engineering
// precision 2 gives 12 / 100 = 0.12 inches, a hundredth of a foot; fractional precision 3 gives
// 1/8.
double LengthFormatter::GetPrecisionStep(int32_t format, int32_t precision) {
  if (precision == 0) return format == kEngineering ? 12.0 : 1.0;
  switch (format) {
    case kDecimal: return 1.0 / PowerOfTen(precision);
    case kArchitectural:
    case kFractional: return 1.0 / PowerOfTwo(precision);
    case kEngineering: return 12.0 / PowerOfTen(precision);
    default: return 1.0;
  }
}

double LengthFormatter::RoundToPrecision(double value, int32_t format, int32_t precision) {
  if (precision == 0) return std::floor(value + 0.5);
  const double step = GetPrecisionStep(format, precision);
  // Rounds to the nearest multiple of the step, halves upward: 2.3 with a step of 0.25 gives
  // floor(9.2 + 0.5) = 9 steps, or 2.25. A negative half also goes up, so this differs from
  // FormatLengthWith, which rounds the magnitude.
  return std::floor(value / step + 0.5) * step;
}

// Expects a value that is not negative and is already rounded to the precision, in the unit to be
// printed; FormatLengthWith sees to both and adds the sign itself.
mirova_ustring LengthFormatter::FormatPart(double value, int32_t format, int32_t precision, int32_t unit) const {
  const int32_t whole = LengthFormatterTruncateToInt(value + kWholeNudge);
  const double fraction = precision != 0 ? value - whole : 0.0;
  double step = 1.0;
  if (format == kDecimal || format == kEngineering) {
    step = precision <= 1 ? 0.1 : 1.0 / PowerOfTen(precision);
  } else if (format == kArchitectural || format == kFractional) {
    step = 1.0 / PowerOfTwo(precision);
  }

  mirova_ustring text;
  int32_t numerator = 0, denominator = 0;
  switch (format) {
    case kArchitectural:
      // A fraction is written once it reaches a full step, within the tolerance. Anything smaller
      // can only be rounding residue in a rounded value, so the whole number stands alone.
      if (fraction - step > -kTolerance || showZeroFraction_) {
        if (FindFraction(fraction, numerator, denominator)) {
          text = Text(FractionText(whole, numerator, denominator));
          text += kInchMark;
        }
      } else {
        text = Text(std::to_string(whole));
        text += kInchMark;
      }
      break;
    case kFractional:
      if (fraction - step <= -kTolerance) {
        text = Text(std::to_string(whole));
      } else if (FindFraction(fraction, numerator, denominator)) {
        text = Text(FractionText(whole, numerator, denominator));
      }
      if (!suppressUnits_) text += kInchMark;
      break;
    case kEngineering:
      // Whole feet lose their decimals: at precision 2, 5.5 is written 5.50' but 5 is written 5'.
      text = Text(fraction > 0 || showZeroFraction_ ? Fixed(value, precision) : std::to_string(whole));
      text += kFootMark;
      break;
    case kDecimal:
      text = Text(Fixed(value, precision));
      if (!suppressUnits_) {
        // Metric units and yards are set off by a space, as in "12.50 mm"; the foot and inch marks
        // follow the number directly.
        if (unit == kMillimeters || unit == kCentimeters || unit == kMeters || unit == kYards) text += u' ';
        text += GetUnitSymbol(unit);
      }
      break;
    default:
      break;
  }
  LocalizeDecimalPoint(text);
  return text;
}

mirova_ustring LengthFormatter::FormatLength(double length) const {
  return FormatLengthWith(length, format_, precision_, unit_);
}

mirova_ustring LengthFormatter::FormatLengthWith(double length, int32_t format, int32_t precision,
                                                 int32_t unit) const {
  const bool negative = length < 0;
  // Only the decimal format converts to the display unit here; the other formats are rounded in
  // inches and divided into feet later.
  const double value = format == kDecimal ? InchesToUnit(length, unit) : length;
  const double magnitude = std::fabs(value);
  // Rounding comes before the split into feet and inches so that it can carry: 11.99 inches at a
  // step of 1/2 becomes 12 and prints as one foot, not as 12 inches.
  const double rounded = precision == 0 ? std::floor(magnitude + 0.5)
                                        : std::floor(magnitude / GetPrecisionStep(format, precision) + 0.5) *
                                              GetPrecisionStep(format, precision);
  // Marks text that does not show the true value: 11.99 printed as 12 is off by 0.01 and gets the
  // "~ " prefix.
  const bool approximate = std::fabs(magnitude - rounded) >= kTolerance;

  mirova_ustring body;
  switch (format) {
    case kDecimal:
    case kFractional:
      body = FormatPart(rounded, format, precision, unit);
      break;
    case kEngineering:
      body = FormatPart(rounded / 12.0, format, precision, unit);
      break;
    case kArchitectural: {
      // For 30.25 inches at precision 2, feet is 2 and the remaining 6.25 goes to FormatPart,
      // giving 2' 6 1/4". The nudge keeps a value a hair under a whole foot from losing that foot.
      const int32_t feet = LengthFormatterTruncateToInt((rounded + kWholeNudge) / 12.0);
      const double inches = rounded - 12.0 * feet;
      if (feet == 0) {
        body = inches < kTolerance ? mirova_ustring(u"0\"") : FormatPart(inches, format, precision, unit);
      } else if (inches < kTolerance) {
        body = Text(std::to_string(feet) + (forceInchDisplay_ ? "' 0\"" : "'"));
      } else {
        body = Text(std::to_string(feet) + "' ") + FormatPart(inches, format, precision, unit);
      }
      break;
    }
    default:
      break;
  }

  mirova_ustring result;
  if (approximate) result += u"~ ";
  // A small negative length that rounds to nothing prints as 0 without a minus sign.
  if (negative && rounded != 0) result += u'-';
  result += body;
  return result;
}

mirova_ustring LengthFormatter::FormatLengthTrimmed(double length, int32_t format, int32_t precision, int32_t unit,
                                                    bool keepSuffix) const {
  mirova_ustring text = FormatLengthWith(length, format, precision, unit);
  if (text.empty()) return text;
  if (text[0] == u'~') text.erase(0, 1);

  const char16_t separator = GetDecimalSeparator();
  // Scans back to the last digit or separator, so the suffix takes in the unit along with the
  // space before it: "5.50 mm" splits into "5.50" and " mm".
  size_t last = text.size();
  while (last > 0 && !IsDigit(text[last - 1]) && text[last - 1] != separator) --last;
  if (last == 0) return text;  // no number in it at all

  const mirova_ustring suffix = text.substr(last);
  text.erase(last);
  // Without a separator the zeros are significant, so "100" stays as it is; "5.00" loses its zeros
  // and then the bare separator.
  if (text.find(separator) != mirova_ustring::npos) {
    while (!text.empty() && text.back() == u'0') text.pop_back();
    if (!text.empty() && text.back() == separator) text.pop_back();
  }
  if (keepSuffix) text += suffix;
  return text;
}

// Square inches per displayed square unit. The architectural format prints square inches below one
// square foot (144) and square feet from there on; GetAreaUnitSuffix uses the same bound, and the
// two must change together or the number and its unit would disagree.
double LengthFormatter::AreaDivisor(double area) const {
  switch (format_) {
    case kArchitectural: return area < 144.0 ? 1.0 : 144.0;
    case kEngineering: return 144.0;
    case kFractional: return 1.0;
    default: break;
  }
  switch (areaUnit_) {
    case kFeet: return 144.0;
    case kMillimeters: return 0.0015500031000062;
    case kCentimeters: return 0.15500031000062;
    case kMeters: return 1550.0031000062002;
    case kYards: return 1296.0;
    default: return 1.0;
  }
}

// Cubic inches per displayed cubic unit, with the architectural change at one cubic foot, 12 * 12
// * 12 = 1728. GetVolumeUnitSuffix has to keep the same bound.
double LengthFormatter::VolumeDivisor(double volume) const {
  switch (format_) {
    case kArchitectural: return volume < 1728.0 ? 1.0 : 1728.0;
    case kEngineering: return 1728.0;
    case kFractional: return 1.0;
    default: break;
  }
  switch (volumeUnit_) {
    case kFeet: return 1728.0;
    case kMillimeters: return 6.102374409473229e-05;
    case kCentimeters: return 0.06102374409473229;
    case kMeters: return 61023.74409473229;
    case kYards: return 46656.0;
    case kLiters: return 61.02374409473229;
    case kUSGallons: return 231.0;
    default: return 1.0;
  }
}

mirova_ustring LengthFormatter::FormatArea(double area, bool withUnit) const {
  // The divisor is chosen from the undivided area: in architectural format 288 square inches
  // divide by 144 and print as 2.
  mirova_ustring text = QuantityText(area / AreaDivisor(area), areaPrecision_);
  if (withUnit) text += u" " + GetAreaUnitSuffix(area);
  return text;
}

mirova_ustring LengthFormatter::FormatVolume(double volume, bool withUnit) const {
  mirova_ustring text = QuantityText(volume / VolumeDivisor(volume), volumePrecision_);
  if (withUnit) text += u" " + GetVolumeUnitSuffix(volume);
  return text;
}

mirova_ustring LengthFormatter::GetAreaUnitSuffix(double area) const {
  mirova_ustring text;
  switch (format_) {
    case kArchitectural: text = GetUnitText(area < 144.0 ? UnitText::kInches : UnitText::kFeet); break;
    case kEngineering: text = GetUnitText(UnitText::kFeet); break;
    case kFractional: text = GetUnitText(UnitText::kInches); break;
    case kDecimal:
      // The cast relies on length units and UnitText numbering the units alike. A unit outside the
      // range leaves the name empty, and only the superscript is returned.
      if (areaUnit_ >= kInches && areaUnit_ <= kYards) text = GetUnitText(static_cast<UnitText>(areaUnit_));
      break;
    default: break;
  }
  text += u'\u00B2';
  return text;
}

mirova_ustring LengthFormatter::GetVolumeUnitSuffix(double volume) const {
  mirova_ustring text;
  bool superscript = true;
  switch (format_) {
    case kArchitectural: text = GetUnitText(volume < 1728.0 ? UnitText::kInches : UnitText::kFeet); break;
    case kEngineering: text = GetUnitText(UnitText::kFeet); break;
    case kFractional: text = GetUnitText(UnitText::kInches); break;
    case kDecimal:
      if (volumeUnit_ >= kInches && volumeUnit_ <= kUSGallons) text = GetUnitText(static_cast<UnitText>(volumeUnit_));
      // Liters and gallons are volumes already, so they take no cubic superscript.
      superscript = volumeUnit_ != kLiters && volumeUnit_ != kUSGallons;
      break;
    default: break;
  }
  if (superscript) text += u'\u00B3';
  return text;
}

// Shows what a precision setting means: 3 gives "0.000" in the decimal and engineering formats and
// "1/8" in the architectural and fractional ones.
mirova_ustring LengthFormatter::FormatPrecision(int32_t count) const {
  if (count <= 0) return u"0";
  if (format_ == kDecimal || format_ == kEngineering) {
    mirova_ustring text = u"0";
    text += GetDecimalSeparator();
    text.append(static_cast<size_t>(count), u'0');
    return text;
  }
  if (format_ == kArchitectural || format_ == kFractional) return Text("1/" + std::to_string(PowerOfTwo(count)));
  return u"0";
}

mirova_ustring LengthFormatter::FormatAreaPrecision(int32_t count) const {
  // An area of 0 lies below the architectural bound, so that format names inches here.
  return FormatPrecision(count) + u' ' + GetAreaUnitSuffix(0);
}

mirova_ustring LengthFormatter::FormatVolumePrecision(int32_t count) const {
  return FormatPrecision(count) + u' ' + GetVolumeUnitSuffix(0);
}

bool LengthFormatter::ParseLength(const mirova_ustring& text, double& length) const {
  return ParseLengthWith(text, length, format_, UnitForParsing());
}

bool LengthFormatter::ParseValue(const mirova_ustring& text, double& length) const {
  return ParseValueWith(text, length, format_, UnitForParsing());
}

bool LengthFormatter::ParseLengthWith(const mirova_ustring& text, double& length, int32_t format,
                                      int32_t unit) const {
  // Set before anything is read, so the caller's value is overwritten even when parsing fails.
  // Empty text succeeds with 0 here, while ParseValueWith rejects it.
  length = 0;
  mirova_ustring rest = text;
  if (!rest.empty() && rest[0] == u'~') rest.erase(0, 1);
  // The sign is taken off first and applied to the sum, so that feet and inches count in the same
  // direction: -5' 6" is -(60 + 6) = -66.
  const bool negative = !rest.empty() && rest[0] == u'-';
  if (negative) rest.erase(0, 1);

  double feet = 0;
  const size_t footMark = rest.find(kFootMark);
  // A mark at the very start has no number before it and is left for ParseValueWith.
  if (footMark != mirova_ustring::npos && footMark > 0) {
    feet = StringToDouble(rest.substr(0, footMark));
    rest.erase(0, footMark + 1);
  }
  double inches = 0;
  // Nothing after the foot mark is fine: 5' alone is 60 inches. In architectural format 5' 6 1/2"
  // leaves 6 1/2" for ParseValueWith, and the sum is 60 + 6.5 = 66.5.
  const bool ok = rest.empty() || ParseValueWith(rest, inches, format, unit);
  length = feet * 12.0 + inches;
  if (negative) length = -length;
  return ok;
}

bool LengthFormatter::ParseValueWith(const mirova_ustring& text, double& length, int32_t format,
                                     int32_t unit) const {
  length = 0;
  // These formats override the caller's unit, but only as the default for a bare number; a suffix
  // in the text still wins, so "5 cm" is read as centimeters in every format.
  if (format == kEngineering) {
    unit = kFeet;
  } else if (format == kArchitectural || format == kFractional) {
    unit = kInches;
  }
  if (text.empty()) return false;

  size_t position = SkipSpaces(text, 0);
  const size_t numberStart = position;
  if (position < text.size() && text[position] == u'-') ++position;
  position = SkipDigits(text, position);
  // The integer before any separator, slash or space; the branches below extend or replace it. For
  // "3/4" it is the numerator.
  double value = StringToDouble(text.substr(numberStart, position - numberStart));

  bool ok = true;
  if (position < text.size()) {
    const char16_t next = text[position];
    if (next == GetDecimalSeparator()) {
      value = StringToDouble(text);
      // An unknown suffix after decimals is forgiven: "12.5xyz" reads as 12.5.
      ParseUnitSuffix(text, SkipDigits(text, position + 1), unit);
    } else if (next == u'/') {
      double denominator = 0;
      position += 1;
      switch (ReadDenominator(text, position, denominator)) {
        case Denominator::kTooSmall: length = value; return false;
        // A slash with nothing after it makes the value 0 here, whereas in a mixed number such as
        // "6 1/" the whole part 6 is kept.
        case Denominator::kMissing: value = 0; break;
        case Denominator::kRead: value /= denominator; break;
      }
      ok = ParseUnitSuffix(text, position, unit);
    } else if (next == u' ' && SkipSpaces(text, position) < text.size() &&
               IsDigit(text[SkipSpaces(text, position)])) {
      const size_t numeratorStart = SkipSpaces(text, position);
      position = SkipDigits(text, numeratorStart);
      const double numerator = StringToDouble(text.substr(numeratorStart, position - numeratorStart));
      // A second number must be a numerator: "6 1" without a slash fails, with the 6 left in
      // length.
      if (position >= text.size() || text[position] != u'/') {
        length = value;
        return false;
      }
      double denominator = 0;
      position += 1;
      switch (ReadDenominator(text, position, denominator)) {
        case Denominator::kTooSmall: length = value; return false;
        case Denominator::kMissing: break;
        case Denominator::kRead: value += numerator / denominator; break;
      }
      ok = ParseUnitSuffix(text, position, unit);
    } else {
      ok = ParseUnitSuffix(text, position, unit);
    }
  }
  // On failure the number read so far is handed back without conversion, so length is in inches
  // only when the result is true.
  length = ok ? UnitToInches(value, unit) : value;
  return ok;
}

// Digits and spaces before the symbol are skipped. An empty rest succeeds and leaves unit as the
// caller set it; an unknown symbol fails and also leaves it alone.
bool LengthFormatter::ParseUnitSuffix(const mirova_ustring& text, size_t position, int32_t& unit) {
  while (position < text.size() && (IsDigit(text[position]) || text[position] == u' ')) ++position;
  if (position >= text.size()) return true;
  struct Symbol {
    const char* text;
    int32_t unit;
  };
  static constexpr Symbol symbols[] = {{"cm", kCentimeters}, {"mm", kMillimeters}, {"m", kMeters},
                                       {"\"", kInches},      {"'", kFeet},          {"yd", kYards}};
  for (const Symbol& symbol : symbols) {
    if (EqualsNoCase(text, position, symbol.text)) {
      unit = symbol.unit;
      return true;
    }
  }
  return false;
}

int32_t LengthFormatter::ParseLengthList(const mirova_ustring& text, int32_t count, double* values) const {
  if (text.empty() || count <= 0) return 0;
  const char16_t separator = GetListSeparator();
  // A closing separator is cut off the scanned range and counted as one more, empty item in the
  // result: "1;2;" fills two values and returns 3.
  const bool endsWithSeparator = text.back() == separator;
  const size_t end = endsWithSeparator ? text.size() - 1 : text.size();

  int32_t items = 0;
  size_t start = 0;
  while (items < count && start <= end) {
    size_t stop = text.find(separator, start);
    if (stop == mirova_ustring::npos || stop > end) stop = end;
    const mirova_ustring item = text.substr(start, stop - start);
    // An empty item is counted but its slot in values is not written, so the caller's earlier
    // value stays there.
    if (!item.empty()) {
      // The first unreadable item ends the list and is not counted, though its slot has been
      // overwritten by then.
      if (!ParseLengthWith(item, values[items], format_, UnitForParsing())) break;
    }
    ++items;
    if (stop == end) break;
    start = stop + 1;
  }
  return items + (endsWithSeparator ? 1 : 0);
}

}  // namespace mirova::utils
