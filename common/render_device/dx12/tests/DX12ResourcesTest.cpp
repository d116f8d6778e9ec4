/*
 * Checks how the general render descriptions turn into Direct3D 12 values and objects, from format
 * tables and pipeline state to textures, uniform sets, vertex buffers and framebuffers. The
 * mapping, pipeline state and shader blob tests need no device; the rest run on
 * `DX12ResourceTest`. Content is verified by a full round trip: a known pattern is uploaded,
 * copied by the GPU into memory the CPU can read, and compared after the GPU is idle. Descriptor
 * placement is verified by arithmetic on handles instead, without drawing anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/render_device/dx12/d3d12_helpers.h"
#include "common/render_device/dx12/dx12_command_list.h"
#include "common/render_device/dx12/dx12_framebuffer.h"
#include "common/render_device/dx12/dx12_mappings.h"
#include "common/render_device/dx12/dx12_pipeline.h"
#include "common/render_device/dx12/dx12_shader_library.h"
#include "common/render_device/dx12/dx12_shader_program.h"
#include "common/render_device/dx12/dx12_texture.h"
#include "common/render_device/dx12/dx12_uniform_set.h"
#include "common/render_device/dx12/dx12_vertex_buffer.h"
#include "common/render_device/dx12/tests/DX12TestDevice.h"

namespace mirova::dx12 {
namespace {

using render_device::BlendFactor;
using render_device::TextureFormat;
using render_device::UniformBindingDesc;
using render_device::UniformBindingKind;
using render_device::UniformLayoutDesc;

TEST(DX12MappingsTest, TextureFormats) {
  struct Case {
    TextureFormat format;
    DXGI_FORMAT dxgi;
    uint32_t bytes;
    // The format a shader reads the texture through. It differs from the resource format for depth
    // only, because Direct3D does not allow a shader resource view of `D32_FLOAT`; the same 32
    // bits are read as `R32_FLOAT`.
    DXGI_FORMAT view;
  };
  const Case cases[] = {
      {TextureFormat::R8, DXGI_FORMAT_R8_UNORM, 1, DXGI_FORMAT_R8_UNORM},
      {TextureFormat::RG8, DXGI_FORMAT_R8G8_UNORM, 2, DXGI_FORMAT_R8G8_UNORM},
      {TextureFormat::RGBA8, DXGI_FORMAT_R8G8B8A8_UNORM, 4, DXGI_FORMAT_R8G8B8A8_UNORM},
      {TextureFormat::BGRA8, DXGI_FORMAT_B8G8R8A8_UNORM, 4, DXGI_FORMAT_B8G8R8A8_UNORM},
      {TextureFormat::RGBA32F, DXGI_FORMAT_R32G32B32A32_FLOAT, 16, DXGI_FORMAT_R32G32B32A32_FLOAT},
      {TextureFormat::Depth32F, DXGI_FORMAT_D32_FLOAT, 4, DXGI_FORMAT_R32_FLOAT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToDxgiFormat(c.format), c.dxgi);
    EXPECT_EQ(BytesPerTexel(c.format), c.bytes);
    EXPECT_EQ(ShaderResourceViewFormat(c.format), c.view);
  }
  // The message matters as well as the type, and `EXPECT_THROW` cannot look at it, so the
  // exception is caught by hand. `ADD_FAILURE` covers the case where nothing is thrown.
  try {
    ToDxgiFormat(static_cast<TextureFormat>(6));
    ADD_FAILURE() << "format 6 was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid Texture Format");
  }
}

// Unlike texture formats, unknown values here never throw. Blend and cull fall back to a working
// default, while topology, semantic and attribute format give an undefined or empty result that
// the caller can recognize.
TEST(DX12MappingsTest, FixedFunctionValues) {
  EXPECT_EQ(ToBlend(BlendFactor::Zero), D3D12_BLEND_ZERO);
  EXPECT_EQ(ToBlend(BlendFactor::One), D3D12_BLEND_ONE);
  EXPECT_EQ(ToBlend(static_cast<BlendFactor>(3)), D3D12_BLEND_ONE);
  EXPECT_EQ(ToBlend(BlendFactor::SrcAlpha), D3D12_BLEND_SRC_ALPHA);
  EXPECT_EQ(ToBlend(BlendFactor::OneMinusSrcAlpha), D3D12_BLEND_INV_SRC_ALPHA);
  EXPECT_EQ(ToCullMode(render_device::CullMode::Front), D3D12_CULL_MODE_FRONT);
  EXPECT_EQ(ToCullMode(render_device::CullMode::None), D3D12_CULL_MODE_NONE);
  EXPECT_EQ(ToCullMode(static_cast<render_device::CullMode>(9)), D3D12_CULL_MODE_BACK);
  EXPECT_EQ(ToPrimitiveTopology(render_device::PrimitiveTopology::TriangleStrip), D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  EXPECT_EQ(ToPrimitiveTopologyType(render_device::PrimitiveTopology::LineList), D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
  EXPECT_EQ(ToPrimitiveTopology(static_cast<render_device::PrimitiveTopology>(3)), D3D_PRIMITIVE_TOPOLOGY_UNDEFINED);
  EXPECT_EQ(ToPrimitiveTopologyType(static_cast<render_device::PrimitiveTopology>(3)),
            D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED);
  EXPECT_STREQ(SemanticName(render_device::VertexSemantic::Texcoord), "TEXCOORD");
  EXPECT_STREQ(SemanticName(static_cast<render_device::VertexSemantic>(7)), "");
  // The argument is a size in bytes: 8 bytes are two 32-bit floats, while 6 is no whole number of
  // them and gives the unknown format.
  EXPECT_EQ(AttributeFormat(8), DXGI_FORMAT_R32G32_FLOAT);
  EXPECT_EQ(AttributeFormat(6), DXGI_FORMAT_UNKNOWN);
}

TEST(DX12PipelineStateTest, DefaultsAndTheDescriptionsTargets) {
  render_device::GraphicsPipelineDesc desc;
  desc.colorAttachmentCount = 2;
  desc.colorFormats[0] = TextureFormat::RGBA32F;
  desc.colorFormats[1] = TextureFormat::R8;
  desc.depthCompare = 7;  // not read
  desc.sampleCount = 4;
  desc.depthBiasEnable = true;
  // Direct3D 12 takes the constant bias as an integer. The fraction is cut off, not rounded, so
  // 2.9 becomes 2; the slope bias stays a float and keeps its 1.5.
  desc.depthBiasConstant = 2.9f;
  desc.depthBiasSlope = 1.5f;
  // An input layout only points to its elements, so their storage has to live for as long as the
  // state is read; the test therefore owns the vector.
  std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
  const D3D12_GRAPHICS_PIPELINE_STATE_DESC state = GraphicsPipelineStateOf(desc, nullptr, elements);

  // The description names no vertex attributes, so the default layout applies: three elements of
  // three floats at offsets 0, 12 and 24, which makes 36 bytes a vertex.
  ASSERT_EQ(state.InputLayout.NumElements, 3u);
  const char* names[] = {"NORMAL", "TEXCOORD", "POSITION"};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(state.InputLayout.pInputElementDescs[i].SemanticName, names[i]);
    EXPECT_EQ(state.InputLayout.pInputElementDescs[i].AlignedByteOffset, 12 * i);
    EXPECT_EQ(state.InputLayout.pInputElementDescs[i].Format, DXGI_FORMAT_R32G32B32_FLOAT);
  }
  // The first target keeps its own format.
  EXPECT_EQ(state.NumRenderTargets, 2u);
  EXPECT_EQ(state.RTVFormats[0], DXGI_FORMAT_R32G32B32A32_FLOAT);
  EXPECT_EQ(state.RTVFormats[1], DXGI_FORMAT_R8_UNORM);
  // Entries past the attachment count stay unknown, whatever the description holds there.
  EXPECT_EQ(state.RTVFormats[2], DXGI_FORMAT_UNKNOWN);
  EXPECT_EQ(state.DSVFormat, DXGI_FORMAT_D32_FLOAT);
  EXPECT_EQ(state.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_LESS);
  EXPECT_EQ(state.SampleDesc.Count, 4u);
  EXPECT_EQ(state.SampleDesc.Quality, kStandardMultisamplePattern);
  EXPECT_EQ(state.RasterizerState.DepthBias, 2);
  EXPECT_EQ(state.RasterizerState.SlopeScaledDepthBias, 1.5f);
  EXPECT_EQ(state.RasterizerState.DepthClipEnable, TRUE);
  // Every sample bit has to be set. A mask left at zero, as in a cleared structure, would discard
  // all samples and draw nothing.
  EXPECT_EQ(state.SampleMask, 0xFFFFFFFFu);

  // Given attributes replace the default layout altogether. This one is at offset 24 and 8 bytes
  // long, so a single two-float element is expected.
  desc.vertexAttributes = {{24, 8, render_device::VertexSemantic::Texcoord}};
  desc.colorFormats[1] = static_cast<TextureFormat>(6);
  EXPECT_THROW(GraphicsPipelineStateOf(desc, nullptr, elements), std::runtime_error);
  // The bad format is still in entry 1, but with a count of 1 only entry 0 is read, so the same
  // description is now accepted.
  desc.colorAttachmentCount = 1;
  const D3D12_GRAPHICS_PIPELINE_STATE_DESC single = GraphicsPipelineStateOf(desc, nullptr, elements);
  ASSERT_EQ(single.InputLayout.NumElements, 1u);
  EXPECT_STREQ(single.InputLayout.pInputElementDescs[0].SemanticName, "TEXCOORD");
  EXPECT_EQ(single.InputLayout.pInputElementDescs[0].Format, DXGI_FORMAT_R32G32_FLOAT);
  EXPECT_EQ(single.InputLayout.pInputElementDescs[0].AlignedByteOffset, 24u);
}

TEST(DX12ShaderProgramTest, ProgramsReadTheLibrarysBlobs) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mirova_dx12_blobs";
  std::filesystem::create_directories(folder);
  // The length is passed explicitly because the data contains a zero byte, at which a plain C
  // string would end after 4 of the 11 bytes. A reader that treats blobs as text would fail the
  // comparison below.
  const std::string bytes("DXBC\0\1\2blob", 11);
  // The stream is a temporary, destroyed at the end of the statement, which flushes and closes the
  // file before anything reads it.
  std::ofstream(folder / "stage.cso", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const utils::mirova_ustring blob((folder / "stage.cso").string());
  const utils::mirova_ustring missing((folder / "missing.cso").string());

  // Two paths make a graphics library, vertex first and pixel second; a single path, as further
  // down, makes a compute library.
  DX12ShaderLibrary graphics(blob, blob);
  const auto program = graphics.CreateProgram({});
  const auto* dx12 = dynamic_cast<DX12ShaderProgram*>(program.get());
  ASSERT_NE(dx12, nullptr);
  ASSERT_TRUE(dx12->vertexShader && dx12->pixelShader);
  EXPECT_FALSE(dx12->computeShader);
  EXPECT_EQ(std::string(static_cast<const char*>(dx12->pixelShader->GetBufferPointer()),
                        dx12->pixelShader->GetBufferSize()),
            bytes);

  // The library is a temporary that is gone after this statement, so the program must hold its
  // blob by itself.
  const auto compute = DX12ShaderLibrary(blob).CreateProgram({});
  ASSERT_NE(dynamic_cast<DX12ShaderProgram*>(compute.get()), nullptr);
  EXPECT_TRUE(dynamic_cast<DX12ShaderProgram*>(compute.get())->computeShader);
  // An empty path means there is no shader and gives a null program, whereas a path to a file that
  // does not exist is an error and throws.
  EXPECT_EQ(DX12ShaderLibrary(utils::mirova_ustring()).CreateProgram({}), nullptr);
  try {
    DX12ShaderLibrary(blob, missing).CreateProgram({});
    ADD_FAILURE() << "a missing blob was read";
  } catch (const com_exception& error) {
    // Failure codes of type `HRESULT` have their top bit set and are therefore negative as signed
    // numbers.
    EXPECT_LT(error.GetResult(), 0);
  }
  std::filesystem::remove_all(folder);
}

// Runs the device tests with a much smaller shader-visible heap. The capacity is set in the
// constructor because GoogleTest calls that before `SetUp`. 1024 is plenty: the largest uniform
// set allocation below takes 2 sets of 3 descriptors.
class DX12ResourceTest : public DX12DeviceTest {
 protected:
  DX12ResourceTest() { capacities_.shaderVisible = 1024; }
};

TEST_F(DX12ResourceTest, PipelinesRefuseProgramsWithoutTheirStages) {
  render_device::GraphicsPipelineDesc graphics;
  EXPECT_THROW(device_->CreateGraphicsPipeline(graphics), std::invalid_argument);
  // A program that exists but holds no stage must be refused just like a null one, for graphics
  // and compute alike.
  DX12ShaderProgram empty;
  graphics.program = &empty;
  EXPECT_THROW(device_->CreateGraphicsPipeline(graphics), std::invalid_argument);
  render_device::ComputePipelineDesc compute;
  compute.program = &empty;
  EXPECT_THROW(device_->CreateComputePipeline(compute), std::invalid_argument);
  // The cast selects the overload for compute pipelines. Secondary lists are not supported, which
  // is reported by a null result and not by an exception, in line with the capability being off.
  EXPECT_EQ(device_->CreateSecondaryCommandList(static_cast<render_device::IComputePipeline*>(nullptr), 0), nullptr);
}

TEST_F(DX12ResourceTest, UploadAndReadBackRoundTrips) {
  struct Case {
    const char* name;
    TextureFormat format;
    uint32_t width, height, layers, dimension;
  };
  // The widths cover different row paddings, since Direct3D 12 aligns rows in a copy buffer to 256
  // bytes: 13 and 144 byte rows need padding, and 64 RGBA8 texels fill exactly 256 bytes and need
  // none.
  const Case cases[] = {
      {"R8 of odd width", TextureFormat::R8, 13, 5, 1, 0},
      {"RGBA8", TextureFormat::RGBA8, 64, 3, 1, 0},
      {"RGBA32F", TextureFormat::RGBA32F, 9, 4, 1, 0},
      {"six-layer array", TextureFormat::RGBA8, 8, 8, 6, 0},
      {"32 cubed volume", TextureFormat::R8, 32, 32, 32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render_device::TextureDesc desc = TextureOf(c.format, c.width, c.height);
    desc.layers = c.layers;
    desc.dimension = c.dimension;
    const auto texture = device_->CreateTexture(desc);
    // `layers` has two meanings. With a non-zero dimension it is the depth of a volume, uploaded
    // in one go: 32 x 32 x 32 bytes for the last case. Otherwise it counts array layers, each
    // uploaded separately: 4 x 8 x 8 = 256 bytes for each of the six.
    const uint32_t slices = c.dimension != 0 ? c.layers : 1;
    const size_t bytes = size_t{BytesPerTexel(c.format)} * c.width * c.height * slices;
    // The reported size may be larger than the tightly packed texels, for example through row
    // padding, so only a lower bound is checked.
    EXPECT_GE(texture->GetDataSize(), bytes);
    // Every layer of an array gets its own texels; the first is read back.
    const uint32_t uploads = c.dimension != 0 ? 1 : c.layers;
    for (uint32_t layer = 0; layer < uploads; ++layer) {
      // The layer number seeds the pattern, so a later upload landing in layer 0 would spoil the
      // comparison. The pattern is a temporary, which means `Upload` must have taken its bytes by
      // the time it returns.
      texture->Upload(PatternOf(bytes, layer).data(), layer);
    }
    EXPECT_EQ(ReadBack(*texture, bytes), PatternOf(bytes, 0));
  }
}

TEST_F(DX12ResourceTest, TexturesOfAnUnknownFormatAreNotMade) {
  render_device::TextureDesc desc = TextureOf(static_cast<TextureFormat>(6), 4, 4);
  // Refused before any Direct3D call: even a device without one refuses it so.
  DX12RenderDevice uninitialised;
  for (DX12RenderDevice* device : {device_.get(), &uninitialised}) {
    try {
      device->CreateTexture(desc);
      ADD_FAILURE() << "format 6 made a texture";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid Texture Format");
    }
  }
}

TEST_F(DX12ResourceTest, TexturesTakeTheirDescription) {
  render_device::TextureDesc depth = TextureOf(TextureFormat::Depth32F, 16, 8);
  depth.depthTarget = true;
  depth.depthClearValue = 0.25f;
  depth.name = u"SceneDepth";
  const auto texture = device_->CreateTexture(depth);
  auto* dx12 = dynamic_cast<DX12Texture*>(texture.get());
  ASSERT_NE(dx12, nullptr);
  const D3D12_RESOURCE_DESC resource = dx12->GetResource()->GetDesc();
  EXPECT_EQ(resource.Format, DXGI_FORMAT_D32_FLOAT);
  // The flags are compared as a whole. A flag denying shader access would be caught here, and it
  // would prevent the texture from being bound for reading below.
  EXPECT_EQ(resource.Flags, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
  EXPECT_EQ(device_->GetObjectDebugName(dx12->GetResource()), u"SceneDepth");
  // A depth texture is read through a read-only texture binding too.
  render_device::UniformLayoutDesc layout;
  layout.bindings.resize(1);
  layout.bindings[0].kind = UniformBindingKind::ReadOnlyTexture;
  const auto sets = device_->CreateUniformSetAllocation(layout, 1);
  sets->GetSet(0)->SetTexture(0, texture.get());
  EXPECT_EQ(sets->GetSet(0)->GetTexture(0), texture.get());

  render_device::TextureDesc volume = TextureOf(TextureFormat::RGBA8, 4, 4);
  volume.layers = 3;
  // A non-zero dimension makes this a volume, so the three layers become its depth. Storage use
  // adds the unordered access flag that writing from shaders requires.
  volume.dimension = 1;
  volume.storage = true;
  const auto third = device_->CreateTexture(volume);
  const D3D12_RESOURCE_DESC volumeResource = dynamic_cast<DX12Texture*>(third.get())->GetResource()->GetDesc();
  EXPECT_EQ(volumeResource.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE3D);
  EXPECT_EQ(volumeResource.DepthOrArraySize, 3);
  EXPECT_EQ(volumeResource.Flags, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
}

// Builds one binding of a layout. The size is given for plain uniform buffers only; the other
// kinds leave it at 0.
UniformBindingDesc BindingOf(UniformBindingKind kind, int32_t size = 0) {
  UniformBindingDesc binding;
  binding.kind = kind;
  binding.size = size;
  return binding;
}

TEST_F(DX12ResourceTest, UniformBuffersTakeTwoHundredFiftySixByteSlots) {
  UniformLayoutDesc layout;
  // Direct3D 12 needs constant buffer views aligned to 256 bytes, so 100 bytes are rounded up to a
  // slot of 256. Two sets then share one buffer of 512, with the second set at offset 256.
  layout.bindings = {BindingOf(UniformBindingKind::UniformBuffer, 100)};
  const auto allocation = device_->CreateUniformSetAllocation(layout, 2);
  auto* dx12 = dynamic_cast<DX12UniformSetAllocation*>(allocation.get());
  ASSERT_NE(dx12, nullptr);
  ASSERT_EQ(allocation->GetCount(), 2u);
  ASSERT_EQ(dx12->GetUploadBufferCount(), 1u);
  EXPECT_EQ(dx12->GetUploadBuffer(0)->GetDesc().Width, 512u);
  auto* second = dynamic_cast<DX12UniformBuffer*>(allocation->GetSet(1)->GetUniformBuffer(0));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetOffset(), 256u);
  EXPECT_EQ(second->GetSize(), 256u);

  // Each set writes its own slot of the one buffer.
  auto* first = allocation->GetSet(0)->GetUniformBuffer(0);
  // Fills the whole slot and not just the 100 bytes asked for, so that the bytes on both sides of
  // the border between the sets have known values.
  std::memset(first->Map(), 0x11, 256);
  first->Unmap();
  std::memset(second->Map(), 0x22, 256);
  second->Unmap();
  void* whole = nullptr;
  ASSERT_EQ(dx12->GetUploadBuffer(0)->Map(0, nullptr, &whole), S_OK);
  // Byte 255 is the last of the first slot and byte 256 the first of the second, so any overlap or
  // shift would show right here.
  EXPECT_EQ(static_cast<uint8_t*>(whole)[255], 0x11);
  EXPECT_EQ(static_cast<uint8_t*>(whole)[256], 0x22);
  dx12->GetUploadBuffer(0)->Unmap(0, nullptr);

  // A size beyond the slot would reach into the next set's slot.
  first->SetSize(1000);
  EXPECT_EQ(first->GetSize(), 256u);
  // A size that fits is kept as given. It is limited to the slot but not rounded up to 256.
  first->SetSize(64);
  EXPECT_EQ(first->GetSize(), 64u);
  first->SetUserValue(42);
  EXPECT_EQ(first->GetUserValue(), 42u);
}

TEST_F(DX12ResourceTest, SetsTakeConsecutiveDescriptorsInBindingOrder) {
  UniformLayoutDesc layout;
  // Four bindings but only three descriptors a set: the dynamic uniform buffer takes no place in
  // the table. The buffer is at 0, the sampler at 1 and the texture at 2, and the next set starts
  // at 3.
  layout.bindings = {BindingOf(UniformBindingKind::UniformBuffer, 64), BindingOf(UniformBindingKind::Sampler),
                     BindingOf(UniformBindingKind::DynamicUniformBuffer),
                     BindingOf(UniformBindingKind::ReadOnlyTexture)};
  const auto allocation = device_->CreateUniformSetAllocation(layout, 2);
  const UINT64 increment = device_->GetShaderVisibleIncrement();
  auto* set0 = dynamic_cast<DX12UniformSet*>(allocation->GetSet(0));
  auto* set1 = dynamic_cast<DX12UniformSet*>(allocation->GetSet(1));
  ASSERT_NE(set0, nullptr);
  ASSERT_NE(set1, nullptr);
  const UINT64 start = set0->GetTableStart().ptr;
  EXPECT_EQ(set1->GetTableStart().ptr, start + 3 * increment);
  auto* sampler = dynamic_cast<DX12TextureSampler*>(set0->GetSampler(1));
  // Lookups use the binding number, not the place in the table: binding 3 has the descriptor at
  // offset 2 because binding 2 takes none.
  auto* box = dynamic_cast<DX12TextureBox*>(set0->GetResource(3));
  ASSERT_NE(sampler, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(sampler->GetGpuHandle().ptr, start + increment);
  EXPECT_EQ(box->GetGpuHandle().ptr, start + 2 * increment);
  EXPECT_TRUE(box->IsReadOnly());
  // The dynamic buffer has no resource object of this kind, and asking for one gives null instead
  // of failing.
  EXPECT_EQ(set0->GetResource(2), nullptr);
  EXPECT_EQ(set0->GetAllocation(), allocation.get());

  const auto texture = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 4, 4));
  const auto sampled = device_->CreateTexture(TextureOf(TextureFormat::R8, 4, 4));
  set0->SetTexture(3, texture.get());
  EXPECT_EQ(set0->GetTexture(3), texture.get());
  // A texture bound through the sampler is visible through `GetTexture` too, and the value passed
  // beside it is kept unchanged.
  set0->GetSampler(1)->SetBinding({sampled.get(), 3});
  EXPECT_EQ(set0->GetTexture(1), sampled.get());
  EXPECT_EQ(set0->GetSampler(1)->GetBinding().value, 3);
  EXPECT_EQ(set0->GetTexture(0), nullptr);
  // Sets of one allocation share the layout but not their bindings, so filling the first must
  // leave the second empty.
  EXPECT_EQ(set1->GetTexture(3), nullptr);
  // Reading a texture from a uniform buffer binding gives null, but setting one is a caller's
  // mistake and throws.
  EXPECT_THROW(set0->SetTexture(0, texture.get()), std::invalid_argument);
}

TEST_F(DX12ResourceTest, AllocationsNameTheirUploadBuffers) {
  UniformLayoutDesc one;
  one.bindings = {BindingOf(UniformBindingKind::UniformBuffer, 16), BindingOf(UniformBindingKind::Sampler)};
  const auto single = device_->CreateUniformSetAllocation(one, 1);
  // With a single upload buffer the name is used as it is; an index is appended only when there
  // are several to tell apart.
  single->SetName(u"Frame_7");
  auto* singleDx12 = dynamic_cast<DX12UniformSetAllocation*>(single.get());
  EXPECT_EQ(device_->GetObjectDebugName(singleDx12->GetUploadBuffer(0)), u"Frame_7");
  EXPECT_EQ(single->GetName(), u"Frame_7");

  UniformLayoutDesc two = one;
  // Each uniform buffer binding has its own upload buffer, shared by all the sets. 300 bytes round
  // up to 512, and two sets make 1024.
  two.bindings.push_back(BindingOf(UniformBindingKind::UniformBuffer, 300));
  const auto pair = device_->CreateUniformSetAllocation(two, 2);
  pair->SetName(u"Styles");
  auto* pairDx12 = dynamic_cast<DX12UniformSetAllocation*>(pair.get());
  EXPECT_EQ(device_->GetObjectDebugName(pairDx12->GetUploadBuffer(0)), u"Styles_0");
  EXPECT_EQ(device_->GetObjectDebugName(pairDx12->GetUploadBuffer(1)), u"Styles_1");
  EXPECT_EQ(pairDx12->GetUploadBuffer(1)->GetDesc().Width, 2u * 512u);
  EXPECT_EQ(pair->GetName(), u"Styles");

  UniformLayoutDesc none;
  // Without a uniform buffer there is no upload buffer to name, yet the allocation itself must
  // still remember its name.
  none.bindings = {BindingOf(UniformBindingKind::ReadWriteTexture)};
  const auto textures = device_->CreateUniformSetAllocation(none, 1);
  textures->SetName(u"Targets");
  EXPECT_EQ(textures->GetName(), u"Targets");
}

// The buffer's bytes as the GPU holds them, through a copy into a read-back buffer.
std::vector<uint8_t> BufferContents(DX12DeviceTest& test, DX12RenderDevice& device, ID3D12Resource* buffer,
                                    D3D12_RESOURCE_STATES state) {
  const uint64_t bytes = buffer->GetDesc().Width;
  // Memory the CPU can read back lives in a heap whose resources have to stay in the copy
  // destination state, so this buffer is created in it and gets no barrier below.
  ComRef<ID3D12Resource> readback;
  *readback.Put() = CreateCommittedBuffer(device.GetD3DDevice(), D3D12_HEAP_TYPE_READBACK, bytes,
                                          D3D12_RESOURCE_STATE_COPY_DEST);
  auto list = device.CreatePrimaryCommandList(device.GetCurrentFrameIndex());
  auto* dx12 = static_cast<DX12PrimaryCommandList*>(list.get());
  // `state` must be the state the buffer is really in, since a barrier with a wrong starting state
  // is invalid.
  dx12->RecordBarrier(buffer, state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  dx12->GetCommandList()->CopyBufferRegion(readback.Get(), 0, buffer, 0, bytes);
  // Puts the buffer back into its former state, so that it can be used as before and this function
  // can be called again with the same argument.
  dx12->RecordBarrier(buffer, D3D12_RESOURCE_STATE_COPY_SOURCE, state);
  list->End();
  device.ExecuteCommandLists(list.get());
  // Submitting only queues the copy. Without this wait the mapping below could show memory the GPU
  // has not written yet.
  device.WaitIdle();
  (void)test;
  void* mapped = nullptr;
  // Starts out filled with zeros, so a failed `Map` returns those and normally makes the caller's
  // comparison fail instead of reading through null.
  std::vector<uint8_t> contents(bytes);
  if (readback->Map(0, nullptr, &mapped) == S_OK) {
    std::memcpy(contents.data(), mapped, bytes);
    readback->Unmap(0, nullptr);
  }
  return contents;
}

TEST_F(DX12ResourceTest, VertexBuffersHoldTheirDataAndWhatIsMappedLater) {
  // Five vertices of 36 bytes make 180 bytes, and six 16-bit indices make 12; these are the data
  // sizes expected below.
  const std::vector<uint8_t> vertices = PatternOf(36 * 5, 1);
  const std::vector<uint16_t> indices = {0, 1, 2, 2, 3, 4};
  render_device::VertexBufferDesc desc;
  desc.vertexData = vertices.data();
  desc.vertexStride = 36;
  desc.vertexCount = 5;
  desc.indexData = indices.data();
  desc.indexCount = indices.size();
  desc.indexSize = 2;
  const auto buffer = device_->CreateVertexBuffer(desc);
  auto* dx12 = dynamic_cast<DX12VertexBuffer*>(buffer.get());
  ASSERT_NE(dx12, nullptr);
  EXPECT_EQ(buffer->GetVertexDataSize(), 180u);
  EXPECT_EQ(buffer->GetIndexDataSize(), 12u);
  EXPECT_EQ(dx12->GetIndexBufferView().Format, DXGI_FORMAT_R16_UINT);
  EXPECT_EQ(dx12->GetVertexBufferView().StrideInBytes, 36u);
  // Besides checking the content, this relies on the buffer having reached its vertex state, from
  // which the copy's barrier starts.
  EXPECT_EQ(BufferContents(*this, *device_, dx12->GetVertexResource(),
                           D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER),
            vertices);

  // What is written between Map and Unmap becomes the buffer's content.
  const std::vector<uint8_t> later = PatternOf(180, 9);
  std::memcpy(buffer->MapVertexData(), later.data(), later.size());
  buffer->UnmapVertexData();
  const std::vector<uint16_t> reversed = {4, 3, 2, 2, 1, 0};
  std::memcpy(buffer->MapIndexData(), reversed.data(), 12);
  buffer->UnmapIndexData();
  EXPECT_EQ(BufferContents(*this, *device_, dx12->GetVertexResource(),
                           D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER),
            later);
  const std::vector<uint8_t> indexBytes =
      BufferContents(*this, *device_, dx12->GetIndexResource(), D3D12_RESOURCE_STATE_INDEX_BUFFER);
  // Compares just the 12 bytes that the indices take up.
  EXPECT_EQ(std::memcmp(indexBytes.data(), reversed.data(), 12), 0);

  // Both resources derive their names from the one given, with a suffix that tells them apart in
  // debugging tools.
  buffer->SetName(u"Faces");
  EXPECT_EQ(buffer->GetName(), u"Faces");
  EXPECT_EQ(device_->GetObjectDebugName(dx12->GetVertexResource()), u"Faces_VertexBuffer");
  EXPECT_EQ(device_->GetObjectDebugName(dx12->GetIndexResource()), u"Faces_IndexBuffer");
}

TEST_F(DX12ResourceTest, VertexBuffersWithoutIndices) {
  render_device::VertexBufferDesc desc;
  desc.vertexStride = 12;
  desc.vertexCount = 4;
  // An index size alone creates nothing: the index count is 0, so there is no index buffer.
  desc.indexSize = 4;
  const auto buffer = device_->CreateVertexBuffer(desc);
  auto* dx12 = dynamic_cast<DX12VertexBuffer*>(buffer.get());
  EXPECT_FALSE(dx12->HasIndexData());
  EXPECT_EQ(dx12->GetIndexResource(), nullptr);
  EXPECT_EQ(buffer->GetIndexDataSize(), 0u);
  // Mapping absent indices gives null, and both the unmap and the naming that follow must cope
  // with the missing buffer.
  EXPECT_EQ(buffer->MapIndexData(), nullptr);
  buffer->UnmapIndexData();
  buffer->SetName(u"Lines");
  EXPECT_EQ(device_->GetObjectDebugName(dx12->GetVertexResource()), u"Lines_VertexBuffer");

  // Three indices of 4 bytes give 12 bytes and the 32-bit format. No index data is supplied, so
  // the count alone decides that the buffer exists.
  desc.indexCount = 3;
  const auto wide = device_->CreateVertexBuffer(desc);
  EXPECT_EQ(dynamic_cast<DX12VertexBuffer*>(wide.get())->GetIndexBufferView().Format, DXGI_FORMAT_R32_UINT);
  EXPECT_EQ(wide->GetIndexDataSize(), 12u);
  // Uploads without data still bring both buffers into their states.
  const auto list = NewList();
  Run(*list);
}

TEST_F(DX12ResourceTest, FreedFramebufferViewsAreReused) {
  auto first = device_->CreateFramebuffer(2);
  auto* dx12 = dynamic_cast<DX12Framebuffer*>(first.get());
  ASSERT_NE(dx12, nullptr);
  EXPECT_EQ(first->GetColorAttachmentCount(), 2u);
  // The views are reserved when the framebuffer is made, before any texture is attached, which is
  // why their handles can be read while the attachments are still null.
  EXPECT_EQ(first->GetColorAttachment(1), nullptr);
  EXPECT_EQ(first->GetDepthAttachment(), nullptr);
  // The handle values are copied out now because `dx12` points into the framebuffer and dangles
  // once that is reset.
  const std::vector<SIZE_T> colour = {dx12->GetColorViewHandle(0).ptr, dx12->GetColorViewHandle(1).ptr};
  const SIZE_T depth = dx12->GetDepthViewHandle().ptr;
  first.reset();
  const auto second = device_->CreateFramebuffer(2);
  auto* again = dynamic_cast<DX12Framebuffer*>(second.get());
  std::vector<SIZE_T> reused = {again->GetColorViewHandle(0).ptr, again->GetColorViewHandle(1).ptr};
  // The pool hands back the most recently freed view first, so the two colour views may return in
  // the other order. Sorting both lists compares which views are used and not their order.
  std::sort(reused.begin(), reused.end());
  std::vector<SIZE_T> freed = colour;
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(reused, freed);
  EXPECT_EQ(again->GetDepthViewHandle().ptr, depth);
}

}  // namespace
}  // namespace mirova::dx12
