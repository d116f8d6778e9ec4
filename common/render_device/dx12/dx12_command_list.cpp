/*
 * Records rendering work into Direct3D 12 command lists: direct lists for primary use and bundles
 * for secondary use. A primary list tracks the state of each resource it transitions, starting
 * from COMMON, and End brings them back to COMMON so that the next list can start from the same
 * assumption. A pipeline must be bound before sets and root constants, because it decides the root
 * signature, the constants' slot and whether the compute or the graphics side receives them.
 * BeginRenderPass keeps its description for the resolves in EndRenderPass. Objects from another
 * back end are refused with an exception.
 */
#include "common/render_device/dx12/dx12_command_list.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/d3d12_helpers.h"
#include "common/render_device/dx12/dx12_framebuffer.h"
#include "common/render_device/dx12/dx12_mappings.h"
#include "common/render_device/dx12/dx12_pipeline.h"
#include "common/render_device/dx12/dx12_texture.h"
#include "common/render_device/dx12/dx12_uniform_set.h"
#include "common/render_device/dx12/dx12_vertex_buffer.h"
#include "common/utils/debug_trace.h"

namespace mirova::dx12 {

namespace {

// The state of a fresh list: every clear asked for, depth cleared to 1.
render_device::RenderPassDesc InitialRenderPass() {
  render_device::RenderPassDesc pass;
  for (render_device::RenderPassColorAttachment& attachment : pass.colorAttachments) {
    attachment.clear = true;
  }
  pass.clearDepth = true;
  pass.depthClearValue = 1.0f;
  pass.maxDepth = 1.0f;
  return pass;
}

DX12Texture* TextureOf(render_device::ITexture* texture, const char* operation) {
  // The cast gives null both for a null texture and for one of another back end, so both end in
  // the exception, which names the calling operation.
  auto* dx12 = dynamic_cast<DX12Texture*>(texture);
  if (dx12 == nullptr) {
    throw std::invalid_argument(std::string("DX12PrimaryCommandList::") + operation +
                                " needs a texture of the Direct3D 12 device");
  }
  return dx12;
}

// The overlap of two textures from their origins, one slice deep.
D3D12_BOX OverlapBox(uint64_t widthA, uint32_t heightA, uint64_t widthB, uint32_t heightB) {
  D3D12_BOX box{};
  box.left = 0;
  box.top = 0;
  box.front = 0;
  // Right, bottom and back are exclusive edges. For 800 x 600 and 640 x 720 the box is 640 x 600:
  // neither texture is read or written beyond its own size, and nothing is scaled.
  box.right = static_cast<UINT>(std::min(widthA, widthB));
  box.bottom = std::min(heightA, heightB);
  box.back = 1;
  return box;
}

}  // namespace

DX12PrimaryCommandList::DX12PrimaryCommandList(DX12RenderDevice* device, uint32_t frameIndex)
    : device_(device), frameIndex_(frameIndex), renderPass_(InitialRenderPass()) {
  ID3D12Device* d3d = device->GetD3DDevice();
  CheckHResult(d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IidOf<ID3D12CommandAllocator>(),
                                           allocator_.PutVoid()));
  // A new direct list is already open, so recording may start without a Reset. No initial pipeline
  // is given; one has to be bound before drawing or dispatching.
  CheckHResult(d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.Get(), nullptr,
                                      IidOf<ID3D12GraphicsCommandList>(), commandList_.PutVoid()));
  ID3D12DescriptorHeap* heaps[] = {device->GetShaderVisibleHeap()};
  // Descriptor tables point into this heap, so it must be set before the first BindUniformSet.
  commandList_->SetDescriptorHeaps(1, heaps);
}

// The GPU may still be running the list when its owner drops it, so the references are handed to
// the device for a later release instead of being dropped here. Moving them out leaves the members
// null, and their own destructors then release nothing.
DX12PrimaryCommandList::~DX12PrimaryCommandList() {
  const uint32_t slot = device_->GetCurrentFrameIndex();
  device_->DeferRelease(ComRef<IUnknown>(std::move(commandList_)), slot);
  device_->DeferRelease(ComRef<IUnknown>(std::move(allocator_)), slot);
  for (ComRef<ID3D12Resource>& resource : retained_) {
    device_->DeferRelease(ComRef<IUnknown>(std::move(resource)), slot);
  }
}

