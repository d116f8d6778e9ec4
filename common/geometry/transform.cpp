/*
 * Builds, tests, combines and applies transforms of the form (m * p + origin) * scale. Because
 * origin is added before scale, composition, inversion and the plane equation each have to correct
 * for the scale. The two flags steer the work: isIdentity returns input unchanged, and isRigid
 * lets inversion transpose m instead of dividing by a determinant. Setters assign the flags from
 * what they build, while UpdateFlags measures them from the numbers, so code that writes m
 * directly must bring the flags up to date itself.
 */
#include "common/geometry/transform.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/adjugate3.h"
#include "common/geometry/quaternion.h"
#include "common/geometry/xyz_math.h"

namespace mirova::geometry {

namespace {

// An absolute bound for |scale| and |determinant|, whatever the size of the entries.
// SetScaling(1e-6) has determinant 1e-18 and so counts as singular.
constexpr double kSingular = 1e-15;

void SetLinearIdentity(double m[9]) {
  // Indices 0, 4 and 8 are the diagonal of the row-by-row array.
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

CVector3d Column(const double m[9], int j) { return {m[j], m[3 + j], m[6 + j]}; }

void SetColumn(double m[9], int j, const CUnitVector3d& v) {
  m[j] = v.x;
  m[3 + j] = v.y;
  m[6 + j] = v.z;
}

CVector3d Row(const double m[9], int i) { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }

CVector3d Multiply(const double m[9], double x, double y, double z) {
  return {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
}

}  // namespace

// The axes must be orthonormal, because InvertRotation transposes m on the strength of the rigid
// flag alone.
CTransform::CTransform(const CVector3d& xAxis, const CVector3d& yAxis, const CVector3d& zAxis,
                       const CPoint3d& origin_)
    : m{xAxis.x, yAxis.x, zAxis.x, xAxis.y, yAxis.y, zAxis.y, xAxis.z, yAxis.z, zAxis.z},
      origin(origin_),
      isIdentity(false),
      isRigid(true) {}

CTransform::CTransform(const CPoint3d& origin_, const CUnitVector3d& normal) : origin(origin_) {
  CUnitVector3d xAxis, yAxis;
  CUnitVector3d::GetArbitraryAxes(normal, xAxis, yAxis);
  SetColumn(m, 0, xAxis);
  SetColumn(m, 1, yAxis);
  SetColumn(m, 2, normal);
  isIdentity = false;
  isRigid = true;
}

CTransform::CTransform(const float a[16]) {
  double wide[16];
  for (int i = 0; i < 16; ++i) wide[i] = a[i];
  SetColumnMajor(wide);
}

void CTransform::SetColumnMajor(const double a[16]) {
  for (int i = 0; i < 3; ++i) {
    m[3 * i] = a[i];
    m[3 * i + 1] = a[4 + i];
    m[3 * i + 2] = a[8 + i];
  }
  origin = CPoint3d(a[12], a[13], a[14]);
  // The 4x4 form divides by w, so w = 2 becomes scale 0.5. Both flags go false even for an
  // identity matrix; UpdateFlags restores the fast paths.
  scale = 1.0 / a[15];
  isIdentity = false;
  isRigid = false;
}

void CTransform::SetToTranslation(const CVector3d& v) {
  SetLinearIdentity(m);
  origin = CPoint3d(v.x, v.y, v.z);
  scale = 1.0;
  isIdentity = false;
  isRigid = true;
}

void CTransform::SetTranslation(const CPoint3d& p) {
  // With the identity flag set, m and scale are taken to hold identity values already and are not
  // rewritten.
  if (!isIdentity) {
    SetLinearIdentity(m);
    scale = 1.0;
  }
  origin = p;
  isIdentity = false;
  isRigid = true;
}

CTransform CTransform::Scaling(double sx, double sy, double sz) {
  CTransform t;
  t.SetScaling(sx, sy, sz);
  return t;
}

void CTransform::SetScaling(double sx, double sy, double sz) {
  if (!isIdentity) {
    SetLinearIdentity(m);
    origin = CPoint3d();
  }
  m[0] = sx;
  m[4] = sy;
  m[8] = sz;
  scale = 1.0;
  isIdentity = false;
  isRigid = false;
}

CTransform CTransform::ScalingAboutPoint(const CPoint3d& p, double sx, double sy, double sz) {
  const CVector3d v = p - CPoint3d();
  // Read from the right: p moves to the zero point, the scaling acts, and p moves back. With p =
  // (1, 0, 0) and sx = 2, x = 3 goes to 2, 4 and then 5.
  CTransform t = Translation(v) * Scaling(sx, sy, sz) * Translation(-v);
  t.isIdentity = false;
  t.isRigid = false;
  return t;
}

CTransform CTransform::Rotation(const CPoint3d& p, const CVector3d& axis, double angle) {
  CTransform t;
  t.SetRotation(p, axis, angle);
  return t;
}

// The axis-angle matrix, which is a rotation only for an axis of unit length.
void CTransform::SetRotation(const CPoint3d& p, const CVector3d& axis, double angle) {
  const double x = axis.x, y = axis.y, z = axis.z;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  m[0] = x * x + (1 - x * x) * c;
  m[1] = x * y * t - z * s;
  m[2] = x * z * t + y * s;
  m[3] = x * y * t + z * s;
  m[4] = y * y + (1 - y * y) * c;
  m[5] = y * z * t - x * s;
  m[6] = x * z * t - y * s;
  m[7] = y * z * t + x * s;
  m[8] = z * z + (1 - z * z) * c;
  const CVector3d mp = Multiply(m, p.x, p.y, p.z);
  // Choosing origin = p - m * p keeps p fixed. A quarter turn about z through (1, 0, 0) sends p to
  // (0, 1, 0), so origin is (1, -1, 0) and their sum is p again.
  origin = CPoint3d(p.x - mp.x, p.y - mp.y, p.z - mp.z);
  scale = 1.0;
  isIdentity = false;
  isRigid = true;
}

void CTransform::SetParts(const CTransform& linear, const CPoint3d& origin_, double scale_) {
  std::copy(linear.m, linear.m + 9, m);
  origin = origin_;
  scale = scale_;
  UpdateFlags();
}

void CTransform::SetFromParts(const CTransform& linear, const CPoint3d& origin_, double scale_, bool normalise) {
  SetParts(linear, origin_, scale_);
  if (!normalise) return;
  // Tested before isRigid because an identity is flagged rigid too, and Orthonormalize would leave
  // small residues in origin and scale.
  if (isIdentity) {
    SetIdentity();
  } else if (isRigid) {
    Orthonormalize();
  }
}

// The flags stay as they were, so a transform that has become the identity is not treated as one
// until UpdateFlags runs.
void CTransform::ResetLinearPart() { SetLinearIdentity(m); }

void CTransform::UpdateFlags() {
  isIdentity = IsIdentity();
  if (isIdentity) {
    isRigid = true;
    return;
  }
  isRigid = true;
  // Rows suffice, since a square matrix with orthonormal rows has orthonormal columns too. The
  // tolerance applies to the squared length: a row of length 1.0004 passes with 0.0008, one of
  // length 1.001 fails with 0.002.
  for (int i = 0; i < 3 && isRigid; ++i) {
    const CVector3d ri = Row(m, i);
    if (std::fabs(detail::LengthSquared(ri) - 1.0) >= kTolerance) isRigid = false;
    for (int j = i + 1; j < 3 && isRigid; ++j) {
      if (std::fabs(detail::Dot(ri, Row(m, j))) >= kTolerance) isRigid = false;
    }
  }
}

bool CTransform::IsEqual(const CTransform& o, double tol) const {
  for (int i = 0; i < 9; ++i) {
    // Written as a negated "less than" so that a NaN on either side makes the transforms unequal.
    if (!(std::fabs(m[i] - o.m[i]) < tol)) return false;
  }
  return std::fabs(origin.x - o.origin.x) < tol && std::fabs(origin.y - o.origin.y) < tol &&
         std::fabs(origin.z - o.origin.z) < tol && std::fabs(scale - o.scale) < tol;
}

bool CTransform::IsLinearPartIdentity(double tol) const {
  for (int i = 0; i < 9; ++i) {
    const double expected = (i % 4 == 0) ? 1.0 : 0.0;
    if (!(std::fabs(m[i] - expected) < tol)) return false;
  }
  return true;
}

bool CTransform::IsIdentity() const {
  return IsLinearPartIdentity(kTolerance) && std::fabs(origin.x) < kTolerance &&
         std::fabs(origin.y) < kTolerance && std::fabs(origin.z) < kTolerance &&
         std::fabs(scale - 1.0) < kTolerance;
}

// Measures m instead of reading isRigid, so it can confirm or refute that flag; only the identity
// flag is taken on trust.
bool CTransform::IsOrthonormal() const {
  if (isIdentity) return true;
  for (int i = 0; i < 3; ++i) {
    const CVector3d ri = Row(m, i);
    if (!(std::fabs(detail::LengthSquared(ri) - 1.0) < kTolerance)) return false;
    for (int j = i + 1; j < 3; ++j) {
      if (!(std::fabs(detail::Dot(ri, Row(m, j))) < kTolerance)) return false;
    }
  }
  return true;
}

bool CTransform::IsOrthogonal() const {
  // The getters normalise the columns, so lengths play no part: a scaling by (2, 3, 4) is
  // orthogonal though not orthonormal.
  const CUnitVector3d x = GetXAxis(), y = GetYAxis(), z = GetZAxis();
  return std::fabs(detail::Dot(x, y)) < kTolerance && std::fabs(detail::Dot(x, z)) < kTolerance &&
         std::fabs(detail::Dot(y, z)) < kTolerance;
}

bool CTransform::IsMirrored() const {
  // A negative triple product means a left-handed frame. The sign of scale is not considered.
  return detail::Dot(GetXAxis().Cross(GetYAxis()), GetZAxis()) < 0.0;
}

double CTransform::Determinant() const {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Follows the conditions under which Invert does its work: the scale is checked even for a rigid
// transform, the determinant only for others.
bool CTransform::IsInvertible() const {
  if (isIdentity) return true;
  if (std::fabs(scale) < kSingular) return false;
  if (isRigid) return true;
  return std::fabs(Determinant()) >= kSingular;
}

// Looks at the 3x3 part alone, so it is not the negation of IsInvertible, which also rejects a
// tiny scale.
bool CTransform::IsSingular() const { return !isRigid && std::fabs(Determinant()) < kSingular; }

bool CTransform::IsValid() const {
  for (double v : m) {
    if (!IsFiniteDouble(v)) return false;
  }
  return origin.IsValid() && IsFiniteDouble(scale);
}

// Measures the image of the unit axis, so both the column length and |scale| count: a column of
// length 2 with scale 0.5 gives 1.
double CTransform::GetXScale() const { return detail::SafeLength(TransformVector(CVector3d(1, 0, 0))); }
double CTransform::GetYScale() const { return detail::SafeLength(TransformVector(CVector3d(0, 1, 0))); }
double CTransform::GetZScale() const { return detail::SafeLength(TransformVector(CVector3d(0, 0, 1))); }

double CTransform::GetZRotationAngle() const {
  const CUnitVector3d z = GetZAxis();
  CUnitVector3d xRef, yRef;
  CUnitVector3d::GetArbitraryAxes(z, xRef, yRef);
  const CUnitVector3d x = GetXAxis();
  // The angle is taken from the reference x axis that the origin-and-normal constructor would
  // choose for the same z.
  return detail::AsVector(z).AngleAround(detail::AsVector(xRef), detail::AsVector(x));
}

void CTransform::GetColumnMajor(double a[16]) const {
  for (int i = 0; i < 3; ++i) {
    a[i] = m[3 * i];
    a[4 + i] = m[3 * i + 1];
    a[8 + i] = m[3 * i + 2];
  }
  a[3] = a[7] = a[11] = 0.0;
  // The origin goes out unscaled, because dividing by w = 1 / scale applies the scale, as
  // SetColumnMajor expects.
  a[12] = origin.x;
  a[13] = origin.y;
  a[14] = origin.z;
  a[15] = 1.0 / scale;
}

void CTransform::GetColumnMajorFloats(float a[16]) const {
  double wide[16];
  GetColumnMajor(wide);
  for (int i = 0; i < 16; ++i) a[i] = static_cast<float>(wide[i]);
}

CPoint3d CTransform::TransformPoint(const CPoint3d& p) const {
  if (isIdentity) return p;
  const CVector3d v = Multiply(m, p.x, p.y, p.z);
  // With m the identity, origin.x = 3 and scale = 2, x = 1 goes to (1 + 3) * 2 = 8.
  return {(v.x + origin.x) * scale, (v.y + origin.y) * scale, (v.z + origin.z) * scale};
}

CVector3d CTransform::TransformVector(const CVector3d& v) const {
  if (isIdentity) return v;
  // A displacement ignores origin but still takes the scale.
  return Multiply(m, v.x, v.y, v.z) * scale;
}

void CTransform::TransformUnitVector(CUnitVector3d& u) const {
  if (isIdentity) return;
  // The assignment normalises, so only the direction survives; a negative scale reverses it.
  u = TransformVector(CVector3d(u.x, u.y, u.z));
}

void CTransform::TransformPlaneEquationInPlace(CPlane3d& plane) const {
  if (isIdentity) return;
  const CTransform inv = Inverse();
  const double n[3] = {plane.a, plane.b, plane.c};
  double out[3];
  for (int j = 0; j < 3; ++j) out[j] = n[0] * inv.m[j] + n[1] * inv.m[3 + j] + n[2] * inv.m[6 + j];
  // Substituting the inverse into n * p + d = 0 and dividing by inv.scale leaves d / inv.scale
  // here. The transform must be invertible, since Inverse returns a singular one unchanged.
  // Scaling by 2 turns x - 3 = 0 into 0.5x - 3 = 0, which TransformPlane normalises to x - 6 = 0.
  const double d = n[0] * inv.origin.x + n[1] * inv.origin.y + n[2] * inv.origin.z + plane.d / inv.scale;
  plane = CPlane3d(out[0], out[1], out[2], d);
}

CPlane3d CTransform::TransformPlane(const CPlane3d& plane) const {
  if (isIdentity) return plane;
  CPlane3d p = plane;
  TransformPlaneEquationInPlace(p);
  const double s = p.a * p.a + p.b * p.b + p.c * p.c;
  // A normal that is almost zero has no direction to recover, so the equation is then returned
  // undivided.
  if (s > kZeroLengthSquared) {
    const double l = std::sqrt(s);
    p = CPlane3d(p.a / l, p.b / l, p.c / l, p.d / l);
  }
  return p;
}

CLine3d CTransform::TransformLine(const CLine3d& line) const {
  CLine3d out = line;
  TransformLineInPlace(out);
  return out;
}

double CTransform::TransformLineInPlace(CLine3d& line) const {
  if (isIdentity) return 1.0;
  const CPoint3d o = TransformPoint(line.origin);
  // Both points are computed before line.origin is overwritten. As the direction has unit length,
  // the distance between their images is the stretch, 2 for a uniform scaling by 2.
  const CPoint3d e = TransformPoint(line.origin + detail::AsVector(line.direction));
  line.origin = o;
  return line.direction.SetFromPoints(o, e);
}

CBoundingBox3d CTransform::TransformBox(const CBoundingBox3d& box) const {
  CBoundingBox3d out = box;
  TransformBoxInPlace(out);
  return out;
}

void CTransform::TransformBoxInPlace(CBoundingBox3d& box) const {
  // An inverted x range marks an empty box, which stays empty.
  if (isIdentity || box.xmin > box.xmax) return;
  const double mn[3] = {box.xmin, box.ymin, box.zmin};
  const double mx[3] = {box.xmax, box.ymax, box.zmax};
  const double o[3] = {origin.x, origin.y, origin.z};
  double lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = hi[i] = o[i];
    for (int j = 0; j < 3; ++j) {
      const double a = m[3 * i + j] * mn[j];
      const double b = m[3 * i + j] * mx[j];
      // Taking the smaller and larger product per term bounds all eight corners without visiting
      // them. A row (0, -1, 0) with y from 2 to 3 adds -3 to lo and -2 to hi.
      lo[i] += std::min(a, b);
      hi[i] += std::max(a, b);
    }
    lo[i] *= scale;
    hi[i] *= scale;
  }
  // A negative scale leaves lo above hi, so both are added as points instead of being stored as
  // minimum and maximum.
  box = CBoundingBox3d();
  box.AddCoordinates(lo[0], lo[1], lo[2]);
  box.AddCoordinates(hi[0], hi[1], hi[2]);
}

CTransform CTransform::operator*(const CTransform& b) const {
  if (isIdentity) return b;
  CTransform r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[3 * i + j] = m[3 * i] * b.m[j] + m[3 * i + 1] * b.m[3 + j] + m[3 * i + 2] * b.m[6 + j];
    }
  }
  const CVector3d mo = Multiply(m, b.origin.x, b.origin.y, b.origin.z);
  // The product's scale also multiplies this origin, so b.scale is divided out first. An origin of
  // 4 with b.scale = 2 is stored as 2, and the final scaling restores 4.
  r.origin = CPoint3d(mo.x + origin.x / b.scale, mo.y + origin.y / b.scale, mo.z + origin.z / b.scale);
  r.scale = scale * b.scale;
  r.isIdentity = false;
  r.isRigid = isRigid && b.isRigid;
  return r;
}

// Changes m only; on false m is untouched. The inverse of a rigid matrix is its transpose,
// otherwise it is the adjugate over the determinant.
bool CTransform::InvertRotation() {
  if (isRigid) {
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
    return true;
  }
  const double det = Determinant();
  if (std::fabs(det) < kSingular) return false;
  double adj[9];
  detail::Adjugate3x3(m, adj);
  for (int i = 0; i < 9; ++i) m[i] = adj[i] / det;
  return true;
}

void CTransform::Invert() {
  if (isIdentity || std::fabs(scale) < kSingular) return;
  if (!InvertRotation()) return;
  const CVector3d mo = Multiply(m, origin.x, origin.y, origin.z);
  // Uses the old scale, so scale must be inverted last. Origin 3 and scale 2 become -6 and 0.5,
  // which takes 8 back to 1. The flags still hold, as the inverse of a rigid transform is rigid.
  origin = CPoint3d(-mo.x * scale, -mo.y * scale, -mo.z * scale);
  scale = 1.0 / scale;
}

CTransform CTransform::Inverse() const {
  CTransform r = *this;
  r.Invert();
  return r;
}

void CTransform::Orthonormalize() {
  if (IsLinearPartIdentity(kZeroLength)) {
    SetLinearIdentity(m);
    return;
  }
  CUnitVector3d x(Column(m, 0)), y(Column(m, 1));
  const CUnitVector3d z(Column(m, 2));
  // The z direction is kept and handedness is preserved: a mirrored frame rebuilds x from y, a
  // right-handed one y from x. Using one order for both would flip an axis of the mirrored frame.
  if (detail::Dot(x.Cross(y), z) < 0.0) {
    x = z.Cross(y);
    y = x.Cross(z);
  } else {
    y = z.Cross(x);
    x = y.Cross(z);
  }
  SetColumn(m, 0, x);
  SetColumn(m, 1, y);
  SetColumn(m, 2, z);
}

void CTransform::OrthonormalizeIfRigid() {
  // Other transforms are left alone, because unit columns would wipe out their scaling or shear.
  if (isRigid && !isIdentity) Orthonormalize();
}

void CTransform::Interpolate(CTransform& out, const CTransform& first, const CTransform& second, double t) {
  if (std::fabs(t) < kTolerance) {
    out = first;
    return;
  }
  if (std::fabs(t - 1.0) < kTolerance) {
    out = second;
    return;
  }
  // Starting from second means that the scale is not blended here. The origins are mixed linearly
  // and the rotations through quaternions.
  out = second;
  out.origin.SetWeighted(1.0 - t, first.origin, t, second.origin);
  CQuaternion q1(first);
  const CQuaternion q2(second);
  CQuaternion q;
  CQuaternion::Slerp(q, q1, q2, t);
  q.ToRotation(out);
}

}  // namespace mirova::geometry
