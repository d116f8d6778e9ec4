/*
 * Keeps the nested frames a view draws in. Pushing a transform carries the eye, the view
 * direction, the filter and the section planes into the new frame together, and popping takes them
 * back one level. The front of the eye and direction stacks is the world value and the back is the
 * current frame's, so SetEye has to come before the first push. Filters and section planes can
 * also be pushed between transforms, and have to be popped again before the transform around them.
 */
#include "viewer/view/drawing_base.h"

#include "common/geometry/transform.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

CDrawingBase::CDrawingBase() = default;

CDrawingBase::~CDrawingBase() = default;

void CDrawingBase::PushTransform(const CTransform& transform) {
  // World values, from the front of the stacks. The inverse of the combined top is applied to them
  // and not to the enclosing frame's local eye, which would undo the outer transforms twice.
  const CPoint3d eye = GetEyePoint();
  const CVector3d direction = GetViewDirection();
  transforms_.Push(transform);
  const CTransform& inverse = transforms_.InverseTop();
  eyePoints_.push_back(inverse.TransformPoint(eye));
  viewDirections_.push_back(inverse.TransformVector(direction));
  filters_.PushTransformed(transform);
  sectionClipper_.PushTransform(transform);
}

void CDrawingBase::PopTransform() {
  // An unbalanced pop would otherwise take the world eye and the filter of
  // the outermost frame with it.
  if (!HasTransform()) return;
  transforms_.Pop();
  filters_.PopTransformed();
  sectionClipper_.PopTransform();
  if (!eyePoints_.empty()) eyePoints_.pop_back();
  if (!viewDirections_.empty()) viewDirections_.pop_back();
}

bool CDrawingBase::HasTransform() const { return transforms_.Depth() > 0; }

const CTransform& CDrawingBase::GetTransform() const { return transforms_.Top(); }

const CTransform& CDrawingBase::GetInverseTransform() const { return transforms_.InverseTop(); }

CPoint3d CDrawingBase::GetLocalEyePoint() const { return eyePoints_.empty() ? CPoint3d() : eyePoints_.back(); }

CVector3d CDrawingBase::GetLocalViewDirection() const {
  return viewDirections_.empty() ? CVector3d(0, 0, 1) : viewDirections_.back();
}

void CDrawingBase::SetEye(const CPoint3d& eye, const CVector3d& direction) {
  eyePoints_.assign(1, eye);
  viewDirections_.assign(1, direction);
}

mirova::geometry::IGeomFilter* CDrawingBase::GetFilter() { return filters_.GetTop(); }

void CDrawingBase::ClearFilters() { filters_.Clear(); }

void CDrawingBase::PushFilter(mirova::geometry::IGeomFilter* filter) { filters_.Push(filter); }

void CDrawingBase::PopFilter() { filters_.Pop(); }

void CDrawingBase::PushSectionPlane(CSectionPlane* plane) { sectionClipper_.PushSectionPlane(plane); }

void CDrawingBase::PopSectionPlane() { sectionClipper_.PopSectionPlane(); }

void CDrawingBase::SetSectionCutting(bool cutting) {
  sectionCutting_ = cutting;
  sectionClipper_.SetDisabled(cutting);
}

CSectionClipper* CDrawingBase::GetSectionClipper() { return &sectionClipper_; }

CPoint3d CDrawingBase::GetEyePoint() const { return eyePoints_.empty() ? CPoint3d() : eyePoints_.front(); }

CVector3d CDrawingBase::GetViewDirection() const {
  return viewDirections_.empty() ? CVector3d(0, 0, 1) : viewDirections_.front();
}

// Pops the transform stack directly and not through PopTransform, which would also take a level
// off the filters and the section clipper.
void CDrawingBase::ResetStacks() {
  while (transforms_.Depth() > 0) transforms_.Pop();
  eyePoints_.clear();
  viewDirections_.clear();
}
