/*
 * Keeps the display settings for lengths, posting a notification after a change when the caller
 * asks for one, and converts length-unit codes to inches.
 */
#include "common/serialization/units_info.h"

#include <algorithm>

#include "common/utils/notification_center.h"

namespace mirova::utils {

void UnitsInfo::Announce(const char* name) { CNotificationCenter::GetInstance().Post(name, this); }

void UnitsInfo::SetFormat(int format, bool notify) {
  format_ = format;
  if (notify) Announce(kFormatChanged);
}

void UnitsInfo::SetUnit(int unit, bool notify) {
  unit_ = unit;
  if (notify) Announce(kUnitsChanged);
}

// The limit is applied on reading, not on storing: a stored 8 under a limit of 4 reads as 4, and
// as 8 again once the limit allows it.
int UnitsInfo::GetPrecision() const { return std::min(GetPrecisionLimit(), precision_); }

void UnitsInfo::SetPrecision(int precision, bool notify) {
  precision_ = precision;
  if (notify) Announce(kPrecisionChanged);
}

}  // namespace mirova::utils

// Multiply a length by the result to get inches: 254 mm / 25.4 = 10. The default unit code 6 gets
// 1.
double UnitsToInchesFactor(int unit) {
  switch (unit) {
    case 1: return 12.0;
    case 2: return 1.0 / 25.4;
    case 3: return 1.0 / 2.54;
    case 4: return 1.0 / 0.0254;
    case 5: return 36.0;
    default: return 1.0;
  }
}
