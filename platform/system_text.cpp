#include "platform/system_text.h"

#include <cerrno>
#include <cstring>

namespace mirova::platform {

int LastErrorCode() { return errno; }

std::string SystemErrorText(int code) {
  char buffer[256] = {};
  // The GNU form may return a static text instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  if (text && *text) return text;
  return "Unknown error " + std::to_string(code);
}

}  // namespace mirova::platform
