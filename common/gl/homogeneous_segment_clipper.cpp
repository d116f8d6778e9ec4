/*
 * Cuts segments before any division by w. ClipSegment gets signed plane distances and outcodes for
 * both endpoints from ComputeOutcodes, settles the trivial cases from the codes, and otherwise
 * narrows tEnter and tExit, which stay in the object as the result.
 */
#include "common/gl/homogeneous_segment_clipper.h"

#include <algorithm>

namespace mirova::gl {

int HomogeneousSegmentClipper::ComputeOutcodes(bool sidePlanes, const double* p, double* distances) const {
  const double x = p[0], y = p[1], z = p[2], w = p[3];
  if (sidePlanes) {
    distances[0] = w + x;
    distances[1] = w - x;
    distances[2] = w + y;
    distances[3] = w - y;
  } else {
    distances[0] = depthLimit * w + z;
    distances[1] = depthLimit * w - z;
    distances[2] = 0.0;
    distances[3] = 0.0;
  }
  int codes = 0;
  for (int i = 0; i < 4; ++i) {
    if (distances[i] < 0.0) codes |= 1 << i;
  }
  return codes;
}

int HomogeneousSegmentClipper::ClipSegment(bool sidePlanes, const double* p0, const double* p1) {
  double d0[4];
  double d1[4];
  const int o0 = ComputeOutcodes(sidePlanes, p0, d0);
  const int o1 = ComputeOutcodes(sidePlanes, p1, d1);
  if ((o0 & o1) != 0) return 0;
  const int either = o0 | o1;
  if (either == 0) return 1;
  tEnter = 0.0;
  tExit = 1.0;
  for (int i = 0; i < 4; ++i) {
    if ((either & (1 << i)) == 0) continue;
    // Exactly one endpoint is outside plane i here, so the divisor is not zero: distances -1 and 3
    // give t = -1 / -4 = 0.25, an entry.
    const double t = d0[i] / (d0[i] - d1[i]);
    if ((o0 & (1 << i)) != 0) {
      tEnter = std::max(tEnter, t);
    } else {
      tExit = std::min(tExit, t);
    }
    if (tEnter > tExit) return 0;
  }
  return 2;
}

void HomogeneousSegmentClipper::ClampDepth(double* p) const {
  // Multiplying back by w keeps p homogeneous: z = 2, w = 2 becomes z = 1.9998 at the default
  // limit.
  const double depth = std::clamp(p[2] / p[3], -depthLimit, depthLimit);
  p[2] = depth * p[3];
}

}  // namespace mirova::gl
