/*
 * Checks command lists against a real Direct3D 12 device in two ways: by the log of barriers a
 * list records, and by the texels that come back after it has run. Most tests create textures,
 * record on a list from NewList, finish it with Run and compare. The fixture supplies render
 * targets and a minimal root signature, so that uniform sets can be bound without any pipeline.
 * Later tests cover what outlives the recording: completion callbacks, staging buffers, allocators
 * and descriptors.
 */
#include "common/render_device/dx12/dx12_command_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/render_device/dx12/dx12_framebuffer.h"
#include "common/render_device/dx12/dx12_mappings.h"
#include "common/render_device/dx12/dx12_texture.h"
#include "common/render_device/dx12/dx12_uniform_set.h"
#include "common/render_device/dx12/tests/DX12TestDevice.h"
#include "common/utils/image/image_rep.h"

namespace mirova::dx12 {
namespace {

using render_device::TextureFormat;
using render_device::UniformBindingKind;

// The state textures are expected to have at the start of a list and to be returned to by its end,
// so the logs below begin and finish with it.
constexpr D3D12_RESOURCE_STATES kCommon = D3D12_RESOURCE_STATE_COMMON;

// Adds to the device fixture the casts to the Direct3D 12 classes and the helpers for targets and
// bindings. The small descriptor heap matters to the thousand-frame test, which takes far more
// descriptors in total than the heap holds.
class DX12CommandListTest : public DX12DeviceTest {
 protected:
  DX12CommandListTest() { capacities_.shaderVisible = 1024; }

  // A cast to a reference throws std::bad_cast on a wrong type, so a mismatch ends the test
  // instead of handing on a null pointer.
  static DX12PrimaryCommandList& Dx12(render_device::IPrimaryCommandList& list) {
    return dynamic_cast<DX12PrimaryCommandList&>(list);
  }
  static ID3D12Resource* ResourceOf(const std::unique_ptr<render_device::ITexture>& texture) {
    return dynamic_cast<DX12Texture&>(*texture).GetResource();
  }

  // Every format but Depth32F becomes a colour target. Depth targets name 1.0 as their clear
  // value, which differs from the 0.25 that ClearsReadBack clears to, so that test shows that the
  // pass's value is the one used.
  std::unique_ptr<render_device::ITexture> Target(TextureFormat format, uint32_t width, uint32_t height,
                                                  uint32_t samples = 1) {
    render_device::TextureDesc desc = TextureOf(format, width, height);
    desc.renderTarget = format != TextureFormat::Depth32F;
    desc.depthTarget = !desc.renderTarget;
    desc.sampleCount = samples;
    desc.depthClearValue = 1.0f;
    return device_->CreateTexture(desc);
  }

  // A one-binding layout's set holding the texture, with the layout's root
  // signature bound on the list (no pipeline needs a shader for that).
  std::unique_ptr<render_device::IUniformSetAllocation> BindTexture(render_device::IPrimaryCommandList& list,
                                                                    UniformBindingKind kind,
                                                                    render_device::ITexture* texture) {
    render_device::UniformLayoutDesc layout;
    layout.bindings.resize(1);
    layout.bindings[0].kind = kind;
    layouts_ = {layout};
    int32_t perDraw = -1;
    signature_ = device_->GetRootSignature(&layouts_, &perDraw);
    Dx12(list).GetCommandList()->SetGraphicsRootSignature(signature_.Get());
    auto allocation = device_->CreateUniformSetAllocation(layout, 1);
    // A null texture is accepted here and leaves the binding empty; the refusal comes later, from
    // BindUniformSet.
    allocation->GetSet(0)->SetTexture(0, texture);
    return allocation;
  }

