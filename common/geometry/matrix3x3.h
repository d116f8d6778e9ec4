// A 3x3 column-major matrix over 2D homogeneous coordinates (x, y, w), as the
// texture placements keep it: m[6], m[7] translate, m[2], m[5] are projective.
#pragma once

#include "common/geometry/point3d.h"

namespace mirova::geometry {

class CMatrix4x4;

class CMatrix3x3 {
 public:
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  // The identity.
  constexpr CMatrix3x3() = default;

  // This matrix followed by other (other * this), normalised as affine.
  CMatrix3x3 Concatenate(const CMatrix3x3& other) const;
  // Writes destination = b * this element by element.
  void ConcatenateInto(const CMatrix3x3& b, CMatrix3x3& destination) const;
  // Writes destination = this * other: element (r, c) is the sum over k of
  // this(r, k) * other(k, c). The destination may be an operand.
  void Multiply(const CMatrix3x3& other, CMatrix3x3& destination) const { other.ConcatenateInto(*this, destination); }
  // Writes the adjugate and returns the determinant.
  double Adjugate(CMatrix3x3& out) const;
  // The inverse normalised as affine; a singular matrix yields its adjugate.
  CMatrix3x3 Inverse() const;
  void Invert() { *this = Inverse(); }

  static bool IsEqual(const CMatrix3x3& a, const CMatrix3x3& b, double tol);
  bool IsAffine2D() const;
  bool IsIdentity() const;
  bool IsValid() const;
  // Brings m[8] to 1; false when it vanishes.
  bool Normalize();

  // Counter-clockwise.
  static CMatrix3x3 Rotation(double angle);
  static CMatrix3x3 Scaling(double sx, double sy);
  static CMatrix3x3 Translation(double tx, double ty);
  // x' = x + a y, y' = b x + y.
  static CMatrix3x3 Shear(double a, double b);
  static CMatrix3x3 FromMatrix4x4(const CMatrix4x4& matrix);
  CMatrix4x4 ToMatrix4x4() const;

  // The point taken as (x, y, w), in place; no division by w.
  void TransformPoint(CPoint3d& p) const;
  // out = m * p with p as a column; out may be p itself.
  static void MultiplyPoint(const CMatrix3x3& m, const CPoint3d& p, CPoint3d& out) { p.TransformByMatrix3x3(m, out); }
};

}  // namespace mirova::geometry
