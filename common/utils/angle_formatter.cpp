/*
 * Converts angles to display text and typed text back to radians. Both Format methods end in
 * FormatAngle, which rounds, prints with a point and puts in the user's separator last. ParseAngle
 * chooses between a slope and plain degrees by looking for a colon past the first character.
 */
#include "common/utils/angle_formatter.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "common/utils/length_formatter.h"
#include "common/utils/locale_number.h"

namespace mirova::utils {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.0174532925199433;

// Truncation to 32 bits; out-of-range values give the smallest 32-bit integer.
int32_t TruncateToInt(double value) {
  // The bounds are open because truncation drops the fraction: 2147483647.9 still fits. The
  // negated test also catches NaN, which fails both comparisons.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// rise ":" run with the colon after the first character.
bool ParseSlopeText(const mirova_ustring& text, double& radians) {
  const size_t colon = text.find(u':');
  if (colon == mirova_ustring::npos || colon == 0) return false;
  const double rise = StringToDouble(text.substr(0, colon));
  // The run is read in the classic format, whatever the user's locale.
  const double run = text.substr(colon + 1).ToDouble();
  // "1:1" gives 45 degrees, and a run of 0 gives a quarter turn with no division by zero.
  radians = std::atan2(rise, run);
  return true;
}

}  // namespace

double RoundToDecimals(double value, int32_t decimals) {
  const double sign = value < 0 ? -1.0 : 1.0;
  const double magnitude = std::fabs(value);
  if (decimals <= 0) return sign * TruncateToInt(magnitude + 0.5);
  const double scale = std::pow(10.0, decimals);
  // Adds half a unit of the last place, scales and cuts: 1.26 with one decimal becomes 1.31, 13.1,
  // 13 and then 1.3. The scaled number must fit 32 bits, so more decimals leave less range.
  return sign * (TruncateToInt((magnitude + 0.5 / scale) * scale) / scale);
}

mirova_ustring FormatAngle(double degrees, int32_t precision) {
  const double rounded = RoundToDecimals(degrees, precision);
  std::string number;
  if (precision > 0) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed,
                                      std::min(precision, 100));
    number.assign(buffer, result.ec == std::errc() ? result.ptr : buffer);
  } else {
    number = std::to_string(TruncateToInt(rounded));
  }
  // The tolerance keeps binary noise from counting as a change; 12.34 with one decimal differs by
  // 0.04 and gives "~ 12.3".
  mirova_ustring text(std::fabs(degrees - rounded) > 0.0000001 ? "~ " + number : number);
  const char16_t separator = GetDecimalSeparator();
  for (char16_t& unit : text) {
    if (unit == u'.') unit = separator;
  }
  return text;
}

mirova_ustring AngleFormatter::FormatRadians(double radians) const {
  return FormatAngle(radians * kDegreesPerRadian, precision_);
}

mirova_ustring AngleFormatter::FormatDegrees(double degrees) const { return FormatAngle(degrees, precision_); }

bool AngleFormatter::ParseAngle(const mirova_ustring& text, double& radians) const {
  // Drops the mark FormatAngle puts before rounded values.
  const mirova_ustring rest = !text.empty() && text[0] == u'~' ? text.substr(1) : text;
  const size_t colon = rest.find(u':');
  if (colon != mirova_ustring::npos && colon > 0) return ParseSlopeText(rest, radians);
  double degrees = 0;
  // On failure radians is still written, so callers must go by the result.
  const bool ok = ParseLocaleDouble(rest.c_str(), degrees);
  radians = degrees * kRadiansPerDegree;
  return ok;
}

bool AngleFormatter::ParseSlope(const mirova_ustring& text, double& radians) const {
  return ParseSlopeText(text, radians);
}

}  // namespace mirova::utils