  // Both are members because they are needed after BindTexture returns: a command list does not
  // keep its root signature alive, so the fixture holds it until the list has run. A further call
  // to BindTexture replaces them, so the earlier list has to be finished by then.
  render_device::UniformLayoutDescList layouts_;
  ComRef<ID3D12RootSignature> signature_;
};

// With nothing bound or copied there is no state to restore at the end. The completion fence is
// missing as well, because it comes with the first completion callback.
TEST_F(DX12CommandListTest, AFreshListEndedAtOnceIssuesNoBarrier) {
  const auto list = NewList();
  Run(*list);
  EXPECT_TRUE(Dx12(*list).GetBarrierLog().empty());
  EXPECT_EQ(Dx12(*list).GetCompletionFence(), nullptr);
}

TEST_F(DX12CommandListTest, AReadWriteBindingMovesItsTextureOnceAndEndMovesItBack) {
  render_device::TextureDesc desc = TextureOf(TextureFormat::RGBA8, 8, 8);
  // Direct3D 12 allows an unordered-access view only on a resource created for it, which this flag
  // asks for.
  desc.storage = true;
  const auto texture = device_->CreateTexture(desc);
  ID3D12Resource* resource = ResourceOf(texture);
  const auto list = NewList();
  const auto allocation = BindTexture(*list, UniformBindingKind::ReadWriteTexture, texture.get());
  list->BindUniformSet(allocation->GetSet(0), 0, 0);
  // The second bind finds the texture already in UNORDERED_ACCESS and must not log another
  // barrier.
  list->BindUniformSet(allocation->GetSet(0), 0, 0);
  const std::vector<BarrierRecord> once = {{resource, kCommon, D3D12_RESOURCE_STATE_UNORDERED_ACCESS}};
  EXPECT_EQ(Dx12(*list).GetBarrierLog(), once);
  Run(*list);
  // Ending the list appends the way back to COMMON, so the next list can again start from that
  // state.
  const std::vector<BarrierRecord> back = {once[0], {resource, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, kCommon}};
  EXPECT_EQ(Dx12(*list).GetBarrierLog(), back);
  EXPECT_EQ(Dx12(*list).GetResourceState(resource), kCommon);
}

TEST_F(DX12CommandListTest, AReadTextureUsedAsCopySource) {
  const auto texture = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 4, 4));
  const auto copy = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 4, 4));
  const auto list = NewList();
  const auto allocation = BindTexture(*list, UniformBindingKind::ReadOnlyTexture, texture.get());
  list->BindUniformSet(allocation->GetSet(0), 0, 0);
  list->CopyTexture(texture.get(), copy.get());
  // The second record has to start from the state the bind left behind, not from COMMON: the list
  // tracks each resource as it goes. The copy's destination was untouched until then and does
  // start from COMMON.
  const std::vector<BarrierRecord> expected = {
      {ResourceOf(texture), kCommon, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE},
      {ResourceOf(texture), D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COPY_SOURCE},
      {ResourceOf(copy), kCommon, D3D12_RESOURCE_STATE_COPY_DEST},
  };
  EXPECT_EQ(Dx12(*list).GetBarrierLog(), expected);
  Run(*list);
  // Three barriers from the recording and one return to COMMON for each of the two textures.
  EXPECT_EQ(Dx12(*list).GetBarrierLog().size(), 5u);

  // A texture binding without a texture is refused, not bound.
  const auto other = NewList();
  const auto empty = BindTexture(*other, UniformBindingKind::ReadOnlyTexture, nullptr);
  EXPECT_THROW(other->BindUniformSet(empty->GetSet(0), 0, 0), std::invalid_argument);
}

