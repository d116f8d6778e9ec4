/*
 * Picks the axes that standard views and the camera's up vector are measured against. One switch
 * test gates the lookups: with the switch off or a null model they yield world axes or the
 * identity. Otherwise drawing axes apply, and the reference axes used for the up vector prefer the
 * outermost open definition.
 */
#include "model/scenes/standard_view_axes.h"

#include <cmath>

#include "common/utils/feature_switches.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/design_cs.h"
#include "model/components/instance_path.h"
#include "model/core/vellomar_model.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

namespace {

// The null test comes first, so callers may dereference the model once this returns true.
bool UsesMainAxes(const CVellomarModel* model) {
  return model != nullptr && FeatureSwitches::IsEnabled("StandardViewsUseMainAxes");
}
CVector3d StandardViewAxesVec(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }
double StandardViewAxesDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Lengths with squares up to 1e-20 count as 0.
double StandardViewAxesLength(const CVector3d& v) {
  const double squared = StandardViewAxesDot(v, v);
  return squared <= 1e-20 ? 0.0 : std::sqrt(squared);
}

}  // namespace

CameraAxes GetStandardViewAxes(const CVellomarModel* model) {
  CameraAxes axes;
  if (!UsesMainAxes(model) || model->GetDesignAxes() == nullptr) return axes;
  const CDesignCS& design = *model->GetDesignAxes();
  axes.x = design.GetAxis(0);
  axes.y = design.GetAxis(1);
  axes.z = design.GetAxis(2);
  return axes;
}

CTransform GetStandardViewTransform(const CVellomarModel* model) {
  if (!UsesMainAxes(model)) return CTransform();
  CTransform transform;
  if (model->GetDesignAxes() != nullptr) transform = model->GetDesignAxes()->GetTransform();
  const CComponent* active = model->GetActiveComponent();
  // The right-hand factor acts first: drawing axes, then the active component's placement.
  // Swapping them would change the result.
  if (active != nullptr && active != model->GetRootComponent()) transform = active->GetAxesTransform() * transform;
  return transform;
}

CameraAxes GetReferenceAxes(const CVellomarModel* model) {
  // The edit axes replace the drawing axes here rather than combining with them; an empty path or
  // a missing definition falls through to the latter.
  if (UsesMainAxes(model) && model->GetEditPath().GetInstanceCount() > 0) {
    const CComponentInstance* outermost = model->GetEditPath().GetInstance(0);
    if (outermost != nullptr && outermost->GetDefinition() != nullptr) {
      const CTransform& edit = outermost->GetDefinition()->GetAxesTransform();
      return CameraAxes{edit.GetXAxis(), edit.GetYAxis(), edit.GetZAxis()};
    }
  }
  return GetStandardViewAxes(model);
}

CameraAxes TransformAxes(const CTransform& transform, const CameraAxes& axes) {
  // Each axis is normalised separately, which drops scale, but a skewing transform can leave the
  // three no longer perpendicular.
  return CameraAxes{CUnitVector3d(transform.TransformVector(StandardViewAxesVec(axes.x))),
                    CUnitVector3d(transform.TransformVector(StandardViewAxesVec(axes.y))),
                    CUnitVector3d(transform.TransformVector(StandardViewAxesVec(axes.z)))};
}

CUnitVector3d ComputeCameraUpVector(const CVellomarModel* model, const CPoint3d& eye, const CPoint3d& target,
                                    const CVector3d& reference) {
  const CameraAxes axes = GetReferenceAxes(model);
  const CUnitVector3d d(eye, target);
  CVector3d w = axes.z.Cross(d);
  // The length of w is the sine of the angle between z and the view, so near 0 z gives no usable
  // up.
  if (StandardViewAxesLength(w) > 1e-6) {
    // d x (z x d) is z without its part along d: for d = (1,0,0) and z = (0,0,1), w is (0,1,0) and
    // up is (0,0,1).
    CUnitVector3d up(StandardViewAxesVec(d).Cross(w));
    if (StandardViewAxesDot(StandardViewAxesVec(up), reference) < 0.0) up.Reverse();
    return up;
  }
  // Looking straight down, d = (0,0,-1) and y = (0,1,0) give up = (0,1,0); `reference` is not
  // consulted.
  w = axes.y.Cross(d);
  return CUnitVector3d(StandardViewAxesVec(d).Cross(w));
}
