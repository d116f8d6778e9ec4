// Small helpers on anything with x, y and z, shared by the geometry sources.
#pragma once

#include <cmath>

#include "common/geometry/tolerance.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry::detail {

template <typename A, typename B>
inline double Dot(const A& a, const B& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename A>
inline double LengthSquared(const A& a) {
  return a.x * a.x + a.y * a.y + a.z * a.z;
}

// The length that reads 0 for anything shorter than 1e-10.
inline double SafeLengthFromSquared(double s) { return s > kZeroLengthSquared ? std::sqrt(s) : 0.0; }

template <typename A>
inline double SafeLength(const A& a) {
  return SafeLengthFromSquared(LengthSquared(a));
}

template <typename R, typename A, typename B>
inline R Cross(const A& u, const B& v) {
  return R(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
}

// Any x, y, z value (a unit vector, a point) read as a displacement.
template <typename A>
inline CVector3d AsVector(const A& a) {
  return CVector3d(a.x, a.y, a.z);
}

template <typename R, typename A>
inline R Scaled(const A& a, double f) {
  return R(a.x * f, a.y * f, a.z * f);
}

}  // namespace mirova::geometry::detail
