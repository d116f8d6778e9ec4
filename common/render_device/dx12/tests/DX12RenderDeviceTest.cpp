/*
 * Exercises the Direct3D 12 render device from construction to teardown: answers before
 * initialization, frame slots, descriptor pools, delayed releases, completion callbacks and the
 * targets of an attached surface. Plain tests build an uninitialized device themselves, while the
 * fixture tests share `device_` and call `MakeDevice` when a second device is needed. Much of it
 * rests on the two frame slots: `BeginFrame` moves to the other slot, and what was released under
 * a slot comes back only when that slot begins again. Submitted callbacks follow another path,
 * since they run from `ProcessCompletedSubmissions` and not from waiting.
 */
#include "common/render_device/dx12/dx12_render_device.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/render_device/dx12/dx12_root_signature.h"
#include "common/render_device/dx12/dx12_shader_library.h"
#include "common/render_device/dx12/tests/DX12TestDevice.h"
#include "common/render_device/render_device_factory.h"
#include "common/utils/image/image_rep.h"

namespace mirova::dx12 {
namespace {

TEST(DX12RenderDeviceTest, AnswersBeforeInitialize) {
  DX12RenderDevice device;
  EXPECT_EQ(device.GetType(), render_device::RenderDeviceType::DX12);
  EXPECT_EQ(device.GetFramesInFlight(), 2u);
  EXPECT_EQ(device.GetVersion(), 1);
  EXPECT_EQ(device.GetSurface(), nullptr);
  EXPECT_EQ(device.GetCurrentFrameIndex(), 0u);
  // The pointer is dereferenced, so the device must own a default set of capabilities even before
  // it has a Direct3D device to question.
  EXPECT_EQ(*device.GetCapabilities(), render_device::DeviceCapabilities{});
  device.WaitIdle();  // nothing to wait for
  EXPECT_THROW(device.BeginFrame(), std::logic_error);
}

TEST(DX12RenderDeviceTest, FactoryMakesItForTypeZero) {
  const auto device = render_device::CreateRenderDevice(render_device::RenderDeviceType::DX12);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetType(), render_device::RenderDeviceType::DX12);
}

// Graphics needs both the vertex and the fragment path. With only one of them the library falls
// back to the compute path and drops the lone graphics path.
TEST(DX12RenderDeviceTest, ShaderLibraryWithoutBothGraphicsStagesKeepsTheComputeStage) {
  DX12RenderDevice device;
  render_device::ShaderLibraryDesc desc;
  desc.vertexBlobPath = u"shader.vs.cso";
  desc.computeBlobPath = u"shader.cs.cso";
  auto library = device.CreateShaderLibrary(desc);
  const auto* compute = dynamic_cast<DX12ShaderLibrary*>(library.get());
  ASSERT_NE(compute, nullptr);
  EXPECT_TRUE(compute->GetVertexPath().empty());
  EXPECT_TRUE(compute->GetFragmentPath().empty());
  EXPECT_EQ(compute->GetComputePath(), u"shader.cs.cso");

  // The compute path is still set in the same description, so this also shows that a complete
  // graphics pair takes precedence over it.
  desc.fragmentBlobPath = u"shader.ps.cso";
  library = device.CreateShaderLibrary(desc);
  const auto* graphics = dynamic_cast<DX12ShaderLibrary*>(library.get());
  ASSERT_NE(graphics, nullptr);
  EXPECT_EQ(graphics->GetVertexPath(), u"shader.vs.cso");
  EXPECT_EQ(graphics->GetFragmentPath(), u"shader.ps.cso");
  EXPECT_TRUE(graphics->GetComputePath().empty());
}

TEST_F(DX12DeviceTest, InitializeSetsUpTheFrameFenceAndCapabilities) {
  // Slot 0 is current after initialization and already holds 1, the value its frame will signal;
  // slot 1 has had no frame yet and stays at 0.
  EXPECT_EQ(device_->GetFenceValue(0), 1u);
  EXPECT_EQ(device_->GetFenceValue(1), 0u);
  const render_device::DeviceCapabilities& capabilities = *device_->GetCapabilities();
  EXPECT_FALSE(capabilities.secondaryCommandLists);
  // The expected value comes from the device's own budget, so the test holds for any budget: the
  // capability is on exactly when one per-draw record fits into the root constants.
  EXPECT_EQ(capabilities.uniformValues, device_->GetRootConstantBudget() >= kPerDrawRecordBytes);
  EXPECT_FALSE(capabilities.uniformBuffers);
  EXPECT_FALSE(capabilities.computeShaders);
  EXPECT_EQ(device_->GetShaderVisibleCapacity(), 1000000u);
}

TEST_F(DX12DeviceTest, FramesAlternateWithoutASurface) {
  // The device starts in slot 0 and `BeginFrame` advances before it returns, so the first frame
  // gets slot 1 and the sequence is 1, 0, 1, 0.
  for (const uint32_t expected : {1u, 0u, 1u, 0u}) {
    EXPECT_EQ(device_->BeginFrame(), expected);
    EXPECT_EQ(device_->GetCurrentFrameIndex(), expected);
    device_->Present();
  }
  device_->WaitIdle();
  // Frames of no surface are not kept for reading.
  imageutils::ImageRep image;
  EXPECT_FALSE(device_->ReadSurface(image));
}

TEST_F(DX12DeviceTest, RenderTargetViewsAreReusedLastInFirstOut) {
  DescriptorPool& pool = device_->GetRtvPool();
  const D3D12_CPU_DESCRIPTOR_HANDLE a = pool.Allocate();
  const D3D12_CPU_DESCRIPTOR_HANDLE b = pool.Allocate();
  EXPECT_NE(a.ptr, b.ptr);
  // The surface targets hold the first two views.
  EXPECT_NE(a.ptr, device_->GetBackBufferView(0).ptr);
  EXPECT_NE(a.ptr, device_->GetBackBufferView(1).ptr);
  // The pool works as a stack: after freeing a and then b, b is on top, so it is handed out first
  // and a second.
  pool.Free(a);
  pool.Free(b);
  EXPECT_EQ(pool.Allocate().ptr, b.ptr);
  EXPECT_EQ(pool.Allocate().ptr, a.ptr);
}

TEST_F(DX12DeviceTest, ExhaustedPoolsAndHeapThrow) {
  // Each capacity counts what the device takes for itself. Of 3 render-target views 1 is left to
  // the test, and of 2 depth-stencil views also 1.
  DescriptorCapacities small;
  small.renderTargetViews = 3;
  small.depthStencilViews = 2;
  small.shaderVisible = 4;
  const auto device = MakeDevice(small);
  ASSERT_NE(device, nullptr);
  // The device took two render-target views and one depth-stencil view.
  const D3D12_CPU_DESCRIPTOR_HANDLE last = device->GetRtvPool().Allocate();
  EXPECT_THROW(device->GetRtvPool().Allocate(), std::runtime_error);
  // A failed allocation must leave the pool usable: the view freed after the throw is the one
  // handed out next.
  device->GetRtvPool().Free(last);
  EXPECT_EQ(device->GetRtvPool().Allocate().ptr, last.ptr);
  device->GetDsvPool().Allocate();
  EXPECT_THROW(device->GetDsvPool().Allocate(), std::runtime_error);
  // Three of the four descriptors go here, so at most one is left and a run of two cannot be
  // found.
  device->AllocateShaderVisibleDescriptors(3);
  EXPECT_THROW(device->AllocateShaderVisibleDescriptors(2), std::runtime_error);
}

TEST_F(DX12DeviceTest, ShaderVisibleDescriptorsReturnWhenTheirSlotComesRound) {
  const uint32_t slot = device_->GetCurrentFrameIndex();
  const ShaderVisibleDescriptors first = device_->AllocateShaderVisibleDescriptors(8);
  const UINT64 heapStart = device_->GetShaderVisibleHeap()->GetGPUDescriptorHandleForHeapStart().ptr;
  // A GPU handle is the heap's start plus index times increment. With an increment of 32 bytes,
  // for instance, index 8 would lie 256 bytes in.
  EXPECT_EQ(first.gpu.ptr, heapStart + UINT64{first.first} * device_->GetShaderVisibleIncrement());
  // The release names the slot whose frame may still use the range; the range is parked under that
  // slot instead of becoming free at once.
  device_->ReleaseShaderVisibleDescriptors(first, slot);
  // Still in use by the GPU until this slot's frame is done with.
  EXPECT_NE(device_->AllocateShaderVisibleDescriptors(8).first, first.first);
  // Beginning the other slot says nothing about work done under the first one, so the range must
  // still be held back.
  EXPECT_NE(device_->BeginFrame(), slot);
  EXPECT_NE(device_->AllocateShaderVisibleDescriptors(8).first, first.first);
  // Two `BeginFrame` calls bring the original slot round again. Only now is its earlier work known
  // to be finished, and the same range is handed out.
  EXPECT_EQ(device_->BeginFrame(), slot);
  EXPECT_EQ(device_->AllocateShaderVisibleDescriptors(8).first, first.first);
}

TEST_F(DX12DeviceTest, DeferredReleasesWaitForTheirSlot) {
  ComRef<ID3D12Fence> fence;
  ASSERT_EQ(device_->GetD3DDevice()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), fence.PutVoid()),
            S_OK);
  const uint32_t slot = device_->GetCurrentFrameIndex();
  // The inner `ComRef` copies the reference, so the device gets one of its own while the test
  // keeps `fence` to count with.
  device_->DeferRelease(ComRef<IUnknown>(ComRef<ID3D12Fence>(fence)), slot);
  device_->BeginFrame();
  // `Release` returns the count that remains, so a matched `AddRef` and `Release` reads it without
  // changing it: 2 goes to 3 and back to 2.
  fence->AddRef();
  EXPECT_EQ(fence->Release(), 2u);  // ours and the device's
  // This begins the slot the release was filed under, so the device drops its reference and only
  // the test's own remains.
  device_->BeginFrame();
  fence->AddRef();
  EXPECT_EQ(fence->Release(), 1u);
}