void DX12PrimaryCommandList::SetName(const utils::mirova_ustring& name) {
  device_->SetObjectDebugName(commandList_.Get(), name);
}

void DX12PrimaryCommandList::Barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                     D3D12_RESOURCE_STATES after) {
  const D3D12_RESOURCE_BARRIER barrier = TransitionBarrier(resource, before, after);
  commandList_->ResourceBarrier(1, &barrier);
  // The log receives every barrier in the order of recording, whichever method asked for it; Reset
  // empties it.
  barrierLog_.push_back(BarrierRecord{resource, before, after});
}

// Goes around the state tracking: resourceStates_ is not updated and the resource is not retained.
// A caller that uses this on a tracked resource must bring it back to the tracked state, or the
// next TransitionResource names a wrong state as the one before.
void DX12PrimaryCommandList::RecordBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                           D3D12_RESOURCE_STATES after) {
  Barrier(resource, before, after);
}

// Brings a resource into a state, recording a barrier only when the state changes. A first use as
// COPY_SOURCE records COMMON to COPY_SOURCE, a second such use records nothing, and a later use as
// RENDER_TARGET records COPY_SOURCE to RENDER_TARGET.
void DX12PrimaryCommandList::TransitionResource(ID3D12Resource* resource, D3D12_RESOURCE_STATES state) {
  const auto [entry, added] = resourceStates_.try_emplace(resource, D3D12_RESOURCE_STATE_COMMON);
  if (added) {
    // Taken once, on the first use since the states were last cleared. The map holds plain
    // pointers, so this reference keeps the resource alive for the GPU and stops its address from
    // being reused by another resource.
    retained_.push_back(ComRef<ID3D12Resource>::Share(resource));
  }
  // Direct3D 12 does not accept a transition between two equal states.
  if (entry->second == state) {
    return;
  }
  Barrier(resource, entry->second, state);
  entry->second = state;
}

D3D12_RESOURCE_STATES DX12PrimaryCommandList::GetResourceState(ID3D12Resource* resource) const {
  // A lookup that adds nothing: a resource not tracked yet is reported as COMMON, the same
  // assumption TransitionResource starts from.
  const auto entry = resourceStates_.find(resource);
  return entry == resourceStates_.end() ? D3D12_RESOURCE_STATE_COMMON : entry->second;
}

// The fence is made only for the first callback, so a list without callbacks has none. It is
// created before the callback is stored: if creation fails, the callback is not kept. Reset drops
// the fence and the callbacks together.
void DX12PrimaryCommandList::AddCompletionCallback(CompletionCallback callback) {
  if (!completionFence_) {
    CheckHResult(device_->GetD3DDevice()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(),
                                                      completionFence_.PutVoid()));
  }
  completionCallbacks_.push_back(std::move(callback));
}

// Transitions the set's textures first and then points the root parameter at the set's descriptor
// table. The barriers have to precede the draw or dispatch that uses the textures, so binding is
// the moment to record them. If a later binding is refused, the transitions of the earlier ones
// remain recorded.
void DX12PrimaryCommandList::BindUniformSet(render_device::IUniformSet* set, uint32_t setIndex, uint32_t) {
  auto* uniformSet = dynamic_cast<DX12UniformSet*>(set);
  if (uniformSet == nullptr) {
    throw std::invalid_argument("DX12PrimaryCommandList::BindUniformSet needs a set of the Direct3D 12 device");
  }
  const auto& bindings = uniformSet->GetLayout().bindings;
  for (uint32_t i = 0; i < bindings.size(); ++i) {
    render_device::IUniformResource* resource = uniformSet->GetResource(i);
    DX12Texture* texture = nullptr;
    // The state for a texture that is only read; a box that is not read-only changes it to
    // UNORDERED_ACCESS below.
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    if (const auto* box = dynamic_cast<DX12TextureBox*>(resource)) {
      texture = box->GetTexture();
      if (!box->IsReadOnly()) {
        state = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
      }
    } else if (const auto* sampler = dynamic_cast<DX12TextureSampler*>(resource)) {
      // Sampled textures leave COMMON by a barrier as well (see TransitionResource).
      texture = dynamic_cast<DX12Texture*>(sampler->GetBinding().texture);
    } else {
      // Neither a texture box nor a sampler, or no resource at all: there is no texture to
      // transition.
      continue;
    }
    if (texture == nullptr) {
      throw std::invalid_argument("DX12PrimaryCommandList::BindUniformSet: texture binding " + std::to_string(i) +
                                  " has no texture");
    }
    TransitionResource(texture->GetResource(), state);
  }
  if (computeBound_) {
    // setIndex is used directly as the root parameter index, so the root signature must have its
    // tables in set order from 0. Compute and graphics keep separate root arguments, and a table
    // set on the wrong side would not reach the bound pipeline.
    commandList_->SetComputeRootDescriptorTable(setIndex, uniformSet->GetTableStart());
  } else {
    commandList_->SetGraphicsRootDescriptorTable(setIndex, uniformSet->GetTableStart());
  }
}

