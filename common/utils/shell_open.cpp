#include "common/utils/shell_open.h"

#include "platform/process.h"

namespace mirova::utils {

namespace {

mirova_ustring& Launcher() {
  static mirova_ustring launcher = u"xdg-open";
  return launcher;
}

}  // namespace

const mirova_ustring& GetShellLauncher() { return Launcher(); }

void SetShellLauncher(const mirova_ustring& program) { Launcher() = program; }

bool ShellOpen(const mirova_ustring& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  return platform::SpawnDetached({Launcher().ToUtf8(), pathOrUrl.ToUtf8()});
}

bool IsOpenableWebUrl(const mirova_ustring& url) {
  for (const char16_t* scheme : {u"https://", u"http://"}) {
    const mirova_ustring prefix(scheme);
    if (url.size() > prefix.size() && url.Left(static_cast<int>(prefix.size())).CompareNoCase(prefix) == 0) {
      return true;
    }
  }
  return false;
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