TEST_F(DX12DeviceTest, CompletionCallbacksRunOnceTheGpuHasFinishedTheirList) {
  ComRef<ID3D12CommandAllocator> allocator;
  ComRef<ID3D12GraphicsCommandList> list;
  ComRef<ID3D12Fence> completion;
  ID3D12Device* d3d = device_->GetD3DDevice();
  ASSERT_EQ(d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IidOf<ID3D12CommandAllocator>(),
                                        allocator.PutVoid()),
            S_OK);
  ASSERT_EQ(d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                   IidOf<ID3D12GraphicsCommandList>(), list.PutVoid()),
            S_OK);
  ASSERT_EQ(list->Close(), S_OK);
  ASSERT_EQ(d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), completion.PutVoid()), S_OK);

  std::vector<int> calls;
  // The callbacks capture `calls` by reference, so it has to outlive the submission. They are
  // expected in the order given.
  device_->SubmitCommandList(list.Get(), completion.Get(), {[&] { calls.push_back(1); }, [&] { calls.push_back(2); }});
  device_->WaitIdle();
  EXPECT_TRUE(calls.empty());  // waiting never runs callbacks
  device_->ProcessCompletedSubmissions();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // A second pass must find nothing: a completed submission is removed once its callbacks have
  // run.
  device_->ProcessCompletedSubmissions();
  EXPECT_EQ(calls.size(), 2u);

  // Still pending when the device goes: dropped, never called.
  bool called = false;
  ComRef<ID3D12Fence> never;
  ASSERT_EQ(d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), never.PutVoid()), S_OK);
  // The closed list is submitted a second time, which Direct3D 12 permits because `WaitIdle` has
  // seen its first execution finish.
  device_->SubmitCommandList(list.Get(), never.Get(), {[&] { called = true; }});
  // The GPU finishes here, but without `ProcessCompletedSubmissions` the callback stays pending.
  // The wait is also needed before the allocator goes, as its memory must not be freed while the
  // GPU reads commands from it.
  device_->WaitIdle();
  list.Reset();
  allocator.Reset();
  device_.reset();
  EXPECT_FALSE(called);
}

