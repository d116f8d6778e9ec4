// The outcome of one start-up check of the computer, and the one way every
// check hands its outcomes to the caller's result callback.
#pragma once

#include <cstdint>
#include <functional>

#include "common/utils/ustring.h"

namespace mirova::systemcheck {

using utils::mirova_ustring;

struct SystemResult {
  // Types: 0 passed (or information), 1 advice, 2 warning, 3 error.
  enum Type : int32_t { kPassed = 0, kAdvice = 1, kWarning = 2, kError = 3 };

  // The status codes the checks raise; 0 for every passed result.
  enum Status : int32_t {
    kStatusPassed = 0,
    // The system information could not be gathered or read.
    kStatusSystemInformationFailed = 3,
    kStatusOpenGLSetupFailed = 4,
    kStatusShaderProgramFailed = 5,
    kStatusFramebufferFailed = 6,
    kStatusSystemRamMissing = 7,
    kStatusSystemRamBelowMinimum = 8,
    kStatusSystemRamBelowRecommended = 9,
    kStatusGpuRamMissing = 10,
    kStatusGpuRamBelowRecommended = 12,
    kStatusOsVersionMissing = 13,
    kStatusOsVersionTooLow = 14,
    kStatusVersionUnreadable = 15,
    kStatusVersionTooLow = 16,
    kStatusNoHardwareAcceleration = 17,
    kStatusNonOptimalGpu = 18,
    kStatusColorBufferMissing = 19,
    kStatusColorBufferNot24 = 20,
    kStatusDepthBufferMissing = 21,
    kStatusDepthBufferTooSmall = 22,
    kStatusStencilBufferMissing = 23,
    kStatusStencilBufferTooSmall = 24,
  };

  SystemResult(int32_t type, mirova_ustring message);
  SystemResult(int32_t type, mirova_ustring message, mirova_ustring details);
  SystemResult(int32_t type, mirova_ustring message, mirova_ustring details, int32_t status);

  int32_t type;
  // Short English text for the log.
  mirova_ustring message;
  // Text for the user, empty for passed results; it may hold "%s" for the
  // graphics card's name and "%d.%d" for a version, left unformatted.
  mirova_ustring details;
  int32_t status;
};

using ResultCallback = std::function<void(const SystemResult&)>;
// Hears how far a check has come; what it answers is not used by the checks here.
using ProgressCallback = std::function<bool(int)>;

// Logs a result that is not a pass to the graphics log, then hands it to the
// callback when there is one. The callback is a copy, gone when this returns.
void CallHelper(ResultCallback callback, const SystemResult& result);

}  // namespace mirova::systemcheck
