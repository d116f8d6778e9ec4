/*
 * Builds the platform mutex on the first Create or Lock and forwards locking to it.
 */
#include "common/utils/recursive_mutex.h"

#include "platform/recursive_mutex.h"

namespace mirova::utils {

CWinMutex::CWinMutex() = default;

CWinMutex::~CWinMutex() {
  if (created_) handle_->Unlock();
}

void CWinMutex::Create() {
  if (created_) return;
  auto mutex = std::make_unique<platform::RecursiveMutex>();
  // A mutex that failed to initialise is dropped and created_ stays false, so the next Lock tries
  // again.
  if (!mutex->IsValid()) return;
  handle_ = std::move(mutex);
  created_ = true;
}

bool CWinMutex::Lock() {
  Create();
  return created_ && handle_->Lock();
}

bool CWinMutex::Unlock() { return created_ && handle_->Unlock(); }

}  // namespace mirova::utils
