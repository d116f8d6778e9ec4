// Sends usage events as JSON to the analytics service, one asynchronous request each.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/analytics.h"
#include "common/utils/notification_center.h"
#include "common/utils/recursive_mutex.h"
#include "frontkit/frontkit_export.h"

namespace mirova::internet {
class RequestManager;
}

// Every request reports its end, success or failure, under this name on
// frontkit's notification centre, with the request as payload.
FRONTKIT_API extern const char* const kAnalyticsRequestManagerComplete;

// The service address is the data file's "ANALYTICS_SERVER" followed by
// "/event"; while that is empty nothing is sent.
class FRONTKIT_API Analytics : public mirova::utils::IAnalytics, public mirova::IObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kCleanUpLimit{10};

  Analytics();
  // Requests still pending are dropped: they finish unseen and post nothing.
  ~Analytics() override;
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  // The event type travels inside the properties; the name is not sent.
  void Log(const mirova::utils::mirova_ustring& eventName,
           const mirova::utils::AnalyticsPropertyVector& properties) override;
  void OnNotification(const char* name, void* payload) override;
  // Waits in the main loop until every request has ended, for at most
  // kCleanUpLimit on the clock; what is left then is dropped. Completions
  // are not observed afterwards.
  void CleanUp();

  // The clock of CleanUp's limit (the steady clock by default).
  void SetClock(Clock clock);
  std::size_t PendingRequestCount();

  // The properties as one compact JSON object, members in list order.
  static std::string EncodeProperties(const mirova::utils::AnalyticsPropertyVector& properties);

 private:
  void LogAsync(const mirova::utils::mirova_ustring& eventName,
                const mirova::utils::AnalyticsPropertyVector& properties);
  void DropPendingRequests();

  mirova::utils::CWinMutex requestMutex;
  std::vector<std::unique_ptr<mirova::internet::RequestManager>> pendingRequests;
  Clock clock_;
};
