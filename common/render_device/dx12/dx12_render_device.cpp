/*
 * Owns the Direct3D 12 device, its one queue and two frame slots, and creates the renderer's other
 * objects on them. Initialize has to succeed first, and AttachSurface has to precede Resize. A
 * frame runs through BeginFrame, ExecuteCommandLists and Present, with pending uploads submitted
 * ahead of the frame's own list. One fence counts upward across both slots, while a submitted list
 * can bring a completion fence of its own that goes to 1. Objects and descriptor ranges given up
 * during a frame wait in a slot until BeginFrame comes round to it again.
 */
#include "common/render_device/dx12/dx12_render_device.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/d3d12_helpers.h"
#include "common/render_device/dx12/dx12_command_list.h"
#include "common/render_device/dx12/dx12_framebuffer.h"
#include "common/render_device/dx12/dx12_mappings.h"
#include "common/render_device/dx12/dx12_pipeline.h"
#include "common/render_device/dx12/dx12_presentable_surface.h"
#include "common/render_device/dx12/dx12_root_signature.h"
#include "common/render_device/dx12/dx12_shader_library.h"
#include "common/render_device/dx12/dx12_texture.h"
#include "common/render_device/dx12/dx12_uniform_set.h"
#include "common/render_device/dx12/dx12_vertex_buffer.h"
#include "common/utils/debug_trace.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/unicode_conversion.h"

namespace mirova::dx12 {

namespace {

// The private-data key under which the device keeps an object's name as
// UTF-16 (vkd3d's SetName passes the name to Vulkan and keeps nothing).
const GUID kDebugNameKey = {0x6d1c2a3e, 0x84f1, 0x4b52, {0x9a, 0x07, 0x3c, 0x51, 0xe2, 0x7d, 0x90, 0x4b}};

// vkd3d's WCHAR is the 32-bit wchar_t of Linux (its headers are used without
// VKD3D_WIN32_WCHAR): our UTF-16 names go over as code points, and a lone
// surrogate, which no 32-bit text may hold, becomes U+FFFD.
static_assert(sizeof(WCHAR) == sizeof(char32_t), "vkd3d's WCHAR must be the 32-bit wchar_t (no VKD3D_WIN32_WCHAR)");
// A UTF-16 unit yields at most one code point, so text.size() entries are enough, and target ends
// just behind the last one written. U+1F600 takes two units but becomes one code point, so with
// the closing zero the result has 2 entries.
std::vector<WCHAR> WideTextOf(const utils::mirova_ustring& text) {
  std::vector<char32_t> points(text.size());
  const char16_t* source = text.data();
  char32_t* target = points.data();
  utils::ConvertUtf16ToUtf32(source, source + text.size(), target, target + points.size(), utils::kLenientConversion);
  std::vector<WCHAR> wide;
  wide.reserve(static_cast<size_t>(target - points.data()) + 1);
  for (const char32_t* point = points.data(); point < target; ++point)
    wide.push_back(static_cast<WCHAR>(*point >= 0xD800 && *point <= 0xDFFF ? char32_t{0xFFFD} : *point));
  wide.push_back(0);
  return wide;
}

}  // namespace

DX12RenderDevice::DX12RenderDevice() : DX12RenderDevice(DescriptorCapacities{}) {}

// The capacities are only stored here; the heaps sized by them are made in Initialize.
DX12RenderDevice::DX12RenderDevice(const DescriptorCapacities& capacities) : capacities_(capacities) {}

// Releases run roughly from the dependent objects to the device, which goes last because the
// others were created from it. The wait comes before them so that the queue no longer uses what is
// released.
DX12RenderDevice::~DX12RenderDevice() {
  // A destructor cannot throw: a failed wait is reported and the release goes on.
  try {
    WaitIdle();
  } catch (const std::exception& error) {
    utils::DebugTrace(u"DX12RenderDevice: waiting for the queue at destruction failed: %S\n", error.what());
  }
  // The upload list hands its allocator to the deferred releases: first.
  uploadCommandList_.reset();
  rootSignatureCache_.clear();
  for (DeferredReleases& slot : deferredReleases_) {
    slot.objects.clear();
  }
  // Callbacks still waiting here are dropped without being called.
  pendingCompletions_.clear();
  // The fence goes before the event, since WaitForFence may have registered the event with it.
  fence_.Reset();
  if (fenceEvent_ != nullptr) {
    vkd3d_destroy_event(fenceEvent_);
  }
  cbvSrvUavRanges_.reset();
  cbvSrvUavHeap_.Reset();
  dsvPool_.reset();
  rtvPool_.reset();
  rtvHandles_.clear();
  commandQueue_.Reset();
  depthBuffer_.Reset();
  backBuffers_[1].Reset();
  backBuffers_[0].Reset();
  d3dDevice_.Reset();
}

// The event is created last because RequireInitialized takes its presence as the sign that the
// whole of Initialize succeeded. A failure on the way throws and leaves the device counted as
// uninitialised.
void DX12RenderDevice::Initialize(const render_device::DeviceCapabilities&, const render_device::DeviceCapabilities&) {
  // vkd3d takes the first Vulkan device; there is no adapter to choose here.
  CheckHResult(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IidOf<ID3D12Device>(), d3dDevice_.PutVoid()));

