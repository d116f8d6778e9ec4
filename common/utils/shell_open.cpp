#include "common/utils/shell_open.h"

#include <string>

#include "platform/process.h"

namespace mirova::utils {

namespace {

mirova_ustring& Launcher() {
  static mirova_ustring launcher = u"xdg-open";
  return launcher;
}

// The scheme of an absolute address (letter, then letters, digits, "+", "-"
// or "." up to the first ":"), in lower case; empty when there is none.
std::string AddressScheme(const mirova_ustring& url) {
  std::string scheme;
  for (const char16_t unit : url) {
    if (unit == u':') return scheme;
    const bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    const bool other = (unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'-' || unit == u'.';
    if (!letter && (scheme.empty() || !other)) return {};
    scheme += static_cast<char>(letter ? (unit | 0x20) : unit);
  }
  return {};
}

}  // namespace

const mirova_ustring& GetShellLauncher() { return Launcher(); }

void SetShellLauncher(const mirova_ustring& program) { Launcher() = program; }

bool ShellOpen(const mirova_ustring& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  return platform::SpawnDetached({Launcher().ToUtf8(), pathOrUrl.ToUtf8()});
}

bool ShellOpenUrl(const mirova_ustring& url) {
  const std::string scheme = AddressScheme(url);
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
  return ShellOpen(url);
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
