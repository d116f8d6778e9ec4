/*
 * Keeps a process-wide list of started timer objects and routes a platform timer's tick to the
 * object with the matching id. Start creates the timer and lists the object; the procedure passes
 * the id to Dispatch, which looks it up before and again after the call. Stop, StopAll and the
 * destructor take objects off the list, so an id without an entry counts as dead and its timer is
 * killed.
 */
#include "viewer/view/qdx_timer_callback.h"

#include <algorithm>
#include <vector>

#include "ui/framework/timer_service.h"

namespace {

std::vector<CQdxTimerCallback*>& TimerCallbackRegistry() {
  static std::vector<CQdxTimerCallback*> registry;
  return registry;
}

void QdxTimerProcedure(mirova::mfc::HWND /*window*/, uint32_t /*message*/, mirova::mfc::UINT_PTR id,
                       uint32_t /*time*/) {
  CQdxTimerCallback::Dispatch(id);
}

}  // namespace

CQdxTimerCallback::~CQdxTimerCallback() { Unregister(); }

void CQdxTimerCallback::Unregister() {
  std::vector<CQdxTimerCallback*>& registry = TimerCallbackRegistry();
  registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

void CQdxTimerCallback::Start(uint32_t intervalMs, bool repeat) {
  intervalMs_ = intervalMs;
  repeat_ = repeat ? 1 : 0;
  timerId_ = mirova::mfc::SetTimer(nullptr, 0, intervalMs, &QdxTimerProcedure);
  // Started twice, the object is listed once, at its latest start; the
  // earlier timer finds nobody and dies on its next tick.
  Unregister();
  TimerCallbackRegistry().push_back(this);
}

void CQdxTimerCallback::Stop() {
  if (timerId_ != 0) {
    mirova::mfc::KillTimer(nullptr, static_cast<mirova::mfc::UINT_PTR>(timerId_));
    timerId_ = 0;
  }
  // The object is off the list before OnStopped, and nothing here touches it afterwards.
  Unregister();
  OnStopped();
}

void CQdxTimerCallback::StopAll() {
  std::vector<CQdxTimerCallback*>& registry = TimerCallbackRegistry();
  // The list is read afresh on each round, so an OnStopped that stops or deletes other callbacks
  // cannot leave a stale iterator behind.
  while (!registry.empty()) {
    CQdxTimerCallback* callback = registry.back();
    registry.pop_back();
    if (callback->timerId_ != 0) {
      mirova::mfc::KillTimer(nullptr, static_cast<mirova::mfc::UINT_PTR>(callback->timerId_));
      callback->timerId_ = 0;
    }
    callback->OnStopped();
  }
}

CQdxTimerCallback* CQdxTimerCallback::Find(uint64_t timerId) {
  if (timerId == 0) return nullptr;
  for (CQdxTimerCallback* callback : TimerCallbackRegistry())
    if (callback->timerId_ == timerId) return callback;
  return nullptr;
}

void CQdxTimerCallback::Dispatch(uint64_t timerId) {
  CQdxTimerCallback* callback = Find(timerId);
  if (callback == nullptr) {
    mirova::mfc::KillTimer(nullptr, static_cast<mirova::mfc::UINT_PTR>(timerId));
    return;
  }
  callback->OnTimer();
  // The callback may have stopped or deleted itself: only a registry entry
  // proves it still exists.
  callback = Find(timerId);
  // A callback that called Start again inside OnTimer has a new id, so the old id finds nothing
  // and the restarted timer keeps running.
  if (callback != nullptr && callback->repeat_ == 0) callback->Stop();
}

int CQdxTimerCallback::GetRegisteredCount() { return static_cast<int>(TimerCallbackRegistry().size()); }