  // Per-draw records go in root constants, which vkd3d places in Vulkan push
  // constants; a device with fewer push-constant bytes takes uniform sets.
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(vkd3d_get_vk_physical_device(d3dDevice_.Get()), &properties);
  rootConstantBudget_ = properties.limits.maxPushConstantsSize;
  // vkd3d 1.2 has no bundles to replay secondary lists with.
  capabilities_.secondaryCommandLists = false;
  // The whole per-draw record has to fit into the push constants for values to be set directly.
  // SerializeRootSignature later receives the same budget.
  capabilities_.uniformValues = rootConstantBudget_ >= kPerDrawRecordBytes;

  D3D12_COMMAND_QUEUE_DESC queueDescription{};
  queueDescription.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
  queueDescription.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
  queueDescription.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
  queueDescription.NodeMask = 0;
  CheckHResult(d3dDevice_->CreateCommandQueue(&queueDescription, IidOf<ID3D12CommandQueue>(),
                                              commandQueue_.PutVoid()));

  rtvPool_ = std::make_unique<DescriptorPool>(d3dDevice_.Get(), D3D12_DESCRIPTOR_HEAP_TYPE_RTV,
                                              capacities_.renderTargetViews);
  // One view handle for each of the two back buffers, reserved once. CreateSurfaceTargets writes
  // new views into the same handles on every resize, so the pool is not used up.
  rtvHandles_.clear();
  rtvHandles_.push_back(rtvPool_->Allocate());
  rtvHandles_.push_back(rtvPool_->Allocate());
  dsvPool_ = std::make_unique<DescriptorPool>(d3dDevice_.Get(), D3D12_DESCRIPTOR_HEAP_TYPE_DSV,
                                              capacities_.depthStencilViews);
  dsvHandle_ = dsvPool_->Allocate();
  CreateShaderVisibleHeap();

  CheckHResult(d3dDevice_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), fence_.PutVoid()));
  // The fence starts at 0, so a wait for 0 would return at once; the first value signalled has to
  // lie above it.
  ++fenceValues_[frameIndex_];

  // Cleared first, so that an error number left by an earlier call is not taken for the cause of
  // this failure.
  errno = 0;
  fenceEvent_ = vkd3d_create_event();
  if (fenceEvent_ == nullptr) {
    // Without an event no wait could ever return: a failure that leaves no
    // error number is still a failure.
    const int32_t result = HResultFromOsError(errno);
    throw com_exception(result < 0 ? result : E_FAIL);
  }
}

