// The 4x4 projective matrix of the renderers, column-major as OpenGL takes it:
// the element at row r and column c is a[4c + r].
#pragma once

#include "common/geometry/homogeneous.h"

namespace mirova::geometry {

class CMatrix3x3;

class CMatrix4x4 {
 public:
  double a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // The identity.
  constexpr CMatrix4x4() = default;

  // result = this * other: other applies first.
  void Multiply(CMatrix4x4& result, const CMatrix4x4& other) const;
  void MultiplyInto(const CMatrix4x4& other, CMatrix4x4& destination) const { Multiply(destination, other); }
  // Gauss-Jordan with partial pivoting; an exact zero pivot leaves the identity
  // in the destination and returns false.
  bool Invert(CMatrix4x4& destination) const;
  bool IsIdentity() const;
  void ToFloats(float out[16]) const;
  void Transpose();

  // glFrustum and glOrtho conventions: eye looking along -z, clip depth -1 at near, +1 at far.
  static CMatrix4x4 Frustum(double left, double right, double bottom, double top, double near, double far);
  static CMatrix4x4 Ortho(double left, double right, double bottom, double top, double near, double far);
  static CMatrix4x4 Scaling(double sx, double sy, double sz);
  static CMatrix4x4 Translation(double x, double y, double z);
  // The 3x3 matrix of 2D homogeneous coordinates in rows and columns 0, 1 and 3.
  static CMatrix4x4 FromMatrix3x3(const CMatrix3x3& m);

  // v = M * v.
  void TransformInPlace(CHomogeneous4d& v) const;
  void TransformPoint4(CPoint3d& p, double& w) const;
};

}  // namespace mirova::geometry
