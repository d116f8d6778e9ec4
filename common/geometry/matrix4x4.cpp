/*
 * Multiplies, inverts and builds the 4x4 matrices, and does the homogeneous arithmetic that goes
 * with them. A point gets w = 1, passes through a matrix as a column vector, and is divided by w
 * as a separate step that the caller must ask for. Products and inverses are worked out in local
 * arrays, so a destination may also be an operand.
 */
#include "common/geometry/matrix4x4.h"

#include <cmath>
#include <utility>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/matrix_stack.h"

namespace mirova::geometry {

void CMatrix4x4::Multiply(CMatrix4x4& result, const CMatrix4x4& other) const {
  double r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * other.a[4 * c + k];
      r[4 * c + row] = sum;
    }
  }
  for (int i = 0; i < 16; ++i) result.a[i] = r[i];
}

bool CMatrix4x4::Invert(CMatrix4x4& destination) const {
  // Each row holds the matrix on the left and the identity on the right. Row operations that turn
  // the left half into the identity turn the right half into the inverse.
  double rows[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      rows[r][c] = a[4 * c + r];
      rows[r][4 + c] = (r == c) ? 1.0 : 0.0;
    }
  }
  for (int c = 0; c < 4; ++c) {
    // Bubble the largest value of the column up to row c; an equal upper row stays.
    for (int r = 3; r > c; --r) {
      if (std::fabs(rows[r][c]) > std::fabs(rows[r - 1][c])) std::swap(rows[r], rows[r - 1]);
    }
    const double pivot = rows[c][c];
    // The pivot is the largest value left in its column, so zero here means that the whole rest of
    // the column is zero and the matrix is singular. A pivot that is merely small passes.
    if (pivot == 0.0) {
      destination = CMatrix4x4();
      return false;
    }
    for (int r = c + 1; r < 4; ++r) {
      // Pivoting keeps the factor within -1 and 1, which limits the growth of rounding errors.
      const double factor = rows[r][c] / pivot;
      for (int k = 0; k < 8; ++k) {
        if (rows[c][k] != 0.0) rows[r][k] -= factor * rows[c][k];
      }
    }
  }
  // Runs from the bottom up: by the time row r is used, its left half is zero except on the
  // diagonal, so clearing column r above it does not disturb the columns already cleared.
  for (int r = 3; r >= 0; --r) {
    const double pivot = rows[r][r];
    for (int k = 0; k < 8; ++k) rows[r][k] /= pivot;
    for (int above = 0; above < r; ++above) {
      const double factor = rows[above][r];
      for (int k = 0; k < 8; ++k) rows[above][k] -= factor * rows[r][k];
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) destination.a[4 * c + r] = rows[r][4 + c];
  }
  return true;
}

bool CMatrix4x4::IsIdentity() const {
  for (int i = 0; i < 16; ++i) {
    if (i % 5 == 0) {
      if (!(std::fabs(a[i] - 1.0) <= kToleranceSquared)) return false;
    } else if (!(std::fabs(a[i]) < kToleranceSquared)) {
      return false;
    }
  }
  return true;
}

void CMatrix4x4::ToFloats(float out[16]) const {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(a[i]);
}

void CMatrix4x4::Transpose() {
  for (int r = 0; r < 4; ++r) {
    // Starting at r + 1 swaps each pair once; starting at 0 would swap it back.
    for (int c = r + 1; c < 4; ++c) std::swap(a[4 * c + r], a[4 * r + c]);
  }
}

CMatrix4x4 CMatrix4x4::Frustum(double l, double r, double b, double t, double n, double f) {
  CMatrix4x4 m;
  // Clears the identity's diagonal, since a[15] must be 0 for w to become -z. With n = 1 and f =
  // 3, z = -1 gives depth -1 and w 1, and z = -3 gives 3 and 3, which is 1 after division. Equal
  // opposite bounds would divide by zero.
  for (double& v : m.a) v = 0.0;
  m.a[0] = 2 * n / (r - l);
  m.a[5] = 2 * n / (t - b);
  m.a[8] = (r + l) / (r - l);
  m.a[9] = (t + b) / (t - b);
  m.a[10] = -(f + n) / (f - n);
  m.a[11] = -1.0;
  m.a[14] = -2 * f * n / (f - n);
  return m;
}

