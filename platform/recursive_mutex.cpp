#include "platform/recursive_mutex.h"

#include <pthread.h>

#include <cerrno>

namespace mirova::platform {

struct RecursiveMutex::Impl {
  pthread_mutex_t mutex;
  bool valid = false;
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
  if (impl_->valid) pthread_mutex_destroy(&impl_->mutex);
}

bool RecursiveMutex::IsValid() const { return impl_->valid; }

bool RecursiveMutex::Lock() {
  if (!impl_->valid) return false;
  const int result = pthread_mutex_lock(&impl_->mutex);
  if (result == EOWNERDEAD) return pthread_mutex_consistent(&impl_->mutex) == 0;
  return result == 0;
}

bool RecursiveMutex::Unlock() {
  return impl_->valid && pthread_mutex_unlock(&impl_->mutex) == 0;
}

}  // namespace mirova::platform
