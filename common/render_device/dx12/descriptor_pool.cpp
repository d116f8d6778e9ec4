/*
 * Serves descriptor handles by address arithmetic on one heap: freed handles go first, then the
 * never-used ones in order. Only when both run out does Allocate throw.
 */
#include "common/render_device/dx12/descriptor_pool.h"

#include <stdexcept>

#include "common/render_device/dx12/com_exception.h"

namespace mirova::dx12 {

DescriptorPool::DescriptorPool(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t capacity) {
  description_.Type = type;
  description_.NumDescriptors = capacity;
  description_.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
  description_.NodeMask = 0;
  CheckHResult(device->CreateDescriptorHeap(&description_, IidOf<ID3D12DescriptorHeap>(), heap_.PutVoid()));
  increment_ = device->GetDescriptorHandleIncrementSize(type);
  start_ = heap_->GetCPUDescriptorHandleForHeapStart().ptr;
}

D3D12_CPU_DESCRIPTOR_HANDLE DescriptorPool::Allocate() {
  if (!freeList_.empty()) {
    const D3D12_CPU_DESCRIPTOR_HANDLE handle = freeList_.back();
    freeList_.pop_back();
    return handle;
  }
  if (static_cast<uint32_t>(next_) >= description_.NumDescriptors) {
    throw std::runtime_error("Descriptor pool exhausted");
  }
  D3D12_CPU_DESCRIPTOR_HANDLE handle;
  // With a start of 4096 and an increment of 32, descriptor 3 lies at 4192.
  handle.ptr = start_ + static_cast<SIZE_T>(next_) * increment_;
  ++next_;
  return handle;
}

// The old view stays in the heap until the next owner writes its own over it.
void DescriptorPool::Free(D3D12_CPU_DESCRIPTOR_HANDLE handle) { freeList_.push_back(handle); }

}  // namespace mirova::dx12
