// The stages that draw faces ("Polygons" for opaque materials and
// "TransparentPolygons" for blended ones) through "face_shader".
#pragma once

#include <memory>

#include "graphics/slug/slug_render_stage.h"
#include "graphics/slug/slug_uniform_stacks.h"

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class ConstructionPointGroup;
class SectionCut;
class SectionPlaneGroup;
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
  static constexpr uint32_t kClipSet = 6;
  // Construction points are drawn as sprites this many pixels a side.
  static constexpr double kPointSpriteSize = 6.0;

  PolygonRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context, bool transparent);
  ~PolygonRenderStage() override;

  // On unless "RenderMode" is 0; notes "ModelTransparency", which sends
  // every face group to "TransparentPolygons".
  bool Update(const SlugFrameContext& frameContext) override;
  void RecordFrame(const SlugFrameContext& frameContext) override;
  void BeginTraversal(SlugRenderTraversal& traversal) override;
  void PushClipPlane(const double plane[4], uint32_t frameIndex) override;
  void PopClipPlane(uint32_t frameIndex) override;
  uint32_t InstanceUniformSetIndex() const override { return kInstanceSet; }

  void DrawFaces(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache, MaterialAttr* front,
                 MaterialAttr* back, bool selected);
  // The material's style set, which the change handler acquires when the
  // record is made; a record made while no handler listened gets it here.
  mirova::render_device::IUniformSet* FaceStyleSet(const MaterialAttr* material);
  void DrawVertexCache(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache,
                       mirova::render_device::IUniformSet* front, mirova::render_device::IUniformSet* back,
                       bool selected);
  // A quad of width x height pixels centred on the point.
  void DrawPointSprite(SlugRenderTraversal& traversal, const double position[3],
                       mirova::render_device::IUniformSet* style, double width, double height, bool selected);
  void DrawConstructionPoints(SlugRenderTraversal& traversal, ConstructionPointGroup& group);
  // The filled cut, when cuts are shown filled.
  void DrawSectionCut(SlugRenderTraversal& traversal, SectionCut& cut);
  // The filled symbols of the active planes and every plane's label at the
  // corners of their rectangles, never clipped by the planes themselves.
  void DrawSectionPlanes(SlugRenderTraversal& traversal, SectionPlaneGroup& group);
  // The full-screen quad through the traversal's transform in the style.
  void DrawTexturedQuad(SlugRenderTraversal& traversal, mirova::render_device::IUniformSet* style, bool selected);

  mirova::render_device::IUniformSet* GetDefaultFaceStyle() const;
  mirova::render_device::IUniformSet* GetSectionCutFaceStyle() const;
  mirova::render_device::IUniformSet* GetActiveSectionFaceStyle() const;
  mirova::render_device::ITexture* GetConstructionPointTexture() const { return pointTexture_.get(); }
  ClipPlaneUniformsStack* GetClipStack() const { return clipPlanes_.get(); }

 private:
  bool transparent_;
  bool modelTransparency_ = false;
  const CRenderingOptions* options_ = nullptr;
  std::unique_ptr<mirova::render_device::ITexture> pointTexture_;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> defaultStyle_;
  // The active section's and the section cut's face styles, made on first use.
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> activeSectionStyle_;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> sectionCutStyle_;
  std::unique_ptr<InstanceUniformsStack> instances_;
  std::unique_ptr<ClipPlaneUniformsStack> clipPlanes_;
};


}  // namespace vellomar::graphics
