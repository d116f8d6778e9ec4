/*
 * Draws line work by registering callbacks on a render traversal and funnelling what they receive
 * into DrawLineBuffer, which hands vertex buffers and a line style set to RecordDraw. Update comes
 * first in a frame because it stores the options that BeginTraversal and the section callbacks
 * read. BeginTraversal then adds the callbacks, binds the frame set where wanted, rewrites the
 * section styles and resets the clip stack. The style sets and the clip stack are shared by the
 * draws; both stay null when the program has too few uniform layouts, so code that uses them
 * checks first.
 */
#include "graphics/slug/slug_line_stage.h"

#include <algorithm>

#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/classic/section_plane_packets.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "graphics/slug/slug_render_traversal.h"
#include "graphics/slug/slug_resource_context.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;

namespace {

// Indexed by Style, so the order here must follow the enum; a swapped pair would label the wrong
// uniform sets.
const char16_t* const kLineStyleNames[LineRenderStage::kStyleCount] = {
    u"DefaultLineStyleUniforms", u"SelectedLineStyleUniforms", u"ActiveSectionLineStyleUniforms",
    u"InactiveSectionLineStyleUniforms", u"SectionCutLineStyleUniforms"};

void ColorFloats(const mirova::utils::CColor& color, float out[4]) {
  out[0] = color.GetRedF();
  out[1] = color.GetGreenF();
  out[2] = color.GetBlueF();
  out[3] = color.GetAlphaF();
}

}  // namespace

// Sets the fixed pipeline state, then creates one uniform set per style and the clip plane stack
// from the program's layouts.
LineRenderStage::LineRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context)
    : SlugRenderStage(desc, context) {
  pipelineDesc.cullMode = rd::CullMode::None;
  pipelineDesc.depthTestEnable = true;
  pipelineDesc.depthWriteEnable = true;
  pipelineDesc.sampleCount = 4;
  pipelineDesc.vertexAttributes = SlugVertexLayout();
  pipelineDesc.topology = rd::PrimitiveTopology::TriangleList;
  pipelineDesc.blendEnable = false;
  const rd::UniformLayoutDescList* layouts = pipelineState != nullptr ? pipelineState->layouts.get() : nullptr;
  // kClipSet is 4 and is the highest index used below, so at least five layouts are needed. With
  // fewer, the styles and the clip stack stay null.
  if (layouts == nullptr || layouts->size() <= kClipSet) return;
  for (int i = 0; i < kStyleCount; ++i) {
    styles_[i] = context.device->CreateUniformSetAllocation((*layouts)[kLineStyleSet], 1);
    if (styles_[i] != nullptr) styles_[i]->SetName(kLineStyleNames[i]);
  }
  const float black[4] = {0, 0, 0, 1};
  const float blue[4] = {0, 0, 1, 1};
  // Only these two styles have constant contents. The three section styles depend on the rendering
  // options and are filled in by WriteSectionStyles.
  WriteUniformRecord(GetStyle(kDefault), MakeLineStyle(black, 1.0f, 1.0f, 0));
  WriteUniformRecord(GetStyle(kSelected), MakeLineStyle(blue, 3.0f, 1.0f, 0));
  clipPlanes_ = std::make_unique<ClipPlaneUniformsStack>(context.device, (*layouts)[kClipSet],
                                                          context.settings->useUniformSets ? 100 : 0);
}

LineRenderStage::~LineRenderStage() = default;

// Gives null when the style's allocation was not made or failed.
rd::IUniformSet* LineRenderStage::GetStyle(Style style) const {
  return styles_[style] != nullptr ? styles_[style]->GetSet(0) : nullptr;
}

bool LineRenderStage::Update(const SlugFrameContext& frameContext) {
  options_ = frameContext.options;
  // Without options the stage stays on, provided it has a pipeline.
  enabled = pipeline != nullptr && (options_ == nullptr || options_->GetEdgeDisplayMode() != 0);
  return false;
}

