/*
 * Keeps a descriptor with a single owner and moves whole buffers through read and write. Close and
 * move assignment both go through Release, which sets the member to -1 first, so one number is not
 * closed twice.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace mirova::platform {

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check, a self-move would close the very descriptor it should keep.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::Close() {
  if (fd_ < 0) return 0;
  // The descriptor is gone even when close reports an error: never retried,
  // since the number may already belong to another open.
  const int result = close(Release());
  return result == 0 ? 0 : errno;
}

int WriteAll(int fd, const void* data, size_t count, size_t* written) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  int error = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it gets an error of its own; looping on could go on
      // forever.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return error;
}

int ReadFull(int fd, void* data, size_t count, size_t* done) {
  char* bytes = static_cast<char*>(data);
  size_t got = 0;
  int error = 0;
  while (got < count) {
    const ssize_t n = read(fd, bytes + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    // End of file leaves error at 0, so a short file shows only in the count.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (done != nullptr) *done = got;
  return error;
}

}  // namespace mirova::platform
