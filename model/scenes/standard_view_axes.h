// The axes that standard views and the camera's up vector are taken from: the
// world axes, or while "StandardViewsUseMainAxes" is on the model's drawing
// axes and the component being edited.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"

class CVellomarModel;

struct CameraAxes {
  mirova::geometry::CUnitVector3d x{1, 0, 0};
  mirova::geometry::CUnitVector3d y{0, 1, 0};
  mirova::geometry::CUnitVector3d z{0, 0, 1};
};

// The world axes, or the drawing axes while the switch is on.
CameraAxes GetStandardViewAxes(const CVellomarModel* model);
// The identity while the switch is off; else the drawing axes' transform,
// followed by the edit transform of the active component when that is not
// the root component.
mirova::geometry::CTransform GetStandardViewTransform(const CVellomarModel* model);
// As GetStandardViewAxes, but while the switch is on and something is open
// for editing, the axes of the edit transform of the outermost open
// definition.
CameraAxes GetReferenceAxes(const CVellomarModel* model);
// Each axis taken through the transform as a vector and normalised.
CameraAxes TransformAxes(const mirova::geometry::CTransform& transform, const CameraAxes& axes);
// The up vector perpendicular to the view from eye to target, in the plane
// of the view and the reference z axis, on the side of `reference` (looking
// along that z axis, the reference y axis decides instead).
mirova::geometry::CUnitVector3d ComputeCameraUpVector(const CVellomarModel* model,
                                                      const mirova::geometry::CPoint3d& eye,
                                                      const mirova::geometry::CPoint3d& target,
                                                      const mirova::geometry::CVector3d& reference);
