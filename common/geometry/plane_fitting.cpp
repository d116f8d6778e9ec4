/*
 * Fits a plane to many points and, the other way round, finds the point nearest to many planes.
 * Both least-squares jobs add up products of coordinates, solve a small symmetric system and then
 * measure the inputs against the result, so an answer can be written and still be reported as
 * false. PlaneFitter works from exactly three points and does no averaging.
 */
#include "common/geometry/plane_fitting.h"

#include <cmath>

#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

struct PointSums {
  double n = 0, sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
};

// The least-squares normal (unit) and offset of the centred points whose sums
// are given; the coordinate whose 2x2 determinant is largest is the dependent one.
bool SolvePlaneNormal(const PointSums& s, CVector3d& normal, double& d) {
  // Takes the share of the means out of the sums: for x values 1 and 3, sxx is 10 and sx is 4,
  // which leaves 10 - 16 / 2 = 2.
  const double cxx = s.sxx - s.sx * s.sx / s.n;
  const double cyy = s.syy - s.sy * s.sy / s.n;
  const double czz = s.szz - s.sz * s.sz / s.n;
  const double cxy = s.sxy - s.sx * s.sy / s.n;
  const double cxz = s.sxz - s.sx * s.sz / s.n;
  const double cyz = s.syz - s.sy * s.sz / s.n;
  const double dz = cxx * cyy - cxy * cxy;
  const double dy = cxx * czz - cxz * cxz;
  const double dx = cyy * czz - cyz * cyz;
  CVector3d n;
  // One component of the normal is fixed at 1 and the other two are divided by the largest
  // determinant. Points spread over z = 0 have czz, cxz and cyz zero, so dz wins and n is (0, 0,
  // 1). If even the largest vanishes, the points are nearly collinear or coincide.
  if (std::fabs(dz) >= std::fabs(dy) && std::fabs(dz) >= std::fabs(dx)) {
    if (std::fabs(dz) < kZeroLength) return false;
    n = {-(cxz * cyy - cyz * cxy) / dz, -(cyz * cxx - cxz * cxy) / dz, 1.0};
  } else if (std::fabs(dy) >= std::fabs(dx)) {
    if (std::fabs(dy) < kZeroLength) return false;
    n = {-(cxy * czz - cyz * cxz) / dy, 1.0, -(cyz * cxx - cxz * cxy) / dy};
  } else {
    if (std::fabs(dx) < kZeroLength) return false;
    n = {1.0, -(cxy * czz - cyz * cxz) / dx, -(cxz * cyy - cxy * cyz) / dx};
  }
  const double length = std::sqrt(detail::LengthSquared(n));
  // n is not yet of unit length here, so the offset has to be divided by its length too.
  d = -(n.x * s.sx + n.y * s.sy + n.z * s.sz) / s.n / length;
  normal = n / length;
  return true;
}

}  // namespace

bool FitPlaneToPoints(CPlane3d& plane, int n, const CPoint3d* points) {
  if (n <= 2) return false;
  CVector3d sum;
  for (int i = 0; i < n; ++i) sum += points[i] - CPoint3d();
  // Working relative to the centroid keeps the squares small for points far from the world origin,
  // where subtracting the means would cost digits.
  const CPoint3d centroid = CPoint3d() + sum * (1.0 / n);
  PointSums s;
  s.n = n;
  for (int i = 0; i < n; ++i) {
    const CVector3d p = points[i] - centroid;
    s.sx += p.x;
    s.sy += p.y;
    s.sz += p.z;
    s.sxx += p.x * p.x;
    s.syy += p.y * p.y;
    s.szz += p.z * p.z;
    s.sxy += p.x * p.y;
    s.sxz += p.x * p.z;
    s.syz += p.y * p.z;
  }
  CVector3d normal;
  double d;
  if (!SolvePlaneNormal(s, normal, d)) return false;
  // The offset so far holds for centred points; this shifts it back to world coordinates.
  d -= detail::Dot(centroid, normal);
  // The fan of cross products around points[0] adds up to twice the loop's area vector. The solved
  // normal has an arbitrary sign and is turned to agree with it.
  CVector3d area;
  for (int i = 1; i + 1 < n; ++i) area += (points[i] - points[0]).Cross(points[i + 1] - points[0]);
  if (detail::Dot(area, normal) < 0.0) {
    normal.Reverse();
    d = -d;
  }
  plane = CPlane3d(normal.x, normal.y, normal.z, d);
  for (int i = 0; i < n; ++i) {
    if (plane.DistanceTo(points[i]) > kTolerance) return false;
  }
  return true;
}

bool PlaneFitter::AddPoint(const CPoint3d& point) {
  if (count_ >= 3) return false;
  points_[count_++] = point;
  return true;
}

bool PlaneFitter::Compute(CPlane3d& plane) const {
  if (count_ < 3) return false;
  const CPlane3d through(points_[0], points_[1], points_[2]);
  // Collinear points give the zero plane.
  if (through.a * through.a + through.b * through.b + through.c * through.c < 0.5) return false;
  plane = through;
  return true;
}

bool SolveSymmetric3x3(double saa, double sbb, double scc, double sab, double sac, double sbc, double sad,
                       double sbd, double scd, CPoint3d& p) {
  if (std::fabs(saa) < kZeroLength) return false;
  const double g = sbb - sab * sab / saa;
  const double f = sbc - sac * sab / saa;
  // Minus the determinant of the 2x2 system left in y and z once x is eliminated. z comes from h,
  // then y from g, then x from saa, so the order of the next lines is fixed.
  const double h = f * f - (scc - sac * sac / saa) * g;
  // g vanishes only together with h for a symmetric system; the exact test
  // keeps a rounding accident from dividing by zero.
  if (std::fabs(h) < kZeroLength || g == 0.0) return false;
  const double e = sbd - sad * sab / saa;
  const double z = -(f * e - (scd - sad * sac / saa) * g) / h;
  const double y = -(z * f + e) / g;
  const double x = -(y * sab + z * sac + sad) / saa;
  p = CPoint3d(x, y, z);
  return true;
}

bool IntersectPlanesLeastSquares(CPoint3d& point, int n, const CPlane3d* planes) {
  if (n < 3) return false;
  double saa = 0, sbb = 0, scc = 0, sab = 0, sac = 0, sbc = 0, sad = 0, sbd = 0, scd = 0;
  for (int i = 0; i < n; ++i) {
    const CPlane3d& q = planes[i];
    // Setting the gradient of the summed squared plane distances to zero gives these normal
    // equations, with the products with d as the negated right-hand side.
    saa += q.a * q.a;
    sbb += q.b * q.b;
    scc += q.c * q.c;
    sab += q.a * q.b;
    sac += q.a * q.c;
    sbc += q.b * q.c;
    sad += q.a * q.d;
    sbd += q.b * q.d;
    scd += q.c * q.d;
  }
  if (!SolveSymmetric3x3(saa, sbb, scc, sab, sac, sbc, sad, sbd, scd, point)) return false;
  for (int i = 0; i < n; ++i) {
    const CPlane3d& q = planes[i];
    if (std::fabs(q.a * point.x + q.b * point.y + q.c * point.z + q.d) > kTolerance) return false;
  }
  return true;
}

bool IntersectPlanesLeastSquares(CPoint3d& point, const std::vector<CPlane3d>& planes) {
  return IntersectPlanesLeastSquares(point, static_cast<int>(planes.size()), planes.data());
}

}  // namespace mirova::geometry
