// Turns angles into display text with a precision in decimals, and parses typed angles and slopes.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::utils {

// Rounds half away from zero to `decimals` places (32-bit integer parts).
double RoundToDecimals(double value, int32_t decimals);

// Degrees with `precision` decimals, "~ " in front when rounding changed the
// value, in the user's decimal separator.
mirova_ustring FormatAngle(double degrees, int32_t precision);

class AngleFormatter {
 public:
  AngleFormatter() = default;
  explicit AngleFormatter(int32_t precision) : precision_(precision) {}

  int32_t GetPrecision() const { return precision_; }
  void SetPrecision(int32_t precision) { precision_ = precision; }

  mirova_ustring FormatRadians(double radians) const;
  mirova_ustring FormatDegrees(double degrees) const;

  // Degrees in the user's format, or a slope "rise:run"; the result in radians.
  bool ParseAngle(const mirova_ustring& text, double& radians) const;
  // Only the slope form "rise:run".
  bool ParseSlope(const mirova_ustring& text, double& radians) const;

 private:
  int32_t precision_ = 1;
};

}  // namespace mirova::utils
