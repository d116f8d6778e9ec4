// The stages around the model's own faces and edges: the watermarks behind
// and over the frame, the drawing axes and the north line, and the queues of
// other stuff, section-plane symbols and non-edge lines.
#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/load_program_state.h"
#include "common/gl/pixel_format_config.h"
#include "common/gl/saaw_shader_program.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/infinite_line_render_packet.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/stage_support.h"
#include "graphics/classic/watermark_drawing.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/components/design_cs.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace overlaystagesdetail {

// Numerically these are GL_LEQUAL (0x203) and, below it, GL_GREATER (0x204).
constexpr uint32_t kLessOrEqual = 515;
constexpr uint32_t kGreater = 516;
constexpr uint16_t kSolid = 0xFFFF;
// The bits 1000 repeat four times, so one step in four along the line is lit.
constexpr uint16_t kDotted = 0x8888;

// Projection x model-view of the helper: what the infinite lines clip with.
mirova::geometry::CMatrix4x4 ClipMatrixOf(const mirova::gl::IDrawingHelper& helper) {
  mirova::geometry::CMatrix4x4 projection, modelView, clip;
  // Reads GL_PROJECTION (5889) and then GL_MODELVIEW (5888) as the helper holds them at this
  // moment, so both must already be set for the view when a stage calls this. Multiply writes the
  // product into its first argument, clip.
  helper.GetMatrix(5889, projection.a);
  helper.GetMatrix(5888, modelView.a);
  projection.Multiply(clip, modelView);
  return clip;
}

// Gives one half of an infinite line. The design axis stage calls it twice per axis with opposite
// directions, which lets the two halves carry different stipples.
mirova::geometry::CBoundedLine3d HalfLine(const mirova::geometry::CPoint3d& origin,
                                          const mirova::geometry::CUnitVector3d& direction) {
  return mirova::geometry::CBoundedLine3d::FromOriginDirection(origin, direction, false, true);
}

void DrawWatermarkStage(const RenderContext& context, bool background) {
  const CRenderingOptions* options = context.GetRenderingOptions();
  // GetRenderingOptions returns null for a null model, so this test also covers the dereference of
  // context.model below.
  if (options == nullptr || context.drawingHelper == nullptr || context.viewDefinition == nullptr) return;
  DrawWatermarks(*context.model, *options, *context.viewDefinition, *context.drawingHelper, context.params.pixelScale,
                 context.params, background);
}

// The wide-line queue stages: the queue through the stage's program at
// GL_LEQUAL; the program and the depth function restored.
void DrawLineQueue(const RenderContext& context, RenderPacketQueue& queue, mirova::gl::SaawShaderProgram& program,
                   bool& failureLogged, const char* stage) {
  mirova::gl::GLStateCache* cache = modelstagesdetail::StateCacheOf(context.drawingHelper);
  if (cache == nullptr || !modelstagesdetail::EnsureBuilt(program, failureLogged, stage)) {
    // The packets are dropped even when nothing can be drawn; otherwise they would still be in the
    // queue the next time it is drawn.
    queue.Clear();
    return;
  }
  mirova::gl::ShaderProgram* savedProgram = cache->GetShaderProgram();
  mirova::utils::ScopeExit restoreProgram([&] { cache->SetShaderProgram(savedProgram); });
  const uint32_t savedDepthFunc = cache->GetDepthFunc();
  // Scope guards run in reverse order of declaration, so on the way out the depth function goes
  // back first and the program after it. Each old value is read before the stage changes it.
  mirova::utils::ScopeExit restoreDepthFunc([&] { cache->SetDepthFunc(savedDepthFunc); });
  // Less-or-equal keeps a line that lies exactly at the stored depth, which a strict less-than
  // would reject.
  cache->SetDepthFunc(kLessOrEqual);
  modelstagesdetail::PrepareLineProgram(*context.drawingHelper, *cache, program);
  queue.DrawAllWithProgram(*cache, program);
  queue.Clear();
}

}  // namespace overlaystagesdetail