CMatrix4x4 CMatrix4x4::Ortho(double l, double r, double b, double t, double n, double f) {
  CMatrix4x4 m;
  for (double& v : m.a) v = 0.0;
  m.a[0] = 2 / (r - l);
  m.a[5] = 2 / (t - b);
  m.a[10] = -2 / (f - n);
  m.a[12] = -(r + l) / (r - l);
  m.a[13] = -(t + b) / (t - b);
  m.a[14] = -(f + n) / (f - n);
  m.a[15] = 1.0;
  return m;
}

CMatrix4x4 CMatrix4x4::Scaling(double sx, double sy, double sz) {
  CMatrix4x4 m;
  m.a[0] = sx;
  m.a[5] = sy;
  m.a[10] = sz;
  return m;
}

CMatrix4x4 CMatrix4x4::Translation(double x, double y, double z) {
  CMatrix4x4 m;
  m.a[12] = x;
  m.a[13] = y;
  m.a[14] = z;
  return m;
}

CMatrix4x4 CMatrix4x4::FromMatrix3x3(const CMatrix3x3& m3) {
  const double* m = m3.m;
  CMatrix4x4 r;
  // The projective terms m[2] and m[5] land in the bottom row, and the 1 at index 10 passes z
  // through unchanged.
  const double values[16] = {m[0], m[1], 0, m[2], m[3], m[4], 0, m[5], 0, 0, 1, 0, m[6], m[7], 0, m[8]};
  for (int i = 0; i < 16; ++i) r.a[i] = values[i];
  return r;
}

void CMatrix4x4::TransformInPlace(CHomogeneous4d& v) const {
  const double in[4] = {v.x, v.y, v.z, v.w};
  double out[4];
  for (int r = 0; r < 4; ++r) out[r] = a[r] * in[0] + a[4 + r] * in[1] + a[8 + r] * in[2] + a[12 + r] * in[3];
  v = {out[0], out[1], out[2], out[3]};
}

void CMatrix4x4::TransformPoint4(CPoint3d& p, double& w) const {
  // w is both input and output: the caller sets it beforehand, 1 for a point, and divides
  // afterwards if needed.
  CHomogeneous4d v{p.x, p.y, p.z, w};
  TransformInPlace(v);
  p = CPoint3d(v.x, v.y, v.z);
  w = v.w;
}

void InitMatrixStack(CMatrixStack& stack) {
  // Starting from a fresh vector drops any matrices left from earlier use.
  stack = CMatrixStack();
  stack.reserve(128);
  stack.emplace_back();
}

CHomogeneous4d MakeHomogeneousPoint(const CPoint3d& p) { return {p.x, p.y, p.z, 1.0}; }

// With w = 0 a translation has no effect. Subtracting two points with w = 1 gives such a vector.
CHomogeneous4d MakeHomogeneousVector(const CVector3d& v) { return {v.x, v.y, v.z, 0.0}; }

void SubtractHomogeneous(const CHomogeneous4d& a, CHomogeneous4d& out, const CHomogeneous4d& b) {
  out = {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

void AddScaledHomogeneous(CHomogeneous4d& out, const CHomogeneous4d& b, double t, const CHomogeneous4d& c) {
  out = {b.x + t * c.x, b.y + t * c.y, b.z + t * c.z, b.w + t * c.w};
}

void DivideByW(CHomogeneous4d& v) {
  v.x /= v.w;
  v.y /= v.w;
  v.z /= v.w;
  v.w = 1.0;
}

void DivideByWGuarded(CHomogeneous4d& v) {
  // A tiny w of either sign becomes +1e-10, so x = 2 with w = 0 yields 2e10 instead of infinity.
  if (std::fabs(v.w) < 1e-10) v.w = 1e-10;
  DivideByW(v);
}

}  // namespace mirova::geometry
