#include "common/webengine/external_message_pump_helper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/webengine/testing/fake_message_pump.h"

namespace mirova::webengine::internal {
namespace {

using mirova::webengine::testing::FakeMessagePump;
using PumpCalls = std::vector<std::string>;
constexpr int64_t kPlaceholder = ExternalMessagePumpHelper::kPlaceholderDelay;

TEST(ExternalMessagePumpHelperTest, RequestsBecomeTimersOrPassesNow) {
  struct Case {
    int64_t delay;
    std::optional<int64_t> timer;
    int passes;
  };
  const Case cases[] = {
      {5, 5, 0}, {33, 33, 0}, {500, 33, 0}, {kPlaceholder, 33, 0}, {0, std::nullopt, 1}, {-1, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    int passes = 0;
    FakeMessagePump pump([&] { ++passes; });
    pump.HandleScheduledWork(c.delay);
    EXPECT_EQ(pump.timer, c.timer) << c.delay;
    EXPECT_EQ(passes, c.passes) << c.delay;
    // After a pass with no timer pending, the 33 ms cycle is asked for.
    EXPECT_EQ(pump.posted, c.passes ? std::vector<int64_t>{kPlaceholder} : std::vector<int64_t>{}) << c.delay;
  }
}

TEST(ExternalMessagePumpHelperTest, PlaceholderKeepsPendingTimerAnyOtherRequestReplacesIt) {
  FakeMessagePump pump;
  pump.HandleScheduledWork(20);
  pump.HandleScheduledWork(kPlaceholder);
  EXPECT_EQ(pump.timer, 20);
  EXPECT_EQ(pump.calls, (PumpCalls{"set 20"}));

  pump.HandleScheduledWork(10);
  EXPECT_EQ(pump.calls, (PumpCalls{"set 20", "kill", "set 10"}));

  // A pass with the timer still pending posts nothing more.
  pump.calls.clear();
  pump.HandleScheduledWork(0);
  EXPECT_EQ(pump.calls, (PumpCalls{"kill"}));
  EXPECT_EQ(pump.posted, (std::vector<int64_t>{kPlaceholder}));
  ASSERT_TRUE(pump.DeliverPosted());
  EXPECT_EQ(pump.timer, 33);
}

TEST(ExternalMessagePumpHelperTest, TimerRunsEngineWhetherOrNotItIsThePumpTimer) {
  int passes = 0;
  FakeMessagePump pump([&] { ++passes; });
  pump.HandleScheduledWork(12);
  pump.HandleTimer();
  EXPECT_EQ(pump.calls, (PumpCalls{"set 12", "kill"}));
  EXPECT_EQ(passes, 1);

  // No pump timer pending: another timer of the window counts as the pump's.
  pump.posted.clear();
  pump.HandleTimer();
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(pump.posted, (std::vector<int64_t>{kPlaceholder}));
}

TEST(ExternalMessagePumpHelperTest, ReentrantPassDoesNotRunEngineAndPostsZeroAfterward) {
  int passes = 0;
  bool activeInside = false;
  FakeMessagePump* self = nullptr;
  FakeMessagePump pump([&] {
    ++passes;
    activeInside = self->IsActive();
    self->DoEngineWork();  // e.g. a nested loop inside the engine's work
    EXPECT_TRUE(self->ReentrancyDetected());
  });
  self = &pump;
  pump.DoEngineWork();
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(activeInside);
  EXPECT_FALSE(pump.IsActive());
  // The inner call only keeps the cycle alive; the outer one asks for the
  // skipped work at once.
  EXPECT_EQ(pump.posted, (std::vector<int64_t>{kPlaceholder, 0}));

  pump.SetEngineWork([&] { ++passes; });
  ASSERT_TRUE(pump.DeliverPosted());
  EXPECT_EQ(pump.timer, 33);
  ASSERT_TRUE(pump.DeliverPosted());
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(pump.ReentrancyDetected());
  EXPECT_FALSE(pump.timer);
  EXPECT_EQ(pump.posted, (std::vector<int64_t>{kPlaceholder}));
}

TEST(ExternalMessagePumpHelperTest, DrainMakesTenPassesAndSleepsEvenWithNothingPending) {
  int passes = 0;
  std::vector<int> sleeps;
  FakeMessagePump pump([&] { ++passes; }, [&](int ms) { sleeps.push_back(ms); });
  pump.HandleScheduledWork(25);
  pump.calls.clear();
  pump.DrainForShutdown();

  PumpCalls expected{"kill"};
  for (int i = 0; i < 10; ++i) {
    expected.push_back("pump");
    expected.push_back("after drain");
  }
  EXPECT_EQ(pump.calls, expected);
  EXPECT_EQ(passes, 10);
  EXPECT_EQ(sleeps, std::vector<int>(10, 50));
  // The drain's passes keep no cycle going.
  EXPECT_TRUE(pump.posted.empty());
  EXPECT_FALSE(pump.timer);
}

}  // namespace
}  // namespace mirova::webengine::internal
