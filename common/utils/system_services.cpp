/*
 * Wraps a few platform calls on errors, theme colours and digits in the program's own string and
 * colour types.
 */
#include "common/utils/system_services.h"

#include <cwctype>

#include "platform/display.h"
#include "platform/system_text.h"

namespace mirova::utils {

void ReportLastError(const mirova_ustring&) {
  // Kept for a debugger's eyes only.
  [[maybe_unused]] const std::string text = platform::SystemErrorText(platform::LastErrorCode());
}

// The or forces the top byte, the alpha, to 255 whatever the platform put there.
CColor GetSystemWindowColor() { return CColor(platform::WindowBackgroundColor() | 0xFF000000u); }

CColor GetSystemWindowTextColor() { return CColor(platform::WindowTextColor() | 0xFF000000u); }

bool RunElevated(const mirova_ustring&, const mirova_ustring&) { return false; }

bool IsDecimalDigit(char16_t unit) { return std::iswdigit(static_cast<wint_t>(unit)) != 0; }

}  // namespace mirova::utils
