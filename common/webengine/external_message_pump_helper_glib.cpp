/*
 * Runs the pump on GLib's default main context: a posted request comes back in
 * HandleScheduledWork, which runs the engine or sets the timeout, and an expired timeout goes
 * through OnTimer to HandleTimer.
 */
#include "common/webengine/external_message_pump_helper_glib.h"

#include <glib.h>

#include <utility>

namespace mirova::webengine::internal {

ExternalMessagePumpHelperGlib::ExternalMessagePumpHelperGlib(EngineWork engineWork, Sleep sleep)
    : ExternalMessagePumpHelper(std::move(engineWork), std::move(sleep)) {}

ExternalMessagePumpHelperGlib::~ExternalMessagePumpHelperGlib() {
  // The timeout holds a raw pointer to this object, so it must not outlive it.
  ExternalMessagePumpHelperGlib::KillPumpTimer();
}

void ExternalMessagePumpHelperGlib::ScheduleWork(int64_t delayMs) {
  runner_.PostTask([this, delayMs] { HandleScheduledWork(delayMs); });
}

void ExternalMessagePumpHelperGlib::SetPumpTimer(int64_t delayMs) {
  timerPending_ = true;
  // The base passes 1 to 33 ms here, so the cast loses nothing.
  timerId_ = g_timeout_add(static_cast<guint>(delayMs), &ExternalMessagePumpHelperGlib::OnTimer, this);
}

void ExternalMessagePumpHelperGlib::KillPumpTimer() {
  if (!timerPending_) return;
  g_source_remove(timerId_);
  timerId_ = 0;
  timerPending_ = false;
}

bool ExternalMessagePumpHelperGlib::IsPumpTimerPending() const { return timerPending_; }

void ExternalMessagePumpHelperGlib::PumpWindowMessages() {
  for (int dispatched = 0; dispatched < kMaxDispatchesPerPump && g_main_context_pending(nullptr);
       ++dispatched) {
    // FALSE keeps the call from blocking when nothing is ready.
    g_main_context_iteration(nullptr, FALSE);
  }
}

int ExternalMessagePumpHelperGlib::OnTimer(void* data) {
  auto* pump = static_cast<ExternalMessagePumpHelperGlib*>(data);
  // The timeout ends with this call: forget it before anything can try to
  // remove it again.
  pump->timerPending_ = false;
  pump->timerId_ = 0;
  pump->HandleTimer();
  // Ends only the timeout that fired; one set during HandleTimer has its own id.
  return G_SOURCE_REMOVE;
}

}  // namespace mirova::webengine::internal
