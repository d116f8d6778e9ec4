/*
 * Builds, compares, moves and intersects planes stored as a x + b y + c z + d = 0. With a unit
 * normal the left side is the signed distance of a point, positive on the side the normal points
 * to, and distances, projections and offsets rely on that without dividing by the normal's length.
 * The sign of the four numbers sets the orientation; a canonical choice of it lets both
 * orientations of one plane give the same result where sides do not matter.
 */
#include "common/geometry/plane3d.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

CVector3d NormalOf(const CPlane3d& p) { return {p.a, p.b, p.c}; }

bool Plane3dIsExactZero(const CUnitVector3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

}  // namespace

CPlane3d::CPlane3d(const CPoint3d& p1, const CPoint3d& p2, const CPoint3d& p3) {
  // Points running counter-clockwise as seen from the normal's side: (0, 0, 1), (1, 0, 1), (0, 1,
  // 1) give the normal +z and d = -1.
  const CUnitVector3d n((p2 - p1).Cross(p3 - p1));
  a = n.x;
  b = n.y;
  c = n.z;
  d = -detail::Dot(n, p1);
  if (d == 0.0) d = 0.0;  // no negative zero from a zero normal
}

CPlane3d::CPlane3d(const CPoint3d& p, const CUnitVector3d& normal)
    : a(normal.x), b(normal.y), c(normal.z), d(-detail::Dot(normal, p)) {}

bool CPlane3d::Set(double a_, double b_, double c_, double d_) {
  a = a_;
  b = b_;
  c = c_;
  d = d_;
  const double s = a * a + b * b + c * c;
  if (s > kZeroLengthSquared) {
    // d is scaled with the normal so that the plane keeps its points: (0, 0, 2, -6) becomes (0, 0,
    // 1, -3), still z = 3.
    const double f = 1.0 / std::sqrt(s);
    a *= f;
    b *= f;
    c *= f;
    d *= f;
    return true;
  }
  // Here d keeps the raw value passed in, so callers must look at the result before using the
  // plane.
  a = b = c = 0.0;
  return false;
}

bool CPlane3d::SetIfUnit(double a_, double b_, double c_, double d_) {
  // A refused set of values leaves the plane as it was, and an accepted one is stored without
  // rescaling.
  if (std::fabs(a_ * a_ + b_ * b_ + c_ * c_ - 1.0) >= kUnitLengthDeviation) return false;
  a = a_;
  b = b_;
  c = c_;
  d = d_;
  return true;
}

bool CPlane3d::Normalize() {
  const double s = a * a + b * b + c * c;
  // Unlike Set, a failure changes nothing; the negated test also catches NaN.
  if (!(s > kZeroLengthSquared)) return false;
  const double f = 1.0 / std::sqrt(s);
  a *= f;
  b *= f;
  c *= f;
  d *= f;
  return true;
}

double CPlane3d::DistanceTo(const CPoint3d& p) const { return std::fabs(a * p.x + b * p.y + c * p.z + d); }

CPoint3d CPlane3d::ProjectPoint(const CPoint3d& p) const {
  const double s = a * p.x + b * p.y + c * p.z + d;
  return {p.x - a * s, p.y - b * s, p.z - c * s};
}

CPoint3d CPlane3d::GetPointOnPlane() const {
  if (std::fabs(d) < kTolerance) return {};
  // The foot of the perpendicular from the coordinate origin, given a unit normal.
  return {-d * a, -d * b, -d * c};
}

double CPoint3d::DistanceToPlane(const CPlane3d& plane) const { return plane.DistanceTo(*this); }

bool CPoint3d::IsOnPlane(const CPlane3d& plane) const { return plane.DistanceTo(*this) < kTolerance; }

CPoint3d CPoint3d::ProjectOnto(const CPlane3d& plane) const { return plane.ProjectPoint(*this); }

bool CPlane3d::IsValid() const {
  return IsFiniteDouble(a) && IsFiniteDouble(b) && IsFiniteDouble(c) && IsFiniteDouble(d);
}

bool CPlane3d::IsEqual(const CPlane3d& q, bool oriented, double tol) const {
  CPlane3d p = *this;
  if (!oriented) {
    bool reverse;
    // Near d = 0 the sign of d is only rounding noise, so the normals decide. Otherwise the signs
    // of d do: (0, 0, 1, -3) and (0, 0, -1, 3) differ in sign, one is reversed, and they compare
    // equal.
    if (std::fabs(d) < kTolerance) {
      reverse = a * q.a + b * q.b + c * q.c < 0.0;
    } else {
      reverse = (d >= 0.0) != (q.d >= 0.0);
    }
    if (reverse) p.Reverse();
  }
  return std::fabs(p.a - q.a) <= tol && std::fabs(p.b - q.b) <= tol && std::fabs(p.c - q.c) <= tol &&
         std::fabs(p.d - q.d) <= tol;
}

