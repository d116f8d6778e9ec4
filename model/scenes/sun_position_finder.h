// Where the sun stands for a place and an instant, and when it rises and
// sets: a low-precision solar model (a Kepler orbit with elements drifting
// from 1975-01-01 00:00 UTC, fixed obliquity, linear sidereal time).
// Every time given here is a UTC stamp; every angle is in degrees.
#pragma once

#include "common/geometry/unit_vector3d.h"
#include "model/scenes/local_time.h"

class CSunPositionFinder {
 public:
  // A function of one variable, the thing the event search brackets.
  class CEvaluator {
   public:
    virtual ~CEvaluator() = default;
    virtual double Evaluate(double x) const = 0;
  };

  // The sine of the sun's altitude at x days after the start of a day
  // (x may be negative).
  class CSunPositionEvaluator : public CEvaluator {
   public:
    CSunPositionEvaluator(double longitude, double latitude, CLocalTime dayStart)
        : longitude_(longitude), latitude_(latitude), dayStart_(dayStart) {}
    double Evaluate(double x) const override;

   private:
    double longitude_;
    double latitude_;
    CLocalTime dayStart_;
  };

  // Days (with the fraction of the day) from 1975-01-01 00:00 UTC, the
  // epoch of the solar model's elements.
  static double GetDayNumber(CLocalTime time);

  // Altitude in -90..90 and azimuth in 0..360 from north through east, for
  // a longitude east and a latitude north.
  static void GetSunAltitudeAzimuth(double longitude, double latitude, CLocalTime time, double& altitude,
                                    double& azimuth);
  // The unit vector toward the sun in model coordinates, y turned onto the
  // model's north.
  static mirova::geometry::CUnitVector3d GetSunDirection(double longitude, double latitude, CLocalTime time,
                                                         const mirova::geometry::CUnitVector3d& north);
  static mirova::geometry::CUnitVector3d GetDirectionFromAltitudeAzimuth(
      double altitude, double azimuth, const mirova::geometry::CUnitVector3d& north);

  // The instant, to the minute, at which the centre of the sun crosses the
  // geometric horizon within the local morning (rise) or afternoon (set) of
  // the UTC date of `time`, for a zone in hours east of UTC. False, with
  // `time` unchanged, when the sun stays up or down all that half-day.
  static bool FindSunRise(double longitude, double latitude, double zoneHours, CLocalTime& time);
  static bool FindSunSet(double longitude, double latitude, double zoneHours, CLocalTime& time);
  // The same over the part of the local day from `from` to `to` (fractions
  // of a day).
  static bool FindSunEvent(double longitude, double latitude, double from, double to, double zoneHours,
                           CLocalTime& time);
};
