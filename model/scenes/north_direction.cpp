/*
 * Converts a north angle to a direction and back; x goes first into atan2, so (1, 0, 0) reads 90.
 */
#include "model/scenes/north_direction.h"

#include <cmath>

#include "common/geometry/tolerance.h"

using mirova::geometry::CUnitVector3d;
using mirova::geometry::kPi;

namespace {
constexpr double kAngleTolerance = 0.001;
}

CUnitVector3d NorthDirectionFromAngle(double degrees) {
  const double a = degrees * kPi / 180.0;
  return CUnitVector3d(std::sin(a), std::cos(a), 0.0);
}

double NorthAngleFromDirection(const CUnitVector3d& north) {
  double angle = std::atan2(north.x, north.y) * 180.0 / kPi;
  if (std::fabs(angle) < kAngleTolerance) angle = 0.0;
  // West leaves atan2 as -90 and becomes 270 here.
  if (angle < 0.0) angle += 360.0;
  if (std::fabs(angle - 360.0) < kAngleTolerance) angle = 0.0;
  return angle;
}
