// The stage that draws edges, construction points, section cuts and the
// outlines of section planes as wide lines through "edge_shader".
#pragma once

#include <memory>

#include "graphics/slug/slug_render_stage.h"
#include "graphics/slug/slug_uniform_stacks.h"

class CCustomLineStyle;
namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class ConstructionPointGroup;
class SectionCut;
class SectionPlaneGroup;

class LineRenderStage : public SlugRenderStage {
 public:
  // Set indices of "edge_shader".
  static constexpr uint32_t kFrameSet = 0;
  static constexpr uint32_t kLineStyleSet = 1;
  static constexpr uint32_t kSelectionSet = 2;
  static constexpr uint32_t kInstanceSet = 3;
  static constexpr uint32_t kClipSet = 4;

  LineRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context);
  ~LineRenderStage() override;

  // On unless "EdgeDisplayMode" is 0.
  bool Update(const SlugFrameContext& frameContext) override;
  void BeginTraversal(SlugRenderTraversal& traversal) override;
  void PushClipPlane(const double plane[4], uint32_t frameIndex) override;
  void PopClipPlane(uint32_t frameIndex) override;
  uint32_t InstanceUniformSetIndex() const override { return kInstanceSet; }

  void DrawEdges(SlugRenderTraversal& traversal, mirova::gl::VertexCache& cache, const CCustomLineStyle* lineStyle,
                 bool selected);
  void DrawLineBuffer(SlugRenderTraversal& traversal, mirova::render_device::IVertexBuffer* buffer,
                      mirova::render_device::IUniformSet* style, bool selected);
  void DrawConstructionPoints(SlugRenderTraversal& traversal, ConstructionPointGroup& group);
  void DrawSectionCut(SlugRenderTraversal& traversal, SectionCut& cut);
  // The planes' outlines and the symbols at their corners, in the active or
  // inactive section style, never clipped by the planes themselves.
  void DrawSectionPlanes(SlugRenderTraversal& traversal, SectionPlaneGroup& group);

  enum Style { kDefault, kSelected, kActiveSection, kInactiveSection, kSectionCut, kStyleCount };
  mirova::render_device::IUniformSet* GetStyle(Style style) const;
  ClipPlaneUniformsStack* GetClipStack() const { return clipPlanes_.get(); }

 private:
  void WriteSectionStyles(const CRenderingOptions& options);

  const CRenderingOptions* options_ = nullptr;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> styles_[kStyleCount];
  std::unique_ptr<ClipPlaneUniformsStack> clipPlanes_;
};

}  // namespace vellomar::graphics
