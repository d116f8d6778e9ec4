// A rotation quaternion, used to interpolate between placements.
#pragma once

#include "common/geometry/vector3d.h"

namespace mirova::geometry {

class CTransform;

class CQuaternion {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 1.0;

  // No rotation.
  constexpr CQuaternion() = default;
  constexpr CQuaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
  // The rotation by angle about axis.
  CQuaternion(double angle, const CVector3d& axis);
  // From the 3x3 part of a transform.
  explicit CQuaternion(const CTransform& transform);

  void Normalize();
  // Writes the nine elements of the transform's 3x3 part, nothing else.
  void ToRotation(CTransform& transform) const;
  void GetAxisAngle(CVector3d& axis, double& angle) const;
  // q1 is negated in place when the two lie in opposite hemispheres.
  static void Slerp(CQuaternion& out, CQuaternion& q1, const CQuaternion& q2, double t);
};

}  // namespace mirova::geometry