void DX12PrimaryCommandList::SetUniformValues(const render_device::UniformLayoutDesc& layout, uint32_t,
                                              const void* data) {
  if (perDrawIndex_ < 0 || layout.bindings.empty()) {
    return;  // the bound pipeline takes no root constants
  }
  // Root constants are counted in 32-bit words: a binding of 24 bytes gives 6. A negative size is
  // raised to 0 first, since -4 / 4 cast to UINT would become an enormous count. The values are
  // copied into the list now, so the caller may reuse data afterwards.
  const auto count = static_cast<UINT>(std::max(layout.bindings[0].size, 0) / 4);
  if (computeBound_) {
    commandList_->SetComputeRoot32BitConstants(static_cast<UINT>(perDrawIndex_), count, data, 0);
  } else {
    commandList_->SetGraphicsRoot32BitConstants(static_cast<UINT>(perDrawIndex_), count, data, 0);
  }
}

void DX12PrimaryCommandList::BindVertexBuffer(render_device::IVertexBuffer* buffer) {
  auto* vertices = dynamic_cast<DX12VertexBuffer*>(buffer);
  if (vertices == nullptr) {
    throw std::invalid_argument("DX12PrimaryCommandList::BindVertexBuffer needs a buffer of the Direct3D 12 device");
  }
  commandList_->IASetVertexBuffers(0, 1, &vertices->GetVertexBufferView());
  // Without indices the index buffer bound earlier stays in place, so DrawIndexed would still read
  // that one.
  if (vertices->HasIndexData()) {
    commandList_->IASetIndexBuffer(&vertices->GetIndexBufferView());
  }
}

void DX12PrimaryCommandList::Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) {
  // Direct3D 12 takes the instance count before the first vertex, unlike this method. The final 0
  // is the first instance.
  commandList_->DrawInstanced(vertexCount, instanceCount, firstVertex, 0);
}

void DX12PrimaryCommandList::DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset,
                                         uint32_t instanceCount) {
  // vertexOffset is added to each index that is read: index 5 with an offset of 100 fetches vertex
  // 105. It may be negative.
  commandList_->DrawIndexedInstanced(indexCount, instanceCount, firstIndex, vertexOffset, 0);
}

void DX12PrimaryCommandList::DrawIndirect(render_device::IUniformBuffer*, uint64_t, uint32_t) {}

void DX12PrimaryCommandList::DrawIndexedIndirect(render_device::IUniformBuffer*, uint64_t, uint32_t) {}

void DX12PrimaryCommandList::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  commandList_->Dispatch(x, y, z);
}

// Returns each tracked resource to COMMON and then closes the list; the barriers must come first
// because a closed list records nothing more. For the surface target COMMON is also the state
// needed for presenting, as Direct3D 12 gives both the same value. The retained references stay,
// since the GPU has yet to run the list.
void DX12PrimaryCommandList::End() {
  for (const auto& [resource, state] : resourceStates_) {
    if (state != D3D12_RESOURCE_STATE_COMMON) {
      Barrier(resource, state, D3D12_RESOURCE_STATE_COMMON);
    }
  }
  resourceStates_.clear();
  CheckHResult(commandList_->Close());
}

