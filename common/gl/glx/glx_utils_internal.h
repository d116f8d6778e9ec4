// What the WGL utilities' own sources share: the library state and the call trace.
#pragma once

#include "common/gl/glx/glx_utils.h"

namespace mirova::gl::WGLUtils::Impl {

// The library state; null when the library is not initialised.
UtilsState* GetState();
// The same, but logs "WGLUtils is not initialized." when there is none.
UtilsState* RequireState();

// Writes a result code through an optional pointer.
inline void SetResult(int* result, int code) {
  if (result != nullptr) *result = code;
}

// Logs the call about to be made into GLX while the library traces calls.
void TraceCall(const char* file, int line, const char* function);

}  // namespace mirova::gl::WGLUtils::Impl

#define MIROVA_TRACE_GLX_CALL(function) ::mirova::gl::WGLUtils::Impl::TraceCall(__FILE__, __LINE__, function)
