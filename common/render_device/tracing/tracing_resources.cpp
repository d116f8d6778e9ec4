/*
 * Wraps the objects a tracing device hands out, so that work done on them reaches the same trace.
 * A method that records forwards to the wrapped object first, then writes one record through the
 * device's writer, naming its own object by the id announced at creation. Where callers can ask
 * for a texture back, the wrapper keeps the caller's pointer and passes only the unwrapped one on,
 * so the device's own objects do not leak out. Uniform sets, buffers and samplers are borrowed
 * from the allocation that owns them, while the other wrappers own what they wrap. The device must
 * outlive them all, since each destructor calls it.
 */
#include "common/render_device/tracing/tracing_resources.h"

#include "common/render_device/tracing/trace_description_writers.h"
#include "common/render_device/tracing/tracing_render_device.h"

namespace mirova::render_device {

namespace {

// The bytes at a mapped address, or none when no map is open: an unmap
// without a map has nothing to show.
void WriteMappedBytes(tagged_archive::TaggedArchiveWriter& writer, uint16_t tag, const void* mapped,
                      uint64_t size) {
  writer.WriteTaggedBytes(tag, mapped ? size : 0, mapped);
}

}  // namespace

TracingShaderProgram::TracingShaderProgram(TracingRenderDevice* device, std::unique_ptr<IShaderProgram> program)
    : device_(device), program_(std::move(program)) {}

// Ids are keyed on addresses, and the heap may give this one out again. Were the entry left
// behind, a later object here would be taken for this program and share its id. The other
// wrappers' destructors do this for the same reason.
TracingShaderProgram::~TracingShaderProgram() { device_->ForgetObject(this); }

TracingShaderLibrary::TracingShaderLibrary(TracingRenderDevice* device, std::unique_ptr<IShaderLibrary> library)
    : device_(device), library_(std::move(library)) {}

TracingShaderLibrary::~TracingShaderLibrary() { device_->ForgetObject(this); }

// The parent reference needs no lookup ahead of the record, because CreateShaderLibrary announced
// this library before handing it out. The new program is announced under 220, the tag with which
// both kinds of pipeline record refer to it. As with the device's own creations, an empty answer
// leaves no record.
std::unique_ptr<IShaderProgram> TracingShaderLibrary::CreateProgram(const ShaderProgramDesc& desc) {
  std::unique_ptr<IShaderProgram> made = library_->CreateProgram(desc);
  if (!made) return nullptr;
  auto program = std::make_unique<TracingShaderProgram>(device_, std::move(made));
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(214);
  writer.WriteTaggedReferenceID(213, device_->ReferenceId(this));
  writer.WriteTagBegin(216);
  writer.WriteTaggedString(217, desc.vertexFunction);
  writer.WriteTaggedString(218, desc.fragmentFunction);
  writer.WriteTaggedString(219, desc.computeFunction);
  writer.WriteTagEnd(216);
  device_->WriteObjectId(220, program.get());
  writer.WriteTagEnd(214);
  return program;
}

// The description given here is the caller's, not the copy the device was given, so its program is
// the tracing wrapper. The same holds for the graphics pipeline.
TracingComputePipeline::TracingComputePipeline(TracingRenderDevice* device, const ComputePipelineDesc& desc,
                                               std::unique_ptr<IComputePipeline> pipeline)
    : device_(device), desc_(desc), pipeline_(std::move(pipeline)) {}

TracingComputePipeline::~TracingComputePipeline() { device_->ForgetObject(this); }

TracingGraphicsPipeline::TracingGraphicsPipeline(TracingRenderDevice* device, const GraphicsPipelineDesc& desc,
                                                 std::unique_ptr<IGraphicsPipeline> pipeline)
    : device_(device), desc_(desc), pipeline_(std::move(pipeline)) {}

TracingGraphicsPipeline::~TracingGraphicsPipeline() { device_->ForgetObject(this); }

TracingTexture::TracingTexture(TracingRenderDevice* device, std::unique_ptr<ITexture> texture)
    : device_(device), texture_(std::move(texture)) {}

TracingTexture::~TracingTexture() { device_->ForgetObject(this); }

// The call carries no byte count, so the recorded size is worked out from the texture's
// description as tightly packed data. Null texels are written as zero bytes.
void TracingTexture::Upload(const void* texels, uint32_t layer) {
  texture_->Upload(texels, layer);
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3100);
  writer.WriteTaggedReferenceID(715, device_->ReferenceId(this));
  writer.WriteTaggedBytes(3101, texels ? TightTextureDataSize(GetDesc()) : 0, texels);
  writer.WriteTagEnd(3100);
}

