// The render timer with the monotonic counter and, through the test hook,
// with the millisecond wall clock alone.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/scene_graph/render_timer.h"

namespace vellomar::graphics {
namespace {

// Readings are never negative and never go back, also across a restart.
void ExpectMonotonic(RenderTimer& timer) {
  double last = timer.Elapsed();
  EXPECT_GE(last, 0.0);
  for (int i = 0; i < 2000; ++i) {
    const double now = timer.Elapsed();
    EXPECT_GE(now, last);
    last = now;
  }
  timer.Start();
  const double restarted = timer.Elapsed();
  EXPECT_GE(restarted, 0.0);
  EXPECT_LE(restarted, last + 1.0);
  EXPECT_GE(timer.Elapsed(), restarted);
}

TEST(RenderTimer, CounterReadingsAreNonNegativeAndNonDecreasing) {
  RenderTimer timer;
  EXPECT_TRUE(timer.UsesPerformanceCounter());
  ExpectMonotonic(timer);
}

TEST(RenderTimer, WithoutACounterTheWallClockGivesWholeMilliseconds) {
  RenderTimer::SetCounterAvailableForTesting(false);
  RenderTimer timer;
  RenderTimer::SetCounterAvailableForTesting(true);
  EXPECT_FALSE(timer.UsesPerformanceCounter());
  ExpectMonotonic(timer);
  // Spin until the clock has moved a few milliseconds.
  double elapsed = 0.0;
  while ((elapsed = timer.Elapsed()) < 0.003) {
  }
  // Both readings are seconds since 1970 in a double (a step of about 2e-7 s
  // there), so their difference is whole milliseconds only to within that.
  const double milliseconds = elapsed * 1000.0;
  EXPECT_NEAR(milliseconds, std::round(milliseconds), 0.01) << elapsed;
}

}  // namespace
}  // namespace vellomar::graphics
