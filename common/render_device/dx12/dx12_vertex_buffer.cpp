/*
 * Keeps vertices and optional indices in GPU memory and refills them through temporary staging
 * buffers. A Map call makes a staging buffer and returns its memory; the matching Unmap records
 * the copy on the device's upload list and hands the staging buffer to a completion callback. The
 * constructor takes the same path for its initial data, except that the new buffers need no
 * barrier before the copy. Later refills reuse the same resources, so the views made at
 * construction stay valid.
 */
#include "common/render_device/dx12/dx12_vertex_buffer.h"

#include <cstring>
#include <utility>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/d3d12_helpers.h"
#include "common/render_device/dx12/dx12_command_list.h"
#include "common/render_device/dx12/dx12_render_device.h"

namespace mirova::dx12 {

namespace {

// The CPU cannot map a default heap, hence the staging copies. FinishUpload relies on the
// COPY_DEST state given here when it is told that a buffer is fresh.
ComRef<ID3D12Resource> CreateDefaultBuffer(ID3D12Device* device, uint64_t bytes) {
  ComRef<ID3D12Resource> buffer;
  *buffer.Put() = CreateCommittedBuffer(device, D3D12_HEAP_TYPE_DEFAULT, bytes, D3D12_RESOURCE_STATE_COPY_DEST);
  return buffer;
}

}  // namespace

DX12VertexBuffer::DX12VertexBuffer(const render_device::VertexBufferDesc& desc, DX12RenderDevice* device)
    : device_(device), hasIndexData_(desc.indexCount != 0) {
  const uint64_t vertexBytes = desc.vertexStride * desc.vertexCount;
  vertexBuffer_ = CreateDefaultBuffer(device->GetD3DDevice(), vertexBytes);
  if (desc.vertexData != nullptr) {
    std::memcpy(MapVertexData(), desc.vertexData, vertexBytes);
  }
  // Without data there is nothing to copy, only the state to reach.
  FinishUpload(vertexUploadBuffer_, vertexBuffer_.Get(), D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, true);
  vertexBufferView_.BufferLocation = vertexBuffer_->GetGPUVirtualAddress();
  vertexBufferView_.SizeInBytes = static_cast<UINT>(vertexBytes);
  vertexBufferView_.StrideInBytes = static_cast<UINT>(desc.vertexStride);

  if (hasIndexData_) {
    const uint64_t indexBytes = desc.indexCount * desc.indexSize;
    indexBuffer_ = CreateDefaultBuffer(device->GetD3DDevice(), indexBytes);
    if (desc.indexData != nullptr) {
      std::memcpy(MapIndexData(), desc.indexData, indexBytes);
    }
    FinishUpload(indexUploadBuffer_, indexBuffer_.Get(), D3D12_RESOURCE_STATE_INDEX_BUFFER, true);
    indexBufferView_.BufferLocation = indexBuffer_->GetGPUVirtualAddress();
    indexBufferView_.SizeInBytes = static_cast<UINT>(indexBytes);
    // An index size of 4 selects 32-bit indices and every other size 16-bit ones, so 36 indices of
    // 2 bytes make a 72-byte view of R16_UINT.
    indexBufferView_.Format = desc.indexSize == 4 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
  }
}

DX12VertexBuffer::~DX12VertexBuffer() = default;

ComRef<ID3D12Resource> DX12VertexBuffer::CreateUploadBuffer(ID3D12Resource* destination) {
  ComRef<ID3D12Resource> upload;
  *upload.Put() = CreateCommittedBuffer(device_->GetD3DDevice(), D3D12_HEAP_TYPE_UPLOAD,
                                        GetRequiredIntermediateSize(destination, 0, 1),
                                        D3D12_RESOURCE_STATE_GENERIC_READ);
  return upload;
}

// The new staging buffer does not hold the destination's present content, and FinishUpload copies
// the full width, so the caller has to write every byte, even for a small change. The empty read
// range says that the CPU will not read through the pointer.
void* DX12VertexBuffer::MapUploadBuffer(ComRef<ID3D12Resource>& upload, ID3D12Resource* destination) {
  upload = CreateUploadBuffer(destination);
  void* mapped = nullptr;
  const D3D12_RANGE nothingRead{0, 0};
  CheckHResult(upload->Map(0, &nothingRead, &mapped));
  return mapped;
}

// The staging buffer, when there is one, is copied into the destination
// between two barriers; its callback keeps it until the GPU has copied it.
// A fresh buffer is still in COPY_DEST, its state of creation; a buffer in
// use sits in its own state and is moved out and back.
void DX12VertexBuffer::FinishUpload(ComRef<ID3D12Resource>& upload, ID3D12Resource* destination,
                                    D3D12_RESOURCE_STATES state, bool fresh) {
  auto* list = static_cast<DX12PrimaryCommandList*>(device_->GetUploadCommandList());
  if (!fresh) {
    // Without a preceding Map there is nothing to copy, and leaving here also avoids a pointless
    // pair of barriers.
    if (!upload) {
      return;
    }
    list->RecordBarrier(destination, state, D3D12_RESOURCE_STATE_COPY_DEST);
  }
  if (upload) {
    const D3D12_RANGE written{0, static_cast<SIZE_T>(destination->GetDesc().Width)};
    upload->Unmap(0, &written);
    list->GetCommandList()->CopyBufferRegion(destination, 0, upload.Get(), 0, destination->GetDesc().Width);
    // The copy is merely recorded so far, so the staging memory has to outlive this call. Moving
    // the reference into the callback also empties the member, which makes a second Unmap without
    // a new Map do nothing.
    list->AddCompletionCallback([staging = std::move(upload)]() mutable { staging.Reset(); });
  }
  list->RecordBarrier(destination, D3D12_RESOURCE_STATE_COPY_DEST, state);
}

void* DX12VertexBuffer::MapVertexData() {
  return MapUploadBuffer(vertexUploadBuffer_, vertexBuffer_.Get());
}

void DX12VertexBuffer::UnmapVertexData() {
  FinishUpload(vertexUploadBuffer_, vertexBuffer_.Get(), D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, false);
}

void* DX12VertexBuffer::MapIndexData() {
  if (!hasIndexData_) {
    // Callers have to check for null before writing; the matching Unmap then does nothing.
    return nullptr;
  }
  return MapUploadBuffer(indexUploadBuffer_, indexBuffer_.Get());
}

void DX12VertexBuffer::UnmapIndexData() {
  if (hasIndexData_) {
    FinishUpload(indexUploadBuffer_, indexBuffer_.Get(), D3D12_RESOURCE_STATE_INDEX_BUFFER, false);
  }
}

void DX12VertexBuffer::SetName(const utils::mirova_ustring& name) {
  name_ = name;
  utils::mirova_ustring vertexName = name;
  vertexName += u"_VertexBuffer";
  device_->SetObjectDebugName(vertexBuffer_.Get(), vertexName);
  // The index resource exists when the description had a nonzero index count.
  if (indexBuffer_) {
    utils::mirova_ustring indexName = name;
    indexName += u"_IndexBuffer";
    device_->SetObjectDebugName(indexBuffer_.Get(), indexName);
  }
}

}  // namespace mirova::dx12