// Clears a colour and a depth target in one pass and reads both back. The odd width of 5 makes
// rows of 20 or 80 bytes, which need padding up to 256 in a read-back buffer, so a mistake in
// removing that padding would show from the second row on.
TEST_F(DX12CommandListTest, ClearsReadBack) {
  const std::array<float, 4> colour = {1.0f, 0.5f, 0.0f, 0.75f};
  for (const TextureFormat format : {TextureFormat::RGBA8, TextureFormat::RGBA32F}) {
    SCOPED_TRACE(static_cast<int>(format));
    const auto target = Target(format, 5, 3);
    const auto depth = Target(TextureFormat::Depth32F, 5, 3);
    const auto framebuffer = device_->CreateFramebuffer(1);
    framebuffer->SetColorAttachment(0, target.get());
    framebuffer->SetDepthAttachment(depth.get());
    render_device::RenderPassDesc pass;
    pass.framebuffer = framebuffer.get();
    pass.colorAttachments[0].clear = true;
    pass.colorAttachments[0].clearColor = colour;
    pass.clearDepth = true;
    pass.depthClearValue = 0.25f;
    pass.viewport = {0, 0, 5, 3};
    pass.scissor = {0, 0, 5, 3};
    pass.maxDepth = 1.0f;
    const auto list = NewList();
    list->BeginRenderPass(pass);
    list->EndRenderPass();
    Run(*list);

    const uint32_t texel = BytesPerTexel(format);
    const std::vector<uint8_t> texels = ReadBack(*target, size_t{texel} * 15);
    for (size_t i = 0; i < 15; ++i) {
      if (format == TextureFormat::RGBA8) {
        EXPECT_EQ(texels[i * 4], 255);
        // 0.5 * 255 is 127.5, which may round either way, and 0.75 * 255 is 191.25; hence the
        // tolerance of 1. The float format has to return the exact values.
        EXPECT_NEAR(texels[i * 4 + 1], 128, 1);
        EXPECT_EQ(texels[i * 4 + 2], 0);
        EXPECT_NEAR(texels[i * 4 + 3], 191, 1);
      } else {
        float values[4];
        std::memcpy(values, &texels[i * 16], 16);
        EXPECT_EQ(std::vector<float>(values, values + 4), std::vector<float>(colour.begin(), colour.end()));
      }
    }
    const std::vector<uint8_t> depths = ReadBack(*depth, 4 * 15);
    float first = 0;
    std::memcpy(&first, depths.data(), 4);
    EXPECT_EQ(first, 0.25f);
  }
}

// The pass asks for a clear of attachment 0 alone. The pattern uploaded to attachment 1 has to
// survive being moved to RENDER_TARGET and back, which reading it afterwards proves.
TEST_F(DX12CommandListTest, ASecondAttachmentWithoutClearKeepsItsTexels) {
  const auto first = Target(TextureFormat::RGBA8, 4, 4);
  const auto second = Target(TextureFormat::RGBA8, 4, 4);
  const auto depth = Target(TextureFormat::Depth32F, 4, 4);
  const std::vector<uint8_t> kept = PatternOf(64, 3);
  second->Upload(kept.data(), 0);
  const auto framebuffer = device_->CreateFramebuffer(2);
  framebuffer->SetColorAttachment(0, first.get());
  framebuffer->SetColorAttachment(1, second.get());
  framebuffer->SetDepthAttachment(depth.get());
  render_device::RenderPassDesc pass;
  pass.framebuffer = framebuffer.get();
  pass.colorAttachments[0].clear = true;
  pass.colorAttachments[0].clearColor = {0.0f, 1.0f, 0.0f, 1.0f};
  pass.viewport = {0, 0, 4, 4};
  pass.scissor = {0, 0, 4, 4};
  pass.maxDepth = 1.0f;
  const auto list = NewList();
  list->BeginRenderPass(pass);
  // Taken between the begin and the end of the pass, so that the comparison below isolates what
  // EndRenderPass itself records.
  const size_t barriers = Dx12(*list).GetBarrierLog().size();
  list->EndRenderPass();  // no resolve target: nothing recorded
  EXPECT_EQ(Dx12(*list).GetBarrierLog().size(), barriers);
  const std::vector<BarrierRecord> expected = {
      {ResourceOf(first), kCommon, D3D12_RESOURCE_STATE_RENDER_TARGET},
      {ResourceOf(second), kCommon, D3D12_RESOURCE_STATE_RENDER_TARGET},
      {ResourceOf(depth), kCommon, D3D12_RESOURCE_STATE_DEPTH_WRITE},
  };
  EXPECT_EQ(Dx12(*list).GetBarrierLog(), expected);
  Run(*list);
  EXPECT_EQ(ReadBack(*second, 64), kept);
  const std::vector<uint8_t> cleared = ReadBack(*first, 64);
  EXPECT_EQ(cleared[0], 0);
  EXPECT_EQ(cleared[1], 255);

  // A framebuffer with an unset colour attachment is refused.
  framebuffer->SetColorAttachment(1, nullptr);
  const auto refused = NewList();
  // The pass description still points at the same framebuffer, so it sees the attachment that was
  // just removed.
  EXPECT_THROW(refused->BeginRenderPass(pass), std::invalid_argument);
}

