#include "model/scenes/utm_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

#include "testsupport/TestSupport.h"

using mirova::geometry::CPoint3d;
using mirova::geoutils::GeoOrigin;
using mirova::geoutils::GetUTMZoneLetter;
using mirova::geoutils::kInchesPerMetre;
using mirova::geoutils::UTMProjection;

namespace {

struct UTMProjectionPlace {
  double latitude, longitude;
  int zone;
};

// Both hemispheres, zone edges, the date line, and the Norway and Svalbard
// zones.
const UTMProjectionPlace kPlaces[] = {
    {48.8566, 2.3522, 31},  {-33.8688, 151.2093, 56}, {40.7128, -74.0060, 18}, {-22.9068, -43.1729, 23},
    {0.0, 0.0, 31},          {0.001, 5.999, 31},       {-0.001, 6.0, 32},        {35.0, 179.99, 60},
    {-45.0, -179.99, 1},     {60.0, 5.0, 32},          {60.0, 2.9, 31},          {78.0, 10.0, 33},
    {78.0, 8.9, 31},         {75.0, 25.0, 35},         {80.0, 40.0, 37},         {-79.9, 100.0, 47},
    {83.9, -40.0, 24},       {64.1, -21.9, 27},        {-54.8, -68.3, 19},       {1.29, 103.85, 48},
};

// PROJ's WGS84 UTM of the given zone (southern form for southern places).
std::string ProjectWithProj(const std::string& rows) {
  const auto output = mirova::testing::RunPython(R"(
import sys
from pyproj import Transformer
for line in sys.stdin:
    zone, south, lat, lon, e, n = line.split()
    crs = '+proj=utm +zone=%s +datum=WGS84 +units=m%s' % (zone, ' +south' if south == '1' else '')
    t = Transformer.from_crs('EPSG:4326', crs, always_xy=True)
    x, y = t.transform(float(lon), float(lat))
    ilon, ilat = t.transform(float(e), float(n), direction='INVERSE')
    print(repr(x), repr(y), repr(ilat), repr(ilon))
)",
                                                 rows);
  return output.value_or("");
}

double MetresBetween(double lat1, double lon1, double lat2, double lon2) {
  const double north = (lat1 - lat2) * 111320.0;
  const double east = (lon1 - lon2) * 111320.0 * std::cos(lat1 * M_PI / 180.0);
  return std::hypot(north, east);
}

}  // namespace

// The series against PROJ: within a metre both ways, in the zone the place
// picks (exceptions included) and in a neighbouring zone forced on it.
TEST(UTMProjectionTest, AgreesWithProjWithinAMetre) {
  struct Row {
    UTMProjection projection;
    double latitude, longitude, easting, northing;
  };
  std::vector<Row> rows;
  for (const UTMProjectionPlace& p : kPlaces) {
    const UTMProjection own(p.latitude, p.longitude);
    EXPECT_EQ(own.GetZone(), p.zone) << p.latitude << ' ' << p.longitude;
    EXPECT_EQ(own.GetOriginEasting(), 0.0);
    rows.push_back({own, p.latitude, p.longitude, 0, 0});
    // The neighbouring zone to the east, when the place is within four
    // degrees of its meridian (past that the series loses its metre).
    if (p.zone < 60 && std::fabs(p.longitude - (6.0 * (p.zone + 1) - 183.0)) <= 4.0) {
      rows.push_back({UTMProjection(p.zone + 1, GetUTMZoneLetter(p.latitude)), p.latitude, p.longitude, 0, 0});
    }
  }
  std::ostringstream input;
  input << std::setprecision(17);
  for (Row& r : rows) {
    r.projection.LatLongToUTM(r.latitude, r.longitude, r.easting, r.northing);
    input << r.projection.GetZone() << ' ' << (r.latitude < 0 ? 1 : 0) << ' ' << r.latitude << ' ' << r.longitude
          << ' ' << r.easting << ' ' << r.northing << '\n';
  }
  std::istringstream results(ProjectWithProj(input.str()));
  for (const Row& r : rows) {
    double easting, northing, latitude, longitude;
    ASSERT_TRUE(results >> easting >> northing >> latitude >> longitude);
    const std::string where = std::to_string(r.latitude) + ' ' + std::to_string(r.longitude) + " in " +
                              r.projection.GetZoneText();
    EXPECT_NEAR(r.easting, easting, 1.0) << where;
    EXPECT_NEAR(r.northing, northing, 1.0) << where;
    // Back from PROJ's grid position to the place.
    double ourLatitude, ourLongitude;
    r.projection.UTMToLatLong(easting, northing, ourLatitude, ourLongitude);
    EXPECT_LT(MetresBetween(ourLatitude, ourLongitude, latitude, longitude), 1.0) << where;
    EXPECT_LT(MetresBetween(ourLatitude, ourLongitude, r.latitude, r.longitude), 1.0) << where;
  }
}

