// Turns bytes into cut segments for SectionFillBuilder::BuildFill: the first
// byte picks the plane, then seven bytes a segment (visibility, then the six
// coordinates). Coordinates come mostly from a small grid, so that segments
// meet, cross, overlap and repeat; some bytes stand for NaN, infinities, huge
// and tiny values. The fill must come back with whole triangles and finite
// points, whatever it is given.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "model/operations/section_fill.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;

double Coordinate(uint8_t byte) {
  switch (byte) {
    case 248: return -1e300;
    case 249: return 1e300;
    case 250: return std::numeric_limits<double>::quiet_NaN();
    case 251: return std::numeric_limits<double>::infinity();
    case 252: return -std::numeric_limits<double>::infinity();
    // The farthest the fill takes in.
    case 253: return 1e12;
    case 254: return -1e12;
    case 255: return 0.0004;
    default: return (byte % 32) * 0.25 - 2.0;
  }
}

CPlane3d Plane(uint8_t byte) {
  switch (byte % 6) {
    case 0: return CPlane3d(0, 0, 1, 0);
    case 1: return CPlane3d(0, 0, -1, 0);
    case 2: return CPlane3d(0, 1, 0, 0);
    // Stored as given: an unnormalised and a zero normal.
    case 3: return CPlane3d(0, 0, 2, 0);
    case 4: return CPlane3d(0, 0, 0, 0);
    default: return CPlane3d(std::numeric_limits<double>::quiet_NaN(), 0, 1, 0);
  }
}

bool IsFinite(const CPoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const CPlane3d plane = Plane(data[0]);
  SectionFillBuilder builder;
  // Enough segments for tangled networks, few enough for short runs.
  constexpr size_t kMaxSegments = 96;
  for (size_t at = 1; at + 7 <= size && builder.segments.size() < kMaxSegments; at += 7) {
    const uint8_t* b = data + at;
    // Most segments lie in the plane z = 0.
    const double z1 = b[3] < 192 ? 0.0 : Coordinate(b[3]);
    const double z2 = b[6] < 192 ? 0.0 : Coordinate(b[6]);
    const CPoint3d start(Coordinate(b[1]), Coordinate(b[2]), z1);
    const CPoint3d end(Coordinate(b[4]), Coordinate(b[5]), z2);
    if (b[0] % 4 == 0)
      builder.AddHiddenSegment(start, end);
    else
      builder.AddSegment(start, end);
  }
  if (!builder.BuildFill(plane)) std::abort();
  if (builder.triangles.size() % 3 != 0) std::abort();
  for (const CPoint3d& p : builder.triangles)
    if (!IsFinite(p)) std::abort();
  for (const CPoint3d& p : builder.openEnds)
    if (!IsFinite(p)) std::abort();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  // Grid byte for a coordinate c in [-2, 5.75]: (c + 2) * 4.
  const auto g = [](double c) { return static_cast<char>(static_cast<int>((c + 2) * 4)); };
  const auto square = [&](double x0, double y0, double x1, double y1, char visible) {
    std::string s;
    const double xs[5] = {x0, x1, x1, x0, x0};
    const double ys[5] = {y0, y0, y1, y1, y0};
    for (int k = 0; k < 4; ++k) s += std::string{visible, g(xs[k]), g(ys[k]), 0, g(xs[k + 1]), g(ys[k + 1]), 0};
    return s;
  };
  std::string nested = std::string(1, 0) + square(-2, -2, 4, 4, 1) + square(-1, -1, 3, 3, 1) + square(0, 0, 2, 2, 1);
  std::string crossing = std::string(1, 0) + square(-2, -2, 2, 2, 1) + square(0, 0, 4, 4, 1);
  std::string hidden = std::string(1, 0) + square(-2, -2, 2, 2, 0) + square(0, 0, 4, 4, 1);
  return {nested, crossing, hidden};
}