TEST_F(DX12CommandListTest, AMultisampledClearResolvesIntoASingleSampleTexture) {
  // The colour and depth targets both have 4 samples, as attachments used together must match; the
  // resolve target has one.
  const auto multisampled = Target(TextureFormat::RGBA8, 8, 4, 4);
  const auto resolved = Target(TextureFormat::RGBA8, 8, 4);
  const auto depth = Target(TextureFormat::Depth32F, 8, 4, 4);
  const auto framebuffer = device_->CreateFramebuffer(1);
  framebuffer->SetColorAttachment(0, multisampled.get());
  framebuffer->SetDepthAttachment(depth.get());
  render_device::RenderPassDesc pass;
  pass.framebuffer = framebuffer.get();
  pass.colorAttachments[0].clear = true;
  pass.colorAttachments[0].clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
  pass.colorAttachments[0].resolveTarget = resolved.get();
  pass.clearDepth = true;
  pass.depthClearValue = 1.0f;
  pass.viewport = {0, 0, 8, 4};
  pass.scissor = {0, 0, 8, 4};
  pass.maxDepth = 1.0f;
  const auto list = NewList();
  list->BeginRenderPass(pass);
  list->EndRenderPass();
  const std::vector<BarrierRecord>& log = Dx12(*list).GetBarrierLog();
  // The first two barriers move the colour and depth targets into their writing states; the other
  // two prepare the resolve. This is checked before Run, whose End adds the returns to COMMON to
  // the same log.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], (BarrierRecord{ResourceOf(multisampled), D3D12_RESOURCE_STATE_RENDER_TARGET,
                                   D3D12_RESOURCE_STATE_RESOLVE_SOURCE}));
  EXPECT_EQ(log[3], (BarrierRecord{ResourceOf(resolved), kCommon, D3D12_RESOURCE_STATE_RESOLVE_DEST}));
  Run(*list);
  const std::vector<uint8_t> texels = ReadBack(*resolved, 8 * 4 * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    EXPECT_EQ(texels[i], 0);
    EXPECT_EQ(texels[i + 2], 255);
    EXPECT_EQ(texels[i + 3], 255);
  }
}

