#include "common/webengine/external_message_pump_helper.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace mirova::webengine::internal {

ExternalMessagePumpHelper::ExternalMessagePumpHelper(EngineWork engineWork, Sleep sleep)
    : engineWork_(std::move(engineWork)), sleep_(std::move(sleep)) {
  if (!sleep_) {
    sleep_ = [](int milliseconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
  }
}

void ExternalMessagePumpHelper::HandleScheduledWork(int64_t delayMs) {
  if (delayMs == kPlaceholderDelay && IsPumpTimerPending()) return;
  KillPumpTimer();
  if (delayMs <= 0) {
    DoEngineWork();
    return;
  }
  SetPumpTimer(std::min(delayMs, kMaxTimerDelay));
}

void ExternalMessagePumpHelper::HandleTimer() {
  KillPumpTimer();
  DoEngineWork();
}

void ExternalMessagePumpHelper::DoEngineWork() {
  if (isActive) {
    // The engine's own work led back here: its pass is still running.
    reentrancyDetected = true;
  } else {
    isActive = true;
    reentrancyDetected = false;
    RunEngine();
    isActive = false;
    if (reentrancyDetected) {
      // The skipped work runs as soon as the posted request arrives.
      ScheduleWork(0);
      return;
    }
  }
  // Keeps the engine running at least every 33 ms while the program idles.
  if (!IsPumpTimerPending()) ScheduleWork(kPlaceholderDelay);
}

void ExternalMessagePumpHelper::DrainForShutdown() {
  KillPumpTimer();
  for (int pass = 0; pass < kDrainPasses; ++pass) {
    PumpWindowMessages();
    RunEngine();
    AfterDrainPass();
    sleep_(kDrainSleepMs);
  }
}

void ExternalMessagePumpHelper::RunEngine() {
  if (engineWork_) engineWork_();
}

}  // namespace mirova::webengine::internal
