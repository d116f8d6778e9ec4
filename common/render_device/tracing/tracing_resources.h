// The tracing wrappers of everything a tracing device makes but command
// lists: each holds the object the wrapped device made, forwards to it with
// tracing arguments replaced by the objects they wrap, and records the calls
// that change something. Getters of state the caller set answer with what
// the caller passed (its wrappers), not with what the wrapped object holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/render_device/render_device.h"

namespace mirova::render_device {

class TracingRenderDevice;

// The object a tracing wrapper stands for; null for null and for an object
// that is not of the tracing class (another device's).
template <class Tracing, class Interface>
auto Unwrapped(Interface* object) -> decltype(static_cast<Tracing*>(object)->Wrapped()) {
  Tracing* tracing = dynamic_cast<Tracing*>(object);
  return tracing ? tracing->Wrapped() : nullptr;
}

class TracingShaderProgram : public IShaderProgram {
 public:
  TracingShaderProgram(TracingRenderDevice* device, std::unique_ptr<IShaderProgram> program);
  ~TracingShaderProgram() override;
  IShaderProgram* Wrapped() const { return program_.get(); }

 private:
  TracingRenderDevice* device_;
  std::unique_ptr<IShaderProgram> program_;
};

class TracingShaderLibrary : public IShaderLibrary {
 public:
  TracingShaderLibrary(TracingRenderDevice* device, std::unique_ptr<IShaderLibrary> library);
  ~TracingShaderLibrary() override;
  IShaderLibrary* Wrapped() const { return library_.get(); }
  // Records 214.
  std::unique_ptr<IShaderProgram> CreateProgram(const ShaderProgramDesc& desc) override;

 private:
  TracingRenderDevice* device_;
  std::unique_ptr<IShaderLibrary> library_;
};

class TracingComputePipeline : public IComputePipeline {
 public:
  TracingComputePipeline(TracingRenderDevice* device, const ComputePipelineDesc& desc,
                         std::unique_ptr<IComputePipeline> pipeline);
  ~TracingComputePipeline() override;
  IComputePipeline* Wrapped() const { return pipeline_.get(); }
  // The caller's description, with its own (tracing) program.
  const ComputePipelineDesc& GetDesc() const override { return desc_; }
  utils::mirova_ustring GetName() const override { return pipeline_->GetName(); }

 private:
  TracingRenderDevice* device_;
  ComputePipelineDesc desc_;
  std::unique_ptr<IComputePipeline> pipeline_;
};

class TracingGraphicsPipeline : public IGraphicsPipeline {
 public:
  TracingGraphicsPipeline(TracingRenderDevice* device, const GraphicsPipelineDesc& desc,
                          std::unique_ptr<IGraphicsPipeline> pipeline);
  ~TracingGraphicsPipeline() override;
  IGraphicsPipeline* Wrapped() const { return pipeline_.get(); }
  const GraphicsPipelineDesc& GetDesc() const override { return desc_; }
  utils::mirova_ustring GetName() const override { return pipeline_->GetName(); }

 private:
  TracingRenderDevice* device_;
  GraphicsPipelineDesc desc_;
  std::unique_ptr<IGraphicsPipeline> pipeline_;
};

class TracingTexture : public ITexture {
 public:
  TracingTexture(TracingRenderDevice* device, std::unique_ptr<ITexture> texture);
  ~TracingTexture() override;
  ITexture* Wrapped() const { return texture_.get(); }
  const TextureDesc& GetDesc() const override { return texture_->GetDesc(); }
  uint64_t GetDataSize() const override { return texture_->GetDataSize(); }
  // Records 3100 with the texels as the caller laid them out (tight rows):
  // GetDataSize may count a device's padded copy layout, which is more than
  // the caller handed over.
  void Upload(const void* texels, uint32_t layer) override;
  // Forwarded, not recorded: the caller expects its buffer filled.
  void Readback(void* destination) override { texture_->Readback(destination); }

 private:
  TracingRenderDevice* device_;
  std::unique_ptr<ITexture> texture_;
};

// Map keeps the address so that the unmap can record the bytes as they
// stand then; an unmap without a map records no bytes.
class TracingVertexBuffer : public IVertexBuffer {
 public:
  TracingVertexBuffer(TracingRenderDevice* device, std::unique_ptr<IVertexBuffer> buffer);
  ~TracingVertexBuffer() override;
  IVertexBuffer* Wrapped() const { return buffer_.get(); }
  void* MapVertexData() override;
  void UnmapVertexData() override;
  uint64_t GetVertexDataSize() const override { return buffer_->GetVertexDataSize(); }
  void* MapIndexData() override;
  void UnmapIndexData() override;
  uint64_t GetIndexDataSize() const override { return buffer_->GetIndexDataSize(); }
  utils::mirova_ustring GetName() const override { return buffer_->GetName(); }
  void SetName(const utils::mirova_ustring& name) override { buffer_->SetName(name); }

