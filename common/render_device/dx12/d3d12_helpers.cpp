/*
 * Fills in the Direct3D 12 structures the back end needs, creates buffers and carries out staging
 * uploads. The initialisers start from a zeroed structure and take no reference to a resource
 * passed in, so the caller keeps it alive. An upload has two halves: UpdateSubresources asks the
 * device for the padded layout and has MemcpySubresource write the rows at once on the CPU, while
 * the copy it records reads them only when the list executes. The staging bytes must therefore
 * stay untouched until then.
 */
#include "common/render_device/dx12/d3d12_helpers.h"

#include <cstring>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/com_ref.h"

namespace mirova::dx12 {

D3D12_HEAP_PROPERTIES HeapProperties(D3D12_HEAP_TYPE type) {
  D3D12_HEAP_PROPERTIES properties{};
  properties.Type = type;
  // For the default, upload and readback heap types Direct3D 12 requires both of these to be
  // UNKNOWN; only a custom heap names them.
  properties.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
  properties.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
  properties.CreationNodeMask = 1;
  properties.VisibleNodeMask = 1;
  return properties;
}

D3D12_RESOURCE_DESC BufferDescription(uint64_t bytes) {
  D3D12_RESOURCE_DESC description{};
  description.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
  description.Alignment = 0;
  description.Width = bytes;
  // Direct3D 12 accepts a buffer only in this shape: height, depth, mip levels and samples of 1,
  // no format and a row-major layout. The width alone carries the size.
  description.Height = 1;
  description.DepthOrArraySize = 1;
  description.MipLevels = 1;
  description.Format = DXGI_FORMAT_UNKNOWN;
  description.SampleDesc.Count = 1;
  description.SampleDesc.Quality = 0;
  description.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
  description.Flags = D3D12_RESOURCE_FLAG_NONE;
  return description;
}

D3D12_RESOURCE_DESC Texture2DDescription(uint64_t width, uint32_t height, DXGI_FORMAT format,
                                         D3D12_RESOURCE_FLAGS flags) {
  D3D12_RESOURCE_DESC description{};
  description.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
  description.Alignment = 0;
  description.Width = width;
  description.Height = height;
  description.DepthOrArraySize = 1;
  // One level only: 0 would ask for a full mip chain.
  description.MipLevels = 1;
  description.Format = format;
  description.SampleDesc.Count = 1;
  description.SampleDesc.Quality = 0;
  description.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
  description.Flags = flags;
  return description;
}

D3D12_RESOURCE_BARRIER TransitionBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                         D3D12_RESOURCE_STATES after) {
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
  barrier.Transition.pResource = resource;
  barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
  barrier.Transition.StateBefore = before;
  barrier.Transition.StateAfter = after;
  return barrier;
}

D3D12_TEXTURE_COPY_LOCATION SubresourceLocation(ID3D12Resource* resource, uint32_t subresource) {
  D3D12_TEXTURE_COPY_LOCATION location{};
  location.pResource = resource;
  location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  location.SubresourceIndex = subresource;
  return location;
}

D3D12_TEXTURE_COPY_LOCATION FootprintLocation(ID3D12Resource* buffer,
                                              const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint) {
  D3D12_TEXTURE_COPY_LOCATION location{};
  location.pResource = buffer;
  location.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  location.PlacedFootprint = footprint;
  return location;
}

D3D12_CPU_DESCRIPTOR_HANDLE OffsetHandle(D3D12_CPU_DESCRIPTOR_HANDLE handle, uint32_t index, uint32_t increment) {
  handle.ptr += static_cast<SIZE_T>(index) * increment;
  return handle;
}

D3D12_GPU_DESCRIPTOR_HANDLE OffsetHandle(D3D12_GPU_DESCRIPTOR_HANDLE handle, uint32_t index, uint32_t increment) {
  // Widened before the multiplication, so a large index cannot wrap at 32 bits. Index 3 with an
  // increment of 32 moves the handle by 96 bytes.
  handle.ptr += static_cast<UINT64>(index) * increment;
  return handle;
}

ID3D12Resource* CreateCommittedBuffer(ID3D12Device* device, D3D12_HEAP_TYPE heap, uint64_t bytes,
                                      D3D12_RESOURCE_STATES state) {
  const D3D12_HEAP_PROPERTIES properties = HeapProperties(heap);
  const D3D12_RESOURCE_DESC description = BufferDescription(bytes);
  // Holds the new reference only until Detach passes it to the caller, who must release it.
  ComRef<ID3D12Resource> buffer;
  CheckHResult(device->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &description, state, nullptr,
                                               IidOf<ID3D12Resource>(), buffer.PutVoid()));
  return buffer.Detach();
}