CPoint2d CPlane3d::ProjectTo2d(const CPoint3d& p) const {
  CPlane3d canonical = *this;
  // Without this step the two orientations of a plane could get different axes, and the same point
  // different 2D coordinates.
  canonical.Canonicalize();
  const CPoint3d o = canonical.GetPointOnPlane();
  CUnitVector3d xAxis, yAxis;
  CUnitVector3d::GetArbitraryAxes(canonical.GetNormal(), xAxis, yAxis);
  const CVector3d w = p - o;
  return {detail::Dot(w, xAxis), detail::Dot(w, yAxis)};
}

namespace {

// Whether the canonical rule reverses the plane (a, b, c, d).
bool CanonicalReverses(double a, double b, double c, double d) {
  // The first of d, c, b that is clearly not zero decides, then a; a negative one means reversal.
  // So z = 3 stored as (0, 0, 1, -3) becomes (0, 0, -1, 3).
  for (double v : {d, c, b}) {
    if (v >= kTolerance) return false;
    if (v <= -kTolerance) return true;
  }
  return a <= -kTolerance;
}

}  // namespace

CUnitVector3d CPlane3d::GetCanonicalNormal() const {
  CUnitVector3d n(a, b, c);
  if (CanonicalReverses(a, b, c, d)) n.Reverse();
  return n;
}

void CPlane3d::Reverse() {
  a = -a;
  b = -b;
  c = -c;
  d = -d;
}

void CPlane3d::Canonicalize() {
  if (CanonicalReverses(a, b, c, d)) Reverse();
}

double CPlane3d::Offset(double dist) {
  // Moves the plane along its normal: z = 3 has d = -3, and an offset of 2 gives d = -5, which is
  // z = 5.
  d -= dist;
  return d;
}

void CPlane3d::Translate(const CVector3d& v) { d -= detail::Dot(CUnitVector3d(a, b, c), v); }

void CPlane3d::TranslateInverse(const CVector3d& v) { d += detail::Dot(CUnitVector3d(a, b, c), v); }

bool CPlane3d::IntersectSegmentParameter(const CLine3d& line, double& t, double threshold) const {
  const double g = detail::Dot(NormalOf(*this), line.direction);
  if (std::fabs(g) < threshold) return false;
  // Solves normal . (origin + t direction) + d = 0. From (0, 0, 5) heading down, the plane z = 3
  // gives -(5 - 3) / -1 = 2. The result is not limited to a segment and may be negative.
  t = -(detail::Dot(NormalOf(*this), line.origin) + d) / g;
  return true;
}

bool CPlane3d::IntersectLine(const CLine3d& line, CPoint3d& point, double threshold) const {
  double t;
  if (!IntersectSegmentParameter(line, t, threshold)) return false;
  point = line.origin.Offset(t, detail::AsVector(line.direction));
  return true;
}

bool CPlane3d::IntersectPoints(const CPoint3d& origin, const CUnitVector3d& direction, CPoint3d& point) const {
  const double g = detail::Dot(NormalOf(*this), direction);
  if (std::fabs(g) < kToleranceSquared) return false;
  const double t = -(detail::Dot(NormalOf(*this), origin) + d) / g;
  point = origin.Offset(t, detail::AsVector(direction));
  return true;
}

bool CPlane3d::Intersect(const CPlane3d& other, CLine3d& line) const {
  const CVector3d n1 = NormalOf(*this);
  const CVector3d n2 = NormalOf(other);
  const CUnitVector3d direction(n1.Cross(n2));
  if (Plane3dIsExactZero(direction)) return false;
  // u lies in this plane at right angles to the common line. Walking along it from p0, this
  // plane's foot of the coordinate origin, until the other plane is met gives the point of the
  // line nearest the coordinate origin. For x = 2 and y = 3, p0 is (2, 0, 0), u is (0, -1, 0), t
  // is -3 and the origin is (2, 3, 0).
  const CUnitVector3d u(detail::Cross<CVector3d>(n1, direction));
  const CPoint3d p0(-d * n1.x, -d * n1.y, -d * n1.z);
  const double m = detail::Dot(n2, u);
  if (std::fabs(m) < kToleranceSquared) return false;
  const double t = -(detail::Dot(n2, p0) + other.d) / m;
  line.origin = p0.Offset(t, detail::AsVector(u));
  line.direction = direction;
  return true;
}

CLine3d CPlane3d::ProjectLine(const CLine3d& line) const {
  return CLine3d(ProjectPoint(line.origin), ProjectDirection(detail::AsVector(line.direction)));
}

CUnitVector3d CPlane3d::ProjectDirection(const CVector3d& v) const {
  const CVector3d n = NormalOf(*this);
  // Removes the part along the normal, so a v parallel to the normal leaves no direction to
  // normalise.
  return CUnitVector3d(v - n * detail::Dot(n, v));
}

