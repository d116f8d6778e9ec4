/*
 * Records what goes on top of the finished model: text labels as textured quads, and whatever the
 * active tool draws. For labels, RecordFrame stores the view and binds the per-frame sets,
 * BeginTraversal registers a callback, and the traversal then calls DrawTextLabel, which finds
 * position, style and texture and passes them to DrawTextQuad. RecordFrame has to come before the
 * traversal, because a label without a view is skipped. The tool stage does its work in
 * RecordFrame, where it lends its command list to the drawing helper while the tool's own stage
 * runs.
 */
#include "graphics/slug/slug_overlay_stages.h"

#include "common/geometry/matrix4x4.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stage.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/slug/slug_drawing_helper.h"
#include "graphics/slug/slug_render_targets.h"
#include "graphics/slug/slug_render_traversal.h"
#include "graphics/slug/slug_resource_context.h"
#include "model/scenes/view_definition.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;

namespace {

// Point sizes become pixels at the screen's 96 per inch.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

}  // namespace

// Sets alpha to 1 and leaves red, green and blue at the struct's defaults, so a change of those
// defaults would also change the colour of labels.
FaceStyleUniforms MakeTextStyle() {
  FaceStyleUniforms style;
  style.color[3] = 1.0f;
  style.textureScale[0] = style.textureScale[1] = 1.0f;
  style.textured = 1;
  style.textFlag = 1;
  return style;
}

SlugTextRenderStage::SlugTextRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context)
    : SlugRenderStage(desc, context) {
  pipelineDesc.sampleCount = 4;
  pipelineDesc.vertexAttributes = SlugVertexLayout();
  pipelineDesc.topology = rd::PrimitiveTopology::TriangleList;
  // With no depth test a label shows even where the model is nearer, and with no depth write it
  // cannot hide what is drawn later.
  pipelineDesc.depthTestEnable = false;
  pipelineDesc.depthWriteEnable = false;
  pipelineDesc.blendEnable = true;
  pipelineDesc.srcColorFactor = rd::BlendFactor::SrcAlpha;
  pipelineDesc.dstColorFactor = rd::BlendFactor::OneMinusSrcAlpha;
  // Alpha takes the source whole, so coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75,
  // where SrcAlpha would give 0.25 + 0.25 = 0.5.
  pipelineDesc.srcAlphaFactor = rd::BlendFactor::One;
  pipelineDesc.dstAlphaFactor = rd::BlendFactor::OneMinusSrcAlpha;
  const rd::UniformLayoutDescList* layouts = pipelineState != nullptr ? pipelineState->layouts.get() : nullptr;
  // kClipSet is 6, so at least seven layouts are needed. With fewer, instances_ stays null and
  // BeginTraversal registers no callback.
  if (layouts == nullptr || layouts->size() <= kClipSet) return;
  instances_ = std::make_unique<InstanceUniformsStack>(context.device, (*layouts)[kInstanceSet],
                                                        context.settings->useUniformSets ? 100 : 0);
  // Text is never clipped.
  noClipPlanes_ = context.device->CreateUniformSetAllocation((*layouts)[kClipSet], 1);
  if (noClipPlanes_ != nullptr) WriteUniformRecord(noClipPlanes_->GetSet(0), ClipPlaneUniforms{});
}

SlugTextRenderStage::~SlugTextRenderStage() = default;

void SlugTextRenderStage::RecordFrame(const SlugFrameContext& frameContext) {
  view_ = frameContext.view;
  rd::ICommandList* list = CommandList(frameContext.frameIndex);
  // The view is stored before this test, since labels need it even when the frame sets are bound
  // again for each draw in DrawTextQuad.
  if (list == nullptr || pipeline == nullptr || context.settings->rebindUniformSetsPerDraw) return;
  if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameContext.frameIndex))
    list->BindUniformSet(frame, kFrameSet, 0);
  if (rd::IUniformSet* samplers = context.resources->GetGlobalSamplerSet(frameContext.frameIndex))
    list->BindUniformSet(samplers, kFrameSamplerSet, 0);
}

void SlugTextRenderStage::BeginTraversal(SlugRenderTraversal& traversal) {
  if (pipeline == nullptr || instances_ == nullptr) return;
  // Each label pushes a transform that is not popped again, so the stack is emptied before a new
  // traversal.
  instances_->Clear();
  traversal.AddTextCallback([this](SlugRenderTraversal& t, TextGroup& group) { DrawTextLabel(t, group); });
}

