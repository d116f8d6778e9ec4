// The objects of the null device: they keep the descriptions and bytes they
// are given, so every getter answers consistently, and do no GPU work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/render_device/render_device.h"

namespace mirova::render_device {

// Accepts the whole recording interface and keeps nothing. No argument is stored or dereferenced,
// so null pointers and any order of calls are accepted, and End and Reset have no state to change.
class NullPrimaryCommandList : public IPrimaryCommandList {
 public:
  void SetName(const utils::mirova_ustring&) override {}
  void BindUniformSet(IUniformSet*, uint32_t, uint32_t) override {}
  void SetUniformValues(const UniformLayoutDesc&, uint32_t, const void*) override {}
  void BindVertexBuffer(IVertexBuffer*) override {}
  void Draw(uint32_t, uint32_t, uint32_t) override {}
  void DrawIndexed(uint32_t, uint32_t, int32_t, uint32_t) override {}
  void DrawIndirect(IUniformBuffer*, uint64_t, uint32_t) override {}
  void DrawIndexedIndirect(IUniformBuffer*, uint64_t, uint32_t) override {}
  void Dispatch(uint32_t, uint32_t, uint32_t) override {}
  void End() override {}
  void BeginRenderPass(const RenderPassDesc&) override {}
  void BindComputePipeline(IComputePipeline*) override {}
  void BindGraphicsPipeline(IGraphicsPipeline*) override {}
  void ExecuteSecondary(ISecondaryCommandList*) override {}
  void CopyTexture(ITexture*, ITexture*) override {}
  void CopyTextureToSurface(ITexture*) override {}
  void CopyTextureToReadback(ITexture*) override {}
  void EndRenderPass() override {}
  void Reset() override {}
};

// The same empty recording methods behind the other interface. A separate class is needed because
// primary and secondary lists are handed out as different types.
class NullSecondaryCommandList : public ISecondaryCommandList {
 public:
  void SetName(const utils::mirova_ustring&) override {}
  void BindUniformSet(IUniformSet*, uint32_t, uint32_t) override {}
  void SetUniformValues(const UniformLayoutDesc&, uint32_t, const void*) override {}
  void BindVertexBuffer(IVertexBuffer*) override {}
  void Draw(uint32_t, uint32_t, uint32_t) override {}
  void DrawIndexed(uint32_t, uint32_t, int32_t, uint32_t) override {}
  void DrawIndirect(IUniformBuffer*, uint64_t, uint32_t) override {}
  void DrawIndexedIndirect(IUniformBuffer*, uint64_t, uint32_t) override {}
  void Dispatch(uint32_t, uint32_t, uint32_t) override {}
  void End() override {}
};

// Adds no state to IShaderProgram; it exists so that CreateProgram can return a real, non-null
// object.
class NullShaderProgram : public IShaderProgram {};

class NullShaderLibrary : public IShaderLibrary {
 public:
  // The description is not read.
  std::unique_ptr<IShaderProgram> CreateProgram(const ShaderProgramDesc& desc) override;
};

// Answers GetDesc and GetName from its own copy of the description, so the caller's description
// object need not outlive the constructor call.
class NullComputePipeline : public IComputePipeline {
 public:
  explicit NullComputePipeline(const ComputePipelineDesc& desc) : desc_(desc) {}
  const ComputePipelineDesc& GetDesc() const override { return desc_; }
  utils::mirova_ustring GetName() const override { return desc_.name; }

 private:
  // The copy is member by member: uniformLayouts is a pointer, so the list it points to is shared
  // with the caller and not duplicated.
  ComputePipelineDesc desc_;
};

// Works like the compute variant: the stored description is the only state, and GetName reads the
// name out of it, so the two cannot disagree.
class NullGraphicsPipeline : public IGraphicsPipeline {
 public:
  explicit NullGraphicsPipeline(const GraphicsPipelineDesc& desc) : desc_(desc) {}
  const GraphicsPipelineDesc& GetDesc() const override { return desc_; }
  utils::mirova_ustring GetName() const override { return desc_.name; }

 private:
  // As with the compute description, the layout list behind uniformLayouts stays the caller's and
  // must live as long as anyone reads it through GetDesc.
  GraphicsPipelineDesc desc_;
};

// Holds no texels: GetDataSize is 0, Upload and Readback do nothing.
class NullTexture : public ITexture {
 public:
  // Only the description is kept, so a texture of any described size costs no texel memory.
  explicit NullTexture(const TextureDesc& desc) : desc_(desc) {}
  const TextureDesc& GetDesc() const override { return desc_; }
  uint64_t GetDataSize() const override { return 0; }
  void Upload(const void*, uint32_t) override {}
  // The destination is left untouched, so a caller that reads it afterwards sees whatever it held
  // before.
  void Readback(void*) override {}

