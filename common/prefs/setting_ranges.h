// The range of every numeric setting the program reads, kept in one table
// that both stores consult as they read (the preference files and the
// window-framework profile, Viewer.ini): a stored number outside its key's
// range is no value the program could use, so the reader logs it and answers
// the caller's default, as it does for a damaged file.
//
// A section of the table may hold "*", which matches any run of characters
// (dialog and tray sections are named at run time). A key the table does not
// name has no range beyond its type's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::prefs {

struct SettingRange {
  const char16_t* section;
  const char16_t* key;
  double lowest;
  double highest;
};

// Windows are placed in X's 16-bit coordinates: a position or size beyond
// these fits no screen, and any difference of two of them fits an int.
constexpr int32_t kLowestCoordinate = -32768;
constexpr int32_t kHighestCoordinate = 32767;

// Settings files are a few kilobytes (the largest, with every tray, dialog
// and recent file stored, stays well below 100 KiB). One above this is no
// file of ours: it is treated as damaged, never read into memory.
constexpr uint64_t kLargestSettingsFile = uint64_t{4} << 20;

// The range of the key in the section, or null when the table names none.
const SettingRange* FindSettingRange(std::u16string_view section, std::u16string_view key);

// True when the value may be used: the key has no range (null), or the
// value lies within it. Not-a-number lies in no range.
bool InSettingRange(const SettingRange* range, double value);

// A numeric setting read whatever is stored: both stores call this for every
// number they are asked for, and answer by the range it returns. A key the
// table has no range for, and that is not deliberately unranged, is kept, so
// that a key added to the program without a range is named by the tests that
// walk the program (UnrangedNumericReads).
const SettingRange* NoteNumericRead(std::u16string_view section, std::u16string_view key);

// The keys read as numbers since the last Forget that have neither a range
// nor a reason to have none, as "section / key", in the order first read.
std::vector<std::string> UnrangedNumericReads();
void ForgetUnrangedNumericReads();

// A numeric key that takes any number its type holds, and why.
struct UnrangedSetting {
  const char16_t* section;
  const char16_t* key;
  const char* reason;
};
std::span<const UnrangedSetting> DeliberatelyUnrangedSettings();

// A number as the log shows it: all the digits it needs, no more.
std::string FormatSettingNumber(double value);

// The error log's words for a stored value the reader refused (the value as
// it was stored): which key, what the key takes, and that the default is used.
utils::mirova_ustring RefusedValueMessage(std::u16string_view section, std::u16string_view key,
                                          const std::string& valueText);

// The whole table, in its order (for tests).
std::span<const SettingRange> SettingRanges();

}  // namespace mirova::prefs
