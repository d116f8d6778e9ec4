#include "model/scenes/sun_position_finder.h"

#include <cmath>

using mirova::geometry::CUnitVector3d;

namespace {

// The solar model's own degree factor and pi; its results are tuned to them.
constexpr double kDegree = 0.0174532925;
constexpr double kPiApprox = 3.14159265;
constexpr double kTwoPiApprox = 6.283185307;
constexpr double kObliquity = 0.4091051762;
// The degree factor of the direction's rotations.
constexpr double kDirectionDegree = 0.0174532925199433;
constexpr double kOneMinute = 0.0006944444444444445;

// A day count as seconds: whole days, hours, minutes and seconds, each
// truncated toward zero. Counts no calendar reaches are held at a bound so
// that the arithmetic stays defined.
std::int64_t DaysToSeconds(double days) {
  if (!std::isfinite(days)) return 0;
  constexpr double kLimit = 1e12;
  if (days > kLimit) days = kLimit;
  if (days < -kLimit) days = -kLimit;
  const double wholeDays = std::trunc(days);
  double rest = (days - wholeDays) * 24.0;
  const double hours = std::trunc(rest);
  rest = (rest - hours) * 60.0;
  const double minutes = std::trunc(rest);
  rest = (rest - minutes) * 60.0;
  const double seconds = std::trunc(rest);
  return static_cast<std::int64_t>(wholeDays) * 86400 + static_cast<std::int64_t>(hours) * 3600 +
         static_cast<std::int64_t>(minutes) * 60 + static_cast<std::int64_t>(seconds);
}

// Turns (x, y) counter-clockwise about z.
void RotateAboutZ(double angle, double& x, double& y) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double rx = x * c - y * s;
  const double ry = x * s + y * c;
  x = rx;
  y = ry;
}

}  // namespace

double CSunPositionFinder::CSunPositionEvaluator::Evaluate(double x) const {
  double altitude = 0.0;
  double azimuth = 0.0;
  GetSunAltitudeAzimuth(longitude_, latitude_, dayStart_ + DaysToSeconds(x), altitude, azimuth);
  return std::sin(altitude * 3.141592653589793 / 180.0);
}

double CSunPositionFinder::GetDayNumber(CLocalTime time) {
  // The whole part is the Julian day number in the form of Fliegel and Van
  // Flandern, shifted to the epoch.
  const double year = time.GetYear();
  const double month = time.GetMonth();
  const double a = month <= 2 ? 1.0 : 0.0;
  const double y = year + 4800.0 - a;
  return std::floor(1461.0 * y / 4.0) + std::floor(367.0 * (month - 2.0 + 12.0 * a) / 12.0) -
         std::floor(3.0 * (std::floor(y / 100.0) + 1.0) / 4.0) + time.GetDay() - 2474489.0 + time.GetDayFraction();
}

void CSunPositionFinder::GetSunAltitudeAzimuth(double longitude, double latitude, CLocalTime time,
                                               double& altitude, double& azimuth) {
  const double k = kDegree;

  const double n = GetDayNumber(time);

  // The orbit's elements, drifting linearly from the epoch.
  const double e = 0.01672 - 1.1e-9 * n;
  const double m = (357.5166 + 0.98560026 * n) * k;
  const double w = (282.5105 + 4.709e-5 * n) * k;

  const double ratio = (1.0 + e) / (1.0 - e);
  const double s = ratio <= 1e-20 ? 0.0 : std::sqrt(ratio);

  double E = 2.0 * std::atan(std::tan(m / 2.0) * s);
  for (int i = 0; i < 9; ++i) E = m + e * std::sin(E);

  const double v = 2.0 * std::atan(std::tan(E / 2.0) * s);
  const double L = v + w;

  const double declination = std::asin(std::sin(kObliquity) * std::sin(L));
  double rightAscension = std::atan(std::cos(kObliquity) * std::tan(L));
  if (std::cos(L) < 0.0) rightAscension += kPiApprox;

  const double sidereal = (100.0215 + 360.98564734 * n) * k;
  // The negative of the hour angle at the place.
  const double H = rightAscension - sidereal - longitude * k;

  const double phi = latitude * k;
  const double h = std::asin(std::cos(declination) * std::cos(phi) * std::cos(H) +
                             std::sin(declination) * std::sin(phi));

  const double q = std::cos(declination) * std::sin(phi) * std::cos(H) - std::sin(declination) * std::cos(phi);
  const double east = std::sin(H) * std::cos(declination);
  // A sun exactly overhead has no azimuth; it reads as due south rather than
  // as NaN, which would spoil the direction built from it.
  const double G = (q == 0.0 && east == 0.0) ? 0.0 : std::atan(east / q);
  double A = q >= 0.0 ? kPiApprox - G : -G;
  if (A < 0.0) A += kTwoPiApprox;

  altitude = h / k;
  azimuth = A / k;
}

CUnitVector3d CSunPositionFinder::GetSunDirection(double longitude, double latitude, CLocalTime time,
                                                  const CUnitVector3d& north) {
  double altitude = 0.0;
  double azimuth = 0.0;
  GetSunAltitudeAzimuth(longitude, latitude, time, altitude, azimuth);
  return GetDirectionFromAltitudeAzimuth(altitude, azimuth, north);
}

CUnitVector3d CSunPositionFinder::GetDirectionFromAltitudeAzimuth(double altitude, double azimuth,
                                                                  const CUnitVector3d& north) {
  const double c = kDirectionDegree;
  // Toward +y, raised by the altitude; turned clockwise seen from above by
  // the azimuth (azimuth 90 points to +x); then +y turned onto north.
  double x = 0.0;
  double y = std::cos(altitude * c);
  const double z = std::sin(altitude * c);
  RotateAboutZ(-azimuth * c, x, y);
  RotateAboutZ(std::atan2(-north.x, north.y), x, y);
  return CUnitVector3d(x, y, z);
}

bool CSunPositionFinder::FindSunRise(double longitude, double latitude, double zoneHours, CLocalTime& time) {
  return FindSunEvent(longitude, latitude, 0.0, 0.5, zoneHours, time);
}

bool CSunPositionFinder::FindSunSet(double longitude, double latitude, double zoneHours, CLocalTime& time) {
  return FindSunEvent(longitude, latitude, 0.5, 1.0, zoneHours, time);
}

bool CSunPositionFinder::FindSunEvent(double longitude, double latitude, double from, double to, double zoneHours,
                                      CLocalTime& time) {
  const CLocalTime dayStart(time.GetYear(), time.GetMonth(), time.GetDay(), 0, 0, 0);
  const CSunPositionEvaluator sun(longitude, latitude, dayStart);

  // The local part of the day, in days after the UTC midnight.
  double lo = from - zoneHours / 24.0;
  double hi = to - zoneHours / 24.0;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
  double m = time.GetDayFraction();
  if (m <= lo || m >= hi) m = (lo + hi) / 2.0;

  const double u = sun.Evaluate(lo);
  const double v = sun.Evaluate(hi);
  if ((u > 0.0 && v > 0.0) || (u < 0.0 && v < 0.0)) return false;
  const bool rising = u < 0.0 && v > 0.0;

  do {
    const double f = sun.Evaluate(m);
    if (rising ? f > 0.0 : f < 0.0) {
      hi = m;
    } else {
      lo = m;
    }
    m = (lo + hi) / 2.0;
    // Far from the epoch the doubles may run out of room between lo and hi
    // before the interval is a minute wide.
    if (!(m > lo && m < hi)) break;
  } while (hi - lo > kOneMinute);

  time = dayStart + DaysToSeconds(m);
  return true;
}