TEST_F(DX12DeviceTest, ForeignListsAreRefused) {
  EXPECT_THROW(device_->ExecuteCommandLists(nullptr), std::invalid_argument);
  const auto other = MakeDevice(DescriptorCapacities{});
  ASSERT_NE(other, nullptr);
  const auto list = other->CreatePrimaryCommandList(0);
  // Ending the list leaves its origin as the only reason for the refusal.
  list->End();
  EXPECT_THROW(device_->ExecuteCommandLists(list.get()), std::invalid_argument);
}

TEST_F(DX12DeviceTest, DebugNamesAreKeptWithTheObject) {
  ComRef<ID3D12Fence> named;
  ComRef<ID3D12Fence> unnamed;
  ASSERT_EQ(device_->GetD3DDevice()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), named.PutVoid()),
            S_OK);
  ASSERT_EQ(device_->GetD3DDevice()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), unnamed.PutVoid()),
            S_OK);
  // The name mixes ASCII, an accented letter and a character that takes two UTF-16 units, so a
  // lossy or truncating conversion on the way in or out would show.
  const utils::mirova_ustring name(u"Fence_\u00e9\U0001F600 1");
  device_->SetObjectDebugName(named.Get(), name);
  EXPECT_EQ(device_->GetObjectDebugName(named.Get()), name);
  EXPECT_TRUE(device_->GetObjectDebugName(unnamed.Get()).empty());
}