// Active and inactive planes keep a width of 1; only the section cut takes its width from the
// options.
void LineRenderStage::WriteSectionStyles(const CRenderingOptions& options) {
  float color[4];
  ColorFloats(options.GetSectionActiveColor(), color);
  WriteUniformRecord(GetStyle(kActiveSection), MakeLineStyle(color, 1.0f, 1.0f, 0));
  ColorFloats(options.GetSectionInactiveColor(), color);
  WriteUniformRecord(GetStyle(kInactiveSection), MakeLineStyle(color, 1.0f, 1.0f, 0));
  ColorFloats(options.GetSectionDefaultCutColor(), color);
  WriteUniformRecord(GetStyle(kSectionCut),
                     MakeLineStyle(color, static_cast<float>(options.GetSectionCutWidth()), 1.0f, 0));
}

void LineRenderStage::BeginTraversal(SlugRenderTraversal& traversal) {
  // Without a pipeline no callback is registered, so the traversal draws nothing through this
  // stage.
  if (pipeline == nullptr) return;
  // The callbacks capture this stage by pointer, so it must outlive their use by the traversal.
  traversal.AddEdgeCallback([this](SlugRenderTraversal& t, mirova::gl::VertexCache& cache,
                                   const CCustomLineStyle* lineStyle,
                                   bool selected) { DrawEdges(t, cache, lineStyle, selected); });
  traversal.AddConstructionPointCallback(
      [this](SlugRenderTraversal& t, ConstructionPointGroup& group) { DrawConstructionPoints(t, group); });
  traversal.AddSectionCutCallback([this](SlugRenderTraversal& t, SectionCut& cut) { DrawSectionCut(t, cut); });
  traversal.AddSectionPlaneCallback(
      [this](SlugRenderTraversal& t, SectionPlaneGroup& group) { DrawSectionPlanes(t, group); });
  rd::ICommandList* list = CommandList(traversal.GetFrameIndex());
  if (list == nullptr) return;
  // One bind here serves the draws that follow. When sets are rebound per draw, this one is
  // skipped.
  if (!context.settings->rebindUniformSetsPerDraw)
    if (rd::IUniformSet* frame = context.resources->GetGlobalSet(traversal.GetFrameIndex()))
      list->BindUniformSet(frame, kFrameSet, 0);
  // Done before the traversal reaches section cuts and planes, so they are drawn with the current
  // colours and cut width.
  if (options_ != nullptr) WriteSectionStyles(*options_);
  if (clipPlanes_ != nullptr) clipPlanes_->ResetToNone(list, kClipSet);
}

// Each push needs a matching PopClipPlane with the same frame index, since both record into that
// frame's command list.
void LineRenderStage::PushClipPlane(const double plane[4], uint32_t frameIndex) {
  if (clipPlanes_ != nullptr) clipPlanes_->PushPlane(CommandList(frameIndex), kClipSet, plane);
}

void LineRenderStage::PopClipPlane(uint32_t frameIndex) {
  if (clipPlanes_ != nullptr) clipPlanes_->Pop(CommandList(frameIndex), kClipSet);
}

void LineRenderStage::DrawEdges(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache,
                                const CCustomLineStyle* lineStyle, bool selected) {
  if (cache.GetVertexCount() == 0) return;
  rd::IUniformSet* style = nullptr;
  // Selection wins over a custom line style: a selected edge is drawn in the selected style even
  // if it has one of its own.
  if (selected)
    style = GetStyle(kSelected);
  else if (lineStyle != nullptr)
    style = context.resources->lineStyleSets.Find(lineStyle);
  else
    style = GetStyle(kDefault);
  DrawLineBuffer(traversal, context.resources->lineVertexBuffers.Get(&cache), style, selected);
}

void LineRenderStage::DrawLineBuffer(SlugRenderTraversal& traversal, rd::IVertexBuffer* buffer, rd::IUniformSet* style,
                                     bool selected) {
  if (buffer == nullptr) return;
  SlugDrawCount count;
  // A vertex takes 36 bytes, so a 216-byte buffer gives 6 vertices, or two triangles in the
  // triangle list. The figure must change together with the vertex format. A buffer shorter than
  // 36 bytes gives 0 and is not drawn.
  count.vertexCount = static_cast<uint32_t>(buffer->GetVertexDataSize() / 36);
  if (count.vertexCount == 0) return;
  RecordDraw(traversal, {{style, kLineStyleSet}}, selected, kSelectionSet, false, buffer, count);
}

