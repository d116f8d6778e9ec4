#include "graphics/scene_graph/triangle_facing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/parallel_parts.h"

namespace vellomar::graphics {

namespace trianglefacingdetail {

// Beyond this the cone is wider than a hemisphere less a margin: it can
// never put every triangle on one side.
constexpr double kWidestSpread = 1.3;
// How far from edge-on, as the sine of the angle between the view ray and
// the nearest triangle's plane, a bound must keep: the clip coordinates are
// floats, and a triangle seen almost edge-on may come out either way.
constexpr double kEdgeOnMargin = 1e-4;

struct FacingVector {
  double x, y, z;
};

FacingVector FacingCross(const FacingVector& u, const FacingVector& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double FacingLength(const FacingVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The triangles of a part of the bound's passes: a fixed number, and the
// parts' sums joined in their order, so that the bound is the same whichever
// cores took them, and a cache of one part sums as one pass would.
constexpr size_t kPartTriangles = size_t{1} << 15;

// A part's share of the bound: its triangles with area and the sum of their
// unit normals, the box of its corners, and (second pass) the largest square
// distance of a normal from the axis.
struct FacingPart {
  size_t withArea = 0;
  FacingVector sum{0, 0, 0};
  double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double squared = 0;
};

// The 3x3 determinant of the columns c0, c1, c2 of the rows r0, r1, r2.
double FacingMinor(const double* r0, const double* r1, const double* r2, int c0, int c1, int c2) {
  return r0[c0] * (r1[c1] * r2[c2] - r1[c2] * r2[c1]) - r0[c1] * (r1[c0] * r2[c2] - r1[c2] * r2[c0]) +
         r0[c2] * (r1[c0] * r2[c1] - r1[c1] * r2[c0]);
}

}  // namespace trianglefacingdetail

TriangleFacing TriangleFacing::Of(const mirova::gl::VertexCache& triangles) {
  using namespace trianglefacingdetail;
  TriangleFacing facing;
  const size_t count = triangles.GetVertexCount();
  const int32_t offset = triangles.GetPositionOffset();
  const size_t stride = triangles.GetStride();
  const std::vector<float>& data = triangles.GetData();
  if (triangles.GetMode() != static_cast<uint32_t>(mirova::gl::kTriangles) || triangles.GetIndexFormat() != mirova::gl::kVertexCacheNoIndices || offset < 0 ||
      count < 3 || data.size() < count * stride)
    return facing;
  auto corner = [&](size_t vertex) {
    const float* p = data.data() + vertex * stride + offset;
    return FacingVector{p[0], p[1], p[2]};
  };
  // The unit normal of the triangle at `first`; false for one without area,
  // which covers no pixel whichever way it turns.
  auto unitNormal = [&](size_t first, const FacingVector& a, FacingVector& unit) {
    const FacingVector b = corner(first + 1), c = corner(first + 2);
    const FacingVector n = FacingCross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    const double length = FacingLength(n);
    if (!(length > 0)) return false;
    unit = {n.x / length, n.y / length, n.z / length};
    return true;
  };
  // A large cache's two passes run in parts on the cores: the last core to
  // cut a large group bounds it while the other has nothing left to cut.
  const size_t triangleCount = count / 3;
  const size_t parts = (triangleCount + kPartTriangles - 1) / kPartTriangles;
  std::vector<FacingPart> bounds(parts);
  const auto inParts = [&](const std::function<void(size_t part)>& work) {
    if (mirova::utils::ParallelPartsFor(triangleCount) > 1) {
      mirova::utils::RunParallelParts(parts, work);
    } else {
      for (size_t part = 0; part < parts; ++part) work(part);
    }
  };
  const auto firstOf = [&](size_t part) { return 3 * kPartTriangles * part; };
  const auto endOf = [&](size_t part) { return 3 * std::min(kPartTriangles * (part + 1), triangleCount); };
  // Two passes over the records, the normals worked out again in the
  // second, instead of a list of them: a large cache's list (24 bytes a
  // triangle) would be fresh pages filled only to be read once more.
  inParts([&](size_t part) {
    FacingPart& bound = bounds[part];
    for (size_t first = firstOf(part); first < endOf(part); first += 3) {
      const FacingVector a = corner(first);
      for (const FacingVector& p : {a, corner(first + 1), corner(first + 2)}) {
        const double xyz[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
          bound.low[axis] = std::min(bound.low[axis], xyz[axis]);
          bound.high[axis] = std::max(bound.high[axis], xyz[axis]);
        }
      }
      FacingVector unit{0, 0, 0};
      if (!unitNormal(first, a, unit)) continue;
      ++bound.withArea;
      bound.sum = {bound.sum.x + unit.x, bound.sum.y + unit.y, bound.sum.z + unit.z};
    }
  });
  size_t withArea = 0;
  FacingVector sum{0, 0, 0};
  double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const FacingPart& bound : bounds) {
    withArea += bound.withArea;
    sum = {sum.x + bound.sum.x, sum.y + bound.sum.y, sum.z + bound.sum.z};
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], bound.low[axis]);
      high[axis] = std::max(high[axis], bound.high[axis]);
    }
  }
  const double length = FacingLength(sum);
  if (withArea == 0 || !(length > 0)) return facing;
  const FacingVector axis{sum.x / length, sum.y / length, sum.z / length};
  // The square root rounds without ever reversing an order, so the root of
  // the largest square is the largest of the roots: one root, not one a
  // triangle. A part stops once its own spread is too wide.
  inParts([&](size_t part) {
    double& squared = bounds[part].squared;
    for (size_t first = firstOf(part); first < endOf(part); first += 3) {
      FacingVector n{0, 0, 0};
      if (!unitNormal(first, corner(first), n)) continue;
      const FacingVector d{n.x - axis.x, n.y - axis.y, n.z - axis.z};
      const double next = d.x * d.x + d.y * d.y + d.z * d.z;
      if (!(next > squared)) continue;
      squared = next;
      if (!(std::sqrt(squared) < kWidestSpread)) return;
    }
  });
  double squared = 0;
  for (const FacingPart& bound : bounds)
    if (bound.squared > squared) squared = bound.squared;
  if (!(std::sqrt(squared) < kWidestSpread)) return facing;
  const double spread = std::sqrt(squared);
  facing.known_ = true;
  facing.axis_[0] = axis.x, facing.axis_[1] = axis.y, facing.axis_[2] = axis.z;
  facing.spread_ = spread;
  std::copy(low, low + 3, facing.low_);
  std::copy(high, high + 3, facing.high_);
  return facing;
}

