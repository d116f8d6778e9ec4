// The keys every usage event starts with and the properties that describe
// this installation, built from the usage ping's parameters.
#pragma once

#include "common/analytics/common_analytics_properties.h"
#include "common/analytics/computer_system_info.h"

namespace mirova::viewer {

using utils::AnalyticsPropertyVector;
using utils::mirova_ustring;

// Appends "device_id", "app_name", "session_id" (a double) and "api_version".
// The first call of the run remembers the device id ("cid") and the session
// id. When the device id is empty or the session id differs from the one
// remembered (NaN never equals), "device_id" reads
// "invalid;<id>;<first id>;<session id>;<first session id>" and
// "session_id" is the remembered one.
AnalyticsPropertyVector& AddCommonAnalyticsProperties(AnalyticsPropertyVector& properties, double sessionId);

// Refills the usage-ping parameters, then appends "app_version", "platform",
// "os_version", "device_manufacturer", "device_model", "lang", "host_lang",
// "display" (the primary monitor as "<width>x<height>") and
// "dpi_scale_factor" (a float). The maker and model come from `dmiFolder`.
AnalyticsPropertyVector& BuildCommonAnalyticsProperties(
    AnalyticsPropertyVector& properties, const mirova_ustring& dmiFolder = mirova_ustring(analytics::kDmiFolder));

// "viewer-desktop".
mirova_ustring GetAppName();

// What start-up installs with analytics::SetCommonAnalyticsProperties.
class ViewerAnalyticsProperties : public analytics::ICommonAnalyticsProperties {
 public:
  void AddCommonAnalyticsProperties(AnalyticsPropertyVector& out, double startTime) override;
  AnalyticsPropertyVector BuildCommonAnalyticsProperties() override;
  mirova_ustring GetAnalyticsAppName() override;
};

}  // namespace mirova::viewer