void DX12PrimaryCommandList::BeginRenderPass(const render_device::RenderPassDesc& desc) {
  // Kept until EndRenderPass, which reads the framebuffer and resolve targets from it; those
  // objects must stay alive until then.
  renderPass_ = desc;
  std::array<D3D12_CPU_DESCRIPTOR_HANDLE, render_device::kMaxRenderPassColorAttachments> targets{};
  D3D12_CPU_DESCRIPTOR_HANDLE depthView{};
  bool hasDepth = true;
  if (desc.framebuffer != nullptr) {
    auto* framebuffer = dynamic_cast<DX12Framebuffer*>(desc.framebuffer);
    if (framebuffer == nullptr) {
      throw std::invalid_argument("DX12PrimaryCommandList::BeginRenderPass needs a framebuffer of its device");
    }
    const uint32_t count = framebuffer->GetColorAttachmentCount();
    if (count > render_device::kMaxRenderPassColorAttachments) {
      throw std::invalid_argument("DX12PrimaryCommandList::BeginRenderPass: more colour attachments than a pass has");
    }
    // Unset attachments are found before the first command of the pass is recorded, not halfway
    // through the barriers and clears.
    for (uint32_t i = 0; i < count; ++i) {
      if (framebuffer->GetColorAttachment(i) == nullptr) {
        throw std::invalid_argument("DX12PrimaryCommandList::BeginRenderPass: colour attachment " +
                                    std::to_string(i) + " is not set");
      }
    }
    D3D12_VIEWPORT viewport{};
    viewport.TopLeftX = static_cast<float>(desc.viewport.x);
    viewport.TopLeftY = static_cast<float>(desc.viewport.y);
    viewport.Width = static_cast<float>(desc.viewport.width);
    viewport.Height = static_cast<float>(desc.viewport.height);
    viewport.MinDepth = desc.minDepth;
    viewport.MaxDepth = desc.maxDepth;
    commandList_->RSSetViewports(1, &viewport);
    D3D12_RECT scissor{};
    scissor.left = desc.scissor.x;
    scissor.top = desc.scissor.y;
    // The rectangle holds edges, not a size, and the right and bottom ones are exclusive: x 10
    // with width 100 gives 10 to 110.
    scissor.right = desc.scissor.x + desc.scissor.width;
    scissor.bottom = desc.scissor.y + desc.scissor.height;
    commandList_->RSSetScissorRects(1, &scissor);
    colorTargetCount_ = count;
    for (uint32_t i = 0; i < count; ++i) {
      // The barrier has to come before the clear, which needs the target in the RENDER_TARGET
      // state.
      TransitionResource(TextureOf(framebuffer->GetColorAttachment(i), "BeginRenderPass")->GetResource(),
                         D3D12_RESOURCE_STATE_RENDER_TARGET);
      targets[i] = framebuffer->GetColorViewHandle(i);
      if (desc.colorAttachments[i].clear) {
        // With no rectangles given the whole view is cleared, whatever the viewport and scissor
        // are.
        commandList_->ClearRenderTargetView(targets[i], desc.colorAttachments[i].clearColor.data(), 0, nullptr);
      }
    }
    // A framebuffer without depth draws without it.
    hasDepth = framebuffer->GetDepthAttachment() != nullptr;
    if (hasDepth) {
      TransitionResource(TextureOf(framebuffer->GetDepthAttachment(), "BeginRenderPass")->GetResource(),
                         D3D12_RESOURCE_STATE_DEPTH_WRITE);
      depthView = framebuffer->GetDepthViewHandle();
    }
  } else {
    // The surface target of this list's frame, with its own view: the
    // resource and the view always name the same target.
    if (device_->GetBackBuffer(frameIndex_) == nullptr) {
      throw std::logic_error("DX12PrimaryCommandList::BeginRenderPass on the surface without a surface");
    }
    colorTargetCount_ = 1;
    TransitionResource(device_->GetBackBuffer(frameIndex_), D3D12_RESOURCE_STATE_RENDER_TARGET);
    targets[0] = device_->GetBackBufferView(frameIndex_);
    depthView = device_->GetDepthBufferView();
    // On the surface the device's own viewport and scissor apply; those of the description are not
    // read. Only colour attachment 0 of the description counts here.
    commandList_->RSSetViewports(1, &device_->GetViewport());
    commandList_->RSSetScissorRects(1, &device_->GetScissorRect());
    if (desc.colorAttachments[0].clear) {
      commandList_->ClearRenderTargetView(targets[0], desc.colorAttachments[0].clearColor.data(), 0, nullptr);
    }
  }
  // hasDepth guards against a null view when the framebuffer has no depth; on the surface it stays
  // true and the device's depth buffer is used. Stencil is cleared to 0 together with depth.
  if (desc.clearDepth && hasDepth) {
    commandList_->ClearDepthStencilView(depthView, D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL,
                                        desc.depthClearValue, 0, 0, nullptr);
  }
  // FALSE says that the handles are separate entries in the array, not the start of one contiguous
  // range. Only the first colorTargetCount_ entries are read.
  commandList_->OMSetRenderTargets(colorTargetCount_, targets.data(), FALSE, hasDepth ? &depthView : nullptr);
}

