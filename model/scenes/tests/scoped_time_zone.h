// Puts the test process in another computer time zone for a scope.
#pragma once

#include <ctime>
#include <optional>

#include "testsupport/TestSupport.h"

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : env_(std::in_place, "TZ", zone) { tzset(); }
  // The C run time reads the restored zone only when asked again.
  ~ScopedTimeZone() {
    env_.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<mirova::testing::ScopedEnvironment> env_;
};
