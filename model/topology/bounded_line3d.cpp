/*
 * Handles a stretch of a line held as an origin, a unit direction and a start and end parameter,
 * either of which may be unbounded. Because the direction has unit length, parameters are
 * distances from the origin, and PointAt turns them into points for the other methods. Clipping
 * moves only the parameters, while SetDirection may also move the origin to keep a bounded end in
 * place.
 */
#include "model/topology/bounded_line3d.h"

#include <cmath>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

// Outcode bits of a point against a box, one per face: xmin 1, ymin 2,
// zmin 4, xmax 8, ymax 16, zmax 32. A point on a face is inside.
int Outcode(const CPoint3d& p, const CBoundingBox3d& box) {
  // A point below xmin and above zmax gets 1 + 32 = 33.
  int code = 0;
  if (p.x < box.xmin) {
    code |= 1;
  } else if (p.x > box.xmax) {
    code |= 8;
  }
  if (p.y < box.ymin) {
    code |= 2;
  } else if (p.y > box.ymax) {
    code |= 16;
  }
  if (p.z < box.zmin) {
    code |= 4;
  } else if (p.z > box.zmax) {
    code |= 32;
  }
  return code;
}

bool RayHitsBox(const CPoint3d& from, const CUnitVector3d& along, const CBoundingBox3d& box) {
  CPoint3d hit;
  int face = 0;
  return CLine3d(from, along).IntersectBox(box, hit, face);
}

// Touching a limit counts as within.
bool WithinAxis(double v, double mn, double mx) { return !(v < mn) && !(v > mx); }

}  // namespace

CBoundedLine3d CBoundedLine3d::FromPoints(const CPoint3d& p, const CPoint3d& q) {
  CBoundedLine3d line;
  line.origin = p;
  line.direction = CUnitVector3d(p, q);
  line.start = 0.0;
  // The end is the distance between the points: (0, 0, 0) and (3, 4, 0) give 5.
  line.end = detail::Dot(q - p, line.direction);
  return line;
}

CBoundedLine3d CBoundedLine3d::FromOriginDirection(const CLine3d& from, bool startUnbounded, bool endUnbounded) {
  CBoundedLine3d line;
  line.origin = from.origin;
  line.direction = from.direction;
  line.start = startUnbounded ? -kUnbounded : 0.0;
  line.end = endUnbounded ? kUnbounded : 1.0;
  return line;
}

CPoint3d CBoundedLine3d::PointAt(double t) const { return origin.Offset(t, detail::AsVector(direction)); }

bool CBoundedLine3d::GetStartPoint(CPoint3d& point) const {
  // The point is filled in even when the start is unbounded; only the result tells whether it
  // means anything.
  point = PointAt(start);
  return IsStartBounded();
}

bool CBoundedLine3d::GetEndPoint(CPoint3d& point) const {
  point = PointAt(end);
  return IsEndBounded();
}

bool CBoundedLine3d::GetRay(CLine3d& ray) const {
  // Equal answers mean two bounded ends or none, and neither makes a ray. With only the end
  // bounded, the ray starts there and runs backwards.
  if (IsStartBounded() == IsEndBounded()) return false;
  if (IsEndBounded()) {
    ray = CLine3d(PointAt(end), -direction);
  } else {
    ray = CLine3d(PointAt(start), direction);
  }
  return true;
}

bool CBoundedLine3d::IsDegenerate() const { return std::fabs(end - start) < kTolerance; }

bool CBoundedLine3d::IsValid() const {
  // Not through a CLine3d: copying the direction would renormalise it.
  return IsFiniteDouble(start) && IsFiniteDouble(end) && origin.IsValid() && direction.IsValid();
}

