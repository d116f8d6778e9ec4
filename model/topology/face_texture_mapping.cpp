/*
 * Holds one face side's texture matrix, its inverse, a projection direction and pins. Setting or
 * resetting the matrix renews the inverse in the same call, and matrix and projection each change
 * only their own flag bit, so either can be cleared without the other. Pins have no flag: they
 * count in the validity check, but not for emptiness or equality.
 */
#include "model/topology/face_texture_mapping.h"

#include <cmath>

#include "common/geometry/tolerance.h"

using mirova::geometry::CMatrix3x3;
using mirova::geometry::CVector3d;
using mirova::geometry::IsFiniteDouble;

namespace {

// A singular matrix has no inverse worth keeping: the identity stands in.
CMatrix3x3 InverseOf(const CMatrix3x3& matrix) {
  CMatrix3x3 adjugate;
  if (std::fabs(matrix.Adjugate(adjugate)) < mirova::geometry::kToleranceSquared) return CMatrix3x3();
  return matrix.Inverse();
}

bool IsFinitePoint(const mirova::geometry::CPoint2d& point) { return IsFiniteDouble(point.x) && IsFiniteDouble(point.y); }

}  // namespace

bool FaceTextureMapping::IsEmpty() const {
  // The matrix is not looked at: one stored with `set` false leaves the side empty, while a
  // projection of 1e-12 without its flag does not.
  return flags_ == 0 && projection_.x == 0.0 && projection_.y == 0.0 && projection_.z == 0.0;
}

void FaceTextureMapping::Reset() { *this = FaceTextureMapping(); }

void FaceTextureMapping::ClearProjection() {
  projection_ = CVector3d();
  flags_ &= ~kProjectionSet;
}

void FaceTextureMapping::ResetMatrix() {
  matrix_ = CMatrix3x3();
  inverse_ = CMatrix3x3();
  flags_ &= ~kMatrixSet;
}

void FaceTextureMapping::SetMatrix(const CMatrix3x3& matrix, bool set) {
  matrix_ = matrix;
  inverse_ = InverseOf(matrix);
  flags_ = set ? flags_ | kMatrixSet : flags_ & ~kMatrixSet;
}

void FaceTextureMapping::SetProjection(const CVector3d& direction, bool set) {
  projection_ = direction;
  flags_ = set ? flags_ | kProjectionSet : flags_ & ~kProjectionSet;
}

bool FaceTextureMapping::operator==(const FaceTextureMapping& other) const {
  return flags_ == other.flags_ && projection_ == other.projection_ &&
         CMatrix3x3::IsEqual(matrix_, other.matrix_, mirova::geometry::kTolerance);
}

bool FaceTextureMapping::IsValid() const {
  if ((flags_ & kMatrixSet) != 0 && (!matrix_.IsValid() || !inverse_.IsValid())) return false;
  if ((flags_ & kProjectionSet) != 0) {
    const CVector3d& p = projection_;
    if (!IsFiniteDouble(p.x) || !IsFiniteDouble(p.y) || !IsFiniteDouble(p.z)) return false;
    // Finite components can still overflow when squared: 1e200 gives infinity, which fails the
    // comparison. (0, 0.6, 0.8) gives 0.36 + 0.64 = 1 and passes.
    if (!(std::fabs(p.x * p.x + p.y * p.y + p.z * p.z - 1.0) < mirova::geometry::kToleranceSquared)) return false;
  }
  for (const mirova::TexturePin& pin : pins_)
    if (!IsFinitePoint(pin.texturePoint) || !IsFinitePoint(pin.modelPoint)) return false;
  return true;
}
