// Number texts of the XML documents: printf and scanf forms of the classic "C" locale, whatever locale the process or thread runs in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirova::xmltext {

// "%.17g" and "%.8g" exactly as printf writes them in the "C" locale.
std::string FormatDouble(double value);
std::string FormatFloat(float value);
// "%.7g".
std::string FormatFloat7(float value);
std::string FormatSigned(long long value);
std::string FormatUnsigned(unsigned long long value);

// The scanf rules for "%d", "%u", "%lld", "%llu", "%g" and "%lg": leading
// white space skipped, an optional sign, then the longest number; trailing
// characters are ignored. False, with `value` untouched, when no digits
// convert. Out-of-range integers saturate as strtoll and strtoull do; "%u"
// of a negative text wraps as in C.
bool ParseSigned(std::string_view text, long long& value);
bool ParseUnsigned(std::string_view text, unsigned long long& value);
bool ParseDouble(std::string_view text, double& value);
bool ParseFloat(std::string_view text, float& value);
// The same, telling how many characters the number took.
bool ParseFloat(std::string_view text, float& value, size_t& consumed);

}  // namespace mirova::xmltext