// A refused size is halved until the heap is created or one descriptor is refused too, in which
// case the last error is thrown. A request for 1000 would go on with 500, 250 and 125.
void DX12RenderDevice::CreateShaderVisibleHeap() {
  D3D12_DESCRIPTOR_HEAP_DESC description{};
  description.Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
  description.NumDescriptors = capacities_.shaderVisible;
  description.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
  description.NodeMask = 0;
  HRESULT result = d3dDevice_->CreateDescriptorHeap(&description, IidOf<ID3D12DescriptorHeap>(),
                                                    cbvSrvUavHeap_.PutVoid());
  // A Vulkan device with smaller descriptor limits refuses the full request.
  while (FAILED(result) && description.NumDescriptors > 1) {
    description.NumDescriptors /= 2;
    result = d3dDevice_->CreateDescriptorHeap(&description, IidOf<ID3D12DescriptorHeap>(), cbvSrvUavHeap_.PutVoid());
    if (SUCCEEDED(result)) {
      utils::DebugTrace(u"DX12RenderDevice: shader-visible descriptor heap reduced to %u descriptors\n",
                        description.NumDescriptors);
    }
  }
  CheckHResult(result);
  cbvSrvUavIncrement_ = d3dDevice_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
  // Sized by what was granted and not by what was asked for, so that no range can lie beyond the
  // end of the heap.
  cbvSrvUavRanges_ = std::make_unique<DescriptorRangeAllocator>(description.NumDescriptors);
}

// Gives 0 before Initialize, and afterwards possibly less than the capacity asked for, because the
// heap may have been reduced.
uint32_t DX12RenderDevice::GetShaderVisibleCapacity() const {
  return cbvSrvUavRanges_ ? cbvSrvUavRanges_->GetCapacity() : 0;
}

void DX12RenderDevice::RequireInitialized(const char* operation) const {
  if (fenceEvent_ == nullptr) {
    throw std::logic_error(std::string("DX12RenderDevice::") + operation + " before Initialize");
  }
}

// May be called only after Initialize. A null surface fails the cast as well and is refused with
// std::invalid_argument before any state changes.
void DX12RenderDevice::AttachSurface(render_device::IPresentableSurface* surface) {
  RequireInitialized("AttachSurface");
  // The window is not presented to: the targets stay off screen. The
  // surface still has to be the view's Direct3D 12 surface.
  if (dynamic_cast<IDX12PresentableSurface*>(surface) == nullptr) {
    throw std::invalid_argument("DX12RenderDevice::AttachSurface needs an IDX12PresentableSurface");
  }
  surface_ = surface;
  presentedIndex_ = -1;
  const uint32_t width = surface->GetWidth();
  const uint32_t height = surface->GetHeight();
  // The viewport has to be filled in before the targets are created, as both creation methods take
  // their size from it. Whole numbers up to 16777216 survive the passage through float exactly.
  viewport_ = D3D12_VIEWPORT{};
  viewport_.Width = static_cast<float>(width);
  viewport_.Height = static_cast<float>(height);
  viewport_.MaxDepth = 1.0f;
  scissorRect_ = D3D12_RECT{};
  scissorRect_.right = static_cast<LONG>(width);
  scissorRect_.bottom = static_cast<LONG>(height);
  CreateSurfaceTargets();
  CreateDepthBuffer();
}

void DX12RenderDevice::Resize(uint32_t width, uint32_t height) {
  RequireInitialized("Resize");
  if (surface_ == nullptr) {
    throw std::logic_error("DX12RenderDevice::Resize before AttachSurface");
  }
  viewport_.Width = static_cast<float>(width);
  viewport_.Height = static_cast<float>(height);
  scissorRect_.right = static_cast<LONG>(width);
  scissorRect_.bottom = static_cast<LONG>(height);
  // The new buffers have not been presented yet, so ReadSurface returns false until the next
  // Present.
  presentedIndex_ = -1;
  backBuffers_[0].Reset();
  backBuffers_[1].Reset();
  CreateSurfaceTargets();
  // The depth buffer is bound with the targets, so it follows their size.
  CreateDepthBuffer();
}

// What a swap chain would give: two colour buffers, starting in the state
// a presented buffer is in.
void DX12RenderDevice::CreateSurfaceTargets() {
  const D3D12_HEAP_PROPERTIES heap = HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC description =
      Texture2DDescription(static_cast<uint64_t>(viewport_.Width), static_cast<uint32_t>(viewport_.Height),
                  DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
  for (uint32_t i = 0; i < 2; ++i) {
    backBuffers_[i].Reset();
    CheckHResult(d3dDevice_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &description,
                                                     D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                     IidOf<ID3D12Resource>(), backBuffers_[i].PutVoid()));
    // A null description makes the view take its format from the resource. The handle stays the
    // same across resizes, only the view behind it is replaced.
    d3dDevice_->CreateRenderTargetView(backBuffers_[i].Get(), nullptr, rtvHandles_[i]);
  }
}