// Keeps the part of the segment on the side away from the normal. Returns 1 when both ends are
// above and -1 when neither is, without changing them; otherwise 0, with the upper end moved to
// the crossing.
int CPlane3d::ClipSegment(CPoint3d& p, CPoint3d& q) const {
  const double vp = detail::Dot(NormalOf(*this), p) + d;
  const double vq = detail::Dot(NormalOf(*this), q) + d;
  if (vp > 0.0 && vq > 0.0) return 1;
  if (vp <= 0.0 && vq <= 0.0) return -1;
  const double ap = std::fabs(vp);
  const double aq = std::fabs(vq);
  // Both ends are practically on the plane, and the weights below would divide by almost nothing.
  if (ap + aq < kZeroLength) return 0;
  CPoint3d crossing;
  // Each end is weighted by the other's distance: with vp = 3 and vq = -1 the crossing is p / 4 +
  // 3 q / 4.
  crossing.SetWeighted(aq / (ap + aq), p, ap / (ap + aq), q);
  (vp > 0.0 ? p : q) = crossing;
  return 0;
}

int CPlane3d::ClassifyBox(const CBoundingBox3d& box) const {
  CPoint3d nearCorner, farCorner;
  // Two corners settle it for all eight: if the lowest along the normal is above, the box is above
  // (1); if the highest is below, the box is below (2); otherwise they meet (3).
  NormalOf(*this).GetExtremeCorners(box, nearCorner, farCorner);
  if (detail::Dot(NormalOf(*this), nearCorner) + d > 0.0) return 1;
  if (detail::Dot(NormalOf(*this), farCorner) + d < 0.0) return 2;
  return 3;
}

bool CPlane3d::IsBoxBelow(const CBoundingBox3d& box) const {
  // For an axis-aligned plane one face of the box decides, and it must clear the plane by
  // kTolerance. The corner loop at the end also accepts a corner lying on the plane.
  if (std::fabs(c - 1.0) < kTolerance) return box.zmax + d <= -kTolerance;
  if (std::fabs(c + 1.0) < kTolerance) return box.zmin - d >= kTolerance;
  if (std::fabs(a - 1.0) < kTolerance) return box.xmax + d <= -kTolerance;
  if (std::fabs(a + 1.0) < kTolerance) return box.xmin - d >= kTolerance;
  if (std::fabs(b - 1.0) < kTolerance) return box.ymax + d <= -kTolerance;
  if (std::fabs(b + 1.0) < kTolerance) return box.ymin - d >= kTolerance;
  const CVector3d n = NormalOf(*this);
  const double s = detail::Dot(n, box.GetCenter()) + d;
  if (s > 0.0) return false;
  // The centre is below by more than the full diagonal, while no corner is further from it than
  // half of that.
  if (s * s > box.GetDiagonalSquared()) return true;
  for (int bits = 0; bits < 8; ++bits) {
    if (detail::Dot(n, box.GetCorner(bits)) + d > 0.0) return false;
  }
  return true;
}

bool CPlane3d::SetFromLoop(const CPoint3d* points, int n) {
  if (n <= 0) return false;
  int minIndex[3] = {0, 0, 0};
  int maxIndex[3] = {0, 0, 0};
  double mn[3] = {points[0].x, points[0].y, points[0].z};
  double mx[3] = {mn[0], mn[1], mn[2]};
  for (int k = 1; k < n; ++k) {
    const double v[3] = {points[k].x, points[k].y, points[k].z};
    for (int i = 0; i < 3; ++i) {
      if (v[i] < mn[i]) {
        mn[i] = v[i];
        minIndex[i] = k;
      } else if (v[i] > mx[i]) {
        mx[i] = v[i];
        maxIndex[i] = k;
      }
    }
  }
  const double ex = mx[0] - mn[0], ey = mx[1] - mn[1], ez = mx[2] - mn[2];
  // The widest axis gives two points far apart, which makes the base line for the normal steady.
  const int axis = (ez > ex && ez > ey) ? 2 : (ey > ex ? 1 : 0);
  const int i = minIndex[axis];
  const int j = maxIndex[axis];
  // The same index means no spread on any axis, so all the points coincide.
  if (i == j) return false;
  const int lo = std::min(i, j);
  const int hi = std::max(i, j);
  CUnitVector3d dir;
  if (dir.SetFromPoints(points[hi], points[lo]) < kZeroLength) return false;
  int best = -1;
  double bestLength = 0.0;
  CVector3d bestCross;
  for (int k = 0; k < n; ++k) {
    if (k == lo || k == hi) continue;
    const CVector3d cross = detail::Cross<CVector3d>(dir, points[k] - points[hi]);
    // dir has unit length, so this is the distance of the point from the base line; the furthest
    // point gives the most reliable normal.
    const double length = detail::SafeLength(cross);
    if (best < 0 || length > bestLength) {
      best = k;
      bestLength = length;
      bestCross = cross;
    }
  }
  if (best < 0 || bestLength < kZeroLength) return false;
  CVector3d normal = bestCross / bestLength;
  // The normal follows the loop's winding, so the cross product is right as it stands only when
  // the third point comes between the other two. The square (0, 0), (1, 0), (1, 1), (0, 1) picks
  // lo = 0, hi = 1, best = 2 and a cross product along -z, which is turned to +z.
  if (!(lo < best && best < hi)) normal.Reverse();
  a = normal.x;
  b = normal.y;
  c = normal.z;
  d = -detail::Dot(normal, points[lo]);
  return true;
}

}  // namespace mirova::geometry