// Works from what BeginRenderPass stored. Attachments without a resolve target are skipped and
// keep their state; a resolved one is left in RESOLVE_SOURCE until its next use or End moves it
// on.
void DX12PrimaryCommandList::EndRenderPass() {
  auto* framebuffer = dynamic_cast<DX12Framebuffer*>(renderPass_.framebuffer);
  for (uint32_t i = 0; i < colorTargetCount_ && i < render_device::kMaxRenderPassColorAttachments; ++i) {
    render_device::ITexture* resolveTarget = renderPass_.colorAttachments[i].resolveTarget;
    if (resolveTarget == nullptr) {
      continue;
    }
    if (framebuffer == nullptr) {
      throw std::invalid_argument("DX12PrimaryCommandList::EndRenderPass: the surface has nothing to resolve");
    }
    DX12Texture* source = TextureOf(framebuffer->GetColorAttachment(i), "EndRenderPass");
    DX12Texture* destination = TextureOf(resolveTarget, "EndRenderPass");
    TransitionResource(source->GetResource(), D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    TransitionResource(destination->GetResource(), D3D12_RESOURCE_STATE_RESOLVE_DEST);
    // Subresource 0 on both sides, with the format of the destination. Direct3D 12 requires a
    // multisampled source and a single-sampled destination here.
    commandList_->ResolveSubresource(destination->GetResource(), 0, source->GetResource(), 0,
                                     destination->GetDxgiFormat());
  }
}

void DX12PrimaryCommandList::BindComputePipeline(render_device::IComputePipeline* pipeline) {
  auto* compute = dynamic_cast<DX12ComputePipeline*>(pipeline);
  if (compute == nullptr) {
    throw std::invalid_argument("DX12PrimaryCommandList::BindComputePipeline needs a pipeline of its device");
  }
  // Changing the root signature invalidates the root arguments set before, so uniform sets and
  // constants have to be bound after the pipeline.
  commandList_->SetComputeRootSignature(compute->GetRootSignature());
  commandList_->SetPipelineState(compute->GetPipelineState());
  // This field and computeBound_ are shared with BindGraphicsPipeline: the pipeline bound last
  // decides where sets and constants go.
  perDrawIndex_ = compute->GetPerDrawIndex();
  computeBound_ = true;
}

void DX12PrimaryCommandList::BindGraphicsPipeline(render_device::IGraphicsPipeline* pipeline) {
  auto* graphics = dynamic_cast<DX12GraphicsPipeline*>(pipeline);
  if (graphics == nullptr) {
    throw std::invalid_argument("DX12PrimaryCommandList::BindGraphicsPipeline needs a pipeline of its device");
  }
  commandList_->SetGraphicsRootSignature(graphics->GetRootSignature());
  commandList_->SetPipelineState(graphics->GetPipelineState());
  perDrawIndex_ = graphics->GetPerDrawIndex();
  const D3D_PRIMITIVE_TOPOLOGY topology = ToPrimitiveTopology(graphics->GetDesc().topology);
  // A topology without a Direct3D 12 counterpart leaves the current one in force; after a Reset
  // that is the triangle list, until another pipeline sets its own.
  if (topology != D3D_PRIMITIVE_TOPOLOGY_UNDEFINED) {
    commandList_->IASetPrimitiveTopology(topology);
  }
  computeBound_ = false;
}

void DX12PrimaryCommandList::ExecuteSecondary(render_device::ISecondaryCommandList* list) {
  auto* secondary = dynamic_cast<DX12SecondaryCommandList*>(list);
  if (secondary == nullptr) {
    throw std::invalid_argument("DX12PrimaryCommandList::ExecuteSecondary needs a list of the Direct3D 12 device");
  }
  utils::DebugTrace(u"DX12PrimaryCommandList::ExecuteSecondary: vkd3d does not replay bundles\n");
  commandList_->ExecuteBundle(secondary->GetCommandList());
}

// Copies subresource 0 from origin to origin. Both textures are tracked afterwards in their copy
// states, and a later use in this list starts from there.
void DX12PrimaryCommandList::CopyTexture(render_device::ITexture* source, render_device::ITexture* destination) {
  DX12Texture* from = TextureOf(source, "CopyTexture");
  DX12Texture* to = TextureOf(destination, "CopyTexture");
  TransitionResource(from->GetResource(), D3D12_RESOURCE_STATE_COPY_SOURCE);
  TransitionResource(to->GetResource(), D3D12_RESOURCE_STATE_COPY_DEST);
  const D3D12_TEXTURE_COPY_LOCATION target = SubresourceLocation(to->GetResource(), 0);
  const D3D12_TEXTURE_COPY_LOCATION origin = SubresourceLocation(from->GetResource(), 0);
  const D3D12_BOX box = OverlapBox(from->GetDesc().width, from->GetDesc().height, to->GetDesc().width,
                                   to->GetDesc().height);
  commandList_->CopyTextureRegion(&target, 0, 0, 0, &origin, &box);
}

void DX12PrimaryCommandList::CopyTextureToSurface(render_device::ITexture* source) {
  DX12Texture* from = TextureOf(source, "CopyTextureToSurface");
  ID3D12Resource* backBuffer = device_->GetBackBuffer(frameIndex_);
  if (backBuffer == nullptr) {
    throw std::logic_error("DX12PrimaryCommandList::CopyTextureToSurface without a surface");
  }
  TransitionResource(from->GetResource(), D3D12_RESOURCE_STATE_COPY_SOURCE);
  TransitionResource(backBuffer, D3D12_RESOURCE_STATE_COPY_DEST);
  const D3D12_RESOURCE_DESC surface = backBuffer->GetDesc();
  const D3D12_TEXTURE_COPY_LOCATION target = SubresourceLocation(backBuffer, 0);
  const D3D12_TEXTURE_COPY_LOCATION origin = SubresourceLocation(from->GetResource(), 0);
  // The surface is a bare resource, so its size comes from its own description, while the source's
  // comes from the texture's.
  const D3D12_BOX box = OverlapBox(from->GetDesc().width, from->GetDesc().height, surface.Width, surface.Height);
  commandList_->CopyTextureRegion(&target, 0, 0, 0, &origin, &box);
}

void DX12PrimaryCommandList::CopyTextureToReadback(render_device::ITexture* texture) {
  TextureOf(texture, "CopyTextureToReadback")->CopyToReadbackBuffer(this);
}

// Starts a new recording on the same allocator. The caller must have waited for the GPU: the
// allocator's memory is reused from here on, and the references that kept resources alive are
// dropped below.
void DX12PrimaryCommandList::Reset() {
  completionFence_.Reset();
  completionCallbacks_.clear();
  CheckHResult(allocator_->Reset());
  // The allocator goes first, so that the reopened list records into memory already reclaimed.
  // Reopening also clears the list's bindings, hence the topology and descriptor heap set again at
  // the end.
  CheckHResult(commandList_->Reset(allocator_.Get(), nullptr));
  // The GPU has finished with the earlier recording: what it used may go,
  // except what this recording still tracks (a list reset before its End).
  retained_.clear();
  for (const auto& entry : resourceStates_) {
    retained_.push_back(ComRef<ID3D12Resource>::Share(entry.first));
  }
  barrierLog_.clear();
  commandList_->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  ID3D12DescriptorHeap* heaps[] = {device_->GetShaderVisibleHeap()};
  commandList_->SetDescriptorHeaps(1, heaps);
}

// Opens a bundle for recording with the pipeline in place. The pipeline is checked before anything
// is created, so a foreign one costs no Direct3D 12 object.
DX12SecondaryCommandList::DX12SecondaryCommandList(DX12RenderDevice* device, render_device::IGraphicsPipeline* pipeline,
                                                   uint32_t frameIndex)
    : device_(device), frameIndex_(frameIndex) {
  auto* graphics = dynamic_cast<DX12GraphicsPipeline*>(pipeline);
  if (graphics == nullptr) {
    throw std::invalid_argument("DX12SecondaryCommandList needs a graphics pipeline of the Direct3D 12 device");
  }
  ID3D12Device* d3d = device->GetD3DDevice();
  CheckHResult(d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_BUNDLE, IidOf<ID3D12CommandAllocator>(),
                                           allocator_.PutVoid()));
  CheckHResult(d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_BUNDLE, allocator_.Get(),
                                      graphics->GetPipelineState(), IidOf<ID3D12GraphicsCommandList>(),
                                      commandList_.PutVoid()));
  commandList_->SetGraphicsRootSignature(graphics->GetRootSignature());
  commandList_->SetPipelineState(graphics->GetPipelineState());
  perDrawIndex_ = graphics->GetPerDrawIndex();
  // A bundle does not inherit the primitive topology of the list that runs it, so it must set its
  // own.
  const D3D_PRIMITIVE_TOPOLOGY topology = ToPrimitiveTopology(graphics->GetDesc().topology);
  if (topology != D3D_PRIMITIVE_TOPOLOGY_UNDEFINED) {
    commandList_->IASetPrimitiveTopology(topology);
  }
  ID3D12DescriptorHeap* heaps[] = {device->GetShaderVisibleHeap()};
  // Direct3D 12 requires a bundle's heaps to match those of the calling list; primary lists set
  // this same heap.
  commandList_->SetDescriptorHeaps(1, heaps);
}

