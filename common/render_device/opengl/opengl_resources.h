// The OpenGL objects the device hands out: shader libraries and programs,
// pipelines, textures, samplers, framebuffers, uniform buffers, sets and
// their allocations, and vertex buffers. Command execution reads the OpenGL
// names they keep. Every call needs the device's context current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device/render_device.h"

namespace mirova::opengl {

class OpenGLRenderDevice;

// Vertex attribute locations of the default layout, by VertexSemantic.
inline constexpr uint32_t kPositionAttribute = 0;
inline constexpr uint32_t kTexcoordAttribute = 1;
inline constexpr uint32_t kNormalAttribute = 2;

class OpenGLShaderLibrary : public render_device::IShaderLibrary {
 public:
  OpenGLShaderLibrary(OpenGLRenderDevice* device, const render_device::ShaderLibraryDesc& desc);
  // Vertex and fragment linked together, else compute alone; empty when a
  // stage does not compile (its log on standard output) or the program does
  // not link (its log on standard error).
  std::unique_ptr<render_device::IShaderProgram> CreateProgram(const render_device::ShaderProgramDesc& desc) override;

 private:
  OpenGLRenderDevice* device_;
  std::string vertexSource_;
  std::string fragmentSource_;
  std::string computeSource_;
};

// Owns its program and shaders.
class OpenGLShaderProgram : public render_device::IShaderProgram {
 public:
  explicit OpenGLShaderProgram(OpenGLRenderDevice* device) : device(device) {}
  ~OpenGLShaderProgram() override;
  OpenGLShaderProgram(const OpenGLShaderProgram&) = delete;
  OpenGLShaderProgram& operator=(const OpenGLShaderProgram&) = delete;

  OpenGLRenderDevice* device;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;
  uint32_t computeShader = 0;
  uint32_t program = 0;
  // How many clip distances the vertex stage writes (GL_CLIP_DISTANCEi must
  // be on for each, or the shader's planes clip nothing).
  uint32_t clipDistanceCount = 0;
};

// The clip distances a vertex shader's text writes: the size of its
// gl_ClipDistance declaration, else one past the highest constant index it
// writes; 0 when it names none. Comments are skipped.
uint32_t CountClipDistances(const std::string& vertexSource);

class OpenGLGraphicsPipeline : public render_device::IGraphicsPipeline {
 public:
  // Only keeps its arguments; the device labels the program and assigns
  // the sampler units.
  OpenGLGraphicsPipeline(const render_device::GraphicsPipelineDesc& desc, OpenGLRenderDevice* device, uint32_t program,
                         uint32_t clipDistances = 0)
      : desc_(desc), device_(device), program_(program), clipDistances_(clipDistances) {}
  const render_device::GraphicsPipelineDesc& GetDesc() const override { return desc_; }
  // The label of its program.
  utils::mirova_ustring GetName() const override;
  uint32_t GetProgram() const { return program_; }
  uint32_t GetClipDistanceCount() const { return clipDistances_; }

 private:
  render_device::GraphicsPipelineDesc desc_;
  OpenGLRenderDevice* device_;
  uint32_t program_;
  uint32_t clipDistances_;
};

class OpenGLComputePipeline : public render_device::IComputePipeline {
 public:
  OpenGLComputePipeline(const render_device::ComputePipelineDesc& desc, OpenGLRenderDevice* device, uint32_t program)
      : desc_(desc), device_(device), program_(program) {}
  const render_device::ComputePipelineDesc& GetDesc() const override { return desc_; }
  utils::mirova_ustring GetName() const override;
  uint32_t GetProgram() const { return program_; }

 private:
  render_device::ComputePipelineDesc desc_;
  OpenGLRenderDevice* device_;
  uint32_t program_;
};

// The OpenGL form of a texture format.
struct OpenGLTextureFormat {
  uint32_t internalFormat = 0;
  uint32_t transferFormat = 0;
  uint32_t transferType = 0;
  uint32_t bytesPerTexel = 0;  // 0 for a format outside the table
};
OpenGLTextureFormat GetOpenGLTextureFormat(render_device::TextureFormat format);

// 2D, a 2D array of several layers, a volume of depth `layers` (dimension
// not 0) or multisampled (sample count above 1). Transfers are tightly
// packed, first row the bottom one.
class OpenGLTexture : public render_device::ITexture {
 public:
  explicit OpenGLTexture(const render_device::TextureDesc& desc);
  ~OpenGLTexture() override;
  OpenGLTexture(const OpenGLTexture&) = delete;
  OpenGLTexture& operator=(const OpenGLTexture&) = delete;

