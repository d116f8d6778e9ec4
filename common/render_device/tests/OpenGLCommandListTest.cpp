// The bytes OpenGL command lists record, made without a context: the device's
// uniform-location look-up is answered by the test.
#include "common/render_device/opengl/opengl_command_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "common/render_device/opengl/opengl_render_device.h"
#include "common/render_device/opengl/opengl_resources.h"

namespace mirova::opengl {
namespace {

using namespace render_device;

// Replaces the single step that would need a GL context, the query for a location. The look-up and
// its cache in the base class stay the real ones, so the counter shows how often the cache had to
// ask.
class StubLocationDevice : public OpenGLRenderDevice {
 public:
  std::map<std::string, int32_t> locations;
  int queries = 0;

 protected:
  // The program number is ignored, so two programs get the same locations and differ just in the
  // number of queries. Unknown names give -1, as glGetUniformLocation does.
  int32_t QueryUniformLocation(uint32_t, const std::string& name) override {
    ++queries;
    const auto found = locations.find(name);
    return found == locations.end() ? -1 : found->second;
  }
};

// Every record as its five words.
std::vector<uint32_t> Words(const OpenGLCommandList& list) {
  // Record i starts at word 5 * i, with its opcode first and four words after it. The copy relies
  // on a record being exactly 20 bytes.
  std::vector<uint32_t> words(list.GetCommands().size() * 5);
  std::memcpy(words.data(), list.GetCommands().data(), words.size() * 4);
  return words;
}

// Floats are compared by bit pattern, so the test sees the exact words stored, without rounding or
// tolerance.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

std::vector<int32_t> Opcodes(const OpenGLCommandList& list) {
  std::vector<int32_t> opcodes;
  for (const OpenGLCommand& command : list.GetCommands()) opcodes.push_back(command.opcode);
  return opcodes;
}

UniformLayoutDesc LayoutOf(std::vector<UniformFieldDesc> fields) {
  UniformLayoutDesc layout;
  layout.name = "values";
  // The binding's size is left at 0: the field list alone decides what SetUniformValues records.
  layout.bindings.push_back({0, UniformBindingKind::UniformBuffer, 0, std::move(fields)});
  return layout;
}

// Starts with a pipeline already bound, so record 0 is the pipeline's and the tests count their
// own records after it, hence the "1u +" in their sizes. The device is declared first because the
// list and the pipeline hold its address, and so it is destroyed last.
class OpenGLCommandListTest : public ::testing::Test {
 protected:
  OpenGLCommandListTest() {
    device.locations = {{"a", 3}, {"b", 7}, {"m", 11}};
    pipeline = std::make_unique<OpenGLGraphicsPipeline>(GraphicsPipelineDesc{}, &device, 42);
    list.BindGraphicsPipeline(pipeline.get());
  }

