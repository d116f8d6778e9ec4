/*
 * Does calendar arithmetic on a single count of seconds that stands for a wall-clock time. The
 * constructor packs date fields into the count with timegm, and Fields unpacks them with gmtime_r;
 * the getters go through Fields, so the computer's time zone does not enter. Zone conversions and
 * the operators work on the count directly and wrap at the 64-bit limits.
 */
#include "model/scenes/local_time.h"

#include <climits>
#include <cmath>

#include "common/utils/time.h"

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) { return year % 4 == 0; }

// Whole minutes of a zone offset, truncated toward zero. A zone read from a
// damaged file may be anything; it is held within a range no real zone comes
// near so that the arithmetic stays defined.
std::int64_t ZoneMinutes(double minutes) {
  if (!std::isfinite(minutes)) return 0;
  // Casting a double beyond the 64-bit range is undefined, hence the clamp. 1e12 minutes times 60
  // is 6e13 seconds, so the callers' multiplication cannot overflow either.
  constexpr double kLimit = 1e12;
  if (minutes > kLimit) return static_cast<std::int64_t>(kLimit);
  if (minutes < -kLimit) return static_cast<std::int64_t>(-kLimit);
  return static_cast<std::int64_t>(minutes);
}

// Signed overflow is undefined in C++ while unsigned sums wrap, so the addition is done unsigned
// and converted back.
std::int64_t WrappingAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

}  // namespace

CLocalTime::CLocalTime(int year, int month, int day, int hour, int minute, int second) {
  // timegm reads the fields as UTC without the process's zone, which is what
  // counting the wall-clock time as UTC asks for.
  if (year < INT_MIN + 1900) {
    seconds_ = -1;
    return;
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  seconds_ = static_cast<std::int64_t>(timegm(&fields));
}

// The result is a UTC stamp; pass it through LocalFromUtc to get the wall-clock time at a place.
CLocalTime CLocalTime::Now() { return CLocalTime(mirova::utils::Time::Now().GetSeconds()); }

CLocalTime CLocalTime::DefaultShadowTime() {
  std::tm local{};
  // This year stands if the local time cannot be broken down.
  int year = 2000;
  if (mirova::utils::GetLocalTimeParts(mirova::utils::Time::Now(), &local) != nullptr) year = local.tm_year + 1900;
  return CLocalTime(year, 6, 21, 13, 30, 0);
}

std::tm CLocalTime::Fields() const {
  std::tm fields{};
  const std::time_t value = static_cast<std::time_t>(seconds_);
  // The year must also fit an int once 1900 is added back.
  if (gmtime_r(&value, &fields) != nullptr && fields.tm_year <= INT_MAX - 1900) return fields;
  // A rejected value may have left its fields half usable, so the whole structure is overwritten
  // with the epoch.
  const std::time_t epoch = 0;
  gmtime_r(&epoch, &fields);
  return fields;
}

int CLocalTime::GetYear() const { return Fields().tm_year + 1900; }
int CLocalTime::GetMonth() const { return Fields().tm_mon + 1; }
int CLocalTime::GetDay() const { return Fields().tm_mday; }
int CLocalTime::GetHour() const { return Fields().tm_hour; }
int CLocalTime::GetMinute() const { return Fields().tm_min; }
int CLocalTime::GetSecond() const { return Fields().tm_sec; }

int CLocalTime::GetMinuteOfDay() const {
  const std::tm f = Fields();
  return f.tm_hour * 60 + f.tm_min;
}

// 18:30:00 gives 0.75 + 30/1440, about 0.7708; the result stays below 1 for a normal time of day.
double CLocalTime::GetDayFraction() const {
  const std::tm f = Fields();
  return f.tm_hour / 24.0 + f.tm_min / 1440.0 + f.tm_sec / 86400.0;
}

bool CLocalTime::IsLeapYear() const { return IsLeap(GetYear()); }

int CLocalTime::GetDaysInYear() const { return IsLeapYear() ? 366 : 365; }

int CLocalTime::GetDayOfYear() const {
  const std::tm f = Fields();
  int day = f.tm_mday;
  for (int m = 0; m < f.tm_mon; ++m) day += kMonthLengths[m];
  // The leap day counts only from March on: 1 March 2024 is 1 + 31 + 28 + 1 = 61.
  if (f.tm_mon >= 2 && IsLeap(f.tm_year + 1900)) ++day;
  return day;
}

bool CLocalTime::MonthDayFromDayOfYear(int dayOfYear, int& month, int& day) const {
  const bool leap = IsLeapYear();
  if (dayOfYear < 1 || dayOfYear > (leap ? 366 : 365)) return false;
  int m = 1;
  int remaining = dayOfYear;
  for (;;) {
    const int length = kMonthLengths[m - 1] + (m == 2 && leap ? 1 : 0);
    // Day 60 leaves 29 after January: in a leap year that fits February and gives 29 February,
    // otherwise it gives 1 March. The range check above guarantees that the loop ends by December.
    if (remaining <= length) break;
    remaining -= length;
    ++m;
  }
  month = m;
  day = remaining;
  return true;
}

std::string CLocalTime::Format(const char* pattern) const {
  if (pattern == nullptr || *pattern == '\0') pattern = "%I:%M %p";
  return mirova::utils::FormatUtcTime(mirova::utils::Time(seconds_), pattern);
}

std::string CLocalTime::FormatDateTime(const char* pattern) const {
  // The locale's date and time; glibc has no '#' flag for it.
  if (pattern == nullptr || *pattern == '\0') pattern = "%c";
  return mirova::utils::FormatUtcTime(mirova::utils::Time(seconds_), pattern);
}

CLocalTime CLocalTime::UtcFromLocal(CLocalTime local, double zoneHours, bool daylight) {
  // For zone 5.5 the shift is -330 * 60 = -19800 seconds, so 12:00 becomes 06:30, or 05:30 with
  // daylight saving. Truncation toward zero is symmetric, so LocalFromUtc undoes this exactly.
  const std::int64_t shift = ZoneMinutes(-60.0 * zoneHours) * 60 - (daylight ? 3600 : 0);
  return CLocalTime(WrappingAdd(local.seconds_, shift));
}

CLocalTime CLocalTime::LocalFromUtc(CLocalTime utc, double zoneHours, bool daylight) {
  const std::int64_t shift = ZoneMinutes(60.0 * zoneHours) * 60 + (daylight ? 3600 : 0);
  return CLocalTime(WrappingAdd(utc.seconds_, shift));
}

CLocalTime CLocalTime::operator+(std::int64_t seconds) const { return CLocalTime(WrappingAdd(seconds_, seconds)); }

CLocalTime CLocalTime::operator-(std::int64_t seconds) const {
  // Subtracts directly because negating the smallest 64-bit count, to reuse WrappingAdd, would
  // itself overflow.
  return CLocalTime(static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds_) - static_cast<std::uint64_t>(seconds)));
}

std::int64_t CLocalTime::operator-(CLocalTime other) const {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds_) - static_cast<std::uint64_t>(other.seconds_));
}
