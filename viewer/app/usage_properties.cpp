/*
 * Builds two property lists for usage events, one that goes with every event and one that
 * describes the installation. The first compares the event's session with the run's first one and
 * marks the device id when they disagree. The second combines ping parameters, hardware details
 * and display metrics. Both read the same shared parameter map, but only the second refills it.
 * The class at the end forwards to the free functions.
 */
#include "viewer/app/usage_properties.h"

#include <mutex>
#include <string>

#include "common/analytics/usage_ping.h"
#include "common/utils/dpi_scale.h"
#include "platform/display.h"

namespace mirova::viewer {
namespace {

struct FirstEvent {
  mirova_ustring deviceId;
  double sessionId = 0.0;
};

// The device and session of the run's first event; set once, then only read.
const FirstEvent& RememberFirstEvent(double sessionId) {
  static FirstEvent first;
  static std::once_flag once;
  // When first calls race, one thread fills both fields and the others wait, so no caller sees
  // half a record. An empty device id is remembered too and is not read again later.
  std::call_once(once, [sessionId] {
    first.deviceId = analytics::GetUsagePingParameterMap().FindOrEmpty(u"cid");
    first.sessionId = sessionId;
  });
  return first;
}

}  // namespace

AnalyticsPropertyVector& AddCommonAnalyticsProperties(AnalyticsPropertyVector& properties, double sessionId) {
  const FirstEvent& first = RememberFirstEvent(sessionId);
  const mirova_ustring deviceId = analytics::GetUsagePingParameterMap().FindOrEmpty(u"cid");
  // NaN on either side compares unequal, as a differing session should.
  const bool sameSession = sessionId == first.sessionId;
  mirova_ustring device = deviceId;
  double session = sessionId;
  // With first id "a" and first session 5, a later call with id "a" and session 7 sends
  // "invalid;a;a;7.000000;5.000000" and session 5.
  if (deviceId.empty() || !sameSession) {
    // "invalid;%S;%S;%lf;%lf": std::to_string writes a double as "%f" does.
    const std::string text = "invalid;" + deviceId.ToUtf8() + ";" + first.deviceId.ToUtf8() + ";" +
                             std::to_string(sessionId) + ";" + std::to_string(first.sessionId);
    device = mirova_ustring(text);
    if (!sameSession) session = first.sessionId;
  }
  properties.emplace_back(u"device_id", utils::Variant(device));
  properties.emplace_back(u"app_name", utils::Variant(GetAppName()));
  properties.emplace_back(u"session_id", utils::Variant(session));
  properties.emplace_back(u"api_version", utils::Variant(mirova_ustring(u"v2")));
  return properties;
}

AnalyticsPropertyVector& BuildCommonAnalyticsProperties(AnalyticsPropertyVector& properties,
                                                        const mirova_ustring& dmiFolder) {
  // Must run before the lookups below, which would otherwise read the map as it stood before the
  // refill.
  analytics::CActivationPing::FillParameters();
  const analytics::WStringMap& parameters = analytics::GetUsagePingParameterMap();
  const analytics::ComputerSystemInfo system = analytics::QueryComputerSystemInfo(dmiFolder);
  int width = 0;
  int height = 0;
  platform::PrimaryMonitorSize(width, height);
  const auto text = [](const mirova_ustring& value) { return utils::Variant(value); };
  properties.emplace_back(u"app_version", text(parameters.FindOrEmpty(u"cv")));
  properties.emplace_back(u"platform", text(u"desktop"));
  properties.emplace_back(u"os_version", text(parameters.FindOrEmpty(u"osv")));
  properties.emplace_back(u"device_manufacturer", text(system.manufacturer));
  properties.emplace_back(u"device_model", text(system.model));
  properties.emplace_back(u"lang", text(parameters.FindOrEmpty(u"zrhl")));
  properties.emplace_back(u"host_lang", text(parameters.FindOrEmpty(u"hl")));
  properties.emplace_back(u"display", text(mirova_ustring(std::to_string(width) + "x" + std::to_string(height))));
  properties.emplace_back(u"dpi_scale_factor", utils::Variant(utils::GetDpiScaleFactor()));
  return properties;
}

mirova_ustring GetAppName() { return u"viewer-desktop"; }

void ViewerAnalyticsProperties::AddCommonAnalyticsProperties(AnalyticsPropertyVector& out, double startTime) {
  // The qualifier is needed: the bare name would find this override and recurse without end.
  viewer::AddCommonAnalyticsProperties(out, startTime);
}

AnalyticsPropertyVector ViewerAnalyticsProperties::BuildCommonAnalyticsProperties() {
  AnalyticsPropertyVector properties;
  // The call returns a reference to the local vector, which is copied into the result before the
  // local goes away.
  return viewer::BuildCommonAnalyticsProperties(properties);
}

mirova_ustring ViewerAnalyticsProperties::GetAnalyticsAppName() { return GetAppName(); }

}  // namespace mirova::viewer
