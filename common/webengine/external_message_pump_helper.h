// Turns the engine's requests for work into engine passes on the
// user-interface thread: one pump timer, at most 33 ms between passes, no
// pass inside another, and a drain before shut-down. The platform class
// supplies the posting, the timer and the message dispatch.
#pragma once

#include <cstdint>
#include <functional>

namespace mirova::webengine::internal {

class ExternalMessagePumpHelper {
 public:
  // "No particular time asked for".
  static constexpr int64_t kPlaceholderDelay = 2147483647;
  static constexpr int64_t kMaxTimerDelay = 33;
  static constexpr int kDrainPasses = 10;
  static constexpr int kDrainSleepMs = 50;

  using EngineWork = std::function<void()>;
  using Sleep = std::function<void(int milliseconds)>;

  // Without a sleep the thread sleeps for real.
  explicit ExternalMessagePumpHelper(EngineWork engineWork = {}, Sleep sleep = {});
  virtual ~ExternalMessagePumpHelper() = default;
  ExternalMessagePumpHelper(const ExternalMessagePumpHelper&) = delete;
  ExternalMessagePumpHelper& operator=(const ExternalMessagePumpHelper&) = delete;

  // The engine's pass; set once the engine is known.
  void SetEngineWork(EngineWork engineWork) { engineWork_ = std::move(engineWork); }

  // Asks for engine work after the delay; callable from any thread.
  virtual void ScheduleWork(int64_t delayMs) = 0;

  // A request arriving on the user-interface thread.
  void HandleScheduledWork(int64_t delayMs);
  // The pump timer has fired (any timer of the pump counts as it).
  void HandleTimer();
  void DoEngineWork();
  // Pending messages and engine work, ten passes with a 50 ms sleep after
  // each, whether or not anything is pending.
  void DrainForShutdown();

  bool IsActive() const { return isActive; }
  bool ReentrancyDetected() const { return reentrancyDetected; }

 protected:
  virtual void SetPumpTimer(int64_t delayMs) = 0;
  virtual void KillPumpTimer() = 0;
  virtual bool IsPumpTimerPending() const = 0;
  virtual void PumpWindowMessages() = 0;
  virtual void AfterDrainPass() {}

  bool isActive = false;
  bool reentrancyDetected = false;

 private:
  void RunEngine();

  EngineWork engineWork_;
  Sleep sleep_;
};

}  // namespace mirova::webengine::internal