// `ASSERT_NE` returns only from this helper, not from the test that calls it, so a null resource
// is reported once without being dereferenced and the caller carries on.
void ExpectTexture(ID3D12Resource* resource, uint32_t width, uint32_t height, DXGI_FORMAT format) {
  ASSERT_NE(resource, nullptr);
  const D3D12_RESOURCE_DESC desc = resource->GetDesc();
  EXPECT_EQ(desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
  EXPECT_EQ(desc.Width, width);
  EXPECT_EQ(desc.Height, height);
  EXPECT_EQ(desc.Format, format);
  EXPECT_EQ(desc.SampleDesc.Count, 1u);
}

TEST_F(DX12DeviceTest, SurfaceTargetsFollowTheSurfaceSizeThroughResize) {
  TestSurface surface(64, 32);
  device_->AttachSurface(&surface);
  EXPECT_EQ(device_->GetSurface(), &surface);
  for (const uint32_t i : {0u, 1u}) {
    ExpectTexture(device_->GetBackBuffer(i), 64, 32, DXGI_FORMAT_R8G8B8A8_UNORM);
  }
  ExpectTexture(device_->GetDepthBuffer(), 64, 32, DXGI_FORMAT_D32_FLOAT);
  EXPECT_EQ(device_->GetViewport().Width, 64.0f);
  EXPECT_EQ(device_->GetViewport().MaxDepth, 1.0f);
  EXPECT_EQ(device_->GetScissorRect().right, 64);

  // Waiting first ensures that no submitted work still uses the targets that `Resize` replaces.
  device_->WaitIdle();
  // The width shrinks while the height grows, so swapped or stale dimensions would be noticed.
  device_->Resize(20, 48);
  for (const uint32_t i : {0u, 1u}) {
    ExpectTexture(device_->GetBackBuffer(i), 20, 48, DXGI_FORMAT_R8G8B8A8_UNORM);
  }
  // The depth buffer is bound with the targets: it follows them.
  ExpectTexture(device_->GetDepthBuffer(), 20, 48, DXGI_FORMAT_D32_FLOAT);
  EXPECT_EQ(device_->GetScissorRect().bottom, 48);
}

TEST_F(DX12DeviceTest, SurfacesMustBeDirect3DSurfacesAndResizeNeedsOne) {
  EXPECT_THROW(device_->Resize(8, 8), std::logic_error);
  // Its size and format are ordinary, which leaves the missing Direct3D side of the type as the
  // only ground for refusal. The failed attach must not leave the surface behind.
  struct PlainSurface : render_device::IPresentableSurface {
    uint32_t GetWidth() const override { return 8; }
    uint32_t GetHeight() const override { return 8; }
    render_device::TextureFormat GetFormat() const override { return render_device::TextureFormat::RGBA8; }
  } plain;
  EXPECT_THROW(device_->AttachSurface(&plain), std::invalid_argument);
  EXPECT_EQ(device_->GetSurface(), nullptr);
}

// The last presented target, read back: cleared here by hand, under the
// device's own command lists.
TEST_F(DX12DeviceTest, ReadSurfaceGivesTheLastPresentedTarget) {
  // A row of 5 RGBA texels is 20 bytes, while Direct3D 12 pads rows in a copy buffer to multiples
  // of 256, so the odd size shows whether the padding is removed.
  TestSurface surface(5, 3);
  device_->AttachSurface(&surface);
  const uint32_t frame = device_->BeginFrame();
  ID3D12Device* d3d = device_->GetD3DDevice();
  ComRef<ID3D12CommandAllocator> allocator;
  ComRef<ID3D12GraphicsCommandList> list;
  ASSERT_EQ(d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IidOf<ID3D12CommandAllocator>(),
                                        allocator.PutVoid()),
            S_OK);
  ASSERT_EQ(d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                   IidOf<ID3D12GraphicsCommandList>(), list.PutVoid()),
            S_OK);
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Transition.pResource = device_->GetBackBuffer(frame);
  barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
  barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_COMMON;
  barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
  list->ResourceBarrier(1, &barrier);
  const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  list->ClearRenderTargetView(device_->GetBackBufferView(frame), orange, 0, nullptr);
  // Swapping the two states turns the same barrier into its reverse, returning the target to the
  // common state, which is also Direct3D's present state.
  std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
  list->ResourceBarrier(1, &barrier);
  ASSERT_EQ(list->Close(), S_OK);
  // Neither a completion fence nor callbacks are required: null and an empty list are accepted.
  device_->SubmitCommandList(list.Get(), nullptr, {});
  device_->Present();

  imageutils::ImageRep image;
  ASSERT_TRUE(device_->ReadSurface(image));
  ASSERT_EQ(image.GetWidth(), 5);
  ASSERT_EQ(image.GetHeight(), 3);
  ASSERT_EQ(image.GetPixelType(), imageutils::ImageRep::kRGBA);
  for (int32_t row = 0; row < 3; ++row) {
    const uint8_t* pixel = image.GetRow(row);
    for (int32_t column = 0; column < 5; ++column, pixel += 4) {
      // Red was cleared to 1 and blue to 0, so finding 0 in byte 0 and 255 in byte 2 proves the
      // order is blue, green, red, alpha.
      EXPECT_EQ(pixel[0], 0);  // blue first
      // 0.5 times 255 is 127.5, which may be rounded either way, hence the tolerance of 1.
      EXPECT_NEAR(pixel[1], 128, 1);
      EXPECT_EQ(pixel[2], 255);
      EXPECT_EQ(pixel[3], 255);
    }
  }
}

}  // namespace
}  // namespace mirova::dx12