  StubLocationDevice device;
  std::unique_ptr<OpenGLGraphicsPipeline> pipeline;
  OpenGLCommandList list{&device};
};

TEST_F(OpenGLCommandListTest, UniformValuesTravelInPayloadRecordsAfterTheirHeader) {
  const UniformLayoutDesc layout = LayoutOf(
      {{"a", UniformFieldType::Float}, {"b", UniformFieldType::Vec3}, {"m", UniformFieldType::Mat4}});
  std::vector<float> data(20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = float(i) + 0.5f;
  list.SetUniformValues(layout, 0, data.data());
  const std::vector<uint32_t> words = Words(list);
  ASSERT_EQ(list.GetCommands().size(), 1u + 9u);  // the pipeline, then 2 + 2 + 5 records
  // Skips the pipeline's record. A header holds opcode, location and number of payload records;
  // the payload then fills whole records, opcode position included. So the headers for a, b and m
  // sit at w + 0, w + 10 and w + 20, their payloads at w + 5, w + 15 and w + 25.
  const uint32_t* w = &words[5];
  EXPECT_EQ(std::vector<uint32_t>(w, w + 3), (std::vector<uint32_t>{8, 3, 1}));
  EXPECT_EQ(std::vector<uint32_t>(w + 5, w + 10), (std::vector<uint32_t>{Bits(0.5f), 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint32_t>(w + 10, w + 13), (std::vector<uint32_t>{10, 7, 1}));
  // The Vec3 starts with the data's second float.
  EXPECT_EQ(std::vector<uint32_t>(w + 15, w + 20), (std::vector<uint32_t>{Bits(1.5f), Bits(2.5f), Bits(3.5f), 0, 0}));
  EXPECT_EQ(std::vector<uint32_t>(w + 20, w + 23), (std::vector<uint32_t>{18, 11, 4}));
  // Sixteen floats need four records of five words, 20 in all, so the last four are padding and
  // must be zero. The matrix begins at the fifth float, after 1 for a and 3 for b.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(w[25 + k], Bits(float(4 + k) + 0.5f)) << k;
  for (int k = 16; k < 20; ++k) EXPECT_EQ(w[25 + k], 0u) << k;
}

TEST_F(OpenGLCommandListTest, AnUnknownFieldTypeRecordsNothingAndReadsNothing) {
  const UniformLayoutDesc layout = LayoutOf(
      {{"a", UniformFieldType::Float}, {"b", static_cast<UniformFieldType>(5)}, {"m", UniformFieldType::Float}});
  const float data[] = {1.0f, 2.0f, 3.0f};
  list.SetUniformValues(layout, 0, data);
  const std::vector<uint32_t> words = Words(list);
  ASSERT_EQ(list.GetCommands().size(), 1u + 4u);
  EXPECT_EQ(words[5 * 3], 8u);
  EXPECT_EQ(words[5 * 3 + 1], 11u);
  // The value for m is data[1], not data[2]: the unknown field does not move the read position on.
  EXPECT_EQ(words[5 * 4], Bits(2.0f));
}

TEST_F(OpenGLCommandListTest, AMat3FillsNineWordsOfTwoRecordsAndZeroesTheTenth) {
  std::vector<float> data(9);
  for (size_t i = 0; i < data.size(); ++i) data[i] = float(i + 1);
  list.SetUniformValues(LayoutOf({{"m", UniformFieldType::Mat3}}), 0, data.data());
  const std::vector<uint32_t> words = Words(list);
  ASSERT_EQ(list.GetCommands().size(), 1u + 3u);
  EXPECT_EQ(std::vector<uint32_t>(words.begin() + 5, words.begin() + 8), (std::vector<uint32_t>{17, 11, 2}));
  // Words 0 to 4 are the pipeline's and 5 to 9 the header, so the nine values run from 10 to 18
  // across the border of the two payload records, leaving word 19 over.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(words[10 + size_t(k)], Bits(float(k + 1))) << k;
  EXPECT_EQ(words[19], 0u);
}

TEST_F(OpenGLCommandListTest, LocationsAreAskedOncePerProgramAndNameAndMissingOnesKeepMinusOne) {
  const UniformLayoutDesc layout = LayoutOf({{"a", UniformFieldType::Int}, {"nowhere", UniformFieldType::Int}});
  const int32_t data[] = {5, 6};
  list.SetUniformValues(layout, 0, data);
  list.SetUniformValues(layout, 0, data);
  // Two names asked once each although the values were set twice. The -1 for the missing name is
  // cached as well, or the count would be 3.
  EXPECT_EQ(device.queries, 2);
  EXPECT_EQ(static_cast<int32_t>(Words(list)[5 * 3 + 1]), -1);
  OpenGLGraphicsPipeline other(GraphicsPipelineDesc{}, &device, 43);
  list.BindGraphicsPipeline(&other);
  list.SetUniformValues(layout, 0, data);
  EXPECT_EQ(device.queries, 4);
  // GL may give a deleted program's number to a new one, so its cached locations must be dropped.
  // Both names are then asked again, taking the count from 4 to 6.
  device.ForgetProgram(43);
  list.SetUniformValues(layout, 0, data);
  EXPECT_EQ(device.queries, 6);
}

TEST(OpenGLCommandListRenderPassTest, RecordsViewportScissorAndTheClearsItsValuesAsk) {
  struct Case {
    const char* what;
    bool clearColor;
    bool clearDepthFlag;
    float depth;
    std::vector<int32_t> opcodes;
  };
  // Opcode 0 is the viewport, 1 the scissor, 2 the colour clear and 3 the depth clear. For depth
  // the value decides, not the flag: anything unequal to 0.0 clears, and that includes NaN.
  const Case cases[] = {
      {"nothing to clear", false, false, 0.0f, {0, 1}},
      {"depth flag without a value", false, true, 0.0f, {0, 1}},
      {"depth 1.0 with the flag off", false, false, 1.0f, {0, 1, 3}},
      {"NaN depth", false, false, std::numeric_limits<float>::quiet_NaN(), {0, 1, 3}},
      {"colour and depth", true, true, 1.0f, {0, 1, 2, 3}},
  };
  StubLocationDevice device;
  for (const Case& c : cases) {
    OpenGLCommandList list(&device);
    RenderPassDesc desc;
    desc.viewport = {1, 2, 30, 40};
    desc.scissor = {-1, 2, 3, 4};
    desc.colorAttachments[0].clear = c.clearColor;
    desc.colorAttachments[0].clearColor = {0.25f, 0.5f, 0.75f, 1.0f};
    desc.colorAttachments[1].clear = true;  // only attachment 0 clears
    desc.clearDepth = c.clearDepthFlag;
    desc.depthClearValue = c.depth;
    list.BeginRenderPass(desc);
    // Leaves no record of its own, as the expected opcodes show.
    list.EndRenderPass();
    EXPECT_EQ(Opcodes(list), c.opcodes) << c.what;
    const std::vector<uint32_t> words = Words(list);
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 1, words.begin() + 5), (std::vector<uint32_t>{1, 2, 30, 40}));
    // The negative x goes through unclamped, as the two's complement bits of -1.
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 6, words.begin() + 10),
              (std::vector<uint32_t>{uint32_t(-1), 2, 3, 4}));
    if (c.clearColor) {
      EXPECT_EQ(std::vector<uint32_t>(words.begin() + 11, words.begin() + 15),
                (std::vector<uint32_t>{Bits(0.25f), Bits(0.5f), Bits(0.75f), Bits(1.0f)}));
    }
  }
}

TEST(OpenGLCommandListBasicsTest, DrawsAndDispatchesCarryTheirCounts) {
  StubLocationDevice device;
  OpenGLCommandList list(&device);
  // The 99s and the -5 are there to be missed: the records carry just the vertex or index count
  // and the instance count.
  list.Draw(3, 99, 1);
  list.DrawIndexed(6, 99, -5, 2);
  list.Dispatch(4, 5, 6);
  list.End();
  list.CopyTextureToReadback(nullptr);
  const std::vector<uint32_t> words = Words(list);
  // Three records of five words, so End and a copy to readback add none.
  ASSERT_EQ(words.size(), 15u);
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 3), (std::vector<uint32_t>{21, 3, 1}));
  EXPECT_EQ(std::vector<uint32_t>(words.begin() + 5, words.begin() + 8), (std::vector<uint32_t>{22, 6, 2}));
  EXPECT_EQ(std::vector<uint32_t>(words.begin() + 10, words.begin() + 14), (std::vector<uint32_t>{25, 4, 5, 6}));
}