TEST(UTMProjectionTest, ZonesAndLetters) {
  struct ZoneCase {
    double latitude, longitude;
    int zone;
  };
  const ZoneCase zones[] = {
      {0, 180, 1},  {0, -180, 1}, {0, 179.9, 60}, {0, -174.0, 2}, {0, 540, 1},
      // West of -180 wraps like east of 180: -190 is 170 east.
      {0, -190, 59}, {0, 190, 2}, {0, -900.5, 60},
      // Norway's zone 32 reaches west to 3 east between 56 and 64 north.
      {56, 3, 32},  {55.99, 3, 31}, {64, 3, 31}, {63.99, 11.99, 32}, {63.99, 12, 33},
      // Svalbard's four wide zones from 72 to below 84 north.
      {72, 8.99, 31}, {72, 9, 33}, {83.99, 20.99, 33}, {83.99, 21, 35}, {75, 41.99, 37}, {75, 42, 38}, {84, 10, 32},
  };
  for (const ZoneCase& c : zones) {
    EXPECT_EQ(UTMProjection(c.latitude, c.longitude).GetZone(), c.zone) << c.latitude << ' ' << c.longitude;
  }
  struct LetterCase {
    double latitude;
    char letter;
  };
  const LetterCase letters[] = {{84, 'X'},  {84.1, 'Z'}, {72, 'X'},  {71.99, 'W'}, {-80, 'C'}, {-80.01, 'Z'},
                                {0, 'N'},   {-0.01, 'M'}, {-72.01, 'C'}, {-72, 'D'}, {90, 'Z'}, {std::nan(""), 'Z'}};
  for (const LetterCase& c : letters) EXPECT_EQ(GetUTMZoneLetter(c.latitude), c.letter) << c.latitude;
  // A place with no number for a longitude gets no zone.
  EXPECT_EQ(UTMProjection(10.0, std::nan("")).GetZone(), 0);
  EXPECT_EQ(UTMProjection(10.0, INFINITY).GetZone(), 0);
}

TEST(UTMProjectionTest, ZoneText) {
  struct Case {
    const char* text;
    int zone;
    char letter;
  };
  const Case cases[] = {{"33U", 33, 'U'}, {"33Ux", 0, 'U'}, {"33", 0, 'I'},   {"", 0, 'I'},      {"U33", 0, 'I'},
                        {" 7X", 7, 'X'},  {"-5C", -5, 'C'}, {"+12S", 12, 'S'}, {"33 ", 33, ' '},  {"99999999999U", 0, 'I'},
                        {"2147483647N", 2147483647, 'N'}};
  for (const Case& c : cases) {
    const UTMProjection p{std::string_view(c.text)};
    EXPECT_EQ(p.GetZone(), c.zone) << '"' << c.text << '"';
    EXPECT_EQ(p.GetZoneLetter(), c.letter) << '"' << c.text << '"';
  }
  // A NUL ends the text, as it would a C string.
  const UTMProjection cut(std::string_view("33U\0x", 5));
  EXPECT_EQ(cut.GetZone(), 33);
  EXPECT_EQ(UTMProjection(33, 'U').GetZoneText(), "33U");
  EXPECT_EQ(UTMProjection().GetZoneText(), "0I");
  EXPECT_EQ(UTMProjection(-33.9, 18.4).GetZoneText(), "34H");
}

