/*
 * Turns the command list interface into a flat vector of fixed-size records and issues no draw or
 * bind itself. Binding a pipeline comes first, since it sets the numbering that BindUniformSet
 * reads and, for graphics, the program that SetUniformValues looks names up in. Uniform values and
 * resolve targets do not fit in one record, so raw payload records follow their header.
 * BeginRenderPass remembers the framebuffer and resolve targets that EndRenderPass turns into a
 * record. Records hold plain pointers, so the objects they name must outlive the list's execution.
 */
#include "common/render_device/opengl/opengl_command_list.h"

#include <GL/glew.h>

#include <cstring>

#include "common/render_device/opengl/opengl_render_device.h"
#include "common/render_device/opengl/opengl_resources.h"

namespace mirova::opengl {

using render_device::UniformBindingKind;
using render_device::UniformFieldType;
using Opcode = OpenGLCommandOpcode;

namespace {

// The opcode of a uniform-value command, or none for a type outside the enumeration.
bool UniformOpcodeOf(UniformFieldType type, Opcode& opcode) {
  // There is no default case: a value outside the enumeration falls through to the false below and
  // leaves opcode unwritten, so the caller must test the result before using it.
  switch (type) {
    case UniformFieldType::Float: opcode = Opcode::Uniform1f; return true;
    case UniformFieldType::Vec2: opcode = Opcode::Uniform2f; return true;
    case UniformFieldType::Vec3: opcode = Opcode::Uniform3f; return true;
    case UniformFieldType::Vec4: opcode = Opcode::Uniform4f; return true;
    case UniformFieldType::Int: opcode = Opcode::Uniform1i; return true;
    case UniformFieldType::IVec2: opcode = Opcode::Uniform2i; return true;
    case UniformFieldType::IVec3: opcode = Opcode::Uniform3i; return true;
    case UniformFieldType::IVec4: opcode = Opcode::Uniform4i; return true;
    case UniformFieldType::Mat2: opcode = Opcode::UniformMatrix2f; return true;
    case UniformFieldType::Mat3: opcode = Opcode::UniformMatrix3f; return true;
    case UniformFieldType::Mat4: opcode = Opcode::UniformMatrix4f; return true;
  }
  return false;
}

// A payload record is used in full, its opcode field included, which gives 20 bytes and not just
// the 16 of the argument words.
constexpr size_t kPayloadBytes = sizeof(OpenGLCommand);

}  // namespace

// Records one bind per usable binding of the set, in layout order. The set must not be null, and
// each Sampler binding must have a sampler object, as both are dereferenced unchecked.
void OpenGLCommandList::BindUniformSet(render_device::IUniformSet* set, uint32_t setIndex, uint32_t) {
  const render_device::UniformLayoutDesc& layout = set->GetLayout();
  uint32_t imageUnit = setIndex < imageBases_.size() ? imageBases_[setIndex] : 0;
  for (uint32_t i = 0; i < layout.bindings.size(); ++i) {
    switch (layout.bindings[i].kind) {
      case UniformBindingKind::UniformBuffer: {
        // Without a pipeline that numbers this set's binding points there is nothing to bind to.
        if (setIndex >= bindingBases_.size()) break;
        OpenGLCommand command = OpenGLCommand::Make(Opcode::BindUniformBuffer);
        // The position i counts bindings of every kind, matching NumberBindings. If set 0 has 3
        // bindings, set 1 starts at 3 and its binding 1 gets point 4.
        command.Set<uint32_t>(1, bindingBases_[setIndex] + i);
        command.SetPointer(2, dynamic_cast<OpenGLUniformBuffer*>(set->GetUniformBuffer(i)));
        Append(command);
        break;
      }
      case UniformBindingKind::Sampler: {
        const render_device::SamplerBinding binding = set->GetSampler(i)->GetBinding();
        // A sampler without a texture records nothing.
        if (binding.texture == nullptr) break;
        OpenGLCommand command = OpenGLCommand::Make(Opcode::BindTexture);
        command.SetPointer(1, dynamic_cast<OpenGLTexture*>(binding.texture));
        command.Set<uint32_t>(3, setIndex);
        Append(command);
        break;
      }
      case UniformBindingKind::ReadOnlyTexture:
      case UniformBindingKind::ReadWriteTexture: {
        // The unit is taken before the null check, so an absent texture still uses up its number
        // and later images stay where NumberBindings counted them. With a base of 2 and two
        // images, the second gets unit 3 even if the first is null.
        const uint32_t unit = imageUnit++;
        auto* texture = dynamic_cast<OpenGLTexture*>(set->GetTexture(i));
        if (texture == nullptr) break;
        OpenGLCommand command = OpenGLCommand::Make(Opcode::BindImageTexture);
        command.SetPointer(1, texture);
        command.Set<uint32_t>(3, unit);
        command.Set<uint32_t>(4, layout.bindings[i].kind == UniformBindingKind::ReadOnlyTexture ? GL_READ_ONLY
                                                                                                 : GL_READ_WRITE);
        Append(command);
        break;
      }
      default: break;
    }
  }
}

// Records the fields of the layout's first binding, each as a header followed by its raw values.
// The data must be tightly packed, four bytes per component: a Float after a Vec3 is read from
// byte 12.
void OpenGLCommandList::SetUniformValues(const render_device::UniformLayoutDesc& layout, uint32_t, const void* data) {
  // Binding a compute pipeline clears boundGraphicsPipeline_, so values set after that are dropped
  // here as well.
  if (layout.bindings.empty() || boundGraphicsPipeline_ == nullptr) return;
  const auto* read = static_cast<const uint8_t*>(data);
  for (const render_device::UniformFieldDesc& field : layout.bindings.front().fields) {
    Opcode opcode;
    if (!UniformOpcodeOf(field.type, opcode)) continue;
    const uint32_t components = render_device::UniformFieldWordCount(field.type);
    // Rounds up to whole records of five 4-byte words: 4 components need (4 + 4) / 5 = 1 record, 9
    // need 2 and 16 need 4.
    const uint32_t records = (components + 4) / 5;
    OpenGLCommand header = OpenGLCommand::Make(opcode);
    header.Set<int32_t>(1, device_->GetUniformLocation(boundGraphicsPipeline_->GetProgram(), field.name));
    // Payload records carry no opcode of their own, so whoever walks the list needs this count to
    // step over them.
    header.Set<uint32_t>(2, records);
    Append(header);
    // The position is kept as an index because resize may move the vector; the address is formed
    // only afterwards. New records start zeroed, so words past the copied values stay 0.
    const size_t first = commands_.size();
    commands_.resize(first + records);
    std::memcpy(static_cast<void*>(&commands_[first]), read, components * 4);
    read += components * 4;
  }
}

void OpenGLCommandList::BindVertexBuffer(render_device::IVertexBuffer* buffer) {
  OpenGLCommand command = OpenGLCommand::Make(Opcode::BindVertexBuffer);
  command.SetPointer(1, dynamic_cast<OpenGLVertexBuffer*>(buffer));
  Append(command);
}

void OpenGLCommandList::Draw(uint32_t vertexCount, uint32_t, uint32_t instanceCount) {
  OpenGLCommand command = OpenGLCommand::Make(Opcode::Draw);
  command.Set<uint32_t>(1, vertexCount);
  command.Set<uint32_t>(2, instanceCount);
  Append(command);
}

void OpenGLCommandList::DrawIndexed(uint32_t indexCount, uint32_t, int32_t, uint32_t instanceCount) {
  OpenGLCommand command = OpenGLCommand::Make(Opcode::DrawIndexed);
  command.Set<uint32_t>(1, indexCount);
  command.Set<uint32_t>(2, instanceCount);
  Append(command);
}

void OpenGLCommandList::DrawIndirect(render_device::IUniformBuffer* arguments, uint64_t offset, uint32_t) {
  OpenGLCommand command = OpenGLCommand::Make(Opcode::DrawIndirect);
  const auto* buffer = dynamic_cast<const OpenGLUniformBuffer*>(arguments);
  // The buffer's GL name is read now and stored in place of a pointer. A null or foreign argument
  // gives 0.
  command.Set<uint32_t>(1, buffer != nullptr ? buffer->GetBuffer() : 0);
  // The 64-bit offset is split low half first, as pointers are: 0x100000010 becomes 0x10 here and
  // 1 in the next word.
  command.Set<uint32_t>(2, uint32_t(offset));
  command.Set<uint32_t>(3, uint32_t(offset >> 32));
  Append(command);
}

void OpenGLCommandList::DrawIndexedIndirect(render_device::IUniformBuffer* arguments, uint64_t offset,
                                            uint32_t drawCount) {
  DrawIndirect(arguments, offset, drawCount);
  // Relies on DrawIndirect appending exactly one record, last in the vector; only its opcode
  // differs for the indexed form.
  commands_.back().opcode = static_cast<int32_t>(Opcode::DrawIndexedIndirect);
}

void OpenGLCommandList::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  OpenGLCommand command = OpenGLCommand::Make(Opcode::Dispatch);
  command.Set<uint32_t>(1, x);
  command.Set<uint32_t>(2, y);
  command.Set<uint32_t>(3, z);
  Append(command);
}

