/*
 * Checks that logged events reach the one sink that is set, unchanged and in order, and are
 * dropped while none is set.
 */
#include "common/utils/analytics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace mirova::utils;

// Copies what it receives, so the events can be checked after the sink has been cleared.
class FakeAnalytics : public IAnalytics {
 public:
  void Log(const mirova_ustring& eventType, const AnalyticsPropertyVector& properties) override {
    events.push_back({eventType, properties});
  }
  std::vector<std::pair<mirova_ustring, AnalyticsPropertyVector>> events;
};

TEST(AnalyticsTest, ForwardsToTheSinkWhileOneIsSet) {
  FakeAnalytics sender;
  // The repeated b, placed around a, would show up any sorting or merging of the properties on the
  // way.
  const AnalyticsPropertyVector properties = {{u"b", Variant(2)}, {u"a", Variant(1)}, {u"b", Variant(3)}};
  LogAnalyticsEvent(u"Before", properties);  // no sink yet: dropped

  SetAnalytics(&sender);
  LogAnalyticsEvent(u"Launched Application", properties);
  LogAnalyticsEvent(u"Empty", {});
  ClearAnalytics();
  LogAnalyticsEvent(u"Closed Application", properties);  // after clearing: dropped

  ASSERT_EQ(sender.events.size(), 2u);
  EXPECT_EQ(sender.events[0].first, mirova_ustring(u"Launched Application"));
  EXPECT_TRUE(sender.events[0].second == properties);  // order and duplicates as given
  EXPECT_TRUE(sender.events[1].second.empty());
}

TEST(AnalyticsTest, ANewSinkReplacesTheOld) {
  FakeAnalytics first, second;
  SetAnalytics(&first);
  SetAnalytics(&second);
  LogAnalyticsEvent(u"Event", {});
  // The sinks are locals of the test, so the process-wide pointer must be cleared before they go
  // out of scope.
  ClearAnalytics();
  EXPECT_TRUE(first.events.empty());
  EXPECT_EQ(second.events.size(), 1u);
}

}  // namespace
