// CPU descriptors (render-target or depth-stencil views) from one fixed heap
// that is not shader visible: constant-time allocation, freed handles reused
// last in, first out.
#pragma once

#include <cstdint>
#include <vector>

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"

namespace mirova::dx12 {

class DescriptorPool {
 public:
  // Throws com_exception when the heap cannot be created.
  DescriptorPool(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t capacity);

  // Throws std::runtime_error once every descriptor is in use: the pool never
  // grows, and a handle past its end would overwrite another heap.
  D3D12_CPU_DESCRIPTOR_HANDLE Allocate();
  // The handle must have come from Allocate and not been freed since.
  void Free(D3D12_CPU_DESCRIPTOR_HANDLE handle);

  ID3D12DescriptorHeap* GetHeap() const { return heap_.Get(); }
  uint32_t GetCapacity() const { return description_.NumDescriptors; }

 private:
  D3D12_DESCRIPTOR_HEAP_DESC description_{};
  ComRef<ID3D12DescriptorHeap> heap_;
  uint32_t increment_ = 0;
  SIZE_T start_ = 0;
  int32_t next_ = 0;  // the first never-used descriptor
  std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> freeList_;
};

}  // namespace mirova::dx12
