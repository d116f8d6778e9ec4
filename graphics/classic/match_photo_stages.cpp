// The bodies of the matched-photo stages: the photo behind the model, the
// stencil of the faces that stand in front of it, and the photo again over
// the model where those faces are.
#include <utility>

#include "common/utils/scope_exit.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/background_image_drawing.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "model/components/background_image.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace matchphotodetail {

// Both photo stages draw through here and differ in the opacity they pass and the stencil state
// they set around the call. Nothing is drawn without a photo, options, a helper and a view
// definition.
void DrawPhoto(const RenderContext& context, double opacity) {
  CBackgroundImage* photo = context.model != nullptr ? context.model->GetBackgroundImage() : nullptr;
  const CRenderingOptions* options = context.GetRenderingOptions();
  if (photo == nullptr || options == nullptr || context.drawingHelper == nullptr || context.viewDefinition == nullptr)
    return;
  DrawBackgroundImage(*photo, GetPhotoVeilColor(options->GetBackgroundColor(), opacity), *context.drawingHelper,
                      *context.viewDefinition);
}

}  // namespace matchphotodetail

void MatchPhotoBackgroundRenderStage::Draw(const RenderContext& context) {
  const CRenderingOptions* options = context.GetRenderingOptions();
  if (options != nullptr) matchphotodetail::DrawPhoto(context, options->GetPhotomatchBackgroundOpacity());
}

// Writes 1 into the stencil where the queued faces are what the depth buffer already shows,
// leaving colour and depth alone. The faces must therefore have been drawn before this stage. Each
// setting is saved before it changes, and its guard puts it back on every way out, including the
// early return for a missing sink.
void MatchPhotoForegroundStencilRenderStage::Draw(const RenderContext& context) {
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  RenderPacketSink* sink = GetSink();
  if (helper == nullptr) return;
  const bool lighting = helper->IsLightingEnabled();
  helper->SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper->SetLightingEnabled(lighting); });
  const bool offsetFill = helper->IsPolygonOffsetFillEnabled();
  float savedFactor = 0, savedUnits = 0;
  helper->GetPolygonOffset(&savedFactor, &savedUnits);
  float factor = 0, units = 0;
  // The same kind that RenderOpaqueNoShadow::DrawQueue uses for the opaque faces: a different
  // offset would shift the depths and the equality test below would fail.
  GetPolygonOffsetForKind(3, factor, units);
  helper->SetPolygonOffsetFillEnabled(true);
  helper->SetPolygonOffset(factor, units);
  mirova::utils::ScopeExit restoreOffset([&] {
    helper->SetPolygonOffset(savedFactor, savedUnits);
    helper->SetPolygonOffsetFillEnabled(offsetFill);
  });
  bool r = true, g = true, b = true, a = true;
  helper->GetColorMask(&r, &g, &b, &a);
  helper->SetColorMask(false, false, false, false);
  mirova::utils::ScopeExit restoreColorMask([&] { helper->SetColorMask(r, g, b, a); });
  const bool depthMask = helper->GetDepthMask();
  helper->SetDepthMask(false);
  mirova::utils::ScopeExit restoreDepthMask([&] { helper->SetDepthMask(depthMask); });
  const bool depthTest = helper->IsDepthTestEnabled();
  helper->SetDepthTestEnabled(true);
  mirova::utils::ScopeExit restoreDepthTest([&] { helper->SetDepthTestEnabled(depthTest); });
  const uint32_t depthFunc = helper->GetDepthFunc();
  // GL_EQUAL: a fragment passes where its depth is exactly the stored one, so faces hidden behind
  // others leave no mark.
  helper->SetDepthFunc(514);
  mirova::utils::ScopeExit restoreDepthFunc([&] { helper->SetDepthFunc(depthFunc); });
  const bool stencil = helper->IsStencilTestEnabled();
  helper->SetStencilTestEnabled(true);
  mirova::utils::ScopeExit restoreStencil([&] { helper->SetStencilTestEnabled(stencil); });
  uint32_t func = 0, mask = 0;
  int reference = 0;
  helper->GetStencilFunc(&func, &reference, &mask);
  // GL_ALWAYS with reference 1: the stencil test itself rejects nothing, and the reference is the
  // value that gets written.
  helper->SetStencilFunc(519, 1, 1);
  mirova::utils::ScopeExit restoreStencilFunc([&] { helper->SetStencilFunc(func, reference, mask); });
  uint32_t fail = 0, pass = 0, depthFail = 0;
  helper->GetStencilOp(&fail, &pass, &depthFail);
  // In the order fail, pass, depth fail, as read back above: GL_REPLACE on a pass, GL_KEEP
  // otherwise.
  helper->SetStencilOp(7680, 7681, 7680);
  mirova::utils::ScopeExit restoreStencilOp([&] { helper->SetStencilOp(fail, pass, depthFail); });
  if (sink == nullptr) return;
  RenderPacketQueue& queue = sink->GetQueue(PacketQueue::kStencilFaces);
  queue.DrawAll(*helper);
  // Playing doesn't empty the queue, so without this the same packets would draw again next time.
  queue.Clear();
}

void MatchPhotoForegroundRenderStage::Draw(const RenderContext& context) {
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  const CRenderingOptions* options = context.GetRenderingOptions();
  if (helper == nullptr || options == nullptr) return;
  const bool stencil = helper->IsStencilTestEnabled();
  uint32_t func = 0, mask = 0;
  int reference = 0;
  helper->GetStencilFunc(&func, &reference, &mask);
  uint32_t fail = 0, pass = 0, depthFail = 0;
  helper->GetStencilOp(&fail, &pass, &depthFail);
  // The stencil function, operations and switch go back together, once the photo is drawn.
  mirova::utils::ScopeExit restore([&] {
    helper->SetStencilOp(fail, pass, depthFail);
    helper->SetStencilFunc(func, reference, mask);
    helper->SetStencilTestEnabled(stencil);
  });
  helper->SetStencilTestEnabled(true);
  // GL_EQUAL with mask 1 compares just the lowest bit: a stored 1 passes, a stored 0 doesn't.
  helper->SetStencilFunc(514, 1, 1);
  // GL_KEEP in each slot, so drawing the photo leaves the marks as they are.
  helper->SetStencilOp(7680, 7680, 7680);
  matchphotodetail::DrawPhoto(context, options->GetPhotomatchOverlayOpacity());
}

void MatchPhotoTextRenderStage::Draw(const RenderContext& context) {
  if (context.drawingHelper == nullptr || context.viewDefinition == nullptr) return;
  // The casts drop any fraction: a width of 800.6 becomes 800.
  const int width = static_cast<int>(context.viewDefinition->GetViewportWidth());
  const int height = static_cast<int>(context.viewDefinition->GetViewportHeight());
  DrawMissingPhotoPlaceholder(*context.drawingHelper, width, height);
}

}  // namespace vellomar::graphics
