/*
 * Draws the model's faces, the fills of section cuts, section plane symbols with their labels, and
 * construction points. The work is split between an opaque and a transparent stage: Update notes
 * the options, BeginTraversal registers the callbacks each stage needs, and the traversal then
 * calls back into the Draw methods. Faces, fills and labels end in RecordDraw and use the
 * traversal's transform, while point sprites are recorded directly with transforms from
 * instances_. DrawSectionPlanes switches the clip planes off for its own symbols and on again
 * afterwards. Update has to precede BeginTraversal, which reads options_.
 */
#include "graphics/slug/slug_polygon_stage.h"

#include <algorithm>
#include <cstring>

#include "common/gl/vertex_cache.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/classic/section_plane_packets.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "model/components/construction_point.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/slug/slug_change_handler.h"
#include "graphics/slug/slug_render_traversal.h"
#include "model/scenes/rendering_options.h"
#include "graphics/slug/slug_resource_context.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;

namespace {

// A black plus sign on transparent texels, row by row.
const uint8_t kPlusSign[3][3] = {{0, 1, 0}, {1, 1, 1}, {0, 1, 0}};

}  // namespace

PolygonRenderStage::PolygonRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context,
                                       bool transparent)
    : SlugRenderStage(desc, context), transparent_(transparent) {
  // Faces lie under the edges drawn on them; transparent ones keep the depth
  // of what is behind them and blend over it.
  pipelineDesc.depthBiasEnable = true;
  // The constant part moves faces seen square on, and the slope part grows as a face tilts away,
  // where a constant step alone could let the edges flicker.
  pipelineDesc.depthBiasConstant = 1.0f;
  pipelineDesc.depthBiasSlope = 1.0f;
  if (transparent_) {
    pipelineDesc.depthWriteEnable = false;
    pipelineDesc.blendEnable = true;
    pipelineDesc.srcColorFactor = rd::BlendFactor::SrcAlpha;
    pipelineDesc.dstColorFactor = rd::BlendFactor::OneMinusSrcAlpha;
    pipelineDesc.srcAlphaFactor = rd::BlendFactor::One;
    pipelineDesc.dstAlphaFactor = rd::BlendFactor::OneMinusSrcAlpha;
  }
  pipelineDesc.sampleCount = 4;
  pipelineDesc.vertexAttributes = SlugVertexLayout();
  const rd::UniformLayoutDescList* layouts = pipelineState != nullptr ? pipelineState->layouts.get() : nullptr;
  // With fewer than seven layouts the sprite texture, the default style and both stacks stay null.
  // The methods that use the stacks test for that.
  if (layouts == nullptr || layouts->size() <= kClipSet) return;

  rd::TextureDesc point;
  point.format = rd::TextureFormat::RGBA8;
  point.width = point.height = 3;
  point.layers = 1;
  point.sampleCount = 1;
  point.depthClearValue = 1.0f;
  point.name = u"ConstructionPointTexture";
  pointTexture_ = context.device->CreateTexture(point);
  if (pointTexture_ != nullptr) {
    uint8_t texels[3 * 3 * 4] = {};
    // Only the alpha byte is written, so red, green and blue stay 0. The centre texel, row 1 and
    // column 1, has its alpha at byte (1 * 3 + 1) * 4 + 3 = 19.
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) texels[(row * 3 + column) * 4 + 3] = kPlusSign[row][column] ? 255 : 0;
    pointTexture_->Upload(texels, 0);
  }
  defaultStyle_ = context.device->CreateUniformSetAllocation((*layouts)[kFaceStyleSet], 1);
  if (defaultStyle_ != nullptr) {
    FaceStyleUniforms style = PlainFaceStyle(mirova::utils::CColor(255, 255, 255, 255));
    style.textured = 1;
    // Texel alphas are 0 or 1, so a threshold of 0.5 lies clear between the corners and the arms
    // of the plus.
    style.alphaThreshold = 0.5f;
    WriteUniformRecord(defaultStyle_->GetSet(0), style);
    // The sampler gets a plain pointer. pointTexture_ is declared before defaultStyle_ and so is
    // destroyed after it, which keeps the texture alive as long as the set.
    if (rd::ITextureSampler* sampler = defaultStyle_->GetSet(0)->GetSampler(1))
      sampler->SetBinding({pointTexture_.get(), 0});
  }
  const bool perDraw = context.resources->instanceUniforms.UsesPerDrawValues();
  instances_ = std::make_unique<InstanceUniformsStack>(context.device, (*layouts)[kInstanceSet], perDraw ? 0 : 256);
  clipPlanes_ = std::make_unique<ClipPlaneUniformsStack>(context.device, (*layouts)[kClipSet], perDraw ? 0 : 100);
}

PolygonRenderStage::~PolygonRenderStage() = default;