// Only the first item of the group is drawn. The text's address is the key for both its style set
// and its texture, so later frames can reuse them.
void SlugTextRenderStage::DrawTextLabel(SlugRenderTraversal& traversal, TextGroup& group) {
  if (group.GetItems().empty() || group.GetItems().front() == nullptr || view_ == nullptr) return;
  auto* text = const_cast<CText*>(group.GetItems().front());
  CQdFont* font = text->GetFont();
  // A font sized in model units is drawn with the model, not as a label.
  if (font == nullptr || font->GetUseWorldSize() || text->GetText().empty()) return;
  // A screen text stands at its fractions of the view, counted from the top
  // left; a leader text where its anchor lands.
  double position[3] = {2.0 * text->GetXOffset() - 1.0, 1.0 - 2.0 * text->GetYOffset(), 0.0};
  // Offsets of 0.25 and 0.25 have given (-0.5, 0.5) so far; a leader replaces both values by the
  // projected anchor, while z stays 0.
  if (text->HasLeader()) {
    mirova::geometry::CMatrix4x4 viewMatrix, viewProjection;
    view_->GetViewMatrix(viewMatrix);
    view_->GetProjection().Multiply(viewProjection, viewMatrix);
    const mirova::geometry::CPoint3d anchor = traversal.CurrentTransform().TransformPoint(text->GetAnchorPosition());
    mirova::geometry::CHomogeneous4d clip{anchor.x, anchor.y, anchor.z, 1.0};
    viewProjection.TransformInPlace(clip);
    // Testing w before the division also catches zero and NaN. A point at clip (2, 1) with w 4
    // lands at (0.5, 0.25).
    if (!(clip.w > 0.0)) return;  // behind the eye
    position[0] = clip.x / clip.w;
    position[1] = clip.y / clip.w;
  }
  SlugResourceContext& resources = *context.resources;
  rd::IUniformSet* style = resources.faceSetPoolB.Find(text);
  if (style == nullptr) {
    style = resources.faceSetPoolB.Take(text);
    WriteUniformRecord(style, MakeTextStyle());
  }
  rd::ITexture* texture = resources.textTextures.Find(text);
  if (texture == nullptr) {
    // Adding 0.5 before the cast rounds to the nearest pixel: 10 points are 13.33 pixels and give
    // 13, 11 points are 14.67 and give 15.
    const auto pixelHeight = static_cast<int32_t>(font->GetPointSize() * kPixelsPerPoint + 0.5);
    texture = resources.textTextures.Insert(
        text, CreateTextTexture(context.device, text->GetText(), font->GetDescription(pixelHeight)));
    if (texture == nullptr) return;
    if (rd::ITextureSampler* sampler = style != nullptr ? style->GetSampler(1) : nullptr)
      sampler->SetBinding({texture, 0});
  }
  DrawTextQuad(traversal.GetFrameIndex(), style, position, texture->GetDesc().width, texture->GetDesc().height, false);
}

void SlugTextRenderStage::DrawTextQuad(uint32_t frameIndex, rd::IUniformSet* style, const double position[3],
                                       double width, double height, bool selected) {
  rd::ICommandList* list = CommandList(frameIndex);
  if (list == nullptr || instances_ == nullptr || context.resources->fullScreenQuad == nullptr) return;
  if (style != nullptr) {
    list->BindUniformSet(style, kFaceStyleSet, 0);
    list->BindUniformSet(style, kBackFaceStyleSet, 0);
  }
  if (rd::IUniformSet* selection = context.resources->SelectionSet(selected))
    list->BindUniformSet(selection, kSelectionSet, 0);
  if (context.settings->rebindUniformSetsPerDraw) {
    if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameIndex)) list->BindUniformSet(frame, kFrameSet, 0);
    if (rd::IUniformSet* samplers = context.resources->GetGlobalSamplerSet(frameIndex))
      list->BindUniformSet(samplers, kFrameSamplerSet, 0);
  }
  // Scale sits on the diagonal and translation in the last four elements, so the quad is stretched
  // to the texture's size about position.
  const double matrix[16] = {width, 0, 0, 0, 0, height, 0, 0, 0, 0, 1, 0, position[0], position[1], position[2], 1};
  if (noClipPlanes_ != nullptr && instances_->UsesPerDrawValues()) {
    const ClipPlaneUniforms none;
    list->SetUniformValues(noClipPlanes_->GetSet(0)->GetLayout(), kClipSet, &none);
  } else if (noClipPlanes_ != nullptr) {
    list->BindUniformSet(noClipPlanes_->GetSet(0), kClipSet, 0);
  }
  instances_->PushTransform(matrix, 3, list, kInstanceSet);
  instanceUniformsDirty = true;
  list->BindVertexBuffer(context.resources->fullScreenQuad.get());
  list->DrawIndexed(6, 0, 0, 1);
}

void ToolDrawingRenderStage::RecordFrame(const SlugFrameContext& frameContext) {
  rd::IPrimaryCommandList* list = PrimaryList(frameContext.frameIndex);
  if (toolStage_ == nullptr || helper_ == nullptr || list == nullptr) return;
  // Tools draw on the resolved attachments, over the finished model.
  std::vector<rd::ITexture*> targets;
  if (desc.outputTarget != nullptr)
    for (SlugRenderTexture* texture :
         desc.usesResolvedTextures ? desc.outputTarget->resolveAttachments : desc.outputTarget->colorAttachments)
      targets.push_back(texture->GetTexture(frameContext.frameIndex));
  // The helper is attached just for this run; detaching afterwards keeps later calls from
  // recording into this frame's list.
  helper_->AttachCommandList(list, std::move(targets));
  RenderContext renderContext;
  renderContext.model = nullptr;
  renderContext.drawingHelper = helper_;
  renderContext.viewDefinition = frameContext.view;
  RunRenderStage(*toolStage_, renderContext);
  helper_->DetachCommandList();
}

}  // namespace vellomar::graphics
