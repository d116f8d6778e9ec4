// Clips a segment in clip coordinates (x, y, z, w) against the side planes
// or the depth planes of the view volume (Liang-Barsky), and clamps depth;
// the scene graph uses it when it turns lines into vertices.
#pragma once

namespace mirova::gl {

class HomogeneousSegmentClipper {
 public:
  // Bit i set when distance i is negative. The side planes give four
  // distances (w + x, w - x, w + y, w - y), the depth planes two
  // (k w + z, k w - z); the unused ones are written 0.
  int ComputeOutcodes(bool sidePlanes, const double* p, double* distances) const;
  // 0 rejected, 1 wholly inside (tEnter and tExit untouched), 2 clipped to
  // [tEnter, tExit], 0 at p0 and 1 at p1.
  int ClipSegment(bool sidePlanes, const double* p0, const double* p1);
  // z/w clamped to [-k, k].
  void ClampDepth(double* p) const;

  double depthLimit = 0.9999;
  double tEnter = 0.0;
  double tExit = 1.0;
};

}  // namespace mirova::gl