rd::IUniformSet* PolygonRenderStage::GetDefaultFaceStyle() const {
  return defaultStyle_ != nullptr ? defaultStyle_->GetSet(0) : nullptr;
}

// Null in the transparent stage and until BeginTraversal has made the set in the opaque one. The
// same holds for GetSectionCutFaceStyle.
rd::IUniformSet* PolygonRenderStage::GetActiveSectionFaceStyle() const {
  return activeSectionStyle_ != nullptr ? activeSectionStyle_->GetSet(0) : nullptr;
}

rd::IUniformSet* PolygonRenderStage::GetSectionCutFaceStyle() const {
  return sectionCutStyle_ != nullptr ? sectionCutStyle_->GetSet(0) : nullptr;
}

// Missing options do not turn the stage off, and they leave model transparency off. The pointer is
// kept for the traversal, so the options have to live at least until it ends.
bool PolygonRenderStage::Update(const SlugFrameContext& frameContext) {
  enabled = pipeline != nullptr && (frameContext.options == nullptr || frameContext.options->GetRenderMode() != 0);
  modelTransparency_ = frameContext.options != nullptr && frameContext.options->GetModelTransparency();
  options_ = frameContext.options;
  return false;
}

// Marks the instance uniforms as stale, so that the first draw on the new list binds them instead
// of relying on what an earlier list had bound.
void PolygonRenderStage::RecordFrame(const SlugFrameContext& /*frameContext*/) { instanceUniformsDirty = true; }

void PolygonRenderStage::BeginTraversal(SlugRenderTraversal& traversal) {
  if (pipeline == nullptr) return;
  traversal.AddFaceCallback([this](SlugRenderTraversal& t, mirova::gl::VertexCache& cache, MaterialAttr* front,
                                   MaterialAttr* back, bool selected) { DrawFaces(t, cache, front, back, selected); });
  const rd::UniformLayoutDescList* layouts = pipelineState->layouts.get();
  // Points belong to the transparent stage and sections to the opaque one, so that the two stages
  // do not both draw them.
  if (transparent_) {
    traversal.AddConstructionPointCallback(
        [this](SlugRenderTraversal& t, ConstructionPointGroup& group) { DrawConstructionPoints(t, group); });
  } else if (layouts != nullptr && layouts->size() > kClipSet) {
    // The section face styles follow the options.
    for (auto* style : {&activeSectionStyle_, &sectionCutStyle_}) {
      if (*style != nullptr) continue;
      *style = context.device->CreateUniformSetAllocation((*layouts)[kFaceStyleSet], 1);
      if (*style != nullptr)
        (*style)->SetName(style == &activeSectionStyle_ ? u"ActiveSectionFaceStyleUniforms"
                                                        : u"SectionCutFaceStyleUniforms");
    }
    // Written at every traversal, so a changed colour in the options shows without making the sets
    // again.
    if (options_ != nullptr) {
      if (activeSectionStyle_ != nullptr)
        WriteUniformRecord(activeSectionStyle_->GetSet(0), PlainFaceStyle(options_->GetSectionActiveColor()));
      if (sectionCutStyle_ != nullptr)
        WriteUniformRecord(sectionCutStyle_->GetSet(0), PlainFaceStyle(options_->GetSectionDefaultFillColor()));
    }
    traversal.AddSectionPlaneCallback(
        [this](SlugRenderTraversal& t, SectionPlaneGroup& group) { DrawSectionPlanes(t, group); });
    traversal.AddSectionCutCallback([this](SlugRenderTraversal& t, SectionCut& cut) { DrawSectionCut(t, cut); });
  }
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Sprite transforms pushed in the last traversal are dropped here, as DrawPointSprite pushes
  // without popping.
  if (instances_ != nullptr) instances_->Reset(InstanceUniforms::FromMatrix(kIdentity, 0));
  rd::ICommandList* list = CommandList(traversal.GetFrameIndex());
  if (list == nullptr) return;
  if (!context.settings->rebindUniformSetsPerDraw) {
    if (rd::IUniformSet* frame = context.resources->GetGlobalSet(traversal.GetFrameIndex()))
      list->BindUniformSet(frame, kFrameSet, 0);
    if (rd::IUniformSet* samplers = context.resources->GetGlobalSamplerSet(traversal.GetFrameIndex()))
      list->BindUniformSet(samplers, kFrameSamplerSet, 0);
  }
  // Binds an empty set of planes, so the slot is filled before the first draw and no plane is left
  // over from an earlier traversal.
  if (clipPlanes_ != nullptr) clipPlanes_->ResetToNone(list, kClipSet);
}

// Adds a plane for the draws that follow, until the matching PopClipPlane. Each push needs one pop
// with the same frame index, since both act on that frame's command list.
void PolygonRenderStage::PushClipPlane(const double plane[4], uint32_t frameIndex) {
  if (clipPlanes_ != nullptr) clipPlanes_->PushPlane(CommandList(frameIndex), kClipSet, plane);
}

