// The per-axis rules that the 3D box, the 2D box and the interval share.
#pragma once

#include <algorithm>
#include <cmath>

#include "common/geometry/tolerance.h"

namespace mirova::geometry::detail {

inline bool IsEmptyAxis(double mn, double mx) { return mx < mn; }

// Two independent tests, so the first value added to an empty axis sets both ends.
inline void AxisAddValue(double& mn, double& mx, double v) {
  if (v < mn) mn = v;
  if (v > mx) mx = v;
}

inline void AxisAddRange(double& mn, double& mx, double omn, double omx) {
  if (IsEmptyAxis(omn, omx)) return;
  if (omn < mn) mn = omn;
  if (omx > mx) mx = omx;
}

inline void AxisGrow(double& mn, double& mx, double d) {
  if (IsEmptyAxis(mn, mx)) return;
  mn -= d;
  mx += d;
}

inline double AxisExtent(double mn, double mx) { return mx > mn ? mx - mn : 0.0; }

inline bool AxisContains(double mn, double mx, double v) {
  return v == mn || v == mx || (v > mn - kTolerance && v < mx + kTolerance);
}

inline bool AxisContainsStrictly(double mn, double mx, double v) {
  return v - mn >= kTolerance && v - mx <= -kTolerance;
}

inline bool AxisContainsRange(double mn, double mx, double omn, double omx) {
  return omn > mn - kTolerance && omx < mx + kTolerance;
}

inline bool AxisContainsRangeStrictly(double mn, double mx, double omn, double omx) {
  return omn - mn >= kTolerance && omx - mx <= -kTolerance;
}

inline bool AxisIntersects(double mn, double mx, double omn, double omx) {
  return !IsEmptyAxis(mn, mx) && !IsEmptyAxis(omn, omx) && mx >= omn && mn <= omx;
}

inline bool AxisIntersectsWithin(double mn, double mx, double omn, double omx, double t) {
  return !IsEmptyAxis(mn, mx) && !IsEmptyAxis(omn, omx) && omn - t <= mx + t && mn - t <= omx + t;
}

// Writes the overlap into (rmn, rmx) when there is one; otherwise leaves them.
inline void AxisIntersection(double mn, double mx, double omn, double omx, double& rmn, double& rmx) {
  if (!AxisIntersects(mn, mx, omn, omx)) return;
  rmn = std::max(mn, omn);
  rmx = std::min(mx, omx);
}

inline bool AxisIntersectionWithin(double mn, double mx, double omn, double omx, double& rmn, double& rmx) {
  if (IsEmptyAxis(mn, mx) || IsEmptyAxis(omn, omx)) return false;
  if (mx - omn < kTolerance || omx - mn < kTolerance) return false;
  rmn = std::max(mn, omn);
  rmx = std::min(mx, omx);
  return true;
}

}  // namespace mirova::geometry::detail