TracingVertexBuffer::TracingVertexBuffer(TracingRenderDevice* device, std::unique_ptr<IVertexBuffer> buffer)
    : device_(device), buffer_(std::move(buffer)) {}

TracingVertexBuffer::~TracingVertexBuffer() { device_->ForgetObject(this); }

// The unmap call takes no pointer, so the address is remembered here for it. The record marks only
// that a map took place; it has no byte child. Vertex and index data have separate addresses, so
// both can be mapped at once.
void* TracingVertexBuffer::MapVertexData() {
  void* mapped = buffer_->MapVertexData();
  mappedVertices_ = mapped;
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3400);
  writer.WriteTaggedReferenceID(602, device_->ReferenceId(this));
  writer.WriteTagEnd(3400);
  return mapped;
}

void TracingVertexBuffer::UnmapVertexData() {
  buffer_->UnmapVertexData();
  const void* mapped = mappedVertices_;
  // Forgetting the address ends the map: a second unmap with no new map between them records zero
  // bytes instead of going back to the old address.
  mappedVertices_ = nullptr;
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3401);
  writer.WriteTaggedReferenceID(602, device_->ReferenceId(this));
  WriteMappedBytes(writer, 3402, mapped, buffer_->GetVertexDataSize());
  writer.WriteTagEnd(3401);
}

// Works like MapVertexData, with its own remembered address and record tags, 3403 for the map and
// 3404 for the unmap. The reference stays 602, since vertices and indices belong to one buffer
// object.
void* TracingVertexBuffer::MapIndexData() {
  void* mapped = buffer_->MapIndexData();
  mappedIndices_ = mapped;
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3403);
  writer.WriteTaggedReferenceID(602, device_->ReferenceId(this));
  writer.WriteTagEnd(3403);
  return mapped;
}

void TracingVertexBuffer::UnmapIndexData() {
  buffer_->UnmapIndexData();
  const void* mapped = mappedIndices_;
  mappedIndices_ = nullptr;
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3404);
  writer.WriteTaggedReferenceID(602, device_->ReferenceId(this));
  WriteMappedBytes(writer, 3405, mapped, buffer_->GetIndexDataSize());
  writer.WriteTagEnd(3404);
}

// One empty slot is made per color attachment of the wrapped framebuffer, which must not be null.
// The count is read from the parameter before it is moved from. Members are initialised in the
// order of their declaration, so colorAttachments_ has to stay declared ahead of framebuffer_.
TracingFramebuffer::TracingFramebuffer(TracingRenderDevice* device, std::unique_ptr<IFramebuffer> framebuffer)
    : device_(device),
      colorAttachments_(framebuffer->GetColorAttachmentCount(), nullptr),
      framebuffer_(std::move(framebuffer)) {}

TracingFramebuffer::~TracingFramebuffer() { device_->ForgetObject(this); }

// The caller's texture is kept so that GetColorAttachment can return the same pointer. An index
// past the end is not kept but is still forwarded, which leaves the answer to the wrapped
// framebuffer: with 2 attachments, index 2 changes no slot here.
void TracingFramebuffer::SetColorAttachment(uint32_t index, ITexture* texture) {
  if (index < colorAttachments_.size()) colorAttachments_[index] = texture;
  framebuffer_->SetColorAttachment(index, Unwrapped<TracingTexture>(texture));
  // The texture is looked up before the record opens, as ReferenceId throws for one this device
  // did not announce. By then the attachment has been kept and forwarded.
  const uint64_t textureId = device_->ReferenceId(texture);
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3000);
  writer.WriteTaggedReferenceID(802, device_->ReferenceId(this));
  writer.WriteTaggedInt32(3001, static_cast<int32_t>(index));
  writer.WriteTaggedReferenceID(715, textureId);
  writer.WriteTagEnd(3000);
}