void PolygonRenderStage::PopClipPlane(uint32_t frameIndex) {
  if (clipPlanes_ != nullptr) clipPlanes_->Pop(CommandList(frameIndex), kClipSet);
}

void PolygonRenderStage::DrawFaces(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache, MaterialAttr* front,
                                   MaterialAttr* back, bool selected) {
  // Each group is drawn by exactly one of the two stages.
  const bool blended =
      modelTransparency_ || (front != nullptr && front->blended) || (back != nullptr && back->blended);
  // One blended side is enough: an opaque front with a blended back goes whole to the transparent
  // stage. With model transparency on, the opaque stage draws no face groups.
  if (blended != transparent_) return;
  DrawVertexCache(traversal, cache, FaceStyleSet(front), FaceStyleSet(back), selected);
}

void PolygonRenderStage::DrawVertexCache(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache,
                                         rd::IUniformSet* front, rd::IUniformSet* back, bool selected) {
  if (cache.GetVertexCount() == 0) return;
  rd::IVertexBuffer* buffer = context.resources->faceVertexBuffers.Get(&cache);
  SlugDrawCount count;
  // Index bytes are turned into a count by the index size: 36 bytes are 9 indices at 32 bits and
  // 18 at 16 bits. Without indices the vertices are drawn in order.
  const size_t indexBytes = cache.GetIndexBytes().size();
  if (indexBytes > 0)
    count.indexCount = static_cast<uint32_t>(cache.GetIndexFormat() == mirova::gl::kVertexCacheIndices32
                                                 ? indexBytes / 4
                                                 : indexBytes / 2);
  else
    count.vertexCount = static_cast<uint32_t>(cache.GetVertexCount());
  RecordDraw(traversal, {{front, kFaceStyleSet}, {back, kBackFaceStyleSet}}, selected, kSelectionSet, true, buffer,
             count);
}

// Records its own draw instead of using RecordDraw, so it binds the buffer and sets itself. The
// position must already be transformed, as the traversal's transform is not applied here.
void PolygonRenderStage::DrawPointSprite(SlugRenderTraversal& traversal, const double position[3],
                                         rd::IUniformSet* style, double width, double height, bool selected) {
  const uint32_t frameIndex = traversal.GetFrameIndex();
  rd::ICommandList* list = CommandList(frameIndex);
  if (list == nullptr || instances_ == nullptr || context.resources->fullScreenQuad == nullptr) return;
  list->BindVertexBuffer(context.resources->fullScreenQuad.get());
  if (style != nullptr) list->BindUniformSet(style, kFaceStyleSet, 0);
  if (rd::IUniformSet* selection = context.resources->SelectionSet(selected))
    list->BindUniformSet(selection, kSelectionSet, 0);
  if (context.settings->rebindUniformSetsPerDraw) {
    if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameIndex)) list->BindUniformSet(frame, kFrameSet, 0);
    if (rd::IUniformSet* samplers = context.resources->GetGlobalSamplerSet(frameIndex))
      list->BindUniformSet(samplers, kFrameSamplerSet, 0);
  }
  const double matrix[16] = {width, 0, 0, 0, 0, height, 0, 0, 0, 0, 1, 0, position[0], position[1], position[2], 1};
  instances_->PushTransform(matrix, 1, list, InstanceUniformSetIndex());
  // The traversal's instance uniforms must be bound again before its next draw.
  instanceUniformsDirty = true;
  list->DrawIndexed(6, 0, 0, 1);
}

void PolygonRenderStage::DrawConstructionPoints(SlugRenderTraversal& traversal, ConstructionPointGroup& group) {
  const bool selected = group.GetProperty().selected;
  const mirova::geometry::CTransform& placement = traversal.CurrentTransform();
  for (const CConstructionPoint* point : group.GetItems()) {
    if (point == nullptr) continue;
    const mirova::geometry::CPoint3d p = placement.TransformPoint(point->GetPosition());
    const double position[3] = {p.x, p.y, p.z};
    DrawPointSprite(traversal, position, GetDefaultFaceStyle(), kPointSpriteSize, kPointSpriteSize, selected);
  }
}

void PolygonRenderStage::DrawSectionCut(SlugRenderTraversal& traversal, SectionCut& cut) {
  if (options_ == nullptr || !options_->GetDisplaySectionCuts() || !options_->GetSectionCutFilled()) return;
  // Refreshing comes first, so that the count tested next belongs to the current fill.
  RefreshSectionCut(cut, traversal);
  if (cut.GetFill().GetVertexCount() == 0) return;
  DrawVertexCache(traversal, cut.GetFill(), GetSectionCutFaceStyle(), GetSectionCutFaceStyle(), false);
}

