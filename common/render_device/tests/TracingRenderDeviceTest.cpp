/*
 * Checks the tracing render device from both ends: the bytes it writes for each call, and the
 * objects it hands on to the device it wraps. Tests drive a TracingRenderDevice over either a
 * plain null device or a recorder device that notes its arguments in a shared Seen. They then copy
 * the writer's bytes, decode them into a tree of tagged records, and compare tags, ids and
 * payloads. Every trace opens with one record for the device itself, so records[0] is that one and
 * the test's own calls start at records[1]. Many checks find a record by its position, so adding
 * or moving a traced call in a test shifts the indexes after it.
 */
#include "common/render_device/tracing/tracing_render_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device/null/null_objects.h"
#include "common/render_device/null/null_render_device.h"
#include "common/render_device/tracing/trace_decoder.h"
#include "common/render_device/tracing/tracing_command_lists.h"
#include "common/render_device/tracing/tracing_resources.h"
#include "common/serialization/tagged_archive_exception.h"

namespace mirova::render_device {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes a copy of the writer's bytes, so a snapshot keeps its contents when later calls append to
// the trace, and two snapshots can be compared.
Bytes TraceBytes(const TracingRenderDevice& device) {
  const auto& writer = device.GetWriter();
  return Bytes(writer.GetData(), writer.GetData() + writer.GetBytesWritten());
}

// Decodes the whole trace from its first byte on each call. The result owns its records, so keep
// it in a local when references into it must last beyond one statement.
std::vector<TraceRecord> Records(const TracingRenderDevice& device) { return DecodeTrace(TraceBytes(device)); }

// Lists direct children only, in the order they were written and with repeats kept. Comparing the
// result therefore checks order and count as well as presence, while nested blocks need a call of
// their own.
std::vector<uint16_t> ChildTags(const TraceRecord& record) {
  std::vector<uint16_t> tags;
  for (const TraceRecord& child : record.children) tags.push_back(child.tag);
  return tags;
}

// Gives back the first direct child with the tag, so repeated tags, such as several 503 blocks in
// one allocation record, have to be reached by index instead. A missing tag throws, which ends the
// test with a message rather than reading a wrong record. The reference points into the record
// passed in and lives only as long as that does.
const TraceRecord& Child(const TraceRecord& record, uint16_t tag) {
  for (const TraceRecord& child : record.children) {
    if (child.tag == tag) return child;
  }
  throw std::runtime_error("no child " + std::to_string(tag));
}

// The leaf must hold at least four payload bytes. Just the first four are copied, through memcpy
// because a byte vector gives no promise of int alignment, so a longer payload shows only its
// leading part.
int32_t IntOf(const TraceRecord& leaf) {
  int32_t value = 0;
  std::memcpy(&value, leaf.payload.data(), 4);
  return value;
}

// Everything the wrapped device was handed, so that a test can tell that the
// tracing layer forwarded the objects the wrappers stand for.
struct Seen {
  RenderDeviceType type = RenderDeviceType::Null;
  // Makes pipeline, texture and framebuffer creation return null. The other creation calls of the
  // recorder device do not look at it.
  bool makeNothing = false;
  int pipelinesMade = 0;
  int pipelinesDestroyed = 0;
  // These pointers own nothing and serve only for address comparison. Each holds the argument of
  // the latest call, so null can mean either that no call came or that null was passed.
  const IShaderProgram* program = nullptr;
  const IPrimaryCommandList* executed = nullptr;
  const IUniformSet* boundSet = nullptr;
  const IVertexBuffer* boundBuffer = nullptr;
  const IGraphicsPipeline* boundPipeline = nullptr;
  const ISecondaryCommandList* executedSecondary = nullptr;
  const IUniformBuffer* indirectBuffer = nullptr;
  const ITexture* copySource = nullptr;
  const ITexture* copyDestination = nullptr;
  // Held by value, since the description is passed by reference and the test looks at it after
  // BeginRenderPass has returned.
  RenderPassDesc renderPass;
};

// Stands in for the wrapped command list. Each override only stores its argument in the shared
// Seen and accepts null, so when a null call throws, the exception comes from the tracing layer
// and not from here.
class RecordingList : public NullPrimaryCommandList {
 public:
  explicit RecordingList(Seen& seen) : seen_(seen) {}
  void BindUniformSet(IUniformSet* set, uint32_t, uint32_t) override { seen_.boundSet = set; }
  void BindVertexBuffer(IVertexBuffer* buffer) override { seen_.boundBuffer = buffer; }
  void DrawIndirect(IUniformBuffer* buffer, uint64_t, uint32_t) override { seen_.indirectBuffer = buffer; }
  void BeginRenderPass(const RenderPassDesc& desc) override { seen_.renderPass = desc; }
  void BindGraphicsPipeline(IGraphicsPipeline* pipeline) override { seen_.boundPipeline = pipeline; }
  void ExecuteSecondary(ISecondaryCommandList* list) override { seen_.executedSecondary = list; }
  void CopyTexture(ITexture* source, ITexture* destination) override {
    seen_.copySource = source;
    seen_.copyDestination = destination;
  }

