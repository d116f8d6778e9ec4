/*
 * Holds the borrowed sender pointer and forwards events to it; having no lock, it must not be
 * changed while another thread logs.
 */
#include "common/utils/analytics.h"

namespace mirova::utils {

namespace {
IAnalytics* g_analytics = nullptr;
}  // namespace

void SetAnalytics(IAnalytics* analytics) { g_analytics = analytics; }

void LogAnalyticsEvent(const mirova_ustring& eventType, const AnalyticsPropertyVector& properties) {
  if (g_analytics != nullptr) g_analytics->Log(eventType, properties);
}

void ClearAnalytics() { g_analytics = nullptr; }

}  // namespace mirova::utils
