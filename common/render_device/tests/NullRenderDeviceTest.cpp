/*
 * Pins down what a render device without a graphics API behind it must still do: hand out usable
 * objects, keep the descriptions, names and bindings it is given, and accept a recorded frame
 * without effect. The tests build their own device on the stack, so no state passes from one to
 * the next. Objects come from the device's Create calls, fed by description structs, and are then
 * checked through their getters. The last test goes through a frame in order: BeginFrame, a
 * secondary list, a primary list that executes it, ExecuteCommandLists, Present, WaitIdle.
 */
#include "common/render_device/null/null_render_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mirova::render_device {
namespace {

TEST(NullRenderDeviceTest, FrameIndexTurnsOverTheFramesInFlight) {
  struct Case {
    uint32_t framesInFlight;
    uint32_t effectiveFrames;
    // One expected BeginFrame result per frame to run, so the list's length also sets the number
    // of frames. {0, 1, 2, 0} with three in flight runs four frames, the last of them showing the
    // wrap back to 0.
    std::vector<uint32_t> beginFrames;
  };
  // Zero frames would make Present divide by zero: the device keeps one.
  const Case cases[] = {{1, 1, {0, 0, 0}}, {2, 2, {0, 1, 0}}, {3, 3, {0, 1, 2, 0}}, {0, 1, {0, 0}}};
  for (const Case& c : cases) {
    NullRenderDevice device(c.framesInFlight);
    EXPECT_EQ(device.GetFramesInFlight(), c.effectiveFrames);
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < c.beginFrames.size(); ++i) {
      seen.push_back(device.BeginFrame());
      // Asked between BeginFrame and Present, while the frame is open: the getter has to name the
      // same index BeginFrame just returned.
      EXPECT_EQ(device.GetCurrentFrameIndex(), seen.back());
      device.Present();
    }
    EXPECT_EQ(seen, c.beginFrames) << c.framesInFlight;
  }
}

TEST(NullRenderDeviceTest, IdentityInitializeAndSurface) {
  NullRenderDevice device(1);
  EXPECT_EQ(device.GetType(), RenderDeviceType::Null);
  EXPECT_EQ(device.GetVersion(), 1);
  DeviceCapabilities everything;
  everything.uniformBuffers = everything.storageBuffers = everything.reserved2 = everything.tessellationShaders =
      everything.computeShaders = everything.secondaryCommandLists = everything.uniformValues =
          everything.persistentUniformBindings = true;
  // Requests every capability at once. The null device neither refuses them nor copies them into
  // what it reports, which is still the default set afterwards; the OpenGL device throws for a
  // requirement it cannot meet.
  EXPECT_NO_THROW(device.Initialize(everything, everything));
  EXPECT_EQ(*device.GetCapabilities(), DeviceCapabilities{});

  struct Surface : IPresentableSurface {
    uint32_t GetWidth() const override { return 640; }
    uint32_t GetHeight() const override { return 480; }
    TextureFormat GetFormat() const override { return TextureFormat::RGBA8; }
  } surface;
  EXPECT_EQ(device.GetSurface(), nullptr);
  device.AttachSurface(&surface);
  EXPECT_EQ(device.GetSurface(), &surface);
}