// Replaces the old buffer and rewrites the view in the one depth handle. The buffer starts in the
// depth-write state, so a first pass can use it without a barrier, and it cannot be bound as a
// shader resource.
void DX12RenderDevice::CreateDepthBuffer() {
  depthBuffer_.Reset();
  const D3D12_HEAP_PROPERTIES heap = HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC description =
      Texture2DDescription(static_cast<uint64_t>(viewport_.Width), static_cast<uint32_t>(viewport_.Height),
                  DXGI_FORMAT_D32_FLOAT,
                  D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL | D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);
  // Tells the driver which value to expect: clears to depth 1 and stencil 0 can take its fast
  // path, while clears to other values still work but may be slower.
  D3D12_CLEAR_VALUE clear{};
  clear.Format = DXGI_FORMAT_D32_FLOAT;
  clear.DepthStencil.Depth = 1.0f;
  clear.DepthStencil.Stencil = 0;
  CheckHResult(d3dDevice_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &description,
                                                   D3D12_RESOURCE_STATE_DEPTH_WRITE, &clear,
                                                   IidOf<ID3D12Resource>(), depthBuffer_.PutVoid()));
  d3dDevice_->CreateDepthStencilView(depthBuffer_.Get(), nullptr, dsvHandle_);
}

// Both graphics paths must be set for a graphics library. If either is empty, the compute path is
// used, even when the other one is given. Unlike most of the factory methods here, this one does
// not ask for Initialize.
std::unique_ptr<render_device::IShaderLibrary> DX12RenderDevice::CreateShaderLibrary(
    const render_device::ShaderLibraryDesc& desc) {
  if (desc.vertexBlobPath.empty() || desc.fragmentBlobPath.empty()) {
    return std::make_unique<DX12ShaderLibrary>(desc.computeBlobPath);
  }
  return std::make_unique<DX12ShaderLibrary>(desc.vertexBlobPath, desc.fragmentBlobPath);
}

std::unique_ptr<render_device::IComputePipeline> DX12RenderDevice::CreateComputePipeline(
    const render_device::ComputePipelineDesc& desc) {
  RequireInitialized("CreateComputePipeline");
  return std::make_unique<DX12ComputePipeline>(desc, this);
}

std::unique_ptr<render_device::IGraphicsPipeline> DX12RenderDevice::CreateGraphicsPipeline(
    const render_device::GraphicsPipelineDesc& desc) {
  RequireInitialized("CreateGraphicsPipeline");
  return std::make_unique<DX12GraphicsPipeline>(desc, this);
}

std::unique_ptr<render_device::IUniformSetAllocation> DX12RenderDevice::CreateUniformSetAllocation(
    const render_device::UniformLayoutDesc& layout, uint32_t count) {
  RequireInitialized("CreateUniformSetAllocation");
  return std::make_unique<DX12UniformSetAllocation>(layout, count, this);
}

std::unique_ptr<render_device::IVertexBuffer> DX12RenderDevice::CreateVertexBuffer(
    const render_device::VertexBufferDesc& desc) {
  RequireInitialized("CreateVertexBuffer");
  return std::make_unique<DX12VertexBuffer>(desc, this);
}

std::unique_ptr<render_device::ITexture> DX12RenderDevice::CreateTexture(const render_device::TextureDesc& desc) {
  // An unknown format is refused before anything is made, initialised or not.
  ToDxgiFormat(desc.format);
  RequireInitialized("CreateTexture");
  return std::make_unique<DX12Texture>(desc, this);
}

std::unique_ptr<render_device::IFramebuffer> DX12RenderDevice::CreateFramebuffer(uint32_t colorAttachmentCount) {
  RequireInitialized("CreateFramebuffer");
  return std::make_unique<DX12Framebuffer>(colorAttachmentCount, this);
}

