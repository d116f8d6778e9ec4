// A stopwatch with sub-millisecond resolution that render stages, the shadow
// engine and the view time their work with.
#pragma once

#include <cstdint>

namespace vellomar::graphics {

class RenderTimer {
 public:
  // A new timer is started at once.
  RenderTimer();

  // Restarts: the counter is read again (the wall clock when there is no counter).
  void Start();
  // Seconds since the start; the timer keeps running.
  double Elapsed();

  bool UsesPerformanceCounter() const { return usesPerformanceCounter_ != 0; }

  // Timers made afterwards behave as if the machine had no high-resolution
  // counter and measure with the millisecond wall clock; for tests.
  static void SetCounterAvailableForTesting(bool available);

 private:
  int32_t usesPerformanceCounter_ = 0;
  int64_t frequency_ = 0;
  int64_t startCount_ = 0;
  int64_t currentCount_ = 0;
  double startSeconds_ = 0.0;
  double currentSeconds_ = 0.0;
};

}  // namespace vellomar::graphics
