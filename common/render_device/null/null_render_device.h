// The device without a GPU: everything above the device runs on it, every
// operation that would do GPU work does nothing, and the frame index turns
// over the frames in flight at each Present.
#pragma once

#include <cstdint>
#include <memory>

#include "common/render_device/render_device.h"

namespace mirova::render_device {

class NullRenderDevice : public IRenderDevice {
 public:
  // At least one frame: Present turns the index over modulo the count.
  explicit NullRenderDevice(uint32_t framesInFlight);

  const DeviceCapabilities* GetCapabilities() const override { return &capabilities_; }
  int32_t GetVersion() const override { return 1; }
  RenderDeviceType GetType() const override { return RenderDeviceType::Null; }
  // Requires nothing of anything; never throws.
  void Initialize(const DeviceCapabilities&, const DeviceCapabilities&) override {}
  void AttachSurface(IPresentableSurface* surface) override { surface_ = surface; }
  IPresentableSurface* GetSurface() const override { return surface_; }
  void Resize(uint32_t, uint32_t) override {}
  std::unique_ptr<IShaderLibrary> CreateShaderLibrary(const ShaderLibraryDesc& desc) override;
  std::unique_ptr<IComputePipeline> CreateComputePipeline(const ComputePipelineDesc& desc) override;
  std::unique_ptr<IGraphicsPipeline> CreateGraphicsPipeline(const GraphicsPipelineDesc& desc) override;
  std::unique_ptr<IUniformSetAllocation> CreateUniformSetAllocation(const UniformLayoutDesc& layout,
                                                                    uint32_t count) override;
  std::unique_ptr<IVertexBuffer> CreateVertexBuffer(const VertexBufferDesc& desc) override;
  std::unique_ptr<ITexture> CreateTexture(const TextureDesc& desc) override;
  std::unique_ptr<IFramebuffer> CreateFramebuffer(uint32_t colorAttachmentCount) override;
  std::unique_ptr<IPrimaryCommandList> CreatePrimaryCommandList(uint32_t frameIndex) override;
  std::unique_ptr<ISecondaryCommandList> CreateSecondaryCommandList(IComputePipeline* pipeline,
                                                                    uint32_t frameIndex) override;
  std::unique_ptr<ISecondaryCommandList> CreateSecondaryCommandList(IGraphicsPipeline* pipeline,
                                                                    uint32_t frameIndex) override;
  uint32_t GetFramesInFlight() const override { return framesInFlight_; }
  uint32_t GetCurrentFrameIndex() const override { return currentFrameIndex_; }
  uint32_t BeginFrame() override { return currentFrameIndex_; }
  void ExecuteCommandLists(IPrimaryCommandList*) override {}
  void Present() override;
  void WaitIdle() override {}

 private:
  IPresentableSurface* surface_ = nullptr;
  DeviceCapabilities capabilities_;
  uint32_t framesInFlight_;
  uint32_t currentFrameIndex_ = 0;
};

}  // namespace mirova::render_device
