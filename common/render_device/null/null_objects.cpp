/*
 * Builds the parts of the null objects that need more than one line: zero-filled vertex and index
 * storage, bounds-checked framebuffer slots, and uniform sets made from a layout. An allocation
 * builds its sets from one layout, and each set turns that layout's bindings into entries at the
 * same positions. The set's getters share one lookup and then narrow the entry to the type asked
 * for.
 */
#include "common/render_device/null/null_objects.h"

namespace mirova::render_device {

std::unique_ptr<IShaderProgram> NullShaderLibrary::CreateProgram(const ShaderProgramDesc&) {
  return std::make_unique<NullShaderProgram>();
}

// Each size is a product, so a stride of 12 with 4 vertices gives 48 bytes. A zero factor leaves
// that storage empty, and its Map method then returns null.
NullVertexBuffer::NullVertexBuffer(const VertexBufferDesc& desc)
    : vertexBytes_(desc.vertexStride * desc.vertexCount, 0), indexBytes_(desc.indexSize * desc.indexCount, 0) {}

void NullFramebuffer::SetColorAttachment(uint32_t index, ITexture* texture) {
  if (index < colorAttachments_.size()) colorAttachments_[index] = texture;
}

ITexture* NullFramebuffer::GetColorAttachment(uint32_t index) const {
  return index < colorAttachments_.size() ? colorAttachments_[index] : nullptr;
}

NullUniformSet::NullUniformSet(const UniformLayoutDesc& layout) : layout_(layout) {
  resources_.reserve(layout_.bindings.size());
  for (const UniformBindingDesc& binding : layout_.bindings) {
    switch (binding.kind) {
      case UniformBindingKind::UniformBuffer:
        // A negative size in a description is no size at all.
        resources_.push_back(std::make_unique<NullUniformBuffer>(binding.size > 0 ? binding.size : 0));
        break;
      case UniformBindingKind::Sampler:
        resources_.push_back(std::make_unique<NullTextureSampler>());
        break;
      default:
        // The null entry holds the position, so later bindings keep their index: for Sampler,
        // ReadOnlyTexture, UniformBuffer the buffer stays at 2.
        resources_.push_back(nullptr);
        break;
    }
  }
}

IUniformResource* NullUniformSet::Entry(uint32_t binding) const {
  return binding < resources_.size() ? resources_[binding].get() : nullptr;
}

// An entry of another kind is never handed out as this one: the caller would
// write through the wrong type.
IUniformBuffer* NullUniformSet::GetUniformBuffer(uint32_t binding) {
  // A dynamic_cast of null is null, so an index past the end needs no separate check.
  return dynamic_cast<IUniformBuffer*>(Entry(binding));
}

ITextureSampler* NullUniformSet::GetSampler(uint32_t binding) { return dynamic_cast<ITextureSampler*>(Entry(binding)); }

ITexture* NullUniformSet::GetTexture(uint32_t binding) { return dynamic_cast<ITexture*>(Entry(binding)); }

NullUniformSetAllocation::NullUniformSetAllocation(const UniformLayoutDesc& layout, uint32_t count) {
  sets_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) sets_.push_back(std::make_unique<NullUniformSet>(layout));
}

}  // namespace mirova::render_device
