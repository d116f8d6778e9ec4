/*
 * Reserves one render-target descriptor per colour slot and one depth descriptor up front, then
 * rewrites those same descriptors as textures are attached, so a slot's handle stays the same for
 * the framebuffer's lifetime.
 */
#include "common/render_device/dx12/dx12_framebuffer.h"

#include <stdexcept>

#include "common/render_device/dx12/dx12_render_device.h"
#include "common/render_device/dx12/dx12_texture.h"

namespace mirova::dx12 {

namespace {

// Null passes through as null, which the setters take as detaching; only a non-null texture of
// another type throws.
DX12Texture* AttachmentOf(render_device::ITexture* texture) {
  auto* dx12 = dynamic_cast<DX12Texture*>(texture);
  if (texture != nullptr && dx12 == nullptr) {
    throw std::invalid_argument("DX12Framebuffer needs textures of the Direct3D 12 device");
  }
  return dx12;
}

}  // namespace

DX12Framebuffer::DX12Framebuffer(uint32_t colorAttachmentCount, DX12RenderDevice* device)
    : device_(device), colorAttachments_(colorAttachmentCount, nullptr) {
  try {
    for (uint32_t i = 0; i < colorAttachmentCount; ++i) {
      colorViewHandles_.push_back(device->GetRtvPool().Allocate());
    }
    depthViewHandle_ = device->GetDsvPool().Allocate();
  } catch (...) {
    // The destructor does not run when a constructor throws, so handles already taken go back
    // here: if the third colour allocation fails, two are freed. Depth is allocated last and needs
    // no undo.
    for (const D3D12_CPU_DESCRIPTOR_HANDLE handle : colorViewHandles_) {
      device->GetRtvPool().Free(handle);
    }
    throw;
  }
}

DX12Framebuffer::~DX12Framebuffer() {
  for (const D3D12_CPU_DESCRIPTOR_HANDLE handle : colorViewHandles_) {
    device_->GetRtvPool().Free(handle);
  }
  device_->GetDsvPool().Free(depthViewHandle_);
}

void DX12Framebuffer::SetColorAttachment(uint32_t index, render_device::ITexture* texture) {
  DX12Texture* attachment = AttachmentOf(texture);
  colorAttachments_[index] = texture;
  // Detaching clears only the pointer; the descriptor keeps its previous view until the next
  // attach.
  if (attachment != nullptr) {
    device_->GetD3DDevice()->CreateRenderTargetView(attachment->GetResource(), nullptr, colorViewHandles_[index]);
  }
}

void DX12Framebuffer::SetDepthAttachment(render_device::ITexture* texture) {
  DX12Texture* attachment = AttachmentOf(texture);
  depthAttachment_ = texture;
  if (attachment != nullptr) {
    device_->GetD3DDevice()->CreateDepthStencilView(attachment->GetResource(), nullptr, depthViewHandle_);
  }
}

}  // namespace mirova::dx12
