/*
 * Grows, measures, tests and clips a box in space by running the shared per-axis rules on x, y and
 * z. The six bounds are the whole state, and every query reads them directly, so nothing has to be
 * refreshed after a change. Axes are handled independently, which means that an intersection can
 * come out empty on one axis and filled on another. Segment clipping stands apart: it sorts points
 * by the faces they lie beyond and slides one end from face to face.
 */
#include "common/geometry/bounding_box3d.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/box_axis.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

using namespace detail;

void CBoundingBox3d::AddCoordinates(double x, double y, double z) {
  AxisAddValue(xmin, xmax, x);
  AxisAddValue(ymin, ymax, y);
  AxisAddValue(zmin, zmax, z);
}

void CBoundingBox3d::Add(const CBoundingBox3d& o) {
  AxisAddRange(xmin, xmax, o.xmin, o.xmax);
  AxisAddRange(ymin, ymax, o.ymin, o.ymax);
  AxisAddRange(zmin, zmax, o.zmin, o.zmax);
}

CBoundingBox3d CBoundingBox3d::operator+(const CBoundingBox3d& other) const {
  CBoundingBox3d r = *this;
  r.Add(other);
  return r;
}

CBoundingBox3d CBoundingBox3d::operator+(const CPoint3d& p) const {
  CBoundingBox3d r = *this;
  r.Add(p);
  return r;
}

// A negative d shrinks the box and can turn an axis empty: [0, 4] with d = -3 becomes [3, 1]. From
// then on Grow skips that axis, so growing by 3 does not bring it back.
void CBoundingBox3d::Grow(double d) {
  AxisGrow(xmin, xmax, d);
  AxisGrow(ymin, ymax, d);
  AxisGrow(zmin, zmax, d);
}

void CBoundingBox3d::GrowByVector(const CVector3d& v) {
  AxisGrow(xmin, xmax, v.x);
  AxisGrow(ymin, ymax, v.y);
  AxisGrow(zmin, zmax, v.z);
}

void CBoundingBox3d::InflateFlatAxes(double factor) {
  // All three extents are taken before any axis changes, so one inflated axis cannot affect the
  // next. With factor 0.1, a 10 x 5 x 0 box at z = 0 gets l = 1 and z = [-1, 1]. A single point
  // has l = 0 and stays as it is.
  const double ex = AxisExtent(xmin, xmax);
  const double ey = AxisExtent(ymin, ymax);
  const double ez = AxisExtent(zmin, zmax);
  const double l = factor * std::max({ex, ey, ez});
  const auto inflate = [l](double& mn, double& mx, double e) {
    // An empty axis also has extent 0, so without the second test it would be taken for a flat
    // one.
    if (std::fabs(e) < kTolerance && !IsEmptyAxis(mn, mx)) {
      mn -= l;
      mx += l;
    }
  };
  inflate(xmin, xmax, ex);
  inflate(ymin, ymax, ey);
  inflate(zmin, zmax, ez);
}

void CBoundingBox3d::SetMin(int axis, double value) {
  (axis == 0 ? xmin : axis == 1 ? ymin : zmin) = value;
}

void CBoundingBox3d::SetMax(int axis, double value) {
  (axis == 0 ? xmax : axis == 1 ? ymax : zmax) = value;
}

double CBoundingBox3d::GetExtent(int axis) const { return AxisExtent(GetMin(axis), GetMax(axis)); }

// Both halves keep the cutting plane: [0, 10] gives [0, 5] and [5, 10]. ContainsHalfOpen assigns a
// point at 5 to the upper half only.
CBoundingBox3d CBoundingBox3d::GetHalf(int axis, bool upper) const {
  const double mid = (GetMin(axis) + GetMax(axis)) * 0.5;
  CBoundingBox3d half = *this;
  if (upper)
    half.SetMin(axis, mid);
  else
    half.SetMax(axis, mid);
  return half;
}

CPoint3d CBoundingBox3d::GetCenter() const {
  return {(xmin + xmax) / 2.0, (ymin + ymax) / 2.0, (zmin + zmax) / 2.0};
}

CPoint3d CBoundingBox3d::GetCorner(int bits) const {
  return {(bits & 1) ? xmax : xmin, (bits & 2) ? ymax : ymin, (bits & 4) ? zmax : zmin};
}

