// The model tolerance and the fixed numeric guards shared by every geometry type.
#pragma once

#include <cmath>

namespace mirova::geometry {

// One length tolerance for the whole model (inches). Equality of points,
// vectors, planes and boxes is decided with it.
inline constexpr double kTolerance = 0.001;
// Compared with squared lengths, with dot products of directions and normals,
// and with the projective terms of 3x3 matrices.
inline constexpr double kToleranceSquared = kTolerance * kTolerance;

// Guards that do not scale with the model tolerance.
inline constexpr double kZeroLengthSquared = 1e-20;
inline constexpr double kZeroLength = 1e-10;
inline constexpr double kUnitLengthDeviation = 2.220446049250313e-14;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
// The right angle reported for perpendicular vectors. Kept as this literal:
// callers compare against it.
inline constexpr double kRightAngle = 1.570796326794896;

// False for NaN and for both infinities.
inline bool IsFiniteDouble(double v) { return std::isfinite(v); }

}  // namespace mirova::geometry
