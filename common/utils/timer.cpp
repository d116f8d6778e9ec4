#include "common/utils/timer.h"

#include <glib.h>

#include <exception>
#include <limits>
#include <map>

namespace mirova::utils {

namespace {

// Running timers by platform id. Only the loop's thread touches it. Never
// destroyed, so that timers still alive at exit find it.
std::map<std::uintptr_t, CTimerWin*>& Registry() {
  static auto* registry = new std::map<std::uintptr_t, CTimerWin*>;
  return *registry;
}

gboolean OnTimeout(gpointer) {
  // GLib does not hand a source its own id; the dispatching source is current.
  const std::uintptr_t id = g_source_get_id(g_main_current_source());
  try {
    CTimerWin::TimerProc(id);
  } catch (...) {
    // A command's error must not unwind through GLib's C frames; the firing
    // has been counted already.
  }
  // A timer that stopped has removed its source already.
  return G_SOURCE_CONTINUE;
}

// The period for an interval in seconds: whole milliseconds, truncated.
unsigned int PeriodMilliseconds(double interval) {
  const double ms = interval * 1000.0;
  // Negative or NaN intervals get the shortest period and huge ones the
  // longest, so that the conversion stays defined.
  if (!(ms >= 0.0)) return 0;
  if (ms >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
    return std::numeric_limits<unsigned int>::max();
  return static_cast<unsigned int>(ms);
}

}  // namespace

void Timer::Fire() {
  if (suspended_) return;
  std::exception_ptr failure;
  if (command_) {
    try {
      command_->Invoke();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  const std::int32_t n = remainingFirings_;
  if (n != -1) {
    if (n != 0) remainingFirings_ = n - 1;
    if (n == 0 || n == 1) {
      if (deleteWhenDone_)
        delete this;
      else
        Stop();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

CTimerWin::CTimerWin(std::unique_ptr<CommandFunctorInvoker> command, double interval,
                     std::int32_t remainingFirings)
    : Timer(std::move(command), interval, remainingFirings) {
  id_ = g_timeout_add(PeriodMilliseconds(interval), &OnTimeout, nullptr);
  if (id_ != 0) Registry()[id_] = this;
}

CTimerWin* CTimerWin::Create(std::unique_ptr<CommandFunctorInvoker> command, double interval,
                             std::int32_t remainingFirings) {
  return new CTimerWin(std::move(command), interval, remainingFirings);
}

CTimerWin::~CTimerWin() { Stop(); }

void CTimerWin::Stop() {
  if (id_ == 0) return;
  Registry().erase(id_);
  g_source_remove(static_cast<guint>(id_));
  id_ = 0;
}

void CTimerWin::TimerProc(std::uintptr_t id) {
  auto& registry = Registry();
  auto it = registry.find(id);
  if (it != registry.end() && it->second != nullptr) it->second->Fire();
}

}  // namespace mirova::utils
