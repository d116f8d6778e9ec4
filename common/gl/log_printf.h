// The graphics log: every OpenGL-related message goes to the application log,
// after a start line written once per process.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::gl {

namespace detail {
// Writes the start line on the first call of the process, then the text as it stands.
void WriteGraphicsLog(const utils::mirova_ustring& text);
}  // namespace detail

// Formats with the wide printf rules of mirova_ustring::Format: %s takes
// UTF-16 text, %S UTF-8 text.
template <class... Args>
void LogPrintf(const char* format, const Args&... args) {
  utils::mirova_ustring text;
  text.Format(utils::mirova_ustring(format), args...);
  detail::WriteGraphicsLog(text);
}

}  // namespace mirova::gl
