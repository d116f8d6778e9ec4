/*
 * Drives a debouncer with a real GLib main loop: the test thread iterates the default context
 * itself, so a pending action can run only while a test is pumping. Runs are counted in a local
 * captured by reference and compared after pumping for longer than the delay.
 */
#include "common/utils/debouncer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using mirova::utils::Debouncer;

// Runs the main loop for a while, as the user-interface thread would.
void RunLoopFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

TEST(DebouncerTest, ABurstOfTriggersRunsTheActionOnceAfterTheDelay) {
  int runs = 0;
  Debouncer debouncer(100, [&] { ++runs; });
  const auto start = std::chrono::steady_clock::now();
  debouncer.Trigger();
  RunLoopFor(std::chrono::milliseconds(40));
  debouncer.Trigger();  // pending: does not start over
  EXPECT_TRUE(debouncer.IsPending());
  while (runs == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(runs, 1);
  // Counted from before the first Trigger; 95 instead of 100 leaves 5 ms for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
  EXPECT_FALSE(debouncer.IsPending());
  RunLoopFor(std::chrono::milliseconds(150));
  EXPECT_EQ(runs, 1);

  debouncer.Trigger();  // a new burst after the run
  RunLoopFor(std::chrono::milliseconds(250));
  EXPECT_EQ(runs, 2);
}

TEST(DebouncerTest, CancelAndDestructionDropThePendingRun) {
  int runs = 0;
  Debouncer debouncer(50, [&] { ++runs; });
  debouncer.Trigger();
  debouncer.Cancel();
  EXPECT_FALSE(debouncer.IsPending());
  {
    Debouncer gone(50, [&] { ++runs; });
    gone.Trigger();
  }
  // Three times the delay, so a timer that outlived Cancel or the destructor would have fired and
  // raised runs.
  RunLoopFor(std::chrono::milliseconds(150));
  EXPECT_EQ(runs, 0);
}

TEST(DebouncerTest, TheActionMayTriggerAgain) {
  int runs = 0;
  // Declared before it is filled so that the lambda can capture the pointer and reach its own
  // debouncer.
  std::unique_ptr<Debouncer> debouncer;
  debouncer = std::make_unique<Debouncer>(20, [&] {
    if (++runs < 3) debouncer->Trigger();
  });
  debouncer->Trigger();
  RunLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(runs, 3);
}

}  // namespace