 private:
  Seen& seen_;
};

// Counts its own construction and destruction in Seen, which lets a test prove that a pipeline was
// built and then released although the caller never received it. The destructor writes through the
// reference, so the Seen must outlive every pipeline.
class CountedPipeline : public NullGraphicsPipeline {
 public:
  CountedPipeline(const GraphicsPipelineDesc& desc, Seen& seen) : NullGraphicsPipeline(desc), seen_(seen) {
    ++seen_.pipelinesMade;
  }
  ~CountedPipeline() override { ++seen_.pipelinesDestroyed; }

 private:
  Seen& seen_;
};

// A device whose textures copy in padded rows of 256 bytes, as a Direct3D
// 12 copy footprint does, and read back a pattern.
class PaddedTexture : public NullTexture {
 public:
  using NullTexture::NullTexture;
  // The 64-bit factor makes the product 64 bits wide. For the 3 by 5 texture used below this gives
  // 256 * 5 = 1280, far more than the 15 texels the caller holds.
  uint64_t GetDataSize() const override { return uint64_t{256} * GetDesc().height; }
  // Writes width * height bytes without any row padding, so the destination needs that many and
  // not GetDataSize() of them. Byte i becomes i + 1, which keeps the first byte distinct from a
  // zeroed buffer; a 3 by 5 texture yields 1 to 15.
  void Readback(void* destination) override {
    auto* bytes = static_cast<uint8_t*>(destination);
    for (uint64_t i = 0; i < uint64_t{GetDesc().width} * GetDesc().height; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  }
};

// The innermost device of the forwarding tests. It replaces the calls whose arguments or results
// the tests look at and leaves the others, such as uniform set allocations and vertex buffers, to
// the null device. The Seen is held by reference and has to be declared before the tracing device
// that owns this object.
class ForwardingRecorderDevice : public NullRenderDevice {
 public:
  explicit ForwardingRecorderDevice(Seen& seen) : NullRenderDevice(1), seen_(seen) {}
  RenderDeviceType GetType() const override { return seen_.type; }
  std::unique_ptr<IGraphicsPipeline> CreateGraphicsPipeline(const GraphicsPipelineDesc& desc) override {
    // Stored before the refusal check, so the program that arrived is known even when no pipeline
    // is made.
    seen_.program = desc.program;
    if (seen_.makeNothing) return nullptr;
    return std::make_unique<CountedPipeline>(desc, seen_);
  }
  std::unique_ptr<ITexture> CreateTexture(const TextureDesc& desc) override {
    if (seen_.makeNothing) return nullptr;
    return std::make_unique<PaddedTexture>(desc);
  }
  std::unique_ptr<IFramebuffer> CreateFramebuffer(uint32_t count) override {
    if (seen_.makeNothing) return nullptr;
    return NullRenderDevice::CreateFramebuffer(count);
  }
  std::unique_ptr<IPrimaryCommandList> CreatePrimaryCommandList(uint32_t) override {
    return std::make_unique<RecordingList>(seen_);
  }
  void ExecuteCommandLists(IPrimaryCommandList* list) override { seen_.executed = list; }

