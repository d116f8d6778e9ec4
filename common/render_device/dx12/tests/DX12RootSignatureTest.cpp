/*
 * Checks the root signatures built from uniform layout lists, first in serialized form and then
 * through the device's cache. The small builders make layout lists, SerializeRootSignature turns a
 * list into a blob plus the index of the per-draw parameter, and ReadBack parses that blob again
 * so the assertions see what a consumer of it would see. Tables, root constants, register numbers,
 * shader visibility and static samplers are compared in that form without a device. The fixture
 * tests at the end need a device and look at which signature object comes back and what happens to
 * the caller's per-draw index.
 */
#include "common/render_device/dx12/dx12_root_signature.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/render_device/dx12/tests/DX12TestDevice.h"

namespace mirova::dx12 {
namespace {

using render_device::UniformBindingDesc;
using render_device::UniformBindingKind;
using render_device::UniformFieldType;
using render_device::UniformLayoutDesc;
using render_device::UniformLayoutDescList;
using render_device::UniformUpdateRate;

// In bytes, so 64 root constants. The per-draw record of StaticAndPerDraw takes 80 bytes and stays
// well within it, so tests using this value are not decided by the budget.
constexpr uint32_t kAmpleBudget = 256;

// Fields matter only where the test depends on the size of the record; other bindings leave the
// list empty. All fields share one name, so lists built from the same arguments have equal
// content.
UniformBindingDesc Binding(UniformBindingKind kind, uint8_t flags = 0, std::vector<UniformFieldType> types = {}) {
  UniformBindingDesc binding;
  binding.kind = kind;
  binding.flags = flags;
  for (const UniformFieldType type : types) {
    binding.fields.push_back({"f", type});
  }
  return binding;
}

// Visibility defaults to all stages, so only the tests about visibility or per-stage tables pass
// it.
UniformLayoutDesc Layout(UniformUpdateRate rate, std::vector<UniformBindingDesc> bindings,
                         uint8_t visibility = render_device::kUniformVisibilityAll) {
  UniformLayoutDesc layout;
  layout.name = "layout";
  layout.updateRate = rate;
  layout.visibility = visibility;
  layout.bindings = std::move(bindings);
  return layout;
}

// [Static{UB, clamped Sampler}; UniquePerDraw{UB{Mat4, Vec4}}]
UniformLayoutDescList StaticAndPerDraw() {
  return {Layout(UniformUpdateRate::Static, {Binding(UniformBindingKind::UniformBuffer),
                                            Binding(UniformBindingKind::Sampler, render_device::kSamplerFlagClamp)}),
          Layout(UniformUpdateRate::UniquePerDraw,
                 {Binding(UniformBindingKind::UniformBuffer, 0, {UniformFieldType::Mat4, UniformFieldType::Vec4})})};
}

// The signature as vkd3d's own deserializer reads it back.
class ReadBack {
 public:
  // The blob is used only during construction, which lets a caller pass a temporary. An EXPECT is
  // used because ASSERT macros return from the function and cannot be used in a constructor.
  explicit ReadBack(const SerializedRootSignature& serialized) {
    EXPECT_EQ(D3D12CreateRootSignatureDeserializer(serialized.blob->GetBufferPointer(),
                                                   serialized.blob->GetBufferSize(),
                                                   IidOf<ID3D12RootSignatureDeserializer>(), reader_.PutVoid()),
              S_OK);
  }
  // The description belongs to reader_, so references taken through either operator must not
  // outlive this object.
  const D3D12_ROOT_SIGNATURE_DESC& operator*() const { return *reader_->GetRootSignatureDesc(); }
  const D3D12_ROOT_SIGNATURE_DESC* operator->() const { return reader_->GetRootSignatureDesc(); }

