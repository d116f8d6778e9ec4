// Commands run after a delay, a number of times or endlessly, from the creating thread's message loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace mirova::utils {

// The command a timer runs: any callable without arguments and result.
class CommandFunctorInvoker {
 public:
  explicit CommandFunctorInvoker(std::function<void()> command) : command_(std::move(command)) {}
  virtual ~CommandFunctorInvoker() = default;
  // An empty callable throws std::bad_function_call.
  virtual void Invoke() { command_(); }

 private:
  std::function<void()> command_;
};

// Counting and self-deletion shared by the platform timers. Remaining firings
// −1 runs endlessly; 0 and 1 both mean one more firing.
class Timer {
 public:
  Timer(std::unique_ptr<CommandFunctorInvoker> command, double interval, std::int32_t remainingFirings)
      : command_(std::move(command)), interval_(interval), remainingFirings_(remainingFirings) {}
  virtual ~Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // One firing. After the last one the timer deletes itself (it always does:
  // nothing clears that), so a command may stop its own timer but must not
  // delete it.
  virtual void Fire();
  virtual void Stop() = 0;

  double GetInterval() const { return interval_; }
  std::int32_t GetRemainingFirings() const { return remainingFirings_; }

 protected:
  std::unique_ptr<CommandFunctorInvoker> command_;  // may be null: firings still count
  double interval_;
  std::int32_t remainingFirings_;
  bool deleteWhenDone_ = true;
  bool suspended_ = false;
};

// A timer on the GLib main loop of the default context, which the
// user-interface thread runs.
class CTimerWin final : public Timer {
 public:
  // A new running timer. It deletes itself after its last firing, so the
  // pointer is the creator's only while the timer runs (to stop or delete it).
  static CTimerWin* Create(std::unique_ptr<CommandFunctorInvoker> command, double interval,
                           std::int32_t remainingFirings);
  ~CTimerWin() override;

  // Kills the platform timer and forgets the registry entry; nothing when stopped.
  void Stop() override;

  // The main loop's callback: fires the running timer of that id, if any.
  static void TimerProc(std::uintptr_t id);

  // The platform timer's id; 0 once stopped.
  std::uintptr_t GetId() const { return id_; }

 private:
  // Only Create makes timers: a timer deletes itself and so must live on the heap.
  CTimerWin(std::unique_ptr<CommandFunctorInvoker> command, double interval, std::int32_t remainingFirings);

  std::uintptr_t id_ = 0;
};

}  // namespace mirova::utils