TEST(OpenGLCommandListBasicsTest, BindingBasesArePrefixSumsOfTheLayoutsBindingCounts) {
  StubLocationDevice device;
  UniformLayoutDescList layouts(3);
  layouts[0].bindings.resize(2);
  layouts[1].bindings.resize(1);
  layouts[2].bindings.resize(3);
  GraphicsPipelineDesc desc;
  desc.uniformLayouts = &layouts;
  OpenGLGraphicsPipeline pipeline(desc, &device, 1);
  OpenGLCommandList list(&device);
  list.BindGraphicsPipeline(&pipeline);
  // The layouts have 2, 1 and 3 bindings, so the bases are 0, 0 + 2 and 2 + 1; the last count
  // starts nothing. A pipeline without layouts empties the list instead of leaving these bases
  // behind.
  EXPECT_EQ(list.GetBindingBases(), (std::vector<uint32_t>{0, 2, 3}));
  OpenGLGraphicsPipeline bare(GraphicsPipelineDesc{}, &device, 2);
  list.BindGraphicsPipeline(&bare);
  EXPECT_TRUE(list.GetBindingBases().empty());
}

TEST(OpenGLCommandListBasicsTest, ExecuteSecondaryRecordsTheListObjectNotItsSecondaryBase) {
  StubLocationDevice device;
  OpenGLGraphicsPipeline pipeline(GraphicsPipelineDesc{}, &device, 1);
  std::unique_ptr<ISecondaryCommandList> secondary = device.CreateSecondaryCommandList(
      static_cast<IGraphicsPipeline*>(&pipeline), 0);
  auto* object = dynamic_cast<OpenGLCommandList*>(secondary.get());
  ASSERT_NE(object, nullptr);
  // The secondary interface sits at an offset inside the object, so the two addresses differ.
  // Without that difference the pointer checks below could not tell which one was recorded.
  ASSERT_NE(static_cast<void*>(object), static_cast<void*>(secondary.get()));
  EXPECT_EQ(Opcodes(*object), (std::vector<int32_t>{5}));

  OpenGLCommandList primary(&device);
  primary.ExecuteSecondary(secondary.get());
  // A null list is still recorded, as a null pointer.
  primary.ExecuteSecondary(nullptr);
  ASSERT_EQ(primary.GetCommands().size(), 2u);
  EXPECT_EQ(primary.GetCommands()[0].opcode, 26);
  EXPECT_EQ(primary.GetCommands()[0].GetPointer<OpenGLCommandList>(1), object);
  EXPECT_EQ(primary.GetCommands()[1].GetPointer<OpenGLCommandList>(1), nullptr);
  const uint64_t address = reinterpret_cast<uintptr_t>(object);
  EXPECT_EQ(primary.GetCommands()[0].words[0], uint32_t(address));  // low half first
  EXPECT_EQ(primary.GetCommands()[0].words[1], uint32_t(address >> 32));
}

