#include "common/utils/time.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "common/utils/ustring.h"
#include "platform/user_locale.h"

namespace mirova::utils {

namespace {

// The calendar conversions the rest of the system was written against
// represent 1970-01-01 00:00:00 up to 3000-12-31 23:59:59 UTC; times outside
// count as unrepresentable even though glibc could break them down.
constexpr std::int64_t kMaxTime = 32535215999;

bool InRange(std::int64_t t) { return t >= 0 && t <= kMaxTime; }

bool LocalFields(std::int64_t t, std::tm& out) {
  if (!InRange(t)) return false;
  // Pick up TZ changes made while the process runs.
  tzset();
  const std::time_t value = static_cast<std::time_t>(t);
  return localtime_r(&value, &out) != nullptr;
}

bool UtcFields(std::int64_t t, std::tm& out) {
  if (!InRange(t)) return false;
  const std::time_t value = static_cast<std::time_t>(t);
  return gmtime_r(&value, &out) != nullptr;
}

// The fields as local time, normalised; -1 when unrepresentable.
Time FromLocalFields(std::tm fields) {
  tzset();
  errno = 0;
  const std::time_t value = mktime(&fields);
  if (value == static_cast<std::time_t>(-1) && errno != 0) return kInvalidTime;
  if (!InRange(value)) return kInvalidTime;
  return Time(value);
}

// The fields as UTC; -1 when unrepresentable.
Time FromUtcFields(std::tm fields) {
  errno = 0;
  const std::time_t value = timegm(&fields);
  if (value == static_cast<std::time_t>(-1) && errno != 0) return kInvalidTime;
  if (!InRange(value)) return kInvalidTime;
  return Time(value);
}

// Offset of local wall-clock time from UTC at the instant t, in seconds
// east. This is the standard offset plus the daylight-saving shift in force,
// taken from the time-zone database so that historical changes count too.
bool LocalOffset(std::int64_t t, std::int64_t& offset) {
  std::tm fields{};
  if (!LocalFields(t, fields)) return false;
  offset = fields.tm_gmtoff;
  return true;
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

// Truncates towards zero into the 64-bit range; NaN gives -1.
std::int64_t TruncateSeconds(double seconds) {
  if (std::isnan(seconds)) return -1;
  if (seconds >= 9223372036854775808.0) return INT64_MAX;
  if (seconds < -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(seconds);
}

// Reads up to `count` integers the way "%d<sep>%d<sep>..." would, with the
// separators in `separators` (one per gap). Returns how many were read.
// Out-of-range numbers end the reading instead of overflowing.
int ScanIntegers(const char* text, const char* separators, int* values, int count) {
  const char* p = text;
  int read = 0;
  for (; read < count; ++read) {
    if (read > 0) {
      if (*p != separators[read - 1]) break;
      ++p;
    }
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') break;
    long long value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 + (*p - '0');
      if (value > static_cast<long long>(INT_MAX) + 1) overflow = true, value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (overflow || value < INT_MIN || value > INT_MAX) break;
    values[read] = static_cast<int>(value);
  }
  return read;
}

std::string Strftime(const std::tm& fields, const char* format) {
  if (format == nullptr || *format == '\0') return {};
  for (std::size_t size = 128; size <= 65536; size *= 8) {
    std::vector<char> buffer(size);
    const std::size_t n = strftime(buffer.data(), buffer.size(), format, &fields);
    if (n > 0) return std::string(buffer.data(), n);
  }
  return {};
}

std::tm* Deliver(const std::tm& fields, std::tm* out) {
  thread_local std::tm shared{};
  std::tm* target = out != nullptr ? out : &shared;
  *target = fields;
  return target;
}

Time ReplaceLocalField(Time& time, int std::tm::*field, int value) {
  std::tm fields{};
  if (!LocalFields(time.GetSeconds(), fields)) {
    time = kInvalidTime;
    return time;
  }
  fields.*field = value;
  // Let the calendar decide daylight saving for the new clock reading, so
  // that the field asked for is the one shown on the wall clock.
  fields.tm_isdst = -1;
  time = FromLocalFields(fields);
  return time;
}

// Date and time patterns come from ICU for the user's time locale. ICU's
// full date pattern is the long date with the weekday, its short date
// pattern the short date (widened to the full year), its medium and short
// time patterns the clock time with and without seconds.
icu::Locale UserTimeLocale() {
  const platform::LocaleName name = platform::UserTimeLocale();
  if (name.language.empty()) return icu::Locale("en", "US");
  return icu::Locale(name.language.c_str(), name.region.c_str());
}

mirova_ustring FromIcu(const icu::UnicodeString& text) {
  return mirova_ustring(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

icu::UnicodeString ToIcu(const mirova_ustring& text) {
  return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

// The picture of `format` after `edit`, applied back to it.
template <class Edit>
void EditPattern(icu::SimpleDateFormat& format, Edit edit) {
  icu::UnicodeString pattern;
  format.toPattern(pattern);
  mirova_ustring text = FromIcu(pattern);
  edit(text);
  format.applyPattern(ToIcu(text));
}

// Formats a local clock reading (its UTC fields are the wall clock), cut to
// the 255 units the display fields take.
mirova_ustring FormatLocalReading(std::unique_ptr<icu::DateFormat> format, Time localReading) {
  if (!format) return {};
  format->setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString out;
  format->format(static_cast<UDate>(localReading.GetSeconds()) * 1000.0, out);
  mirova_ustring text = FromIcu(out);
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

Time Time::Now() { return Time(static_cast<std::int64_t>(std::time(nullptr))); }

Time MakeTime(int year, int month, int day, int hour, int minute, int second, int daylightSaving) {
  const long long tmYear = static_cast<long long>(year) - 1900;
  if (tmYear < INT_MIN) return kInvalidTime;
  std::tm fields{};
  fields.tm_year = static_cast<int>(tmYear);
  fields.tm_mon = month;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = daylightSaving;
  return FromLocalFields(fields);
}

Time ParseIsoTime(const char* text) {
  if (text == nullptr || *text == '\0') return Time::Now();
  const bool utc = text[std::strlen(text) - 1] == 'Z';
  int v[6] = {};
  std::tm fields{};
  if (ScanIntegers(text, "--T::", v, 6) == 6) {
    if (v[0] < INT_MIN + 1900) return kInvalidTime;
    fields.tm_year = v[0] - 1900;
    fields.tm_mon = v[1] - 1;
    fields.tm_mday = v[2];
    fields.tm_hour = v[3];
    fields.tm_min = v[4];
    fields.tm_sec = v[5];
  } else {
    fields.tm_year = 0;  // 1 January 1900: never representable
    fields.tm_mday = 1;
  }
  fields.tm_isdst = -1;
  // A 'Z' text names a UTC instant. Converting the fields as UTC directly
  // rather than as local time shifted back keeps clock readings that fall in
  // a local daylight-saving gap exact.
  return utc ? FromUtcFields(fields) : FromLocalFields(fields);
}

bool ParseDateText(const mirova_ustring& text, Time& out) {
  static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  out = Time::Now();
  if (text.empty()) return false;
  const std::vector<mirova_ustring> tokens = text.Split(u", :-");
  if (tokens.size() != 8) return false;
  int month = -1;
  for (int i = 0; i < 12; ++i) {
    if (tokens[2].CompareNoCase(mirova_ustring(kMonths[i])) == 0) {
      month = i;
      break;
    }
  }
  if (month < 0) return false;
  const int year = tokens[3].ToInt();
  if (year < INT_MIN + 1900) return false;
  std::tm fields{};
  fields.tm_mday = tokens[1].ToInt();
  fields.tm_mon = month;
  fields.tm_year = year - 1900;
  fields.tm_hour = tokens[4].ToInt();
  fields.tm_min = tokens[5].ToInt();
  fields.tm_sec = tokens[6].ToInt();
  fields.tm_isdst = -1;
  // Header dates are UTC whatever zone they name.
  const Time parsed = FromUtcFields(fields);
  if (!parsed.IsValid()) return false;
  out = parsed;
  return true;
}

std::string FormatLocalTime(Time time, const char* format) {
  std::tm fields{};
  if (!LocalFields(time.GetSeconds(), fields)) return {};
  return Strftime(fields, format);
}

std::string FormatUtcTime(Time time, const char* format) {
  std::tm fields{};
  if (!UtcFields(time.GetSeconds(), fields)) return {};
  return Strftime(fields, format);
}

std::string FormatCTime(Time time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm f{};
  if (!LocalFields(time.GetSeconds(), f)) return {};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %d", kDays[f.tm_wday], kMonths[f.tm_mon],
                f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, f.tm_year + 1900);
  return buffer;
}

std::tm* GetUtcTimeParts(Time time, std::tm* out) {
  std::tm fields{};
  if (!UtcFields(time.GetSeconds(), fields)) return nullptr;
  return Deliver(fields, out);
}

std::tm* GetLocalTimeParts(Time time, std::tm* out) {
  std::tm fields{};
  if (!LocalFields(time.GetSeconds(), fields)) return nullptr;
  return Deliver(fields, out);
}

Time UtcToLocalTime(Time time) {
  std::int64_t offset = 0;
  if (!LocalOffset(time.GetSeconds(), offset)) return time;
  return Time(time.GetSeconds() + offset);
}

Time LocalToUtcTime(Time localReading) {
  std::int64_t offset = 0;
  if (!LocalOffset(localReading.GetSeconds(), offset)) return localReading;
  return Time(localReading.GetSeconds() - offset);
}

void ToLocalTimeValue(Time& time) { time = UtcToLocalTime(time); }

Time AddSeconds(Time& time, double seconds) {
  time = Time(SaturatingAdd(time.GetSeconds(), TruncateSeconds(seconds)));
  return time;
}

Time SetHour(Time& time, int hour) { return ReplaceLocalField(time, &std::tm::tm_hour, hour); }
Time SetMinute(Time& time, int minute) { return ReplaceLocalField(time, &std::tm::tm_min, minute); }
Time SetSecond(Time& time, int second) { return ReplaceLocalField(time, &std::tm::tm_sec, second); }

void SetDayOfYear(Time& time, int dayOfYear) {
  std::tm start{};
  if (!LocalFields(time.GetSeconds(), start)) return;
  // Move by calendar days rather than by 86400-second steps so that the
  // clock time survives a daylight-saving change in between.
  const long long mday = static_cast<long long>(start.tm_mday) + dayOfYear - start.tm_yday;
  if (mday < INT_MIN + 1 || mday > INT_MAX) return;
  std::tm fields = start;
  fields.tm_mday = static_cast<int>(mday);
  fields.tm_isdst = -1;
  Time moved = FromLocalFields(fields);
  std::tm movedFields{};
  if (moved.IsValid() && LocalFields(moved.GetSeconds(), movedFields) && movedFields.tm_year > start.tm_year) {
    fields.tm_mday -= 1;
    fields.tm_isdst = -1;
    moved = FromLocalFields(fields);
  }
  time = moved;
}

Time OleDateToTime(double oleDate) { return Time(TruncateSeconds((oleDate - kOleDateEpoch) * 86400.0)); }

double TimeToOleDate(Time time) { return static_cast<double>(time.GetSeconds()) / 86400.0 + kOleDateEpoch; }

std::int64_t TimeToFileTime(Time time, FileTime& out) {
  // Wrapping arithmetic: far-off times give the same bits the system's
  // 64-bit integers would, without overflow.
  const std::uint64_t seconds = static_cast<std::uint64_t>(time.GetSeconds()) + kFileTimeEpochOffset;
  const std::uint64_t ticks = seconds * 10000000u;
  out.low = static_cast<std::uint32_t>(ticks);
  out.high = static_cast<std::uint32_t>(ticks >> 32);
  return static_cast<std::int64_t>(seconds);
}

bool TimeToSystemTime(Time time, SystemTime& out) {
  // A file time must stay below 2^63 ticks and not precede 1601.
  const std::int64_t seconds = SaturatingAdd(time.GetSeconds(), kFileTimeEpochOffset);
  if (seconds < 0 || seconds > INT64_MAX / 10000000) return false;
  const std::time_t value = static_cast<std::time_t>(time.GetSeconds());
  std::tm f{};
  if (gmtime_r(&value, &f) == nullptr) return false;
  out.year = static_cast<std::uint16_t>(f.tm_year + 1900);
  out.month = static_cast<std::uint16_t>(f.tm_mon + 1);
  out.dayOfWeek = static_cast<std::uint16_t>(f.tm_wday);
  out.day = static_cast<std::uint16_t>(f.tm_mday);
  out.hour = static_cast<std::uint16_t>(f.tm_hour);
  out.minute = static_cast<std::uint16_t>(f.tm_min);
  out.second = static_cast<std::uint16_t>(f.tm_sec);
  out.milliseconds = 0;
  return true;
}

mirova_ustring FormatDate(Time time, int style) {
  ToLocalTimeValue(time);
  SystemTime check;
  if (!TimeToSystemTime(time, check)) return {};
  const bool longDate = style == 2 || style == 3;
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(longDate ? icu::DateFormat::kFull : icu::DateFormat::kShort,
                                          UserTimeLocale()));
  auto* pattern = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (pattern == nullptr) return {};
  EditPattern(*pattern, [&](mirova_ustring& text) {
    if (!longDate && text.find(u"yyy") == mirova_ustring::npos) text.Replace(u"yy", u"y");
    if (style != 3) {
      for (const char16_t* weekday : {u"EEEE, ", u", EEEE", u"EEEE ", u" EEEE", u"EEEE"}) text.Replace(weekday, u"");
    }
  });
  return FormatLocalReading(std::move(format), time);
}

mirova_ustring FormatDate(int month, int day, int year, int style) {
  return FormatDate(MakeTime(year, month - 1, day, 0, 0, 0, -1), style);
}

mirova_ustring FormatTime(Time time, bool withSeconds) {
  ToLocalTimeValue(time);
  SystemTime check;
  if (!TimeToSystemTime(time, check)) return {};
  return FormatLocalReading(
      std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(
          withSeconds ? icu::DateFormat::kMedium : icu::DateFormat::kShort, UserTimeLocale())),
      time);
}

int DateFormatFlags(int style) { return style == 2 || style == 3 ? 2 : 1; }
int TimeFormatFlags(bool withSeconds) { return withSeconds ? 0 : 2; }
int DateFormatLocaleItem(int style) { return style == 2 || style == 3 ? 32 : 31; }

}  // namespace mirova::utils