// With offsets the anchor is the model origin: its own place maps to (0, 0)
// at any height, and the origin maps back to it.
TEST(UTMProjectionTest, AnchorMapsItsPlaceToTheModelOrigin) {
  for (const UTMProjectionPlace& p : kPlaces) {
    const GeoOrigin anchor(p.latitude, p.longitude, true);
    EXPECT_EQ(anchor.GetLatitude(), p.latitude);
    EXPECT_EQ(anchor.GetLongitude(), p.longitude);
    CPoint3d model;
    ASSERT_TRUE(anchor.LatLongToModel(CPoint3d(p.longitude, p.latitude, 12.5), model));
    EXPECT_EQ(model.x, 0.0);
    EXPECT_EQ(model.y, 0.0);
    EXPECT_DOUBLE_EQ(model.z, 12.5 * kInchesPerMetre);
    CPoint3d geo;
    ASSERT_TRUE(anchor.ModelToLatLong(CPoint3d(0, 0, 100 * kInchesPerMetre), geo));
    EXPECT_LT(MetresBetween(geo.y, geo.x, p.latitude, p.longitude), 0.05) << p.latitude << ' ' << p.longitude;
    EXPECT_DOUBLE_EQ(geo.z, 100.0);
    EXPECT_EQ(anchor.DistanceFromOrigin(p.latitude, p.longitude), 0.0);
    // A model point a kilometre east and north comes back where it went.
    ASSERT_TRUE(anchor.ModelToLatLong(CPoint3d(1000 * kInchesPerMetre, 1000 * kInchesPerMetre, 0), geo));
    ASSERT_TRUE(anchor.LatLongToModel(geo, model));
    EXPECT_NEAR(model.x / kInchesPerMetre, 1000, 0.05);
    EXPECT_NEAR(model.y / kInchesPerMetre, 1000, 0.05);
    EXPECT_NEAR(anchor.DistanceFromOrigin(geo.y, geo.x), std::sqrt(2.0) * 1000, 0.05);
  }
}

// The north angle is the grid bearing of the point one arc-minute north,
// as PROJ projects the two points; an anchor without offsets reads the same.
TEST(UTMProjectionTest, NorthAngleAgreesWithProj) {
  std::ostringstream input;
  input << std::setprecision(17);
  for (const UTMProjectionPlace& p : kPlaces) {
    const UTMProjection zone(p.latitude, p.longitude);
    for (double latitude : {p.latitude, p.latitude + 1.0 / 60.0}) {
      input << zone.GetZone() << ' ' << (p.latitude < 0 ? 1 : 0) << ' ' << latitude << ' ' << p.longitude
            << " 500000 0\n";
    }
  }
  std::istringstream results(ProjectWithProj(input.str()));
  for (const UTMProjectionPlace& p : kPlaces) {
    double x0, y0, x1, y1, ignored;
    ASSERT_TRUE(results >> x0 >> y0 >> ignored >> ignored >> x1 >> y1 >> ignored >> ignored);
    double expected = std::atan2(x1 - x0, y1 - y0) * 180.0 / M_PI;
    if (expected < 0) expected += 360.0;
    const GeoOrigin anchor(p.latitude, p.longitude, true);
    const double angle = anchor.GetNorthAngle();
    EXPECT_LT(std::fabs(std::remainder(angle - expected, 360.0)), 1e-3) << p.latitude << ' ' << p.longitude;
    EXPECT_GE(angle, 0.0);
    EXPECT_LT(angle, 360.0);
    EXPECT_NEAR(GeoOrigin(p.latitude, p.longitude, false).GetNorthAngle(), angle, 1e-9);
    // East of the central meridian in the north, grid north lies east of true north.
    const double offMeridian = p.longitude - (6.0 * anchor.GetZone() - 183.0);
    if (p.latitude > 1 && offMeridian > 0.5) {
      EXPECT_GT(angle, 180.0) << p.latitude << ' ' << p.longitude;
    }
  }
}

// A model anchored just south of the equator keeps its northern part beside
// it: the zone's band, not each place, decides the false northing.
TEST(UTMProjectionTest, PlacesAcrossTheEquatorStayBesideTheAnchor) {
  for (double latitude : {-0.001, 0.001}) {
    const GeoOrigin anchor(latitude, -78.47, true);
    for (double north : {-2000.0, 2000.0}) {
      CPoint3d geo, model;
      ASSERT_TRUE(anchor.ModelToLatLong(CPoint3d(0, north * kInchesPerMetre, 0), geo));
      EXPECT_NEAR(geo.y, latitude + north / 110574.0, 1e-4) << latitude << ' ' << north;
      ASSERT_TRUE(anchor.LatLongToModel(geo, model));
      EXPECT_NEAR(model.y / kInchesPerMetre, north, 0.01) << latitude << ' ' << north;
      EXPECT_NEAR(anchor.DistanceFromOrigin(geo.y, geo.x), 2000.0, 0.01);
    }
  }
}
