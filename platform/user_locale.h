// The user's language and number conventions as the POSIX locale settings give them.
#pragma once

#include <optional>
#include <string>

namespace mirova::platform {

// A POSIX locale name split into its parts: "de_DE.UTF-8@euro" gives
// language "de" and region "DE". Names without a region leave it empty;
// "C" and "POSIX" give an empty language.
struct LocaleName {
  std::string language;
  std::string region;
};

LocaleName SplitLocaleName(const std::string& name);

// The locale that user-interface messages follow: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG, split as above.
LocaleName UserMessagesLocale();

// The locale that dates and times follow: the first non-empty of LC_ALL,
// LC_TIME and LANG, split as above.
LocaleName UserTimeLocale();

// The decimal separator of the user's number conventions (LC_ALL, LC_NUMERIC,
// LANG), read through a locale object of its own so the process locale never
// changes. 0 when that locale is not installed or gives no separator.
char32_t UserDecimalSeparator();

// strtod in the user's number conventions (the classic ones where the user's
// locale is not installed), without touching the process locale.
double ParseUserDouble(const char* text, char** end);

// Whether the user's time conventions (LC_ALL, LC_TIME, LANG) write the
// clock with 24 hours, from the locale's time format; nothing when that
// locale is not installed or its format shows neither kind of hour.
std::optional<bool> UserUses24HourClock();

}  // namespace mirova::platform
