// The developers' diagnostic side channel: formatted trace lines to the
// debugger or the error stream, and optionally to a per-user trace file.
#pragma once

#include <ostream>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {

// Formats (printf style, wide %s) and writes the text to the debugger when
// one is attached, otherwise to the error stream. No line end is added.
void DebugTrace(mirova_ustring format, ...);

// Writes to the error stream and appends to the trace file
// "debug-<uid>.log" in the temporary folder; the first trace of a process
// starts the file afresh.
void DebugTraceToFile(mirova_ustring format, ...);

// Writes the formatted text and "\n" to the stream.
void DebugTraceToStream(std::ostream& stream, mirova_ustring format, ...);

// Lines held back by tracers that defer their output.
std::vector<mirova_ustring>& GetPendingTraceLines();

// The path that DebugTraceToFile writes to.
mirova_ustring GetDebugTraceFilePath();

}  // namespace mirova::utils