rd::IUniformSet* PolygonRenderStage::FaceStyleSet(const MaterialAttr* material) {
  if (material == nullptr) return nullptr;
  // The pool is asked first, so the image is examined for transparency just when a set has to be
  // made.
  if (rd::IUniformSet* found = context.resources->faceSetPoolA.Find(material)) return found;
  const bool transparent = material->texture != nullptr && ImageHasTransparency(material->texture->image);
  return AcquireMaterialStyle(*context.resources, *material, transparent);
}

void PolygonRenderStage::DrawSectionPlanes(SlugRenderTraversal& traversal, SectionPlaneGroup& group) {
  if (options_ == nullptr || !options_->GetDisplaySectionPlanes() || clipPlanes_ == nullptr) return;
  rd::ICommandList* list = CommandList(traversal.GetFrameIndex());
  if (list == nullptr) return;
  // The planes stay on the stack but are not applied while the symbols are drawn. From here on
  // nothing may return early, or the draws after this group would go unclipped.
  clipPlanes_->SetBindTop(false);
  clipPlanes_->Bind(list, kClipSet);
  for (SectionPlaneNode& node : group.GetItems()) {
    SectionPlaneDisplayData* data = node.GetDisplayData();
    if (data == nullptr) continue;
    const SectionPlaneProperty& property = node.GetProperty();
    const bool filled = property.active && data->symbolFill.GetVertexCount() > 0;
    rd::IUniformSet* label = nullptr;
    // The height test also protects the aspect division below from zero.
    if (data->labelTextureInfo != nullptr && data->labelImage->GetHeight() > 0) {
      label = context.resources->faceSetPoolB.Find(data);
      if (label == nullptr) label = AcquireLabelStyle(*context.resources, *data);
      WriteUniformRecord(label, MakeLabelStyle(property.active ? options_->GetSectionActiveColor()
                                                               : options_->GetSectionInactiveColor()));
    }
    if (!filled && label == nullptr) continue;
    // Pushed before the view direction is read, which is then given in the plane's own frame. From
    // here the loop body has to reach the PopTransform at its end, so a skip belongs above this
    // line.
    traversal.PushTransform(data->planeFrame);
    const mirova::geometry::CVector3d view = traversal.LocalViewDirection();
    const auto axis = SectionPlaneSymbols::FacingAxis(view);
    // The label stands upright on the symbol's diameter, as wide as its
    // image's aspect allows up to twice its height.
    mirova::geometry::CTransform labelFrame;
    // Half sizes fit a quad 2 units across, and the offset lifts it onto its base: width 4 and
    // height 2 give x from -2 to 2 and y from 0 to 2 before the rotation.
    if (label != nullptr) {
      double width = 0, height = 0;
      SectionPlaneSymbols::LabelSize(data->symbolRadius,
                                     double(data->labelImage->GetWidth()) / data->labelImage->GetHeight(), width,
                                     height);
      // The quad spans -1 .. 1 on both axes.
      labelFrame = SectionPlaneSymbols::FacingRotation(traversal.LocalUp(), axis) *
                   mirova::geometry::CTransform(mirova::geometry::CVector3d(width / 2, 0, 0),
                                                mirova::geometry::CVector3d(0, height / 2, 0),
                                                mirova::geometry::CVector3d(0, 0, 1),
                                                mirova::geometry::CPoint3d(0, height / 2, 0));
    }
    // A face with fewer than four vertices gets a symbol for each it has, and an empty one gets
    // none.
    const int corners = static_cast<int>(std::min<size_t>(4, data->face.GetVertexCount()));
    for (int i = 0; i < corners; ++i) {
      const mirova::geometry::CTransform placement =
          SectionPlaneSymbols::Placement(data->face, i, axis, data->symbolRadius);
      traversal.PushTransform(placement);
      if (filled)
        DrawVertexCache(traversal, data->symbolFill, GetActiveSectionFaceStyle(), GetActiveSectionFaceStyle(),
                        property.selected);
      if (label != nullptr) {
        traversal.PushTransform(labelFrame);
        DrawTexturedQuad(traversal, label, property.selected);
        traversal.PopTransform();
      }
      traversal.PopTransform();
    }
    traversal.PopTransform();
  }
  clipPlanes_->SetBindTop(true);
  clipPlanes_->Bind(list, kClipSet);
}

// Goes through RecordDraw, so the transforms the caller has pushed place the quad. Six indices
// make its two triangles.
void PolygonRenderStage::DrawTexturedQuad(SlugRenderTraversal& traversal, rd::IUniformSet* style, bool selected) {
  SlugDrawCount count;
  count.indexCount = 6;
  RecordDraw(traversal, {{style, kFaceStyleSet}, {style, kBackFaceStyleSet}}, selected, kSelectionSet, true,
             context.resources->fullScreenQuad.get(), count);
}

}  // namespace vellomar::graphics
