#include "common/utils/locale_number.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

#include "common/utils/ustring.h"

namespace mirova::utils {

bool ParseLocaleDouble(const char16_t* text, double& value) {
  value = 0.0;
  if (text == nullptr) return false;
  // A locale object of its own for this one conversion: the process keeps
  // the classic locale, and other threads never see the user's conventions.
  // Where the user's locale is not installed, the classic one reads the text.
  locale_t user = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  locale_t conventions = user == static_cast<locale_t>(0) ? newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)) : user;
  if (conventions == static_cast<locale_t>(0)) return false;
  const std::string bytes = mirova_ustring(text).ToUtf8();
  char* end = nullptr;
  value = strtod_l(bytes.c_str(), &end, conventions);
  freelocale(conventions);
  return end != bytes.c_str();
}

}  // namespace mirova::utils
