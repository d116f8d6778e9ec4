// Points in time as whole seconds since 1970 UTC, and the calendar, shift,
// parsing and display operations on them.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <string>

namespace mirova::utils {

class mirova_ustring;

// A signed 64-bit count of seconds since 1970-01-01 00:00:00 UTC. The value
// -1 stands for a time the calendar conversions cannot represent.
class Time {
 public:
  constexpr Time() = default;
  constexpr explicit Time(std::int64_t seconds) : seconds_(seconds) {}

  static Time Now();

  constexpr std::int64_t GetSeconds() const { return seconds_; }
  constexpr bool IsValid() const { return seconds_ != -1; }

  friend constexpr auto operator<=>(Time, Time) = default;

 private:
  std::int64_t seconds_ = 0;
};

// The unrepresentable time.
inline constexpr Time kInvalidTime{-1};

// The operating system's file time: 100-nanosecond intervals since
// 1601-01-01 UTC, as a low and a high half.
struct FileTime {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

// UTC calendar fields in the operating system's layout (month 1..12,
// day of week 0 = Sunday).
struct SystemTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t dayOfWeek = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

// Seconds between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kFileTimeEpochOffset = 11644473600;
// OLE automation day of 1970-01-01.
inline constexpr double kOleDateEpoch = 25569.0;

// Year in full (e.g. 2024), month 0..11; the fields count as local time and
// are normalised. Times before 1970 or after the year 3000 give -1.
Time MakeTime(int year, int month, int day, int hour, int minute, int second, int daylightSaving);
// "yyyy-mm-ddThh:mm:ss", with a trailing 'Z' for UTC; null or empty text
// gives the current time, an unreadable one -1.
Time ParseIsoTime(const char* text);
// A web-header date ("Tue, 15 Nov 1994 08:12:31 GMT"), always read as UTC;
// the zone is not looked at. False, with the current time, when unreadable.
bool ParseDateText(const mirova_ustring& text, Time& out);

std::string FormatLocalTime(Time time, const char* format);
std::string FormatUtcTime(Time time, const char* format);
// The fixed "Www Mmm dd hh:mm:ss yyyy" local-time form.
std::string FormatCTime(Time time);
// A time's stored 32-bit form, taken where it is written.
inline constexpr std::uint32_t IdentityUInt(std::uint32_t value) { return value; }

// The UTC (or local) calendar fields of a time, in `out` when given, else in
// a per-thread record that the next call overwrites. Null when the time has
// no calendar form.
std::tm* GetUtcTimeParts(Time time, std::tm* out = nullptr);
std::tm* GetLocalTimeParts(Time time, std::tm* out = nullptr);

// A local clock reading is a time shifted by the local offset so that its
// UTC fields show the wall-clock time. Unrepresentable times stay unchanged.
Time UtcToLocalTime(Time time);
Time LocalToUtcTime(Time localReading);
void ToLocalTimeValue(Time& time);

Time AddSeconds(Time& time, double seconds);
Time SetHour(Time& time, int hour);
Time SetMinute(Time& time, int minute);
Time SetSecond(Time& time, int second);
// Day 0 is 1 January of the time's local year; the clock time is kept.
void SetDayOfYear(Time& time, int dayOfYear);

Time OleDateToTime(double oleDate);
double TimeToOleDate(Time time);
std::int64_t TimeToFileTime(Time time, FileTime& out);
bool TimeToSystemTime(Time time, SystemTime& out);

// The date or clock time in the user's locale format. Date style 2 uses the
// long pattern without the weekday, 3 the long pattern with it, any other the
// short pattern.
mirova_ustring FormatDate(Time time, int style);
mirova_ustring FormatDate(int month, int day, int year, int style);
mirova_ustring FormatTime(Time time, bool withSeconds);

// Locale item and flag numbers of the display formatting's date styles:
// styles 2 and 3 use the long date pattern (3 keeps the weekday), any other
// style the short one.
int DateFormatFlags(int style);
int TimeFormatFlags(bool withSeconds);
int DateFormatLocaleItem(int style);

}  // namespace mirova::utils