TEST(NullRenderDeviceTest, VertexBufferIsZeroFilledWhateverTheDescriptionCarries) {
  NullRenderDevice device(1);
  // Non-zero patterns, so that a device that did copy the data would be caught by the zero checks
  // below.
  const std::vector<uint8_t> vertices(36, 0xAB);
  const std::vector<uint8_t> indices(12, 0xCD);
  VertexBufferDesc desc;
  desc.vertexData = vertices.data();
  desc.vertexStride = 12;
  desc.vertexCount = 3;
  desc.indexData = indices.data();
  desc.indexCount = 6;
  desc.indexSize = 2;
  const auto buffer = device.CreateVertexBuffer(desc);
  // These sizes are asserted rather than expected because the scans below read 36 and 12 bytes
  // through raw pointers. They follow from the description: stride 12 × 3 vertices, and 6 indices
  // × 2 bytes.
  ASSERT_EQ(buffer->GetVertexDataSize(), 36u);
  ASSERT_EQ(buffer->GetIndexDataSize(), 12u);
  const auto* vertexBytes = static_cast<const uint8_t*>(buffer->MapVertexData());
  const auto* indexBytes = static_cast<const uint8_t*>(buffer->MapIndexData());
  EXPECT_TRUE(std::all_of(vertexBytes, vertexBytes + 36, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(indexBytes, indexBytes + 12, [](uint8_t b) { return b == 0; }));
  buffer->UnmapVertexData();
  buffer->UnmapIndexData();

  EXPECT_TRUE(buffer->GetName().empty());
  buffer->SetName(u"faces_VertexBuffer");
  EXPECT_EQ(buffer->GetName(), utils::mirova_ustring(u"faces_VertexBuffer"));

  // A default description has no bytes to hold, and mapping such a buffer gives null instead of a
  // pointer that must not be read.
  const auto empty = device.CreateVertexBuffer(VertexBufferDesc{});
  EXPECT_EQ(empty->MapVertexData(), nullptr);
  EXPECT_EQ(empty->MapIndexData(), nullptr);
}

TEST(NullRenderDeviceTest, UniformSetEntriesFollowTheBindingKinds) {
  NullRenderDevice device(1);
  UniformLayoutDesc layout;
  layout.name = "style";
  // The getters below take the position in this list, counted over all kinds: the sampler is 0,
  // the buffer 1, the texture 2. The buffer's leading 64 is its size in bytes.
  layout.bindings = {{0, UniformBindingKind::Sampler, 1, {}},
                     {64, UniformBindingKind::UniformBuffer, 0, {{"color", UniformFieldType::Vec4}}},
                     {0, UniformBindingKind::ReadOnlyTexture, 0, {}}};
  const auto allocation = device.CreateUniformSetAllocation(layout, 2);
  ASSERT_EQ(allocation->GetCount(), 2u);
  IUniformSet* first = allocation->GetSet(0);
  IUniformSet* second = allocation->GetSet(1);
  ASSERT_NE(first, second);
  EXPECT_EQ(first->GetLayout(), layout);

  ITextureSampler* sampler = first->GetSampler(0);
  ASSERT_NE(sampler, nullptr);
  // A new sampler has nothing bound: no texture, and the value 0.
  EXPECT_EQ(sampler->GetBinding().texture, nullptr);
  EXPECT_EQ(sampler->GetBinding().value, 0);

  IUniformBuffer* buffer = first->GetUniformBuffer(1);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->GetSize(), 64u);
  const auto* bytes = static_cast<uint8_t*>(buffer->Map());
  EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](uint8_t b) { return b == 0; }));
  buffer->Unmap();
  // Sets of one allocation own separate buffers, so writing through one cannot change another.
  EXPECT_NE(second->GetUniformBuffer(1), buffer);

  EXPECT_EQ(first->GetTexture(2), nullptr);
  // Asked with the index of another kind's binding, a set hands out nothing
  // rather than the wrong type.
  EXPECT_EQ(first->GetUniformBuffer(0), nullptr);
  EXPECT_EQ(first->GetSampler(1), nullptr);
  EXPECT_EQ(first->GetTexture(1), nullptr);
  // Index 3 is one past the last of the three bindings and gives null too, not a read beyond the
  // list.
  EXPECT_EQ(first->GetSampler(3), nullptr);

  // The name is the allocation's; the sets keep their layout.
  allocation->SetName(u"styles");
  EXPECT_EQ(allocation->GetName(), utils::mirova_ustring(u"styles"));
  EXPECT_EQ(device.CreateUniformSetAllocation(layout, 0)->GetCount(), 0u);
}

TEST(NullRenderDeviceTest, UniformBufferAndSamplerKeepWhatTheyAreGiven) {
  NullRenderDevice device(1);
  UniformLayoutDesc layout;
  layout.bindings = {{8, UniformBindingKind::UniformBuffer, 0, {}}, {0, UniformBindingKind::Sampler, 0, {}}};
  const auto allocation = device.CreateUniformSetAllocation(layout, 1);
  IUniformSet* set = allocation->GetSet(0);
  IUniformBuffer* buffer = set->GetUniformBuffer(0);
  // Fills the old 8 bytes with ones, so that after growing to 12 the kept bytes and the added ones
  // can be told apart.
  std::memset(buffer->Map(), 0xFF, 8);
  buffer->SetSize(12);
  // Mapped again after SetSize: a pointer taken before a resize must not be relied on, as the
  // storage may have moved.
  const auto* bytes = static_cast<uint8_t*>(buffer->Map());
  EXPECT_EQ(bytes[7], 0xFF);
  EXPECT_EQ(bytes[8], 0);  // added bytes are zero
  EXPECT_EQ(bytes[11], 0);
  // Needs more than 32 bits, so a narrower field would lose the top digits.
  buffer->SetUserValue(0x1234567890ull);
  EXPECT_EQ(buffer->GetUserValue(), 0x1234567890ull);
  buffer->SetSize(0);
  EXPECT_EQ(buffer->Map(), nullptr);

  TextureDesc textureDesc;
  textureDesc.format = TextureFormat::RGBA32F;
  textureDesc.width = 4;
  textureDesc.height = 2;
  textureDesc.name = u"color";
  const auto texture = device.CreateTexture(textureDesc);
  EXPECT_EQ(texture->GetDesc().width, 4u);
  EXPECT_EQ(texture->GetDesc().name, utils::mirova_ustring(u"color"));
  // The description is kept but no texels are: the same 4x2 RGBA32F texture holds 128 bytes on the
  // OpenGL device. With no data, Readback leaves the caller's memory as it was.
  EXPECT_EQ(texture->GetDataSize(), 0u);
  uint8_t untouched[4] = {1, 2, 3, 4};
  texture->Readback(untouched);
  EXPECT_EQ(untouched[0], 1);

  set->GetSampler(1)->SetBinding({texture.get(), 7});
  EXPECT_EQ(set->GetSampler(1)->GetBinding().texture, texture.get());
  EXPECT_EQ(set->GetSampler(1)->GetBinding().value, 7);
  set->SetTexture(1, texture.get());  // the null set keeps no textures
  EXPECT_EQ(set->GetTexture(1), nullptr);
}

