/*
 * Turns the text of the system's description files into values. The readers work on views of text
 * that the caller already holds and do no file access themselves. Those that look for a key walk
 * the lines with a shared visitor, while the attribute readers look at the first line only; both
 * kinds trim white space, and numbers go through one digit parser. A missing or malformed value
 * comes back as an empty optional, and a number too large for its type as the largest one.
 */
#include "common/gl_information/linux/system_files.h"

#include <limits>

namespace mirova::systemcheck::linux_files {

namespace {

// Compares with fixed ASCII characters, so neither the locale nor the sign of a byte of 0x80 and
// above matters.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Calls the visitor with each line until it returns true.
template <class Visitor>
void ForEachLine(std::string_view text, Visitor visit) {
  // A newline at the very end adds no empty line: "a\nb\n" gives "a" and "b".
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (visit(text.substr(0, end))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::optional<uint64_t> ParseDigits(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  bool saturated = false;
  for (const char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // After an overflow the loop goes on, so a later character that is no digit still rejects the
    // text. In 18446744073709551616 the last digit overflows, and the result is the largest 64-bit
    // value.
    if (saturated || __builtin_mul_overflow(value, base, &value) || __builtin_add_overflow(value, digit, &value)) {
      saturated = true;
    }
  }
  return saturated ? std::numeric_limits<uint64_t>::max() : value;
}

// The shell-style value of an os-release line: one quoted or bare word.
std::string Unquote(std::string_view value) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Inside single quotes a backslash is an ordinary character, so this test must come before the
    // one for escapes.
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        out += c;
      }
    } else if (c == '\\' && i + 1 < value.size()) {
      // Drops the backslash and keeps the next character as it is. A backslash at the very end has
      // nothing to escape and is kept.
      out += value[++i];
    } else if (quote == '"' && c == '"') {
      quote = 0;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> OsReleaseValue(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  ForEachLine(text, [&](std::string_view line) {
    line = Trim(line);
    // The length test comes first because it makes the index of the "=" valid. Asking for the "="
    // keeps the key "ID" from matching "ID_LIKE=".
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') return false;
    // A later assignment wins, as when the shell sources the file.
    found = Unquote(Trim(line.substr(key.size() + 1)));
    return false;
  });
  return found;
}

std::optional<std::string> CpuModelName(std::string_view text) {
  std::optional<std::string> found;
  ForEachLine(text, [&](std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "model name") return false;
    found = std::string(Trim(line.substr(colon + 1)));
    return true;
  });
  return found;
}

std::optional<uint64_t> MemTotalKB(std::string_view text) {
  std::optional<uint64_t> found;
  ForEachLine(text, [&](std::string_view line) {
    constexpr std::string_view kKey = "MemTotal:";
    if (line.substr(0, kKey.size()) != kKey) return false;
    std::string_view value = Trim(line.substr(kKey.size()));
    if (value.size() >= 2 && value.substr(value.size() - 2) == "kB") value = Trim(value.substr(0, value.size() - 2));
    found = ParseDigits(value, 10);
    return true;
  });
  return found;
}

std::optional<uint64_t> ParseHexAttribute(std::string_view text) {
  std::string_view line = Trim(text.substr(0, text.find('\n')));
  // A bare "0x" is not shortened, so the digit parser meets the "x" and rejects it.
  if (line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) line.remove_prefix(2);
  return ParseDigits(line, 16);
}

std::optional<uint64_t> ParseDecimalAttribute(std::string_view text) {
  return ParseDigits(Trim(text.substr(0, text.find('\n'))), 10);
}

std::string FirstLine(std::string_view text) { return std::string(Trim(text.substr(0, text.find('\n')))); }

std::string StripNonAscii(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  }
  return out;
}

int32_t ClampKB(uint64_t kb) {
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  // The comparison is made in 64 bits, before the cast, so a large figure cannot turn negative.
  return static_cast<int32_t>(kb < kMax ? kb : kMax);
}

}  // namespace mirova::systemcheck::linux_files