int TriangleFacing::WindingOn(const mirova::geometry::CMatrix4x4& clip) const {
  using namespace trianglefacingdetail;
  if (!known_) return 0;
  // The screen's winding of a triangle p, q, s is the sign of the
  // determinant of its clip x, y and w, which is ((q - p) x (s - p)) . (kw p - k)
  // for the point k, kw that those three rows send to zero: the eye, or a
  // direction for a parallel view.
  const double x[4] = {clip.a[0], clip.a[4], clip.a[8], clip.a[12]};
  const double y[4] = {clip.a[1], clip.a[5], clip.a[9], clip.a[13]};
  const double w[4] = {clip.a[3], clip.a[7], clip.a[11], clip.a[15]};
  const double k[4] = {-FacingMinor(x, y, w, 1, 2, 3), FacingMinor(x, y, w, 0, 2, 3), -FacingMinor(x, y, w, 0, 1, 3),
                       FacingMinor(x, y, w, 0, 1, 2)};
  // Over the box's corners: the least and most of (kw p - k) . axis, and the
  // longest kw p - k; a unit normal within `spread` of the axis changes the
  // product by at most spread times that length.
  double least = HUGE_VAL, most = -HUGE_VAL, longest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {(corner & 1) != 0 ? high_[0] : low_[0], (corner & 2) != 0 ? high_[1] : low_[1],
                         (corner & 4) != 0 ? high_[2] : low_[2]};
    const FacingVector ray{k[3] * p[0] - k[0], k[3] * p[1] - k[1], k[3] * p[2] - k[2]};
    const double along = ray.x * axis_[0] + ray.y * axis_[1] + ray.z * axis_[2];
    least = std::min(least, along);
    most = std::max(most, along);
    longest = std::max(longest, FacingLength(ray));
  }
  if (!(longest > 0)) return 0;
  const double slack = longest * (spread_ + kEdgeOnMargin);
  if (least - slack > 0) return 1;
  if (most + slack < 0) return -1;
  return 0;
}

}  // namespace vellomar::graphics
