/*
 * Maps an open's sharing wishes to a flock mode and takes that lock without blocking.
 */
#include "platform/file_sharing.h"

#include <sys/file.h>

#include <cerrno>

namespace mirova::platform {

SharingLock SharingLockFor(bool writeAccess, bool othersMayRead, bool othersMayWrite) {
  if (othersMayRead && othersMayWrite) return SharingLock::none;
  // A reader that admits other readers shares; a writer that admits only readers gets exclusive.
  if (othersMayRead && !writeAccess) return SharingLock::shared;
  return SharingLock::exclusive;
}

int ApplySharingLock(int fd, SharingLock lock) {
  if (lock == SharingLock::none) return 0;
  const int operation = (lock == SharingLock::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace mirova::platform
