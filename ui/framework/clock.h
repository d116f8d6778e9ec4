// The time source of timers and the performance counter: the steady clock, or a fake one that tests move.
#pragma once

#include <chrono>

namespace mirova::mfc {

class IClock {
 public:
  virtual ~IClock() = default;
  // Time since an arbitrary fixed start; never goes back.
  virtual std::chrono::nanoseconds Now() const = 0;
};

class SteadyClock final : public IClock {
 public:
  std::chrono::nanoseconds Now() const override;
};

// Stands still until moved.
class FakeClock final : public IClock {
 public:
  std::chrono::nanoseconds Now() const override { return now_; }
  void Advance(std::chrono::nanoseconds by) {
    if (by.count() > 0) now_ += by;
  }
  // Moves forward to `at`; an earlier time leaves the clock where it is.
  void AdvanceTo(std::chrono::nanoseconds at) {
    if (at > now_) now_ = at;
  }

 private:
  std::chrono::nanoseconds now_{0};
};

}  // namespace mirova::mfc
