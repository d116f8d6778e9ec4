// The stages that draw faces ("Polygons" for opaque materials and
// "TransparentPolygons" for blended ones) through "face_shader".
#pragma once

#include "graphics/slug/slug_render_stage.h"

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

struct MaterialAttr;

class PolygonRenderStage : public SlugRenderStage {
 public:
  // Set indices of "face_shader".
  static constexpr uint32_t kFrameSet = 0;
  static constexpr uint32_t kFrameSamplerSet = 1;
  static constexpr uint32_t kFaceStyleSet = 2;
  static constexpr uint32_t kBackFaceStyleSet = 3;
  static constexpr uint32_t kSelectionSet = 4;
  static constexpr uint32_t kInstanceSet = 5;

  PolygonRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context, bool transparent);

  // On unless "RenderMode" is 0; notes "ModelTransparency", which sends
  // every face group to "TransparentPolygons".
  bool Update(const SlugFrameContext& frameContext) override;
  void RecordFrame(const SlugFrameContext& frameContext) override;
  void BeginTraversal(SlugRenderTraversal& traversal) override;
  uint32_t InstanceUniformSetIndex() const override { return kInstanceSet; }

  void DrawFaces(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache, MaterialAttr* front,
                 MaterialAttr* back, bool selected);
  // The material's style set, which the change handler acquires when the
  // record is made; a record made while no handler listened gets it here.
  mirova::render_device::IUniformSet* FaceStyleSet(const MaterialAttr* material);

 private:
  bool transparent_;
  bool modelTransparency_ = false;
};


}  // namespace vellomar::graphics
