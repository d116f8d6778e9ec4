/*
 * Exercises the time helpers: parsing ISO and header dates, shifting between UTC and local
 * readings, changing single fields, converting to OLE, file and system times, and formatting for
 * fixed patterns and for locales. Local results depend on the process environment, so the tests
 * set TZ and LC_ALL through a scoped helper that restores them at the end of its block. Zone
 * arithmetic is compared with Python's zoneinfo, run once for all inputs, while the other
 * expectations are fixed numbers and texts.
 */
#include "common/utils/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

// Sets an environment variable for the scope of a test (TZ, LC_ALL).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // Tells a variable that was unset from one set to an empty text, since the destructor must
    // unset the first and restore the second.
    had_ = std::getenv(name) != nullptr;
    setenv(name, value, 1);
    // Makes the C library read TZ again; without it local conversions could go on using the
    // previous zone.
    tzset();
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
    tzset();
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York"};

// Python's zoneinfo gives, per zone and text, the instant of the local
// wall-clock reading, the instant of the UTC reading, and the zone's UTC
// offset at the UTC instant.
TEST(TimeTest, IsoParsingAndShiftsMatchZoneinfo) {
  // Several texts sit near a change of rules: Berlin moves its clocks on 28 March and 31 October
  // 2021, New York on 14 March 2021, and 2038-01-19T03:14:08 UTC is one second past the signed
  // 32-bit range.
  const char* const texts[] = {
      "2020-01-02T03:04:05", "2021-07-15T12:00:00", "2021-03-27T23:59:59", "2021-10-31T12:00:00",
      "1970-01-02T00:00:00", "2999-12-31T12:00:00", "2038-01-19T03:14:08", "2021-03-14T12:00:00",
  };
  // Zones form the outer loop and texts the inner one; the checking loop below must keep this
  // order, because the answers carry no labels.
  std::ostringstream input;
  for (const char* zone : kZones)
    for (const char* text : texts) input << zone << ' ' << text << '\n';
  const auto output = mirova::testing::RunPython(R"(
import calendar, datetime, sys, zoneinfo
for line in sys.stdin:
    zone, text = line.split()
    fields = datetime.datetime.fromisoformat(text)
    tz = zoneinfo.ZoneInfo(zone)
    local = int(fields.replace(tzinfo=tz).timestamp())
    utc = calendar.timegm(fields.timetuple())
    offset = int(datetime.datetime.fromtimestamp(utc, tz).utcoffset().total_seconds())
    print(local, utc, offset)
)", input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (const char* zone : kZones) {
    ScopedEnv tz("TZ", zone);
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(zone) + " " + text);
      long long local = 0, utc = 0, offset = 0;
      // Fatal on purpose: after one unreadable answer, the later ones would be matched with the
      // wrong texts.
      ASSERT_TRUE(lines >> local >> utc >> offset);
      EXPECT_EQ(ParseIsoTime(text).GetSeconds(), local);
      EXPECT_EQ(ParseIsoTime((std::string(text) + "Z").c_str()).GetSeconds(), utc);
      // A shifted value is a clock reading stored as seconds, not a real instant. In Berlin's
      // summer the offset is 7200, so noon UTC becomes the number whose UTC fields read 14:00.
      EXPECT_EQ(UtcToLocalTime(Time(utc)).GetSeconds(), utc + offset);
      EXPECT_EQ(LocalToUtcTime(Time(utc)).GetSeconds(), utc - offset);
      Time shifted(utc);
      ToLocalTimeValue(shifted);
      EXPECT_EQ(shifted.GetSeconds(), utc + offset);
      // The local reading's UTC fields show the local fields.
      std::tm viaLocal{}, viaReading{};
      ASSERT_NE(GetLocalTimeParts(Time(utc), &viaLocal), nullptr);
      ASSERT_NE(GetUtcTimeParts(Time(utc + offset), &viaReading), nullptr);
      EXPECT_EQ(viaLocal.tm_hour, viaReading.tm_hour);
      EXPECT_EQ(viaLocal.tm_mday, viaReading.tm_mday);
      // MakeTime reads the same fields as local time.
      std::tm f{};
      ASSERT_NE(GetUtcTimeParts(Time(utc), &f), nullptr);
      // MakeTime takes the full year but a month counted from 0, so 1900 is added to tm_year while
      // tm_mon is passed as it is.
      EXPECT_EQ(MakeTime(f.tm_year + 1900, f.tm_mon, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, -1).GetSeconds(),
                local);
    }
  }
}

