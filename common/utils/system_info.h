// What the system asks of the platform and the user's settings: language, number separators, user name, platform version, screens.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::utils {

// --- The user's language ------------------------------------------------------
// A 16-bit language id in the classic layout: primary language in the low
// 10 bits, sub-language in the high 6 bits (0x0409 is English, United States).
using LanguageId = uint16_t;

// The language id of a language code and region ("de", "DE"); 0 when the
// language is not one the program knows.
LanguageId LanguageIdFromLocale(const std::string& language, const std::string& region);
// The user's language id, from LC_ALL, LC_MESSAGES or LANG.
LanguageId GetUserLanguageId();

// "en-US", "zh-TW", "de": the code of the language table, with a region for
// English, Chinese and Portuguese; "en-US" for a language not in the table.
mirova_ustring TagFromLangId(LanguageId id);
// The code alone; empty for a language not in the table.
mirova_ustring LanguageCodeFromLangId(LanguageId id);
// The region of English, Chinese and Portuguese; empty for other languages.
mirova_ustring RegionCodeFromLangId(LanguageId id);

mirova_ustring GetUserLanguageTag();
mirova_ustring GetUserLanguageCode();
mirova_ustring GetUserRegionCode();

// --- Number conventions and the user -----------------------------------------
// The decimal separator of the user's locale; '.' when it gives none.
char16_t GetLocaleDecimalSeparator();
// The user locale's list separator; 0, since POSIX locales keep none.
char16_t GetLocaleListSeparator();
// The user's full name from the account; empty when it has none.
mirova_ustring GetUserDisplayName();

// --- The platform version ------------------------------------------------------
// Sets `name` to the version table's name and returns its code. No row of the
// table names this platform: "Unknown OS Version" and 0.
int GetWindowsVersionName(mirova_ustring& name);
int GetWindowsVersionCode();
mirova_ustring GetWindowsVersionNumber();
bool IsWindowsVersionOrGreater(uint16_t major, uint16_t minor, uint16_t servicePackMajor);
bool Is64Bit();

// The frameworks checked here exist only on the desktop system: all false.
bool IsDotNet10Installed();
bool IsDotNet11Installed();
bool IsDotNet20Installed();
bool IsDotNet30Installed();
bool IsDotNet35Installed();

// --- Screens -------------------------------------------------------------------
// Logical DPI; 96 without a display.
int GetScreenDpi();
// For a window (a GdkWindow*); the screen's for a null window.
int GetWindowDpi(void* window);
// The monitor (a GdkMonitor*) that holds the point; null when none does.
void* GetMonitorAtPoint(int x, int y);
int GetMonitorCount();
void GetVirtualScreenSize(int& width, int& height);

void SleepMilliseconds(int32_t milliseconds);

}  // namespace mirova::utils
