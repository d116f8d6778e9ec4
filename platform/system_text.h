// The system's message texts for error codes.
#pragma once

#include <string>

namespace mirova::platform {

// The calling thread's last error code (errno).
int LastErrorCode();

// The system's text for an error code (strerror_r); never empty.
std::string SystemErrorText(int code);

}  // namespace mirova::platform
