#include "model/scenes/sun_position_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

#include "model/scenes/north_direction.h"
#include "model/scenes/time_zone.h"
#include "testsupport/TestSupport.h"

using mirova::geometry::CUnitVector3d;

namespace {

struct Place {
  const char* name;
  double latitude;
  double longitude;
};

const Place kSunPositionFinderPlaces[] = {
    {"Oslo", 59.91, 10.75},         {"Sydney", -33.87, 151.21},  {"Quito", -0.18, -78.47},
    {"Anchorage", 61.22, -149.90},  {"Cape Town", -33.92, 18.42}, {"Tokyo", 35.68, 139.69},
    {"Reykjavik", 64.15, -21.94},   {"McMurdo", -77.85, 166.67},  {"New Delhi", 28.61, 77.21},
    {"Honolulu", 21.31, -157.86},   {"Wellington", -41.29, 174.78}, {"Greenwich", 51.48, 0.0},
};

double AngleDifference(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// The same instants in many seasons, hours and years, spread by small primes.
std::vector<CLocalTime> SampleInstants() {
  std::vector<CLocalTime> instants;
  for (int i = 0; i < 30; ++i) {
    instants.emplace_back(1975 + (i * 7) % 61, 1 + (i * 5) % 12, 1 + (i * 11) % 28, (i * 7) % 24, (i * 13) % 60,
                          (i * 17) % 60);
  }
  return instants;
}

}  // namespace

// The day count behind the orbit: zero at the epoch, then the calendar's
// days as Python's datetime counts them, across January and February (which
// the formula counts with the previous year), leap days and 2000 and 2100.
TEST(SunPositionFinderTest, DayNumberCountsDaysFromTheEpoch) {
  EXPECT_EQ(CSunPositionFinder::GetDayNumber(CLocalTime(1975, 1, 1, 0, 0, 0)), 0.0);
  const CLocalTime times[] = {
      CLocalTime(1975, 1, 1, 6, 0, 0),   CLocalTime(1974, 12, 31, 23, 0, 0), CLocalTime(1980, 2, 29, 12, 0, 0),
      CLocalTime(1980, 3, 1, 0, 0, 0),   CLocalTime(2000, 2, 29, 18, 30, 0), CLocalTime(2000, 3, 1, 0, 0, 1),
      CLocalTime(2024, 1, 31, 23, 59, 59), CLocalTime(2035, 12, 31, 12, 0, 0), CLocalTime(2100, 3, 1, 0, 0, 0),
      CLocalTime(1970, 1, 1, 0, 0, 0),
  };
  std::ostringstream input;
  for (const CLocalTime& t : times) input << t.GetSeconds() << '\n';
  const auto output = mirova::testing::RunPython(R"(
import sys, datetime
epoch = datetime.datetime(1975, 1, 1)
for line in sys.stdin:
    t = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=int(line))
    print(repr((t - epoch).total_seconds() / 86400))
)",
                                                 input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (const CLocalTime& t : times) {
    double expected = 0;
    ASSERT_TRUE(results >> expected);
    EXPECT_NEAR(CSunPositionFinder::GetDayNumber(t), expected, 1e-9) << t.GetSeconds();
  }
}