  const render_device::TextureDesc& GetDesc() const override { return desc_; }
  // One layer of a 2D or array texture, the whole volume of a 3D one.
  uint64_t GetDataSize() const override;
  // A volume takes its texels at layer 0 only; a multisampled texture none.
  void Upload(const void* texels, uint32_t layer) override;
  // 2D and volume textures; array and multisampled ones read nothing.
  void Readback(void* destination) override;

  uint32_t GetTexture() const { return texture_; }
  uint32_t GetTarget() const { return target_; }
  uint32_t GetInternalFormat() const { return format_.internalFormat; }

 private:
  uint32_t texture_ = 0;
  uint32_t target_ = 0;
  OpenGLTextureFormat format_;
  render_device::TextureDesc desc_;
};

// OpenGL samples with the parameters the texture was made with.
class OpenGLTextureSampler : public render_device::ITextureSampler {
 public:
  void SetBinding(const render_device::SamplerBinding& binding) override { binding_ = binding; }
  render_device::SamplerBinding GetBinding() const override { return binding_; }

 private:
  render_device::SamplerBinding binding_;
};

// Attaching leaves the device's surface framebuffer bound.
class OpenGLFramebuffer : public render_device::IFramebuffer {
 public:
  OpenGLFramebuffer(OpenGLRenderDevice* device, uint32_t colorAttachmentCount);
  ~OpenGLFramebuffer() override;
  OpenGLFramebuffer(const OpenGLFramebuffer&) = delete;
  OpenGLFramebuffer& operator=(const OpenGLFramebuffer&) = delete;

  uint32_t GetColorAttachmentCount() const override { return uint32_t(colorAttachments_.size()); }
  void SetColorAttachment(uint32_t index, render_device::ITexture* texture) override;
  render_device::ITexture* GetColorAttachment(uint32_t index) const override { return colorAttachments_[index]; }
  void SetDepthAttachment(render_device::ITexture* texture) override;
  render_device::ITexture* GetDepthAttachment() const override { return depthAttachment_; }
  uint32_t GetFramebuffer() const { return framebuffer_; }

 private:
  void Attach(uint32_t attachment, render_device::ITexture* texture);

  OpenGLRenderDevice* device_;
  uint32_t framebuffer_ = 0;
  std::vector<render_device::ITexture*> colorAttachments_;
  render_device::ITexture* depthAttachment_ = nullptr;
};

// The OpenGL buffer object of one binding of an allocation, shared by the
// slices of all its sets; the last slice gone deletes it.
struct OpenGLBufferObject {
  explicit OpenGLBufferObject(uint32_t name) : name(name) {}
  ~OpenGLBufferObject();
  OpenGLBufferObject(const OpenGLBufferObject&) = delete;
  OpenGLBufferObject& operator=(const OpenGLBufferObject&) = delete;
  uint32_t name;
};

// One set's slice of a binding's OpenGL buffer.
class OpenGLUniformBuffer : public render_device::IUniformBuffer {
 public:
  OpenGLUniformBuffer(OpenGLRenderDevice* device, const render_device::UniformLayoutDesc& layout, uint32_t binding,
                      std::shared_ptr<OpenGLBufferObject> buffer, uint64_t offset, uint64_t rangeSize);

  // The slice, writable until Unmap; a UniquePerDraw layout writes a CPU
  // copy that Unmap sends whole.
  void* Map() override;
  void Unmap() override;
  uint64_t GetUserValue() const override { return rangeSize_; }
  void SetUserValue(uint64_t value) override { rangeSize_ = value; }
  // The binding's size until SetSize; nothing else reads it.
  uint64_t GetSize() const override { return extra_; }
  void SetSize(uint64_t bytes) override { extra_ = bytes; }

  uint32_t GetBuffer() const { return buffer_ ? buffer_->name : 0; }
  uint64_t GetOffset() const { return offset_; }
  uint64_t GetRangeSize() const { return rangeSize_; }
  // GL_SHADER_STORAGE_BUFFER for a ShaderStorageBuffer binding, else GL_UNIFORM_BUFFER.
  uint32_t GetTarget() const { return target_; }