DX12SecondaryCommandList::~DX12SecondaryCommandList() {
  // The later of its own frame slot and the current one would do; the current
  // slot comes round only after every frame recorded so far has finished.
  const uint32_t slot = device_->GetCurrentFrameIndex();
  device_->DeferRelease(ComRef<IUnknown>(std::move(commandList_)), slot);
  device_->DeferRelease(ComRef<IUnknown>(std::move(allocator_)), slot);
}

void DX12SecondaryCommandList::SetName(const utils::mirova_ustring& name) {
  device_->SetObjectDebugName(commandList_.Get(), name);
}

// Unlike the primary version this records no transitions, since bundles may not contain barriers,
// and it retains nothing. The set's textures must already be in the right state where the bundle
// is replayed, and must outlive its use.
void DX12SecondaryCommandList::BindUniformSet(render_device::IUniformSet* set, uint32_t setIndex, uint32_t) {
  auto* uniformSet = dynamic_cast<DX12UniformSet*>(set);
  if (uniformSet == nullptr) {
    throw std::invalid_argument("DX12SecondaryCommandList::BindUniformSet needs a set of the Direct3D 12 device");
  }
  commandList_->SetGraphicsRootDescriptorTable(setIndex, uniformSet->GetTableStart());
}

void DX12SecondaryCommandList::SetUniformValues(const render_device::UniformLayoutDesc& layout, uint32_t,
                                                const void* data) {
  if (perDrawIndex_ < 0 || layout.bindings.empty()) {
    return;
  }
  const auto count = static_cast<UINT>(std::max(layout.bindings[0].size, 0) / 4);
  // No compute branch is needed: the constructor accepts graphics pipelines only.
  commandList_->SetGraphicsRoot32BitConstants(static_cast<UINT>(perDrawIndex_), count, data, 0);
}

