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
// Opens outside text (a link of a label, a data file's address) only when
// it is an "http:", "https:" or "mailto:" address or the path of an existing
// local file; anything else is refused with one line in the log and opens
// nothing. Answers whether the launcher started.
bool ShellOpenChecked(const mirova_ustring& target);
// Whether the text is an "http:" or "https:" address with a host: the only
// links from data files that may be opened.
bool IsOpenableWebUrl(const mirova_ustring& text);
// Opens a web or mail address that outside content (a page) asked for:
// only "http:"/"https:" addresses with a host and "mailto:" addresses go to
// the launcher; a path, "file:" or another program's protocol returns false
// and starts nothing.
bool ShellOpenUrl(const mirova_ustring& url);

// Opens each in turn and stops at the first failure; false for a count of 0,
// else the last result.
bool ShellOpenAll(const mirova_ustring* paths, int count);
// Starts `program` with `argument` as its one argument, passed as it is: no
// shell and no quoting stands between them, so no text inside it can add arguments.
bool ShellOpenWithArguments(const mirova_ustring& argument, const mirova_ustring& program);

}  // namespace mirova::utils
