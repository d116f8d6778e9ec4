/*
 * Builds check outcomes, with status 0 unless one is given, and passes them to the log and the
 * caller.
 */
#include "common/gl_information/system_result.h"

#include <utility>

#include "common/gl/log_printf.h"

namespace mirova::systemcheck {

SystemResult::SystemResult(int32_t type, mirova_ustring message)
    : SystemResult(type, std::move(message), mirova_ustring(), kStatusPassed) {}

SystemResult::SystemResult(int32_t type, mirova_ustring message, mirova_ustring details)
    : SystemResult(type, std::move(message), std::move(details), kStatusPassed) {}

SystemResult::SystemResult(int32_t type, mirova_ustring message, mirova_ustring details, int32_t status)
    : type(type), message(std::move(message)), details(std::move(details)), status(status) {}

void CallHelper(ResultCallback callback, const SystemResult& result) {
  if (result.type != SystemResult::kPassed) {
    // The message is an argument, not the format, so a percent sign in it is printed as it stands.
    gl::LogPrintf("systemcheck::CallHelper(): type=%d: status=%d: %S\n", result.type, result.status,
                  result.message.ToUtf8());
  }
  // Calling an empty std::function would throw.
  if (callback) callback(result);
}

}  // namespace mirova::systemcheck