std::unique_ptr<render_device::IPrimaryCommandList> DX12RenderDevice::CreatePrimaryCommandList(uint32_t frameIndex) {
  RequireInitialized("CreatePrimaryCommandList");
  return std::make_unique<DX12PrimaryCommandList>(this, frameIndex);
}

// Neither argument is looked at, and the caller has to be ready for a null result.
std::unique_ptr<render_device::ISecondaryCommandList> DX12RenderDevice::CreateSecondaryCommandList(
    render_device::IComputePipeline*, uint32_t) {
  utils::DebugTrace(u"DX12RenderDevice: no secondary command list for a compute pipeline\n");
  return nullptr;
}

std::unique_ptr<render_device::ISecondaryCommandList> DX12RenderDevice::CreateSecondaryCommandList(
    render_device::IGraphicsPipeline* pipeline, uint32_t frameIndex) {
  RequireInitialized("CreateSecondaryCommandList");
  return std::make_unique<DX12SecondaryCommandList>(this, pipeline, frameIndex);
}

// Returns once the fence has reached the value or gone past it. A fence that is already there
// costs no event, and the one event is shared by all waits of this device.
void DX12RenderDevice::WaitForFence(ID3D12Fence* fence, uint64_t value) {
  if (fence->GetCompletedValue() >= value) {
    return;
  }
  CheckHResult(fence->SetEventOnCompletion(value, fenceEvent_));
  // The fence itself decides: a wake-up left over from an earlier wait must
  // not end this one early, and on lavapipe a wait once slept on although
  // the fence had passed (vkd3d's worker was idle), so the wait looks at the
  // fence again every slice instead of trusting the event alone.
  // vkd3d before 1.3 has no timed wait: it fails at once, with a message on
  // the error output, and a loop over it spun, flooding the output and
  // starving vkd3d's own threads on a loaded machine. Once it has failed,
  // the wait sleeps a short slice between looks instead.
  constexpr unsigned int kSliceMilliseconds = 100;
  // Static, because the missing timed wait is a property of the library: one failure switches the
  // waits of all devices in the process to sleeping.
  static std::atomic<bool> timedWaitFails{false};
  while (fence->GetCompletedValue() < value) {
    if (timedWaitFails) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (vkd3d_wait_event(fenceEvent_, kSliceMilliseconds) == VKD3D_WAIT_FAILED) {
      timedWaitFails = true;
    }
  }
}

// Closes the current slot by signalling its value, moves to the other slot and waits until the
// work last closed there is done. With slot 0 at 1 and slot 1 at 0, the first call signals 1,
// waits for 0 and sets slot 1 to 2; the next signals 2, waits for 1 and sets slot 0 to 3.
uint32_t DX12RenderDevice::BeginFrame() {
  RequireInitialized("BeginFrame");
  const uint64_t value = fenceValues_[frameIndex_];
  CheckHResult(commandQueue_->Signal(fence_.Get(), value));
  // Flips between the slots: 0 - 1 has its lowest bit set and gives 1, while 1 - 1 gives 0.
  frameIndex_ = (frameIndex_ - 1) & 1;
  WaitForFence(fence_.Get(), fenceValues_[frameIndex_]);
  DeferredReleases& released = deferredReleases_[frameIndex_];
  // Must stay behind the wait: only then has the queue finished the frame that could still use
  // these objects and descriptors.
  released.objects.clear();
  for (const auto& [first, count] : released.descriptorRanges) {
    cbvSrvUavRanges_->Free(first, count);
  }
  released.descriptorRanges.clear();
  // Values have to keep rising across both slots, so the new one follows the value just signalled
  // and not this slot's old one.
  fenceValues_[frameIndex_] = value + 1;
  return frameIndex_;
}

// Finished work is settled first, so uploads recorded by its callbacks still go out with this
// flush. The uploads are queued before the list itself, because its commands may read the uploaded
// data.
void DX12RenderDevice::ExecuteCommandLists(render_device::IPrimaryCommandList* list) {
  RequireInitialized("ExecuteCommandLists");
  auto* primary = dynamic_cast<DX12PrimaryCommandList*>(list);
  if (primary == nullptr || primary->GetDevice() != this) {
    throw std::invalid_argument("DX12RenderDevice::ExecuteCommandLists needs a primary command list of this device");
  }
  ProcessCompletedSubmissions();
  FlushUploadCommandList();
  SubmitPrimary(primary);
}