 private:
  TextureDesc desc_;
};

// Zero bytes of the described sizes; the description's initial data is not copied.
class NullVertexBuffer : public IVertexBuffer {
 public:
  explicit NullVertexBuffer(const VertexBufferDesc& desc);
  // The pointer stays valid until the buffer is destroyed, because the vector is never resized
  // after construction. Unmapping does nothing, so bytes written here are still there at the next
  // map. Empty storage is answered with an explicit null, since data() of an empty vector need not
  // be null.
  void* MapVertexData() override { return vertexBytes_.empty() ? nullptr : vertexBytes_.data(); }
  void UnmapVertexData() override {}
  uint64_t GetVertexDataSize() const override { return vertexBytes_.size(); }
  void* MapIndexData() override { return indexBytes_.empty() ? nullptr : indexBytes_.data(); }
  void UnmapIndexData() override {}
  uint64_t GetIndexDataSize() const override { return indexBytes_.size(); }
  utils::mirova_ustring GetName() const override { return name_; }
  void SetName(const utils::mirova_ustring& name) override { name_ = name; }

 private:
  utils::mirova_ustring name_;
  std::vector<uint8_t> vertexBytes_;
  std::vector<uint8_t> indexBytes_;
};

// Holds its textures without owning them. An index past the count reads
// null and writes nothing.
class NullFramebuffer : public IFramebuffer {
 public:
  // Every slot starts as null, and the number of slots stays fixed from here on.
  explicit NullFramebuffer(uint32_t colorAttachmentCount) : colorAttachments_(colorAttachmentCount, nullptr) {}
  uint32_t GetColorAttachmentCount() const override { return static_cast<uint32_t>(colorAttachments_.size()); }
  void SetColorAttachment(uint32_t index, ITexture* texture) override;
  ITexture* GetColorAttachment(uint32_t index) const override;
  // Null is accepted and clears the slot. The texture is not owned, so it must outlive its use
  // through this framebuffer.
  void SetDepthAttachment(ITexture* texture) override { depthAttachment_ = texture; }
  ITexture* GetDepthAttachment() const override { return depthAttachment_; }

 private:
  std::vector<ITexture*> colorAttachments_;
  ITexture* depthAttachment_ = nullptr;
};

// A uniform buffer in ordinary memory: what is written through Map can be read back through a
// later Map, and GetSize follows the vector.
class NullUniformBuffer : public IUniformBuffer {
 public:
  explicit NullUniformBuffer(uint64_t size) : bytes_(size, 0) {}
  // SetSize may move the storage, so a pointer obtained here must be fetched again after it.
  // Growing from 16 to 64 bytes keeps the first 16 and adds 48 zeros; shrinking drops the tail.
  void* Map() override { return bytes_.empty() ? nullptr : bytes_.data(); }
  void Unmap() override {}
  // Stored and returned as given; it has no effect on the bytes or the size.
  uint64_t GetUserValue() const override { return userValue_; }
  void SetUserValue(uint64_t value) override { userValue_ = value; }
  uint64_t GetSize() const override { return bytes_.size(); }
  // Added bytes are zero.
  void SetSize(uint64_t bytes) override { bytes_.resize(bytes, 0); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t userValue_ = 0;
};

class NullTextureSampler : public ITextureSampler {
 public:
  // The binding is copied in and returned by value, so changing a returned copy has no effect
  // until it is set again. The texture it names is a plain pointer and is not kept alive.
  void SetBinding(const SamplerBinding& binding) override { binding_ = binding; }
  SamplerBinding GetBinding() const override { return binding_; }

 private:
  SamplerBinding binding_;
};

// One resource entry per binding of its layout: a zero-filled buffer of the
// binding's size for UniformBuffer, a sampler for Sampler, nothing for the
// other kinds. A getter asked with the index of a binding of another kind,
// or past the bindings, answers null.
class NullUniformSet : public IUniformSet {
 public:
  explicit NullUniformSet(const UniformLayoutDesc& layout);
  IUniformBuffer* GetUniformBuffer(uint32_t binding) override;
  ITextureSampler* GetSampler(uint32_t binding) override;
  ITexture* GetTexture(uint32_t binding) override;
  // Nothing is stored, so GetTexture answers the same after this call as before it.
  void SetTexture(uint32_t, ITexture*) override {}
  const UniformLayoutDesc& GetLayout() const override { return layout_; }

 private:
  // Finds an entry by position without looking at its kind; the public getters do the narrowing.
  // The set keeps ownership of the result.
  IUniformResource* Entry(uint32_t binding) const;

  UniformLayoutDesc layout_;
  // Runs parallel to layout_.bindings: entry i belongs to binding i, and null marks a binding
  // without a resource.
  std::vector<std::unique_ptr<IUniformResource>> resources_;
};

// Owns a fixed number of sets built from the same layout. Each has its own buffers and samplers,
// so writing through one set does not change another. Pointers from GetSet end with the
// allocation.
class NullUniformSetAllocation : public IUniformSetAllocation {
 public:
  NullUniformSetAllocation(const UniformLayoutDesc& layout, uint32_t count);
  uint32_t GetCount() const override { return static_cast<uint32_t>(sets_.size()); }
  // Null past the count.
  IUniformSet* GetSet(uint32_t index) override { return index < sets_.size() ? sets_[index].get() : nullptr; }
  utils::mirova_ustring GetName() const override { return name_; }
  // The sets keep theirs.
  void SetName(const utils::mirova_ustring& name) override { name_ = name; }

 private:
  std::vector<std::unique_ptr<NullUniformSet>> sets_;
  utils::mirova_ustring name_;
};

}  // namespace mirova::render_device
