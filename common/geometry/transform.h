// The affine placement and change of coordinates: a point goes to
// (m * p + origin) * scale. The identity and rigid flags are the fast paths of
// every operation and are set exactly as each constructor and setter says.
#pragma once

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

class CTransform {
 public:
  // Row by row: column j is the image of the unit axis j.
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CPoint3d origin;
  // A uniform multiplier; the 4x4 form's w is 1 / scale.
  double scale = 1.0;
  bool isIdentity = true;
  // The 3x3 part is orthonormal; says nothing about scale.
  bool isRigid = true;

  // The identity.
  CTransform() = default;
  // The axes become the columns as they are; marked rigid without checking.
  CTransform(const CVector3d& xAxis, const CVector3d& yAxis, const CVector3d& zAxis, const CPoint3d& origin);
  // A frame whose z axis is the normal.
  CTransform(const CPoint3d& origin, const CUnitVector3d& normal);
  // From a column-major 4x4 matrix; the projective row a[3], a[7], a[11] is dropped.
  explicit CTransform(const double a[16]) { SetColumnMajor(a); }
  explicit CTransform(const float a[16]);
  explicit CTransform(const CVector3d& translation) { SetToTranslation(translation); }

  static CTransform Translation(const CVector3d& v) { return CTransform(v); }
  static CTransform Scaling(double sx, double sy, double sz);
  static CTransform ScalingAboutPoint(const CPoint3d& p, double sx, double sy, double sz);
  // Counter-clockwise about the axis through p (right-hand rule); axis is a unit vector.
  static CTransform Rotation(const CPoint3d& p, const CVector3d& axis, double angle);

  void SetColumnMajor(const double a[16]);
  void SetToTranslation(const CVector3d& v);
  // Becomes a pure translation to p.
  void SetTranslation(const CPoint3d& p);
  void SetScaling(double s) { SetScaling(s, s, s); }
  void SetScaling(double sx, double sy, double sz);
  void SetRotation(const CPoint3d& p, const CVector3d& axis, double angle);
  void SetIdentity() { *this = CTransform(); }
  // Takes the 3x3 part of linear, then computes both flags.
  void SetParts(const CTransform& linear, const CPoint3d& origin, double scale);
  // As SetParts; with normalise, snaps an identity to the exact identity and
  // orthonormalises a rigid result.
  void SetFromParts(const CTransform& linear, const CPoint3d& origin, double scale, bool normalise);
  void ResetLinearPart();
  void ResetScale() { scale = 1.0; }
  void ResetOrigin() { origin = CPoint3d(); }
  void UpdateFlags();

  // Each of the 13 doubles differs by less than tol; flags are not compared.
  bool IsEqual(const CTransform& other, double tol = kTolerance) const;
  bool operator!=(const CTransform& other) const { return !IsEqual(other); }
  bool IsLinearPartIdentity(double tol) const;
  bool IsIdentity() const;
  bool IsOrthonormal() const;
  bool IsOrthogonal() const;
  bool IsMirrored() const;
  double Determinant() const;
  bool IsInvertible() const;
  bool IsSingular() const;
  bool IsValid() const;

  // The image of the zero point.
  CPoint3d GetOrigin() const { return {origin.x * scale, origin.y * scale, origin.z * scale}; }
  CUnitVector3d GetXAxis() const { return CUnitVector3d(m[0], m[3], m[6]); }
  CUnitVector3d GetYAxis() const { return CUnitVector3d(m[1], m[4], m[7]); }
  CUnitVector3d GetZAxis() const { return CUnitVector3d(m[2], m[5], m[8]); }
  double GetXScale() const;
  double GetYScale() const;
  double GetZScale() const;
  CVector3d GetScaleFactors() const { return {GetXScale(), GetYScale(), GetZScale()}; }
  double GetScale() const { return scale; }
  // Angle in [0, 2pi) of the x axis about the z axis.
  double GetZRotationAngle() const;
  void GetColumnMajor(double a[16]) const;
  void GetColumnMajorFloats(float a[16]) const;

  CPoint3d TransformPoint(const CPoint3d& p) const;
  void TransformPointInPlace(CPoint3d& p) const { p = TransformPoint(p); }
  CVector3d TransformVector(const CVector3d& v) const;
  void TransformDirectionInPlace(CVector3d& v) const { v = TransformVector(v); }
  void TransformUnitVector(CUnitVector3d& u) const;
  // Through the inverse, renormalised.
  CPlane3d TransformPlane(const CPlane3d& plane) const;
  void TransformPlaneInPlace(CPlane3d& plane) const { plane = TransformPlane(plane); }
  void TransformPlaneEquationInPlace(CPlane3d& plane) const;
  CLine3d TransformLine(const CLine3d& line) const;
  // Returns the stretch along the line.
  double TransformLineInPlace(CLine3d& line) const;
  CBoundingBox3d TransformBox(const CBoundingBox3d& box) const;
  void TransformBoxInPlace(CBoundingBox3d& box) const;

  // a * b applies b first, then a.
  CTransform operator*(const CTransform& b) const;
  // Leaves a singular transform exactly as it was.
  void Invert();
  CTransform Inverse() const;
  bool InvertRotation();
  void Orthonormalize();
  void OrthonormalizeIfRigid();
  static void Interpolate(CTransform& out, const CTransform& first, const CTransform& second, double t);
};

}  // namespace mirova::geometry
