// Uniform sets of the Direct3D 12 device. An allocation holds count sets of
// one layout: each set's descriptors lie consecutively in the shader-visible
// heap, in binding order (the layout of its descriptor table), and each
// uniform-buffer binding has one upload buffer with a 256-byte-aligned slot
// per set, so that the sets never share memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/dx12/dx12_render_device.h"
#include "common/render_device/uniform_set.h"

namespace mirova::dx12 {

class DX12Texture;
class DX12UniformSetAllocation;

// A sampler binding: the sampling state is a static sampler of the root
// signature, the texture a shader-resource view here.
class DX12TextureSampler : public render_device::ITextureSampler {
 public:
  DX12TextureSampler(DX12RenderDevice* device, D3D12_CPU_DESCRIPTOR_HANDLE cpu, D3D12_GPU_DESCRIPTOR_HANDLE gpu)
      : device_(device), cpuHandle_(cpu), gpuHandle_(gpu) {}
  // Writes the view of the binding's texture (none for no texture).
  void SetBinding(const render_device::SamplerBinding& binding) override;
  render_device::SamplerBinding GetBinding() const override { return binding_; }
  D3D12_GPU_DESCRIPTOR_HANDLE GetGpuHandle() const { return gpuHandle_; }

 private:
  render_device::SamplerBinding binding_;
  DX12RenderDevice* device_;
  D3D12_CPU_DESCRIPTOR_HANDLE cpuHandle_;
  D3D12_GPU_DESCRIPTOR_HANDLE gpuHandle_;
};

// A read-only or read-write texture binding.
class DX12TextureBox : public render_device::IUniformResource {
 public:
  DX12TextureBox(DX12RenderDevice* device, bool readOnly, D3D12_CPU_DESCRIPTOR_HANDLE cpu,
                 D3D12_GPU_DESCRIPTOR_HANDLE gpu)
      : device_(device), readOnly_(readOnly), cpuHandle_(cpu), gpuHandle_(gpu) {}
  // Writes a shader-resource view (read-only) or an unordered-access view.
  void SetTexture(DX12Texture* texture);
  DX12Texture* GetTexture() const { return texture_; }
  bool IsReadOnly() const { return readOnly_; }
  D3D12_GPU_DESCRIPTOR_HANDLE GetGpuHandle() const { return gpuHandle_; }

 private:
  DX12Texture* texture_ = nullptr;
  DX12RenderDevice* device_;
  bool readOnly_;
  D3D12_CPU_DESCRIPTOR_HANDLE cpuHandle_;
  D3D12_GPU_DESCRIPTOR_HANDLE gpuHandle_;
};

// One set's slot of a binding's upload buffer, which the allocation owns.
class DX12UniformBuffer : public render_device::IUniformBuffer {
 public:
  DX12UniformBuffer(uint64_t size, uint64_t offset, ID3D12Resource* buffer)
      : size_(size), slotSize_(size), offset_(offset), buffer_(buffer) {}
  // The slot's bytes. Throws com_exception.
  void* Map() override;
  void Unmap() override;
  uint64_t GetUserValue() const override { return userValue_; }
  void SetUserValue(uint64_t value) override { userValue_ = value; }
  uint64_t GetSize() const override { return size_; }
  // At most the slot: beyond it lies the next set's slot.
  void SetSize(uint64_t bytes) override;
  uint64_t GetOffset() const { return offset_; }
  ID3D12Resource* GetBuffer() const { return buffer_; }

 private:
  uint64_t userValue_ = 0;
  uint64_t size_;
  uint64_t slotSize_;
  uint64_t offset_;
  ID3D12Resource* buffer_;
};

class DX12UniformSet : public render_device::IUniformSet {
 public:
  DX12UniformSet(const render_device::UniformLayoutDesc& layout, D3D12_GPU_DESCRIPTOR_HANDLE tableStart,
                 DX12UniformSetAllocation* allocation)
      : layout_(layout), tableStart_(tableStart), allocation_(allocation) {}

  // Null where the binding is of another kind.
  render_device::IUniformBuffer* GetUniformBuffer(uint32_t binding) override;
  render_device::ITextureSampler* GetSampler(uint32_t binding) override;
  // The attached texture of a texture binding, the sampled one of a sampler.
  render_device::ITexture* GetTexture(uint32_t binding) override;
  // The binding must be a texture binding and the texture one of this device
  // (std::invalid_argument otherwise).
  void SetTexture(uint32_t binding, render_device::ITexture* texture) override;
  const render_device::UniformLayoutDesc& GetLayout() const override { return layout_; }

  D3D12_GPU_DESCRIPTOR_HANDLE GetTableStart() const { return tableStart_; }
  DX12UniformSetAllocation* GetAllocation() const { return allocation_; }
  // Null for bindings without a resource.
  render_device::IUniformResource* GetResource(uint32_t binding) const;
  void AddResource(std::unique_ptr<render_device::IUniformResource> resource);

 private:
  render_device::UniformLayoutDesc layout_;
  std::vector<std::unique_ptr<render_device::IUniformResource>> resources_;
  D3D12_GPU_DESCRIPTOR_HANDLE tableStart_;
  DX12UniformSetAllocation* allocation_;
};

class DX12UniformSetAllocation : public render_device::IUniformSetAllocation {
 public:
  // Throws com_exception, and std::runtime_error when the heap has no room.
  DX12UniformSetAllocation(const render_device::UniformLayoutDesc& layout, uint32_t count, DX12RenderDevice* device);
  DX12UniformSetAllocation(const DX12UniformSetAllocation&) = delete;
  DX12UniformSetAllocation& operator=(const DX12UniformSetAllocation&) = delete;
  // The descriptors and upload buffers go back once the current frame slot
  // comes round again: lists of this frame may still read them.
  ~DX12UniformSetAllocation() override;

  uint32_t GetCount() const override { return static_cast<uint32_t>(sets_.size()); }
  render_device::IUniformSet* GetSet(uint32_t index) override { return sets_[index].get(); }
  utils::mirova_ustring GetName() const override { return name_; }
  // One upload buffer takes the name, several the name, "_" and their number.
  void SetName(const utils::mirova_ustring& name) override;

  ID3D12Resource* GetUploadBuffer(uint32_t index) const { return uploadBuffers_[index].Get(); }
  uint32_t GetUploadBufferCount() const { return static_cast<uint32_t>(uploadBuffers_.size()); }

 private:
  DX12RenderDevice* device_;
  std::vector<std::unique_ptr<DX12UniformSet>> sets_;
  std::vector<ComRef<ID3D12Resource>> uploadBuffers_;
  ShaderVisibleDescriptors descriptors_;
  utils::mirova_ustring name_;
};

}  // namespace mirova::dx12