// Returns the tracing texture the caller set, not the one the wrapped framebuffer holds. A slot
// that was never set and an index out of range both give null.
ITexture* TracingFramebuffer::GetColorAttachment(uint32_t index) const {
  return index < colorAttachments_.size() ? colorAttachments_[index] : nullptr;
}

// Takes the steps of SetColorAttachment for the single depth slot, so neither a range check nor an
// index child is needed.
void TracingFramebuffer::SetDepthAttachment(ITexture* texture) {
  depthAttachment_ = texture;
  framebuffer_->SetDepthAttachment(Unwrapped<TracingTexture>(texture));
  const uint64_t textureId = device_->ReferenceId(texture);
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3002);
  writer.WriteTaggedReferenceID(802, device_->ReferenceId(this));
  writer.WriteTaggedReferenceID(715, textureId);
  writer.WriteTagEnd(3002);
}

// The buffer is borrowed from a uniform set of the wrapped allocation, so this wrapper never
// deletes it and must not be used once that allocation is gone.
TracingUniformBuffer::TracingUniformBuffer(TracingRenderDevice* device, IUniformBuffer* buffer)
    : device_(device), buffer_(buffer) {}

TracingUniformBuffer::~TracingUniformBuffer() { device_->ForgetObject(this); }

// Remembers the address for Unmap, which is not given one. Uniform buffers are referred to under
// 3300, the tag that announced them in the allocation's record.
void* TracingUniformBuffer::Map() {
  void* mapped = buffer_->Map();
  mapped_ = mapped;
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3301);
  writer.WriteTaggedReferenceID(3300, device_->ReferenceId(this));
  writer.WriteTagEnd(3301);
  return mapped;
}

void TracingUniformBuffer::Unmap() {
  buffer_->Unmap();
  const void* mapped = mapped_;
  mapped_ = nullptr;
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3302);
  writer.WriteTaggedReferenceID(3300, device_->ReferenceId(this));
  WriteMappedBytes(writer, 3303, mapped, buffer_->GetSize());
  writer.WriteTagEnd(3302);
}

void TracingUniformBuffer::SetUserValue(uint64_t value) {
  buffer_->SetUserValue(value);
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3304);
  writer.WriteTaggedReferenceID(3300, device_->ReferenceId(this));
  // The value is narrowed in two steps: the low 32 bits are taken and then read as signed. 5 is
  // written as 5, and 4294967295 as -1.
  writer.WriteTaggedInt32(3305, static_cast<int32_t>(static_cast<uint32_t>(value)));
  writer.WriteTagEnd(3304);
}

void TracingUniformBuffer::SetSize(uint64_t bytes) {
  buffer_->SetSize(bytes);
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3306);
  writer.WriteTaggedReferenceID(3300, device_->ReferenceId(this));
  writer.WriteTaggedInt32(3307, static_cast<int32_t>(static_cast<uint32_t>(bytes)));
  writer.WriteTagEnd(3306);
}

TracingTextureSampler::TracingTextureSampler(TracingRenderDevice* device, ITextureSampler* sampler)
    : device_(device), sampler_(sampler) {}

TracingTextureSampler::~TracingTextureSampler() { device_->ForgetObject(this); }

// Two versions of the binding are in play: binding_ keeps the caller's, with the tracing texture,
// and the wrapped sampler gets a copy that differs only in its texture. The record refers to the
// caller's texture, since only wrappers have ids.
void TracingTextureSampler::SetBinding(const SamplerBinding& binding) {
  binding_ = binding;
  SamplerBinding forwarded = binding;
  forwarded.texture = Unwrapped<TracingTexture>(binding.texture);
  sampler_->SetBinding(forwarded);
  const uint64_t textureId = device_->ReferenceId(binding.texture);
  tagged_archive::TaggedArchiveWriter& writer = device_->GetWriter();
  writer.WriteTagBegin(3201);
  writer.WriteTaggedReferenceID(3200, device_->ReferenceId(this));
  writer.WriteTagBegin(3202);
  writer.WriteTaggedReferenceID(715, textureId);
  writer.WriteTaggedInt32(3203, binding.value);
  writer.WriteTagEnd(3202);
  writer.WriteTagEnd(3201);
}

