/*
 * Judges connectivity by sending one blocking request and caching the outcome with its time.
 * Changing the address, cache period or clock makes the cached answer stale, so the next IsOnline
 * asks again.
 */
#include "common/internet/online_check.h"

#include <ctime>
#include <memory>
#include <utility>

namespace mirova::internet {

namespace {

std::unique_ptr<OnlineCheck>& InstanceSlot() {
  static std::unique_ptr<OnlineCheck> instance;
  return instance;
}

std::int64_t SecondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

OnlineCheck::OnlineCheck() : clock_(SecondsNow) { Invalidate(); }

OnlineCheck* OnlineCheck::Instance() {
  std::unique_ptr<OnlineCheck>& instance = InstanceSlot();
  if (!instance) instance.reset(new OnlineCheck());
  return instance.get();
}

void OnlineCheck::Shutdown() { InstanceSlot().reset(); }

bool OnlineCheck::IsOnline() {
  // The age must stay below the period: with 30 seconds, a success at 100 is reused up to 129 and
  // checked again at 130.
  if (online_ && clock_() - lastCheck_ < cachePeriod_) return true;
  // A nested call would reset the request in flight under the running check.
  if (checking_ || url_.empty()) return online_;
  checking_ = true;
  request_.Reset();
  // Reset has just cleared the address, so it is set anew for each check.
  request_.SetUrl(url_);
  const RequestStatus result = request_.SendAndWait(&timeoutSeconds_);
  checking_ = false;
  if (result != RequestStatus::kCanceled) {
    online_ = result == RequestStatus::kSuccess;
    lastCheck_ = clock_();
  }
  return online_;
}

// At 1000 with a period of 30 this gives 969, an age of 31.
void OnlineCheck::Invalidate() { lastCheck_ = clock_() - (cachePeriod_ + 1); }

void OnlineCheck::SetCachePeriod(const std::int64_t& seconds) {
  cachePeriod_ = seconds;
  online_ = false;
  Invalidate();
}

void OnlineCheck::SetTimeout(const std::int64_t& seconds) { timeoutSeconds_ = seconds; }

void OnlineCheck::SetUrl(const mirova_ustring& address) {
  url_ = address;
  online_ = false;
  Invalidate();
}

void OnlineCheck::SetClock(RequestClock clock) {
  clock_ = clock ? std::move(clock) : RequestClock(SecondsNow);
  request_.SetClock(clock_);
  // The old time came from the previous clock and cannot be compared with the new one.
  Invalidate();
}

}  // namespace mirova::internet
