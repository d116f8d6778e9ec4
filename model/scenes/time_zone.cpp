/*
 * Estimates a zone from a longitude by counting 15-degree bands outward from Greenwich, and maps
 * between zone hours and list positions, falling back to UTC.
 */
#include "model/scenes/time_zone.h"

#include <cmath>

double EstimateTimeZone(double longitude) {
  double zone = 0.0;
  if (longitude > -7.5 && longitude <= 7.5) {
    zone = 0.0;
  } else if (longitude <= -7.5) {
    // -80 gives trunc(-72.5 / 15 - 1) = trunc(-5.83) = -5.
    zone = std::trunc((longitude + 7.5) / 15.0 - 1.0);
  } else if (longitude > 7.5) {
    zone = std::trunc((longitude - 7.5) / 15.0 + 1.0);
  }
  // -180 and +180 are the same meridian; the date line's zone is +12.
  if (zone == -12.0) zone = 12.0;
  return zone;
}

int TimeZoneIndexFromHours(double hours) {
  for (int i = 0; i < kTimeZoneCount; ++i) {
    if (kTimeZoneHours[i] == hours) return i;
  }
  return kUtcTimeZoneIndex;
}

double TimeZoneHoursFromIndex(int index) {
  if (index < 0 || index >= kTimeZoneCount) return 0.0;
  return kTimeZoneHours[index];
}
