// The Direct3D 12 render device, on vkd3d over a Vulkan device. It owns what
// every object of the back end shares: the device and its one direct queue,
// the descriptor heaps, the frame fence of two frames in flight, the upload
// command list, the completion tracking of submitted lists, the per-slot
// releases that wait for the GPU and the cache of root signatures. There is
// no swap chain: the attached surface gets two off-screen colour targets and
// a depth buffer, and ReadSurface copies the last presented one out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/dx12/descriptor_pool.h"
#include "common/render_device/dx12/descriptor_range_allocator.h"
#include "common/render_device/render_device.h"
#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::dx12 {

class DX12PrimaryCommandList;

// The fixed sizes of the descriptor heaps; tests lower them to reach the ends.
struct DescriptorCapacities {
  uint32_t renderTargetViews = 258;  // the two surface targets and 256 more
  uint32_t depthStencilViews = 257;  // the surface depth buffer and 256 more
  uint32_t shaderVisible = 1000000;  // asked for; halved until the device accepts it
};

// A run of shader-visible descriptors, with the handles of its first one.
struct ShaderVisibleDescriptors {
  uint32_t first = 0;
  uint32_t count = 0;
  D3D12_CPU_DESCRIPTOR_HANDLE cpu{};
  D3D12_GPU_DESCRIPTOR_HANDLE gpu{};
};

using CompletionCallback = std::function<void()>;

class DX12RenderDevice : public render_device::IRenderDevice {
 public:
  DX12RenderDevice();
  explicit DX12RenderDevice(const DescriptorCapacities& capacities);
  DX12RenderDevice(const DX12RenderDevice&) = delete;
  DX12RenderDevice& operator=(const DX12RenderDevice&) = delete;
  // Waits for the queue, then releases everything; pending completion
  // callbacks are dropped uncalled.
  ~DX12RenderDevice() override;

  const render_device::DeviceCapabilities* GetCapabilities() const override { return &capabilities_; }
  int32_t GetVersion() const override { return 1; }
  render_device::RenderDeviceType GetType() const override { return render_device::RenderDeviceType::DX12; }
  // Creates the device on vkd3d's Vulkan device (VKD3D_VULKAN_DEVICE picks
  // another than the first). The required capabilities are not examined.
  // Throws com_exception; nothing is rolled back.
  void Initialize(const render_device::DeviceCapabilities& requiredFeatures,
                  const render_device::DeviceCapabilities& optionalFeatures) override;
  // The surface must also be an IDX12PresentableSurface (std::invalid_argument
  // otherwise); builds the surface targets at its size.
  void AttachSurface(render_device::IPresentableSurface* surface) override;
  render_device::IPresentableSurface* GetSurface() const override { return surface_; }
  // Re-creates the surface targets and the depth buffer at the new size; the
  // caller makes the queue idle first. Needs an attached surface.
  void Resize(uint32_t width, uint32_t height) override;
  // From the compute blob alone when the vertex or the fragment blob is missing.
  std::unique_ptr<render_device::IShaderLibrary> CreateShaderLibrary(
      const render_device::ShaderLibraryDesc& desc) override;
  // The objects of this device; each throws what its constructor throws.
  std::unique_ptr<render_device::IComputePipeline> CreateComputePipeline(
      const render_device::ComputePipelineDesc& desc) override;
  std::unique_ptr<render_device::IGraphicsPipeline> CreateGraphicsPipeline(
      const render_device::GraphicsPipelineDesc& desc) override;
  std::unique_ptr<render_device::IUniformSetAllocation> CreateUniformSetAllocation(
      const render_device::UniformLayoutDesc& layout, uint32_t count) override;
  std::unique_ptr<render_device::IVertexBuffer> CreateVertexBuffer(const render_device::VertexBufferDesc& desc) override;
  std::unique_ptr<render_device::ITexture> CreateTexture(const render_device::TextureDesc& desc) override;
  std::unique_ptr<render_device::IFramebuffer> CreateFramebuffer(uint32_t colorAttachmentCount) override;
  std::unique_ptr<render_device::IPrimaryCommandList> CreatePrimaryCommandList(uint32_t frameIndex) override;
  // No secondary list replays compute work here: always null.
  std::unique_ptr<render_device::ISecondaryCommandList> CreateSecondaryCommandList(
      render_device::IComputePipeline* pipeline, uint32_t frameIndex) override;
  std::unique_ptr<render_device::ISecondaryCommandList> CreateSecondaryCommandList(
      render_device::IGraphicsPipeline* pipeline, uint32_t frameIndex) override;
  uint32_t GetFramesInFlight() const override { return 2; }
  uint32_t GetCurrentFrameIndex() const override { return frameIndex_; }
  // Marks the end of the frame being left, moves to the other slot, waits
  // until the GPU has finished that slot's previous frame and releases what
  // was deferred to it.
  uint32_t BeginFrame() override;
  // Runs the completion callbacks of finished lists, submits pending uploads,
  // then the list, which must be an ended primary list of this device
  // (std::invalid_argument otherwise).
  void ExecuteCommandLists(render_device::IPrimaryCommandList* list) override;
  // Ends the frame: its target becomes the one ReadSurface copies.
  void Present() override;
  // Also waits for every submitted list's completion fence, so that the
  // next ProcessCompletedSubmissions runs all their callbacks. Does nothing
  // before Initialize.
  void WaitIdle() override;

  // The last presented surface target as an RGBA image (blue first, as every
  // image of the system), after waiting for the queue. False when no frame
  // has been presented on the attached surface.
  bool ReadSurface(imageutils::ImageRep& image);

