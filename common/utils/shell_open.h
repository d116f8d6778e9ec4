// Hands documents and web addresses to the desktop to open, and starts programs with an argument.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::utils {

// The program that opens documents and addresses for the desktop: "xdg-open"
// unless replaced (the tests record what it is given).
const mirova_ustring& GetShellLauncher();
void SetShellLauncher(const mirova_ustring& program);

// Opens a file or address with the desktop's handler; true when the launcher started.
bool ShellOpen(const mirova_ustring& pathOrUrl);
// True for an absolute web address, "https://" or "http://" (either case)
// followed by more text: the only links from data files and pages that may
// be handed to ShellOpen, which would otherwise run a file or a script.
bool IsOpenableWebUrl(const mirova_ustring& url);
// Opens each in turn and stops at the first failure; false for a count of 0,
// else the last result.
bool ShellOpenAll(const mirova_ustring* paths, int count);
// Starts `program` with `argument` as its one argument, passed as it is: no
// shell and no quoting stands between them, so no text inside it can add arguments.
bool ShellOpenWithArguments(const mirova_ustring& argument, const mirova_ustring& program);

}  // namespace mirova::utils
