/*
 * Pins down what other code may rely on in the render device headers: enum values and sizes, byte
 * offsets, base classes, defaults and the ordering of layouts. The static_asserts fail the build
 * itself, so a renumbered enumerator or a moved flag is caught before a test runs. The tests cover
 * what needs running code: word counts per field type, default-constructed records, and the
 * comparison of layout lists, built with a small helper.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "common/render_device/dx12/dx12_presentable_surface.h"
#include "common/render_device/opengl/opengl_presentable_surface.h"
#include "common/render_device/render_device.h"
#include "common/render_device/render_device_factory.h"
#include "common/render_device/uniform_layout_desc.h"

namespace mirova::render_device {
namespace {

// The values are what traces, description files and back ends compare with.
static_assert(static_cast<int>(RenderDeviceType::DX12) == 0 && static_cast<int>(RenderDeviceType::Metal) == 1 &&
              static_cast<int>(RenderDeviceType::OpenGL) == 2 && static_cast<int>(RenderDeviceType::Null) == 3 &&
              static_cast<int>(RenderDeviceType::Vulkan) == 4);
static_assert(static_cast<int>(TextureFormat::R8) == 0 && static_cast<int>(TextureFormat::RG8) == 1 &&
              static_cast<int>(TextureFormat::RGBA8) == 2 && static_cast<int>(TextureFormat::BGRA8) == 3 &&
              static_cast<int>(TextureFormat::RGBA32F) == 4 && static_cast<int>(TextureFormat::Depth32F) == 5);
static_assert(static_cast<int>(PrimitiveTopology::TriangleList) == 0 &&
              static_cast<int>(PrimitiveTopology::TriangleStrip) == 1 &&
              static_cast<int>(PrimitiveTopology::LineList) == 2);
static_assert(static_cast<int>(CullMode::Back) == 0 && static_cast<int>(CullMode::Front) == 1 &&
              static_cast<int>(CullMode::None) == 2);
static_assert(static_cast<int>(FrontFace::Clockwise) == 0 && static_cast<int>(FrontFace::CounterClockwise) == 1);
// Zero and One are pinned at 0 and 1 and the source-alpha pair at 6 and 7, so a factor inserted
// anywhere before SrcAlpha shifts the pair and fails the build.
static_assert(static_cast<int>(BlendFactor::Zero) == 0 && static_cast<int>(BlendFactor::One) == 1 &&
              static_cast<int>(BlendFactor::SrcAlpha) == 6 && static_cast<int>(BlendFactor::OneMinusSrcAlpha) == 7);
static_assert(static_cast<int>(VertexSemantic::Position) == 0 && static_cast<int>(VertexSemantic::Texcoord) == 1 &&
              static_cast<int>(VertexSemantic::Normal) == 2);
static_assert(static_cast<int>(UniformUpdateRate::Dynamic) == 0 && static_cast<int>(UniformUpdateRate::Static) == 1 &&
              static_cast<int>(UniformUpdateRate::UniquePerDraw) == 2);
static_assert(static_cast<int>(UniformBindingKind::UniformBuffer) == 0 &&
              static_cast<int>(UniformBindingKind::DynamicUniformBuffer) == 1 &&
              static_cast<int>(UniformBindingKind::Sampler) == 2 &&
              static_cast<int>(UniformBindingKind::ShaderStorageBuffer) == 3 &&
              static_cast<int>(UniformBindingKind::ReadOnlyTexture) == 4 &&
              static_cast<int>(UniformBindingKind::ReadWriteTexture) == 5);
static_assert(sizeof(RenderDeviceType) == 1 && sizeof(TextureFormat) == 1 && sizeof(BlendFactor) == 1 &&
              sizeof(UniformFieldType) == 1 && sizeof(UniformBindingKind) == 1 && sizeof(UniformUpdateRate) == 1);
// Eight one-byte flags, in the order devices fill and callers require them.
static_assert(sizeof(DeviceCapabilities) == 8);
// With eight bytes in total, an offset is also the position of a flag in the record. Checking 0,
// 2, 5 and 7 together with the size catches a flag that is inserted, dropped or widened.
static_assert(offsetof(DeviceCapabilities, uniformBuffers) == 0 && offsetof(DeviceCapabilities, reserved2) == 2 &&
              offsetof(DeviceCapabilities, secondaryCommandLists) == 5 &&
              offsetof(DeviceCapabilities, persistentUniformBindings) == 7);

// The interfaces are abstract; the resources share the base a set keeps them as.
static_assert(std::is_abstract_v<IRenderDevice> && std::is_abstract_v<IPrimaryCommandList> &&
              std::is_abstract_v<ISecondaryCommandList> && std::is_abstract_v<IShaderLibrary>);
static_assert(std::is_base_of_v<IUniformResource, ITexture> && std::is_base_of_v<IUniformResource, ITextureSampler> &&
              std::is_base_of_v<IUniformResource, IUniformBuffer>);
static_assert(std::is_base_of_v<ICommandList, IPrimaryCommandList> &&
              std::is_base_of_v<ICommandList, ISecondaryCommandList>);
static_assert(std::is_abstract_v<opengl::IOpenGLPresentableSurface> && std::is_abstract_v<dx12::IDX12PresentableSurface>);
// An object owned through a pointer to its base is destroyed through that base; without a virtual
// destructor that delete would be undefined behaviour.
static_assert(std::has_virtual_destructor_v<IUniformResource> && std::has_virtual_destructor_v<IShaderProgram>);

// Each row pairs a field type with its stored number and its size in words. Matrices count their
// elements without padding: Mat3 has 3 x 3 = 9 words, not the 12 of three padded columns.
TEST(UniformFieldTypeTest, ValuesAndWordCounts) {
  struct Case {
    UniformFieldType type;
    int value;
    uint32_t words;
  };
  const Case cases[] = {
      {UniformFieldType::Float, 1, 1},  {UniformFieldType::Vec2, 2, 2},   {UniformFieldType::Vec3, 3, 3},
      {UniformFieldType::Vec4, 4, 4},   {UniformFieldType::Int, 11, 1},   {UniformFieldType::IVec2, 12, 2},
      {UniformFieldType::IVec3, 13, 3}, {UniformFieldType::IVec4, 14, 4}, {UniformFieldType::Mat2, 22, 4},
      {UniformFieldType::Mat3, 33, 9},  {UniformFieldType::Mat4, 44, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.type), c.value);
    EXPECT_EQ(UniformFieldWordCount(c.type), c.words) << c.value;
  }
  // 5 falls in the gap between Vec4 at 4 and Int at 11. A value outside the table must give zero
  // words rather than throw.
  EXPECT_EQ(UniformFieldWordCount(static_cast<UniformFieldType>(5)), 0u);
}

// The records are const and have no initialiser, which compiles only if the type supplies its own
// defaults. Zero is a real choice for the enums, not "unset": cull mode 0 is Back and format 0 is
// R8, so an untouched pipeline record asks for back-face culling.
TEST(RenderDeviceRecordsTest, DefaultRecordsAreAllZero) {
  const GraphicsPipelineDesc pipeline;
  EXPECT_EQ(pipeline.basePipeline, nullptr);
  EXPECT_EQ(pipeline.uniformLayouts, nullptr);
  EXPECT_TRUE(pipeline.vertexAttributes.empty());
  EXPECT_EQ(pipeline.cullMode, CullMode::Back);
  EXPECT_EQ(pipeline.sampleCount, 0u);
  EXPECT_EQ(pipeline.colorFormats[7], TextureFormat::R8);
  EXPECT_EQ(pipeline.blendConstants[3], 0.0f);
  EXPECT_EQ(pipeline.stencilBack.reference, 0u);
  const RenderPassDesc pass;
  EXPECT_EQ(pass.colorAttachments.size(), 4u);
  EXPECT_FALSE(pass.colorAttachments[3].clear);
  EXPECT_EQ(pass.colorAttachments[3].resolveTarget, nullptr);
  EXPECT_EQ(pass.scissor.width, 0);
  const VertexBufferDesc buffer;
  EXPECT_EQ(buffer.vertexData, nullptr);
  EXPECT_EQ(buffer.indexSize, 0u);
  EXPECT_EQ(DeviceCapabilities{}, DeviceCapabilities{});
}

// Builds a layout with one 64-byte uniform buffer binding, update rate Static and visibility in
// all stages. Since those parts are fixed, two results differ only in the name and fields passed
// in.
UniformLayoutDesc Layout(std::string name, std::vector<UniformFieldDesc> fields) {
  UniformLayoutDesc layout;
  layout.name = std::move(name);
  layout.updateRate = UniformUpdateRate::Static;
  layout.visibility = kUniformVisibilityAll;
  layout.bindings.push_back({64, UniformBindingKind::UniformBuffer, 0, std::move(fields)});
  return layout;
}

// A root-signature cache keys an ordered map on whole layout lists.
TEST(UniformLayoutOrderTest, ListsOrderMemberByMemberWithPrefixesFirst) {
  const UniformLayoutDescList base = {Layout("frame", {{"viewProj", UniformFieldType::Mat4}}),
                                      Layout("style", {{"color", UniformFieldType::Vec4}})};
  UniformLayoutDescList same = base;
  EXPECT_EQ(base, same);
  // An ordered map takes two keys as the same when neither is less, so the ordering has to agree
  // with operator==, or equal layout lists would get separate entries.
  EXPECT_EQ(base <=> same, std::strong_ordering::equal);

  // A field type changed to a larger value orders after.
  UniformLayoutDescList changed = base;
  // The change sits in the second layout, so the comparison has to get past an equal first layout
  // and descend through bindings to fields, where Vec4 is 4 and Mat4 is 44.
  changed[1].bindings[0].fields[0].type = UniformFieldType::Mat4;
  EXPECT_NE(base, changed);
  EXPECT_LT(base, changed);

  // A list that is a prefix of another comes first.
  const UniformLayoutDescList prefix = {base[0]};
  EXPECT_LT(prefix, base);
  EXPECT_GT(base, prefix);

  // Members in declaration order: the name decides before the update rate.
  UniformLayoutDesc a = Layout("a", {});
  UniformLayoutDesc b = Layout("b", {});
  // The rates pull the other way: UniquePerDraw is 2 and Dynamic is 0, so b would come first if
  // the rate were compared before the name.
  a.updateRate = UniformUpdateRate::UniquePerDraw;
  b.updateRate = UniformUpdateRate::Dynamic;
  EXPECT_LT(a, b);
  // The binding's size decides before its kind.
  UniformBindingDesc small{16, UniformBindingKind::ReadWriteTexture, 0, {}};
  // The later member disagrees here too: ReadWriteTexture is 5 and UniformBuffer is 0, so only the
  // sizes 16 and 32 can put small first.
  UniformBindingDesc large{32, UniformBindingKind::UniformBuffer, 0, {}};
  EXPECT_LT(small, large);
  // Names compare as unsigned bytes: a non-ASCII byte orders after ASCII.
  EXPECT_LT((UniformFieldDesc{"z", UniformFieldType::Float}), (UniformFieldDesc{"\xC3\xA9", UniformFieldType::Float}));
}

}  // namespace
}  // namespace mirova::render_device
