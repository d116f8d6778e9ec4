// The process's thread setting for a test's scope, put back at its end.
#pragma once

#include <cstddef>

#include "common/utils/parallel_parts.h"

namespace mirova::testing {

class ThreadsScope {
 public:
  // Every job is worth threads, so that small inputs take the parallel path too.
  explicit ThreadsScope(size_t threads) : previous_(utils::GetParallelSettings()) {
    utils::SetParallelSettings(utils::ParallelSettings{threads, 1});
  }
  ~ThreadsScope() { utils::SetParallelSettings(previous_); }
  ThreadsScope(const ThreadsScope&) = delete;
  ThreadsScope& operator=(const ThreadsScope&) = delete;

 private:
  utils::ParallelSettings previous_;
};

}  // namespace mirova::testing
