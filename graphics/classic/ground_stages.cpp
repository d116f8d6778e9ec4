// The bodies of the stages that draw the sky, the ground and the shadows on it.
#include "common/geometry/tolerance.h"
#include "common/utils/color.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/ground_and_sky.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {

// Sky and ground share one background routine; the two flags split it, so this stage asks for the
// sky half and the ground stage below for the other.
void DrawHorizonRenderStage::Draw(const RenderContext& context) {
  GroundAndSkyDrawer(context, nullptr).DrawSkyAndGround(true, false);
}

void DrawGroundRenderStage::Draw(const RenderContext& context) {
  GroundAndSkyDrawer(context, nullptr).DrawSkyAndGround(false, true);
}

// mask_ selects the parts by bits: 3 draws the near strip and the main quad, 6 the main quad and
// the horizon strip. Of the three stages built on the drawer, this one alone passes a sink.
void DrawGroundPlaneRenderStage::Draw(const RenderContext& context) {
  GroundAndSkyDrawer(context, GetSink()).DrawGroundPlane(false, mask_);
}

// A level or rising sun (z above -0.001) would send the planar projection to
// infinity or toward the sun: no ground shadows then, as for the face shadows.
void GroundShadowsRenderStage::Draw(const RenderContext& context) {
  // These checks come before any helper state is touched, so an early return has nothing to put
  // back.
  if (shadowMaster_ == nullptr || context.drawingHelper == nullptr || context.model == nullptr) return;
  const CRenderingOptions* options = context.GetRenderingOptions();
  CShadowInfo* shadows = context.model->GetShadowInfo();
  if (options == nullptr || shadows == nullptr || context.viewDefinition == nullptr) return;
  ShadowRenderParams params;
  InitShadowRenderParams(params);
  FillGroundShadowParams(params, context.model, context.viewDefinition, false);
  // Written as a negated test so that a NaN z also returns. A direction with z = -0.5 goes on, one
  // with z = 0 stops here.
  if (!(params.lightDirection.z < -mirova::geometry::kTolerance) || !CameraAboveGround(*context.viewDefinition))
    return;
  mirova::gl::IDrawingHelper& helper = *context.drawingHelper;
  const bool savedLighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  // The guards run in reverse order of declaration on leaving: colour, then offset, then lighting.
  // Their lambdas hold references, so the saved values must be declared before them.
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(savedLighting); });
  const bool savedFill = helper.IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  helper.GetPolygonOffset(&savedFactor, &savedUnits);
  mirova::utils::ScopeExit restoreOffset([&] {
    helper.SetPolygonOffsetFillEnabled(savedFill);
    helper.SetPolygonOffset(savedFactor, savedUnits);
  });
  float factor = 0.0f, units = 0.0f;
  GetPolygonOffsetForKind(1, factor, units);
  helper.SetPolygonOffsetFillEnabled(true);
  // The fill switch and the factor and units are separate states, which is why both were saved
  // above; setting one without the other would leave the shadows at the caller's offset.
  helper.SetPolygonOffset(factor, units);
  const mirova::utils::CColor savedColor = helper.GetColor();
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  helper.Color(GetGroundShadowColor(*options, shadows->GetDark()));
  shadowMaster_->DrawGroundShadows(&helper, params);
}

}  // namespace vellomar::graphics
