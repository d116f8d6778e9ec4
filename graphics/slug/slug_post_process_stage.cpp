/*
 * Runs two compute passes over the resolved colour and selection images to fill the overlay
 * target's images. The constructor builds each pass's pipeline and input sets, Resize stores the
 * size, and RecordFrame looks up the four images and records the passes through RecordPass. The
 * size has to be set before a frame is recorded, because it decides how many groups are
 * dispatched.
 */
#include "graphics/slug/slug_post_process_stage.h"

#include "graphics/slug/slug_render_targets.h"
#include "graphics/slug/slug_resource_context.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;

PostProcessRenderStage::PostProcessRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context)
    : SlugRenderStage(desc, context) {
  const char16_t* libraries[2] = {u"pass_0_shader", u"pass_1_shader"};
  for (int i = 0; i < 2; ++i) {
    Pass& pass = passes_[i];
    pass.state = std::make_unique<SlugPipelineState>(SlugPipelineState::kCompute, libraries[i], context.device,
                                                     *context.shaderLibraries);
    // Without both programs the overlay images are never written.
    if (pass.state->program == nullptr || pass.state->layouts == nullptr || pass.state->layouts->size() < 2) continue;
    pass.pipeline = context.device->CreateComputePipeline(pass.state->computeDesc);
    // One input set per frame in flight, so that RecordPass can point this frame's set at new
    // textures while the GPU may still read another frame's.
    const uint32_t frames = context.device->GetFramesInFlight();
    for (uint32_t f = 0; f < frames; ++f)
      pass.inputs.push_back(context.device->CreateUniformSetAllocation((*pass.state->layouts)[1], 1));
  }
}

PostProcessRenderStage::~PostProcessRenderStage() = default;

void PostProcessRenderStage::Resize(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
}

void PostProcessRenderStage::RecordPass(rd::IPrimaryCommandList* list, Pass& pass, uint32_t frameIndex,
                                        std::initializer_list<rd::ITexture*> textures) {
  // A pass whose shaders did not load has no input sets, so this test drops it before its pipeline
  // is used.
  if (frameIndex >= pass.inputs.size() || pass.inputs[frameIndex] == nullptr) return;
  rd::IUniformSet* inputs = pass.inputs[frameIndex]->GetSet(0);
  if (inputs == nullptr) return;
  uint32_t binding = 0;
  // Bindings follow the order of the list, so the caller's order has to match the shader's.
  for (rd::ITexture* texture : textures) inputs->SetTexture(binding++, texture);
  list->BindComputePipeline(pass.pipeline.get());
  if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameIndex)) list->BindUniformSet(frame, 0, 0);
  list->BindUniformSet(inputs, 1, 0);
  // Rounds up, so a partly covered group at the right or bottom edge still runs: with groups 8
  // wide, 100 pixels would need (100 + 7) / 8 = 13.
  list->Dispatch((width_ + kGroupWidth - 1) / kGroupWidth, (height_ + kGroupHeight - 1) / kGroupHeight, 1);
}

void PostProcessRenderStage::RecordFrame(const SlugFrameContext& frameContext) {
  const uint32_t frameIndex = frameContext.frameIndex;
  rd::IPrimaryCommandList* list = PrimaryList(frameIndex);
  if (list == nullptr || !HasPasses() || desc.inputTarget == nullptr || desc.outputTarget == nullptr) return;
  const auto texture = [frameIndex](const std::vector<SlugRenderTexture*>& attachments, size_t k) -> rd::ITexture* {
    return k < attachments.size() && attachments[k] != nullptr ? attachments[k]->GetTexture(frameIndex) : nullptr;
  };
  rd::ITexture* resolvedColor = texture(desc.inputTarget->colorAttachments, kColorAttachment);
  rd::ITexture* resolvedSelection = texture(desc.inputTarget->colorAttachments, kSelectionAttachment);
  rd::ITexture* overlayColor = texture(desc.outputTarget->colorAttachments, kColorAttachment);
  rd::ITexture* overlaySelection = texture(desc.outputTarget->colorAttachments, kSelectionAttachment);
  // All four are checked before the first pass is recorded, so a missing image skips both.
  if (resolvedColor == nullptr || resolvedSelection == nullptr || overlayColor == nullptr || overlaySelection == nullptr)
    return;
  RecordPass(list, passes_[0], frameIndex, {resolvedSelection, overlaySelection});
  RecordPass(list, passes_[1], frameIndex, {resolvedColor, overlaySelection, overlayColor});
}

}  // namespace vellomar::graphics