  // The root signature of the layouts, cached by their value for the
  // device's life; null layouts give the empty signature, not cached, and
  // leave the per-draw index alone. Throws com_exception.
  ComRef<ID3D12RootSignature> GetRootSignature(const render_device::UniformLayoutDescList* layouts,
                                               int32_t* perDrawIndex);
  // Root-constant bytes the device takes in one signature.
  uint32_t GetRootConstantBudget() const { return rootConstantBudget_; }

  // The upload command list is made by the first upload after a submission
  // and submitted ahead of the next list.
  DX12PrimaryCommandList* GetUploadCommandList();
  void FlushUploadCommandList();
  // Puts an ended list on the queue; when it has a completion fence, its
  // callbacks run in the first ExecuteCommandLists after the GPU signals 1 on it.
  void SubmitCommandList(ID3D12GraphicsCommandList* list, ID3D12Fence* completionFence,
                         const std::vector<CompletionCallback>& callbacks);
  void ProcessCompletedSubmissions();

  // Names the object for vkd3d (SetName) and keeps the name with the object,
  // since vkd3d gives no name back.
  void SetObjectDebugName(ID3D12Object* object, const utils::mirova_ustring& name);
  // Empty when the object was never named.
  utils::mirova_ustring GetObjectDebugName(ID3D12Object* object) const;

  // Shader-visible descriptors: Release gives them back when the frame slot
  // that last used them next begins. Throws std::runtime_error when the heap
  // has no run of that length.
  ShaderVisibleDescriptors AllocateShaderVisibleDescriptors(uint32_t count);
  void ReleaseShaderVisibleDescriptors(const ShaderVisibleDescriptors& descriptors, uint32_t frameSlot);
  // The reference is dropped when that frame slot next begins.
  void DeferRelease(ComRef<IUnknown> object, uint32_t frameSlot);

  // What the back end's objects build on.
  ID3D12Device* GetD3DDevice() const { return d3dDevice_.Get(); }
  ID3D12CommandQueue* GetCommandQueue() const { return commandQueue_.Get(); }
  ID3D12DescriptorHeap* GetShaderVisibleHeap() const { return cbvSrvUavHeap_.Get(); }
  uint32_t GetShaderVisibleCapacity() const;
  uint32_t GetShaderVisibleIncrement() const { return cbvSrvUavIncrement_; }
  DescriptorPool& GetRtvPool() { return *rtvPool_; }
  DescriptorPool& GetDsvPool() { return *dsvPool_; }
  ID3D12Resource* GetBackBuffer(uint32_t index) const { return backBuffers_[index].Get(); }
  D3D12_CPU_DESCRIPTOR_HANDLE GetBackBufferView(uint32_t index) const { return rtvHandles_[index]; }
  ID3D12Resource* GetDepthBuffer() const { return depthBuffer_.Get(); }
  D3D12_CPU_DESCRIPTOR_HANDLE GetDepthBufferView() const { return dsvHandle_; }
  const D3D12_VIEWPORT& GetViewport() const { return viewport_; }
  const D3D12_RECT& GetScissorRect() const { return scissorRect_; }
  // The value the GPU must reach before the slot is used again.
  uint64_t GetFenceValue(uint32_t frameSlot) const { return fenceValues_[frameSlot]; }

 private:
  void RequireInitialized(const char* operation) const;
  void CreateShaderVisibleHeap();
  void CreateSurfaceTargets();
  void CreateDepthBuffer();
  void WaitForFence(ID3D12Fence* fence, uint64_t value);
  void SubmitPrimary(DX12PrimaryCommandList* list);

  DescriptorCapacities capacities_;
  render_device::DeviceCapabilities capabilities_;
  uint32_t rootConstantBudget_ = 0;
  ComRef<ID3D12Device> d3dDevice_;
  D3D12_VIEWPORT viewport_{};
  D3D12_RECT scissorRect_{};
  render_device::IPresentableSurface* surface_ = nullptr;
  std::array<ComRef<ID3D12Resource>, 2> backBuffers_;
  ComRef<ID3D12Resource> depthBuffer_;
  ComRef<ID3D12CommandQueue> commandQueue_;
  std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> rtvHandles_;
  D3D12_CPU_DESCRIPTOR_HANDLE dsvHandle_{};
  std::unique_ptr<DescriptorPool> rtvPool_;
  std::unique_ptr<DescriptorPool> dsvPool_;
  ComRef<ID3D12DescriptorHeap> cbvSrvUavHeap_;
  std::unique_ptr<DescriptorRangeAllocator> cbvSrvUavRanges_;
  uint32_t cbvSrvUavIncrement_ = 0;
  uint32_t frameIndex_ = 0;
  int32_t presentedIndex_ = -1;  // the surface target of the last Present
  HANDLE fenceEvent_ = nullptr;
  ComRef<ID3D12Fence> fence_;
  std::array<uint64_t, 2> fenceValues_{};
  std::unique_ptr<DX12PrimaryCommandList> uploadCommandList_;
  // Keyed by the fence's address, so that lists finish in that order.
  std::map<ID3D12Fence*, std::pair<ComRef<ID3D12Fence>, std::vector<CompletionCallback>>> pendingCompletions_;
  struct DeferredReleases {
    std::vector<ComRef<IUnknown>> objects;
    std::vector<std::pair<uint32_t, uint32_t>> descriptorRanges;  // first, count
  };
  std::array<DeferredReleases, 2> deferredReleases_;
  struct CachedRootSignature {
    ComRef<ID3D12RootSignature> signature;
    int32_t perDrawIndex = -1;
  };
  std::map<render_device::UniformLayoutDescList, CachedRootSignature> rootSignatureCache_;
};

}  // namespace mirova::dx12
