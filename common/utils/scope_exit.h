// Runs a callable on every way out of a scope, so that drawing state set up
// for a draw is put back also when the draw throws.
#pragma once

#include <utility>

namespace mirova::utils {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F onExit) : onExit_(std::move(onExit)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { onExit_(); }

 private:
  F onExit_;
};

}  // namespace mirova::utils
