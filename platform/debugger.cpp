/*
 * Looks for a tracer in the kernel's status text for this process, and sends debugger text to
 * stderr through WriteAll.
 */
#include "platform/debugger.h"

#include <unistd.h>

#include <fstream>

#include "platform/file_descriptor.h"

namespace mirova::platform {

bool IsDebuggerAttached() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "TracerPid:") == 0) {
      size_t at = line.find_first_not_of(" \t", 10);
      // "TracerPid:\t0" gives false, "TracerPid:\t1234" true; a line without a value counts as no
      // tracer.
      return at != std::string::npos && line[at] != '0';
    }
  }
  return false;
}

bool WriteDebuggerOutput(const std::string& utf8) {
  return WriteAll(STDERR_FILENO, utf8.data(), utf8.size()) == 0;
}

}  // namespace mirova::platform
