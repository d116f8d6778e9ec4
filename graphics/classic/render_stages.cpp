/*
 * Decides which steps of a frame run and times the ones that do. The tests draw on two sources:
 * the rendering options or shadow settings of the context's model, and, for the stages that play
 * back recorded packets, whether their queue in the sink holds any. The second kind needs the sink
 * set and its queues filled before the question is asked. A stage that runs enters its base's
 * Render, which opens a timer for the stage's entry and then calls the virtual Draw, so a skipped
 * stage opens no timer.
 */
#include "graphics/classic/render_stages.h"

#include "common/gl/face_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/stage_timer.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/components/background_image.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {

namespace stagedetail {

// Plain ints, because QueueHasPackets takes its queue as an int; the numbering itself stays with
// PacketQueue.
constexpr int kQueueEdges = PacketQueue::kEdges;
constexpr int kQueueTransparent = PacketQueue::kTransparentFaces;
constexpr int kQueueOtherStuff = PacketQueue::kOther;
constexpr int kQueueNonEdgeLines = PacketQueue::kLines;
constexpr int kQueueMatchPhotoStencil = PacketQueue::kStencilFaces;
constexpr int kQueueSelection = PacketQueue::kFaceHighlights;
constexpr int kQueueSectionSymbolFill = PacketQueue::kSectionSymbolFills;
constexpr int kQueueSectionSymbolLines = PacketQueue::kSectionSymbolLines;

// Null when the context has no model or the model has no options. Callers either test the result
// or have had MatchPhotoRenderStage::ShouldRender rule null out, so a frame without a model skips
// the option-driven stages.
const CRenderingOptions* Options(const RenderContext& context) {
  return context.model != nullptr ? context.model->GetRenderingOptions() : nullptr;
}

// Null under the same conditions as Options, and tested by both callers.
const CShadowInfo* Shadows(const RenderContext& context) {
  return context.model != nullptr ? context.model->GetShadowInfo() : nullptr;
}

}  // namespace stagedetail

void TimedRenderStage::Render(const RenderContext& context) {
  // A named local, so it lives until Render returns and spans the whole of Draw, even one left by
  // an exception. An unnamed temporary would end before Draw began.
  StageTimer timer(context, entry_);
  Draw(context);
}

// The same body as TimedRenderStage::Render, repeated because this class descends from
// DisplayListDispatchRenderStage instead; the match-photo variant below is a third copy, so a
// change to one belongs in all three.
void TimedDisplayListDispatchRenderStage::Render(const RenderContext& context) {
  StageTimer timer(context, entry_);
  Draw(context);
}

void TimedMatchPhotoRenderStage::Render(const RenderContext& context) {
  StageTimer timer(context, entry_);
  Draw(context);
}

// --- root stages ---------------------------------------------------------------

FogStartRenderStage::FogStartRenderStage() : TimedRenderStage(StageEntry::kFogStart) {}
bool FogStartRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetDisplayFog();
}

DrawHorizonRenderStage::DrawHorizonRenderStage() : TimedRenderStage(StageEntry::kDrawHorizon) {}
bool DrawHorizonRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetDrawHorizon();
}

WatermarkBackgroundRenderStage::WatermarkBackgroundRenderStage()
    : TimedRenderStage(StageEntry::kWatermarkBackground) {}
bool WatermarkBackgroundRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  // Fog suppresses the background watermarks only: with watermarks and fog both on, this is false
  // while WatermarkForegroundRenderStage still says yes.
  return options != nullptr && options->GetDisplayWatermarks() && !options->GetDisplayFog();
}

DrawGroundRenderStage::DrawGroundRenderStage() : TimedRenderStage(StageEntry::kDrawGround) {}
bool DrawGroundRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetDrawGround();
}

MatchPhotoBackgroundRenderStage::MatchPhotoBackgroundRenderStage()
    : TimedMatchPhotoRenderStage(StageEntry::kMatchPhotoBackground) {}
bool MatchPhotoBackgroundRenderStage::ShouldRender(const RenderContext& context) {
  // The base test has to stay first. It is true only when the model has rendering options, which
  // is what allows the dereference after it without a null check.
  return MatchPhotoRenderStage::ShouldRender(context) && stagedetail::Options(context)->GetPhotomatchDrawBackground();
}

DesignAxisRenderStage::DesignAxisRenderStage() : TimedRenderStage(StageEntry::kDesignAxis) {}
bool DesignAxisRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetDisplayDesignAxes();
}

MatchPhotoTextRenderStage::MatchPhotoTextRenderStage() : TimedMatchPhotoRenderStage(StageEntry::kMatchPhotoText) {}
bool MatchPhotoTextRenderStage::ShouldRender(const RenderContext& context) {
  // The base test has already established that the background image exists, so GetDib can be
  // called on it. A photo that has its Dib makes this false.
  return MatchPhotoRenderStage::ShouldRender(context) && context.model->GetBackgroundImage()->GetDib() == nullptr;
}

FogStopRenderStage::FogStopRenderStage() : TimedRenderStage(StageEntry::kFogStop) {}
// The same test as FogStartRenderStage, so start and stop both run or are both skipped as long as
// the option does not change within the frame.
bool FogStopRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetDisplayFog();
}

WatermarkForegroundRenderStage::WatermarkForegroundRenderStage()
    : TimedRenderStage(StageEntry::kWatermarkForeground) {}
bool WatermarkForegroundRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetDisplayWatermarks();
}

