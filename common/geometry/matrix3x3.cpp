/*
 * Composes, inverts, compares and builds 3x3 matrices for 2D homogeneous points. Concatenation,
 * inversion and conversion from 4x4 end in a shared step that scales an affine result until m[8]
 * is 1, while the raw product and the adjugate skip it. Points carry their w in the z field and
 * are never divided by it here.
 */
#include "common/geometry/matrix3x3.h"

#include <cmath>

#include "common/geometry/adjugate3.h"
#include "common/geometry/matrix4x4.h"

namespace mirova::geometry {

namespace {

// Divides by m[8] when the matrix is affine and m[8] is not already 1.
void NormalizeAffine(CMatrix3x3& matrix) {
  double* m = matrix.m;
  if (std::fabs(m[2]) < kToleranceSquared && std::fabs(m[5]) < kToleranceSquared &&
      std::fabs(m[8]) >= kToleranceSquared && std::fabs(m[8] - 1.0) > kToleranceSquared) {
    // Dividing all nine elements changes w along with x and y, so the mapped 2D point stays the
    // same. A uniform scale of 2 with m[6] = 4 and m[8] = 2 becomes a scale of 1 with m[6] = 2.
    const double w = m[8];
    for (int i = 0; i < 9; ++i) m[i] /= w;
  }
}

CMatrix3x3 FromValues(const double (&values)[9]) {
  CMatrix3x3 r;
  for (int i = 0; i < 9; ++i) r.m[i] = values[i];
  return r;
}

}  // namespace

void CMatrix3x3::ConcatenateInto(const CMatrix3x3& b, CMatrix3x3& destination) const {
  // Through a local so that a destination that is also an operand still gets the product.
  double d[9];
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      // b stands on the left, so it acts second. Translation(1, 0) as this and Scaling(2, 2) as b
      // give m[6] = 2.
      d[3 * c + r] = b.m[r] * m[3 * c] + b.m[3 + r] * m[3 * c + 1] + b.m[6 + r] * m[3 * c + 2];
    }
  }
  for (int i = 0; i < 9; ++i) destination.m[i] = d[i];
}

CMatrix3x3 CMatrix3x3::Concatenate(const CMatrix3x3& other) const {
  CMatrix3x3 r;
  ConcatenateInto(other, r);
  NormalizeAffine(r);
  return r;
}

double CMatrix3x3::Adjugate(CMatrix3x3& out) const {
  double adj[9];
  const double det = detail::Adjugate3x3(m, adj);
  for (int i = 0; i < 9; ++i) out.m[i] = adj[i];
  return det;
}

CMatrix3x3 CMatrix3x3::Inverse() const {
  CMatrix3x3 r;
  const double det = Adjugate(r);
  // A determinant below the threshold skips the division, and the caller gets no signal of it;
  // check the determinant from Adjugate where that matters.
  if (std::fabs(det) >= kToleranceSquared) {
    for (double& v : r.m) v /= det;
  }
  NormalizeAffine(r);
  return r;
}

bool CMatrix3x3::IsEqual(const CMatrix3x3& a, const CMatrix3x3& b, double tol) {
  for (int i = 0; i < 9; ++i) {
    // Written as a negated comparison so that a NaN element makes the matrices unequal.
    if (!(std::fabs(a.m[i] - b.m[i]) <= tol)) return false;
  }
  return true;
}

bool CMatrix3x3::IsAffine2D() const {
  return std::fabs(m[2]) < kToleranceSquared && std::fabs(m[5]) < kToleranceSquared &&
         std::fabs(m[8]) >= kToleranceSquared;
}

bool CMatrix3x3::IsIdentity() const {
  for (int i = 0; i < 9; ++i) {
    if (i % 4 == 0) {
      if (!(std::fabs(m[i] - 1.0) <= kToleranceSquared)) return false;
    } else if (!(std::fabs(m[i]) < kToleranceSquared)) {
      return false;
    }
  }
  return true;
}

bool CMatrix3x3::IsValid() const {
  for (double v : m) {
    if (!IsFiniteDouble(v)) return false;
  }
  return true;
}

bool CMatrix3x3::Normalize() {
  // Unlike NormalizeAffine, this also rescales matrices with projective terms. On failure the
  // matrix is unchanged.
  if (std::fabs(m[8]) < kToleranceSquared) return false;
  if (std::fabs(m[8] - 1.0) <= kToleranceSquared) return true;
  const double w = m[8];
  for (double& v : m) v /= w;
  return true;
}

CMatrix3x3 CMatrix3x3::Rotation(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // The values are listed column by column, so a quarter turn takes (1, 0) to (0, 1).
  return FromValues({c, s, 0, -s, c, 0, 0, 0, 1});
}

CMatrix3x3 CMatrix3x3::Scaling(double sx, double sy) { return FromValues({sx, 0, 0, 0, sy, 0, 0, 0, 1}); }

CMatrix3x3 CMatrix3x3::Translation(double tx, double ty) { return FromValues({1, 0, 0, 0, 1, 0, tx, ty, 1}); }

CMatrix3x3 CMatrix3x3::Shear(double a, double b) { return FromValues({1, b, 0, a, 1, 0, 0, 0, 1}); }

CMatrix3x3 CMatrix3x3::FromMatrix4x4(const CMatrix4x4& matrix) {
  const double* a = matrix.a;
  // Row and column 2, the z part, are dropped; this undoes ToMatrix4x4 up to the scaling of m[8].
  CMatrix3x3 r = FromValues({a[0], a[1], a[3], a[4], a[5], a[7], a[12], a[13], a[15]});
  NormalizeAffine(r);
  return r;
}

CMatrix4x4 CMatrix3x3::ToMatrix4x4() const { return CMatrix4x4::FromMatrix3x3(*this); }

void CMatrix3x3::TransformPoint(CPoint3d& p) const {
  CPoint3d out;
  p.TransformByMatrix3x3(*this, out);
  p = out;
}

void CPoint3d::TransformByMatrix3x3(const CMatrix3x3& matrix, CPoint3d& out) const {
  const double* m = matrix.m;
  // The translation is multiplied by z, so Translation(5, 0) moves (1, 2, 1) to (6, 2, 1) but
  // leaves (1, 2, 0) alone.
  out = CPoint3d(m[0] * x + m[3] * y + m[6] * z, m[1] * x + m[4] * y + m[7] * z, m[2] * x + m[5] * y + m[8] * z);
}

}  // namespace mirova::geometry
