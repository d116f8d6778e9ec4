// The last stage: two compute passes over the resolved images, the first
// writing the overlay selection image, the second the overlay colour image
// that the frame shows.
#pragma once

#include <memory>
#include <vector>

#include "graphics/slug/slug_render_stage.h"

namespace vellomar::graphics {

class PostProcessRenderStage : public SlugRenderStage {
 public:
  // Colour attachments of the resolve and overlay targets the passes read and write.
  static constexpr size_t kColorAttachment = 0;
  static constexpr size_t kSelectionAttachment = 3;
  // Work-group size of both passes.
  static constexpr uint32_t kGroupWidth = 32;
  static constexpr uint32_t kGroupHeight = 16;

  PostProcessRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context);
  ~PostProcessRenderStage() override;

  void Resize(uint32_t width, uint32_t height) override;
  void RecordFrame(const SlugFrameContext& frameContext) override;
  bool HasPasses() const { return passes_[0].pipeline != nullptr && passes_[1].pipeline != nullptr; }

 private:
  struct Pass {
    std::unique_ptr<SlugPipelineState> state;
    std::unique_ptr<mirova::render_device::IComputePipeline> pipeline;
    // One input set per frame slot.
    std::vector<std::unique_ptr<mirova::render_device::IUniformSetAllocation>> inputs;
  };
  void RecordPass(mirova::render_device::IPrimaryCommandList* list, Pass& pass, uint32_t frameIndex,
                  std::initializer_list<mirova::render_device::ITexture*> textures);

  Pass passes_[2];
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

}  // namespace vellomar::graphics
