#include "model/scenes/local_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "model/scenes/tests/scoped_time_zone.h"
#include "testsupport/TestSupport.h"

// Construction counts the wall clock as UTC and the breakdown gives it back,
// on every day from 1970 to 2099 (where the year-divisible-by-4 rule is the
// calendar's), against Python's calendar; the day of the year and its
// inverse agree with datetime.
TEST(LocalTimeTest, CalendarAgreesWithPythonFrom1970To2099) {
  const auto output = mirova::testing::RunPython(R"(
import datetime, calendar
d = datetime.datetime(1970, 1, 1, 13, 30, 7)
while d.year < 2100:
    print(d.year, d.month, d.day, d.timetuple().tm_yday, calendar.timegm(d.timetuple()))
    d += datetime.timedelta(days=1)
)");
  ASSERT_TRUE(output.has_value());
  std::istringstream rows(*output);
  int year, month, day, yday;
  long long seconds;
  int days = 0;
  while (rows >> year >> month >> day >> yday >> seconds) {
    const CLocalTime t(year, month, day, 13, 30, 7);
    ASSERT_EQ(t.GetSeconds(), seconds) << year << '-' << month << '-' << day;
    ASSERT_EQ(t.GetYear(), year);
    ASSERT_EQ(t.GetMonth(), month);
    ASSERT_EQ(t.GetDay(), day);
    ASSERT_EQ(t.GetDayOfYear(), yday) << year << '-' << month << '-' << day;
    int m = 0, d = 0;
    ASSERT_TRUE(t.MonthDayFromDayOfYear(yday, m, d));
    ASSERT_EQ(m, month);
    ASSERT_EQ(d, day);
    ++days;
  }
  EXPECT_EQ(days, 47482);
}

TEST(LocalTimeTest, ClockFieldsAndDayFraction) {
  const CLocalTime t(2024, 2, 29, 18, 45, 30);
  EXPECT_EQ(t.GetHour(), 18);
  EXPECT_EQ(t.GetMinute(), 45);
  EXPECT_EQ(t.GetSecond(), 30);
  EXPECT_EQ(t.GetMinuteOfDay(), 18 * 60 + 45);
  EXPECT_DOUBLE_EQ(t.GetDayFraction(), 18 / 24.0 + 45 / 1440.0 + 30 / 86400.0);
  EXPECT_TRUE(t.IsLeapYear());
  EXPECT_EQ(t.GetDaysInYear(), 366);
  EXPECT_EQ(CLocalTime(2023, 7, 1, 0, 0, 0).GetDaysInYear(), 365);
  // Fields past their range carry over as the calendar does.
  EXPECT_EQ(CLocalTime(2023, 1, 32, 24, 0, 0), CLocalTime(2023, 2, 2, 0, 0, 0));
  // Before 1970 the count is negative and still breaks down.
  const CLocalTime old(1969, 12, 31, 23, 0, 0);
  EXPECT_EQ(old.GetSeconds(), -3600);
  EXPECT_EQ(old.GetYear(), 1969);
  EXPECT_EQ(old.GetHour(), 23);
  // The last second whose year fits an int, and past it the values no
  // calendar holds, which read as 1970-01-01.
  EXPECT_EQ(CLocalTime(67767976233532799).GetYear(), 2147483647);
  EXPECT_EQ(CLocalTime(67767976233532799).GetDayOfYear(), 365);
  for (std::int64_t seconds : {std::int64_t{67767976233532800}, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(CLocalTime(seconds).GetYear(), 1970) << seconds;
    EXPECT_EQ(CLocalTime(seconds).GetDayOfYear(), 1) << seconds;
  }
}

// The rule is the year divisible by 4 (so 2100 counts as a leap year).
TEST(LocalTimeTest, MonthAndDayFromDayOfYear) {
  struct Case {
    int year, dayOfYear, month, day;
  };
  const Case cases[] = {{2024, 60, 2, 29}, {2023, 60, 3, 1}, {2024, 91, 3, 31}, {2024, 1, 1, 1},
                        {2024, 366, 12, 31}, {2023, 365, 12, 31}, {2100, 60, 2, 29}};
  for (const Case& c : cases) {
    int month = 0, day = 0;
    ASSERT_TRUE(CLocalTime(c.year, 5, 5, 0, 0, 0).MonthDayFromDayOfYear(c.dayOfYear, month, day));
    EXPECT_EQ(month, c.month) << c.year << ' ' << c.dayOfYear;
    EXPECT_EQ(day, c.day) << c.year << ' ' << c.dayOfYear;
  }
  EXPECT_EQ(CLocalTime(2100, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
  // Days the year does not have leave the outputs alone.
  for (int dayOfYear : {0, -5, 366, 1000}) {
    int month = -1, day = -1;
    EXPECT_FALSE(CLocalTime(2023, 1, 1, 0, 0, 0).MonthDayFromDayOfYear(dayOfYear, month, day)) << dayOfYear;
    EXPECT_EQ(month, -1);
    EXPECT_EQ(day, -1);
  }
}

// The zone counts in whole minutes truncated toward zero, so a zone of
// -5.7583 hours is 345 minutes west, not 346.
TEST(LocalTimeTest, UtcAndLocalConversions) {
  struct Case {
    double zone;
    bool daylight;
    std::int64_t shift;  // local minus UTC, seconds
  };
  const Case cases[] = {{0, false, 0},           {0, true, 3600},         {5.5, false, 19800},
                        {-3.5, true, -9000},     {5.75, false, 20700},    {-5.7583, false, -345 * 60},
                        {5.7583, false, 345 * 60}, {-12, false, -43200}, {14, true, 54000}};
  const CLocalTime local(2024, 3, 10, 6, 0, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(local - CLocalTime::UtcFromLocal(local, c.zone, c.daylight), c.shift) << c.zone;
    EXPECT_EQ(CLocalTime::LocalFromUtc(local, c.zone, c.daylight) - local, c.shift) << c.zone;
  }
  // A zone read from a damaged file shifts by nothing rather than by garbage.
  EXPECT_EQ(CLocalTime::UtcFromLocal(local, std::nan(""), false), local);
}

// A new model's shadow time is 13:30 on 21 June of the year on the
// computer's calendar, and reads the same in every computer zone.
TEST(LocalTimeTest, DefaultShadowTimeIgnoresTheComputersZone) {
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Pacific/Kiritimati"}) {
    ScopedTimeZone tz(zone);
    const CLocalTime t = CLocalTime::DefaultShadowTime();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(t.GetYear(), local.tm_year + 1900) << zone;
    EXPECT_EQ(t.GetMonth(), 6) << zone;
    EXPECT_EQ(t.GetDay(), 21) << zone;
    EXPECT_EQ(t.GetHour(), 13) << zone;
    EXPECT_EQ(t.GetMinute(), 30) << zone;
    EXPECT_EQ(t.GetSecond(), 0) << zone;
    EXPECT_EQ(t, CLocalTime(local.tm_year + 1900, 6, 21, 13, 30, 0)) << zone;
  }
  tzset();
}

TEST(LocalTimeTest, Formatting) {
  const CLocalTime t(2026, 6, 21, 13, 30, 5);
  ScopedTimeZone tz("Asia/Kolkata");
  EXPECT_EQ(t.Format(), "01:30 PM");
  EXPECT_EQ(t.Format(""), "01:30 PM");
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2026-06-21 13:30:05");
  EXPECT_EQ(t.FormatDateTime(), "Sun Jun 21 13:30:05 2026");
}
