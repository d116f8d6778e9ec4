// Places on the earth and the Universal Transverse Mercator projection on
// the WGS84 ellipsoid that relates them to model coordinates: the model's x
// and y run along easting and northing, one metre being 39.37... inches.
#pragma once

#include <string>
#include <string_view>

#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"

namespace mirova::geoutils {

inline constexpr double kInchesPerMetre = 39.3700787401575;

// A position on the earth in degrees: x the longitude (east positive), y
// the latitude (north positive).
class GeoPoint2d : public mirova::geometry::CPoint2d {
 public:
  GeoPoint2d() = default;
  GeoPoint2d(double longitude, double latitude) : CPoint2d(longitude, latitude) {}
  GeoPoint2d(const GeoPoint2d&) = default;
  GeoPoint2d& operator=(const GeoPoint2d&) = default;
  virtual ~GeoPoint2d() = default;
};

// The latitude band letter: 'C' to 'X' in bands of 8 degrees from 80 south
// ('X' reaching to 84 north inclusive), 'Z' for any other latitude.
char GetUTMZoneLetter(double latitude);

// One UTM zone, optionally with an origin subtracted from every projected
// position so that a chosen place projects to (0, 0).
class UTMProjection {
 public:
  // The letter no band uses, standing for an unset zone.
  static constexpr char kUnsetLetter = 'I';

  UTMProjection() = default;
  UTMProjection(int zone, char letter) : m_zone(zone), m_letter(letter) {}
  UTMProjection(double latitude, double longitude) { SetOrigin(latitude, longitude, false); }
  UTMProjection(double latitude, double longitude, bool withOffsets) { SetOrigin(latitude, longitude, withOffsets); }
  // A zone text such as "33U": the letter is taken whenever a number and a
  // letter were read, the zone number only when nothing follows the letter.
  explicit UTMProjection(std::string_view zoneText);
  virtual ~UTMProjection() = default;
  UTMProjection(const UTMProjection&) = default;
  UTMProjection& operator=(const UTMProjection&) = default;

  // The zone and letter of a place, with Norway's and Svalbard's zones;
  // with offsets, the place becomes the projection's (0, 0).
  void SetOrigin(double latitude, double longitude, bool withOffsets);

  // Metres in the stored zone, whatever zone the place lies in.
  void LatLongToUTM(double latitude, double longitude, double& easting, double& northing) const;
  void UTMToLatLong(double easting, double northing, double& latitude, double& longitude) const;

  // "33U".
  std::string GetZoneText() const;

  int GetZone() const { return m_zone; }
  char GetZoneLetter() const { return m_letter; }
  double GetOriginEasting() const { return m_originEasting; }
  double GetOriginNorthing() const { return m_originNorthing; }

 private:
  int m_zone = 0;
  char m_letter = kUnsetLetter;
  double m_originEasting = 0.0;
  double m_originNorthing = 0.0;
};

// The model's anchor on the earth: the place of the model origin, with the
// direction of true north there in the projected frame.
class GeoOrigin : public UTMProjection {
 public:
  GeoOrigin() = default;
  GeoOrigin(double latitude, double longitude, bool withOffsets) { SetLocation(latitude, longitude, withOffsets); }

  void SetLocation(double latitude, double longitude, bool withOffsets);
  // Degrees clockwise from the model's y axis (grid north) to true north at
  // the anchor, in 0..360.
  double GetNorthAngle() const;

  double GetLatitude() const { return m_latitude; }
  double GetLongitude() const { return m_longitude; }

  // (longitude, latitude, height in metres) to a model point in inches.
  bool LatLongToModel(const mirova::geometry::CPoint3d& geo, mirova::geometry::CPoint3d& model) const;
  // A model point in inches to (longitude, latitude, height in metres).
  bool ModelToLatLong(const mirova::geometry::CPoint3d& model, mirova::geometry::CPoint3d& geo) const;
  // Metres between the projected place and the projected anchor.
  double DistanceFromOrigin(double latitude, double longitude) const;

 private:
  double m_longitude = 0.0;
  double m_latitude = 0.0;
};

}  // namespace mirova::geoutils
