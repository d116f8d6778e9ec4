/*
 * Creates a texture with a single mip level in GPU memory, moves texels in and out through
 * intermediate buffers and writes its descriptors. Upload records into the device's shared upload
 * list, which goes to the queue ahead of the next submitted list. Reading back takes two steps:
 * CopyToReadbackBuffer records a copy into the caller's list, and Readback maps the buffer once
 * the GPU has run that list. The read-back path covers subresource 0 alone.
 */
#include "common/render_device/dx12/dx12_texture.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/d3d12_helpers.h"
#include "common/render_device/dx12/dx12_command_list.h"
#include "common/render_device/dx12/dx12_mappings.h"
#include "common/render_device/dx12/dx12_render_device.h"

namespace mirova::dx12 {

DX12Texture::DX12Texture(const render_device::TextureDesc& desc, DX12RenderDevice* device)
    : desc_(desc), dxgiFormat_(ToDxgiFormat(desc.format)), device_(device) {
  const bool volume = (desc_.dimension & 0xFF) != 0;
  D3D12_RESOURCE_DESC description{};
  description.Dimension = volume ? D3D12_RESOURCE_DIMENSION_TEXTURE3D : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
  description.Alignment = 0;
  description.Width = desc_.width;
  description.Height = desc_.height;
  // The same field is the depth of a volume and the array size of a 2D texture, so layers serves
  // for both.
  description.DepthOrArraySize = static_cast<UINT16>(desc_.layers);
  description.MipLevels = 1;
  description.Format = dxgiFormat_;
  // Direct3D wants at least one sample, so a sampleCount of 0 or 1 gives a plain texture.
  description.SampleDesc.Count = desc_.sampleCount > 1 ? desc_.sampleCount : 1;
  description.SampleDesc.Quality = desc_.sampleCount > 1 ? kStandardMultisamplePattern : 0;
  description.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
  description.Flags = D3D12_RESOURCE_FLAG_NONE;
  if (desc_.renderTarget) {
    description.Flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
  }
  if (desc_.depthTarget) {
    description.Flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
  }
  if (desc_.storage) {
    description.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
  }
  // Colour and depth-stencil share a union in D3D12_CLEAR_VALUE, so just one of them may be filled
  // in.
  D3D12_CLEAR_VALUE clear{};
  clear.Format = dxgiFormat_;
  if (desc_.renderTarget) {
    for (int i = 0; i < 4; ++i) {
      clear.Color[i] = desc_.clearColor[i];
    }
  } else {
    clear.DepthStencil.Depth = desc_.depthClearValue;
    clear.DepthStencil.Stencil = 0;
  }
  // Direct3D rejects an optimised clear value on a resource that is neither a render target nor a
  // depth buffer, hence the null pointer for other textures.
  const bool optimisedClear = desc_.renderTarget || desc_.depthTarget;
  const D3D12_HEAP_PROPERTIES heap = HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
  CheckHResult(device->GetD3DDevice()->CreateCommittedResource(
      &heap, D3D12_HEAP_FLAG_NONE, &description, D3D12_RESOURCE_STATE_COMMON, optimisedClear ? &clear : nullptr,
      IidOf<ID3D12Resource>(), texture_.PutVoid()));
  device->SetObjectDebugName(texture_.Get(), desc_.name);
}

DX12Texture::~DX12Texture() = default;

// Counts the row padding of the intermediate buffer, so it can exceed width times height times
// texel size.
uint64_t DX12Texture::GetDataSize() const {
  return GetRequiredIntermediateSize(texture_.Get(), 0, 1);
}

DX12Texture::Footprint DX12Texture::FootprintOfFirstSubresource() const {
  const D3D12_RESOURCE_DESC description = texture_->GetDesc();
  Footprint footprint;
  UINT rowCount = 0;
  UINT64 total = 0;
  // The layout depends on the resource description alone, so CopyToReadbackBuffer and Readback
  // compute the same one independently. Row pitches are multiples of 256: a row of 100 four-byte
  // texels, 400 bytes, takes 512.
  device_->GetD3DDevice()->GetCopyableFootprints(&description, 0, 1, 0, &footprint.placed, &rowCount, nullptr,
                                                 &total);
  footprint.rowCount = rowCount;
  footprint.totalBytes = total;
  return footprint;
}

void DX12Texture::Upload(const void* texels, uint32_t layer) {
  // An array texture's layer is its own subresource; a volume is one.
  const bool volume = (desc_.dimension & 0xFF) != 0;
  // With one mip level, a layer's number is its subresource index. A layer past the end falls back
  // to 0: with 6 layers, layer 5 goes to subresource 5 and layer 6 to subresource 0.
  const uint32_t subresource = volume || layer >= desc_.layers ? 0 : layer;
  ComRef<ID3D12Resource> staging;
  *staging.Put() = CreateCommittedBuffer(device_->GetD3DDevice(), D3D12_HEAP_TYPE_UPLOAD,
                                         GetRequiredIntermediateSize(texture_.Get(), subresource, 1),
                                         D3D12_RESOURCE_STATE_GENERIC_READ);
  D3D12_SUBRESOURCE_DATA data{};
  data.pData = texels;
  // The caller's texels are taken as tightly packed, without the padding that the staging buffer
  // has between rows.
  data.RowPitch = static_cast<LONG_PTR>(BytesPerTexel(desc_.format)) * desc_.width;
  data.SlicePitch = data.RowPitch * desc_.height;
  auto* list = static_cast<DX12PrimaryCommandList*>(device_->GetUploadCommandList());
  // The copy needs the texture in COPY_DEST; this method records no transition back.
  list->TransitionResource(texture_.Get(), D3D12_RESOURCE_STATE_COPY_DEST);
  UpdateSubresources(list->GetCommandList(), texture_.Get(), staging.Get(), 0, subresource, data);
  // The callback owns this upload's staging buffer and nothing else: a later
  // upload or the texture's end leaves it to the copy that reads it.
  list->AddCompletionCallback([staging = std::move(staging)]() mutable { staging.Reset(); });
}

// Only records the copy; the buffer holds nothing to read until the GPU has executed the list.
void DX12Texture::CopyToReadbackBuffer(DX12PrimaryCommandList* list) {
  const Footprint footprint = FootprintOfFirstSubresource();
  // Kept for Readback, which maps exactly this many bytes.
  readbackSize_ = footprint.totalBytes;
  readbackBuffer_.Reset();
  *readbackBuffer_.Put() = CreateCommittedBuffer(device_->GetD3DDevice(), D3D12_HEAP_TYPE_READBACK, readbackSize_,
                                                 D3D12_RESOURCE_STATE_COPY_DEST);
  list->TransitionResource(texture_.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE);
  const D3D12_TEXTURE_COPY_LOCATION destination = FootprintLocation(readbackBuffer_.Get(), footprint.placed);
  const D3D12_TEXTURE_COPY_LOCATION source = SubresourceLocation(texture_.Get(), 0);
  // The null box copies the whole subresource, all slices of a volume included.
  list->GetCommandList()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
  // COMMON is also the state the texture was created in.
  list->TransitionResource(texture_.Get(), D3D12_RESOURCE_STATE_COMMON);
}

// Nothing here waits for the GPU, so the caller must know that the list with the copy has
// finished. The buffer is dropped at the end, so each copy can be read once and a second call
// throws. The destination must hold rowBytes times the row count times the depth.
void DX12Texture::Readback(void* destination) {
  if (!readbackBuffer_) {
    throw std::logic_error("DX12Texture::Readback without a CopyTextureToReadback before it");
  }
  const Footprint footprint = FootprintOfFirstSubresource();
  void* mapped = nullptr;
  const D3D12_RANGE readRange{0, static_cast<SIZE_T>(readbackSize_)};
  CheckHResult(readbackBuffer_->Map(0, &readRange, &mapped));
  const uint64_t rowBytes = static_cast<uint64_t>(BytesPerTexel(desc_.format)) * desc_.width;
  D3D12_MEMCPY_DEST to{};
  to.pData = destination;
  // The destination has no row padding: for 100 four-byte texels it advances 400 bytes per row
  // while the source advances 512.
  to.RowPitch = rowBytes;
  to.SlicePitch = rowBytes * footprint.rowCount;
  D3D12_SUBRESOURCE_DATA from{};
  from.pData = static_cast<const uint8_t*>(mapped) + footprint.placed.Offset;
  from.RowPitch = footprint.placed.Footprint.RowPitch;
  from.SlicePitch = static_cast<LONG_PTR>(footprint.placed.Footprint.RowPitch) * footprint.rowCount;
  // Every slice of a volume, not only its first.
  MemcpySubresource(to, from, rowBytes, footprint.rowCount, footprint.placed.Footprint.Depth);
  // An empty range tells Direct3D that the CPU changed nothing in the mapped memory.
  const D3D12_RANGE nothingWritten{0, 0};
  readbackBuffer_->Unmap(0, &nothingWritten);
  readbackBuffer_.Reset();
}

void DX12Texture::CreateShaderResourceView(DX12RenderDevice* device, D3D12_CPU_DESCRIPTOR_HANDLE handle) const {
  D3D12_SHADER_RESOURCE_VIEW_DESC view{};
  // Depth formats such as D32_FLOAT are not valid in a shader resource view, so the view's format
  // is looked up separately from the resource's.
  view.Format = ShaderResourceViewFormat(desc_.format);
  view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
  if (desc_.dimension != 0) {
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
    view.Texture3D.MostDetailedMip = 0;
    view.Texture3D.MipLevels = 1;
    view.Texture3D.ResourceMinLODClamp = 0.0f;
  } else {
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MostDetailedMip = 0;
    view.Texture2D.MipLevels = 1;
    view.Texture2D.PlaneSlice = 0;
    view.Texture2D.ResourceMinLODClamp = 0.0f;
  }
  device->GetD3DDevice()->CreateShaderResourceView(texture_.Get(), &view, handle);
}

// Direct3D accepts this view only on a resource created with the unordered-access flag, so
// desc_.storage must have been set. The null argument means that there is no counter resource.
void DX12Texture::CreateUnorderedAccessView(DX12RenderDevice* device, D3D12_CPU_DESCRIPTOR_HANDLE handle) const {
  D3D12_UNORDERED_ACCESS_VIEW_DESC view{};
  view.Format = dxgiFormat_;
  view.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
  view.Texture2D.MipSlice = 0;
  view.Texture2D.PlaneSlice = 0;
  device->GetD3DDevice()->CreateUnorderedAccessView(texture_.Get(), nullptr, &view, handle);
}

}  // namespace mirova::dx12
