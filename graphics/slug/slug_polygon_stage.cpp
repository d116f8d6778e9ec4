#include "graphics/slug/slug_polygon_stage.h"

#include <cstring>

#include "common/gl/vertex_cache.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/slug/slug_change_handler.h"
#include "graphics/slug/slug_render_traversal.h"
#include "model/scenes/rendering_options.h"
#include "graphics/slug/slug_resource_context.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;

PolygonRenderStage::PolygonRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context,
                                       bool transparent)
    : SlugRenderStage(desc, context), transparent_(transparent) {
  // Faces lie under the edges drawn on them; transparent ones keep the depth
  // of what is behind them and blend over it.
  pipelineDesc.depthBiasEnable = true;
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
}

bool PolygonRenderStage::Update(const SlugFrameContext& frameContext) {
  enabled = pipeline != nullptr && (frameContext.options == nullptr || frameContext.options->GetRenderMode() != 0);
  modelTransparency_ = frameContext.options != nullptr && frameContext.options->GetModelTransparency();
  return false;
}

void PolygonRenderStage::RecordFrame(const SlugFrameContext& frameContext) {
  rd::ICommandList* list = CommandList(frameContext.frameIndex);
  if (list == nullptr || pipeline == nullptr) return;
  if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameContext.frameIndex))
    list->BindUniformSet(frame, kFrameSet, 0);
  if (rd::IUniformSet* samplers = context.resources->GetGlobalSamplerSet(frameContext.frameIndex))
    list->BindUniformSet(samplers, kFrameSamplerSet, 0);
  instanceUniformsDirty = true;
}

void PolygonRenderStage::BeginTraversal(SlugRenderTraversal& traversal) {
  if (pipeline == nullptr) return;
  traversal.AddFaceCallback([this](SlugRenderTraversal& t, mirova::gl::VertexCache& cache, MaterialAttr* front,
                                   MaterialAttr* back, bool selected) { DrawFaces(t, cache, front, back, selected); });
}

void PolygonRenderStage::DrawFaces(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache, MaterialAttr* front,
                                   MaterialAttr* back, bool selected) {
  // Each group is drawn by exactly one of the two stages.
  const bool blended =
      modelTransparency_ || (front != nullptr && front->blended) || (back != nullptr && back->blended);
  if (blended != transparent_ || cache.GetVertexCount() == 0) return;
  rd::IVertexBuffer* buffer = context.resources->faceVertexBuffers.Get(&cache);
  SlugDrawCount count;
  const size_t indexBytes = cache.GetIndexBytes().size();
  if (indexBytes > 0)
    count.indexCount = static_cast<uint32_t>(cache.GetIndexFormat() == mirova::gl::kVertexCacheIndices32
                                                 ? indexBytes / 4
                                                 : indexBytes / 2);
  else
    count.vertexCount = static_cast<uint32_t>(cache.GetVertexCount());
  RecordDraw(traversal, {{FaceStyleSet(front), kFaceStyleSet}, {FaceStyleSet(back), kBackFaceStyleSet}}, selected,
             kSelectionSet, true, buffer, count);
}

rd::IUniformSet* PolygonRenderStage::FaceStyleSet(const MaterialAttr* material) {
  if (material == nullptr) return nullptr;
  if (rd::IUniformSet* found = context.resources->faceSetPoolA.Find(material)) return found;
  const bool transparent = material->texture != nullptr && ImageHasTransparency(material->texture->image);
  return AcquireMaterialStyle(*context.resources, *material, transparent);
}

}  // namespace vellomar::graphics
