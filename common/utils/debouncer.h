// Runs an action once, a fixed delay after the first of a burst of triggers.
#pragma once

#include <cstdint>
#include <functional>

namespace mirova::utils {

class CTimerWin;

// On the user-interface thread's main loop (CTimerWin). A trigger while a
// run is pending changes nothing; the run forgets its timer before the
// action, so the action may trigger again.
class Debouncer {
 public:
  Debouncer(std::int32_t delayMilliseconds, std::function<void()> action);
  // A pending run is cancelled.
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  void Trigger();
  void Cancel();
  bool IsPending() const { return timer_ != nullptr; }

 private:
  void Run();

  std::int32_t delayMilliseconds_;
  std::function<void()> action_;
  CTimerWin* timer_ = nullptr;  // the pending run's, deleted by itself once it has fired
};

}  // namespace mirova::utils