TEST(TimeTest, IsoParsingEdges) {
  ScopedEnv tz("TZ", "Europe/Berlin");
  struct Case {
    const char* text;
    long long want;
  };
  // Failure is reported as -1 second. Accepted years run through the end of 3000, and month 13 of
  // 2020 is carried over into 1 January 2021, which is 1609459200.
  const Case cases[] = {
      {"2020-01-02T03:04:05Z", 1577934245},
      {"2021-03-28T02:30:00Z", 1616898600},  // a local daylight-saving gap, but a UTC text
      {"2020-01-02", -1},                    // no time
      {"2020-01-02Z", -1},
      {"garbage", -1},
      {"1969-12-31T23:59:59Z", -1},  // before the representable range
      {"3000-12-31T23:59:59Z", 32535215999},
      {"3001-01-01T00:00:00Z", -1},
      {"99999999999-01-01T00:00:00Z", -1},
      {"-2147483648-01-01T00:00:00Z", -1},
      {"2020-13-01T00:00:00Z", 1609459200},  // fields are normalised
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIsoTime(c.text).GetSeconds(), c.want) << c.text;

  // An empty or null text means the current time; the two-second tolerance covers the clock
  // advancing between the calls.
  const long long now = Time::Now().GetSeconds();
  EXPECT_LE(std::llabs(ParseIsoTime("").GetSeconds() - now), 2);
  EXPECT_LE(std::llabs(ParseIsoTime(nullptr).GetSeconds() - now), 2);
  EXPECT_EQ(MakeTime(1900, 0, 1, 0, 0, 0, -1), kInvalidTime);
}

TEST(TimeTest, HeaderDates) {
  struct Case {
    const char16_t* text;
    bool ok;
    long long want;  // 0: the current time
  };
  // The month must be exactly three letters, in upper or lower case. The zone word has to be
  // present although its value changes nothing, so PST gives the same instant as GMT.
  const Case cases[] = {
      {u"Tue, 15 Nov 1994 08:12:31 GMT", true, 784887151},
      {u"tue, 15 NOV 1994 08:12:31 PST", true, 784887151},  // the zone is not read
      {u"Tue, 15 nov 1994 08:12:31 GMT", true, 784887151},
      {u"Tue, 15 November 1994 08:12:31 GMT", false, 0},
      {u"Tue, 15 Nox 1994 08:12:31 GMT", false, 0},
      {u"Tue, 15 Nov 1994 08:12:31", false, 0},
      {u"", false, 0},
      {u"Tue, 15 Nov 1960 08:12:31 GMT", false, 0},
  };
  for (const char* zone : kZones) {
    // The result must not follow the local zone, so each text is parsed under all three.
    ScopedEnv tz("TZ", zone);
    for (const Case& c : cases) {
      // A start value far from any expected result shows that a failed parse overwrites the output
      // with the current time.
      Time out(123);
      EXPECT_EQ(ParseDateText(mirova_ustring(c.text), out), c.ok) << zone;
      if (c.ok) {
        EXPECT_EQ(out.GetSeconds(), c.want);
      } else {
        EXPECT_LE(std::llabs(out.GetSeconds() - Time::Now().GetSeconds()), 2);
      }
    }
  }
}