TEST_F(OpenGLCommandListTest, ResetEmptiesTheListAndForgetsThePipeline) {
  list.Draw(3, 0, 1);
  list.SetName(u"kept");
  list.Reset();
  EXPECT_TRUE(list.GetCommands().empty());
  EXPECT_EQ(list.GetBoundGraphicsPipeline(), nullptr);
  EXPECT_EQ(list.GetName(), utils::mirova_ustring(u"kept"));
  const float value = 1.0f;
  // With no pipeline there is no program to look locations up in, so the values are dropped.
  list.SetUniformValues(LayoutOf({{"a", UniformFieldType::Float}}), 0, &value);
  EXPECT_TRUE(list.GetCommands().empty());
}

TEST(OpenGLCommandListBasicsTest, ASetBoundBeforeAnyPipelineRecordsNoBufferBinding) {
  StubLocationDevice device;
  OpenGLCommandList list(&device);
  UniformLayoutDesc layout;
  layout.bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {}});
  OpenGLUniformSet set(layout);
  list.BindUniformSet(&set, 0, 0);
  EXPECT_TRUE(list.GetCommands().empty());
}

TEST(OpenGLCommandListBasicsTest, AnUnknownOpcodeThrowsWhenTheListRuns) {
  StubLocationDevice device;
  OpenGLCommandList list(&device);
  list.Draw(3, 0, 1);
  // Turns the list's one record into an unknown one, so no draw is reached and the test needs no
  // context.
  const_cast<OpenGLCommand&>(list.GetCommands()[0]).opcode = 30;
  try {
    device.ExecuteCommandLists(&list);
    // Without this line a run that does not throw would pass unnoticed.
    ADD_FAILURE() << "ran";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unhandled cmd in ExecuteCommandLists()");
  }
}

}  // namespace
}  // namespace mirova::opengl
