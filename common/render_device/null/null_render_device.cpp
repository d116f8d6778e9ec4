/*
 * Hands out the null objects and turns the frame index. Each creation method returns a new object
 * that the caller owns and that holds no pointer back to the device. Descriptions go on to the
 * objects that keep them or take sizes from them, while frame indices, the shader library
 * description and the pipelines given for secondary lists are ignored. The only state changed here
 * is the current frame index.
 */
#include "common/render_device/null/null_render_device.h"

#include <algorithm>

#include "common/render_device/null/null_objects.h"

namespace mirova::render_device {

// A request for 0 frames becomes 1, which keeps the modulo in Present from dividing by zero.
NullRenderDevice::NullRenderDevice(uint32_t framesInFlight) : framesInFlight_(std::max<uint32_t>(framesInFlight, 1)) {}

std::unique_ptr<IShaderLibrary> NullRenderDevice::CreateShaderLibrary(const ShaderLibraryDesc&) {
  return std::make_unique<NullShaderLibrary>();
}

std::unique_ptr<IComputePipeline> NullRenderDevice::CreateComputePipeline(const ComputePipelineDesc& desc) {
  return std::make_unique<NullComputePipeline>(desc);
}

std::unique_ptr<IGraphicsPipeline> NullRenderDevice::CreateGraphicsPipeline(const GraphicsPipelineDesc& desc) {
  return std::make_unique<NullGraphicsPipeline>(desc);
}

std::unique_ptr<IUniformSetAllocation> NullRenderDevice::CreateUniformSetAllocation(const UniformLayoutDesc& layout,
                                                                                    uint32_t count) {
  return std::make_unique<NullUniformSetAllocation>(layout, count);
}

std::unique_ptr<IVertexBuffer> NullRenderDevice::CreateVertexBuffer(const VertexBufferDesc& desc) {
  return std::make_unique<NullVertexBuffer>(desc);
}

std::unique_ptr<ITexture> NullRenderDevice::CreateTexture(const TextureDesc& desc) {
  return std::make_unique<NullTexture>(desc);
}

std::unique_ptr<IFramebuffer> NullRenderDevice::CreateFramebuffer(uint32_t colorAttachmentCount) {
  return std::make_unique<NullFramebuffer>(colorAttachmentCount);
}

std::unique_ptr<IPrimaryCommandList> NullRenderDevice::CreatePrimaryCommandList(uint32_t) {
  return std::make_unique<NullPrimaryCommandList>();
}

// Neither the pipeline nor the frame index is read, so null is accepted, and both overloads can
// return the same class.
std::unique_ptr<ISecondaryCommandList> NullRenderDevice::CreateSecondaryCommandList(IComputePipeline*, uint32_t) {
  return std::make_unique<NullSecondaryCommandList>();
}

std::unique_ptr<ISecondaryCommandList> NullRenderDevice::CreateSecondaryCommandList(IGraphicsPipeline*, uint32_t) {
  return std::make_unique<NullSecondaryCommandList>();
}

// With 3 frames in flight the index runs 0, 1, 2, 0; with 1 it stays at 0.
void NullRenderDevice::Present() { currentFrameIndex_ = (currentFrameIndex_ + 1) % GetFramesInFlight(); }

}  // namespace mirova::render_device
