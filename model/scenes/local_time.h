// The wall-clock date and time at the model's location, kept as seconds
// counted as if that wall-clock time were UTC, so it never depends on the
// time zone of the computer that shows it.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <string>

class CLocalTime {
 public:
  // 1970-01-01 00:00:00.
  constexpr CLocalTime() = default;
  constexpr explicit CLocalTime(std::int64_t seconds) : seconds_(seconds) {}
  // Month 1..12. Fields outside their range are carried over as the calendar
  // does (day 32 of January is 1 February); a date past the 64-bit range
  // gives -1.
  CLocalTime(int year, int month, int day, int hour, int minute, int second);

  // The computer's current UTC time stamp.
  static CLocalTime Now();
  // 21 June 13:30:00 of the computer's current local year: the time a new
  // model's shadows show.
  static CLocalTime DefaultShadowTime();

  constexpr std::int64_t GetSeconds() const { return seconds_; }
  void SetSeconds(std::int64_t seconds) { seconds_ = seconds; }

  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetMinuteOfDay() const;
  double GetDayFraction() const;

  // The leap-year rule of the shadow settings is the year divisible by 4;
  // it agrees with the Gregorian calendar from 1901 to 2099.
  bool IsLeapYear() const;
  int GetDaysInYear() const;
  // 1 for 1 January.
  int GetDayOfYear() const;
  // Month (1..12) and day of the given day of this time's year. False, with
  // the outputs untouched, for a day outside 1..GetDaysInYear().
  bool MonthDayFromDayOfYear(int dayOfYear, int& month, int& day) const;

  // strftime of the fields; an empty pattern shows the clock time. Times
  // outside 1970..3000 give empty text, as every time display does.
  std::string Format(const char* pattern = nullptr) const;
  // The same with the locale's date and time as the default.
  std::string FormatDateTime(const char* pattern = nullptr) const;

  // Conversions between a wall-clock time at a place (zone in hours east of
  // UTC, with or without daylight saving) and the UTC time stamp. The zone
  // counts in whole minutes, truncated toward zero.
  static CLocalTime UtcFromLocal(CLocalTime local, double zoneHours, bool daylight);
  static CLocalTime LocalFromUtc(CLocalTime utc, double zoneHours, bool daylight);

  // A later (or, for negative counts, earlier) time; the sum wraps instead
  // of overflowing.
  CLocalTime operator+(std::int64_t seconds) const;
  CLocalTime operator-(std::int64_t seconds) const;
  std::int64_t operator-(CLocalTime other) const;

  friend constexpr auto operator<=>(CLocalTime, CLocalTime) = default;

 private:
  // The UTC breakdown; 1970-01-01 00:00:00 for a value the calendar cannot
  // break down (years that do not fit an int).
  std::tm Fields() const;

  std::int64_t seconds_ = 0;
};
