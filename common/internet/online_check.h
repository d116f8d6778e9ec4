// Answers whether the machine can reach the internet, remembering a positive answer briefly.
#pragma once

#include <cstdint>

#include "common/internet/request_manager.h"

namespace mirova::internet {

// One per program, on the main thread. A check is a GET of `url` that must
// answer 2xx within the time-out; a positive answer is reused for the cache
// period, a negative one never. The address starts empty, and without one
// nothing is sent and the answer is false.
class OnlineCheck {
 public:
  static OnlineCheck* Instance();
  static void Shutdown();

  // A call made while a check runs (from a handler dispatched during its
  // wait) answers with the current answer and sends nothing.
  bool IsOnline();
  void Invalidate();
  void SetCachePeriod(const std::int64_t& seconds);
  void SetTimeout(const std::int64_t& seconds);
  void SetUrl(const mirova_ustring& address);
  const mirova_ustring& url() const { return url_; }
  // Seconds since 1970 for the cache and the time-out; time() by default.
  void SetClock(RequestClock clock);

 private:
  OnlineCheck();

  bool online_ = false;
  std::int64_t cachePeriod_ = 30;
  std::int64_t lastCheck_ = 0;
  mirova_ustring url_;
  std::int64_t timeoutSeconds_ = 8;
  RequestManager request_;
  RequestClock clock_;
  bool checking_ = false;
};

}  // namespace mirova::internet