double CBoundingBox3d::GetDiagonalSquared() const {
  const double ex = AxisExtent(xmin, xmax);
  const double ey = AxisExtent(ymin, ymax);
  const double ez = AxisExtent(zmin, zmax);
  return ex * ex + ey * ey + ez * ez;
}

double CBoundingBox3d::GetDiagonal() const {
  const double s = GetDiagonalSquared();
  return s <= kZeroLengthSquared ? 0.0 : std::sqrt(s);
}

// On each axis the farther of the two faces counts, so the sum is the squared distance to the
// farthest corner. For p.x = 2 and x = [0, 10] the x part is 8 * 8 = 64.
double CBoundingBox3d::GetFarthestDistanceSquared(const CPoint3d& p) const {
  const auto far = [](double v, double mn, double mx) {
    const double d = std::max(std::fabs(v - mn), std::fabs(v - mx));
    return d * d;
  };
  return far(p.x, xmin, xmax) + far(p.y, ymin, ymax) + far(p.z, zmin, zmax);
}

// Starts from the box centre and moves one coordinate onto the face. A face outside 1 to 6 yields
// the box centre and leaves normal untouched.
void CBoundingBox3d::GetFaceCenterAndNormal(int face, CPoint3d& center, CVector3d& normal) const {
  center = GetCenter();
  switch (face) {
    case 1: center.x = xmin; normal = {-1, 0, 0}; break;
    case 2: center.x = xmax; normal = {1, 0, 0}; break;
    case 3: center.y = ymin; normal = {0, -1, 0}; break;
    case 4: center.y = ymax; normal = {0, 1, 0}; break;
    case 5: center.z = zmin; normal = {0, 0, -1}; break;
    case 6: center.z = zmax; normal = {0, 0, 1}; break;
    default: break;
  }
}

// Checks that the bounds are finite, not that they are in order.
bool CBoundingBox3d::IsValid() const {
  return IsFiniteDouble(xmin) && IsFiniteDouble(xmax) && IsFiniteDouble(ymin) && IsFiniteDouble(ymax) &&
         IsFiniteDouble(zmin) && IsFiniteDouble(zmax);
}

bool CBoundingBox3d::Contains(const CPoint3d& p) const {
  return AxisContains(xmin, xmax, p.x) && AxisContains(ymin, ymax, p.y) && AxisContains(zmin, zmax, p.z);
}

bool CBoundingBox3d::ContainsStrictly(const CPoint3d& p) const {
  return AxisContainsStrictly(xmin, xmax, p.x) && AxisContainsStrictly(ymin, ymax, p.y) &&
         AxisContainsStrictly(zmin, zmax, p.z);
}

// No tolerance here: minimum faces belong to the box and maximum faces do not, so boxes that share
// a face never both claim a point on it.
bool CBoundingBox3d::ContainsHalfOpen(const CPoint3d& p) const {
  return xmin <= p.x && p.x < xmax && ymin <= p.y && p.y < ymax && zmin <= p.z && p.z < zmax;
}

bool CBoundingBox3d::ContainsBox(const CBoundingBox3d& o) const {
  // The default empty box would pass the range tests below, since its minimum of 1e30 lies above
  // and its maximum of -1e30 below ordinary bounds.
  if (IsEmptyAxis(o.xmin, o.xmax)) return false;
  return AxisContainsRange(xmin, xmax, o.xmin, o.xmax) && AxisContainsRange(ymin, ymax, o.ymin, o.ymax) &&
         AxisContainsRange(zmin, zmax, o.zmin, o.zmax);
}

bool CBoundingBox3d::ContainsBoxStrictly(const CBoundingBox3d& o) const {
  if (IsEmptyAxis(o.xmin, o.xmax)) return false;
  return AxisContainsRangeStrictly(xmin, xmax, o.xmin, o.xmax) &&
         AxisContainsRangeStrictly(ymin, ymax, o.ymin, o.ymax) &&
         AxisContainsRangeStrictly(zmin, zmax, o.zmin, o.zmax);
}

bool CBoundingBox3d::Intersects(const CBoundingBox3d& o) const {
  return AxisIntersects(xmin, xmax, o.xmin, o.xmax) && AxisIntersects(ymin, ymax, o.ymin, o.ymax) &&
         AxisIntersects(zmin, zmax, o.zmin, o.zmax);
}

