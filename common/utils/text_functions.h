// Small narrow-text helpers: printing into a fixed buffer and byte counts for display.
#pragma once

#include <cstdint>
#include <string>

namespace mirova::utils {

// The fixed size of the buffers FormatToBuffer prints into, terminating zero included.
inline constexpr int kFormatBufferSize = 1000;

// printf into a caller's buffer of at least kFormatBufferSize bytes. Returns
// the number of bytes written (without the zero byte), or -1 when the
// formatter fails or the text does not fit (the buffer then holds as much as
// fits, still terminated).
int FormatToBuffer(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "512.00 B", "1.50 KiB", ... up to TiB, with '.' as the decimal point.
std::string FormatByteSize(int64_t bytes);

}  // namespace mirova::utils
