// The staging-copy helpers and structure initialisers that the back end's
// resources and command lists share, written against vkd3d's declarations.
#pragma once

#include <cstdint>

#include "common/render_device/dx12/d3d12_headers.h"

namespace mirova::dx12 {

// The quality level of the standard sample positions, which vkd3d's headers lack.
inline constexpr UINT kStandardMultisamplePattern = 0xFFFFFFFFu;

D3D12_HEAP_PROPERTIES HeapProperties(D3D12_HEAP_TYPE type);
// A row-major buffer of that many bytes.
D3D12_RESOURCE_DESC BufferDescription(uint64_t bytes);
D3D12_RESOURCE_DESC Texture2DDescription(uint64_t width, uint32_t height, DXGI_FORMAT format,
                                         D3D12_RESOURCE_FLAGS flags);
// A transition of all subresources.
D3D12_RESOURCE_BARRIER TransitionBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                         D3D12_RESOURCE_STATES after);
D3D12_TEXTURE_COPY_LOCATION SubresourceLocation(ID3D12Resource* resource, uint32_t subresource);
D3D12_TEXTURE_COPY_LOCATION FootprintLocation(ID3D12Resource* buffer,
                                              const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint);
D3D12_CPU_DESCRIPTOR_HANDLE OffsetHandle(D3D12_CPU_DESCRIPTOR_HANDLE handle, uint32_t index, uint32_t increment);
D3D12_GPU_DESCRIPTOR_HANDLE OffsetHandle(D3D12_GPU_DESCRIPTOR_HANDLE handle, uint32_t index, uint32_t increment);

// A committed resource on the heap of that type; throws com_exception.
ID3D12Resource* CreateCommittedBuffer(ID3D12Device* device, D3D12_HEAP_TYPE heap, uint64_t bytes,
                                      D3D12_RESOURCE_STATES state);

// Bytes a staging buffer needs for those subresources of the resource, row
// padding included.
uint64_t GetRequiredIntermediateSize(ID3D12Resource* destination, uint32_t firstSubresource,
                                     uint32_t subresourceCount);

// Copies rowCount rows of rowBytes bytes in each of sliceCount slices between
// two pitched layouts.
void MemcpySubresource(const D3D12_MEMCPY_DEST& destination, const D3D12_SUBRESOURCE_DATA& source,
                       uint64_t rowBytes, uint32_t rowCount, uint32_t sliceCount);

// Writes the data of one subresource into the staging buffer and records the
// copy from there into the destination. Answers the bytes the copy needs, or
// 0 when the staging buffer is no buffer or too small (nothing recorded).
uint64_t UpdateSubresources(ID3D12GraphicsCommandList* list, ID3D12Resource* destination,
                            ID3D12Resource* intermediate, uint64_t intermediateOffset, uint32_t subresource,
                            const D3D12_SUBRESOURCE_DATA& data);

}  // namespace mirova::dx12
