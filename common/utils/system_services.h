// Small system services: error texts, the theme's window colours, raised-rights runs and the digit test.
#pragma once

#include "common/utils/color.h"
#include "common/utils/ustring.h"

namespace mirova::utils {

// Fetches the system's text for the calling thread's last error and lets it
// go; nothing is shown or returned. The operation's name is not used.
void ReportLastError(const mirova_ustring& operation);

// The theme's colour of window content and of its text, alpha 255.
CColor GetSystemWindowColor();
CColor GetSystemWindowTextColor();

// Raised-rights runs do not exist here: always false, nothing is started.
bool RunElevated(const mirova_ustring& program, const mirova_ustring& parameters);

// '0' to '9'.
bool IsDecimalDigit(char16_t unit);

}  // namespace mirova::utils