void DX12RenderDevice::SubmitPrimary(DX12PrimaryCommandList* list) {
  SubmitCommandList(list->GetCommandList(), list->GetCompletionFence(), list->TakeCompletionCallbacks());
}

// Nothing is shown on screen. The current slot is only noted as the buffer ReadSurface will copy,
// and without a surface the call has no effect.
void DX12RenderDevice::Present() {
  RequireInitialized("Present");
  if (surface_ != nullptr) {
    presentedIndex_ = static_cast<int32_t>(frameIndex_);
  }
}

void DX12RenderDevice::WaitIdle() {
  // Also after an Initialize that failed before the event existed.
  if (!fence_ || fenceEvent_ == nullptr) {
    return;
  }
  // The value is used up here and raised after the wait, so the next BeginFrame signals a fresh
  // one. With the slot at 5, this signals 5 and waits for it, and BeginFrame then signals 6.
  const uint64_t value = fenceValues_[frameIndex_];
  CheckHResult(commandQueue_->Signal(fence_.Get(), value));
  WaitForFence(fence_.Get(), value);
  // The completion callbacks are not called from here; they stay pending until
  // ProcessCompletedSubmissions runs.
  ++fenceValues_[frameIndex_];
  // vkd3d's worker updates each fence on its own: the queue's fence having
  // passed does not mean an earlier list's completion fence reads as passed.
  for (const auto& entry : pendingCompletions_) {
    WaitForFence(entry.second.first.Get(), 1);
  }
}

// Created on first use for the current frame slot. The pointer is good only until the next flush,
// which ExecuteCommandLists also performs, so callers should fetch it again for each upload.
DX12PrimaryCommandList* DX12RenderDevice::GetUploadCommandList() {
  if (!uploadCommandList_) {
    RequireInitialized("GetUploadCommandList");
    uploadCommandList_ = std::make_unique<DX12PrimaryCommandList>(this, frameIndex_);
    uploadCommandList_->SetName(u"UploadCommandList");
  }
  return uploadCommandList_.get();
}

void DX12RenderDevice::FlushUploadCommandList() {
  if (!uploadCommandList_) {
    return;
  }
  // Moved out of the member first, so that a later GetUploadCommandList starts a new list instead
  // of recording into one that is closed. The local list is destroyed on return, while its
  // allocator goes through the deferred releases.
  const std::unique_ptr<DX12PrimaryCommandList> list = std::move(uploadCommandList_);
  list->End();
  SubmitPrimary(list.get());
}

// The signal is queued behind the list, so the fence reaches 1 only after the list has run.
// Without a fence the list is submitted untracked and the callbacks are not kept.
void DX12RenderDevice::SubmitCommandList(ID3D12GraphicsCommandList* list, ID3D12Fence* completionFence,
                                         const std::vector<CompletionCallback>& callbacks) {
  RequireInitialized("SubmitCommandList");
  ID3D12CommandList* lists[] = {list};
  commandQueue_->ExecuteCommandLists(1, lists);
  if (completionFence != nullptr) {
    // The entry holds its own reference, so the pointer used as the key stays valid even if the
    // command list is destroyed while the work is still running.
    pendingCompletions_.try_emplace(completionFence, ComRef<ID3D12Fence>::Share(completionFence), callbacks);
    commandQueue_->Signal(completionFence, 1);
  }
}

// Calls the callbacks of finished submissions on the calling thread and passes over those still
// running. It does not wait, so a submission that is not ready is looked at again on a later call.
void DX12RenderDevice::ProcessCompletedSubmissions() {
  for (auto it = pendingCompletions_.begin(); it != pendingCompletions_.end();) {
    if (it->second.first->GetCompletedValue() != 1) {
      ++it;
      continue;
    }
    // Taken out first: a callback may submit or finish other work.
    std::vector<CompletionCallback> callbacks = std::move(it->second.second);
    it = pendingCompletions_.erase(it);
    for (const CompletionCallback& callback : callbacks) {
      callback();
    }
  }
}

