// Feeds arbitrary zone texts and doubles (NaN, infinities, 1e300 and the
// rest) to the UTM projection, the model's anchor and the sun position:
// every call returns, nothing traps, and the sunrise search always ends.
#include <cstring>
#include <string>
#include <vector>

#include "model/scenes/local_time.h"
#include "model/scenes/sun_position_finder.h"
#include "model/scenes/time_zone.h"
#include "model/scenes/utm_projection.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geoutils::GeoOrigin;
using mirova::geoutils::UTMProjection;

namespace {

volatile double g_sink;

// Consumes the input from front to back without ever reading past its end; running out of bytes is
// not an error, so short inputs still reach every call.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  double Double() {
    double value = 0.0;
    // With fewer than eight bytes left the result is 0.0 and nothing is consumed, so each later
    // Double also gives 0.0.
    if (size_ >= sizeof value) {
      // Copying the bytes avoids an unaligned read and lets through every bit pattern, NaN and
      // infinities included.
      std::memcpy(&value, data_, sizeof value);
      data_ += sizeof value;
      size_ -= sizeof value;
    }
    return value;
  }
  std::string Text(size_t length) {
    // A length beyond the remaining bytes is cut to what is left, possibly to an empty text.
    if (length > size_) length = size_;
    std::string text(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    size_ -= length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Packs the values in the machine's own byte order, the form in which Reader::Double takes them
// back.
std::string Doubles(std::initializer_list<double> values) {
  std::string bytes;
  for (double v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  return bytes;
}

}  // namespace

// Each seed is a length byte, a zone text of that length and nine doubles: latitude, longitude,
// easting, northing, three for the anchor's point, the time zone and the raw time.
std::vector<std::string> MirovaFuzzSeeds() {
  return {
      std::string("\3") + "33U" + Doubles({59.9, 10.75, 500000, 6600000, 12, 1000, -2000, 3, 1.5e9}),
      std::string("\4") + "60Xx" + Doubles({-0.001, 179.99, 1e7, -1e7, -90, 84, -80, 0.25, -2e9}),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Reader in(data + 1, size - 1);
  // The remainder limits the zone text to 15 characters. The top bit of the same byte is used
  // again for the anchor below: 0x83 gives three characters and a true flag.
  const UTMProjection fromText(in.Text(data[0] % 16));
  double latitude = in.Double();
  double longitude = in.Double();
  double easting = in.Double();
  double northing = in.Double();
  double x = 0, y = 0;

  fromText.LatLongToUTM(latitude, longitude, x, y);
  fromText.UTMToLatLong(easting, northing, x, y);
  g_sink = x + y + fromText.GetZoneText().size();

  const UTMProjection fromPlace(latitude, longitude, true);
  fromPlace.LatLongToUTM(latitude, longitude, x, y);
  fromPlace.UTMToLatLong(easting, northing, x, y);
  g_sink = x + y + fromPlace.GetZoneText().size() + mirova::geoutils::GetUTMZoneLetter(latitude);

  const GeoOrigin anchor(latitude, longitude, (data[0] & 0x80) != 0);
  CPoint3d point;
  anchor.LatLongToModel(CPoint3d(in.Double(), in.Double(), in.Double()), point);
  // The same point serves as source and result, so the conversion is also run with its input and
  // output aliased.
  anchor.ModelToLatLong(point, point);
  g_sink = point.x + point.y + point.z + anchor.GetNorthAngle() + anchor.DistanceFromOrigin(easting, northing);

  const double zone = in.Double();
  g_sink = EstimateTimeZone(longitude) + TimeZoneIndexFromHours(zone);
  double raw = in.Double();
  std::int64_t seconds = 0;
  // Takes the bits of the double rather than its value, so any 64-bit count can turn up; casting a
  // NaN or a huge value to an integer would be undefined.
  std::memcpy(&seconds, &raw, sizeof seconds);
  CLocalTime time(seconds);
  double altitude = 0, azimuth = 0;
  CSunPositionFinder::GetSunAltitudeAzimuth(longitude, latitude, time, altitude, azimuth);
  const CUnitVector3d sun = CSunPositionFinder::GetSunDirection(longitude, latitude, time, CUnitVector3d(easting, northing, 0));
  g_sink = altitude + azimuth + sun.x;
  CSunPositionFinder::FindSunRise(longitude, latitude, zone, time);
  CSunPositionFinder::FindSunSet(longitude, latitude, zone, time);
  // Easting and northing only serve here as two more arbitrary numbers.
  CSunPositionFinder::FindSunEvent(longitude, latitude, easting, northing, zone, time);
  g_sink = static_cast<double>(CLocalTime::UtcFromLocal(time, zone, true).GetSeconds() + time.GetDayOfYear());
  return 0;
}
