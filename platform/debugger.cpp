#include "platform/debugger.h"

#include <unistd.h>

#include <cerrno>

#include <fstream>

namespace mirova::platform {

bool IsDebuggerAttached() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "TracerPid:") == 0) {
      size_t at = line.find_first_not_of(" \t", 10);
      return at != std::string::npos && line[at] != '0';
    }
  }
  return false;
}

bool WriteDebuggerOutput(const std::string& utf8) {
  size_t done = 0;
  while (done < utf8.size()) {
    ssize_t n = write(STDERR_FILENO, utf8.data() + done, utf8.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace mirova::platform
