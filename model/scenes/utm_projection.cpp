#include "model/scenes/utm_projection.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace mirova::geoutils {

namespace {

// WGS84 and the UTM grid.
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kEccentricitySquared = 0.00669438;
constexpr double kOneMinusEccentricitySquared = 0.99330562;
constexpr double kSecondEccentricitySquared = 0.006739496752268451;
constexpr double kScale = 0.9996;
constexpr double kFalseEasting = 500000.0;
constexpr double kSouthernFalseNorthing = 10000000.0;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kOneArcMinute = 0.016666666666666666;

// A longitude in -180..180. The remainder is taken with floor semantics so
// that longitudes west of -180 wrap like those east of 180.
double WrapLongitude(double longitude) {
  double d = std::fmod(longitude + 180.0, 360.0);
  if (d < 0.0) d += 360.0;
  if (d >= 360.0) d = 0.0;
  return d - 180.0;
}

double CentralMeridian(int zone) { return 6.0 * zone - 183.0; }

// The zone number of a wrapped longitude, with the exceptions of south-west
// Norway and Svalbard; 0 (no zone) for a place that is not a number.
int ZoneOf(double latitude, double d) {
  if (!std::isfinite(d)) return 0;
  int zone = 1 + static_cast<int>(std::floor((d + 180.0) / 6.0));
  if (zone > 60) zone = 60;
  if (latitude >= 56.0 && latitude < 64.0 && d >= 3.0 && d < 12.0) zone = 32;
  if (latitude >= 72.0 && latitude < 84.0) {
    if (d >= 0.0 && d < 9.0) {
      zone = 31;
    } else if (d >= 9.0 && d < 21.0) {
      zone = 33;
    } else if (d >= 21.0 && d < 33.0) {
      zone = 35;
    } else if (d >= 33.0 && d < 42.0) {
      zone = 37;
    }
  }
  return zone;
}

// Letters of the latitude bands; 'I' (unset) and 'Z' (outside the bands)
// are not among them.
bool IsBandLetter(char letter) {
  return letter >= 'C' && letter <= 'X' && letter != 'I' && letter != 'O';
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads "%d%c%c" from the text (as a C string: a NUL ends it) and answers
// how many of the three were read. A number outside int counts as unread.
int ScanZoneText(std::string_view text, int& number, char& letter, char& extra) {
  std::size_t i = 0;
  const std::size_t end = text.find('\0') == std::string_view::npos ? text.size() : text.find('\0');
  while (i < end && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= end || text[i] < '0' || text[i] > '9') return 0;
  long long value = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return 0;
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return 0;
  number = static_cast<int>(value);
  if (i >= end) return 1;
  letter = text[i++];
  if (i >= end) return 2;
  extra = text[i];
  return 3;
}

}  // namespace

char GetUTMZoneLetter(double latitude) {
  static constexpr char kBands[] = "CDEFGHJKLMNPQRSTUVW";
  if (latitude >= -80.0 && latitude < 72.0) return kBands[static_cast<int>(std::floor((latitude + 80.0) / 8.0))];
  if (latitude >= 72.0 && latitude <= 84.0) return 'X';
  return 'Z';
}

UTMProjection::UTMProjection(std::string_view zoneText) {
  int number = 0;
  char letter = 0;
  char extra = 0;
  const int read = ScanZoneText(zoneText, number, letter, extra);
  if (read >= 2) m_letter = letter;
  if (read == 2) m_zone = number;
}

void UTMProjection::SetOrigin(double latitude, double longitude, bool withOffsets) {
  m_zone = ZoneOf(latitude, WrapLongitude(longitude));
  m_letter = GetUTMZoneLetter(latitude);
  m_originEasting = 0.0;
  m_originNorthing = 0.0;
  if (withOffsets) {
    double easting = 0.0;
    double northing = 0.0;
    LatLongToUTM(latitude, longitude, easting, northing);
    m_originEasting = easting;
    m_originNorthing = northing;
  }
}

void UTMProjection::LatLongToUTM(double latitude, double longitude, double& easting, double& northing) const {
  const double a = kSemiMajorAxis;
  const double e2 = kEccentricitySquared;
  const double ep2 = kSecondEccentricitySquared;

  const double phi = latitude * kDegreesToRadians;
  const double lambda = WrapLongitude(longitude);
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double tanPhi = std::tan(phi);

  const double N = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
  const double T = tanPhi * tanPhi;
  const double C = ep2 * cosPhi * cosPhi;
  // Across the date line the place and the zone's meridian lie on opposite
  // ends of -180..180; the difference is taken the short way round.
  double fromMeridian = lambda - CentralMeridian(m_zone);
  if (fromMeridian > 180.0) {
    fromMeridian -= 360.0;
  } else if (fromMeridian < -180.0) {
    fromMeridian += 360.0;
  }
  const double A = cosPhi * fromMeridian * kDegreesToRadians;
  const double M = a * (0.9983242984503243 * phi - 0.002514607064228144 * std::sin(2.0 * phi) +
                        2.639046602129982e-6 * std::sin(4.0 * phi) - 3.418046101696858e-9 * std::sin(6.0 * phi));

  const double A2 = A * A;
  const double A3 = A2 * A;
  const double A4 = A3 * A;
  const double A5 = A4 * A;
  const double A6 = A5 * A;

  easting = kScale * N * (A + (1.0 - T + C) * A3 / 6.0 + (5.0 - 18.0 * T + T * T + 72.0 * C - 0.39089081163157013) * A5 / 120.0) +
            kFalseEasting;
  northing = kScale * (M + N * tanPhi *
                               (A2 / 2.0 + (5.0 - T + 9.0 * C + 4.0 * C * C) * A4 / 24.0 +
                                (61.0 - 58.0 * T + T * T + 600.0 * C - 2.2240339282485886) * A6 / 720.0));
  // The false northing belongs to the zone's hemisphere when its band says
  // which, so that a place just across the equator from the anchor stays
  // beside it instead of 10000 km away; without a band the place decides.
  const bool southern = IsBandLetter(m_letter) ? m_letter < 'N' : latitude < 0.0;
  if (southern) northing += kSouthernFalseNorthing;

  easting -= m_originEasting;
  northing -= m_originNorthing;
}

void UTMProjection::UTMToLatLong(double easting, double northing, double& latitude, double& longitude) const {
  const double a = kSemiMajorAxis;
  const double e2 = kEccentricitySquared;
  const double ep2 = kSecondEccentricitySquared;

  const double x = easting - kFalseEasting + m_originEasting;
  double y = northing + m_originNorthing;
  // Bands before 'N' are southern, and so is the unset letter.
  if (m_letter < 'N') y -= kSouthernFalseNorthing;

  const double mu = y / kScale / 6367449.145945056;
  const double rootOneMinusE2 = std::sqrt(kOneMinusEccentricitySquared);
  const double e1 = (1.0 - rootOneMinusE2) / (1.0 + rootOneMinusE2);
  const double e1_2 = e1 * e1;
  const double e1_3 = e1_2 * e1;
  const double e1_4 = e1_3 * e1;
  const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
                      (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) +
                      (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu);

  const double sinPhi1 = std::sin(phi1);
  const double cosPhi1 = std::cos(phi1);
  const double tanPhi1 = std::tan(phi1);
  const double s = 1.0 - e2 * sinPhi1 * sinPhi1;
  const double N1 = a / std::sqrt(s);
  const double T1 = tanPhi1 * tanPhi1;
  const double C1 = ep2 * cosPhi1 * cosPhi1;
  const double R1 = 6335439.32722994 / std::pow(s, 1.5);
  const double D = x / (N1 * kScale);

  const double D2 = D * D;
  const double D3 = D2 * D;
  const double D4 = D3 * D;
  const double D5 = D4 * D;
  const double D6 = D5 * D;

  latitude = (phi1 - (N1 * tanPhi1 / R1) *
                         (D2 / 2.0 - (5.0 + 3.0 * T1 + 10.0 * C1 - 4.0 * C1 * C1 - 0.06065547077041606) * D4 / 24.0 +
                          (61.0 + 90.0 * T1 + 298.0 * C1 + 45.0 * T1 * T1 - 1.6983531815716497 - 3.0 * C1 * C1) * D6 /
                              720.0)) *
             kRadiansToDegrees;
  longitude = CentralMeridian(m_zone) +
              (D - (1.0 + 2.0 * T1 + C1) * D3 / 6.0 +
               (5.0 - 2.0 * C1 + 28.0 * T1 - 3.0 * C1 * C1 + 0.05391597401814761 + 24.0 * T1 * T1) * D5 / 120.0) /
                  cosPhi1 * kRadiansToDegrees;
}

std::string UTMProjection::GetZoneText() const {
  char text[16];
  std::snprintf(text, sizeof text, "%u%c", static_cast<unsigned>(m_zone), m_letter);
  return text;
}

void GeoOrigin::SetLocation(double latitude, double longitude, bool withOffsets) {
  SetOrigin(latitude, longitude, withOffsets);
  m_latitude = latitude;
  m_longitude = longitude;
}

double GeoOrigin::GetNorthAngle() const {
  // The point one arc-minute north, seen from the anchor in the grid. With
  // offsets the anchor is the grid's (0, 0) already; without, its own
  // projection is taken off so the angle still reads from the anchor.
  double anchorX = 0.0;
  double anchorY = 0.0;
  LatLongToUTM(m_latitude, m_longitude, anchorX, anchorY);
  double x = 0.0;
  double y = 0.0;
  LatLongToUTM(m_latitude + kOneArcMinute, m_longitude, x, y);
  double angle = std::atan2(x - anchorX, y - anchorY) * kRadiansToDegrees;
  if (angle < 0.0) angle += 360.0;
  return angle;
}

bool GeoOrigin::LatLongToModel(const mirova::geometry::CPoint3d& geo, mirova::geometry::CPoint3d& model) const {
  double x = 0.0;
  double y = 0.0;
  LatLongToUTM(geo.y, geo.x, x, y);
  model = mirova::geometry::CPoint3d(x * kInchesPerMetre, y * kInchesPerMetre, geo.z * kInchesPerMetre);
  return true;
}

bool GeoOrigin::ModelToLatLong(const mirova::geometry::CPoint3d& model, mirova::geometry::CPoint3d& geo) const {
  double latitude = 0.0;
  double longitude = 0.0;
  UTMToLatLong(model.x / kInchesPerMetre, model.y / kInchesPerMetre, latitude, longitude);
  geo = mirova::geometry::CPoint3d(longitude, latitude, model.z / kInchesPerMetre);
  return true;
}

double GeoOrigin::DistanceFromOrigin(double latitude, double longitude) const {
  double anchorX = 0.0;
  double anchorY = 0.0;
  LatLongToUTM(m_latitude, m_longitude, anchorX, anchorY);
  double x = 0.0;
  double y = 0.0;
  LatLongToUTM(latitude, longitude, x, y);
  const double dx = (x - anchorX) * kInchesPerMetre;
  const double dy = (y - anchorY) * kInchesPerMetre;
  const double squared = dx * dx + dy * dy;
  if (!(squared > 1e-20)) return 0.0;
  return std::sqrt(squared) / kInchesPerMetre;
}

}  // namespace mirova::geoutils
