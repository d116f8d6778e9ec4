// A message pump platform that keeps what the pump asks of it: posted
// requests, the one timer, and the message and drain passes. Nothing runs
// until the test delivers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/webengine/external_message_pump_helper.h"

namespace mirova::webengine::testing {

class FakeMessagePump final : public internal::ExternalMessagePumpHelper {
 public:
  using ExternalMessagePumpHelper::ExternalMessagePumpHelper;

  void ScheduleWork(int64_t delayMs) override { posted.push_back(delayMs); }

  // Delivers the oldest posted request, as the user-interface loop would.
  bool DeliverPosted() {
    if (posted.empty()) return false;
    const int64_t delay = posted.front();
    posted.erase(posted.begin());
    HandleScheduledWork(delay);
    return true;
  }

  std::vector<int64_t> posted;
  std::optional<int64_t> timer;  // the pending timer's delay
  std::vector<std::string> calls;  // "set <delay>", "kill", "pump", "after drain"

 protected:
  void SetPumpTimer(int64_t delayMs) override {
    timer = delayMs;
    calls.push_back("set " + std::to_string(delayMs));
  }
  void KillPumpTimer() override {
    if (!timer) return;
    timer.reset();
    calls.push_back("kill");
  }
  bool IsPumpTimerPending() const override { return timer.has_value(); }
  void PumpWindowMessages() override { calls.push_back("pump"); }
  void AfterDrainPass() override { calls.push_back("after drain"); }
};

}  // namespace mirova::webengine::testing
