// Objects that the user-interface thread's timer calls back, once or
// repeatedly, through window-less thread timers; one registry per process,
// in start order, through which the shared timer procedure finds them.
#pragma once

#include <cstdint>

class CQdxTimerCallback {
 public:
  CQdxTimerCallback() = default;
  // Leaves the registry; a running platform timer is left alone: the shared
  // procedure kills it on its next tick, finding nobody.
  virtual ~CQdxTimerCallback();
  CQdxTimerCallback(const CQdxTimerCallback&) = delete;
  CQdxTimerCallback& operator=(const CQdxTimerCallback&) = delete;

  virtual void OnTimer() {}
  virtual void OnStopped() {}

  // A new thread timer with the interval in milliseconds; the object joins
  // the end of the registry. A one-shot callback stops after its first call.
  void Start(uint32_t intervalMs, bool repeat);
  // Kills the timer when it runs, leaves the registry, then OnStopped.
  void Stop();
  // Every registered callback, from the last started to the first.
  static void StopAll();
  // The registered callback of a platform timer id; null for 0 or none.
  static CQdxTimerCallback* Find(uint64_t timerId);
  // The timer procedure of every callback.
  static void Dispatch(uint64_t timerId);

  uint64_t GetTimerId() const { return timerId_; }
  bool IsRunning() const { return timerId_ != 0; }
  bool IsRepeating() const { return repeat_ != 0; }
  uint32_t GetInterval() const { return intervalMs_; }
  static int GetRegisteredCount();

 private:
  void Unregister();

  uint64_t timerId_ = 0;
  uint8_t repeat_ = 0;
  uint32_t intervalMs_ = 0;
};