// Builds one entry per binding, in the order of the layout, so that a binding number is also the
// index into entries_. The wrappers are made once and kept, which gives each buffer and sampler a
// stable address and with it a stable id.
TracingUniformSet::TracingUniformSet(TracingRenderDevice* device, IUniformSet* set) : device_(device), set_(set) {
  const UniformLayoutDesc& layout = set_->GetLayout();
  entries_.reserve(layout.bindings.size());
  for (uint32_t j = 0; j < layout.bindings.size(); ++j) {
    std::unique_ptr<IUniformResource> entry;
    switch (layout.bindings[j].kind) {
      case UniformBindingKind::UniformBuffer:
        // A wrapper around nothing would fail at its first call.
        if (IUniformBuffer* buffer = set_->GetUniformBuffer(j))
          entry = std::make_unique<TracingUniformBuffer>(device_, buffer);
        break;
      case UniformBindingKind::Sampler:
        if (ITextureSampler* sampler = set_->GetSampler(j))
          entry = std::make_unique<TracingTextureSampler>(device_, sampler);
        break;
      case UniformBindingKind::ReadOnlyTexture:
      case UniformBindingKind::ReadWriteTexture:
        // A texture binding has nothing to wrap: the caller brings a texture that is already a
        // tracing one, and the box only holds the pointer SetTexture was given.
        entry = std::make_unique<TracingTextureBox>();
        break;
      default:
        break;
    }
    // An empty entry is pushed as well. Skipping it would shift the later ones: with no buffer at
    // binding 0, the sampler of binding 1 would be found at 0.
    entries_.push_back(std::move(entry));
  }
}

TracingUniformSet::~TracingUniformSet() { device_->ForgetObject(this); }

// Gives null both for a binding past the end and for one without an entry. The typed getters rely
// on this, since dynamic_cast turns null into null.
IUniformResource* TracingUniformSet::Entry(uint32_t binding) const {
  return binding < entries_.size() ? entries_[binding].get() : nullptr;
}

// The cast also checks the kind: asking for a uniform buffer at a sampler's binding gives null,
// not a mistyped pointer. GetSampler and GetTexture work the same way.
IUniformBuffer* TracingUniformSet::GetUniformBuffer(uint32_t binding) {
  return dynamic_cast<TracingUniformBuffer*>(Entry(binding));
}

ITextureSampler* TracingUniformSet::GetSampler(uint32_t binding) {
  return dynamic_cast<TracingTextureSampler*>(Entry(binding));
}

ITexture* TracingUniformSet::GetTexture(uint32_t binding) {
  auto* box = dynamic_cast<TracingTextureBox*>(Entry(binding));
  return box ? box->texture : nullptr;
}

// The box is changed only if the binding is a texture one, while the call is forwarded either way,
// so the wrapped set decides what a wrong binding means.
void TracingUniformSet::SetTexture(uint32_t binding, ITexture* texture) {
  if (auto* box = dynamic_cast<TracingTextureBox*>(Entry(binding))) box->texture = texture;
  set_->SetTexture(binding, Unwrapped<TracingTexture>(texture));
}

// The sets are wrapped up front, one for each index the allocation reports. Their wrappers hold
// plain pointers into allocation_, which stays owned here for as long as they exist.
TracingUniformSetAllocation::TracingUniformSetAllocation(TracingRenderDevice* device,
                                                         std::unique_ptr<IUniformSetAllocation> allocation)
    : device_(device), allocation_(std::move(allocation)) {
  const uint32_t count = allocation_->GetCount();
  sets_.reserve(count);
  // A set the allocation does not give stays empty, so indices keep their sets.
  for (uint32_t i = 0; i < count; ++i) {
    IUniformSet* set = allocation_->GetSet(i);
    sets_.push_back(set ? std::make_unique<TracingUniformSet>(device_, set) : nullptr);
  }
}

// Clearing sets_ here makes the set wrappers, and the buffer and sampler wrappers inside them, go
// before allocation_ is destroyed, whatever order the members are declared in. Each of them
// removes its own id as it goes.
TracingUniformSetAllocation::~TracingUniformSetAllocation() {
  device_->ForgetObject(this);
  sets_.clear();
}

}  // namespace mirova::render_device
