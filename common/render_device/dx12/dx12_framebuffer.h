// A framebuffer of the Direct3D 12 device: render-target and depth views
// from the device's pools, written when textures are attached and given back
// when it goes. It does not own its textures.
#pragma once

#include <cstdint>
#include <vector>

#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/framebuffer.h"

namespace mirova::dx12 {

class DX12RenderDevice;

class DX12Framebuffer : public render_device::IFramebuffer {
 public:
  // Throws std::runtime_error when a pool is exhausted, taking nothing.
  DX12Framebuffer(uint32_t colorAttachmentCount, DX12RenderDevice* device);
  DX12Framebuffer(const DX12Framebuffer&) = delete;
  DX12Framebuffer& operator=(const DX12Framebuffer&) = delete;
  ~DX12Framebuffer() override;

  uint32_t GetColorAttachmentCount() const override { return static_cast<uint32_t>(colorAttachments_.size()); }
  // The texture must be one of this device (std::invalid_argument otherwise).
  void SetColorAttachment(uint32_t index, render_device::ITexture* texture) override;
  render_device::ITexture* GetColorAttachment(uint32_t index) const override { return colorAttachments_[index]; }
  void SetDepthAttachment(render_device::ITexture* texture) override;
  render_device::ITexture* GetDepthAttachment() const override { return depthAttachment_; }

  D3D12_CPU_DESCRIPTOR_HANDLE GetColorViewHandle(uint32_t index) const { return colorViewHandles_[index]; }
  D3D12_CPU_DESCRIPTOR_HANDLE GetDepthViewHandle() const { return depthViewHandle_; }

 private:
  DX12RenderDevice* device_;
  std::vector<render_device::ITexture*> colorAttachments_;
  render_device::ITexture* depthAttachment_ = nullptr;
  std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> colorViewHandles_;
  D3D12_CPU_DESCRIPTOR_HANDLE depthViewHandle_{};
};

}  // namespace mirova::dx12