 private:
  Seen& seen_;
};

// Builds one binding of 16 bytes without fields for each kind, in the given order, so a position
// in the list is also the binding index the tests pass to GetUniformBuffer, GetSampler or
// GetTexture. An empty list gives a layout without bindings.
UniformLayoutDesc LayoutOf(std::vector<UniformBindingKind> kinds) {
  UniformLayoutDesc layout;
  layout.name = "frame";
  for (UniformBindingKind kind : kinds) layout.bindings.push_back({16, kind, 0, {}});
  return layout;
}

// Pins the encoding byte for byte, where the other tests mostly go through the decoder and would
// miss a change made to writer and decoder alike. The second half also shows that a new record is
// appended and leaves the first 13 bytes as they were.
TEST(TracingRenderDeviceTest, FreshTraceAndFramebufferBytes) {
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  const Bytes fresh = {0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(TraceBytes(device), fresh);

  auto framebuffer = device.CreateFramebuffer(3);
  Bytes expected = fresh;
  const Bytes record = {0x20, 0x03, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                        0x21, 0x03, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                        0x22, 0x03, 0x01, 0x00, 0x00, 0x00, 0x02};
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(TraceBytes(device), expected);
}

TEST(TracingRenderDeviceTest, TheTwoHundredFiftySixthObjectTakesTwoIdBytes) {
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  std::vector<std::unique_ptr<IFramebuffer>> framebuffers;
  // The device already has id 1, so these 254 framebuffers take ids 2 to 255 and the last of them
  // is the largest id that fits in one byte.
  for (int i = 0; i < 254; ++i) framebuffers.push_back(device.CreateFramebuffer(0));
  Bytes trace = TraceBytes(device);
  // ... 802, size 1, id 255.
  EXPECT_EQ(Bytes(trace.end() - 7, trace.end()), (Bytes{0x22, 0x03, 1, 0, 0, 0, 0xFF}));
  framebuffers.push_back(device.CreateFramebuffer(0));
  trace = TraceBytes(device);
  // The size field grows from 1 to 2 and the id follows with its low byte first: 0x00, 0x01 is
  // 256. That is why eight trailing bytes are compared here and seven above.
  EXPECT_EQ(Bytes(trace.end() - 8, trace.end()), (Bytes{0x22, 0x03, 2, 0, 0, 0, 0x00, 0x01}));
  EXPECT_EQ(Records(device).back().children.back().id, 256u);
}

TEST(TracingRenderDeviceTest, IdsAreHandedOutOnceAndNeverReused) {
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  // Plain integers will do, because an id belongs to an address and not to a kind of object. The
  // first request for an address assigns the next number, and later requests return the same one.
  int a = 0;
  int b = 0;
  EXPECT_EQ(device.GetObjectId(nullptr), 0u);
  EXPECT_EQ(device.GetObjectId(&device), 1u);
  EXPECT_EQ(device.GetObjectId(&a), 2u);
  EXPECT_EQ(device.GetObjectId(&b), 3u);
  EXPECT_EQ(device.GetObjectId(&a), 2u);
  device.ForgetObject(&a);
  // Forgetting drops the address but does not free its number: 2 stays used and 3 belongs to b, so
  // the same address now gets 4. Handing out 2 again would make two objects look like one in the
  // trace.
  EXPECT_EQ(device.GetObjectId(&a), 4u);

  // A texture made after another was destroyed is announced afresh, wherever
  // the allocator puts it, and nothing marks the destruction.
  device.CreateTexture({}).reset();
  auto second = device.CreateTexture({});
  const std::vector<TraceRecord> records = Records(device);
  // The device and the two textures make three records; a record for the destruction would be a
  // fourth.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_NE(records[1].children.back().id, records[2].children.back().id);
}

// Ids follow the order of announcement. With the device at 1, the set gets 2, its uniform buffer
// 3, its sampler 4, and the allocation itself comes last with 5. A reader of the trace thus knows
// the parts before the whole.
TEST(TracingRenderDeviceTest, AllocationAnnouncesSetsBuffersAndSamplersBeforeItself) {
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  auto allocation =
      device.CreateUniformSetAllocation(LayoutOf({UniformBindingKind::UniformBuffer, UniformBindingKind::Sampler}), 1);
  auto empty = device.CreateUniformSetAllocation(LayoutOf({UniformBindingKind::UniformBuffer}), 0);
  const std::vector<TraceRecord> records = Records(device);
  ASSERT_EQ(records.size(), 3u);

  const TraceRecord& first = records[1];
  EXPECT_EQ(ChildTags(first), (std::vector<uint16_t>{2, 1601, 501, 503, 502}));
  const TraceRecord& set = Child(first, 503);
  EXPECT_EQ(Child(set, 504).id, 2u);
  const TraceRecord& entries = Child(set, 505);
  ASSERT_EQ(ChildTags(entries), (std::vector<uint16_t>{3300, 3200}));
  EXPECT_EQ(entries.children[0].id, 3u);
  EXPECT_EQ(entries.children[1].id, 4u);
  EXPECT_EQ(Child(first, 502).id, 5u);
  // The buffer the caller gets from the allocation must be the very object announced in the
  // record. If the getter returned some other pointer, this request would assign a fresh id
  // instead of finding 3.
  EXPECT_EQ(device.GetObjectId(allocation->GetSet(0)->GetUniformBuffer(0)), 3u);

  EXPECT_EQ(ChildTags(records[2]), (std::vector<uint16_t>{2, 1601, 501, 502}));
  // An allocation of zero sets is still recorded, with a count of 0 and no 503 block.
  EXPECT_EQ(IntOf(Child(records[2], 501)), 0);
}

// Creates one object after another and then checks each record by position: 1 is the library, 2
// the program, 3 and 4 the graphics pipelines, 5 the compute pipeline, 6 the texture, 7 and 8 the
// vertex buffers, and 9 the upload.
TEST(TracingRenderDeviceTest, RecordsLeaveOutWhatTheyDoNotCarry) {
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  auto library = device.CreateShaderLibrary({});
  auto program = library->CreateProgram({});
  UniformLayoutDescList layouts = {LayoutOf({}), LayoutOf({UniformBindingKind::UniformBuffer})};
  GraphicsPipelineDesc desc;
  desc.program = program.get();
  desc.uniformLayouts = &layouts;
  desc.name = u"named pipeline";
  auto pipeline = device.CreateGraphicsPipeline(desc);
  desc.uniformLayouts = nullptr;
  auto withoutLayouts = device.CreateGraphicsPipeline(desc);
  ComputePipelineDesc compute;
  compute.program = program.get();
  auto computePipeline = device.CreateComputePipeline(compute);

  TextureDesc textureDesc;
  textureDesc.dimension = 1;
  textureDesc.name = u"named texture";
  auto texture = device.CreateTexture(textureDesc);
  const std::vector<uint8_t> vertices(12, 7);
  const std::vector<uint8_t> indices(6, 9);
  // The payload sizes come from the description: 4 * 3 = 12 vertex bytes and 3 * 2 = 6 index
  // bytes, which match the two arrays above.
  VertexBufferDesc bufferDesc{vertices.data(), 4, 3, indices.data(), 3, 2};
  auto buffer = device.CreateVertexBuffer(bufferDesc);
  auto noBytes = device.CreateVertexBuffer(VertexBufferDesc{nullptr, 4, 3, nullptr, 0, 0});
  texture->Upload(vertices.data(), 5);

  const std::vector<TraceRecord> records = Records(device);
  ASSERT_EQ(records.size(), 10u);
  // No base pipeline: no 402 (or 302); no name anywhere.
  EXPECT_EQ(ChildTags(records[3]), (std::vector<uint16_t>{2, 220, 1600, 1700, 401}));
  const TraceRecord& list = Child(records[3], 1600);
  ASSERT_EQ(list.children.size(), 2u);
  // A layout without bindings and a binding without fields are empty blocks.
  EXPECT_TRUE(Child(list.children[0], 1605).children.empty());
  EXPECT_EQ(ChildTags(Child(Child(list.children[1], 1605), 1606)), (std::vector<uint16_t>{1607, 1608, 1610, 1609}));
  EXPECT_TRUE(Child(Child(Child(list.children[1], 1605), 1606), 1609).children.empty());
  EXPECT_EQ(ChildTags(Child(records[3], 1700)),
            (std::vector<uint16_t>{1800, 1900, 2000, 2100, 2200, 2300, 2400, 2600, 2700}));
  // A pipeline without a layout list writes an empty list.
  EXPECT_TRUE(Child(records[4], 1600).children.empty());
  EXPECT_EQ(ChildTags(records[5]), (std::vector<uint16_t>{2, 220, 1600, 301}));
  EXPECT_EQ(ChildTags(records[6]), (std::vector<uint16_t>{2, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711,
                                                          712, 713, 714, 715}));
  EXPECT_EQ(ChildTags(records[7]), (std::vector<uint16_t>{2, 601, 602}));
  EXPECT_EQ(Child(records[7], 601).payload, vertices);
  // Without source data the block is still written but stays empty, although the description asks
  // for 4 * 3 bytes.
  EXPECT_TRUE(Child(records[8], 601).payload.empty());
  EXPECT_EQ(ChildTags(records[9]), (std::vector<uint16_t>{715, 3101}));

  const Bytes trace = TraceBytes(device);
  using namespace std::string_literals;
  // Searches for the names both as single bytes and as 16-bit characters with the low byte first.
  // The s suffix matters for the second text, since a plain C string would end at its first zero
  // byte and search for just "n".
  for (const std::string& text : {"named"s, "n\0a\0m\0e\0d"s}) {
    EXPECT_EQ(std::search(trace.begin(), trace.end(), text.begin(), text.end()), trace.end()) << text;
  }
}

TEST(TracingRenderDeviceTest, CreationsTheWrappedDeviceRefusesReturnAndRecordNothing) {
  Seen seen;
  seen.makeNothing = true;
  TracingRenderDevice device(std::make_unique<ForwardingRecorderDevice>(seen));
  EXPECT_EQ(device.CreateTexture({}), nullptr);
  EXPECT_EQ(device.CreateFramebuffer(2), nullptr);
  // The description has no program, which would throw if a record were attempted. Null comes back
  // instead, so the result of the wrapped device is looked at before any record is written.
  EXPECT_EQ(device.CreateGraphicsPipeline({}), nullptr);
  // 13 bytes is the length of a fresh trace, so none of the three refused calls wrote anything or
  // left a partial record.
  EXPECT_EQ(device.GetWriter().GetBytesWritten(), 13u);
}

// A record that needs an object the device never announced throws after the
// wrapped object has done the work; a creation then hands back nothing. The
// refused record leaves nothing behind: the trace reads on.
TEST(TracingRenderDeviceTest, NullWhereARecordNeedsAnObjectThrowsAfterTheWork) {
  // Members are destroyed in reverse order, so seen has to stay first: the wrapped device and its
  // command list hold references to it. For the same reason a Rig is filled in place and passed by
  // reference, never moved.
  struct Rig {
    Seen seen;
    std::unique_ptr<TracingRenderDevice> device;
    std::unique_ptr<IPrimaryCommandList> list;
    std::unique_ptr<IFramebuffer> framebuffer;
    std::unique_ptr<IUniformSetAllocation> allocation;
  };
  struct Case {
    const char* name;
    std::function<void(Rig&)> call;
  };
  const Case cases[] = {
      {"pipeline without program",
       [](Rig& rig) {
         std::unique_ptr<IGraphicsPipeline> pipeline;
         try {
           pipeline = rig.device->CreateGraphicsPipeline({});
         } catch (...) {
           // One pipeline made and one destroyed by the time the exception arrives: the wrapped
           // device did its work, and the result was released while the stack unwound instead of
           // leaking.
           EXPECT_EQ(rig.seen.pipelinesMade, 1);
           EXPECT_EQ(rig.seen.pipelinesDestroyed, 1);
           // Passed on so that the loop below checks the message of this case as it does for the
           // others.
           throw;
         }
       }},
      {"bind null set", [](Rig& rig) { rig.list->BindUniformSet(nullptr, 0, 0); }},
      {"bind null vertex buffer", [](Rig& rig) { rig.list->BindVertexBuffer(nullptr); }},
      {"indirect draw from null", [](Rig& rig) { rig.list->DrawIndirect(nullptr, 0, 1); }},
      {"bind null pipeline", [](Rig& rig) { rig.list->BindGraphicsPipeline(nullptr); }},
      {"execute null secondary", [](Rig& rig) { rig.list->ExecuteSecondary(nullptr); }},
      {"execute null list", [](Rig& rig) { rig.device->ExecuteCommandLists(nullptr); }},
      {"copy null texture", [](Rig& rig) { rig.list->CopyTextureToSurface(nullptr); }},
      {"clear colour attachment", [](Rig& rig) { rig.framebuffer->SetColorAttachment(0, nullptr); }},
      {"sampler without texture",
       [](Rig& rig) { rig.allocation->GetSet(0)->GetSampler(0)->SetBinding({nullptr, 3}); }},
      {"another device's texture",
       [](Rig& rig) {
         // This texture was never created through the device, so it has no id there. It takes the
         // same error path as null although the pointer is valid.
         NullTexture foreign({});
         rig.framebuffer->SetDepthAttachment(&foreign);
       }},
  };
  for (const Case& c : cases) {
    // Each case gets its own device and trace, so the record count below does not depend on which
    // cases ran before.
    Rig rig;
    rig.device = std::make_unique<TracingRenderDevice>(std::make_unique<ForwardingRecorderDevice>(rig.seen));
    rig.list = rig.device->CreatePrimaryCommandList(0);
    rig.framebuffer = rig.device->CreateFramebuffer(1);
    rig.allocation = rig.device->CreateUniformSetAllocation(LayoutOf({UniformBindingKind::Sampler}), 1);
    try {
      c.call(rig);
      ADD_FAILURE() << c.name << ": nothing thrown";
    } catch (const tagged_archive::TaggedArchiveException& e) {
      EXPECT_STREQ(e.what(), "WriteTaggedReferenceID called with zero or unknown id.") << c.name;
    }
    // One ordinary call after the failure shows that the writer is still usable. If the refused
    // record had left an open block or stray bytes, this record would be nested, misread or at
    // another position.
    rig.device->Present();
    const std::vector<TraceRecord> records = Records(*rig.device);
    // Device, command list, framebuffer and allocation make four records, and Present adds the
    // fifth. A sixth would mean that the refused call was recorded after all.
    ASSERT_EQ(records.size(), 5u) << c.name;
    EXPECT_EQ(records.back().tag, 1400) << c.name;
  }
}

// The caller holds wrappers while the wrapped device must receive its own objects, so each pointer
// seen below is compared with Wrapped(). The trace goes the other way and names the wrappers by
// their ids.
TEST(TracingRenderDeviceTest, WrappersForwardTheObjectsTheyStandFor) {
  Seen seen;
  TracingRenderDevice device(std::make_unique<ForwardingRecorderDevice>(seen));
  auto library = device.CreateShaderLibrary({});
  auto program = library->CreateProgram({});
  GraphicsPipelineDesc desc;
  desc.program = program.get();
  auto pipeline = device.CreateGraphicsPipeline(desc);
  auto secondary = device.CreateSecondaryCommandList(pipeline.get(), 0);
  auto allocation = device.CreateUniformSetAllocation(LayoutOf({UniformBindingKind::UniformBuffer}), 1);
  auto buffer = device.CreateVertexBuffer({});
  auto source = device.CreateTexture({});
  auto destination = device.CreateTexture({});
  auto framebuffer = device.CreateFramebuffer(1);
  auto list = device.CreatePrimaryCommandList(0);

  RenderPassDesc pass;
  pass.framebuffer = framebuffer.get();
  // Only one of the four attachments gets a resolve target, so the test covers both the replaced
  // pointer and the ones that stay null.
  pass.colorAttachments[2].resolveTarget = destination.get();
  list->BeginRenderPass(pass);
  list->BindGraphicsPipeline(pipeline.get());
  list->BindUniformSet(allocation->GetSet(0), 0, 0);
  list->BindVertexBuffer(buffer.get());
  list->DrawIndirect(allocation->GetSet(0)->GetUniformBuffer(0), 0, 1);
  list->ExecuteSecondary(secondary.get());
  list->CopyTexture(source.get(), destination.get());
  list->End();
  device.ExecuteCommandLists(list.get());

  // The static casts at the calls are valid because every object came from the tracing device,
  // which returns its own wrapper types behind the interfaces.
  auto wrapped = [](auto* wrapper) { return wrapper->Wrapped(); };
  EXPECT_EQ(seen.program, wrapped(static_cast<TracingShaderProgram*>(program.get())));
  EXPECT_EQ(seen.renderPass.framebuffer, wrapped(static_cast<TracingFramebuffer*>(framebuffer.get())));
  EXPECT_EQ(seen.renderPass.colorAttachments[2].resolveTarget,
            wrapped(static_cast<TracingTexture*>(destination.get())));
  EXPECT_EQ(seen.renderPass.colorAttachments[0].resolveTarget, nullptr);
  EXPECT_EQ(pass.framebuffer, framebuffer.get());  // the caller's description is left as it was
  EXPECT_EQ(seen.boundPipeline, wrapped(static_cast<TracingGraphicsPipeline*>(pipeline.get())));
  EXPECT_EQ(seen.boundSet, wrapped(static_cast<TracingUniformSet*>(allocation->GetSet(0))));
  EXPECT_EQ(seen.boundBuffer, wrapped(static_cast<TracingVertexBuffer*>(buffer.get())));
  EXPECT_EQ(seen.indirectBuffer,
            wrapped(static_cast<TracingUniformBuffer*>(allocation->GetSet(0)->GetUniformBuffer(0))));
  EXPECT_EQ(seen.executedSecondary, wrapped(static_cast<TracingSecondaryCommandList*>(secondary.get())));
  EXPECT_EQ(seen.copySource, wrapped(static_cast<TracingTexture*>(source.get())));
  EXPECT_EQ(seen.copyDestination, wrapped(static_cast<TracingTexture*>(destination.get())));
  EXPECT_EQ(seen.executed, wrapped(static_cast<TracingPrimaryCommandList*>(list.get())));

  // Records name the caller's objects, each under the list's own tag.
  const std::vector<TraceRecord> records = Records(device);
  const TraceRecord& copy = records[records.size() - 3];  // then End and the submission
  ASSERT_EQ(copy.tag, 3527);
  EXPECT_EQ(ChildTags(copy), (std::vector<uint16_t>{901, 715, 715}));
  EXPECT_EQ(copy.children[1].id, device.GetObjectId(source.get()));
  EXPECT_EQ(copy.children[2].id, device.GetObjectId(destination.get()));
  // Nine records follow the last creation: the seven list calls from BeginRenderPass to
  // CopyTexture, then End and the submission. The render pass is the first of them, hence size() -
  // 9, and the copy the seventh, hence size() - 3.
  const TraceRecord& pass3520 = records[records.size() - 9];
  ASSERT_EQ(pass3520.tag, 3520);
  EXPECT_EQ(ChildTags(pass3520), (std::vector<uint16_t>{901, 802, 3004, 3006, 1900, 2000, 3521, 3522}));
  const TraceRecord& colours = Child(pass3520, 3004);
  ASSERT_EQ(colours.children.size(), 4u);
  EXPECT_EQ(ChildTags(colours.children[0]), (std::vector<uint16_t>{3007, 708, 709, 710, 711}));
  // The extra 3009 appears just for attachment 2, the one with a resolve target; attachment 0
  // leaves it out rather than writing an empty one.
  EXPECT_EQ(ChildTags(colours.children[2]), (std::vector<uint16_t>{3007, 708, 709, 710, 711, 3009}));
}

// Getters must return the caller's own pointers. The wrapped objects hold unwrapped ones, so
// simply forwarding a getter would hand out objects the caller has never seen and that carry no
// id.
TEST(TracingRenderDeviceTest, GettersAnswerWithWhatTheCallerSet) {
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  auto library = device.CreateShaderLibrary({});
  auto program = library->CreateProgram({});
  GraphicsPipelineDesc graphics;
  graphics.program = program.get();
  graphics.sampleCount = 4;
  auto pipeline = device.CreateGraphicsPipeline(graphics);
  EXPECT_EQ(pipeline->GetDesc().program, program.get());
  EXPECT_EQ(pipeline->GetDesc().sampleCount, 4u);
  ComputePipelineDesc compute;
  compute.program = program.get();
  compute.name = u"c";
  auto computePipeline = device.CreateComputePipeline(compute);
  EXPECT_EQ(computePipeline->GetDesc().program, program.get());
  EXPECT_EQ(computePipeline->GetName(), u"c");

  auto texture = device.CreateTexture({});
  auto framebuffer = device.CreateFramebuffer(2);
  EXPECT_EQ(framebuffer->GetColorAttachmentCount(), 2u);
  framebuffer->SetColorAttachment(1, texture.get());
  framebuffer->SetDepthAttachment(texture.get());
  EXPECT_EQ(framebuffer->GetColorAttachment(0), nullptr);
  EXPECT_EQ(framebuffer->GetColorAttachment(1), texture.get());
  EXPECT_EQ(framebuffer->GetDepthAttachment(), texture.get());

  auto allocation = device.CreateUniformSetAllocation(
      LayoutOf({UniformBindingKind::UniformBuffer, UniformBindingKind::DynamicUniformBuffer,
              UniformBindingKind::Sampler, UniformBindingKind::ReadOnlyTexture}),
      2);
  ASSERT_EQ(allocation->GetCount(), 2u);
  IUniformSet* set = allocation->GetSet(1);
  EXPECT_NE(set->GetUniformBuffer(0), nullptr);
  // Binding 1 is a dynamic uniform buffer, which owns no buffer object. Asking for a kind that
  // does not match the binding gives null and does not throw.
  EXPECT_EQ(set->GetUniformBuffer(1), nullptr);
  EXPECT_EQ(set->GetSampler(1), nullptr);
  ITextureSampler* sampler = set->GetSampler(2);
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->GetBinding().texture, nullptr);
  EXPECT_EQ(sampler->GetBinding().value, 0);
  sampler->SetBinding({texture.get(), 7});
  EXPECT_EQ(sampler->GetBinding().texture, texture.get());
  EXPECT_EQ(sampler->GetBinding().value, 7);
  // The wrapped sampler holds the wrapped texture.
  EXPECT_EQ(static_cast<TracingTextureSampler*>(sampler)->Wrapped()->GetBinding().texture,
            static_cast<TracingTexture*>(texture.get())->Wrapped());
  EXPECT_EQ(set->GetTexture(3), nullptr);
  set->SetTexture(3, texture.get());
  EXPECT_EQ(set->GetTexture(3), texture.get());
  EXPECT_EQ(set->GetLayout().bindings.size(), 4u);

  // Two sets, each announcing one buffer and one sampler.
  const std::vector<TraceRecord> records = Records(device);
  // Found by tag because several other objects were created first. The dereference needs a match
  // to exist, and the allocation made above provides it.
  const TraceRecord& record = *std::find_if(records.begin(), records.end(), [](auto& r) { return r.tag == 500; });
  EXPECT_EQ(ChildTags(record), (std::vector<uint16_t>{2, 1601, 501, 503, 503, 502}));
  // children[4] is the second of the two 503 blocks. The layout has four bindings but only the
  // plain uniform buffer and the sampler are listed, since the dynamic buffer and the texture
  // binding have no object to announce.
  EXPECT_EQ(ChildTags(Child(record.children[4], 505)), (std::vector<uint16_t>{3300, 3200}));
}

// Writes through a mapped pointer cannot be observed as they happen, so the contents are recorded
// at unmap time. Filling the memory between Map and Unmap is what makes the payloads below differ
// from the initial data.
TEST(TracingRenderDeviceTest, UnmapRecordsTheBytesAsTheyStandThen) {
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  auto allocation = device.CreateUniformSetAllocation(LayoutOf({UniformBindingKind::UniformBuffer}), 1);
  IUniformBuffer* uniforms = allocation->GetSet(0)->GetUniformBuffer(0);
  // 4 * 2 gives 8 vertex bytes and 3 * 2 gives 6 index bytes. These are the lengths filled below
  // and expected in the payloads.
  auto buffer = device.CreateVertexBuffer(VertexBufferDesc{nullptr, 4, 2, nullptr, 3, 2});

  uniforms->Unmap();  // no map open: no bytes to show
  auto* bytes = static_cast<uint8_t*>(uniforms->Map());
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  uniforms->Unmap();
  auto* vertices = static_cast<uint8_t*>(buffer->MapVertexData());
  std::memset(vertices, 0x5A, 8);
  buffer->UnmapVertexData();
  auto* indices = static_cast<uint8_t*>(buffer->MapIndexData());
  std::memset(indices, 0x33, 6);
  buffer->UnmapIndexData();
  // The value does not fit in 32 bits. Its low half is 9, and that is what the four bytes read by
  // IntOf show.
  uniforms->SetUserValue(0x1'0000'0009);
  uniforms->SetSize(32);

  const std::vector<TraceRecord> records = Records(device);
  // The device, allocation and vertex buffer come first, so the nine calls above are records 3 to
  // 11 in call order, with the unmap that had no open map at 3.
  ASSERT_EQ(records.size(), 12u);
  EXPECT_EQ(records[3].tag, 3302);
  EXPECT_TRUE(Child(records[3], 3303).payload.empty());
  EXPECT_EQ(ChildTags(records[4]), (std::vector<uint16_t>{3300}));
  Bytes expected(16);
  for (int i = 0; i < 16; ++i) expected[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(Child(records[5], 3303).payload, expected);
  EXPECT_EQ(records[6].tag, 3400);
  EXPECT_EQ(Child(records[7], 3402).payload, Bytes(8, 0x5A));
  EXPECT_EQ(records[8].tag, 3403);
  EXPECT_EQ(Child(records[9], 3405).payload, Bytes(6, 0x33));
  EXPECT_EQ(IntOf(Child(records[10], 3305)), 9);
  EXPECT_EQ(IntOf(Child(records[11], 3307)), 32);
}

// The recorded length must come from the texture or layout description. Taking the wrapped
// device's padded size would read 1280 bytes from a caller buffer of 15.
TEST(TracingRenderDeviceTest, UploadsAndUniformValuesRecordTheBytesTheCallerHandedOver) {
  Seen seen;
  TracingRenderDevice device(std::make_unique<ForwardingRecorderDevice>(seen));
  TextureDesc desc;
  desc.width = 3;
  desc.height = 5;
  auto texture = device.CreateTexture(desc);
  ASSERT_EQ(texture->GetDataSize(), 256u * 5);  // the wrapped device's padded copy size
  const Bytes texels(15, 0x11);
  texture->Upload(texels.data(), 0);
  // The temporary record list lives until the comparison is finished, so the reference returned by
  // Child is still valid here.
  EXPECT_EQ(Child(Records(device).back(), 3101).payload, texels);

  // The tight size of a 3D texture counts its depth.
  TextureDesc volume;
  volume.format = TextureFormat::RGBA8;
  // 2 * 2 * 2 texels of 4 bytes make 32. Leaving out the depth would record only 16 of them.
  volume.width = volume.height = volume.layers = 2;
  volume.dimension = 1;
  auto lut = device.CreateTexture(volume);
  const Bytes volumeTexels(32, 0x22);
  lut->Upload(volumeTexels.data(), 0);
  EXPECT_EQ(Child(Records(device).back(), 3101).payload, volumeTexels);

  Bytes pattern(15, 0);
  texture->Readback(pattern.data());
  EXPECT_EQ(pattern[0], 1);
  EXPECT_EQ(pattern[14], 15);

  UniformLayoutDesc layout = LayoutOf({UniformBindingKind::UniformBuffer, UniformBindingKind::UniformBuffer});
  // The fields add up to 4 + 12 + 64 = 80 bytes, the exact length of the values array. Reading the
  // 4096 bytes of the other binding would run past its end.
  layout.bindings[0].fields = {{"a", UniformFieldType::Float}, {"b", UniformFieldType::Vec3},
                               {"m", UniformFieldType::Mat4}};
  layout.bindings[1].size = 4096;  // the last binding's size is not what the list reads
  const Bytes values(80, 0x44);
  auto list = device.CreatePrimaryCommandList(0);
  list->SetUniformValues(layout, 2, values.data());
  list->SetUniformValues(LayoutOf({}), 2, values.data());
  const std::vector<TraceRecord> records = Records(device);
  EXPECT_EQ(ChildTags(records[records.size() - 2]), (std::vector<uint16_t>{901, 3501, 3504}));
  EXPECT_EQ(Child(records[records.size() - 2], 3504).payload, values);
  // A layout without bindings gives no size to read, so the call is still recorded but with an
  // empty payload, even though a valid pointer was passed.
  EXPECT_TRUE(Child(records.back(), 3504).payload.empty());
}

TEST(TracingRenderDeviceTest, QueriesAreForwardedAndNotRecorded) {
  Seen seen;
  seen.type = RenderDeviceType::OpenGL;
  TracingRenderDevice device(std::make_unique<ForwardingRecorderDevice>(seen));
  // Compared as a number, so the test also fails if the enumeration is reordered, not just if the
  // call is not forwarded.
  EXPECT_EQ(static_cast<int>(device.GetType()), 2);
  EXPECT_EQ(device.GetVersion(), 1);
  EXPECT_EQ(device.GetFramesInFlight(), 1u);
  device.Initialize({}, {});
  device.Resize(4, 4);
  EXPECT_EQ(device.GetSurface(), nullptr);
  // Still the length of a fresh trace: Initialize and Resize reach the wrapped device but leave no
  // record, just like the getters.
  EXPECT_EQ(device.GetWriter().GetBytesWritten(), 13u);
  EXPECT_THROW(TracingRenderDevice(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace mirova::render_device
