// The debugger seam: whether one is attached, and where its output goes.
#pragma once

#include <string>

namespace mirova::platform {

// True when /proc/self/status shows a tracer.
bool IsDebuggerAttached();
// Debugger output has no channel of its own here: it goes to the error stream.
// False when the stream does not take the whole text (closed, full).
bool WriteDebuggerOutput(const std::string& utf8);

}  // namespace mirova::platform
