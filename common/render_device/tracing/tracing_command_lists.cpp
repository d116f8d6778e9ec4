/*
 * Wraps command lists so that calls are passed on to the real list and also written to the
 * device's trace. A method first forwards the call with its wrapped arguments replaced by the
 * objects inside them, then records it using the original arguments, because ids belong to the
 * wrappers. Calls shared by primary and secondary lists are in a template and mostly leave the
 * recording to the device; the calls of primary lists write their records here. Records go to the
 * one writer owned by the device, so a record must be closed before another is begun.
 */
#include "common/render_device/tracing/tracing_command_lists.h"

#include "common/render_device/tracing/trace_description_writers.h"
#include "common/render_device/tracing/tracing_render_device.h"
#include "common/render_device/tracing/tracing_resources.h"

namespace mirova::render_device {

// Takes ownership of the wrapped list but keeps just a plain pointer to the device, which must
// outlive this object because the destructor still uses it.
template <class Interface, uint16_t kListTag>
TracingCommandList<Interface, kListTag>::TracingCommandList(TracingRenderDevice* device,
                                                            std::unique_ptr<Interface> list)
    : device_(device), list_(std::move(list)) {}

template <class Interface, uint16_t kListTag>
TracingCommandList<Interface, kListTag>::~TracingCommandList() {
  // Runs before the wrapped list is destroyed, as members go after the destructor body. The cast
  // to Interface matches the one in BeginListRecord, so the list is named by the same pointer in
  // both places.
  device_->ForgetObject(static_cast<const Interface*>(this));
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::BindUniformSet(IUniformSet* set, uint32_t setIndex,
                                                             uint32_t secondIndex) {
  // The wrapped list gets the inner set, while the recorder gets the wrapper. Passing the wrapper
  // on would hand the real list an object that is not its own. The other methods with object
  // arguments follow the same pattern.
  list_->BindUniformSet(Unwrapped<TracingUniformSet>(set), setIndex, secondIndex);
  device_->RecordBindUniformSet(this, kListTag, set, setIndex, secondIndex);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::SetUniformValues(const UniformLayoutDesc& layout, uint32_t setIndex,
                                                               const void* data) {
  // The same data pointer goes to the list and then to the recorder, so the values must stay valid
  // and unchanged until both calls are done.
  list_->SetUniformValues(layout, setIndex, data);
  device_->RecordSetUniformValues(this, kListTag, layout, setIndex, data);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::BindVertexBuffer(IVertexBuffer* buffer) {
  list_->BindVertexBuffer(Unwrapped<TracingVertexBuffer>(buffer));
  device_->RecordBindVertexBuffer(this, kListTag, buffer);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::Draw(uint32_t vertexCount, uint32_t firstVertex,
                                                   uint32_t instanceCount) {
  list_->Draw(vertexCount, firstVertex, instanceCount);
  device_->RecordDraw(this, kListTag, vertexCount, firstVertex, instanceCount);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::DrawIndexed(uint32_t indexCount, uint32_t firstIndex,
                                                          int32_t vertexOffset, uint32_t instanceCount) {
  list_->DrawIndexed(indexCount, firstIndex, vertexOffset, instanceCount);
  device_->RecordDrawIndexed(this, kListTag, indexCount, firstIndex, vertexOffset, instanceCount);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::DrawIndirect(IUniformBuffer* arguments, uint64_t offset,
                                                           uint32_t drawCount) {
  list_->DrawIndirect(Unwrapped<TracingUniformBuffer>(arguments), offset, drawCount);
  device_->RecordDrawIndirect(this, kListTag, arguments, offset, drawCount);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::DrawIndexedIndirect(IUniformBuffer* arguments, uint64_t offset,
                                                                  uint32_t drawCount) {
  list_->DrawIndexedIndirect(Unwrapped<TracingUniformBuffer>(arguments), offset, drawCount);
  device_->RecordDrawIndexedIndirect(this, kListTag, arguments, offset, drawCount);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  list_->Dispatch(x, y, z);
  device_->RecordDispatch(this, kListTag, x, y, z);
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::End() {
  // Recording follows the forwarded call, so if that call throws, no record of it is written.
  list_->End();
  BeginListRecord(3519);
  EndListRecord(3519);
}

// Opens a record and writes the list's own id as its first child, under 901 for a primary list and
// 1001 for a secondary one. Callers add their values and must then call EndListRecord with the
// same tag.
template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::BeginListRecord(uint16_t tag) {
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(tag);
  writer.WriteTaggedReferenceID(kListTag, device_->ReferenceId(static_cast<const Interface*>(this)));
}

template <class Interface, uint16_t kListTag>
void TracingCommandList<Interface, kListTag>::EndListRecord(uint16_t tag) {
  device_->GetWriter().WriteTagEnd(tag);
}

// The member definitions are in this source file, so the two list types are instantiated here for
// other files to link against. The numbers are the tags under which the lists are referred to, and
// the decoder expects them to match the tags of their announcements.
template class TracingCommandList<IPrimaryCommandList, 901>;
template class TracingCommandList<ISecondaryCommandList, 1001>;

void TracingPrimaryCommandList::BeginRenderPass(const RenderPassDesc& desc) {
  // The description is const and points to wrappers, so a copy is changed for the wrapped list and
  // the original is kept for looking up ids.
  RenderPassDesc forwarded = desc;
  forwarded.framebuffer = Unwrapped<TracingFramebuffer>(desc.framebuffer);
  for (RenderPassColorAttachment& attachment : forwarded.colorAttachments)
    attachment.resolveTarget = Unwrapped<TracingTexture>(attachment.resolveTarget);
  list_->BeginRenderPass(forwarded);

  // Ids of the arguments are looked up before the record is opened, so a lookup that threw would
  // not leave a half-written record behind. Zero means absent, both here and in the array below.
  const uint64_t framebufferId = desc.framebuffer ? device_->ReferenceId(desc.framebuffer) : 0;
  uint64_t resolveIds[kMaxRenderPassColorAttachments] = {};
  for (uint32_t i = 0; i < kMaxRenderPassColorAttachments; ++i) {
    if (ITexture* target = desc.colorAttachments[i].resolveTarget) resolveIds[i] = device_->ReferenceId(target);
  }
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  BeginListRecord(3520);
  // Without a framebuffer the reference is left out, because the decoder rejects an id of 0.
  if (framebufferId != 0) writer.WriteTaggedReferenceID(802, framebufferId);
  writer.WriteTagBegin(3004);
  // All slots are written, used or not, so an attachment's position in block 3004 is its index.
  for (uint32_t i = 0; i < kMaxRenderPassColorAttachments; ++i)
    WriteColorAttachment(writer, desc.colorAttachments[i], resolveIds[i]);
  writer.WriteTagEnd(3004);
  writer.WriteTagBegin(3006);
  writer.WriteTaggedBool(3008, desc.clearDepth);
  // The depth clear value is written even when clearDepth is false; a reader has to look at 3008
  // to know whether it applied.
  writer.WriteTaggedFloat(713, desc.depthClearValue);
  writer.WriteTagEnd(3006);
  WriteViewportRect(writer, desc.viewport);
  WriteScissorRect(writer, desc.scissor);
  writer.WriteTaggedFloat(3521, desc.minDepth);
  writer.WriteTaggedFloat(3522, desc.maxDepth);
  EndListRecord(3520);
}

void TracingPrimaryCommandList::BindComputePipeline(IComputePipeline* pipeline) {
  list_->BindComputePipeline(Unwrapped<TracingComputePipeline>(pipeline));
  const uint64_t pipelineId = device_->ReferenceId(pipeline);
  BeginListRecord(3524);
  device_->GetWriter().WriteTaggedReferenceID(301, pipelineId);
  EndListRecord(3524);
}

void TracingPrimaryCommandList::BindGraphicsPipeline(IGraphicsPipeline* pipeline) {
  list_->BindGraphicsPipeline(Unwrapped<TracingGraphicsPipeline>(pipeline));
  const uint64_t pipelineId = device_->ReferenceId(pipeline);
  BeginListRecord(3525);
  device_->GetWriter().WriteTaggedReferenceID(401, pipelineId);
  EndListRecord(3525);
}

void TracingPrimaryCommandList::ExecuteSecondary(ISecondaryCommandList* list) {
  // The record holds two list ids, told apart by tag: 901 for the list that executes and 1001 for
  // the one being executed.
  list_->ExecuteSecondary(Unwrapped<TracingSecondaryCommandList>(list));
  const uint64_t listId = device_->ReferenceId(list);
  BeginListRecord(3526);
  device_->GetWriter().WriteTaggedReferenceID(1001, listId);
  EndListRecord(3526);
}

void TracingPrimaryCommandList::CopyTexture(ITexture* source, ITexture* destination) {
  list_->CopyTexture(Unwrapped<TracingTexture>(source), Unwrapped<TracingTexture>(destination));
  const uint64_t sourceId = device_->ReferenceId(source);
  const uint64_t destinationId = device_->ReferenceId(destination);
  BeginListRecord(3527);
  // Both textures have the same tag, so their order carries the meaning: source first, then
  // destination.
  device_->GetWriter().WriteTaggedReferenceID(715, sourceId);
  device_->GetWriter().WriteTaggedReferenceID(715, destinationId);
  EndListRecord(3527);
}

void TracingPrimaryCommandList::CopyTextureToSurface(ITexture* source) {
  list_->CopyTextureToSurface(Unwrapped<TracingTexture>(source));
  const uint64_t sourceId = device_->ReferenceId(source);
  // Shares tag 3527 with CopyTexture. A reader tells them apart by the number of 715 children: two
  // for a copy between textures, one for a copy to the surface.
  BeginListRecord(3527);
  device_->GetWriter().WriteTaggedReferenceID(715, sourceId);
  EndListRecord(3527);
}

void TracingPrimaryCommandList::CopyTextureToReadback(ITexture* texture) {
  list_->CopyTextureToReadback(Unwrapped<TracingTexture>(texture));
  const uint64_t textureId = device_->ReferenceId(texture);
  BeginListRecord(3528);
  device_->GetWriter().WriteTaggedReferenceID(715, textureId);
  EndListRecord(3528);
}

void TracingPrimaryCommandList::EndRenderPass() {
  list_->EndRenderPass();
  // The record holds nothing but the list's id; which pass has ended follows from the preceding
  // 3520 record of the same list.
  BeginListRecord(3523);
  EndListRecord(3523);
}

// Resetting does not make the device forget the list, so later records go on using the same id.
void TracingPrimaryCommandList::Reset() {
  list_->Reset();
  BeginListRecord(3529);
  EndListRecord(3529);
}

}  // namespace mirova::render_device
