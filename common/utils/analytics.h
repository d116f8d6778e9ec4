// The process-wide sink through which usage events reach the analytics sender.
#pragma once

#include "common/utils/ustring.h"
#include "common/utils/variant.h"

namespace mirova::utils {

// The analytics sender as the rest of the program sees it. The sink only
// borrows it: whoever sets it clears it before the sender goes away.
class IAnalytics {
 public:
  virtual void Log(const mirova_ustring& eventType, const AnalyticsPropertyVector& properties) = 0;

 protected:
  ~IAnalytics() = default;
};

void SetAnalytics(IAnalytics* analytics);
// Hands the event to the sink; without a sink the event is dropped.
void LogAnalyticsEvent(const mirova_ustring& eventType, const AnalyticsPropertyVector& properties);
void ClearAnalytics();

}  // namespace mirova::utils
