// A vertex buffer of the Direct3D 12 device: vertices and optional indices in
// default-heap buffers, filled through staging buffers whose copies go on the
// device's upload command list.
#pragma once

#include <cstdint>

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/render_device_types.h"
#include "common/render_device/vertex_buffer.h"

namespace mirova::dx12 {

class DX12RenderDevice;

class DX12VertexBuffer : public render_device::IVertexBuffer {
 public:
  // Copies the description's data, when it has any, on the upload list.
  // Throws com_exception.
  DX12VertexBuffer(const render_device::VertexBufferDesc& desc, DX12RenderDevice* device);
  DX12VertexBuffer(const DX12VertexBuffer&) = delete;
  DX12VertexBuffer& operator=(const DX12VertexBuffer&) = delete;
  // Staging buffers still being copied from stay with their uploads.
  ~DX12VertexBuffer() override;

  // A fresh staging buffer for the whole store; its bytes become the
  // buffer's content when it is unmapped. Throws com_exception.
  void* MapVertexData() override;
  // Records the copy on the upload list; nothing without a Map before.
  void UnmapVertexData() override;
  uint64_t GetVertexDataSize() const override { return vertexBufferView_.SizeInBytes; }
  // Null without index data.
  void* MapIndexData() override;
  void UnmapIndexData() override;
  uint64_t GetIndexDataSize() const override { return hasIndexData_ ? indexBufferView_.SizeInBytes : 0; }
  utils::mirova_ustring GetName() const override { return name_; }
  // The vertex resource gets the name and "_VertexBuffer", the index
  // resource the name and "_IndexBuffer".
  void SetName(const utils::mirova_ustring& name) override;

  bool HasIndexData() const { return hasIndexData_; }
  ID3D12Resource* GetVertexResource() const { return vertexBuffer_.Get(); }
  ID3D12Resource* GetIndexResource() const { return indexBuffer_.Get(); }
  const D3D12_VERTEX_BUFFER_VIEW& GetVertexBufferView() const { return vertexBufferView_; }
  const D3D12_INDEX_BUFFER_VIEW& GetIndexBufferView() const { return indexBufferView_; }

 private:
  ComRef<ID3D12Resource> CreateUploadBuffer(ID3D12Resource* destination);
  void* MapUploadBuffer(ComRef<ID3D12Resource>& upload, ID3D12Resource* destination);
  void FinishUpload(ComRef<ID3D12Resource>& upload, ID3D12Resource* destination, D3D12_RESOURCE_STATES state,
                    bool fresh);

  DX12RenderDevice* device_;
  bool hasIndexData_ = false;
  ComRef<ID3D12Resource> vertexBuffer_;
  ComRef<ID3D12Resource> vertexUploadBuffer_;
  ComRef<ID3D12Resource> indexBuffer_;
  ComRef<ID3D12Resource> indexUploadBuffer_;
  D3D12_VERTEX_BUFFER_VIEW vertexBufferView_{};
  D3D12_INDEX_BUFFER_VIEW indexBufferView_{};
  utils::mirova_ustring name_;
};

}  // namespace mirova::dx12