void DX12SecondaryCommandList::BindVertexBuffer(render_device::IVertexBuffer* buffer) {
  auto* vertices = dynamic_cast<DX12VertexBuffer*>(buffer);
  if (vertices == nullptr) {
    throw std::invalid_argument("DX12SecondaryCommandList::BindVertexBuffer needs a buffer of its device");
  }
  commandList_->IASetVertexBuffers(0, 1, &vertices->GetVertexBufferView());
  if (vertices->HasIndexData()) {
    commandList_->IASetIndexBuffer(&vertices->GetIndexBufferView());
  }
}

void DX12SecondaryCommandList::Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) {
  commandList_->DrawInstanced(vertexCount, instanceCount, firstVertex, 0);
}

void DX12SecondaryCommandList::DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset,
                                           uint32_t instanceCount) {
  commandList_->DrawIndexedInstanced(indexCount, instanceCount, firstIndex, vertexOffset, 0);
}

void DX12SecondaryCommandList::DrawIndirect(render_device::IUniformBuffer*, uint64_t, uint32_t) {}

void DX12SecondaryCommandList::DrawIndexedIndirect(render_device::IUniformBuffer*, uint64_t, uint32_t) {}

void DX12SecondaryCommandList::Dispatch(uint32_t, uint32_t, uint32_t) {}

void DX12SecondaryCommandList::End() {
  // There are no states to restore, as no barrier was recorded. Close also reports errors made
  // while recording, which surface here as a com_exception.
  CheckHResult(commandList_->Close());
}

}  // namespace mirova::dx12