void LineRenderStage::DrawConstructionPoints(SlugRenderTraversal& traversal, ConstructionPointGroup& group) {
  if (group.GetItems().empty()) return;
  const bool selected = group.GetProperty().selected;
  DrawLineBuffer(traversal, context.resources->pointVertexBuffers.Get(&group),
                 GetStyle(selected ? kSelected : kDefault), selected);
}

void LineRenderStage::DrawSectionCut(SlugRenderTraversal& traversal, SectionCut& cut) {
  if (options_ == nullptr || !options_->GetDisplaySectionCuts()) return;
  // The refresh comes before the emptiness test, so the test and the buffer lookup see the
  // refreshed lines.
  RefreshSectionCut(cut, traversal);
  if (cut.GetLines().GetVertexCount() == 0) return;
  DrawLineBuffer(traversal, context.resources->lineVertexBuffers.Get(&cut.GetLines()), GetStyle(kSectionCut), false);
}

// Works in nested transforms: the plane's frame, then a placement per corner, then a turn for the
// diameter alone. Each push is popped at its own level, so the traversal's transform is unchanged
// on return.
void LineRenderStage::DrawSectionPlanes(SlugRenderTraversal& traversal, SectionPlaneGroup& group) {
  if (options_ == nullptr || !options_->GetDisplaySectionPlanes() || clipPlanes_ == nullptr) return;
  rd::ICommandList* list = CommandList(traversal.GetFrameIndex());
  if (list == nullptr) return;
  SlugResourceContext& resources = *context.resources;
  // Takes the pushed planes out of effect for the outlines and symbols. The early returns stand
  // above this point, so the setting is always put back at the end.
  clipPlanes_->SetBindTop(false);
  clipPlanes_->Bind(list, kClipSet);
  for (SectionPlaneNode& node : group.GetItems()) {
    SectionPlaneDisplayData* data = node.GetDisplayData();
    if (data == nullptr) continue;
    rd::IUniformSet* style = GetStyle(node.GetProperty().active ? kActiveSection : kInactiveSection);
    const bool selected = node.GetProperty().selected;
    traversal.PushTransform(data->planeFrame);
    if (data->outline.GetVertexCount() > 0)
      DrawLineBuffer(traversal, resources.lineVertexBuffers.Get(&data->outline), style, selected);
    // Asked for after planeFrame is pushed, so the direction is relative to this plane; the axis
    // then serves all its corners.
    const auto axis = SectionPlaneSymbols::FacingAxis(traversal.LocalViewDirection());
    // The diameter lies under the label, turned with it to the screen's
    // right, whichever way the plane stands.
    const mirova::geometry::CTransform labelTurn = SectionPlaneSymbols::FacingRotation(traversal.LocalUp(), axis);
    // At most four symbols are placed, and fewer for a smaller face: 6 vertices give 4, 3 give 3,
    // and an empty face skips the loop.
    const int corners = static_cast<int>(std::min<size_t>(4, data->face.GetVertexCount()));
    for (int i = 0; i < corners; ++i) {
      traversal.PushTransform(SectionPlaneSymbols::Placement(data->face, i, axis, data->symbolRadius));
      if (data->symbolLines.GetVertexCount() > 0)
        DrawLineBuffer(traversal, resources.lineVertexBuffers.Get(&data->symbolLines), style, selected);
      if (data->symbolDiameter.GetVertexCount() > 0) {
        // Pushed on top of the corner's placement so that only the diameter turns; the symbol
        // lines above are already drawn without it.
        traversal.PushTransform(labelTurn);
        DrawLineBuffer(traversal, resources.lineVertexBuffers.Get(&data->symbolDiameter), style, selected);
        traversal.PopTransform();
      }
      traversal.PopTransform();
    }
    traversal.PopTransform();
  }
  // Binds the top of the clip stack again, so that later draws are clipped as they were before the
  // planes.
  clipPlanes_->SetBindTop(true);
  clipPlanes_->Bind(list, kClipSet);
}

}  // namespace vellomar::graphics
