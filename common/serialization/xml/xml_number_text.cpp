#include "common/serialization/xml/xml_number_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace mirova::xmltext {

namespace {

// The conversions below take this locale explicitly, so that neither the
// process locale nor a thread's locale (a user's decimal comma) changes a
// document, and nothing here ever switches either of them.
locale_t ClassicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

template <class T>
std::string ToChars(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// std::to_chars in general form with a precision is defined as printf's
// "%.<precision>g" in the "C" locale.
template <class T>
std::string ToGeneral(T value, int precision) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, precision);
  return std::string(buffer, result.ptr);
}

// The strto* functions need a terminated text: a copy, on the stack when it
// is as short as numbers are.
template <class T, class Convert>
bool Scan(std::string_view text, T& value, Convert convert, size_t* consumed = nullptr) {
  if (text.empty()) return false;
  char small[128];
  std::string large;
  const char* copy = small;
  if (text.size() < sizeof(small)) {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
  } else {
    large.assign(text);
    copy = large.c_str();
  }
  char* end = nullptr;
  const T result = convert(copy, &end);
  if (end == copy) return false;
  value = result;
  if (consumed != nullptr) *consumed = static_cast<size_t>(end - copy);
  return true;
}

}  // namespace

std::string FormatDouble(double value) { return ToGeneral(value, 17); }
std::string FormatFloat(float value) { return ToGeneral(value, 8); }
std::string FormatFloat7(float value) { return ToGeneral(value, 7); }
std::string FormatSigned(long long value) { return ToChars(value); }
std::string FormatUnsigned(unsigned long long value) { return ToChars(value); }

bool ParseSigned(std::string_view text, long long& value) {
  return Scan(text, value, [](const char* s, char** end) { return strtoll_l(s, end, 10, ClassicLocale()); });
}

bool ParseUnsigned(std::string_view text, unsigned long long& value) {
  return Scan(text, value, [](const char* s, char** end) { return strtoull_l(s, end, 10, ClassicLocale()); });
}

bool ParseDouble(std::string_view text, double& value) {
  return Scan(text, value, [](const char* s, char** end) { return strtod_l(s, end, ClassicLocale()); });
}

bool ParseFloat(std::string_view text, float& value) {
  return Scan(text, value, [](const char* s, char** end) { return strtof_l(s, end, ClassicLocale()); });
}

bool ParseFloat(std::string_view text, float& value, size_t& consumed) {
  return Scan(
      text, value, [](const char* s, char** end) { return strtof_l(s, end, ClassicLocale()); }, &consumed);
}

}  // namespace mirova::xmltext