bool CBoundedLine3d::IntersectsBox(const CBoundingBox3d& box) const {
  if (!IsStartBounded() || !IsEndBounded()) {
    CLine3d ray;
    if (GetRay(ray)) return RayHitsBox(ray.origin, ray.direction, box);
    // With both ends open, the line is tried as two opposite rays from its origin.
    return RayHitsBox(origin, direction, box) || RayHitsBox(origin, -direction, box);
  }

  const CPoint3d p0 = PointAt(start);
  const CPoint3d p1 = PointAt(end);
  const int code0 = Outcode(p0, box);
  const int code1 = Outcode(p1, box);
  if (code0 == 0 || code1 == 0) return true;
  // A shared bit puts both ends beyond the same face, so nothing between them can reach the box.
  if ((code0 & code1) != 0) return false;
  // The masks hold the bits of the y and z, x and z, and x and y faces. Codes 1 and 8 join to 9,
  // which has no bit in 0x36, so the line passes along x from side to side.
  const int both = code0 | code1;
  // Outside on one axis only, and on opposite sides of it: straight through.
  if ((both & 0x36) == 0 || (both & 0x2d) == 0 || (both & 0x1b) == 0) return true;

  struct Face {
    int bit;
    int axis;
    double value;
  };
  const Face faces[] = {{1, 0, box.xmin}, {2, 1, box.ymin}, {4, 2, box.zmin},
                        {8, 0, box.xmax}, {16, 1, box.ymax}, {32, 2, box.zmax}};
  const double from[3] = {p0.x, p0.y, p0.z};
  const double along[3] = {direction.x, direction.y, direction.z};
  const double mn[3] = {box.xmin, box.ymin, box.zmin};
  const double mx[3] = {box.xmax, box.ymax, box.zmax};
  for (const Face& face : faces) {
    // A set bit belongs to just one end here, so the ends lie on opposite sides of that face and
    // the crossing needs no range check. Near-parallel lines are skipped because the direction is
    // the divisor.
    if ((both & face.bit) == 0 || std::fabs(along[face.axis]) < kToleranceSquared) continue;
    const double t = (face.value - from[face.axis]) / along[face.axis];
    bool inside = true;
    for (int other = 0; other < 3 && inside; ++other) {
      if (other != face.axis) inside = WithinAxis(from[other] + t * along[other], mn[other], mx[other]);
    }
    if (inside) return true;
  }
  return false;
}

// Keeps the part on the side the normal points to; false means that nothing longer than the
// tolerance is left. Without a crossing, the origin decides for the whole line.
bool CBoundedLine3d::ClipToPlane(const CPlane3d& plane) {
  double t = 0.0;
  if (!plane.IntersectSegmentParameter(CLine3d(origin, direction), t)) {
    return detail::Dot(plane.GetNormal(), origin) + plane.d > -kTolerance;
  }
  // Running with the normal, the line enters the kept side at t, so the start moves up: a range of
  // 0 to 5 with t = 2 becomes 2 to 5. Running against it, the end moves down instead.
  if (detail::Dot(plane.GetNormal(), direction) > 0.0) {
    if (start > t) return true;
    if (t > end) return false;
    start = t;
    return !(std::fabs(t - end) < kTolerance);
  }
  if (start > t) return false;
  if (t > end) return true;
  end = t;
  return !(std::fabs(start - t) < kTolerance);
}

void CBoundedLine3d::SetDirection(const CUnitVector3d& newDirection) {
  // Both points must be taken before the direction changes. The line turns about its start if
  // bounded, else about its end, else about its origin; a range of 2 to 5 becomes 0 to 3 from the
  // new origin.
  const CPoint3d p0 = PointAt(start);
  const CPoint3d p1 = PointAt(end);
  if (IsStartBounded()) {
    origin = p0;
    if (IsEndBounded()) end -= start;
    start = 0.0;
  } else if (IsEndBounded()) {
    origin = p1;
    end = 0.0;
  }
  // Taken as it is: a reader that keeps stored directions exactly passes
  // one that is unit length only within rounding.
  direction.x = newDirection.x;
  direction.y = newDirection.y;
  direction.z = newDirection.z;
}

// Compares the stored form: the same stretch measured from an origin one unit further along has
// other parameters and is unequal.
bool CBoundedLine3d::IsEqual(const CBoundedLine3d& other, double tol) const {
  return CLine3d(origin, direction).IsEqual(CLine3d(other.origin, other.direction), tol) &&
         std::fabs(start - other.start) < tol && std::fabs(end - other.end) < tol;
}

}  // namespace mirova::geometry