// The low-precision model against PyEphem's apparent topocentric sun (no
// refraction): within half a degree from 1975 to 2035. Near the zenith the
// azimuth turns too fast to mean anything.
TEST(SunPositionFinderTest, AltitudeAndAzimuthAgreeWithPyEphem) {
  const std::vector<CLocalTime> instants = SampleInstants();
  std::ostringstream input;
  input << std::setprecision(17);
  for (const Place& place : kSunPositionFinderPlaces) {
    for (const CLocalTime& t : instants) {
      input << place.latitude << ' ' << place.longitude << ' ' << t.GetSeconds() << '\n';
    }
  }
  const auto output = mirova::testing::RunPython(R"(
import sys, math, ephem
unix = ephem.Date('1970/1/1 00:00:00')
sun = ephem.Sun()
for line in sys.stdin:
    lat, lon, t = line.split()
    o = ephem.Observer()
    o.lat, o.lon = str(lat), str(lon)
    o.elevation = 0
    o.pressure = 0
    o.date = ephem.Date(unix + int(t) / 86400.0)
    sun.compute(o)
    print(repr(math.degrees(sun.alt)), repr(math.degrees(sun.az)))
)",
                                                 input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  int compared = 0;
  for (const Place& place : kSunPositionFinderPlaces) {
    for (const CLocalTime& t : instants) {
      double altitude = 0, azimuth = 0;
      ASSERT_TRUE(results >> altitude >> azimuth);
      double ourAltitude = 0, ourAzimuth = 0;
      CSunPositionFinder::GetSunAltitudeAzimuth(place.longitude, place.latitude, t, ourAltitude, ourAzimuth);
      EXPECT_NEAR(ourAltitude, altitude, 0.5) << place.name << ' ' << t.FormatDateTime();
      EXPECT_GE(ourAzimuth, 0.0);
      EXPECT_LT(ourAzimuth, 360.0);
      if (altitude < 85.0) {
        EXPECT_LE(AngleDifference(ourAzimuth, azimuth), 0.5) << place.name << ' ' << t.FormatDateTime();
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// Sunrise and sunset of the local morning and afternoon against PyEphem's
// rising and setting of the sun's centre at the geometric horizon.
TEST(SunPositionFinderTest, SunriseAndSunsetAgreeWithPyEphem) {
  struct Case {
    CLocalTime utcDate;
    double zone;
  };
  std::vector<std::pair<Place, Case>> cases;
  const CLocalTime dates[] = {CLocalTime(1976, 3, 20, 9, 0, 0), CLocalTime(1999, 6, 21, 15, 0, 0),
                              CLocalTime(2012, 10, 5, 3, 0, 0), CLocalTime(2031, 12, 24, 20, 0, 0)};
  for (const Place& place : kSunPositionFinderPlaces) {
    if (std::fabs(place.latitude) > 60.0) continue;  // polar days and nights are another test
    for (const CLocalTime& date : dates) cases.push_back({place, {date, EstimateTimeZone(place.longitude)}});
  }
  std::ostringstream input;
  input << std::setprecision(17);
  for (const auto& [place, c] : cases) {
    // The search's window: the local half-day in UTC.
    const CLocalTime dayStart(c.utcDate.GetYear(), c.utcDate.GetMonth(), c.utcDate.GetDay(), 0, 0, 0);
    input << place.latitude << ' ' << place.longitude << ' ' << dayStart.GetSeconds() - c.zone * 3600 << '\n';
  }
  const auto output = mirova::testing::RunPython(R"(
import sys, ephem
unix = ephem.Date('1970/1/1 00:00:00')
def seconds(d): return round((d - unix) * 86400)
for line in sys.stdin:
    lat, lon, start = line.split()
    o = ephem.Observer()
    o.lat, o.lon = str(lat), str(lon)
    o.pressure = 0
    o.horizon = '0'
    o.date = ephem.Date(unix + float(start) / 86400.0)
    rise = o.next_rising(ephem.Sun(), use_center=True)
    o.date = ephem.Date(unix + (float(start) + 43200) / 86400.0)
    sets = o.next_setting(ephem.Sun(), use_center=True)
    print(seconds(rise), seconds(sets))
)",
                                                 input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (const auto& [place, c] : cases) {
    long long rise = 0, set = 0;
    ASSERT_TRUE(results >> rise >> set);
    CLocalTime ourRise = c.utcDate;
    CLocalTime ourSet = c.utcDate;
    ASSERT_TRUE(CSunPositionFinder::FindSunRise(place.longitude, place.latitude, c.zone, ourRise)) << place.name;
    ASSERT_TRUE(CSunPositionFinder::FindSunSet(place.longitude, place.latitude, c.zone, ourSet)) << place.name;
    EXPECT_LE(std::llabs(ourRise.GetSeconds() - rise), 300) << place.name << ' ' << c.utcDate.FormatDateTime();
    EXPECT_LE(std::llabs(ourSet.GetSeconds() - set), 300) << place.name << ' ' << c.utcDate.FormatDateTime();
    // The instants are where the sun's centre crosses the horizon.
    double altitude = 0, azimuth = 0;
    CSunPositionFinder::GetSunAltitudeAzimuth(place.longitude, place.latitude, ourRise, altitude, azimuth);
    EXPECT_NEAR(altitude, 0.0, 0.3) << place.name;
    EXPECT_LT(azimuth, 180.0) << place.name;
  }
}

TEST(SunPositionFinderTest, PolarDayAndNightHaveNoSunriseOrSunset) {
  struct Case {
    double latitude;
    int month;
  };
  const Case cases[] = {{80, 6}, {80, 12}, {-80, 6}, {-80, 12}};
  for (const Case& c : cases) {
    const CLocalTime date(2024, c.month, 21, 12, 0, 0);
    CLocalTime t = date;
    EXPECT_FALSE(CSunPositionFinder::FindSunRise(15.0, c.latitude, 1.0, t)) << c.latitude << ' ' << c.month;
    EXPECT_FALSE(CSunPositionFinder::FindSunSet(15.0, c.latitude, 1.0, t)) << c.latitude << ' ' << c.month;
    EXPECT_EQ(t, date);
  }
}

// At +12 hours the local morning starts half a day before the UTC midnight;
// the rise found there is still the morning's, on the local date.
TEST(SunPositionFinderTest, ZonePlusTwelveStillFindsTheLocalMorning) {
  CLocalTime t(2024, 1, 15, 0, 0, 0);
  ASSERT_TRUE(CSunPositionFinder::FindSunRise(174.78, -41.29, 12.0, t));
  const CLocalTime local = CLocalTime::LocalFromUtc(t, 12.0, false);
  EXPECT_EQ(local.GetDay(), 15);
  EXPECT_GE(local.GetHour(), 4);
  EXPECT_LE(local.GetHour(), 7);
}

// The search gives up on input no day has instead of looping or trapping.
TEST(SunPositionFinderTest, HostileInputEndsTheSearch) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    double longitude, latitude, zone;
  };
  const Case cases[] = {{nan, 50, 1}, {10, nan, 1}, {10, 50, nan}, {10, 50, inf}, {10, 50, 1e15}, {10, 50, -1e300},
                        {1e300, 50, 1}, {10, 1e300, 1}};
  for (const Case& c : cases) {
    CLocalTime t(2024, 6, 1, 12, 0, 0);
    CSunPositionFinder::FindSunRise(c.longitude, c.latitude, c.zone, t);
    CSunPositionFinder::FindSunSet(c.longitude, c.latitude, c.zone, t);
    double altitude = 0, azimuth = 0;
    CSunPositionFinder::GetSunAltitudeAzimuth(c.longitude, c.latitude, t, altitude, azimuth);
  }
  CLocalTime far(INT64_MAX);
  CSunPositionFinder::FindSunRise(10, 50, 1, far);
}

// The direction turns +y to the azimuth (90 is +x), raises it by the
// altitude, then turns +y onto the model's north.
TEST(SunPositionFinderTest, DirectionFromAltitudeAndAzimuth) {
  const double s = std::sqrt(0.5);
  struct Case {
    double altitude, azimuth;
    CUnitVector3d north;
    double x, y, z;
  };
  const Case cases[] = {
      {0, 0, {0, 1, 0}, 0, 1, 0},     {0, 90, {0, 1, 0}, 1, 0, 0},   {0, 180, {0, 1, 0}, 0, -1, 0},
      {45, 270, {0, 1, 0}, -s, 0, s}, {90, 123, {0, 1, 0}, 0, 0, 1}, {-30, 0, {0, 1, 0}, 0, std::sqrt(0.75), -0.5},
      // North along +x: a southern sun on the horizon lies along -x.
      {0, 180, {1, 0, 0}, -1, 0, 0},  {0, 0, {-1, 0, 0}, -1, 0, 0},   {0, 90, {s, s, 0}, s, -s, 0},
  };
  for (const Case& c : cases) {
    const CUnitVector3d d = CSunPositionFinder::GetDirectionFromAltitudeAzimuth(c.altitude, c.azimuth, c.north);
    EXPECT_NEAR(d.x, c.x, 1e-9) << c.altitude << ' ' << c.azimuth;
    EXPECT_NEAR(d.y, c.y, 1e-9) << c.altitude << ' ' << c.azimuth;
    EXPECT_NEAR(d.z, c.z, 1e-9) << c.altitude << ' ' << c.azimuth;
  }
}

// The sun's direction is its altitude and azimuth seen through the north
// direction: with north turned by an angle, the direction turns with it.
TEST(SunPositionFinderTest, SunDirectionFollowsAltitudeAzimuthAndNorth) {
  const CLocalTime t(2010, 8, 3, 10, 20, 0);
  double altitude = 0, azimuth = 0;
  CSunPositionFinder::GetSunAltitudeAzimuth(10.75, 59.91, t, altitude, azimuth);
  for (double northAngle : {0.0, 30.0, 90.0, 200.0}) {
    const CUnitVector3d d = CSunPositionFinder::GetSunDirection(10.75, 59.91, t, NorthDirectionFromAngle(northAngle));
    EXPECT_NEAR(d.z, std::sin(altitude * M_PI / 180.0), 1e-9);
    const double planAngle = std::atan2(d.x, d.y) * 180.0 / M_PI;
    EXPECT_NEAR(AngleDifference(planAngle, azimuth + northAngle), 0.0, 1e-7) << northAngle;
  }
}

// When PyEphem puts the sun on the meridian, it stands due south of northern
// places (azimuth 180) and due north of southern ones (0). Low noon suns
// only: near the zenith a minute turns the azimuth by degrees.
TEST(SunPositionFinderTest, SunOnTheMeridianIsDueSouthOrNorth) {
  struct Case {
    Place place;
    CLocalTime date;
    double azimuth;
  };
  const Case cases[] = {
      {{"Oslo", 59.91, 10.75}, CLocalTime(2021, 12, 10, 0, 0, 0), 180},
      {{"Anchorage", 61.22, -149.90}, CLocalTime(1988, 3, 2, 12, 0, 0), 180},
      {{"Sydney", -33.87, 151.21}, CLocalTime(2030, 6, 15, 0, 0, 0), 0},
      {{"Cape Town", -33.92, 18.42}, CLocalTime(1979, 7, 1, 0, 0, 0), 0},
  };
  std::ostringstream input;
  input << std::setprecision(17);
  for (const Case& c : cases) input << c.place.latitude << ' ' << c.place.longitude << ' ' << c.date.GetSeconds() << '\n';
  const auto output = mirova::testing::RunPython(R"(
import sys, ephem
unix = ephem.Date('1970/1/1 00:00:00')
for line in sys.stdin:
    lat, lon, t = line.split()
    o = ephem.Observer()
    o.lat, o.lon = str(lat), str(lon)
    o.pressure = 0
    o.date = ephem.Date(unix + int(t) / 86400.0)
    print(round((o.next_transit(ephem.Sun()) - unix) * 86400))
)",
                                                 input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (const Case& c : cases) {
    long long transit = 0;
    ASSERT_TRUE(results >> transit);
    double altitude = 0, azimuth = 0;
    CSunPositionFinder::GetSunAltitudeAzimuth(c.place.longitude, c.place.latitude, CLocalTime(transit), altitude,
                                              azimuth);
    EXPECT_LE(AngleDifference(azimuth, c.azimuth), 0.5) << c.place.name;
  }
}