// Both boxes are widened by t on each side: with t = 1, [0, 4] and [6, 9] just meet at 5.
bool CBoundingBox3d::IntersectsWithin(const CBoundingBox3d& o, double t) const {
  return AxisIntersectsWithin(xmin, xmax, o.xmin, o.xmax, t) &&
         AxisIntersectsWithin(ymin, ymax, o.ymin, o.ymax, t) &&
         AxisIntersectsWithin(zmin, zmax, o.zmin, o.zmax, t);
}

CBoundingBox3d CBoundingBox3d::Intersection(const CBoundingBox3d& o) const {
  CBoundingBox3d r;
  AxisIntersection(xmin, xmax, o.xmin, o.xmax, r.xmin, r.xmax);
  AxisIntersection(ymin, ymax, o.ymin, o.ymax, r.ymin, r.ymax);
  AxisIntersection(zmin, zmax, o.zmin, o.zmax, r.zmin, r.zmax);
  return r;
}

bool CBoundingBox3d::IntersectionWithin(const CBoundingBox3d& o, CBoundingBox3d& out) const {
  // Cleared before the bounds are read, so out must not be this box or o. After a failure it still
  // holds the overlaps of the axes that passed before.
  out = CBoundingBox3d();
  return AxisIntersectionWithin(xmin, xmax, o.xmin, o.xmax, out.xmin, out.xmax) &&
         AxisIntersectionWithin(ymin, ymax, o.ymin, o.ymax, out.ymin, out.ymax) &&
         AxisIntersectionWithin(zmin, zmax, o.zmin, o.zmax, out.zmin, out.zmax);
}

namespace {

// One bit per face the point lies beyond: bit 2 * axis for the minimum, bit 2 * axis + 1 for the
// maximum. ClipSegment recovers axis and face from the bit number, so this order must match its
// faces array. A point on a face sets no bit.
int RegionCode(const CBoundingBox3d& b, const CPoint3d& p) {
  int code = 0;
  if (p.x < b.xmin) code |= 1;
  if (p.x > b.xmax) code |= 2;
  if (p.y < b.ymin) code |= 4;
  if (p.y > b.ymax) code |= 8;
  if (p.z < b.zmin) code |= 16;
  if (p.z > b.zmax) code |= 32;
  return code;
}

}  // namespace

bool CBoundingBox3d::ClipSegment(CPoint3d& first, const CPoint3d& second) const {
  int c1 = RegionCode(*this, first);
  const int c2 = RegionCode(*this, second);
  if (c1 == 0 || c2 == 0) return true;
  // A shared bit puts both ends beyond the same face, so the segment cannot reach the box.
  if (c1 & c2) return false;
  const double faces[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  // Each pass moves first along the segment onto the plane of one face it lies beyond. For a box
  // from 0 to 10 on each axis, (-5, 5, 5) to (15, 5, 5) has codes 1 and 2; u = 5 / 20 = 0.25 moves
  // first to (0, 5, 5), whose code is 0.
  for (int move = 0; move < 6; ++move) {
    // c1 is nonzero at the start of every pass, which is what ends the search for its lowest set
    // bit.
    int bit = 0;
    while (!(c1 & (1 << bit))) ++bit;
    const int axis = bit / 2;
    const double v = faces[bit];
    double* f[3] = {&first.x, &first.y, &first.z};
    const double s[3] = {second.x, second.y, second.z};
    const double delta = s[axis] - *f[axis];
    // A segment almost parallel to the face would make u huge or undefined, so only the clipped
    // coordinate is then changed.
    if (std::fabs(delta) >= kTolerance) {
      const double u = (v - *f[axis]) / delta;
      // The clipped axis is left out and set to v itself afterwards, so rounding cannot leave its
      // bit set.
      for (int j = 0; j < 3; ++j) {
        if (j != axis) *f[j] += u * (s[j] - *f[j]);
      }
    }
    *f[axis] = v;
    c1 = RegionCode(*this, first);
    if (c1 == 0) return true;
    if (c1 & c2) return false;
  }
  return false;
}

}  // namespace mirova::geometry