 private:
  OpenGLRenderDevice* device_;
  uint64_t rangeSize_;
  uint64_t offset_;
  uint64_t extra_;
  std::shared_ptr<OpenGLBufferObject> buffer_;
  render_device::UniformLayoutDesc layout_;
  uint32_t target_;
  uint64_t bindingSize_;
  std::vector<uint8_t> shadow_;
};

class OpenGLUniformSet : public render_device::IUniformSet {
 public:
  explicit OpenGLUniformSet(const render_device::UniformLayoutDesc& layout);

  render_device::IUniformBuffer* GetUniformBuffer(uint32_t binding) override;
  render_device::ITextureSampler* GetSampler(uint32_t binding) override;
  // The texture SetTexture attached to a ReadOnlyTexture or ReadWriteTexture
  // binding, bound as an image by BindUniformSet.
  render_device::ITexture* GetTexture(uint32_t binding) override { return textures_[binding]; }
  void SetTexture(uint32_t binding, render_device::ITexture* texture) override { textures_[binding] = texture; }
  const render_device::UniformLayoutDesc& GetLayout() const override { return layout_; }

  void AddResource(std::unique_ptr<render_device::IUniformResource> resource) {
    resources_.push_back(std::move(resource));
  }

 private:
  render_device::UniformLayoutDesc layout_;
  std::vector<std::unique_ptr<render_device::IUniformResource>> resources_;
  std::vector<render_device::ITexture*> textures_;
};

class OpenGLUniformSetAllocation : public render_device::IUniformSetAllocation {
 public:
  // count sets; each buffer binding gets one OpenGL buffer with one aligned
  // slice per set.
  OpenGLUniformSetAllocation(OpenGLRenderDevice* device, const render_device::UniformLayoutDesc& layout,
                             uint32_t count);

  uint32_t GetCount() const override { return uint32_t(sets_.size()); }
  render_device::IUniformSet* GetSet(uint32_t index) override { return sets_[index].get(); }
  // The first buffer's label without a trailing "_digits".
  utils::mirova_ustring GetName() const override;
  // One set: the name; several: the name, "_" and the set index.
  void SetName(const utils::mirova_ustring& name) override;

 private:
  OpenGLRenderDevice* device_;
  std::vector<std::unique_ptr<OpenGLUniformSet>> sets_;
};

// A vertex array over one vertex buffer and an optional element buffer. The
// default attribute layout is the 36-byte vertex of normal, texture
// coordinate and position (bytes 0, 12, 24); a pipeline with attributes of
// its own sets them when it meets the buffer.
class OpenGLVertexBuffer : public render_device::IVertexBuffer {
 public:
  explicit OpenGLVertexBuffer(const render_device::VertexBufferDesc& desc);
  ~OpenGLVertexBuffer() override;
  OpenGLVertexBuffer(const OpenGLVertexBuffer&) = delete;
  OpenGLVertexBuffer& operator=(const OpenGLVertexBuffer&) = delete;

  // The CPU copy; Unmap sends it whole.
  void* MapVertexData() override { return vertexData_.data(); }
  void UnmapVertexData() override;
  uint64_t GetVertexDataSize() const override { return vertexData_.size(); }
  void* MapIndexData() override { return nullptr; }
  void UnmapIndexData() override {}
  uint64_t GetIndexDataSize() const override { return indexDataSize_; }
  utils::mirova_ustring GetName() const override;
  void SetName(const utils::mirova_ustring& name) override;

  // Points the vertex array's attributes at these places of each vertex.
  void SetAttributes(const std::vector<render_device::VertexAttributeDesc>& attributes) const;

  uint32_t GetVertexArray() const { return vertexArray_; }
  uint32_t GetIndexBuffer() const { return indexBuffer_; }
  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT.
  uint32_t GetIndexType() const { return indexType_; }

 private:
  uint32_t vertexArray_ = 0;
  uint32_t vertexBuffer_ = 0;
  uint32_t indexBuffer_ = 0;
  uint32_t indexType_ = 0;
  uint64_t stride_ = 0;
  uint64_t indexDataSize_ = 0;
  std::vector<uint8_t> vertexData_;
};

// glObjectLabel with the name in UTF-8; an empty name sets nothing.
void SetOpenGLObjectLabel(uint32_t identifier, uint32_t object, const utils::mirova_ustring& name);
utils::mirova_ustring GetOpenGLObjectLabel(uint32_t identifier, uint32_t object);

}  // namespace mirova::opengl
