// An open file descriptor with one owner, closed on every way out of its
// scope, and the loops that move a whole buffer through a descriptor.
#pragma once

#include <cstddef>

namespace mirova::platform {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsValid() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who closes it from now on.
  int Release();
  // Closes now: 0, or close's errno value. A file system may report a failed
  // write only here, so writers ask; the destructor does not.
  int Close();

 private:
  int fd_ = -1;
};

// Writes every byte, going on after interrupted and short writes. Returns 0,
// or the errno value of the write that failed (ENOSPC when the descriptor
// takes no more bytes); `written`, when given, receives the bytes written.
int WriteAll(int fd, const void* data, size_t count, size_t* written = nullptr);

// Reads until `count` bytes or the end of the file, going on after
// interrupted and short reads. Returns 0, or the errno value of the read
// that failed; `done`, when given, receives the bytes read.
int ReadFull(int fd, void* data, size_t count, size_t* done = nullptr);

}  // namespace mirova::platform
