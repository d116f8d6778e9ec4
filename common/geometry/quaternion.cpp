/*
 * Converts rotations between axis and angle, 3x3 matrix and unit quaternion, and interpolates
 * between two of them. The converting constructors end in Normalize, because ToRotation and
 * GetAxisAngle give the right rotation only for unit length.
 */
#include "common/geometry/quaternion.h"

#include <cmath>

#include "common/geometry/transform.h"

namespace mirova::geometry {

CQuaternion::CQuaternion(double angle, const CVector3d& axis) {
  const double s = std::sin(angle / 2.0);
  x = axis.x * s;
  y = axis.y * s;
  z = axis.z * s;
  w = std::cos(angle / 2.0);
  // The axis should have unit length: for (0, 0, 2) and 90 degrees this step would turn the angle
  // into about 127 degrees.
  Normalize();
}

CQuaternion::CQuaternion(const CTransform& t) {
  const double* m = t.m;
  // For a rotation matrix this is 4 * w * w, so r below is 4 * w. Near a half turn w vanishes, and
  // the other branches divide by the largest of x, y and z instead. The half turn about z has the
  // diagonal -1, -1, 1, which gives d = 0, r = 4 and z = 1.
  const double d = 1.0 + m[0] + m[4] + m[8];
  if (d > 1e-9) {
    const double r = 2.0 * std::sqrt(d);
    x = (m[7] - m[5]) / r;
    y = (m[2] - m[6]) / r;
    z = (m[3] - m[1]) / r;
    w = r / 4.0;
  } else if (m[0] > m[4] && m[0] > m[8]) {
    const double r = 2.0 * std::sqrt(1.0 + m[0] - m[4] - m[8]);
    x = r / 4.0;
    y = (m[3] + m[1]) / r;
    z = (m[6] + m[2]) / r;
    w = (m[7] - m[5]) / r;
  } else if (m[4] > m[8]) {
    const double r = 2.0 * std::sqrt(1.0 + m[4] - m[0] - m[8]);
    x = (m[3] + m[1]) / r;
    y = r / 4.0;
    z = (m[5] + m[7]) / r;
    w = (m[2] - m[6]) / r;
  } else {
    const double r = 2.0 * std::sqrt(1.0 + m[8] - m[0] - m[4]);
    x = (m[6] + m[2]) / r;
    y = (m[5] + m[7]) / r;
    z = r / 4.0;
    w = (m[3] - m[1]) / r;
  }
  Normalize();
}

void CQuaternion::Normalize() {
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  // A vanishing quaternion has no direction to keep; leave it rather than
  // fill it with NaN.
  if (!(length > 1e-10)) return;
  x /= length;
  y /= length;
  z /= length;
  w /= length;
}

void CQuaternion::ToRotation(CTransform& t) const {
  double* m = t.m;
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z);
  m[4] = 1 - 2 * (x * x + z * z);
  m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y);
  m[7] = 2 * (y * z + w * x);
  m[8] = 1 - 2 * (x * x + y * y);
}

void CQuaternion::GetAxisAngle(CVector3d& axis, double& angle) const {
  // Rounding can push w just past 1, where acos would return NaN.
  angle = 2.0 * std::acos(std::fmax(-1.0, std::fmin(1.0, w)));
  const double s = std::sin(angle / 2.0);
  // Without rotation the axis is undefined; report the z axis.
  if (std::fabs(s) < 1e-10) {
    axis = CVector3d(0, 0, 1);
    return;
  }
  axis = CVector3d(x / s, y / s, z / s);
}

void CQuaternion::Slerp(CQuaternion& out, CQuaternion& q1, const CQuaternion& q2, double t) {
  double dot = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  // A quaternion and its negative are the same rotation; flipping one makes the interpolation take
  // the shorter way round.
  if (dot < 0.0) {
    q1 = CQuaternion(-q1.x, -q1.y, -q1.z, -q1.w);
    dot = -dot;
  }
  double k1, k2;
  // Close to equal, sin(theta) is too small to divide by, so plain linear weights are used. A dot
  // that rounding lifts above 1 lands there too and never reaches acos.
  if (1.0 - dot > 1e-6) {
    const double theta = std::acos(dot);
    k1 = std::sin((1.0 - t) * theta) / std::sin(theta);
    k2 = std::sin(t * theta) / std::sin(theta);
  } else {
    k1 = 1.0 - t;
    k2 = t;
  }
  out = CQuaternion(k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z, k1 * q1.w + k2 * q2.w);
}

}  // namespace mirova::geometry
