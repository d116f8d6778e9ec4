/*
 * Keeps repeating timers in a map keyed by window and id, with a null window for thread timers,
 * and turns the due ones into WM_TIMER messages. Schedule stores the next due time and tells the
 * listener; a waiting loop can read NextDue and then call RunDue, which hands the messages to the
 * delivery function. The free functions act on the current service, so SetCurrent switches timers,
 * tick count and performance counter together.
 */
#include "ui/framework/timer_service.h"

#include <algorithm>
#include <vector>

#include "ui/framework/message_loop.h"
#include "ui/framework/messages.h"

namespace mirova::mfc {

// The default delivery of timer messages.

std::chrono::nanoseconds SteadyClock::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

namespace {

TimerService* g_currentTimerService = nullptr;

TimerService& SteadyTimerService() {
  // Statics are destroyed in reverse order of construction, so the clock, which the service holds
  // by reference, must stay declared first.
  static SteadyClock clock;
  static TimerService service(clock);
  return service;
}

}  // namespace

TimerService::TimerService(const IClock& clock) : clock_(clock), deliver_(&AfxDeliverMessage) {}

TimerService& TimerService::Current() {
  return g_currentTimerService != nullptr ? *g_currentTimerService : SteadyTimerService();
}

TimerService* TimerService::SetCurrent(TimerService* service) {
  TimerService* previous = g_currentTimerService;
  g_currentTimerService = service;
  return previous;
}

void TimerService::Schedule(const Key& key, uint32_t elapseMs, TIMERPROC proc) {
  const uint32_t ms = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const std::chrono::nanoseconds interval = std::chrono::milliseconds(ms);
  // Setting an existing key overwrites its entry: the interval starts over from now, and the new
  // order number tells a running RunDue that its snapshot is out of date.
  timers_[key] = Timer{interval, clock_.Now() + interval, nextOrder_++, proc};
  Changed();
}

UINT_PTR TimerService::SetTimer(HWND window, UINT_PTR id, uint32_t elapseMs, TIMERPROC proc) {
  if (window == nullptr || id == 0) return 0;
  Schedule(Key{window, id}, elapseMs, proc);
  return id;
}

UINT_PTR TimerService::SetTimer(uint32_t elapseMs, TIMERPROC proc) {
  // Ids count up from 1; if the counter wraps, the loop steps over 0 and over ids still running.
  UINT_PTR id = nextThreadId_;
  while (id == 0 || timers_.count(Key{nullptr, id}) != 0) ++id;
  nextThreadId_ = id + 1;
  Schedule(Key{nullptr, id}, elapseMs, proc);
  return id;
}

bool TimerService::KillTimer(HWND window, UINT_PTR id) {
  if (timers_.erase(Key{window, id}) == 0) return false;
  Changed();
  return true;
}

void TimerService::KillWindowTimers(HWND window) {
  // Thread timers are keyed by a null window, so going on would kill them all.
  if (window == nullptr) return;
  const size_t before = timers_.size();
  std::erase_if(timers_, [window](const auto& entry) { return entry.first.window == window; });
  if (timers_.size() != before) Changed();
}

bool TimerService::HasTimer(HWND window, UINT_PTR id) const { return timers_.count(Key{window, id}) != 0; }

std::optional<std::chrono::nanoseconds> TimerService::NextDue() const {
  // The map is ordered by key, not by due time, so the earliest takes a full scan.
  std::optional<std::chrono::nanoseconds> next;
  for (const auto& [key, timer] : timers_)
    if (!next || timer.due < *next) next = timer.due;
  return next;
}

int TimerService::RunDue() {
  const std::chrono::nanoseconds now = clock_.Now();
  struct Due {
    Key key;
    std::chrono::nanoseconds due;
    uint64_t order;
  };
  // Callbacks may set or kill timers and so change the map, which is why the due keys are copied
  // out before any message is delivered.
  std::vector<Due> due;
  for (const auto& [key, timer] : timers_)
    if (timer.due <= now) due.push_back({key, timer.due, timer.order});
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  int fired = 0;
  for (const Due& d : due) {
    // An earlier callback may have killed or restarted this one.
    auto it = timers_.find(d.key);
    // A different order means the timer was set again; a due time past now means a nested RunDue
    // already fired it.
    if (it == timers_.end() || it->second.order != d.order || it->second.due > now) continue;
    // Counted from now, not from the missed time: a 100 ms timer due at 100 and run at 350 fires
    // once and is next due at 450. Set before delivery, as the callback may erase the entry.
    it->second.due = now + it->second.interval;
    MSG msg;
    msg.hwnd = d.key.window;
    msg.message = WM_TIMER;
    msg.wParam = d.key.id;
    msg.lParam = reinterpret_cast<LPARAM>(it->second.proc);
    msg.time = GetTickCount();
    ++fired;
    if (deliver_) deliver_(msg);
  }
  if (fired != 0) Changed();
  return fired;
}

void TimerService::Changed() const {
  if (listener_) listener_();
}

UINT_PTR TimerService::RestartThreadTimer(UINT_PTR id, uint32_t elapseMs, TIMERPROC proc) {
  if (id == 0 || timers_.count(Key{nullptr, id}) == 0) return SetTimer(elapseMs, proc);
  Schedule(Key{nullptr, id}, elapseMs, proc);
  return id;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, uint32_t elapseMs, TIMERPROC proc) {
  TimerService& service = TimerService::Current();
  return window == nullptr ? service.RestartThreadTimer(id, elapseMs, proc) : service.SetTimer(window, id, elapseMs, proc);
}

bool KillTimer(HWND window, UINT_PTR id) { return TimerService::Current().KillTimer(window, id); }

bool QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return false;
  count->QuadPart = TimerService::Current().Clock().Now().count();
  return true;
}

bool QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return false;
  frequency->QuadPart = 1000000000;
  return true;
}

uint32_t GetTickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(TimerService::Current().Clock().Now());
  // Keeps the low 32 bits, so 4294967301 ms reads as 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

}  // namespace mirova::mfc