TEST(TimeTest, FieldSetters) {
  ScopedEnv tz("TZ", "Europe/Berlin");
  const Time start = MakeTime(2021, 6, 1, 13, 30, 15, -1);  // 1 July 2021, summer time
  std::tm f{};

  Time t = start;
  // Values out of range carry into the next field: minute 60 of 13:30:15 gives 14:00:15. The
  // returned time equals the updated argument.
  EXPECT_EQ(SetMinute(t, 60), t);
  GetLocalTimeParts(t, &f);
  EXPECT_EQ(f.tm_hour, 14);
  EXPECT_EQ(f.tm_min, 0);
  EXPECT_EQ(f.tm_sec, 15);

  t = start;
  SetHour(t, 24);
  GetLocalTimeParts(t, &f);
  EXPECT_EQ(f.tm_mday, 2);
  EXPECT_EQ(f.tm_hour, 0);

  t = start;
  // From 13:30:15, second -1 is 13:29:59, which is 16 seconds earlier.
  SetSecond(t, -1);
  EXPECT_EQ(t.GetSeconds(), start.GetSeconds() - 16);

  // Day 0 lies in winter time: the clock time is kept, not the UTC offset.
  t = start;
  SetDayOfYear(t, 0);
  GetLocalTimeParts(t, &f);
  EXPECT_EQ(f.tm_yday, 0);
  EXPECT_EQ(f.tm_hour, 13);
  EXPECT_EQ(f.tm_min, 30);
  t = start;
  // Days count from 0, so 365 would be 1 January 2022; it is held at day 364 instead, keeping the
  // year at 2021.
  SetDayOfYear(t, 365);  // a year of 365 days: the last day of the same year
  GetLocalTimeParts(t, &f);
  EXPECT_EQ(f.tm_year, 121);
  EXPECT_EQ(f.tm_yday, 364);
  EXPECT_EQ(f.tm_hour, 13);

  Time invalid = kInvalidTime;
  EXPECT_EQ(SetHour(invalid, 3), kInvalidTime);

  t = Time(10);
  // The fraction is dropped before adding, and the argument itself is updated: 10 + 2 gives 12,
  // and the next call starts from there, 12 - 2 = 10. A sum too large for 64 bits stops at
  // INT64_MAX.
  EXPECT_EQ(AddSeconds(t, 2.9).GetSeconds(), 12);
  EXPECT_EQ(AddSeconds(t, -2.9).GetSeconds(), 10);
  EXPECT_EQ(AddSeconds(t, 1e300).GetSeconds(), INT64_MAX);
}

TEST(TimeTest, OleAndFileTimes) {
  FileTime ft;
  // File times count 100-nanosecond steps from 1601. The call returns the seconds since then,
  // 11644473600 for the Unix epoch, and the two halves of the structure hold that number times ten
  // million.
  EXPECT_EQ(TimeToFileTime(Time(0), ft), 11644473600);
  EXPECT_EQ((static_cast<unsigned long long>(ft.high) << 32) | ft.low, 116444736000000000ull);
  // OLE dates count days, with 25569 being 1 January 1970. Fractions of a second are cut off:
  // 0.99999 of a day is 86399.136 seconds and gives 86399.
  EXPECT_EQ(OleDateToTime(25569.0).GetSeconds(), 0);
  EXPECT_EQ(OleDateToTime(25569.99999).GetSeconds(), 86399);
  EXPECT_EQ(OleDateToTime(25568.5).GetSeconds(), -43200);
  EXPECT_EQ(TimeToOleDate(Time(86400)), 25570.0);
  EXPECT_EQ(TimeToOleDate(Time(43200)), 25569.5);

  SystemTime st;
  ASSERT_TRUE(TimeToSystemTime(Time(784887151), st));
  EXPECT_EQ(st.year, 1994);
  // Unlike std::tm, months here start at 1 and the year is the full one; weekdays still start at
  // Sunday as 0, so Tuesday is 2.
  EXPECT_EQ(st.month, 11);
  EXPECT_EQ(st.day, 15);
  EXPECT_EQ(st.dayOfWeek, 2);
  EXPECT_EQ(st.hour, 8);
  EXPECT_EQ(st.second, 31);
  EXPECT_TRUE(TimeToSystemTime(Time(-kFileTimeEpochOffset), st));  // 1601-01-01
  EXPECT_EQ(st.year, 1601);
  // One second before 1601 cannot be expressed as a file time and is refused, as is a value too
  // large for its range.
  EXPECT_FALSE(TimeToSystemTime(Time(-kFileTimeEpochOffset - 1), st));
  EXPECT_FALSE(TimeToSystemTime(Time(INT64_MAX), st));
}

