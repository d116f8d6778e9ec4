/*
 * Runs timers on GLib's default main context and checks when they fire, stop and free themselves.
 * A test creates a timer with a command, turns the main loop by hand, and then looks at the run
 * count, at whether the GLib source still exists, and at whether the command has been destroyed. A
 * timer with a limited count deletes itself after its last firing, whereas an endless or stopped
 * one belongs to its creator. Log messages from GLib are counted, since removing a source twice
 * shows up there.
 */
#include "common/utils/timer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using mirova::utils::CommandFunctorInvoker;
using mirova::utils::CTimerWin;

// Counts GLib's critical warnings, which is how it reports removing a source
// that is gone already.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handler_ = g_log_set_handler("GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                 &TimerTest::CountWarning, &warnings);
  }
  // The handler writes to a member of this fixture, so it must not outlive it.
  void TearDown() override { g_log_remove_handler("GLib", handler_); }

  static void CountWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
    ++*static_cast<int*>(count);
  }

  // Runs the default main context until `done` holds or a generous bound of
  // iterations passes; each blocking iteration waits for the next 1 ms timer.
  static bool RunUntil(const std::function<bool()>& done) {
    // The condition is checked before each iteration because a blocking one would wait without end
    // if no source were left to wake it.
    for (int i = 0; i < 2000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
    return done();
  }

  // A command that counts its runs; `alive` expires once the timer that owns
  // the command has been deleted.
  std::unique_ptr<CommandFunctorInvoker> Counting(int& runs, std::function<void()> extra = {}) {
    auto token = std::make_shared<int>(0);
    alive = token;
    // The command holds the token and the local pointer goes away on return, so the weak pointer
    // expires when the last copy of the command does. The counter is captured by reference and
    // must outlive the timer.
    return std::make_unique<CommandFunctorInvoker>([&runs, extra, token] {
      ++runs;
      if (extra) extra();
    });
  }

  static bool SourceExists(std::uintptr_t id) {
    return g_main_context_find_source_by_id(nullptr, static_cast<guint>(id)) != nullptr;
  }

  int warnings = 0;
  std::weak_ptr<int> alive;
  guint handler_ = 0;
};

TEST_F(TimerTest, CountedTimersRunTheirFiringsThenDeleteThemselves) {
  struct Case {
    int remaining;
    int firings;
  };
  // The count is reduced after a firing and then tested, so 0 still fires once, just like 1.
  const Case cases[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.remaining);
    int runs = 0;
    CTimerWin* timer = CTimerWin::Create(Counting(runs), 0.001, test.remaining);
    // The id is saved first because the timer deletes itself, after which its pointer must not be
    // used.
    const std::uintptr_t id = timer->GetId();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(SourceExists(id));
    ASSERT_TRUE(RunUntil([&] { return alive.expired(); }));
    EXPECT_EQ(runs, test.firings);
    EXPECT_FALSE(SourceExists(id));
    CTimerWin::TimerProc(id);  // the registry entry went with the timer
    EXPECT_EQ(runs, test.firings);
  }
  EXPECT_EQ(warnings, 0);
}

TEST_F(TimerTest, EndlessTimerFiresUntilStopped) {
  int runs = 0;
  CTimerWin* timer = CTimerWin::Create(Counting(runs), 0.001, -1);
  const std::uintptr_t id = timer->GetId();
  ASSERT_TRUE(RunUntil([&] { return runs >= 5; }));
  EXPECT_EQ(timer->GetRemainingFirings(), -1);
  timer->Stop();
  EXPECT_EQ(timer->GetId(), 0u);
  EXPECT_FALSE(SourceExists(id));
  const int runsAtStop = runs;
  CTimerWin::TimerProc(id);
  // These iterations do not block: with the timer's source gone, a blocking call might never
  // return.
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runs, runsAtStop);
  timer->Stop();
  delete timer;  // stopped already: the platform is not asked again
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(warnings, 0);
}