// --- model stages --------------------------------------------------------------

NorthDirectionRenderStage::NorthDirectionRenderStage() : TimedRenderStage(StageEntry::kNorthDirection) {}
bool NorthDirectionRenderStage::ShouldRender(const RenderContext& context) {
  const CShadowInfo* shadows = stagedetail::Shadows(context);
  return shadows != nullptr && shadows->GetDisplayNorth();
}

GroundShadowsRenderStage::GroundShadowsRenderStage() : TimedRenderStage(StageEntry::kGroundShadows) {}
bool GroundShadowsRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  const CShadowInfo* shadows = stagedetail::Shadows(context);
  // Both are needed below, so either one missing means no ground shadows.
  if (options == nullptr || shadows == nullptr) return false;
  // All four parts must hold, the second being an either-or: with shadows on, the ground plane off
  // and model transparency on, it still passes. The detail mask must contain bit 0x20, so 0x3F
  // passes and 0x1F does not.
  return shadows->GetDisplayShadows() && (shadows->GetDisplayOnGroundPlane() || options->GetModelTransparency()) &&
         options->GetRenderMode() != 0 && (context.params.detailMask & 0x20) != 0;
}

MatchPhotoForegroundStencilRenderStage::MatchPhotoForegroundStencilRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kMatchPhotoForegroundStencil) {}
// Looks at the queue alone, not at the photo or the fog, as this class does not descend from
// MatchPhotoRenderStage. With packets queued and fog on it runs while
// MatchPhotoForegroundRenderStage does not.
bool MatchPhotoForegroundStencilRenderStage::ShouldRender(const RenderContext& /*context*/) {
  return QueueHasPackets(stagedetail::kQueueMatchPhotoStencil);
}

MatchPhotoForegroundRenderStage::MatchPhotoForegroundRenderStage()
    : TimedMatchPhotoRenderStage(StageEntry::kMatchPhotoForeground) {}
bool MatchPhotoForegroundRenderStage::ShouldRender(const RenderContext& context) {
  return MatchPhotoRenderStage::ShouldRender(context) && stagedetail::Options(context)->GetPhotomatchDrawOverlay();
}

OtherStuffRenderStage::OtherStuffRenderStage() : TimedDisplayListDispatchRenderStage(StageEntry::kOtherStuff) {}
bool OtherStuffRenderStage::ShouldRender(const RenderContext& /*context*/) {
  return QueueHasPackets(stagedetail::kQueueOtherStuff);
}

// The program object is made with the stage, so GetProgram can hand out a reference from the
// start.
SectionPlaneSymbolFillAndTextRenderStage::SectionPlaneSymbolFillAndTextRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kSectionPlaneSymbolFillAndText) ,
      program_(std::make_unique<mirova::gl::FaceShaderProgram>()) {}
bool SectionPlaneSymbolFillAndTextRenderStage::ShouldRender(const RenderContext& /*context*/) {
  return QueueHasPackets(stagedetail::kQueueSectionSymbolFill);
}

SectionPlaneSymbolLinesRenderStage::SectionPlaneSymbolLinesRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kSectionPlaneSymbolLines) ,
      program_(std::make_unique<mirova::gl::SaawShaderProgram>()) {}
bool SectionPlaneSymbolLinesRenderStage::ShouldRender(const RenderContext& /*context*/) {
  return QueueHasPackets(stagedetail::kQueueSectionSymbolLines);
}

ActiveComponentPathRenderStage::ActiveComponentPathRenderStage()
    : TimedRenderStage(StageEntry::kActiveComponentPath) {}
bool ActiveComponentPathRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetShowActiveComponentContext();
}

NonEdgeLinesRenderStage::NonEdgeLinesRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kNonEdgeLines) ,
      program_(std::make_unique<mirova::gl::SaawShaderProgram>()) {}
bool NonEdgeLinesRenderStage::ShouldRender(const RenderContext& /*context*/) {
  return QueueHasPackets(stagedetail::kQueueNonEdgeLines);
}

DrawGroundPlaneRenderStage::DrawGroundPlaneRenderStage() : TimedRenderStage(StageEntry::kDrawGroundPlane) {}
// The same option as DrawGroundRenderStage, so both ground stages switch together. The part mask
// is not consulted here: a mask of 0 does not make this false.
bool DrawGroundPlaneRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  return options != nullptr && options->GetDrawGround();
}




SelectionHighlightRenderStage::SelectionHighlightRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kSelectionHighlight) ,
      program_(std::make_unique<mirova::gl::FaceShaderProgram>()) {}
bool SelectionHighlightRenderStage::ShouldRender(const RenderContext& /*context*/) {
  return QueueHasPackets(stagedetail::kQueueSelection);
}

// With no ShouldRender of its own, this stage inherits the one that is always true, so any
// condition on the camera has to be tested inside Draw.
CameraBoundsRenderStage::CameraBoundsRenderStage() : TimedRenderStage(StageEntry::kCameraBounds) {}

ActiveComponentAxisRenderStage::ActiveComponentAxisRenderStage()
    : TimedRenderStage(StageEntry::kActiveComponentAxis) {}
bool ActiveComponentAxisRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = stagedetail::Options(context);
  // Shares its option with ActiveComponentPathRenderStage, so the axis and the path appear or
  // vanish together.
  return options != nullptr && options->GetShowActiveComponentContext();
}


}  // namespace vellomar::graphics
