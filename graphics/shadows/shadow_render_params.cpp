/*
 * Turns a model and a view into the parameter set for one kind of shadow, ground or full. Both
 * fill functions run the same common step for sun and camera, then add their own switch, and the
 * full one also places the receiver plane. A separate step moves a filled set into another
 * coordinate space, so it has to come after the fill.
 */
#include "graphics/shadows/shadow_render_params.h"

#include <algorithm>

#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

using mirova::geometry::CVector3d;

// Run this before refilling a reused struct, because the fill functions leave fields as they were
// when the shadow info or view is null.
void InitShadowRenderParams(ShadowRenderParams& params) { params = ShadowRenderParams(); }

namespace {

void ShadowRenderParamsFillCommon(ShadowRenderParams& params, CVellomarModel* model, const CViewDefinition* view) {
  params.model = model;
  params.viewDefinition = view;
  params.shadowInfo = model != nullptr ? model->GetShadowInfo() : nullptr;
  if (params.shadowInfo != nullptr) {
    const mirova::geometry::CUnitVector3d& sun = params.shadowInfo->GetSunDirection();
    // A sun straight overhead at (0, 0, 1) gives light travelling along (0, 0, -1).
    params.lightDirection = CVector3d(-sun.x, -sun.y, -sun.z);
    params.lightDirection2 = params.lightDirection;
    params.edgesCastShadows = params.shadowInfo->GetEdgesCastShadows();
  }
  if (view != nullptr) {
    const CCamera& camera = view->GetCamera();
    params.eye = camera.Eye;
    const mirova::geometry::CUnitVector3d direction = camera.GetDirection();
    params.viewDirection = CVector3d(direction.x, direction.y, direction.z);
    params.perspective = camera.Perspective;
  }
}

}  // namespace

void FillGroundShadowParams(ShadowRenderParams& params, CVellomarModel* model, const CViewDefinition* view,
                            bool displayShadowsOverride) {
  ShadowRenderParamsFillCommon(params, model, view);
  // The ground-plane switch is enough alone, while the general display switch counts only together
  // with the override.
  if (params.shadowInfo != nullptr)
    params.groundShadows = params.shadowInfo->GetDisplayOnGroundPlane() ||
                           (params.shadowInfo->GetDisplayShadows() && displayShadowsOverride);
}

void FillFullShadowParams(ShadowRenderParams& params, CVellomarModel* model, const CViewDefinition* view, bool facesWanted,
                          bool optionsVeto) {
  ShadowRenderParamsFillCommon(params, model, view);
  params.faceShadows =
      params.shadowInfo != nullptr && params.shadowInfo->GetDisplayOnAllFaces() && facesWanted && !optionsVeto;
  // With face shadows off the receiver plane keeps its earlier value, so read it only when
  // faceShadows is true.
  if (!params.faceShadows) return;
  double h = 0.0;
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  if (root != nullptr) {
    const mirova::geometry::CBoundingBox3d bounds = root->GetBounds();
    // Capped at 0, so a model floating above the ground still gets a plane below z = 0. Invalid
    // bounds leave h at 0.
    if (bounds.IsValid()) h = std::min(bounds.zmin, 0.0);
  }
  // A perspective eye that passes this test is already above the ground, so in practice this
  // lowers h only for a parallel view, whose eye may lie at any height.
  if (view != nullptr && CameraAboveGround(*view)) h = std::min(h, view->GetCamera().Eye.z);
  // The plane lies one unit under h: with zmin = -5, h is -5, the last coefficient is 6 and the
  // plane is z = -6.
  params.receiverPlane = mirova::geometry::CPlane3d(0.0, 0.0, 1.0, -(h - 1.0));
}

bool CameraAboveGround(const CViewDefinition& view) {
  const CCamera& camera = view.GetCamera();
  if (camera.Perspective) return camera.Eye.z >= mirova::geometry::kTolerance;
  // Position says nothing about a parallel view, so its direction decides.
  return camera.GetDirection().z < mirova::geometry::kTolerance;
}

void TransformShadowRenderParams(ShadowRenderParams& params, const mirova::geometry::CTransform& transform) {
  mirova::geometry::CUnitVector3d light(params.lightDirection.x, params.lightDirection.y, params.lightDirection.z);
  transform.TransformUnitVector(light);
  params.lightDirection = CVector3d(light.x, light.y, light.z);
  transform.TransformPlaneInPlace(params.groundPlane);
  // Eye and direction travel as one line, so the eye is moved as a point and the direction as a
  // direction.
  mirova::geometry::CLine3d eyeLine(
      params.eye,
      mirova::geometry::CUnitVector3d(params.viewDirection.x, params.viewDirection.y, params.viewDirection.z));
  transform.TransformLineInPlace(eyeLine);
  params.eye = eyeLine.origin;
  params.viewDirection = CVector3d(eyeLine.direction.x, eyeLine.direction.y, eyeLine.direction.z);
}

}  // namespace vellomar::graphics
