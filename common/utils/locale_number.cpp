/*
 * Converts the text to UTF-8 and parses it by the user's locale; an end pointer still at the start
 * means no number.
 */
#include "common/utils/locale_number.h"

#include <string>

#include "common/utils/ustring.h"
#include "platform/user_locale.h"

namespace mirova::utils {

bool ParseLocaleDouble(const char16_t* text, double& value) {
  value = 0.0;
  if (text == nullptr) return false;
  const std::string bytes = mirova_ustring(text).ToUtf8();
  char* end = nullptr;
  value = platform::ParseUserDouble(bytes.c_str(), &end);
  return end != bytes.c_str();
}

}  // namespace mirova::utils
