// A texture of the Direct3D 12 device: 2D, 2D array or 3D, uploaded through
// staging buffers on the device's upload list and read back through a
// read-back buffer that a command list fills.
#pragma once

#include <cstdint>

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/render_device_types.h"
#include "common/render_device/uniform_resource.h"

namespace mirova::dx12 {

class DX12PrimaryCommandList;
class DX12RenderDevice;

class DX12Texture : public render_device::ITexture {
 public:
  // Throws std::runtime_error "Invalid Texture Format" before making
  // anything, and com_exception.
  DX12Texture(const render_device::TextureDesc& desc, DX12RenderDevice* device);
  DX12Texture(const DX12Texture&) = delete;
  DX12Texture& operator=(const DX12Texture&) = delete;
  ~DX12Texture() override;

  const render_device::TextureDesc& GetDesc() const override { return desc_; }
  // The staging bytes of one subresource, row padding included.
  uint64_t GetDataSize() const override;
  // The layer of an array texture, or the whole volume of a 3D texture, from
  // tightly packed rows. Throws com_exception.
  void Upload(const void* texels, uint32_t layer) override;
  // The first subresource (a 3D texture's whole volume) in tightly packed
  // rows, once a CopyTextureToReadback has completed; afterwards the
  // read-back buffer is gone. Throws std::logic_error without one.
  void Readback(void* destination) override;

  // Records the copy of the first subresource into a fresh read-back buffer.
  void CopyToReadbackBuffer(DX12PrimaryCommandList* list);
  void CreateShaderResourceView(DX12RenderDevice* device, D3D12_CPU_DESCRIPTOR_HANDLE handle) const;
  void CreateUnorderedAccessView(DX12RenderDevice* device, D3D12_CPU_DESCRIPTOR_HANDLE handle) const;

  ID3D12Resource* GetResource() const { return texture_.Get(); }
  DXGI_FORMAT GetDxgiFormat() const { return dxgiFormat_; }

 private:
  struct Footprint {
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT placed{};
    uint32_t rowCount = 0;
    uint64_t totalBytes = 0;
  };
  Footprint FootprintOfFirstSubresource() const;

  render_device::TextureDesc desc_;
  DXGI_FORMAT dxgiFormat_;
  DX12RenderDevice* device_;
  ComRef<ID3D12Resource> texture_;
  ComRef<ID3D12Resource> readbackBuffer_;
  uint64_t readbackSize_ = 0;
};

}  // namespace mirova::dx12