TEST_F(TimerTest, DeletingARunningTimerStopsIt) {
  int runs = 0;
  CTimerWin* timer = CTimerWin::Create(Counting(runs), 0.001, -1);
  const std::uintptr_t id = timer->GetId();
  // Deleted before the main loop has turned, so the command never gets a chance to run.
  delete timer;
  EXPECT_FALSE(SourceExists(id));
  CTimerWin::TimerProc(id);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(warnings, 0);
}

TEST_F(TimerTest, CommandMayStopItsOwnTimerDuringItsLastFiring) {
  int runs = 0;
  CTimerWin* timer = nullptr;
  // The command captures the pointer variable by reference, as it is assigned only once Create
  // returns; nothing fires before the loop runs. Stopping within the second and last firing must
  // still end in self-deletion.
  timer = CTimerWin::Create(Counting(runs, [&] {
                              if (runs == 2) timer->Stop();
                            }),
                            0.001, 2);
  ASSERT_TRUE(RunUntil([&] { return alive.expired(); }));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(warnings, 0);  // no second removal of the GLib source
}

TEST_F(TimerTest, StoppingEarlyKeepsCountingOnlyTheFiringsThatRan) {
  int runs = 0;
  CTimerWin* timer = nullptr;
  timer = CTimerWin::Create(Counting(runs, [&] { timer->Stop(); }), 0.001, 3);
  ASSERT_TRUE(RunUntil([&] { return runs == 1; }));
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runs, 1);
  // The firing that stopped the timer is counted too: 3 less 1 leaves 2.
  EXPECT_EQ(timer->GetRemainingFirings(), 2);
  EXPECT_FALSE(alive.expired());  // stopped, not finished: the creator deletes it
  delete timer;
  EXPECT_EQ(warnings, 0);
}

TEST_F(TimerTest, TimerWithoutCommandStillCountsAndDeletesItself) {
  CTimerWin* timer = CTimerWin::Create(nullptr, 0.001, 2);
  const std::uintptr_t id = timer->GetId();
  // With no command there is no token to watch, so the end of the timer is seen from its source
  // disappearing.
  ASSERT_TRUE(RunUntil([&] { return !SourceExists(id); }));
  CTimerWin::TimerProc(id);
  EXPECT_EQ(warnings, 0);
}

TEST_F(TimerTest, FailingCommandStillCountsItsFiring) {
  int runs = 0;
  // The exception must not leave the timer callback, which is called from GLib's C code. Both
  // firings count, and the timer then deletes itself as usual.
  CTimerWin::Create(Counting(runs, [] { throw std::runtime_error("command failed"); }), 0.001, 2);
  ASSERT_TRUE(RunUntil([&] { return alive.expired(); }));
  EXPECT_EQ(runs, 2);
}

TEST_F(TimerTest, UnknownIdIsIgnored) {
  CTimerWin::TimerProc(0);
  CTimerWin::TimerProc(987654321);
}

TEST_F(TimerTest, PeriodIsTheIntervalInWholeMillisecondsTruncated) {
  struct Case {
    double interval;
    gint64 periodMs;
  };
  // Seconds are multiplied by 1000 and the fraction is cut: 0.0015 is 1.5 and gives 1, while
  // 0.0009 gives 0. A negative interval is treated as 0.
  const Case cases[] = {{0.0015, 1}, {2.5, 2500}, {0.0009, 0}, {1.9999, 1999}, {-1.0, 0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.interval);
    const gint64 before = g_get_monotonic_time();
    CTimerWin* timer = CTimerWin::Create(nullptr, test.interval, -1);
    const gint64 after = g_get_monotonic_time();
    GSource* source = g_main_context_find_source_by_id(nullptr, static_cast<guint>(timer->GetId()));
    ASSERT_NE(source, nullptr);
    // GLib schedules a timeout source at its creation time plus the period.
    const gint64 ready = g_source_get_ready_time(source);
    // The creation time is not known exactly but lies between the two clock readings, so the ready
    // time must fall between each of them plus the period. GLib counts in microseconds, hence the
    // factor 1000.
    EXPECT_GE(ready, before + test.periodMs * 1000);
    EXPECT_LE(ready, after + test.periodMs * 1000);
    delete timer;
  }
}

}  // namespace
