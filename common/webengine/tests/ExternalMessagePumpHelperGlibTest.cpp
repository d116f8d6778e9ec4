/*
 * Runs GlibTaskRunner and ExternalMessagePumpHelperGlib on the real default GLib main context,
 * with no engine behind them. Nothing posted or scheduled happens until a test turns the loop:
 * IterateUntil waits for an effect that may need time, while DrainContext runs just what is ready.
 * All tests share that one context, so sources left behind by one could fire in another.
 */
#include "common/webengine/external_message_pump_helper_glib.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/webengine/glib_task_runner.h"

namespace mirova::webengine::internal {
namespace {

// Runs the default main context until the condition holds; false after
// five seconds without it.
bool IterateUntil(const std::function<bool()>& condition) {
  // The monotonic clock keeps the limit right even if the system time is changed meanwhile.
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!condition()) {
    if (g_get_monotonic_time() > end) return false;
    // FALSE makes the call return at once when nothing is ready, so the time limit is still
    // checked; the short sleep keeps the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Stops as soon as no source is ready, so a timer that is not yet due stays pending.
void DrainContext() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

TEST(GlibTaskRunnerTest, TasksRunOnLaterTurnOfTheLoopFromAnyThread) {
  GlibTaskRunner runner;
  std::vector<int> order;
  runner.PostTask([&] { order.push_back(1); });
  EXPECT_TRUE(order.empty());  // never inside the post

  std::thread other([&] { runner.PostTask([&] { order.push_back(2); }); });
  // The second post is finished before the loop first turns, which makes the order 1, 2 certain.
  other.join();
  ASSERT_TRUE(IterateUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(GlibTaskRunnerTest, TasksOfADestroyedRunnerAreDropped) {
  bool ran = false;
  {
    GlibTaskRunner runner;
    runner.PostTask([&] { ran = true; });
  }
  DrainContext();
  EXPECT_FALSE(ran);
}

TEST(ExternalMessagePumpHelperGlibTest, ZeroDelayFromAnotherThreadRunsEngineOnTheLoop) {
  std::atomic<int> passes{0};
  std::thread::id passThread;
  ExternalMessagePumpHelperGlib pump([&] {
    passThread = std::this_thread::get_id();
    ++passes;
  });
  std::thread engineThread([&] { pump.ScheduleWork(0); });
  engineThread.join();
  // Even with no delay the request alone must not run the engine, since it came from the wrong
  // thread.
  EXPECT_EQ(passes, 0);
  ASSERT_TRUE(IterateUntil([&] { return passes >= 1; }));
  EXPECT_EQ(passThread, std::this_thread::get_id());
}

TEST(ExternalMessagePumpHelperGlibTest, DelayedRequestFiresTimerAndKeepsTheCycleGoing) {
  int passes = 0;
  ExternalMessagePumpHelperGlib pump([&] { ++passes; });
  pump.ScheduleWork(5);
  DrainContext();  // the request becomes a timer, not yet a pass
  EXPECT_EQ(passes, 0);
  // The first pass, then the 33 ms timer that the pass asked for.
  ASSERT_TRUE(IterateUntil([&] { return passes >= 2; }));
}

TEST(ExternalMessagePumpHelperGlibTest, DestroyedPumpLeavesNoTimerOrRequestBehind) {
  int passes = 0;
  {
    ExternalMessagePumpHelperGlib pump([&] { ++passes; });
    pump.ScheduleWork(1000);
    DrainContext();  // a 33 ms timer is pending now
    pump.ScheduleWork(0);
  }
  g_usleep(20000);
  DrainContext();
  EXPECT_EQ(passes, 0);
}

TEST(ExternalMessagePumpHelperGlibTest, DrainDispatchesPendingCallbacksInEachPass) {
  int passes = 0;
  int callbacks = 0;
  int sleeps = 0;
  // The second callback replaces the real sleep, so the drain takes no time and its pauses can be
  // counted.
  ExternalMessagePumpHelperGlib pump([&] { ++passes; }, [&](int) { ++sleeps; });
  pump.ScheduleWork(20);
  DrainContext();
  // An idle source unrelated to the pump. It removes itself after one run, so a count of 1 shows
  // that the drain also dispatches other work on the loop.
  g_idle_add(
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_REMOVE;
      },
      &callbacks);
  pump.DrainForShutdown();
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(passes, 10);  // the pump's own timer was stopped first
  EXPECT_EQ(sleeps, 10);
}

}  // namespace
}  // namespace mirova::webengine::internal
