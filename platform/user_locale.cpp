#include "platform/user_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

namespace mirova::platform {

LocaleName SplitLocaleName(const std::string& name) {
  // language[_territory][.codeset][@modifier]
  const std::string base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return {};
  const auto underscore = base.find('_');
  if (underscore == std::string::npos) return {base, {}};
  return {base.substr(0, underscore), base.substr(underscore + 1)};
}

namespace {

// POSIX precedence: LC_ALL, then the category's own variable, then LANG.
LocaleName LocaleOfCategory(const char* categoryVariable) {
  for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return SplitLocaleName(value);
  }
  return {};
}

}  // namespace

LocaleName UserMessagesLocale() { return LocaleOfCategory("LC_MESSAGES"); }

LocaleName UserTimeLocale() { return LocaleOfCategory("LC_TIME"); }

namespace {

// Decodes the first UTF-8 sequence of `text`; 0 for an empty or broken one.
char32_t FirstCodePoint(const unsigned char* text) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || lead > 0xF4) return 0;
  char32_t value = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (text[i] & 0x3F);
  }
  return value;
}

}  // namespace

char32_t UserDecimalSeparator() {
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return 0;
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  const char32_t separator = radix ? FirstCodePoint(reinterpret_cast<const unsigned char*>(radix)) : 0;
  freelocale(user);
  return separator;
}

}  // namespace mirova::platform