// Stores the name twice: SetName serves the debugging tools, and the UTF-16 copy is what
// GetObjectDebugName reads. The size is in bytes without the closing zero, so "Sky" takes 6.
void DX12RenderDevice::SetObjectDebugName(ID3D12Object* object, const utils::mirova_ustring& name) {
  const std::vector<WCHAR> wide = WideTextOf(name);
  object->SetName(wide.data());
  CheckHResult(object->SetPrivateData(kDebugNameKey, static_cast<UINT>(name.size() * sizeof(char16_t)),
                                      name.c_str()));
}

utils::mirova_ustring DX12RenderDevice::GetObjectDebugName(ID3D12Object* object) const {
  UINT size = 0;
  if (FAILED(object->GetPrivateData(kDebugNameKey, &size, nullptr)) || size == 0) {
    return {};
  }
  // The stored name has no closing zero, so one more unit, already zero, ends the string. For 6
  // bytes the buffer has 4 units. An object without a stored name gives an empty string.
  std::vector<char16_t> units(size / sizeof(char16_t) + 1, u'\0');
  if (FAILED(object->GetPrivateData(kDebugNameKey, &size, units.data()))) {
    return {};
  }
  return utils::mirova_ustring(units.data());
}

// Takes a run of neighbouring descriptors and gives its start as a CPU handle for writing views
// and a GPU handle for binding. With an increment of 32, a run starting at 10 lies 320 bytes
// behind the start of the heap in both.
ShaderVisibleDescriptors DX12RenderDevice::AllocateShaderVisibleDescriptors(uint32_t count) {
  RequireInitialized("AllocateShaderVisibleDescriptors");
  ShaderVisibleDescriptors descriptors;
  descriptors.first = cbvSrvUavRanges_->Allocate(count);
  descriptors.count = count;
  descriptors.cpu.ptr = cbvSrvUavHeap_->GetCPUDescriptorHandleForHeapStart().ptr +
                        static_cast<SIZE_T>(descriptors.first) * cbvSrvUavIncrement_;
  descriptors.gpu.ptr = cbvSrvUavHeap_->GetGPUDescriptorHandleForHeapStart().ptr +
                        static_cast<UINT64>(descriptors.first) * cbvSrvUavIncrement_;
  return descriptors;
}

// The range is not free at once, because submitted work may still read it; BeginFrame returns it
// to the allocator when it next reaches this slot. Only the lowest bit of frameSlot counts.
void DX12RenderDevice::ReleaseShaderVisibleDescriptors(const ShaderVisibleDescriptors& descriptors,
                                                       uint32_t frameSlot) {
  deferredReleases_[frameSlot & 1].descriptorRanges.emplace_back(descriptors.first, descriptors.count);
}

// Takes over the caller's reference and holds it until BeginFrame has waited for this slot.
void DX12RenderDevice::DeferRelease(ComRef<IUnknown> object, uint32_t frameSlot) {
  deferredReleases_[frameSlot & 1].objects.push_back(std::move(object));
}