uint64_t GetRequiredIntermediateSize(ID3D12Resource* destination, uint32_t firstSubresource,
                                     uint32_t subresourceCount) {
  const D3D12_RESOURCE_DESC description = destination->GetDesc();
  ComRef<ID3D12Device> device;
  if (FAILED(destination->GetDevice(IidOf<ID3D12Device>(), device.PutVoid()))) {
    return 0;
  }
  UINT64 total = 0;
  device->GetCopyableFootprints(&description, firstSubresource, subresourceCount, 0, nullptr, nullptr, nullptr,
                                &total);
  return total;
}

void MemcpySubresource(const D3D12_MEMCPY_DEST& destination, const D3D12_SUBRESOURCE_DATA& source,
                       uint64_t rowBytes, uint32_t rowCount, uint32_t sliceCount) {
  for (uint32_t slice = 0; slice < sliceCount; ++slice) {
    auto* to = static_cast<uint8_t*>(destination.pData) + destination.SlicePitch * slice;
    const auto* from = static_cast<const uint8_t*>(source.pData) + source.SlicePitch * static_cast<LONG_PTR>(slice);
    for (uint32_t row = 0; row < rowCount; ++row) {
      // The pitches of the two sides may differ, so rows are copied one by one. With 400-byte
      // rows, a source pitch of 400 and a destination pitch of 512, row 2 goes from byte 800 to
      // byte 1024; the padding is not written.
      std::memcpy(to + destination.RowPitch * row, from + source.RowPitch * static_cast<LONG_PTR>(row), rowBytes);
    }
  }
}

// Records no barrier: the destination must be in a state that allows copying into it when the list
// runs. The answer is also 0 when the device cannot be obtained or the staging buffer cannot be
// mapped.
uint64_t UpdateSubresources(ID3D12GraphicsCommandList* list, ID3D12Resource* destination,
                            ID3D12Resource* intermediate, uint64_t intermediateOffset, uint32_t subresource,
                            const D3D12_SUBRESOURCE_DATA& data) {
  const D3D12_RESOURCE_DESC description = destination->GetDesc();
  const D3D12_RESOURCE_DESC staging = intermediate->GetDesc();
  ComRef<ID3D12Device> device;
  if (FAILED(destination->GetDevice(IidOf<ID3D12Device>(), device.PutVoid()))) {
    return 0;
  }
  D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
  UINT rowCount = 0;
  UINT64 rowBytes = 0;
  UINT64 total = 0;
  device->GetCopyableFootprints(&description, subresource, 1, intermediateOffset, &footprint, &rowCount, &rowBytes,
                                &total);
  const bool isBuffer = description.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
  // Checked before anything is mapped or written. With an offset of 256 and 1024 bytes needed, the
  // staging buffer must hold at least 1280. A buffer has no subresource but 0.
  if (staging.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER || staging.Width < intermediateOffset + total ||
      (isBuffer && subresource != 0)) {
    return 0;
  }
  void* mapped = nullptr;
  if (FAILED(intermediate->Map(0, nullptr, &mapped))) {
    return 0;
  }
  D3D12_MEMCPY_DEST to{};
  // The footprint was computed from intermediateOffset, so its offset already includes it.
  to.pData = static_cast<uint8_t*>(mapped) + footprint.Offset;
  to.RowPitch = footprint.Footprint.RowPitch;
  to.SlicePitch = static_cast<SIZE_T>(footprint.Footprint.RowPitch) * rowCount;
  MemcpySubresource(to, data, rowBytes, rowCount, footprint.Footprint.Depth);
  intermediate->Unmap(0, nullptr);
  if (isBuffer) {
    // A buffer's footprint is a single row whose width is its size in bytes; the copy overwrites
    // the destination from byte 0.
    list->CopyBufferRegion(destination, 0, intermediate, footprint.Offset, footprint.Footprint.Width);
  } else {
    const D3D12_TEXTURE_COPY_LOCATION target = SubresourceLocation(destination, subresource);
    const D3D12_TEXTURE_COPY_LOCATION source = FootprintLocation(intermediate, footprint);
    list->CopyTextureRegion(&target, 0, 0, 0, &source, nullptr);
  }
  return total;
}

}  // namespace mirova::dx12
