// Command lists of the Direct3D 12 device. A primary list records straight
// into a direct command list, tracks the states it moves resources into and
// returns them all to COMMON at End, so that lists can be submitted in any
// combination; it also carries the completion callbacks the device runs once
// the GPU has executed it. A secondary list is a bundle made with its
// graphics pipeline set.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/render_device/command_list.h"
#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/dx12/dx12_render_device.h"

namespace mirova::dx12 {

// One barrier a primary list issued.
struct BarrierRecord {
  ID3D12Resource* resource = nullptr;
  D3D12_RESOURCE_STATES before = D3D12_RESOURCE_STATE_COMMON;
  D3D12_RESOURCE_STATES after = D3D12_RESOURCE_STATE_COMMON;
  bool operator==(const BarrierRecord&) const = default;
};

class DX12PrimaryCommandList : public render_device::IPrimaryCommandList {
 public:
  // Open for recording. Throws com_exception.
  DX12PrimaryCommandList(DX12RenderDevice* device, uint32_t frameIndex);
  DX12PrimaryCommandList(const DX12PrimaryCommandList&) = delete;
  DX12PrimaryCommandList& operator=(const DX12PrimaryCommandList&) = delete;
  // The GPU may still run what the allocator holds: the allocator, the list
  // and the resources it moved are released when the device's current frame
  // slot next begins.
  ~DX12PrimaryCommandList() override;

  void SetName(const utils::mirova_ustring& name) override;
  void BindUniformSet(render_device::IUniformSet* set, uint32_t setIndex, uint32_t secondIndex) override;
  void SetUniformValues(const render_device::UniformLayoutDesc& layout, uint32_t setIndex, const void* data) override;
  void BindVertexBuffer(render_device::IVertexBuffer* buffer) override;
  void Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) override;
  void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset, uint32_t instanceCount) override;
  // This device records nothing for indirect draws.
  void DrawIndirect(render_device::IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void DrawIndexedIndirect(render_device::IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  // Returns every moved resource to COMMON and closes the list.
  void End() override;
  // Throws std::invalid_argument for a framebuffer of more colour attachments
  // than a pass describes or with an unset colour attachment, and
  // std::logic_error for the surface before one is attached.
  void BeginRenderPass(const render_device::RenderPassDesc& desc) override;
  void BindComputePipeline(render_device::IComputePipeline* pipeline) override;
  void BindGraphicsPipeline(render_device::IGraphicsPipeline* pipeline) override;
  // vkd3d replays no bundles: recorded all the same, with a line on the debug trace.
  void ExecuteSecondary(render_device::ISecondaryCommandList* list) override;
  void CopyTexture(render_device::ITexture* source, render_device::ITexture* destination) override;
  void CopyTextureToSurface(render_device::ITexture* source) override;
  void CopyTextureToReadback(render_device::ITexture* texture) override;
  void EndRenderPass() override;
  // Only once the GPU has finished every earlier submission of the list.
  void Reset() override;

  // Moves the resource into the state with one barrier when it is elsewhere.
  // A resource leaves COMMON by an explicit barrier too: vkd3d's implicit
  // promotion is not dependable.
  void TransitionResource(ID3D12Resource* resource, D3D12_RESOURCE_STATES state);
  // A barrier outside the tracking, for buffers that keep their own states.
  void RecordBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);
  // Run by the device after the GPU has executed the list; creates the
  // completion fence with the first one (throws com_exception).
  void AddCompletionCallback(CompletionCallback callback);

  DX12RenderDevice* GetDevice() const { return device_; }
  uint32_t GetFrameIndex() const { return frameIndex_; }
  ID3D12GraphicsCommandList* GetCommandList() const { return commandList_.Get(); }
  ID3D12CommandAllocator* GetAllocator() const { return allocator_.Get(); }
  ID3D12Fence* GetCompletionFence() const { return completionFence_.Get(); }
  const std::vector<CompletionCallback>& GetCompletionCallbacks() const { return completionCallbacks_; }
  // Hands the callbacks over at submission, so that a list submitted again
  // without a Reset does not run them twice.
  std::vector<CompletionCallback> TakeCompletionCallbacks() { return std::move(completionCallbacks_); }
  // Every barrier since creation or the last Reset, in order.
  const std::vector<BarrierRecord>& GetBarrierLog() const { return barrierLog_; }
  // The state the list has moved the resource into (COMMON when untouched).
  D3D12_RESOURCE_STATES GetResourceState(ID3D12Resource* resource) const;

 private:
  void Barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);

  DX12RenderDevice* device_;
  ComRef<ID3D12CommandAllocator> allocator_;
  uint32_t frameIndex_;
  ComRef<ID3D12GraphicsCommandList> commandList_;
  ComRef<ID3D12Fence> completionFence_;
  uint32_t colorTargetCount_ = 0;
  render_device::RenderPassDesc renderPass_;
  int32_t perDrawIndex_ = -1;
  bool computeBound_ = false;
  std::vector<CompletionCallback> completionCallbacks_;
  std::unordered_map<ID3D12Resource*, D3D12_RESOURCE_STATES> resourceStates_;
  // The resources the list has transitioned stay alive as long as its
  // commands may run, even when their owners go first.
  std::vector<ComRef<ID3D12Resource>> retained_;
  std::vector<BarrierRecord> barrierLog_;
};

class DX12SecondaryCommandList : public render_device::ISecondaryCommandList {
 public:
  // The pipeline must be a DX12GraphicsPipeline. Throws com_exception.
  DX12SecondaryCommandList(DX12RenderDevice* device, render_device::IGraphicsPipeline* pipeline,
                           uint32_t frameIndex);
  DX12SecondaryCommandList(const DX12SecondaryCommandList&) = delete;
  DX12SecondaryCommandList& operator=(const DX12SecondaryCommandList&) = delete;
  // The bundle and its allocator wait together in the device's deferred
  // releases, since primary lists may still replay the bundle.
  ~DX12SecondaryCommandList() override;

  void SetName(const utils::mirova_ustring& name) override;
  void BindUniformSet(render_device::IUniformSet* set, uint32_t setIndex, uint32_t secondIndex) override;
  void SetUniformValues(const render_device::UniformLayoutDesc& layout, uint32_t setIndex, const void* data) override;
  void BindVertexBuffer(render_device::IVertexBuffer* buffer) override;
  void Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) override;
  void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset, uint32_t instanceCount) override;
  // Nothing is recorded for these in a bundle.
  void DrawIndirect(render_device::IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void DrawIndexedIndirect(render_device::IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  void End() override;

  ID3D12GraphicsCommandList* GetCommandList() const { return commandList_.Get(); }
  uint32_t GetFrameIndex() const { return frameIndex_; }

 private:
  DX12RenderDevice* device_;
  uint32_t frameIndex_;
  ComRef<ID3D12CommandAllocator> allocator_;
  ComRef<ID3D12GraphicsCommandList> commandList_;
  int32_t perDrawIndex_ = -1;
};

}  // namespace mirova::dx12
