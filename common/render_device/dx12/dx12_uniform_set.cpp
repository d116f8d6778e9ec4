/*
 * Gives a batch of uniform sets of one layout their descriptors and upload memory, and lets
 * callers fill them binding by binding. The allocation's constructor makes one upload buffer per
 * uniform-buffer binding, takes one run of descriptors, then builds the sets, handing each
 * resource its own handles or buffer slot. A set finds resources by binding number, so they have
 * to be added in layout order. Constant-buffer views are written once at construction, texture
 * views whenever a texture is attached. The device has to outlive the allocation, whose destructor
 * calls it.
 */
#include "common/render_device/dx12/dx12_uniform_set.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/d3d12_helpers.h"
#include "common/render_device/dx12/dx12_texture.h"

namespace mirova::dx12 {

using render_device::UniformBindingKind;

namespace {

// Rounds up to the 256-byte steps Direct3D 12 demands of a constant buffer's address and size: 64
// gives 319 / 256 * 256 = 256, and 300 gives 555 / 256 * 256 = 512. A size of zero or below still
// takes one step, so no view is empty.
uint64_t SlotSizeOf(int32_t bindingSize) {
  const uint64_t bytes = bindingSize > 0 ? static_cast<uint64_t>(bindingSize) : 0;
  constexpr uint64_t alignment = D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT;
  return std::max<uint64_t>(alignment, (bytes + alignment - 1) / alignment * alignment);
}

// Has to agree with the switch in the allocation's constructor: a kind that advances the
// descriptor index there but is missing here would make the run too short.
bool TakesDescriptor(UniformBindingKind kind) {
  return kind == UniformBindingKind::UniformBuffer || kind == UniformBindingKind::Sampler ||
         kind == UniformBindingKind::ReadOnlyTexture || kind == UniformBindingKind::ReadWriteTexture;
}

}  // namespace

// The view is written at once, not on a command list, so the texture must not be exchanged while
// the GPU may still read the set.
void DX12TextureSampler::SetBinding(const render_device::SamplerBinding& binding) {
  binding_ = binding;
  if (auto* texture = dynamic_cast<DX12Texture*>(binding.texture)) {
    texture->CreateShaderResourceView(device_, cpuHandle_);
  }
}

void DX12TextureBox::SetTexture(DX12Texture* texture) {
  texture_ = texture;
  if (texture == nullptr) {
    return;
  }
  if (readOnly_) {
    texture->CreateShaderResourceView(device_, cpuHandle_);
  } else {
    texture->CreateUnorderedAccessView(device_, cpuHandle_);
  }
}

void* DX12UniformBuffer::Map() {
  void* mapped = nullptr;
  const D3D12_RANGE range{static_cast<SIZE_T>(offset_), static_cast<SIZE_T>(offset_ + size_)};
  CheckHResult(buffer_->Map(0, &range, &mapped));
  // Map returns the start of the whole buffer whatever range it is given, so the slot's offset has
  // to be added here.
  return static_cast<uint8_t*>(mapped) + offset_;
}

void DX12UniformBuffer::Unmap() {
  const D3D12_RANGE written{static_cast<SIZE_T>(offset_), static_cast<SIZE_T>(offset_ + size_)};
  buffer_->Unmap(0, &written);
}

// Changes the reported size and the range given to Map and Unmap; the constant-buffer view goes on
// covering the whole slot.
void DX12UniformBuffer::SetSize(uint64_t bytes) {
  size_ = std::min(bytes, slotSize_);
}

render_device::IUniformResource* DX12UniformSet::GetResource(uint32_t binding) const {
  return binding < resources_.size() ? resources_[binding].get() : nullptr;
}

void DX12UniformSet::AddResource(std::unique_ptr<render_device::IUniformResource> resource) {
  resources_.push_back(std::move(resource));
}

render_device::IUniformBuffer* DX12UniformSet::GetUniformBuffer(uint32_t binding) {
  return dynamic_cast<render_device::IUniformBuffer*>(GetResource(binding));
}

render_device::ITextureSampler* DX12UniformSet::GetSampler(uint32_t binding) {
  return dynamic_cast<render_device::ITextureSampler*>(GetResource(binding));
}

render_device::ITexture* DX12UniformSet::GetTexture(uint32_t binding) {
  render_device::IUniformResource* resource = GetResource(binding);
  if (const auto* box = dynamic_cast<DX12TextureBox*>(resource)) {
    return box->GetTexture();
  }
  if (const auto* sampler = dynamic_cast<DX12TextureSampler*>(resource)) {
    return sampler->GetBinding().texture;
  }
  return nullptr;
}

void DX12UniformSet::SetTexture(uint32_t binding, render_device::ITexture* texture) {
  auto* box = dynamic_cast<DX12TextureBox*>(GetResource(binding));
  if (box == nullptr) {
    throw std::invalid_argument("DX12UniformSet::SetTexture: binding " + std::to_string(binding) +
                                " is no texture binding");
  }
  auto* dx12 = dynamic_cast<DX12Texture*>(texture);
  // Null passes this check and detaches the current texture.
  if (texture != nullptr && dx12 == nullptr) {
    throw std::invalid_argument("DX12UniformSet::SetTexture needs a texture of the Direct3D 12 device");
  }
  box->SetTexture(dx12);
}

DX12UniformSetAllocation::DX12UniformSetAllocation(const render_device::UniformLayoutDesc& layout, uint32_t count,
                                                   DX12RenderDevice* device)
    : device_(device) {
  std::vector<uint64_t> slotSizes;
  uint32_t perSet = 0;
  for (const render_device::UniformBindingDesc& binding : layout.bindings) {
    if (binding.kind == UniformBindingKind::UniformBuffer) {
      slotSizes.push_back(SlotSizeOf(binding.size));
      // With a count of zero the buffer still gets one slot, since a resource of zero bytes cannot
      // be created.
      ComRef<ID3D12Resource> buffer;
      *buffer.Put() = CreateCommittedBuffer(device->GetD3DDevice(), D3D12_HEAP_TYPE_UPLOAD,
                                            std::max<uint64_t>(count, 1) * slotSizes.back(),
                                            D3D12_RESOURCE_STATE_GENERIC_READ);
      uploadBuffers_.push_back(std::move(buffer));
    }
    perSet += TakesDescriptor(binding.kind) ? 1 : 0;
  }
  // One run for all sets: set i starts perSet descriptors after set i - 1.
  descriptors_ = device->AllocateShaderVisibleDescriptors(perSet * count);
  const uint32_t increment = device->GetShaderVisibleIncrement();
  uint32_t next = 0;
  // The descriptor index runs on across the sets. For two sets of a 64-byte uniform buffer and a
  // texture, set 0 takes descriptors 0 and 1 and set 1 takes 2 and 3, while the 512-byte upload
  // buffer gives them offsets 0 and 256.
  for (uint32_t i = 0; i < count; ++i) {
    auto set = std::make_unique<DX12UniformSet>(layout, OffsetHandle(descriptors_.gpu, next, increment), this);
    uint32_t bufferIndex = 0;
    for (const render_device::UniformBindingDesc& binding : layout.bindings) {
      const D3D12_CPU_DESCRIPTOR_HANDLE cpu = OffsetHandle(descriptors_.cpu, next, increment);
      const D3D12_GPU_DESCRIPTOR_HANDLE gpu = OffsetHandle(descriptors_.gpu, next, increment);
      switch (binding.kind) {
        case UniformBindingKind::UniformBuffer: {
          // Counts uniform-buffer bindings alone, as the first loop did; the binding number would
          // pick the wrong buffer once a texture precedes one.
          const uint64_t slot = slotSizes[bufferIndex];
          ID3D12Resource* buffer = uploadBuffers_[bufferIndex++].Get();
          D3D12_CONSTANT_BUFFER_VIEW_DESC view{};
          view.BufferLocation = buffer->GetGPUVirtualAddress() + i * slot;
          view.SizeInBytes = static_cast<UINT>(slot);
          device->GetD3DDevice()->CreateConstantBufferView(&view, cpu);
          set->AddResource(std::make_unique<DX12UniformBuffer>(slot, i * slot, buffer));
          ++next;
          break;
        }
        case UniformBindingKind::Sampler:
          set->AddResource(std::make_unique<DX12TextureSampler>(device, cpu, gpu));
          ++next;
          break;
        case UniformBindingKind::ReadOnlyTexture:
        case UniformBindingKind::ReadWriteTexture:
          set->AddResource(std::make_unique<DX12TextureBox>(
              device, binding.kind == UniformBindingKind::ReadOnlyTexture, cpu, gpu));
          ++next;
          break;
        default:
          // The null keeps later resources at their binding numbers.
          set->AddResource(nullptr);
          break;
      }
    }
    sets_.push_back(std::move(set));
  }
}

DX12UniformSetAllocation::~DX12UniformSetAllocation() {
  const uint32_t slot = device_->GetCurrentFrameIndex();
  device_->ReleaseShaderVisibleDescriptors(descriptors_, slot);
  for (ComRef<ID3D12Resource>& buffer : uploadBuffers_) {
    device_->DeferRelease(ComRef<IUnknown>(std::move(buffer)), slot);
  }
}

void DX12UniformSetAllocation::SetName(const utils::mirova_ustring& name) {
  name_ = name;
  if (uploadBuffers_.size() == 1) {
    device_->SetObjectDebugName(uploadBuffers_[0].Get(), name);
    return;
  }
  // The number counts upload buffers, not bindings: with a buffer, a texture and a buffer, the
  // last binding's buffer gets "_1".
  for (size_t k = 0; k < uploadBuffers_.size(); ++k) {
    utils::mirova_ustring numbered = name;
    numbered += utils::mirova_ustring("_" + std::to_string(k));
    device_->SetObjectDebugName(uploadBuffers_[k].Get(), numbered);
  }
}

}  // namespace mirova::dx12