TEST_F(DX12CommandListTest, TheSurfaceIsClearedWholeAndCopiedTo) {
  const auto early = NewList();
  // A pass without a framebuffer draws to the surface, so until one is attached both this and the
  // copy to the surface are errors of order, reported as std::logic_error.
  EXPECT_THROW(early->BeginRenderPass({}), std::logic_error);
  const auto unattached = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 2, 2));
  EXPECT_THROW(early->CopyTextureToSurface(unattached.get()), std::logic_error);

  TestSurface surface(6, 4);
  device_->AttachSurface(&surface);
  uint32_t frame = device_->BeginFrame();
  auto list = device_->CreatePrimaryCommandList(frame);
  render_device::RenderPassDesc pass;
  pass.colorAttachments[0].clear = true;
  pass.colorAttachments[0].clearColor = {1.0f, 0.0f, 0.0f, 1.0f};
  pass.viewport = {1, 1, 1, 1};  // the surface pass uses the whole surface
  list->BeginRenderPass(pass);
  list->EndRenderPass();
  Run(*list);
  // End left the surface target in COMMON, where presentation wants it.
  EXPECT_EQ(Dx12(*list).GetBarrierLog().back(),
            (BarrierRecord{device_->GetBackBuffer(frame), D3D12_RESOURCE_STATE_RENDER_TARGET, kCommon}));
  device_->Present();
  imageutils::ImageRep image;
  ASSERT_TRUE(device_->ReadSurface(image));
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 6; ++column) {
      const uint8_t* pixel = image.GetRow(row) + column * 4;
      EXPECT_EQ(pixel[2], 255);  // red, stored blue first
      EXPECT_EQ(pixel[0], 0);
    }
  }

  // A larger texture copied to the surface fills it from its corner.
  const auto texture = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 8, 8));
  const std::vector<uint8_t> pattern = PatternOf(8 * 8 * 4, 5);
  texture->Upload(pattern.data(), 0);
  frame = device_->BeginFrame();
  list = device_->CreatePrimaryCommandList(frame);
  list->CopyTextureToSurface(texture.get());
  Run(*list);
  device_->Present();
  ASSERT_TRUE(device_->ReadSurface(image));
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 6; ++column) {
      const uint8_t* pixel = image.GetRow(row) + column * 4;
      const uint8_t* expected = &pattern[(row * 8 + column) * 4];
      EXPECT_EQ(pixel[2], expected[0]);
      EXPECT_EQ(pixel[1], expected[1]);
      EXPECT_EQ(pixel[0], expected[2]);
    }
  }
}

// The source is narrower but taller than the destination, so neither size alone gives the right
// extent: the copy must cover 800 by 512. Columns from 800 on have to keep the destination's own
// pattern, and the source's last 88 rows are dropped.
TEST_F(DX12CommandListTest, CopiesTakeTheOverlap) {
  const auto source = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 800, 600));
  const auto destination = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 1024, 512));
  const std::vector<uint8_t> copied = PatternOf(800 * 600 * 4, 1);
  const std::vector<uint8_t> before = PatternOf(1024 * 512 * 4, 2);
  source->Upload(copied.data(), 0);
  destination->Upload(before.data(), 0);
  const auto list = NewList();
  list->CopyTexture(source.get(), destination.get());
  Run(*list);
  const std::vector<uint8_t> after = ReadBack(*destination, before.size());
  // Counting mismatches gives one failure with a total instead of up to half a million separate
  // messages.
  size_t wrong = 0;
  for (size_t row = 0; row < 512; ++row) {
    for (size_t column = 0; column < 1024; ++column) {
      const uint8_t* expected = column < 800 ? &copied[(row * 800 + column) * 4] : &before[(row * 1024 + column) * 4];
      wrong += std::memcmp(&after[(row * 1024 + column) * 4], expected, 4) != 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Callbacks wait until a later submission after their list has finished; finishing alone does not
// trigger them. They are then used up, so submitting the same list again finds none.
TEST_F(DX12CommandListTest, CompletionCallbacksRunOnceAfterTheirListFinished) {
  int calls = 0;
  const auto list = NewList();
  Dx12(*list).AddCompletionCallback([&] { ++calls; });
  // Adding the callback is what gave the list a fence; a list without callbacks has none.
  ASSERT_NE(Dx12(*list).GetCompletionFence(), nullptr);
  Run(*list);
  device_->BeginFrame();
  EXPECT_EQ(calls, 0);  // neither waiting nor a frame runs them
  const auto next = NewList();
  Run(*next);
  EXPECT_EQ(calls, 1);
  // Submitting the same list again does not run them a second time.
  device_->ExecuteCommandLists(list.get());
  device_->WaitIdle();
  Run(*NewList());
  EXPECT_EQ(calls, 1);

  const auto reused = NewList();
  Dx12(*reused).AddCompletionCallback([&] { ++calls; });
  reused->End();
  // The list is reset without having been submitted, which discards the callback and the fence
  // together. It can then be ended and run like a new one.
  reused->Reset();
  EXPECT_EQ(Dx12(*reused).GetCompletionFence(), nullptr);
  EXPECT_TRUE(Dx12(*reused).GetCompletionCallbacks().empty());
  Run(*reused);
}

TEST_F(DX12CommandListTest, UploadsGoFirstAndKeepTheirStagingBuffers) {
  const auto texture = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 16, 16));
  const std::vector<uint8_t> first = PatternOf(1024, 1);
  const std::vector<uint8_t> second = PatternOf(1024, 2);
  // Two uploads before either is copied: both staging buffers must live
  // until the GPU has copied from them (the validation layers see a freed one).
  texture->Upload(first.data(), 0);
  texture->Upload(second.data(), 0);
  DX12PrimaryCommandList* upload = device_->GetUploadCommandList();
  // One callback per upload, each holding its own staging buffer. The copies run in the order they
  // were recorded, so the second pattern is the one that remains.
  EXPECT_EQ(upload->GetCompletionCallbacks().size(), 2u);
  EXPECT_EQ(ReadBack(*texture, 1024), second);

  // A texture dropped right after its upload: the upload list keeps it.
  auto dropped = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 16, 16));
  dropped->Upload(first.data(), 0);
  dropped.reset();
  // The first run submits the pending upload and the second gives its callbacks an occasion to
  // run. There is no expectation here; a texture freed too early would be reported by the
  // validation layers.
  Run(*NewList());
  Run(*NewList());
}

