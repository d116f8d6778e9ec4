// The message pump on the GLib main loop: requests are queued on the
// default main context, the pump timer is a GLib timeout, and pending
// messages are the context's ready sources.
#pragma once

#include "common/webengine/external_message_pump_helper.h"
#include "common/webengine/glib_task_runner.h"

namespace mirova::webengine::internal {

class ExternalMessagePumpHelperGlib : public ExternalMessagePumpHelper {
 public:
  // A bound on the dispatches of one PumpWindowMessages, so that a source
  // that is always ready cannot hold the shut-down drain for ever.
  static constexpr int kMaxDispatchesPerPump = 10000;

  explicit ExternalMessagePumpHelperGlib(EngineWork engineWork = {}, Sleep sleep = {});
  // Stops the timer; requests still queued are dropped. Destroy on the
  // user-interface thread.
  ~ExternalMessagePumpHelperGlib() override;

  void ScheduleWork(int64_t delayMs) override;

 protected:
  void SetPumpTimer(int64_t delayMs) override;
  void KillPumpTimer() override;
  bool IsPumpTimerPending() const override;
  void PumpWindowMessages() override;

 private:
  static int OnTimer(void* data);

  GlibTaskRunner runner_;
  bool timerPending_ = false;
  unsigned int timerId_ = 0;
};

}  // namespace mirova::webengine::internal