// Missing options, a missing helper or a missing context all count as no peeling, and
// NonEdgeLinesRenderStage then goes on to its queue.
bool FrameUsesDepthPeeling(const RenderContext& context) {
  const CRenderingOptions* options = context.GetRenderingOptions();
  mirova::gl::IGLContext* glContext = context.drawingHelper != nullptr ? context.drawingHelper->GetGLContext() : nullptr;
  if (options == nullptr || glContext == nullptr) return false;
  const mirova::gl::PixelFormatConfig* format = glContext->GetPixelFormatInfo();
  mirova::gl::GLStateCache* cache = glContext->GetStateCache();
  // The pixel format and the current state must agree: a format with 4 samples while multisampling
  // is switched off in the cache counts as not multisampled, and so does a missing format or
  // cache.
  const bool multisampled = format != nullptr && format->samples >= 1 && cache != nullptr && cache->IsMultisampleEnabled();
  return UsesDepthPeeling(*options, multisampled, glContext->IsOffScreen());
}

void WatermarkBackgroundRenderStage::Draw(const RenderContext& context) {
  overlaystagesdetail::DrawWatermarkStage(context, true);
}

void WatermarkForegroundRenderStage::Draw(const RenderContext& context) {
  overlaystagesdetail::DrawWatermarkStage(context, false);
}

void DesignAxisRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  const CDesignCS* axes = context.model->GetDesignAxes();
  if (sink == nullptr || axes == nullptr || context.drawingHelper == nullptr) return;
  const mirova::geometry::CMatrix4x4 clip = overlaystagesdetail::ClipMatrixOf(*context.drawingHelper);
  // The packet is allocated from the sink's pool and handed over through Submit, so nothing here
  // deletes it. The early return above comes before the allocation, so no packet is made that
  // would not be submitted.
  auto* packet = new (sink->GetPool(), InfiniteLineRenderPacket::kPoolIndex) InfiniteLineRenderPacket(clip.a);
  const double brightness = mirova::utils::CColor::GetAccentBrightness();
  const mirova::utils::CColor colors[3] = {mirova::utils::CColor::GetAccentRed(brightness),
                                           mirova::utils::CColor::GetAccentGreen(brightness),
                                           mirova::utils::CColor::GetAccentBlue(brightness)};
  const mirova::gl::LineStipplePattern solid(overlaystagesdetail::kSolid);
  const mirova::gl::LineStipplePattern dotted(overlaystagesdetail::kDotted);
  // Three axes give six half lines. For i = 0 the half along the axis is solid and the half along
  // the negated direction is dotted, both in the accent red.
  for (int i = 0; i < 3; ++i) {
    const mirova::geometry::CUnitVector3d& axis = axes->GetAxis(i);
    packet->AddLine(overlaystagesdetail::HalfLine(axes->GetOrigin(), axis), solid, colors[i], 1.0f);
    packet->AddLine(overlaystagesdetail::HalfLine(axes->GetOrigin(),
                                                  mirova::geometry::CUnitVector3d(-axis.x, -axis.y, -axis.z)),
                    dotted, colors[i], 1.0f);
  }
  // Nothing is drawn at this point. The packet waits in kLines, the queue NonEdgeLinesRenderStage
  // draws, so this stage has to run before that one for the axes to appear in the same frame.
  sink->Submit(PacketQueue::kLines, packet);
}

void NorthDirectionRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  const CDesignCS* axes = context.model->GetDesignAxes();
  const CShadowInfo* shadows = context.model->GetShadowInfo();
  // The line starts at the origin of the design axes but takes its direction from the shadow
  // settings, so it is left out when either is missing.
  if (sink == nullptr || axes == nullptr || shadows == nullptr || context.drawingHelper == nullptr) return;
  const mirova::geometry::CMatrix4x4 clip = overlaystagesdetail::ClipMatrixOf(*context.drawingHelper);
  auto* packet = new (sink->GetPool(), InfiniteLineRenderPacket::kPoolIndex) InfiniteLineRenderPacket(clip.a);
  packet->AddLine(overlaystagesdetail::HalfLine(axes->GetOrigin(), shadows->GetNorthDirection()),
                  mirova::gl::LineStipplePattern(overlaystagesdetail::kSolid), mirova::utils::CColor(255, 127, 0, 255),
                  3.0f);
  sink->Submit(PacketQueue::kLines, packet);
}

void OtherStuffRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  if (sink == nullptr) return;
  RenderPacketQueue& queue = sink->GetQueue(PacketQueue::kOther);
  if (helper == nullptr) {
    // Emptied here as well, so that packets do not pile up over frames that have no helper.
    queue.Clear();
    return;
  }
  const bool lighting = helper->IsLightingEnabled();
  helper->SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper->SetLightingEnabled(lighting); });
  const uint32_t depthFunc = helper->GetDepthFunc();
  helper->SetDepthFunc(overlaystagesdetail::kLessOrEqual);
  mirova::utils::ScopeExit restoreDepthFunc([&] { helper->SetDepthFunc(depthFunc); });
  const bool blend = helper->IsBlendEnabled();
  uint32_t source = 0, destination = 0;
  // The stage switches blending on but sets no blend function of its own; the saved pair undoes
  // any change the packets make to it while they draw.
  helper->GetBlendFunc(&source, &destination);
  helper->SetBlendEnabled(true);
  mirova::utils::ScopeExit restoreBlend([&] {
    helper->SetBlendFunc(source, destination);
    helper->SetBlendEnabled(blend);
  });
  queue.DrawAll(*helper);
  queue.Clear();
}

// Defaulted here, where the included header gives the shader program's full type, which destroying
// an owning pointer to it needs.
SectionPlaneSymbolFillAndTextRenderStage::~SectionPlaneSymbolFillAndTextRenderStage() = default;

// Only the program's resources go; the object stays in program_, and the next Draw passes it
// through EnsureBuilt again before using it.
void SectionPlaneSymbolFillAndTextRenderStage::ReleaseResources() { program_->Release(); }

void SectionPlaneSymbolFillAndTextRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  if (sink == nullptr) return;
  RenderPacketQueue& queue = sink->GetQueue(PacketQueue::kSectionSymbolFills);
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  mirova::gl::GLStateCache* cache = modelstagesdetail::StateCacheOf(helper);
  if (cache == nullptr ||
      !modelstagesdetail::EnsureBuilt(*program_, buildFailureLogged_, "SectionPlaneSymbolFillAndTextRenderStage")) {
    queue.Clear();
    return;
  }
  mirova::gl::ShaderProgram* savedProgram = cache->GetShaderProgram();
  // Made current before the calls below fill in the program's values and draw with it. The guard
  // on the next line puts the previous program back last, after blending, depth function and
  // lighting.
  cache->SetShaderProgram(program_.get());
  mirova::utils::ScopeExit restoreProgram([&] { cache->SetShaderProgram(savedProgram); });
  const bool lighting = helper->IsLightingEnabled();
  helper->SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper->SetLightingEnabled(lighting); });
  const uint32_t depthFunc = cache->GetDepthFunc();
  cache->SetDepthFunc(overlaystagesdetail::kLessOrEqual);
  mirova::utils::ScopeExit restoreDepthFunc([&] { cache->SetDepthFunc(depthFunc); });
  // Comes after lighting is switched off, because the helper's state is what gets loaded into the
  // program here.
  mirova::gl::LoadFaceProgramState(*helper, *program_);
  // Greater-than with a reference of 0 drops fragments whose alpha is exactly 0 and keeps those
  // with 0.01, so fully transparent parts of a symbol write neither color nor depth.
  program_->alphaFunc.Set(static_cast<int>(overlaystagesdetail::kGreater));
  program_->alphaRefValue.Set(0.0f);
  const bool blend = cache->IsBlendEnabled();
  cache->SetBlendEnabled(true);
  mirova::utils::ScopeExit restoreBlend([&] { cache->SetBlendEnabled(blend); });
  queue.DrawAllWithProgram(*cache, *program_);
  queue.Clear();
}

SectionPlaneSymbolLinesRenderStage::~SectionPlaneSymbolLinesRenderStage() = default;

void SectionPlaneSymbolLinesRenderStage::ReleaseResources() { program_->Release(); }

void SectionPlaneSymbolLinesRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  if (sink == nullptr) return;
  overlaystagesdetail::DrawLineQueue(context, sink->GetQueue(PacketQueue::kSectionSymbolLines), *program_,
                                     buildFailureLogged_, "SectionPlaneSymbolLinesRenderStage");
}

NonEdgeLinesRenderStage::~NonEdgeLinesRenderStage() = default;

void NonEdgeLinesRenderStage::ReleaseResources() { program_->Release(); }

void NonEdgeLinesRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  // With depth peeling the kLines queue is left as it is, neither drawn nor cleared, unlike the
  // failure path of DrawLineQueue, which empties it. Clearing it here would lose the lines for
  // whatever draws them later in the frame.
  if (sink == nullptr || FrameUsesDepthPeeling(context)) return;
  overlaystagesdetail::DrawLineQueue(context, sink->GetQueue(PacketQueue::kLines), *program_, buildFailureLogged_,
                                     "NonEdgeLinesRenderStage");
}

}  // namespace vellomar::graphics