// Follows an allocator's lifetime through its COM reference count. Dropping the list must not free
// the allocator at once, since the GPU may still use its memory; the reference is held until the
// second BeginFrame reaches the same frame slot again.
TEST_F(DX12CommandListTest, AllocatorsGoWhenTheirFrameSlotComesRound) {
  auto list = NewList();
  Run(*list);
  ID3D12CommandAllocator* allocator = Dx12(*list).GetAllocator();
  allocator->AddRef();
  list.reset();
  device_->BeginFrame();
  // Release returns the count that remains, so this pair reads the count without changing it.
  allocator->AddRef();
  EXPECT_GE(allocator->Release(), 2u);  // ours and the deferred release
  device_->BeginFrame();
  EXPECT_EQ(allocator->Release(), 0u);  // ours was the last
}

// Creates and drops sets, uploads and lists every frame to show that their resources are reused.
// The texture bindings of two sets alone take 2000 descriptors over the run, against a heap of
// 1024, so the allocations would fail if descriptors were not given back.
TEST_F(DX12CommandListTest, AThousandFramesStayBounded) {
  render_device::UniformLayoutDesc layout;
  layout.bindings.resize(2);
  layout.bindings[0].size = 64;
  layout.bindings[1].kind = UniformBindingKind::ReadOnlyTexture;
  const auto texture = device_->CreateTexture(TextureOf(TextureFormat::R8, 4, 4));
  const std::vector<uint8_t> texels = PatternOf(16, 0);
  for (int frame = 0; frame < 1000; ++frame) {
    const uint32_t slot = device_->BeginFrame();
    const auto sets = device_->CreateUniformSetAllocation(layout, 2);
    sets->GetSet(0)->SetTexture(1, texture.get());
    texture->Upload(texels.data(), 0);
    const auto list = device_->CreatePrimaryCommandList(slot);
    list->End();
    device_->ExecuteCommandLists(list.get());
    device_->Present();
  }
  device_->WaitIdle();
  // Two frames' sets at most are waiting for their slot.
  EXPECT_LT(device_->AllocateShaderVisibleDescriptors(1).first, 16u);
}

}  // namespace
}  // namespace mirova::dx12
