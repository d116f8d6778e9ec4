/*
 * Opens files and addresses by starting a launcher program with the target as its argument.
 * ShellOpenChecked and ShellOpenUrl sort outside text by its scheme and hand on only what they
 * accept to ShellOpen, which itself refuses nothing but empty text. The launcher's name is one
 * process-wide string, read at each ShellOpen, so a replacement takes effect from the next call.
 */
#include "common/utils/shell_open.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "common/utils/file_logger.h"
#include "platform/process.h"

namespace mirova::utils {

namespace {

mirova_ustring& Launcher() {
  static mirova_ustring launcher = u"xdg-open";
  return launcher;
}

// The scheme of an address ("http" of "http://…"), lower-cased; empty when
// the text does not start with one. One letter is a drive, not a scheme.
std::string SchemeOf(const std::string& text) {
  std::string scheme;
  for (char c : text) {
    if (c == ':') return scheme.size() >= 2 ? scheme : std::string();
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Digits and signs count only after a first letter, and any other character before the colon
    // means there is no scheme: "/a:b" yields an empty string.
    if (!letter && !(other && !scheme.empty())) return {};
    scheme += static_cast<char>(letter && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return {};
}

bool HasControlCharacters(const std::string& text) {
  // The bytes must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative
  // and pass as control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

void LogRefusal(const std::string& why) { CFileLogger::LogF(u"Refused to open %S\n", why); }

}  // namespace

bool IsOpenableWebUrl(const mirova_ustring& text) {
  const std::string utf8 = text.ToUtf8();
  if (HasControlCharacters(utf8)) return false;
  const std::string scheme = SchemeOf(utf8);
  if (scheme != "http" && scheme != "https") return false;
  const std::string rest = utf8.substr(scheme.size() + 1);
  return rest.size() > 2 && rest.compare(0, 2, "//") == 0 && rest[2] != '/';
}

bool ShellOpenChecked(const mirova_ustring& target) {
  const std::string utf8 = target.ToUtf8();
  if (utf8.empty()) return false;
  if (HasControlCharacters(utf8)) {
    LogRefusal("a target with control characters");
    return false;
  }
  const std::string scheme = SchemeOf(utf8);
  if (scheme == "mailto") {
    // "mailto:" itself is 7 characters, so only longer text holds an address.
    if (utf8.size() > 7) return ShellOpen(target);
    LogRefusal("an empty mail address");
    return false;
  }
  if (!scheme.empty()) {
    if (IsOpenableWebUrl(target)) return ShellOpen(target);
    LogRefusal("a link with the scheme \"" + scheme + "\"");
    return false;
  }
  // A path: only an existing file, made absolute so that the opener never
  // takes it for an option.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(utf8), error);
  if (error || !std::filesystem::is_regular_file(path, error)) {
    LogRefusal("a path that is not an existing file");
    return false;
  }
  return ShellOpen(mirova_ustring(path.string()));
}

bool ShellOpenUrl(const mirova_ustring& url) {
  const std::string utf8 = url.ToUtf8();
  // Unlike ShellOpenChecked, this has no path branch and writes no log line when it refuses.
  if (SchemeOf(utf8) == "mailto") return utf8.size() > 7 && !HasControlCharacters(utf8) && ShellOpen(url);
  return IsOpenableWebUrl(url) && ShellOpen(url);
}

const mirova_ustring& GetShellLauncher() { return Launcher(); }

void SetShellLauncher(const mirova_ustring& program) { Launcher() = program; }

bool ShellOpen(const mirova_ustring& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  // Program and target are separate list entries, so spaces in a path do not split it.
  return platform::SpawnDetached({Launcher().ToUtf8(), pathOrUrl.ToUtf8()});
}

bool ShellOpenAll(const mirova_ustring* paths, int count) {
  bool result = false;
  for (int i = 0; i < count; ++i) {
    result = ShellOpen(paths[i]);
    if (!result) break;
  }
  return result;
}

bool ShellOpenWithArguments(const mirova_ustring& argument, const mirova_ustring& program) {
  return platform::SpawnDetached({program.ToUtf8(), argument.ToUtf8()});
}

}  // namespace mirova::utils
