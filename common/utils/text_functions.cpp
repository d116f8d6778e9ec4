#include "common/utils/text_functions.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace mirova::utils {

int FormatToBuffer(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, kFormatBufferSize, format, args);
  va_end(args);
  // A cut text is reported rather than passed off as whole.
  if (written < 0 || written >= kFormatBufferSize) return -1;
  return written;
}

std::string FormatByteSize(int64_t bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  constexpr int kLastUnit = 4;
  double shown = static_cast<double>(bytes);
  int64_t count = bytes;
  int unit = 0;
  while ((count >= 1024 || count <= -1024) && unit < kLastUnit) {
    shown = static_cast<double>(count) / 1024.0;
    count /= 1024;
    ++unit;
  }
  char text[64];
  // to_chars is locale-independent, so the point is always '.'.
  const auto result = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed, 2);
  return std::string(text, result.ptr) + " " + kUnits[unit];
}

}  // namespace mirova::utils
