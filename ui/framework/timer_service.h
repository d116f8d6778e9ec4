// Window timers and window-less thread timers on one clock, and the performance counter that reads it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "ui/framework/clock.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

// The procedure of a thread timer: (null window, WM_TIMER, timer id, tick count).
using TIMERPROC = void (*)(HWND, uint32_t, UINT_PTR, uint32_t);

// Timers repeat until killed; a due timer produces one WM_TIMER however late
// it is, and is due again one interval after it fired. Due timers fire in
// due order, ties in the order they were set. Intervals are clamped to
// USER_TIMER_MINIMUM … USER_TIMER_MAXIMUM.
class TimerService {
 public:
  // The clock must outlive the service.
  explicit TimerService(const IClock& clock);
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // The service of the user-interface thread: the one installed with
  // SetCurrent, else a process-wide one on the steady clock.
  static TimerService& Current();
  // Installs a service (null restores the steady one); returns the previous.
  static TimerService* SetCurrent(TimerService* service);

  const IClock& Clock() const { return clock_; }

  // A window timer (window, id): setting the same pair again restarts it
  // with the new interval. Answers the id, or 0 for a null window or id 0.
  UINT_PTR SetTimer(HWND window, UINT_PTR id, uint32_t elapseMs, TIMERPROC proc = nullptr);
  // A thread timer: answers a fresh id, never 0 and never one in use.
  UINT_PTR SetTimer(uint32_t elapseMs, TIMERPROC proc);
  // The thread timer `id` restarted when it runs, else a new one.
  UINT_PTR RestartThreadTimer(UINT_PTR id, uint32_t elapseMs, TIMERPROC proc);
  // False when no such timer runs. A null window kills a thread timer.
  bool KillTimer(HWND window, UINT_PTR id);
  // Kills every timer of the window (it is being destroyed).
  void KillWindowTimers(HWND window);
  bool HasTimer(HWND window, UINT_PTR id) const;
  size_t Count() const { return timers_.size(); }

  // When the next timer is due, if any runs.
  std::optional<std::chrono::nanoseconds> NextDue() const;
  // Delivers a WM_TIMER for each timer due now, one each; answers how many.
  int RunDue();

  // Where WM_TIMER messages go (by default the framework's message delivery:
  // PreTranslateMessage, dispatch, idle). Thread timers' messages carry the
  // procedure in lParam.
  void SetDeliver(std::function<void(const MSG&)> deliver) { deliver_ = std::move(deliver); }
  // Called whenever the earliest due time may have changed, so that a
  // backend can re-arm its wake-up.
  void SetScheduleListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  struct Key {
    HWND window;
    UINT_PTR id;
    bool operator<(const Key& o) const { return window != o.window ? window < o.window : id < o.id; }
  };
  struct Timer {
    std::chrono::nanoseconds interval;
    std::chrono::nanoseconds due;
    uint64_t order;  // when it was set: breaks ties of equal due times
    TIMERPROC proc;
  };

  void Schedule(const Key& key, uint32_t elapseMs, TIMERPROC proc);
  void Changed() const;

  const IClock& clock_;
  std::map<Key, Timer> timers_;
  uint64_t nextOrder_ = 1;
  UINT_PTR nextThreadId_ = 1;
  std::function<void(const MSG&)> deliver_;
  std::function<void()> listener_;
};

// The same calls as the system's, on the current service. A null window
// makes a thread timer (or restarts the running thread timer `id`).
UINT_PTR SetTimer(HWND window, UINT_PTR id, uint32_t elapseMs, TIMERPROC proc);
bool KillTimer(HWND window, UINT_PTR id);

struct LARGE_INTEGER {
  int64_t QuadPart = 0;
};
// Nanoseconds of the current service's clock; the frequency is 10^9.
bool QueryPerformanceCounter(LARGE_INTEGER* count);
bool QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds of the same clock, wrapping at 2^32.
uint32_t GetTickCount();

}  // namespace mirova::mfc