TEST(NullRenderDeviceTest, FramebuffersPipelinesAndCommandLists) {
  NullRenderDevice device(1);
  const auto none = device.CreateFramebuffer(0);
  EXPECT_EQ(none->GetColorAttachmentCount(), 0u);
  const auto framebuffer = device.CreateFramebuffer(3);
  ASSERT_EQ(framebuffer->GetColorAttachmentCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(framebuffer->GetColorAttachment(i), nullptr);
  EXPECT_EQ(framebuffer->GetDepthAttachment(), nullptr);
  const auto color = device.CreateTexture(TextureDesc{});
  const auto depth = device.CreateTexture(TextureDesc{});
  framebuffer->SetColorAttachment(2, color.get());
  framebuffer->SetDepthAttachment(depth.get());
  EXPECT_EQ(framebuffer->GetColorAttachment(2), color.get());
  // Setting slot 2 must not spill into its neighbour, which is still null.
  EXPECT_EQ(framebuffer->GetColorAttachment(1), nullptr);
  EXPECT_EQ(framebuffer->GetDepthAttachment(), depth.get());

  const auto library = device.CreateShaderLibrary(ShaderLibraryDesc{});
  const auto program = library->CreateProgram(ShaderProgramDesc{});
  ASSERT_NE(program, nullptr);
  const UniformLayoutDescList layouts(2);
  GraphicsPipelineDesc graphicsDesc;
  graphicsDesc.program = program.get();
  graphicsDesc.uniformLayouts = &layouts;
  graphicsDesc.cullMode = CullMode::None;
  graphicsDesc.colorAttachmentCount = 1;
  graphicsDesc.colorFormats[0] = TextureFormat::RGBA8;
  graphicsDesc.name = u"faces_GraphicsPipeline";
  const auto graphics = device.CreateGraphicsPipeline(graphicsDesc);
  // Changing the description afterwards shows that the pipeline took its own copy of the name. The
  // layouts differ: the pipeline hands back the address of this very list, so the list has to
  // outlive its use through the pipeline.
  graphicsDesc.name = u"changed after creation";
  EXPECT_EQ(graphics->GetName(), utils::mirova_ustring(u"faces_GraphicsPipeline"));
  EXPECT_EQ(graphics->GetDesc().uniformLayouts, &layouts);
  EXPECT_EQ(graphics->GetDesc().cullMode, CullMode::None);
  EXPECT_EQ(graphics->GetDesc().colorFormats[0], TextureFormat::RGBA8);
  ComputePipelineDesc computeDesc;
  computeDesc.name = u"blur_ComputePipeline";
  const auto compute = device.CreateComputePipeline(computeDesc);
  EXPECT_EQ(compute->GetName(), utils::mirova_ustring(u"blur_ComputePipeline"));

  // A frame recorded the way the renderer records one runs without effect.
  const uint32_t frame = device.BeginFrame();
  const auto secondary = device.CreateSecondaryCommandList(graphics.get(), frame);
  secondary->Draw(3, 0, 1);
  secondary->End();
  // The same call also accepts a compute pipeline.
  ASSERT_NE(device.CreateSecondaryCommandList(compute.get(), frame), nullptr);
  const auto primary = device.CreatePrimaryCommandList(frame);
  primary->SetName(u"main PrimaryCommandList");
  RenderPassDesc pass;
  pass.framebuffer = framebuffer.get();
  primary->BeginRenderPass(pass);
  primary->ExecuteSecondary(secondary.get());
  primary->EndRenderPass();
  primary->CopyTextureToSurface(color.get());
  primary->End();
  // No result is checked from here on; the test passes as long as no call throws or crashes.
  device.ExecuteCommandLists(primary.get());
  device.Present();
  device.WaitIdle();
}

}  // namespace
}  // namespace mirova::render_device