 private:
  ComRef<ID3D12RootSignatureDeserializer> reader_;
};

// Checks one range of a descriptor table, with the properties shared by all ranges here: one
// descriptor, register space 0, appended placement. A failed ASSERT leaves only this helper, and
// the calling test goes on with its next line.
void ExpectRange(const D3D12_ROOT_PARAMETER& parameter, UINT index, D3D12_DESCRIPTOR_RANGE_TYPE type,
                 UINT shaderRegister) {
  ASSERT_EQ(parameter.ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
  // Guards the array access below; a table with too few ranges fails here instead of being read
  // past its end.
  ASSERT_LT(index, parameter.DescriptorTable.NumDescriptorRanges);
  const D3D12_DESCRIPTOR_RANGE& range = parameter.DescriptorTable.pDescriptorRanges[index];
  EXPECT_EQ(range.RangeType, type) << "range " << index;
  EXPECT_EQ(range.BaseShaderRegister, shaderRegister) << "range " << index;
  EXPECT_EQ(range.NumDescriptors, 1u);
  EXPECT_EQ(range.RegisterSpace, 0u);
  // Append places a range directly behind the one before it, so the descriptors of a table lie in
  // the order of its ranges.
  EXPECT_EQ(range.OffsetInDescriptorsFromTableStart, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
}

TEST(DX12RootSignatureTest, PerDrawLayoutBecomesRootConstantsAfterATable) {
  const UniformLayoutDescList layouts = StaticAndPerDraw();
  const SerializedRootSignature serialized = SerializeRootSignature(&layouts, kAmpleBudget);
  // This is a root parameter index: the static layout's table is parameter 0 and the constants are
  // parameter 1.
  EXPECT_EQ(serialized.perDrawIndex, 1);
  const ReadBack desc(serialized);
  EXPECT_EQ(desc->Flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
  ASSERT_EQ(desc->NumParameters, 2u);
  EXPECT_EQ(desc->pParameters[0].DescriptorTable.NumDescriptorRanges, 2u);
  ExpectRange(desc->pParameters[0], 0, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 0);
  // The sampler binding shows up twice, as a texture range in the table at t0 and as a static
  // sampler at s0 below.
  ExpectRange(desc->pParameters[0], 1, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0);
  const D3D12_ROOT_PARAMETER& constants = desc->pParameters[1];
  ASSERT_EQ(constants.ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
  EXPECT_EQ(constants.Constants.Num32BitValues, 20u);  // 16 for the matrix, 4 for the vector
  // Root constants draw on the same register count as constant-buffer views: the static layout's
  // buffer took b0, so these get b1.
  EXPECT_EQ(constants.Constants.ShaderRegister, 1u);
  EXPECT_EQ(constants.ShaderVisibility, D3D12_SHADER_VISIBILITY_ALL);
  ASSERT_EQ(desc->NumStaticSamplers, 1u);
  const D3D12_STATIC_SAMPLER_DESC& sampler = desc->pStaticSamplers[0];
  EXPECT_EQ(sampler.ShaderRegister, 0u);
  EXPECT_EQ(sampler.Filter, D3D12_FILTER_MIN_MAG_MIP_LINEAR);
  // The clamp flag set by StaticAndPerDraw has to reach all three axes.
  EXPECT_EQ(sampler.AddressU, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
  EXPECT_EQ(sampler.AddressV, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
  EXPECT_EQ(sampler.AddressW, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
  EXPECT_EQ(sampler.ComparisonFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
  EXPECT_EQ(sampler.MaxAnisotropy, 16u);
}

TEST(DX12RootSignatureTest, RegistersCountAcrossLayoutsAndIgnoreBuffersWithoutViews) {
  const UniformLayoutDescList layouts = {
      Layout(UniformUpdateRate::Static,
             {Binding(UniformBindingKind::UniformBuffer), Binding(UniformBindingKind::ReadOnlyTexture)},
             render_device::kUniformVisibilityVertex),
      Layout(UniformUpdateRate::Static,
             {Binding(UniformBindingKind::UniformBuffer), Binding(UniformBindingKind::ReadWriteTexture),
              Binding(UniformBindingKind::DynamicUniformBuffer), Binding(UniformBindingKind::Sampler)},
             render_device::kUniformVisibilityFragment)};
  const SerializedRootSignature serialized = SerializeRootSignature(&layouts, kAmpleBudget);
  // Neither layout is per-draw, so there is no root constant parameter to point at.
  EXPECT_EQ(serialized.perDrawIndex, -1);
  const ReadBack desc(serialized);
  ASSERT_EQ(desc->NumParameters, 2u);
  EXPECT_EQ(desc->pParameters[0].ShaderVisibility, D3D12_SHADER_VISIBILITY_VERTEX);
  ExpectRange(desc->pParameters[0], 0, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 0);
  ExpectRange(desc->pParameters[0], 1, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0);
  EXPECT_EQ(desc->pParameters[1].ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
  // Four bindings give three ranges: the dynamic uniform buffer gets no view and uses up no
  // register.
  EXPECT_EQ(desc->pParameters[1].DescriptorTable.NumDescriptorRanges, 3u);
  // Numbering goes on from the vertex layout, whose buffer holds b0; starting again at 0 for each
  // table would make the two collide.
  ExpectRange(desc->pParameters[1], 0, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1);
  ExpectRange(desc->pParameters[1], 1, D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0);
  // The sampler's texture counts together with read-only textures. The first layout's texture is
  // t0, so this one is t1, while the read-write texture has a count of its own and stays at u0.
  ExpectRange(desc->pParameters[1], 2, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1);
  // A sampler without the clamp bit wraps.
  ASSERT_EQ(desc->NumStaticSamplers, 1u);
  EXPECT_EQ(desc->pStaticSamplers[0].AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
}

// The compute bit has no influence on the result: with vertex it still gives vertex visibility,
// and alone it gives the same as no bits at all, visible to all stages. Vertex and fragment
// together also need the all-stages value, since a root parameter names either one stage or all.
TEST(DX12RootSignatureTest, VisibilityFollowsTheStageBits) {
  struct Case {
    uint8_t bits;
    D3D12_SHADER_VISIBILITY visibility;
  };
  const Case cases[] = {
      {render_device::kUniformVisibilityVertex | render_device::kUniformVisibilityFragment,
       D3D12_SHADER_VISIBILITY_ALL},
      {render_device::kUniformVisibilityVertex | render_device::kUniformVisibilityCompute,
       D3D12_SHADER_VISIBILITY_VERTEX},
      {render_device::kUniformVisibilityFragment, D3D12_SHADER_VISIBILITY_PIXEL},
      {render_device::kUniformVisibilityCompute, D3D12_SHADER_VISIBILITY_ALL},
      {0, D3D12_SHADER_VISIBILITY_ALL},
  };
  for (const Case& c : cases) {
    const UniformLayoutDescList layouts = {
        Layout(UniformUpdateRate::Static, {Binding(UniformBindingKind::UniformBuffer)}, c.bits)};
    const ReadBack desc(SerializeRootSignature(&layouts, kAmpleBudget));
    ASSERT_EQ(desc->NumParameters, 1u);
    // The cast makes a failure print the bits as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(desc->pParameters[0].ShaderVisibility, c.visibility) << int(c.bits);
  }
}

TEST(DX12RootSignatureTest, PerDrawConstantsOverTheBudgetBecomeATable) {
  // 36 constants (144 bytes) against a 128-byte budget: a table with one
  // constant-buffer view, and no per-draw parameter.
  const UniformLayoutDescList layouts = {Layout(
      UniformUpdateRate::UniquePerDraw,
      {Binding(UniformBindingKind::UniformBuffer, 0,
               {UniformFieldType::Mat4, UniformFieldType::Mat4, UniformFieldType::Vec4}),
       Binding(UniformBindingKind::Sampler)})};
  const SerializedRootSignature serialized = SerializeRootSignature(&layouts, 128);
  EXPECT_EQ(serialized.perDrawIndex, -1);
  const ReadBack desc(serialized);
  ASSERT_EQ(desc->NumParameters, 1u);
  // The fallback table is built like that of any other layout, so the sampler now counts too, with
  // its range here and its static sampler below.
  ExpectRange(desc->pParameters[0], 0, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 0);
  ExpectRange(desc->pParameters[0], 1, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0);
  EXPECT_EQ(desc->NumStaticSamplers, 1u);
  // Within the budget the same layout is root constants, its sampler ignored.
  const SerializedRootSignature fitting = SerializeRootSignature(&layouts, 144);
  // The limit is inclusive: 36 constants of 4 bytes are exactly 144. The index is 0 because the
  // constants are the only parameter.
  EXPECT_EQ(fitting.perDrawIndex, 0);
  const ReadBack constants(fitting);
  EXPECT_EQ(constants->pParameters[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
  EXPECT_EQ(constants->pParameters[0].Constants.Num32BitValues, 36u);
  EXPECT_EQ(constants->NumStaticSamplers, 0u);
}

TEST(DX12RootSignatureTest, NullLayoutsGiveTheEmptySignature) {
  // A null list is valid input and gives a signature without parameters or samplers that still
  // allows vertex input layouts.
  const SerializedRootSignature serialized = SerializeRootSignature(nullptr, kAmpleBudget);
  const ReadBack desc(serialized);
  EXPECT_EQ(desc->NumParameters, 0u);
  EXPECT_EQ(desc->NumStaticSamplers, 0u);
  EXPECT_EQ(desc->Flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
}

using DX12RootSignatureCacheTest = DX12DeviceTest;

TEST_F(DX12RootSignatureCacheTest, EqualListsShareOneSignatureAndItsPerDrawIndex) {
  const UniformLayoutDescList layouts = StaticAndPerDraw();
  // 7 is a marker that no expected result equals, so the checks below prove that the call wrote
  // the index. It is set again before the second call for the same reason.
  int32_t perDraw = 7;
  const ComRef<ID3D12RootSignature> first = device_->GetRootSignature(&layouts, &perDraw);
  ASSERT_TRUE(first);
  EXPECT_EQ(perDraw, 1);
  perDraw = 7;
  // A separate list with the same content, so a match can only come from comparing content and not
  // the list's address.
  const UniformLayoutDescList equal = StaticAndPerDraw();
  EXPECT_EQ(device_->GetRootSignature(&equal, &perDraw).Get(), first.Get());
  EXPECT_EQ(perDraw, 1);  // from the cache as well

  UniformLayoutDescList changed = StaticAndPerDraw();
  // Only one field's type differs, while kinds, counts and rates stay equal. The lookup has to
  // take field types into account, because they decide the number of root constants.
  changed[1].bindings[0].fields[1].type = UniformFieldType::Vec3;
  EXPECT_NE(device_->GetRootSignature(&changed, &perDraw).Get(), first.Get());

  const UniformLayoutDescList tablesOnly = {
      Layout(UniformUpdateRate::Static, {Binding(UniformBindingKind::UniformBuffer)})};
  // The first pass meets a new list and the second an equal one; both must write -1 over the
  // marker, so that having no per-draw parameter is reported on a repeated request too.
  for (int i = 0; i < 2; ++i) {
    perDraw = 7;
    device_->GetRootSignature(&tablesOnly, &perDraw);
    EXPECT_EQ(perDraw, -1) << "pass " << i;
  }
}

TEST_F(DX12RootSignatureCacheTest, NullListIsNotCachedAndLeavesTheIndex) {
  int32_t perDraw = 7;
  // Holding the first signature keeps its address in use, so the pointer comparison below cannot
  // be fooled by a second object placed where a released one was.
  const ComRef<ID3D12RootSignature> first = device_->GetRootSignature(nullptr, &perDraw);
  ASSERT_TRUE(first);
  // Unlike a list without per-draw constants, which writes -1, a null list leaves the caller's
  // value alone.
  EXPECT_EQ(perDraw, 7);
  EXPECT_NE(device_->GetRootSignature(nullptr, &perDraw).Get(), first.Get());
}

TEST_F(DX12RootSignatureCacheTest, PerDrawRecordsBeyondTheDeviceBudgetBecomeATable) {
  // 36 constants are the 144-byte per-draw record.
  const UniformLayoutDescList layouts = {
      Layout(UniformUpdateRate::UniquePerDraw,
             {Binding(UniformBindingKind::UniformBuffer, 0,
                      {UniformFieldType::Mat4, UniformFieldType::Mat4, UniformFieldType::Vec4})})};
  int32_t perDraw = 7;
  ASSERT_TRUE(device_->GetRootSignature(&layouts, &perDraw));
  // The budget depends on the device, so both outcomes are accepted, but they must agree:
  // constants at parameter 0 with the uniformValues capability on, or a table with index -1 and
  // the capability off.
  const bool fits = device_->GetRootConstantBudget() >= kPerDrawRecordBytes;
  EXPECT_EQ(perDraw, fits ? 0 : -1);
  EXPECT_EQ(device_->GetCapabilities()->uniformValues, fits);
}

}  // namespace
}  // namespace mirova::dx12
