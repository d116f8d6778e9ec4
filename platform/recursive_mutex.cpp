#include "platform/recursive_mutex.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace mirova::platform {

struct RecursiveMutex::Impl {
  pthread_mutex_t mutex;
  bool valid = false;
  // Written only by the thread that holds the mutex.
  std::atomic<std::thread::id> owner{};
  int depth = 0;
};

RecursiveMutex::RecursiveMutex() : impl_(std::make_unique<Impl>()) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return;
  // Recursive for re-entry by the owner (and an error for unlocks by others),
  // robust so that a thread ending while it holds the lock does not leave
  // every other thread waiting for ever.
  const bool configured = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                          pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0;
  impl_->valid = configured && pthread_mutex_init(&impl_->mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex() {
  if (!impl_->valid) return;
  // A robust mutex stays on its owner's list of held locks until unlocked;
  // destroying it while held would leave that list pointing at freed memory.
  while (impl_->owner.load() == std::this_thread::get_id() && Unlock()) {
  }
  pthread_mutex_destroy(&impl_->mutex);
}

bool RecursiveMutex::IsValid() const { return impl_->valid; }

bool RecursiveMutex::Lock() {
  if (!impl_->valid) return false;
  const int result = pthread_mutex_lock(&impl_->mutex);
  const auto self = std::this_thread::get_id();
  if (result == EOWNERDEAD) {
    // The previous owner ended holding it; the lock is ours once, whatever
    // depth the owner had reached.
    if (pthread_mutex_consistent(&impl_->mutex) != 0) return false;
    impl_->owner.store(self);
    impl_->depth = 1;
    return true;
  }
  if (result != 0) return false;
  if (impl_->owner.load() == self) {
    ++impl_->depth;
  } else {
    impl_->owner.store(self);
    impl_->depth = 1;
  }
  return true;
}

bool RecursiveMutex::Unlock() {
  if (!impl_->valid || impl_->owner.load() != std::this_thread::get_id()) return false;
  if (--impl_->depth == 0) impl_->owner.store(std::thread::id());
  return pthread_mutex_unlock(&impl_->mutex) == 0;
}

}  // namespace mirova::platform
