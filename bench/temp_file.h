// A file under /tmp for a benchmark's input, removed when done.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mirova::bench {

class TempFile {
 public:
  // Holds `size` bytes from `data` (none by default).
  explicit TempFile(const void* data = nullptr, size_t size = 0) {
    char pattern[] = "/tmp/mirova-benchXXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    path_ = pattern;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace mirova::bench