// Records the state for the pass in a fixed order. An OpenGL clear acts on the bound framebuffer
// and is limited by the scissor box while the scissor test is on, so the clears come after both.
void OpenGLCommandList::BeginRenderPass(const render_device::RenderPassDesc& desc) {
  passFramebuffer_ = desc.framebuffer;
  // Every slot is overwritten, null ones included, so no resolve target of an earlier pass
  // survives into this one.
  for (size_t i = 0; i < passResolveTargets_.size(); ++i)
    passResolveTargets_[i] = desc.colorAttachments[i].resolveTarget;
  if (desc.framebuffer != nullptr) {
    OpenGLCommand command = OpenGLCommand::Make(Opcode::BindFramebuffer);
    command.SetPointer(1, dynamic_cast<OpenGLFramebuffer*>(desc.framebuffer));
    Append(command);
  }
  OpenGLCommand viewport = OpenGLCommand::Make(Opcode::Viewport);
  viewport.Set<uint32_t>(1, desc.viewport.x);
  viewport.Set<uint32_t>(2, desc.viewport.y);
  viewport.Set<uint32_t>(3, desc.viewport.width);
  viewport.Set<uint32_t>(4, desc.viewport.height);
  Append(viewport);
  OpenGLCommand scissor = OpenGLCommand::Make(Opcode::Scissor);
  scissor.Set<int32_t>(1, desc.scissor.x);
  scissor.Set<int32_t>(2, desc.scissor.y);
  scissor.Set<int32_t>(3, desc.scissor.width);
  scissor.Set<int32_t>(4, desc.scissor.height);
  Append(scissor);
  if (desc.colorAttachments[0].clear) {
    OpenGLCommand clear = OpenGLCommand::Make(Opcode::ClearColor);
    for (int c = 0; c < 4; ++c) clear.Set<float>(c + 1, desc.colorAttachments[0].clearColor[size_t(c)]);
    Append(clear);
  }
  // The value decides, not the flag: a pass clears depth when it is not 0.0 (NaN included).
  if (!(desc.depthClearValue == 0.0f)) {
    OpenGLCommand clear = OpenGLCommand::Make(Opcode::ClearDepth);
    clear.Set<float>(1, desc.depthClearValue);
    Append(clear);
  }
}

