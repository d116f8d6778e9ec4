// A process-local lock that its owner thread may take again, created on first use.
#pragma once

#include <memory>

namespace mirova::platform {
class RecursiveMutex;
}

namespace mirova::utils {

// Set up (or lock) once on one thread before other threads lock it: its
// creation on first use is not itself guarded.
class CWinMutex {
 public:
  CWinMutex();
  ~CWinMutex();
  CWinMutex(const CWinMutex&) = delete;
  CWinMutex& operator=(const CWinMutex&) = delete;

  void Create();
  // Waits without time-out; true once owned, also when the previous owner
  // thread ended without unlocking. False when the mutex cannot be created.
  bool Lock();
  // False before the mutex exists and when the calling thread does not own it.
  bool Unlock();

 private:
  bool created_ = false;
  std::unique_ptr<platform::RecursiveMutex> handle_;
};

}  // namespace mirova::utils
