/*
 * Forwards each call to the wrapped device first and then writes a record of it, so the trace
 * holds calls in the order they completed. A Create method stops without a record when the device
 * gives nothing; otherwise it wraps the result and writes a record whose last child announces the
 * wrapper's id. Later records name that object by the same id, found through objectIds_, which is
 * keyed on the wrapper's address. Ids needed as references are looked up before a record opens, so
 * an unknown object cannot leave one half written. The Record methods at the end are the command
 * lists' side of this: they only write, and forward nothing.
 */
#include "common/render_device/tracing/tracing_render_device.h"

#include <stdexcept>

#include "common/render_device/tracing/trace_description_writers.h"
#include "common/render_device/tracing/tracing_command_lists.h"
#include "common/render_device/tracing/tracing_resources.h"

namespace mirova::render_device {

namespace {

// The archive's integer children are signed, so the value keeps its bits and may change its sign:
// 7 stays 7, while 4294967295 is written as -1. A reader gets the count back by casting to
// uint32_t.
int32_t TraceInt(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

// Record 1 opens the trace and announces this device under tag 2. It has to come first, since
// BeginDeviceRecord refers to the device by that id. As the first object seen, the device takes id
// 1.
TracingRenderDevice::TracingRenderDevice(std::unique_ptr<IRenderDevice> device) : device_(std::move(device)) {
  if (!device_) throw std::invalid_argument("TracingRenderDevice needs a device to trace");
  writer_.WriteTagBegin(1);
  WriteObjectId(2, this);
  writer_.WriteTagEnd(1);
}

TracingRenderDevice::~TracingRenderDevice() { ForgetObject(this); }

// try_emplace leaves an existing entry alone, so repeated calls for one address give the same id.
// The counter moves only when an entry was added. Ids start at 1, which keeps 0 free to mean no
// object. The new entry starts unannounced, and only WriteObjectId changes that.
uint64_t TracingRenderDevice::GetObjectId(const void* object) {
  if (!object) return 0;
  const auto [found, added] = objectIds_.try_emplace(object, ObjectEntry{nextId_, false});
  if (added) ++nextId_;
  return found->second.id;
}

// The object must not be null: GetObjectId makes no entry for null, so the lookup by at() would
// throw. The flag is set after the write, so an id counts as announced only once its child has
// been written.
void TracingRenderDevice::WriteObjectId(uint16_t tag, const void* object) {
  const uint64_t id = GetObjectId(object);
  writer_.WriteTaggedObjectID(tag, id);
  objectIds_.at(object).announced = true;
}

// Having an id is not enough. An object that GetObjectId has seen but WriteObjectId has not yet
// written is refused too, so that no record refers to an id the trace has not introduced.
uint64_t TracingRenderDevice::ReferenceId(const void* object) {
  const auto found = objectIds_.find(object);
  if (found == objectIds_.end() || !found->second.announced)
    throw tagged_archive::TaggedArchiveException("WriteTaggedReferenceID called with zero or unknown id.");
  return found->second.id;
}

// Erasing an address with no entry does nothing. That matters when a Create method throws before
// its announcement: the wrapper's destructor still calls this for an object that was never
// entered.
void TracingRenderDevice::ForgetObject(const void* object) { objectIds_.erase(object); }

// The lookup may sit inside the open record here because the constructor has announced this
// device. Lookups of objects handed in by a caller belong before this call. Each caller closes the
// record with WriteTagEnd on the same tag.
void TracingRenderDevice::BeginDeviceRecord(uint16_t tag) {
  writer_.WriteTagBegin(tag);
  writer_.WriteTaggedReferenceID(2, ReferenceId(this));
}

// The record keeps the three forms a library can be described in as separate groups inside 201:
// sources in 202, blob paths in 206 and library bytes in 210. All three are written whether or not
// the description fills them. The id announced under 213 is the one
// TracingShaderLibrary::CreateProgram refers to as its parent.
std::unique_ptr<IShaderLibrary> TracingRenderDevice::CreateShaderLibrary(const ShaderLibraryDesc& desc) {
  std::unique_ptr<IShaderLibrary> made = device_->CreateShaderLibrary(desc);
  if (!made) return nullptr;
  auto library = std::make_unique<TracingShaderLibrary>(this, std::move(made));
  BeginDeviceRecord(200);
  writer_.WriteTagBegin(201);
  writer_.WriteTagBegin(202);
  writer_.WriteTaggedString(203, desc.vertexSource);
  writer_.WriteTaggedString(204, desc.fragmentSource);
  writer_.WriteTaggedString(205, desc.computeSource);
  writer_.WriteTagEnd(202);
  writer_.WriteTagBegin(206);
  writer_.WriteTaggedString(207, desc.vertexBlobPath.ToUtf8());
  writer_.WriteTaggedString(208, desc.fragmentBlobPath.ToUtf8());
  writer_.WriteTaggedString(209, desc.computeBlobPath.ToUtf8());
  writer_.WriteTagEnd(206);
  writer_.WriteTagBegin(210);
  writer_.WriteTaggedByteRange(211, desc.libraryBytes);
  writer_.WriteTagEnd(210);
  writer_.WriteTagEnd(201);
  WriteObjectId(213, library.get());
  writer_.WriteTagEnd(200);
  return library;
}

std::unique_ptr<IComputePipeline> TracingRenderDevice::CreateComputePipeline(const ComputePipelineDesc& desc) {
  // The device gets a copy whose program is its own object, while the caller's description, which
  // names the tracing program, goes to the wrapper and supplies the ids for the record.
  ComputePipelineDesc forwarded = desc;
  forwarded.program = Unwrapped<TracingShaderProgram>(desc.program);
  std::unique_ptr<IComputePipeline> made = device_->CreateComputePipeline(forwarded);
  if (!made) return nullptr;
  auto pipeline = std::make_unique<TracingComputePipeline>(this, desc, std::move(made));
  // Both lookups can throw, so they come before BeginDeviceRecord. The device has already made its
  // pipeline by then; the wrapper owns it and releases it as the exception leaves. A base id of 0
  // stands for no base pipeline, and child 302 is then left out altogether.
  const uint64_t baseId = desc.basePipeline ? ReferenceId(desc.basePipeline) : 0;
  const uint64_t programId = ReferenceId(desc.program);
  BeginDeviceRecord(300);
  if (baseId != 0) writer_.WriteTaggedReferenceID(302, baseId);
  writer_.WriteTaggedReferenceID(220, programId);
  WriteUniformLayoutList(writer_, desc.uniformLayouts);
  WriteObjectId(301, pipeline.get());
  writer_.WriteTagEnd(300);
  return pipeline;
}

// Follows the same steps as CreateComputePipeline, with 402 for the base and 401 for the new id.
// The program reference has tag 220 in both records, the tag under which CreateProgram announced
// it. The graphics state follows the uniform layouts.
std::unique_ptr<IGraphicsPipeline> TracingRenderDevice::CreateGraphicsPipeline(const GraphicsPipelineDesc& desc) {
  GraphicsPipelineDesc forwarded = desc;
  forwarded.program = Unwrapped<TracingShaderProgram>(desc.program);
  std::unique_ptr<IGraphicsPipeline> made = device_->CreateGraphicsPipeline(forwarded);
  if (!made) return nullptr;
  auto pipeline = std::make_unique<TracingGraphicsPipeline>(this, desc, std::move(made));
  const uint64_t baseId = desc.basePipeline ? ReferenceId(desc.basePipeline) : 0;
  const uint64_t programId = ReferenceId(desc.program);
  BeginDeviceRecord(400);
  if (baseId != 0) writer_.WriteTaggedReferenceID(402, baseId);
  writer_.WriteTaggedReferenceID(220, programId);
  WriteUniformLayoutList(writer_, desc.uniformLayouts);
  WriteGraphicsPipelineState(writer_, desc);
  WriteObjectId(401, pipeline.get());
  writer_.WriteTagEnd(400);
  return pipeline;
}

// Sets, uniform buffers and samplers have no creation call of their own, so this record announces
// them along with the allocation. Without that, a later bind of a set or an indirect draw from one
// of its buffers would be refused by ReferenceId. Child 501 holds the count asked for, which may
// exceed the number of 503 groups: asking for 3 and getting 2 gives 501 with 3 and two groups.
std::unique_ptr<IUniformSetAllocation> TracingRenderDevice::CreateUniformSetAllocation(
    const UniformLayoutDesc& layout, uint32_t count) {
  std::unique_ptr<IUniformSetAllocation> made = device_->CreateUniformSetAllocation(layout, count);
  if (!made) return nullptr;
  auto allocation = std::make_unique<TracingUniformSetAllocation>(this, std::move(made));
  BeginDeviceRecord(500);
  WriteUniformLayout(writer_, layout);
  writer_.WriteTaggedInt32(501, TraceInt(count));
  // The sets are those the allocation has: a device that gave fewer than
  // count leaves the rest out rather than have them read past its sets.
  for (uint32_t i = 0; i < count; ++i) {
    // The getters called while this group is open must not write records of their own, or those
    // would land inside this one.
    IUniformSet* set = allocation->GetSet(i);
    if (!set) continue;
    writer_.WriteTagBegin(503);
    WriteObjectId(504, set);
    writer_.WriteTagBegin(505);
    const UniformLayoutDesc& setLayout = set->GetLayout();
    // Entries are announced in binding order without their index. A layout of uniform buffer,
    // read-only texture and sampler gives 3300 and then 3200; the texture is passed over because
    // CreateTexture announces textures.
    for (uint32_t j = 0; j < setLayout.bindings.size(); ++j) {
      // An entry the wrapped set did not give has no object to announce.
      switch (setLayout.bindings[j].kind) {
        case UniformBindingKind::UniformBuffer:
          if (IUniformBuffer* buffer = set->GetUniformBuffer(j)) WriteObjectId(3300, buffer);
          break;
        case UniformBindingKind::Sampler:
          if (ITextureSampler* sampler = set->GetSampler(j)) WriteObjectId(3200, sampler);
          break;
        default:
          break;
      }
    }
    writer_.WriteTagEnd(505);
    writer_.WriteTagEnd(503);
  }
  WriteObjectId(502, allocation.get());
  writer_.WriteTagEnd(500);
  return allocation;
}

std::unique_ptr<IVertexBuffer> TracingRenderDevice::CreateVertexBuffer(const VertexBufferDesc& desc) {
  std::unique_ptr<IVertexBuffer> made = device_->CreateVertexBuffer(desc);
  if (!made) return nullptr;
  auto buffer = std::make_unique<TracingVertexBuffer>(this, std::move(made));
  BeginDeviceRecord(600);
  // No initial bytes are no bytes, whatever size the description gives.
  const uint64_t size = desc.vertexData ? desc.vertexStride * desc.vertexCount : 0;
  // A stride of 32 and a count of 3 give 96 bytes here when there is initial data.
  writer_.WriteTaggedBytes(601, size, desc.vertexData);
  WriteObjectId(602, buffer.get());
  writer_.WriteTagEnd(600);
  return buffer;
}

std::unique_ptr<ITexture> TracingRenderDevice::CreateTexture(const TextureDesc& desc) {
  std::unique_ptr<ITexture> made = device_->CreateTexture(desc);
  if (!made) return nullptr;
  auto texture = std::make_unique<TracingTexture>(this, std::move(made));
  BeginDeviceRecord(700);
  writer_.WriteTaggedByte(701, static_cast<uint8_t>(desc.format));
  writer_.WriteTaggedByte(702, desc.usageFlags);
  writer_.WriteTaggedInt32(703, TraceInt(desc.width));
  writer_.WriteTaggedInt32(704, TraceInt(desc.height));
  writer_.WriteTaggedInt32(705, TraceInt(desc.layers));
  writer_.WriteTaggedInt32(706, TraceInt(desc.sampleCount));
  writer_.WriteTaggedBool(707, desc.renderTarget);
  // The four components take consecutive tags, 708 to 711, which end just below the 712 of the
  // next child. A fifth would collide with it.
  for (uint16_t i = 0; i < 4; ++i) writer_.WriteTaggedFloat(708 + i, desc.clearColor[i]);
  writer_.WriteTaggedBool(712, desc.depthTarget);
  writer_.WriteTaggedFloat(713, desc.depthClearValue);
  writer_.WriteTaggedBool(714, desc.storage);
  WriteObjectId(715, texture.get());
  writer_.WriteTagEnd(700);
  return texture;
}

std::unique_ptr<IFramebuffer> TracingRenderDevice::CreateFramebuffer(uint32_t colorAttachmentCount) {
  std::unique_ptr<IFramebuffer> made = device_->CreateFramebuffer(colorAttachmentCount);
  if (!made) return nullptr;
  auto framebuffer = std::make_unique<TracingFramebuffer>(this, std::move(made));
  BeginDeviceRecord(800);
  writer_.WriteTaggedInt32(801, TraceInt(colorAttachmentCount));
  WriteObjectId(802, framebuffer.get());
  writer_.WriteTagEnd(800);
  return framebuffer;
}

std::unique_ptr<IPrimaryCommandList> TracingRenderDevice::CreatePrimaryCommandList(uint32_t frameIndex) {
  std::unique_ptr<IPrimaryCommandList> made = device_->CreatePrimaryCommandList(frameIndex);
  if (!made) return nullptr;
  auto list = std::make_unique<TracingPrimaryCommandList>(this, std::move(made));
  BeginDeviceRecord(900);
  writer_.WriteTaggedInt32(1200, TraceInt(frameIndex));
  // The id is keyed on a raw address, so the list is entered as the interface pointer that callers
  // later hand to ExecuteCommandLists. An address taken from another base could differ and would
  // not be found.
  WriteObjectId(901, static_cast<IPrimaryCommandList*>(list.get()));
  writer_.WriteTagEnd(900);
  return list;
}

// The two overloads write the same record, 1000, and differ in the pipeline reference: 301 here
// and 401 for a graphics pipeline. That tag is how a reader tells which kind of list was made. The
// pipeline must have been announced by this device.
std::unique_ptr<ISecondaryCommandList> TracingRenderDevice::CreateSecondaryCommandList(IComputePipeline* pipeline,
                                                                                       uint32_t frameIndex) {
  std::unique_ptr<ISecondaryCommandList> made =
      device_->CreateSecondaryCommandList(Unwrapped<TracingComputePipeline>(pipeline), frameIndex);
  if (!made) return nullptr;
  auto list = std::make_unique<TracingSecondaryCommandList>(this, std::move(made));
  const uint64_t pipelineId = ReferenceId(pipeline);
  BeginDeviceRecord(1000);
  writer_.WriteTaggedInt32(1200, TraceInt(frameIndex));
  writer_.WriteTaggedReferenceID(301, pipelineId);
  WriteObjectId(1001, static_cast<ISecondaryCommandList*>(list.get()));
  writer_.WriteTagEnd(1000);
  return list;
}

std::unique_ptr<ISecondaryCommandList> TracingRenderDevice::CreateSecondaryCommandList(IGraphicsPipeline* pipeline,
                                                                                       uint32_t frameIndex) {
  std::unique_ptr<ISecondaryCommandList> made =
      device_->CreateSecondaryCommandList(Unwrapped<TracingGraphicsPipeline>(pipeline), frameIndex);
  if (!made) return nullptr;
  auto list = std::make_unique<TracingSecondaryCommandList>(this, std::move(made));
  const uint64_t pipelineId = ReferenceId(pipeline);
  BeginDeviceRecord(1000);
  writer_.WriteTaggedInt32(1200, TraceInt(frameIndex));
  writer_.WriteTaggedReferenceID(401, pipelineId);
  WriteObjectId(1001, static_cast<ISecondaryCommandList*>(list.get()));
  writer_.WriteTagEnd(1000);
  return list;
}

// The index exists only once the wrapped device has answered. It goes under 1200, the tag that the
// command list creation records also use for their frame index.
uint32_t TracingRenderDevice::BeginFrame() {
  const uint32_t frameIndex = device_->BeginFrame();
  BeginDeviceRecord(1100);
  writer_.WriteTaggedInt32(1200, TraceInt(frameIndex));
  writer_.WriteTagEnd(1100);
  return frameIndex;
}

// The list's id is looked up after the call went through, so a list this device never announced
// throws here with the execution already forwarded but no record opened.
void TracingRenderDevice::ExecuteCommandLists(IPrimaryCommandList* list) {
  device_->ExecuteCommandLists(Unwrapped<TracingPrimaryCommandList>(list));
  const uint64_t listId = ReferenceId(list);
  BeginDeviceRecord(1300);
  writer_.WriteTaggedReferenceID(901, listId);
  writer_.WriteTagEnd(1300);
}

void TracingRenderDevice::Present() {
  device_->Present();
  BeginDeviceRecord(1400);
  writer_.WriteTagEnd(1400);
}

void TracingRenderDevice::WaitIdle() {
  device_->WaitIdle();
  BeginDeviceRecord(1500);
  writer_.WriteTagEnd(1500);
}

// The set is looked up before the record opens because it comes from the caller. The list can be
// looked up inside, since its creation record announced it. The other list recorders keep to the
// same order.
void TracingRenderDevice::RecordBindUniformSet(const ICommandList* list, uint16_t listTag, IUniformSet* set,
                                               uint32_t setIndex, uint32_t secondIndex) {
  const uint64_t setId = ReferenceId(set);
  writer_.WriteTagBegin(3500);
  writer_.WriteTaggedReferenceID(listTag, ReferenceId(list));
  writer_.WriteTaggedInt32(3501, TraceInt(setIndex));
  writer_.WriteTaggedInt32(3502, TraceInt(secondIndex));
  writer_.WriteTaggedReferenceID(504, setId);
  writer_.WriteTagEnd(3500);
}

// The data comes without a size, so the byte count is worked out from the layout; null data is
// written as zero bytes.
void TracingRenderDevice::RecordSetUniformValues(const ICommandList* list, uint16_t listTag,
                                                 const UniformLayoutDesc& layout, uint32_t setIndex,
                                                 const void* data) {
  writer_.WriteTagBegin(3503);
  writer_.WriteTaggedReferenceID(listTag, ReferenceId(list));
  writer_.WriteTaggedInt32(3501, TraceInt(setIndex));
  // The bytes the list reads: the first binding's packed fields.
  writer_.WriteTaggedBytes(3504, data ? PackedUniformValuesSize(layout) : 0, data);
  writer_.WriteTagEnd(3503);
}

void TracingRenderDevice::RecordBindVertexBuffer(const ICommandList* list, uint16_t listTag, IVertexBuffer* buffer) {
  const uint64_t bufferId = ReferenceId(buffer);
  writer_.WriteTagBegin(3505);
  writer_.WriteTaggedReferenceID(listTag, ReferenceId(list));
  writer_.WriteTaggedReferenceID(602, bufferId);
  writer_.WriteTagEnd(3505);
}

void TracingRenderDevice::RecordDraw(const ICommandList* list, uint16_t listTag, uint32_t vertexCount,
                                     uint32_t firstVertex, uint32_t instanceCount) {
  writer_.WriteTagBegin(3506);
  writer_.WriteTaggedReferenceID(listTag, ReferenceId(list));
  writer_.WriteTaggedInt32(3510, TraceInt(vertexCount));
  writer_.WriteTaggedInt32(3514, TraceInt(firstVertex));
  writer_.WriteTaggedInt32(3515, TraceInt(instanceCount));
  writer_.WriteTagEnd(3506);
}

// Child tags are shared between draw records and take their meaning from the record around them:
// 3510 is a vertex count in 3506, an index count here and a draw count in the indirect records,
// and 3514 is the first vertex there but the vertex offset here. The offset is signed already and
// needs no TraceInt.
void TracingRenderDevice::RecordDrawIndexed(const ICommandList* list, uint16_t listTag, uint32_t indexCount,
                                            uint32_t firstIndex, int32_t vertexOffset, uint32_t instanceCount) {
  writer_.WriteTagBegin(3507);
  writer_.WriteTaggedReferenceID(listTag, ReferenceId(list));
  writer_.WriteTaggedInt32(3510, TraceInt(indexCount));
  writer_.WriteTaggedInt32(3516, TraceInt(firstIndex));
  writer_.WriteTaggedInt32(3514, vertexOffset);
  writer_.WriteTaggedInt32(3515, TraceInt(instanceCount));
  writer_.WriteTagEnd(3507);
}

// Both indirect draws have the same children, so the record tag alone tells them apart: 3508 for
// plain and 3509 for indexed. The arguments buffer must be one that a set allocation's record
// announced under 3300.
void TracingRenderDevice::RecordIndirect(uint16_t recordTag, const ICommandList* list, uint16_t listTag,
                                         IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) {
  const uint64_t bufferId = ReferenceId(arguments);
  writer_.WriteTagBegin(recordTag);
  writer_.WriteTaggedReferenceID(listTag, ReferenceId(list));
  writer_.WriteTaggedReferenceID(3300, bufferId);
  writer_.WriteTaggedInt32(3517, TraceInt(static_cast<uint32_t>(offset)));
  writer_.WriteTaggedInt32(3510, TraceInt(drawCount));
  writer_.WriteTagEnd(recordTag);
}

void TracingRenderDevice::RecordDrawIndirect(const ICommandList* list, uint16_t listTag, IUniformBuffer* arguments,
                                             uint64_t offset, uint32_t drawCount) {
  RecordIndirect(3508, list, listTag, arguments, offset, drawCount);
}

void TracingRenderDevice::RecordDrawIndexedIndirect(const ICommandList* list, uint16_t listTag,
                                                    IUniformBuffer* arguments, uint64_t offset,
                                                    uint32_t drawCount) {
  RecordIndirect(3509, list, listTag, arguments, offset, drawCount);
}

// Only the list is referred to, so there is nothing to look up before the record opens.
void TracingRenderDevice::RecordDispatch(const ICommandList* list, uint16_t listTag, uint32_t x, uint32_t y,
                                         uint32_t z) {
  writer_.WriteTagBegin(3518);
  writer_.WriteTaggedReferenceID(listTag, ReferenceId(list));
  writer_.WriteTaggedInt32(3511, TraceInt(x));
  writer_.WriteTaggedInt32(3512, TraceInt(y));
  writer_.WriteTaggedInt32(3513, TraceInt(z));
  writer_.WriteTagEnd(3518);
}

}  // namespace mirova::render_device
