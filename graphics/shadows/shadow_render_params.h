// What the shadow stages hand to every shadow build and draw: the sun, the
// ground and receiver planes, the camera and the shadow switches.
#pragma once

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

class CShadowInfo;
class CVellomarModel;
class CViewDefinition;

namespace mirova::geometry {
class CTransform;
}

namespace vellomar::graphics {

struct ShadowRenderParams {
  CShadowInfo* shadowInfo = nullptr;
  CVellomarModel* model = nullptr;
  const CViewDefinition* viewDefinition = nullptr;
  // The direction light travels in: the sun direction negated.
  mirova::geometry::CVector3d lightDirection{0.0, 0.0, 1.0};
  // z = 0, where ground shadows fall.
  mirova::geometry::CPlane3d groundPlane{0.0, 0.0, 1.0, 0.0};
  mirova::geometry::CPoint3d eye{0.0, 0.0, 0.0};
  mirova::geometry::CVector3d viewDirection{0.0, 0.0, 1.0};
  // Below the model; the volumes end on it.
  mirova::geometry::CPlane3d receiverPlane{0.0, 0.0, 1.0, 0.0};
  // Stays in model space when the params enter an instance; the ground
  // drawer and the sun-silhouette test read this copy.
  mirova::geometry::CVector3d lightDirection2{0.0, 0.0, 1.0};
  bool perspective = true;
  bool groundShadows = false;
  bool faceShadows = false;
  bool edgesCastShadows = false;
};

void InitShadowRenderParams(ShadowRenderParams& params);
// The ground-shadows stage passes false for displayShadowsOverride.
void FillGroundShadowParams(ShadowRenderParams& params, CVellomarModel* model, const CViewDefinition* view,
                            bool displayShadowsOverride);
void FillFullShadowParams(ShadowRenderParams& params, CVellomarModel* model, const CViewDefinition* view, bool facesWanted,
                          bool optionsVeto);
// A perspective eye at or above the model tolerance, or a parallel view
// looking down or level.
bool CameraAboveGround(const CViewDefinition& view);
// Carries the light, the ground plane and the eye line into the space the
// transform maps to; the other fields keep their model-space values.
void TransformShadowRenderParams(ShadowRenderParams& params, const mirova::geometry::CTransform& transform);

}  // namespace vellomar::graphics