TEST(TimeTest, StrftimeForms) {
  ScopedEnv tz("TZ", "America/New_York");
  EXPECT_EQ(FormatUtcTime(Time(0), "%Y-%m-%d %H:%M:%S"), "1970-01-01 00:00:00");
  // New York is five hours behind UTC in winter, so midnight on 2 January UTC is still 19:00 on
  // the first.
  EXPECT_EQ(FormatLocalTime(Time(86400), "%Y-%m-%d-%H:%M"), "1970-01-01-19:00");
  EXPECT_EQ(FormatCTime(Time(86400 * 40)), "Mon Feb  9 19:00:00 1970");
  EXPECT_EQ(FormatLocalTime(kInvalidTime, "%Y"), "");
  // strftime returns 0 both for an empty result and for a buffer that is too small, so an empty
  // format must not be mistaken for a reason to retry.
  EXPECT_EQ(FormatUtcTime(Time(0), ""), "");
  const std::string wide(300, 'x');
  // The result has 304 characters, which requires the output space to grow with the format.
  EXPECT_EQ(FormatUtcTime(Time(0), (wide + "%Y").c_str()), wide + "1970");
  EXPECT_EQ(IdentityUInt(static_cast<std::uint32_t>(Time(0x100000005LL).GetSeconds())), 5u);
}

TEST(TimeTest, LocaleDisplay) {
  ScopedEnv tz("TZ", "Europe/Berlin");
  // 5 March 2024, 23:30:45 in Berlin is 22:30:45 UTC.
  const Time t(1709677845);
  struct Case {
    const char* locale;
    int style;
    const char16_t* want;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", 3, u"Dienstag, 5. März 2024"},
      {"de_DE.UTF-8", 2, u"5. März 2024"},
      {"de_DE.UTF-8", 0, u"05.03.2024"},
      {"en_US.UTF-8", 3, u"Tuesday, March 5, 2024"},
      {"en_US.UTF-8", 2, u"March 5, 2024"},
      {"en_US.UTF-8", 1, u"3/5/2024"},
      {"fr_FR.UTF-8", 2, u"5 mars 2024"},
  };
  for (const Case& c : cases) {
    // Lives for one pass, so LC_ALL is restored before the next locale is set.
    ScopedEnv locale("LC_ALL", c.locale);
    EXPECT_EQ(FormatDate(t, c.style), mirova_ustring(c.want)) << c.locale << ' ' << c.style;
  }
  ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  // The arguments are month, day, year: 3, 5, 2024 is 5 March.
  EXPECT_EQ(FormatDate(3, 5, 2024, 0), mirova_ustring(u"05.03.2024"));
  EXPECT_EQ(FormatTime(t, true), mirova_ustring(u"23:30:45"));
  EXPECT_EQ(FormatTime(t, false), mirova_ustring(u"23:30"));

  EXPECT_EQ(DateFormatFlags(2), 2);
  EXPECT_EQ(DateFormatFlags(0), 1);
  EXPECT_EQ(DateFormatLocaleItem(3), 32);
  EXPECT_EQ(DateFormatLocaleItem(7), 31);
  EXPECT_EQ(TimeFormatFlags(false), 2);
}

}  // namespace
}  // namespace mirova::utils
