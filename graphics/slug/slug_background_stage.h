// The first stage: clears the main target, draws the sky and ground, then
// the design axes and the guides, which depend on the view and are clipped
// to it and widened into quads every frame.
#pragma once

#include <memory>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/geometry/point3d.h"
#include "graphics/slug/slug_render_stage.h"
#include "graphics/slug/slug_uniform_stacks.h"

namespace vellomar::graphics {

class ConstructionLineGroup;

// The part of the homogeneous segment a..b (model space, w 0 for a point at
// infinity) inside the view volume of viewProjection, as two model points;
// false when none of it is.
bool ClipToFrustum(const mirova::geometry::CMatrix4x4& viewProjection, const double a[4], const double b[4],
                   mirova::geometry::CPoint3d& start, mirova::geometry::CPoint3d& end);

class BackgroundRenderStage : public SlugRenderStage {
 public:
  // Set indices of "edge_shader" for the axes and guides.
  static constexpr uint32_t kFrameSet = 0;
  static constexpr uint32_t kLineStyleSet = 1;
  static constexpr uint32_t kSelectionSet = 2;
  static constexpr uint32_t kInstanceSet = 3;
  static constexpr uint32_t kClipSet = 4;
  static constexpr uint32_t kSkyVertexCount = 36;

  BackgroundRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context);
  ~BackgroundRenderStage() override;

  void Resize(uint32_t width, uint32_t height) override;
  void RecordFrame(const SlugFrameContext& frameContext) override;
  void BeginTraversal(SlugRenderTraversal& traversal) override;
  // Section planes cut the guides as they cut the model.
  void PushClipPlane(const double plane[4], uint32_t frameIndex) override;
  void PopClipPlane(uint32_t frameIndex) override;
  uint32_t InstanceUniformSetIndex() const override { return kInstanceSet; }

  void DrawDesignAxes(const SlugFrameContext& frameContext);
  // One half-axis: the ray from origin along direction, clipped to the view.
  void DrawAxisLine(const mirova::geometry::CMatrix4x4& viewProjection, const mirova::geometry::CPoint3d& origin,
                    const mirova::geometry::CVector3d& direction, uint32_t style, uint32_t frameIndex);
  void DrawConstructionLines(SlugRenderTraversal& traversal, ConstructionLineGroup& group);

  mirova::render_device::IGraphicsPipeline* GetEdgePipeline() const { return edgePipeline_.get(); }
  size_t AxisBufferCount(uint32_t frameIndex) const;
  size_t GuideBufferCount(uint32_t frameIndex) const;

 private:
  // Draws a clipped piece with the bound style; false when nothing is left.
  bool DrawPiece(const mirova::geometry::CMatrix4x4& viewProjection, const double a[4], const double b[4],
                 uint32_t frameIndex, std::vector<std::unique_ptr<mirova::render_device::IVertexBuffer>>& pool);
  // Binds the edge pipeline, the frame, the selection state, the placement
  // (column-major) and the section planes in force.
  void BeginEdgeDrawing(uint32_t frameIndex, bool selected, const double placement[16]);
  mirova::geometry::CMatrix4x4 ViewProjection() const;

  std::unique_ptr<SlugPipelineState> edgeState_;
  mirova::render_device::GraphicsPipelineDesc edgeDesc_;
  std::unique_ptr<mirova::render_device::IGraphicsPipeline> edgePipeline_;
  std::unique_ptr<mirova::render_device::IVertexBuffer> skyCube_;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> axisStyles_;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> guideStyle_;
  std::unique_ptr<InstanceUniformsStack> instances_;
  std::unique_ptr<ClipPlaneUniformsStack> clipPlanes_;
  std::vector<std::vector<std::unique_ptr<mirova::render_device::IVertexBuffer>>> axisPool_;
  std::vector<std::vector<std::unique_ptr<mirova::render_device::IVertexBuffer>>> guidePool_;
  const CViewDefinition* view_ = nullptr;
  mirova::render_device::RenderDeviceType deviceType_;
};

}  // namespace vellomar::graphics
