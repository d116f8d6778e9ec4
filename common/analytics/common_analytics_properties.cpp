/*
 * Forwards each request for common event properties to one process-wide source, and falls back to
 * fixed answers while none is installed. The pointer is neither owned nor locked here, so
 * replacing it must not overlap with calls on other threads.
 */
#include "common/analytics/common_analytics_properties.h"

namespace mirova::analytics {
namespace {

// Returns the pointer by reference so that the setter can assign through it.
ICommonAnalyticsProperties*& Source() {
  static ICommonAnalyticsProperties* source = nullptr;
  return source;
}

}  // namespace

void SetCommonAnalyticsProperties(ICommonAnalyticsProperties* source) { Source() = source; }

void AddCommonAnalyticsProperties(AnalyticsPropertyVector& out, double startTime) {
  if (ICommonAnalyticsProperties* source = Source()) source->AddCommonAnalyticsProperties(out, startTime);
}

AnalyticsPropertyVector BuildCommonAnalyticsProperties() {
  ICommonAnalyticsProperties* source = Source();
  return source ? source->BuildCommonAnalyticsProperties() : AnalyticsPropertyVector();
}

mirova_ustring GetAnalyticsAppName() {
  ICommonAnalyticsProperties* source = Source();
  return source ? source->GetAnalyticsAppName() : mirova_ustring(u"viewer-desktop");
}

}  // namespace mirova::analytics
