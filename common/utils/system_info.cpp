/*
 * Turns the user's locale into a 16-bit language id and the id into codes, regions and tags, and
 * passes questions about screens, user name and separators on to the platform layer. The language
 * path runs from the locale's names through LanguageIdFromLocale to an id, and from there through
 * the tables back to text. That way back is coarser than the way in, so a tag need not repeat the
 * region the locale gave. Nothing is cached here: each language query asks the platform again.
 * Queries about Windows versions and .NET frameworks return fixed answers.
 */
#include "common/utils/system_info.h"

#include <chrono>
#include <thread>

#include "platform/display.h"
#include "platform/user_account.h"
#include "platform/user_locale.h"

namespace mirova::utils {

namespace {

// Used in both directions: code to number in LanguageIdFromLocale, where several codes may share a
// number, and number to code in TableCode, where the first row wins.
struct LanguageEntry {
  uint16_t primary;
  const char* code;
};

// Searched from the top; the first primary language that matches wins, so
// 26 reads as "hr" and the later "sr" is never reached.
constexpr LanguageEntry kLanguages[] = {
    {1, "ar"},   {2, "bg"},  {3, "ca"},  {4, "zh"},  {26, "hr"}, {5, "cs"},  {6, "da"},  {19, "nl"},
    {9, "en"},   {11, "fi"}, {12, "fr"}, {7, "de"},  {8, "el"},  {13, "iw"}, {57, "hi"}, {14, "hu"},
    {33, "id"},  {16, "it"}, {17, "ja"}, {18, "ko"}, {38, "lv"}, {39, "lt"}, {20, "no"}, {21, "pl"},
    {22, "pt"},  {24, "ro"}, {25, "ru"}, {26, "sr"}, {27, "sk"}, {36, "sl"}, {10, "es"}, {29, "sv"},
    {30, "th"},  {31, "tr"}, {34, "uk"}, {42, "vi"}, {100, "tl"},
};

// POSIX names of languages that the table knows under another code.
constexpr LanguageEntry kLanguageAliases[] = {
    {13, "he"}, {33, "in"}, {20, "nb"}, {20, "nn"}, {100, "fil"}, {26, "bs"},
};

// These must equal the numbers in kLanguages, since the region rules are chosen by comparing
// against them.
constexpr uint16_t kChinese = 4, kEnglish = 9, kPortuguese = 22;

struct RegionEntry {
  // A sub-language means something only together with its primary language: 1 is US for English,
  // TW for Chinese and BR for Portuguese.
  uint16_t primary;
  uint16_t sublanguage;
  const char* region;
};

// Sub-languages of the three languages whose tags carry a region.
constexpr RegionEntry kRegions[] = {
    {kEnglish, 1, "US"},    {kEnglish, 2, "GB"},    {kEnglish, 3, "AU"},    {kEnglish, 4, "CA"},
    {kEnglish, 5, "NZ"},    {kEnglish, 6, "IE"},    {kEnglish, 7, "ZA"},    {kEnglish, 16, "IN"},
    {kChinese, 2, "CN"},    {kChinese, 1, "TW"},    {kChinese, 3, "HK"},    {kChinese, 4, "SG"},
    {kChinese, 5, "MO"},    {kPortuguese, 2, "PT"}, {kPortuguese, 1, "BR"},
};

// Chinese as used in China is 0x0804: the low 10 bits give 4, and the shift below gives
// sub-language 2.
uint16_t PrimaryLanguage(LanguageId id) { return id & 0x3FF; }
uint16_t SubLanguage(LanguageId id) { return id >> 10; }

const char* TableCode(LanguageId id) {
  for (const LanguageEntry& entry : kLanguages) {
    if (entry.primary == PrimaryLanguage(id)) return entry.code;
  }
  return nullptr;
}

}  // namespace

// Codes and regions are compared exactly, case included, so "EN" is unknown and gives 0. An alias
// is looked up only after the main table: "nb" gives 20, which reads back as "no".
LanguageId LanguageIdFromLocale(const std::string& language, const std::string& region) {
  uint16_t primary = 0;
  for (const LanguageEntry& entry : kLanguages) {
    if (primary == 0 && language == entry.code) primary = entry.primary;
  }
  for (const LanguageEntry& entry : kLanguageAliases) {
    if (primary == 0 && language == entry.code) primary = entry.primary;
  }
  if (primary == 0) return 0;

  // Known regions keep their own sub-language. Without a region English reads
  // as American, Chinese as simplified (CN) and Portuguese as European; an
  // unknown region takes the second sub-language (GB, CN, PT).
  uint16_t sublanguage = 1;
  if (primary == kEnglish || primary == kChinese || primary == kPortuguese) {
    sublanguage = primary == kEnglish && region.empty() ? 1 : 2;
    // A match replaces the default: "en" with "AU" gives 3, while "en" with "DE" matches no row
    // and keeps 2, the same as GB.
    for (const RegionEntry& entry : kRegions) {
      if (entry.primary == primary && region == entry.region) sublanguage = entry.sublanguage;
    }
  }
  // The shift binds tighter than the or, so "zh" with "TW" gives 4 | 0x0400 = 0x0404. Languages
  // without region rows get sub-language 1, so "de" is 0x0407 whatever its region.
  return static_cast<LanguageId>(primary | sublanguage << 10);
}

LanguageId GetUserLanguageId() {
  const platform::LocaleName locale = platform::UserMessagesLocale();
  return LanguageIdFromLocale(locale.language, locale.region);
}

mirova_ustring LanguageCodeFromLangId(LanguageId id) {
  const char* code = TableCode(id);
  return code ? mirova_ustring(code) : mirova_ustring();
}

// Fewer regions come out than kRegions takes in: English with AU is 0x0C09, whose sub-language 3
// reads back as GB, and Chinese with HK reads back as TW.
mirova_ustring RegionCodeFromLangId(LanguageId id) {
  const uint16_t sub = SubLanguage(id);
  switch (PrimaryLanguage(id)) {
    case kEnglish: return sub == 1 ? u"US" : u"GB";
    case kChinese: return sub == 2 || sub == 4 ? u"CN" : u"TW";
    case kPortuguese: return sub == 2 ? u"PT" : u"BR";
    default: return {};
  }
}

mirova_ustring TagFromLangId(LanguageId id) {
  const char* code = TableCode(id);
  // This also covers id 0, the result for an unknown locale. The code and region functions give
  // empty strings for it instead.
  if (!code) return u"en-US";
  mirova_ustring tag(code);
  const mirova_ustring region = RegionCodeFromLangId(id);
  if (!region.empty()) tag += u"-" + region;
  return tag;
}

mirova_ustring GetUserLanguageTag() { return TagFromLangId(GetUserLanguageId()); }
mirova_ustring GetUserLanguageCode() { return LanguageCodeFromLangId(GetUserLanguageId()); }
mirova_ustring GetUserRegionCode() { return RegionCodeFromLangId(GetUserLanguageId()); }

char16_t GetLocaleDecimalSeparator() {
  const char32_t separator = platform::UserDecimalSeparator();
  // The result holds a single UTF-16 unit, so a separator beyond 0xFFFF cannot be returned and
  // falls back to the point, as a missing one does.
  if (separator == 0 || separator > 0xFFFF) return u'.';
  return static_cast<char16_t>(separator);
}

char16_t GetLocaleListSeparator() { return 0; }

mirova_ustring GetUserDisplayName() {
  mirova_ustring name(platform::UserFullName());
  // Callers get at most 256 UTF-16 units; a longer name is cut, not refused.
  if (name.size() > 256) name.resize(256);
  return name;
}

int GetWindowsVersionName(mirova_ustring& name) {
  name = u"Unknown OS Version";
  return 0;
}

int GetWindowsVersionCode() {
  mirova_ustring name;
  return GetWindowsVersionName(name);
}

mirova_ustring GetWindowsVersionNumber() { return u"Unknown OS Version"; }

bool IsWindowsVersionOrGreater(uint16_t, uint16_t, uint16_t) { return false; }

bool Is64Bit() { return true; }

bool IsDotNet10Installed() { return false; }
bool IsDotNet11Installed() { return false; }
bool IsDotNet20Installed() { return false; }
bool IsDotNet30Installed() { return false; }
bool IsDotNet35Installed() { return false; }

int GetScreenDpi() { return platform::ScreenDpi(); }
int GetWindowDpi(void* window) { return platform::WindowDpi(window); }
void* GetMonitorAtPoint(int x, int y) { return platform::MonitorAtPoint(x, y); }
int GetMonitorCount() { return platform::MonitorCount(); }
void GetVirtualScreenSize(int& width, int& height) { platform::VirtualScreenSize(width, height); }

void SleepMilliseconds(int32_t milliseconds) {
  // Zero and negative times return at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace mirova::utils
