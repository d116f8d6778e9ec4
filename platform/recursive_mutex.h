// A process-local mutex that its owner may lock again, that only its owner may
// unlock, and that passes to the next waiter when its owner thread ends holding it.
#pragma once

#include <memory>

namespace mirova::platform {

class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  // False when the mutex could not be set up; the calls below then fail.
  bool IsValid() const;

  // Waits without time-out; true once the mutex is owned, also when its
  // previous owner thread ended without unlocking it.
  bool Lock();

  // False when the calling thread does not own the mutex.
  bool Unlock();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirova::platform
