/*
 * Converts drag data between the byte forms other programs exchange and UTF-8 strings. Text goes
 * to and from little-endian UTF-16 ended by a zero unit. A URI list is split into lines, each line
 * is reduced to a local path and then percent-decoded, and a line that fails at a step is left out
 * without stopping the rest. The functions share no state.
 */
#include "ui/framework/drag_payload.h"

#include <optional>

#include "common/utils/ustring.h"

namespace mirova::mfc {

std::vector<uint8_t> Utf8ToUnicodeTextBytes(std::string_view utf8) {
  utils::mirova_ustring text;
  if (!utf8.empty()) text.AssignUtf8(utf8.data(), utf8.size());
  std::vector<uint8_t> bytes;
  // Two bytes a unit plus the terminator: "A" becomes 41 00 00 00.
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::string UnicodeTextBytesToUtf8(const std::vector<uint8_t>& bytes) {
  utils::mirova_ustring text;
  // Testing i + 1 keeps the read of the high byte inside the vector when the size is odd.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text.ToUtf8();
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A zero byte, plain or escaped,
// fails the whole text because it would cut the path short in C calls.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return std::nullopt;
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must be there: "%4" at the end fails, while "%41" just fits.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high << 4 | low);
    if (c == '\0') return std::nullopt;
    out.push_back(c);
    i += 2;
  }
  return out;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::optional<std::string> LocalPath(std::string_view uri) {
  if (!StartsWithNoCase(uri, "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  // The query and fragment are not part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  return PercentDecode(rest);
}

}  // namespace

std::vector<std::string> LocalPathsFromUriList(std::string_view uriList) {
  std::vector<std::string> paths;
  size_t start = 0;
  // A last line without a line feed is still read; `end` then equals the size and the loop stops.
  while (start <= uriList.size()) {
    size_t end = uriList.find('\n', start);
    if (end == std::string_view::npos) end = uriList.size();
    std::string_view line = uriList.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty() && line.front() != '#')
      if (std::optional<std::string> path = LocalPath(line)) paths.push_back(std::move(*path));
    if (end == uriList.size()) break;
    start = end + 1;
  }
  return paths;
}

}  // namespace mirova::mfc
