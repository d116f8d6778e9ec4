// The developers' diagnostic side channel: formatted trace lines to the
// debugger or the error stream, and optionally to a per-user trace file.
#pragma once

#include <ostream>
#include <utility>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {

// The text as it stands, to the debugger when one is attached, otherwise to
// the error stream. No line end is added.
void DebugTraceText(const mirova_ustring& text);
// To the error stream and appended to the trace file (GetDebugTraceFilePath);
// the first trace of a process starts the file afresh.
void DebugTraceTextToFile(const mirova_ustring& text);
// The text and "\n" to the stream, as UTF-8.
void DebugTraceTextToStream(std::ostream& stream, const mirova_ustring& text);

// The same after printf-style formatting (mirova_ustring::Format: %s takes
// UTF-16 text, %S UTF-8 text).
template <class... Args>
void DebugTrace(mirova_ustring format, const Args&... args) {
  mirova_ustring text;
  text.Format(std::move(format), args...);
  DebugTraceText(text);
}

template <class... Args>
void DebugTraceToFile(mirova_ustring format, const Args&... args) {
  mirova_ustring text;
  text.Format(std::move(format), args...);
  DebugTraceTextToFile(text);
}

template <class... Args>
void DebugTraceToStream(std::ostream& stream, mirova_ustring format, const Args&... args) {
  mirova_ustring text;
  text.Format(std::move(format), args...);
  DebugTraceTextToStream(stream, text);
}

// Lines held back by tracers that defer their output.
std::vector<mirova_ustring>& GetPendingTraceLines();

// "debug-<uid>.log" in the temporary folder: per user, since the folder is
// shared.
mirova_ustring GetDebugTraceFilePath();

}  // namespace mirova::utils