// Copies the buffer presented last into the image, or returns false and leaves the image untouched
// if none has been presented since the surface was attached or resized. It empties the queue
// twice, so it is slow and not meant for the course of a frame.
bool DX12RenderDevice::ReadSurface(imageutils::ImageRep& image) {
  if (surface_ == nullptr || presentedIndex_ < 0) {
    return false;
  }
  WaitIdle();
  ID3D12Resource* target = backBuffers_[presentedIndex_].Get();
  const D3D12_RESOURCE_DESC description = target->GetDesc();
  D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
  UINT rowCount = 0;
  UINT64 rowBytes = 0;
  UINT64 totalBytes = 0;
  // Direct3D 12 aligns the rows of such a copy to 256 bytes: a row of 100 pixels holds 400 bytes
  // but takes 512 in the buffer, which is why the loop below steps by RowPitch.
  d3dDevice_->GetCopyableFootprints(&description, 0, 1, 0, &footprint, &rowCount, &rowBytes, &totalBytes);

  const D3D12_HEAP_PROPERTIES heap = HeapProperties(D3D12_HEAP_TYPE_READBACK);
  const D3D12_RESOURCE_DESC bufferDescription = BufferDescription(totalBytes);
  ComRef<ID3D12Resource> readback;
  CheckHResult(d3dDevice_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDescription,
                                                   D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                   IidOf<ID3D12Resource>(), readback.PutVoid()));
  ComRef<ID3D12CommandAllocator> allocator;
  CheckHResult(d3dDevice_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IidOf<ID3D12CommandAllocator>(),
                                                  allocator.PutVoid()));
  ComRef<ID3D12GraphicsCommandList> list;
  CheckHResult(d3dDevice_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                             IidOf<ID3D12GraphicsCommandList>(), list.PutVoid()));
  // The buffer is expected in the common state, and the second barrier puts it back there, so that
  // later frames find it as they left it.
  const D3D12_RESOURCE_BARRIER toSource =
      TransitionBarrier(target, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_SOURCE);
  list->ResourceBarrier(1, &toSource);
  D3D12_TEXTURE_COPY_LOCATION destination{};
  destination.pResource = readback.Get();
  destination.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  destination.PlacedFootprint = footprint;
  D3D12_TEXTURE_COPY_LOCATION source{};
  source.pResource = target;
  source.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  source.SubresourceIndex = 0;
  list->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
  const D3D12_RESOURCE_BARRIER back =
      TransitionBarrier(target, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_COMMON);
  list->ResourceBarrier(1, &back);
  CheckHResult(list->Close());
  ID3D12CommandList* lists[] = {list.Get()};
  commandQueue_->ExecuteCommandLists(1, lists);
  // The copy has to be finished before the buffer is mapped, and also before the local list,
  // allocator and readback buffer are released on return.
  WaitIdle();

  void* mapped = nullptr;
  const D3D12_RANGE readRange{0, static_cast<SIZE_T>(totalBytes)};
  CheckHResult(readback->Map(0, &readRange, &mapped));
  const auto width = static_cast<int32_t>(description.Width);
  const auto height = static_cast<int32_t>(description.Height);
  image.Create(width, height, imageutils::ImageRep::kRGBA);
  const auto* bytes = static_cast<const uint8_t*>(mapped) + footprint.Offset;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* from = bytes + static_cast<size_t>(row) * footprint.Footprint.RowPitch;
    uint8_t* to = image.GetRow(row);
    for (int32_t column = 0; column < width; ++column, from += 4, to += 4) {
      // The first and third byte change places: a pixel stored as 10 20 30 255 reaches the image
      // as 30 20 10 255.
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  // An empty range says that the CPU wrote nothing, so nothing has to be carried back to the GPU.
  const D3D12_RANGE nothingWritten{0, 0};
  readback->Unmap(0, &nothingWritten);
  return true;
}

// Pipelines with equal layouts get the same signature object and the same per-draw index. With
// null layouts nothing is looked up or stored, and *perDrawIndex keeps the caller's value, which
// is -1 in the pipelines.
ComRef<ID3D12RootSignature> DX12RenderDevice::GetRootSignature(const render_device::UniformLayoutDescList* layouts,
                                                                int32_t* perDrawIndex) {
  RequireInitialized("GetRootSignature");
  if (layouts != nullptr) {
    const auto cached = rootSignatureCache_.find(*layouts);
    if (cached != rootSignatureCache_.end()) {
      *perDrawIndex = cached->second.perDrawIndex;
      return cached->second.signature;
    }
  }
  const SerializedRootSignature serialized = SerializeRootSignature(layouts, rootConstantBudget_);
  ComRef<ID3D12RootSignature> signature;
  CheckHResult(d3dDevice_->CreateRootSignature(0, serialized.blob->GetBufferPointer(),
                                               serialized.blob->GetBufferSize(), IidOf<ID3D12RootSignature>(),
                                               signature.PutVoid()));
  if (layouts != nullptr) {
    *perDrawIndex = serialized.perDrawIndex;
    // The index is stored beside the signature, because a later hit skips the serialisation that
    // works it out. The cache keeps its own reference, so the signature outlives the pipelines
    // that use it.
    rootSignatureCache_.emplace(*layouts, CachedRootSignature{signature, serialized.perDrawIndex});
  }
  return signature;
}

}  // namespace mirova::dx12