void OpenGLCommandList::BindComputePipeline(render_device::IComputePipeline* pipeline) {
  auto* compute = dynamic_cast<OpenGLComputePipeline*>(pipeline);
  OpenGLCommand command = OpenGLCommand::Make(Opcode::BindComputePipeline);
  command.SetPointer(1, compute);
  Append(command);
  // Uniform locations belong to a graphics program, so the earlier one must not be used once
  // compute is bound.
  boundGraphicsPipeline_ = nullptr;
  NumberBindings(compute != nullptr ? compute->GetDesc().uniformLayouts : nullptr);
}

// Rebuilds the first binding point and first image unit of each set from the pipeline's layouts.
// Binding points advance by all bindings, image units only by texture bindings. Layouts with 3
// bindings (1 image) and 2 bindings give binding bases 0 and 3 and image bases 0 and 1. A null
// list leaves both vectors empty.
void OpenGLCommandList::NumberBindings(const render_device::UniformLayoutDescList* layouts) {
  bindingBases_.clear();
  imageBases_.clear();
  if (layouts == nullptr) return;
  uint32_t base = 0;
  uint32_t images = 0;
  for (const render_device::UniformLayoutDesc& layout : *layouts) {
    bindingBases_.push_back(base);
    imageBases_.push_back(images);
    base += uint32_t(layout.bindings.size());
    for (const render_device::UniformBindingDesc& binding : layout.bindings)
      images += binding.kind == UniformBindingKind::ReadOnlyTexture || binding.kind == UniformBindingKind::ReadWriteTexture;
  }
}

