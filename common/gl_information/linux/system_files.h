// Readers of the system's own description files (os-release, /proc/cpuinfo,
// /proc/meminfo and sysfs attributes), each over the file's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirova::systemcheck::linux_files {

// The value of a KEY=value line of an os-release text, its quotes and
// backslash escapes undone; nothing when no line sets the key.
std::optional<std::string> OsReleaseValue(std::string_view text, std::string_view key);

// The value of the first "model name" line of a cpuinfo text, trimmed;
// nothing when there is none.
std::optional<std::string> CpuModelName(std::string_view text);

// The "MemTotal:" of a meminfo text in KB; nothing when it is missing or not a number.
std::optional<uint64_t> MemTotalKB(std::string_view text);

// The first line of a sysfs or procfs attribute as a number, in hex (with or
// without "0x") or in decimal; nothing unless the line is that number alone.
// Numbers beyond 64 bits saturate.
std::optional<uint64_t> ParseHexAttribute(std::string_view text);
std::optional<uint64_t> ParseDecimalAttribute(std::string_view text);

// The first line, without trailing white space.
std::string FirstLine(std::string_view text);

// The text without its bytes of 0x80 and above, so that a value is plain ASCII.
std::string StripNonAscii(std::string_view text);

// The KB figure clamped to what a 32-bit size holds.
int32_t ClampKB(uint64_t kb);

}  // namespace mirova::systemcheck::linux_files
