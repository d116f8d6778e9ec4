// The stages drawn over the model every frame: text labels through
// "face_shader", and the active tool's drawing through the drawing helper.
#pragma once

#include <memory>

#include "graphics/slug/slug_render_stage.h"
#include "graphics/slug/slug_uniform_stacks.h"

class CText;

namespace vellomar::graphics {

class RenderStage;
class SlugDrawingHelper;
class TextGroup;

// The style of a text label: black, textured by its coverage texture.
FaceStyleUniforms MakeTextStyle();

class SlugTextRenderStage : public SlugRenderStage {
 public:
  static constexpr uint32_t kFrameSet = 0;
  static constexpr uint32_t kFrameSamplerSet = 1;
  static constexpr uint32_t kFaceStyleSet = 2;
  static constexpr uint32_t kBackFaceStyleSet = 3;
  static constexpr uint32_t kSelectionSet = 4;
  static constexpr uint32_t kInstanceSet = 5;
  static constexpr uint32_t kClipSet = 6;

  SlugTextRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context);
  ~SlugTextRenderStage() override;

  void RecordFrame(const SlugFrameContext& frameContext) override;
  void BeginTraversal(SlugRenderTraversal& traversal) override;
  uint32_t InstanceUniformSetIndex() const override { return kInstanceSet; }

  void DrawTextLabel(SlugRenderTraversal& traversal, TextGroup& group);
  // position in clip space, size in texels.
  void DrawTextQuad(uint32_t frameIndex, mirova::render_device::IUniformSet* style, const double position[3],
                    double width, double height, bool selected);

 private:
  const CViewDefinition* view_ = nullptr;
  std::unique_ptr<InstanceUniformsStack> instances_;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> noClipPlanes_;
};

class ToolDrawingRenderStage : public SlugRenderStage {
 public:
  ToolDrawingRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context, SlugDrawingHelper* helper)
      : SlugRenderStage(desc, context), helper_(helper) {}

  void SetToolStage(RenderStage* stage) { toolStage_ = stage; }
  RenderStage* GetToolStage() const { return toolStage_; }
  // Runs the tool's stage through the drawing helper on this stage's list;
  // without a tool stage the list holds only its pass.
  void RecordFrame(const SlugFrameContext& frameContext) override;

 private:
  SlugDrawingHelper* helper_;
  RenderStage* toolStage_ = nullptr;
};

}  // namespace vellomar::graphics
