/*
 * Slides a view's camera sideways by one step per frame. The constructor probes the depth once and
 * fixes from it an anchor and the model length of one pixel there; NextFrame reuses that length
 * for every step in 3D. Each step sets the wait before the next frame and invalidates the view.
 */
#include "viewer/view/autopan_animation.h"

#include <algorithm>

#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/depth_probe.h"
#include "viewer/view/design_view.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

namespace {

constexpr double kAutopanFrameTime = 0.0625;

}  // namespace

CAutopanAnimation::CAutopanAnimation(CDesignView* view, double dx, double dy) : dx_(dx), dy_(dy) {
  const CViewDefinition* definition = view->GetViewDefinitionConst();
  const CCamera& camera = definition->GetCamera();
  int cx = 0, cy = 0;
  definition->GetViewportCenter(cx, cy);
  DepthProbe probe(view);
  probe.ProbeAround(cx, cy);
  anchor_ = camera.Target;
  CPoint3d at;
  if (probe.GetCoveredCount() > 0 && view->WindowToModel(CPoint3d(cx, cy, probe.GetAverageDepth()), at)) anchor_ = at;
  const CVector3d ahead = anchor_ - camera.Eye;
  const mirova::geometry::CUnitVector3d direction = camera.GetDirection();
  // A negative dot product puts the anchor behind the eye, where a pixel length would mean
  // nothing, so the camera target takes over.
  if (ahead.x * direction.x + ahead.y * direction.y + ahead.z * direction.z < 0.0) anchor_ = camera.Target;
  pixelLength_ = view->ScaledPixelsToModel2(1.0, anchor_);
}

double CAutopanAnimation::StepsFor(double averageFrameTime) {
  // An average of 0.0625 s or less gives 32 steps, 0.25 s gives 8, and from 0.5 s on it stays at
  // 4.
  return std::max(4.0, 2.0 / std::max(kAutopanFrameTime, averageFrameTime));
}

bool CAutopanAnimation::NextFrame(IDesignView* view) {
  const double a = StepsFor(view->GetAverageFrameTime());
  CViewDefinition* definition = view->GetViewDefinition();
  const double width = definition->GetViewportWidth();
  const double height = definition->GetViewportHeight();
  const CCamera& camera = definition->GetCamera();
  if (camera.Is2D) {
    definition->PanImageByPixels(width * dx_ / a, height * dy_ / a);
  } else {
    const CVector3d move = definition->GetXAxis() * (width * dx_ / a * pixelLength_) +
                           definition->GetYAxis() * (height * dy_ / a * pixelLength_);
    // Eye and target take the same move, so direction and distance stay as they were.
    const CPoint3d eye = camera.Eye + move;
    const CPoint3d target = camera.Target + move;
    const mirova::geometry::CUnitVector3d up = camera.Up;
    definition->SetCameraLookAt(eye, target, up);
  }
  const double last = view->GetLastFrameTime();
  // A frame of 0.02 s leaves 0.0425 s to wait; a slow one leaves none.
  view->SetAnimationInterval(last < kAutopanFrameTime ? kAutopanFrameTime - last : 0.0);
  view->Invalidate(false);
  return true;
}