void OpenGLCommandList::BindGraphicsPipeline(render_device::IGraphicsPipeline* pipeline) {
  // A null or foreign pipeline becomes null here; that null is recorded, and the numbering is
  // emptied.
  boundGraphicsPipeline_ = dynamic_cast<OpenGLGraphicsPipeline*>(pipeline);
  OpenGLCommand command = OpenGLCommand::Make(Opcode::BindGraphicsPipeline);
  command.SetPointer(1, boundGraphicsPipeline_);
  Append(command);
  NumberBindings(boundGraphicsPipeline_ != nullptr ? boundGraphicsPipeline_->GetDesc().uniformLayouts : nullptr);
}

// The record points to the secondary list and copies none of its records.
void OpenGLCommandList::ExecuteSecondary(render_device::ISecondaryCommandList* list) {
  OpenGLCommand command = OpenGLCommand::Make(Opcode::ExecuteSecondary);
  // The object itself, not its secondary base.
  command.SetPointer(1, dynamic_cast<OpenGLCommandList*>(list));
  Append(command);
}

void OpenGLCommandList::CopyTexture(render_device::ITexture* source, render_device::ITexture* destination) {
  OpenGLCommand command = OpenGLCommand::Make(Opcode::CopyTexture);
  command.SetPointer(1, dynamic_cast<OpenGLTexture*>(source));
  command.SetPointer(3, dynamic_cast<OpenGLTexture*>(destination));
  Append(command);
}

// A null destination in arguments 3 and 4 is what marks the surface.
void OpenGLCommandList::CopyTextureToSurface(render_device::ITexture* source) { CopyTexture(source, nullptr); }

void OpenGLCommandList::EndRenderPass() {
  auto* framebuffer = dynamic_cast<OpenGLFramebuffer*>(passFramebuffer_);
  bool any = false;
  for (const render_device::ITexture* target : passResolveTargets_) any = any || target != nullptr;
  // Cleared before the early return, so a second call without a new BeginRenderPass records
  // nothing. The local pointer still serves the rest of this call.
  passFramebuffer_ = nullptr;
  if (framebuffer == nullptr || !any) return;
  OpenGLCommand command = OpenGLCommand::Make(Opcode::ResolveAttachments);
  command.SetPointer(1, framebuffer);
  command.Set<uint32_t>(3, 2);
  Append(command);
  std::array<OpenGLTexture*, render_device::kMaxRenderPassColorAttachments> targets{};
  for (size_t i = 0; i < targets.size(); ++i) targets[i] = dynamic_cast<OpenGLTexture*>(passResolveTargets_[i]);
  // Four 8-byte pointers make 32 bytes, and two 20-byte records hold 40, so 8 bytes stay zero. A
  // different attachment limit or pointer size stops the build here, because the record count of 2
  // above would need to change too.
  static_assert(sizeof(targets) == 2 * kPayloadBytes - 8);
  const size_t first = commands_.size();
  commands_.resize(first + 2);
  std::memcpy(static_cast<void*>(&commands_[first]), targets.data(), sizeof(targets));
}

// Drops the records and the pointers to the bound pipeline and open pass. A pipeline must be bound
// again before SetUniformValues records anything.
void OpenGLCommandList::Reset() {
  commands_.clear();
  boundGraphicsPipeline_ = nullptr;
  passFramebuffer_ = nullptr;
}

}  // namespace mirova::opengl
