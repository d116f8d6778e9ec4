// The source of the keys every usage event starts with and of the properties
// that describe the installation: the application installs it at start-up.
#pragma once

#include "common/utils/ustring.h"
#include "common/utils/variant.h"

namespace mirova::analytics {

using utils::AnalyticsPropertyVector;
using utils::mirova_ustring;

class ICommonAnalyticsProperties {
 public:
  virtual ~ICommonAnalyticsProperties() = default;
  // Appends "device_id", "app_name", "session_id" and "api_version".
  virtual void AddCommonAnalyticsProperties(AnalyticsPropertyVector& out, double startTime) = 0;
  // The installation's properties, the usage-ping parameters refilled first.
  virtual AnalyticsPropertyVector BuildCommonAnalyticsProperties() = 0;
  virtual mirova_ustring GetAnalyticsAppName() = 0;
};

// Borrowed: whoever installs it clears it (with null) before it goes away.
void SetCommonAnalyticsProperties(ICommonAnalyticsProperties* source);

// The installed source's answers. Without one no keys or properties are
// added and the application is "viewer-desktop".
void AddCommonAnalyticsProperties(AnalyticsPropertyVector& out, double startTime);
AnalyticsPropertyVector BuildCommonAnalyticsProperties();
mirova_ustring GetAnalyticsAppName();

}  // namespace mirova::analytics