 private:
  TracingRenderDevice* device_;
  std::unique_ptr<IVertexBuffer> buffer_;
  const void* mappedVertices_ = nullptr;
  const void* mappedIndices_ = nullptr;
};

class TracingFramebuffer : public IFramebuffer {
 public:
  TracingFramebuffer(TracingRenderDevice* device, std::unique_ptr<IFramebuffer> framebuffer);
  ~TracingFramebuffer() override;
  IFramebuffer* Wrapped() const { return framebuffer_.get(); }
  uint32_t GetColorAttachmentCount() const override { return framebuffer_->GetColorAttachmentCount(); }
  void SetColorAttachment(uint32_t index, ITexture* texture) override;
  // The caller's texture; null for a slot never set (or past the slots).
  ITexture* GetColorAttachment(uint32_t index) const override;
  void SetDepthAttachment(ITexture* texture) override;
  ITexture* GetDepthAttachment() const override { return depthAttachment_; }

 private:
  TracingRenderDevice* device_;
  std::vector<ITexture*> colorAttachments_;
  ITexture* depthAttachment_ = nullptr;
  std::unique_ptr<IFramebuffer> framebuffer_;
};

// The uniform buffer of a uniform set; the wrapped set owns the buffer.
class TracingUniformBuffer : public IUniformBuffer {
 public:
  TracingUniformBuffer(TracingRenderDevice* device, IUniformBuffer* buffer);
  ~TracingUniformBuffer() override;
  IUniformBuffer* Wrapped() const { return buffer_; }
  void* Map() override;
  void Unmap() override;
  uint64_t GetUserValue() const override { return buffer_->GetUserValue(); }
  void SetUserValue(uint64_t value) override;
  uint64_t GetSize() const override { return buffer_->GetSize(); }
  void SetSize(uint64_t bytes) override;

 private:
  TracingRenderDevice* device_;
  IUniformBuffer* buffer_;
  const void* mapped_ = nullptr;
};

// The sampler of a uniform set; the wrapped set owns the sampler.
class TracingTextureSampler : public ITextureSampler {
 public:
  TracingTextureSampler(TracingRenderDevice* device, ITextureSampler* sampler);
  ~TracingTextureSampler() override;
  ITextureSampler* Wrapped() const { return sampler_; }
  void SetBinding(const SamplerBinding& binding) override;
  // As the caller last set it: its own texture.
  SamplerBinding GetBinding() const override { return binding_; }

 private:
  TracingRenderDevice* device_;
  SamplerBinding binding_;
  ITextureSampler* sampler_;
};

// The slot of a texture binding: the texture the caller last set there.
// It stands for nothing on the device and has no id.
class TracingTextureBox : public IUniformResource {
 public:
  ITexture* texture = nullptr;
};

// A set of an allocation; the wrapped allocation owns the wrapped set. One
// entry per binding of the set's layout: a buffer, a sampler, a texture box,
// or nothing for the other kinds.
class TracingUniformSet : public IUniformSet {
 public:
  TracingUniformSet(TracingRenderDevice* device, IUniformSet* set);
  ~TracingUniformSet() override;
  IUniformSet* Wrapped() const { return set_; }
  // The entries, not forwarded; null for a binding of another kind.
  IUniformBuffer* GetUniformBuffer(uint32_t binding) override;
  ITextureSampler* GetSampler(uint32_t binding) override;
  ITexture* GetTexture(uint32_t binding) override;
  // Kept in the binding's box and forwarded; not recorded.
  void SetTexture(uint32_t binding, ITexture* texture) override;
  const UniformLayoutDesc& GetLayout() const override { return set_->GetLayout(); }

 private:
  IUniformResource* Entry(uint32_t binding) const;

  TracingRenderDevice* device_;
  IUniformSet* set_;
  std::vector<std::unique_ptr<IUniformResource>> entries_;
};

class TracingUniformSetAllocation : public IUniformSetAllocation {
 public:
  // Wraps every set of the allocation at once.
  TracingUniformSetAllocation(TracingRenderDevice* device, std::unique_ptr<IUniformSetAllocation> allocation);
  ~TracingUniformSetAllocation() override;
  IUniformSetAllocation* Wrapped() const { return allocation_.get(); }
  uint32_t GetCount() const override { return static_cast<uint32_t>(sets_.size()); }
  // Null past the count.
  IUniformSet* GetSet(uint32_t index) override { return index < sets_.size() ? sets_[index].get() : nullptr; }
  utils::mirova_ustring GetName() const override { return allocation_->GetName(); }
  void SetName(const utils::mirova_ustring& name) override { allocation_->SetName(name); }

 private:
  TracingRenderDevice* device_;
  std::unique_ptr<IUniformSetAllocation> allocation_;
  // Declared after the allocation so that they go first.
  std::vector<std::unique_ptr<TracingUniformSet>> sets_;
};

}  // namespace mirova::render_device
