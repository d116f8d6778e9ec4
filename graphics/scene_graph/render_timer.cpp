/*
 * Measures elapsed seconds from a start reading, using the monotonic clock or, when that is
 * unavailable, the wall clock. The constructor chooses the clock once, and Start and Elapsed then
 * stay with it, so both readings of a difference share one source.
 */
#include "graphics/scene_graph/render_timer.h"

#include <time.h>

namespace vellomar::graphics {
namespace {

// Read only while a timer is being constructed, so a change does not affect timers that already
// exist.
bool g_counterAvailable = true;

// The monotonic clock in nanoseconds stands in for the performance counter.
bool QueryFrequency(int64_t& frequency) {
  if (!g_counterAvailable) return false;
  timespec resolution{};
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
  // One tick per nanosecond, matching QueryCounter: a difference of 1500000 ticks gives 0.0015
  // seconds.
  frequency = 1000000000;
  return true;
}

int64_t QueryCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Wall-clock seconds with millisecond resolution, as the fallback has always measured.
double Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Cuts off the part below a millisecond, so 1999999 nanoseconds count as 1.
  const int64_t milliseconds = now.tv_nsec / 1000000;
  return static_cast<double>(now.tv_sec) + static_cast<double>(milliseconds) / 1000.0;
}

}  // namespace

RenderTimer::RenderTimer() {
  startSeconds_ = currentSeconds_ = Now();
  usesPerformanceCounter_ = QueryFrequency(frequency_) ? 1 : 0;
  Start();
}

void RenderTimer::Start() {
  if (usesPerformanceCounter_ != 0)
    startCount_ = currentCount_ = QueryCounter();
  else
    startSeconds_ = currentSeconds_ = Now();
}

double RenderTimer::Elapsed() {
  if (usesPerformanceCounter_ != 0) {
    currentCount_ = QueryCounter();
    return static_cast<double>(currentCount_ - startCount_) / static_cast<double>(frequency_);
  }
  currentSeconds_ = Now();
  return currentSeconds_ - startSeconds_;
}

void RenderTimer::SetCounterAvailableForTesting(bool available) { g_counterAvailable = available; }

}  // namespace vellomar::graphics
