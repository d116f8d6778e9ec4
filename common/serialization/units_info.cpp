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

int UnitsInfo::GetPrecision() const { return std::min(GetPrecisionLimit(), precision_); }

void UnitsInfo::SetPrecision(int precision, bool notify) {
  precision_ = precision;
  if (notify) Announce(kPrecisionChanged);
}

}  // namespace mirova::utils
