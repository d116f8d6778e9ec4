// Sharing modes of open files, as advisory whole-file locks (flock): a file
// opened without letting others in holds an exclusive lock, one that only
// lets others read holds a shared lock. Files opened through these locks
// keep each other out the way shared-mode opens do.
#pragma once

namespace mirova::platform {

enum class SharingLock { none, shared, exclusive };

SharingLock SharingLockFor(bool writeAccess, bool othersMayRead, bool othersMayWrite);

// Takes the lock without waiting: 0, or an errno value (EWOULDBLOCK when
// another open holds a conflicting lock).
int ApplySharingLock(int fd, SharingLock lock);

}  // namespace mirova::platform
