#include "platform/user_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>
#include <utility>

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

namespace {

// Building a locale object costs file-system look-ups, so each thread keeps
// the one for the current settings and builds a new one only when they change.
class UserNumericLocaleCache {
 public:
  ~UserNumericLocaleCache() { Release(); }

  // The user's number conventions, or null when that locale is not installed.
  locale_t Get() {
    std::string key;
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
      const char* value = getenv(name);
      key += value ? value : "";
      key += '\n';
    }
    if (!built_ || key != key_) {
      Release();
      locale_ = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
      key_ = std::move(key);
      built_ = true;
    }
    return locale_;
  }

 private:
  void Release() {
    if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
    locale_ = static_cast<locale_t>(0);
  }

  std::string key_;
  locale_t locale_ = static_cast<locale_t>(0);
  bool built_ = false;
};

locale_t UserNumericLocale() {
  thread_local UserNumericLocaleCache cache;
  return cache.Get();
}

locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return classic;
}

}  // namespace

char32_t UserDecimalSeparator() {
  locale_t user = UserNumericLocale();
  if (user == static_cast<locale_t>(0)) return 0;
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  return radix ? FirstCodePoint(reinterpret_cast<const unsigned char*>(radix)) : 0;
}

double ParseUserDouble(const char* text, char** end) {
  locale_t user = UserNumericLocale();
  return strtod_l(text, end, user != static_cast<locale_t>(0) ? user : ClassicLocale());
}

std::optional<bool> UserUses24HourClock() {
  const locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return std::nullopt;
  const std::string format = nl_langinfo_l(T_FMT, user);
  freelocale(user);
  // %H, %k, %R and %T count the hours to 24; %I, %l and %r to 12.
  for (size_t at = format.find('%'); at != std::string::npos && at + 1 < format.size();
       at = format.find('%', at + 2)) {
    const char conversion = format[at + 1];
    if (conversion == 'H' || conversion == 'k' || conversion == 'R' || conversion == 'T') return true;
    if (conversion == 'I' || conversion == 'l' || conversion == 'r') return false;
  }
  return std::nullopt;
}

}  // namespace mirova::platform
