/*
 * Creates, fills, names and deletes the OpenGL objects behind the device's interfaces. Shader
 * sources become a linked program, or null on failure, and the program tells the device to forget
 * its uniform locations when it dies. The sets of one allocation share a buffer per buffer binding
 * and differ by offset, so mapping and binding work on slices. Vertex buffers keep a copy of their
 * vertices in memory and record their layout in a vertex array, which a pipeline's attributes can
 * replace. Names are stored as OpenGL object labels and read back from there.
 */
#include "common/render_device/opengl/opengl_resources.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

#include "common/render_device/opengl/opengl_render_device.h"

namespace mirova::opengl {

using render_device::TextureFormat;
using render_device::UniformBindingKind;
using render_device::UniformLayoutDesc;

namespace {

// Drivers cap labels at GL_MAX_LABEL_LENGTH; this is more than any of them allows.
constexpr GLsizei kLabelBufferSize = 33512;

// Pack and unpack alignment 1 for the length of a transfer: rows of R8 and
// RG8 textures of odd width are not four-byte multiples.
class TightPixelRows {
 public:
  // Saves the caller's alignments, which the destructor puts back on leaving the scope. With an
  // alignment of 4, an R8 row of 3 texels would be taken as 4 bytes, and the rows after it would
  // be read from the wrong place.
  TightPixelRows() {
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  ~TightPixelRows() {
    glPixelStorei(GL_PACK_ALIGNMENT, pack_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
  }
  TightPixelRows(const TightPixelRows&) = delete;
  TightPixelRows& operator=(const TightPixelRows&) = delete;

 private:
  GLint pack_ = 4;
  GLint unpack_ = 4;
};

// False, with the log on standard output, when the stage does not compile.
bool CompileShader(GLuint shader, const std::string& source) {
  // The explicit length ends at the first null character, so text after an embedded null does not
  // reach the compiler.
  const GLchar* text = source.c_str();
  const GLint length = GLint(std::strlen(text));
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return true;
  GLint logLength = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  // The reported length counts the terminator; printing through c_str stops at it.
  std::string log(size_t(std::max(logLength, 0)), '\0');
  if (logLength > 0) glGetShaderInfoLog(shader, logLength, nullptr, log.data());
  std::cout << log.c_str() << std::endl;
  return false;
}

// Zero stands both for a stage without source and for one that failed to compile, and callers
// cannot tell them apart. A failed shader object is deleted here, so the caller has nothing to
// release.
GLuint MakeShader(GLenum stage, const std::string& source) {
  if (source.empty()) return 0;
  const GLuint shader = glCreateShader(stage);
  if (CompileShader(shader, source)) return shader;
  glDeleteShader(shader);
  return 0;
}

// The program name, or 0 with the log on standard error.
GLuint LinkProgram(std::initializer_list<GLuint> shaders) {
  const GLuint program = glCreateProgram();
  // The shaders stay attached after linking. Deleting an attached shader merely marks it, and
  // OpenGL frees it once the program is gone.
  for (const GLuint shader : shaders) glAttachShader(program, shader);
  glLinkProgram(program);
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return program;
  GLint logLength = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
  std::string log(size_t(std::max(logLength, 0)), '\0');
  if (logLength > 0) glGetProgramInfoLog(program, logLength, nullptr, log.data());
  // Deleted after the log has been read, since the log goes with the program.
  glDeleteProgram(program);
  std::cerr << "GL Program Error: " << log.c_str() << std::endl;
  return 0;
}

// The usage is a hint to the driver; rates other than Static count as dynamic.
GLenum UsageOf(render_device::UniformUpdateRate rate) {
  return rate == render_device::UniformUpdateRate::Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
}

// Kinds other than a storage buffer map to the uniform target, samplers included, so the
// allocation skips samplers before asking.
GLenum BufferTargetOf(UniformBindingKind kind) {
  return kind == UniformBindingKind::ShaderStorageBuffer ? GL_SHADER_STORAGE_BUFFER : GL_UNIFORM_BUFFER;
}

// The text without a trailing suffix.
utils::mirova_ustring WithoutSuffix(const utils::mirova_ustring& text, const std::u16string& suffix) {
  // The size test goes first, which keeps the subtraction from wrapping when the text is shorter
  // than the suffix. Box_VertexBuffer becomes Box.
  if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
    return utils::mirova_ustring(text.substr(0, text.size() - suffix.size()));
  return text;
}

}  // namespace

void SetOpenGLObjectLabel(uint32_t identifier, uint32_t object, const utils::mirova_ustring& name) {
  // GLEW leaves the function pointer null when the context has no object labels; naming then does
  // nothing and the getters return an empty name. An empty name leaves an existing label in place.
  if (name.empty() || glObjectLabel == nullptr) return;
  // Null-terminated: the length in bytes is the UTF-8 one, not the UTF-16 one.
  glObjectLabel(identifier, object, -1, name.ToUtf8().c_str());
}

utils::mirova_ustring GetOpenGLObjectLabel(uint32_t identifier, uint32_t object) {
  if (glGetObjectLabel == nullptr) return {};
  std::vector<char> buffer(kLabelBufferSize, '\0');
  GLsizei length = 0;
  glGetObjectLabel(identifier, object, kLabelBufferSize, &length, buffer.data());
  // Taken up to the first null of the zero-filled buffer, so an object without a label gives an
  // empty string.
  return utils::mirova_ustring(buffer.data());
}

// --- shader libraries and programs ------------------------------------------

OpenGLShaderLibrary::OpenGLShaderLibrary(OpenGLRenderDevice* device, const render_device::ShaderLibraryDesc& desc)
    : device_(device),
      vertexSource_(desc.vertexSource),
      fragmentSource_(desc.fragmentSource),
      computeSource_(desc.computeSource) {}

// Compiles the sources that are present and links one program: vertex with fragment when both
// compiled, otherwise compute alone. A vertex shader with neither a fragment nor a compute shader
// gives null. The description is not read.
std::unique_ptr<render_device::IShaderProgram> OpenGLShaderLibrary::CreateProgram(
    const render_device::ShaderProgramDesc&) {
  auto program = std::make_unique<OpenGLShaderProgram>(device_);
  program->vertexShader = MakeShader(GL_VERTEX_SHADER, vertexSource_);
  program->fragmentShader = MakeShader(GL_FRAGMENT_SHADER, fragmentSource_);
  program->computeShader = MakeShader(GL_COMPUTE_SHADER, computeSource_);
  if (program->vertexShader != 0 && program->fragmentShader != 0)
    program->program = LinkProgram({program->vertexShader, program->fragmentShader});
  else if (program->computeShader != 0)
    program->program = LinkProgram({program->computeShader});
  if (program->program == 0) return nullptr;  // the destructor deletes the shaders
  // The count ends up in the graphics pipeline and decides which clip distances Execute enables.
  if (program->vertexShader != 0) program->clipDistanceCount = CountClipDistances(vertexSource_);
  return program;
}

// Finds how many clip distances a shader uses by scanning its text. No preprocessor runs, so code
// under an inactive #if counts as well. A declaration such as float gl_ClipDistance[4] gives 4 and
// takes precedence over writes; without one, a highest index of 2 gives 3. Nothing found gives 0.
uint32_t CountClipDistances(const std::string& source) {
  std::string code;
  code.reserve(source.size());
  for (size_t i = 0; i < source.size();) {
    // Drops the comment up to its newline, which the next pass copies, so the lines stay apart. A
    // comment with no end stops the scan.
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
    } else if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      // A comment counts as one space in GLSL, so the words on either side stay separate.
      code += ' ';
    } else {
      code += source[i++];
    }
  }
  static const std::string kName = "gl_ClipDistance";
  uint32_t declared = 0, written = 0;
  for (size_t at = code.find(kName); at != std::string::npos; at = code.find(kName, at + kName.size())) {
    size_t i = at + kName.size();
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    // A mention without an index, such as gl_ClipDistance.length(), is passed over.
    if (i >= code.size() || code[i] != '[') continue;
    ++i;
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    uint32_t value = 0;
    size_t digits = 0;
    // Reading at most three digits keeps value from overflowing, whatever the text holds.
    for (; i < code.size() && std::isdigit(static_cast<unsigned char>(code[i])) && digits < 3; ++i, ++digits)
      value = value * 10 + uint32_t(code[i] - '0');
    // An index that does not start with a digit, such as a loop variable, adds nothing. A shader
    // that writes its distances in a loop is therefore counted through its declaration.
    if (digits == 0) continue;
    // A declaration names the type just before the array.
    size_t before = at;
    while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1]))) --before;
    // The length test comes first, so the subtraction cannot wrap near the start of the text.
    const bool declaration = before >= 5 && code.compare(before - 5, 5, "float") == 0;
    if (declaration)
      declared = std::max(declared, value);
    else
      written = std::max(written, value + 1);
  }
  // OpenGL has at least eight; no shader of ours needs more.
  return std::min<uint32_t>(declared != 0 ? declared : written, 8);
}

// With the program gone first, its shaders are no longer attached and are freed at once when
// deleted. Without ForgetProgram, a new program given the same name would be served the old one's
// locations. The device must still exist at this point.
OpenGLShaderProgram::~OpenGLShaderProgram() {
  if (program != 0) {
    glDeleteProgram(program);
    if (device != nullptr) device->ForgetProgram(program);
  }
  for (const GLuint shader : {vertexShader, fragmentShader, computeShader})
    if (shader != 0) glDeleteShader(shader);
}

// --- pipelines ----------------------------------------------------------------

utils::mirova_ustring OpenGLGraphicsPipeline::GetName() const { return GetOpenGLObjectLabel(GL_PROGRAM, program_); }

// The name is held by OpenGL as the program's label, so it is empty where labels are not
// supported.
utils::mirova_ustring OpenGLComputePipeline::GetName() const { return GetOpenGLObjectLabel(GL_PROGRAM, program_); }

// --- textures -----------------------------------------------------------------

OpenGLTextureFormat GetOpenGLTextureFormat(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
    case TextureFormat::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    case TextureFormat::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    // Stored as RGBA8, while GL_BGRA describes the caller's memory; OpenGL swaps red and blue on
    // upload and readback.
    case TextureFormat::BGRA8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    case TextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    case TextureFormat::Depth32F: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4};
  }
  // Reached by a value outside the cases above. Its zero bytes per texel make GetDataSize return
  // 0.
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
}

OpenGLTexture::OpenGLTexture(const render_device::TextureDesc& desc)
    : format_(GetOpenGLTextureFormat(desc.format)), desc_(desc) {
  // A description left at zero layers means one.
  const GLsizei layers = GLsizei(std::max<uint32_t>(desc.layers, 1));
  // The order of the tests decides: more than one sample wins over a volume, and a volume over an
  // array. With one sample and a non-zero dimension, 8 layers become a depth of 8, not an array.
  if (desc.sampleCount > 1)
    target_ = GL_TEXTURE_2D_MULTISAMPLE;
  else if (desc.dimension != 0)
    target_ = GL_TEXTURE_3D;
  else if (layers > 1)
    target_ = GL_TEXTURE_2D_ARRAY;
  else
    target_ = GL_TEXTURE_2D;
  glGenTextures(1, &texture_);
  glBindTexture(target_, texture_);
  const GLsizei width = GLsizei(desc.width);
  const GLsizei height = GLsizei(desc.height);
  if (target_ == GL_TEXTURE_2D_MULTISAMPLE) {
    // Sampler parameters do not apply to multisampled textures.
    glTexStorage2DMultisample(target_, GLsizei(desc.sampleCount), format_.internalFormat, width, height, GL_TRUE);
  } else {
    // The texture is complete without mipmaps, because immutable storage of one level limits the
    // mipmapped filter to that level.
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(target_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (target_ == GL_TEXTURE_2D)
      glTexStorage2D(target_, 1, format_.internalFormat, width, height);
    else
      glTexStorage3D(target_, 1, format_.internalFormat, width, height, layers);
  }
  glBindTexture(target_, 0);
  // Comes after the bind above: glGenTextures just reserves a name, and a label needs an object
  // that exists.
  SetOpenGLObjectLabel(GL_TEXTURE, texture_, desc.name);
}

OpenGLTexture::~OpenGLTexture() { glDeleteTextures(1, &texture_); }

// The size of one Upload. A volume counts its full depth, an array one layer: RGBA8 at 64x32 with
// 4 layers is 32768 bytes as a volume and 8192 as an array. The cast comes before the first
// product, so the arithmetic is done in 64 bits.
uint64_t OpenGLTexture::GetDataSize() const {
  uint64_t size = uint64_t(desc_.width) * desc_.height * format_.bytesPerTexel;
  if (target_ == GL_TEXTURE_3D) size *= std::max<uint32_t>(desc_.layers, 1);
  return size;
}

// Replaces all of a plain or 3D texture, or one layer of an array; texels must hold GetDataSize
// bytes. Multisampled textures cannot take texels from memory, and a volume is sent whole and so
// accepts layer 0 alone. Those requests return without an error.
void OpenGLTexture::Upload(const void* texels, uint32_t layer) {
  if (target_ == GL_TEXTURE_2D_MULTISAMPLE || (target_ == GL_TEXTURE_3D && layer != 0)) return;
  const TightPixelRows rows;
  glBindTexture(target_, texture_);
  const GLsizei width = GLsizei(desc_.width);
  const GLsizei height = GLsizei(desc_.height);
  if (target_ == GL_TEXTURE_2D)
    glTexSubImage2D(target_, 0, 0, 0, width, height, format_.transferFormat, format_.transferType, texels);
  else if (target_ == GL_TEXTURE_3D)
    glTexSubImage3D(target_, 0, 0, 0, 0, width, height, GLsizei(std::max<uint32_t>(desc_.layers, 1)),
                    format_.transferFormat, format_.transferType, texels);
  else
    glTexSubImage3D(target_, 0, 0, 0, GLint(layer), width, height, 1, format_.transferFormat, format_.transferType,
                    texels);
  glBindTexture(target_, 0);
}

// The destination must hold GetDataSize bytes. For an array, glGetTexImage would write the layers
// together, more than that size covers, so arrays return early like multisampled textures and the
// destination stays untouched.
void OpenGLTexture::Readback(void* destination) {
  if (target_ != GL_TEXTURE_2D && target_ != GL_TEXTURE_3D) return;
  const TightPixelRows rows;
  glBindTexture(target_, texture_);
  glGetTexImage(target_, 0, format_.transferFormat, format_.transferType, destination);
  glBindTexture(target_, 0);
}

// --- framebuffers -------------------------------------------------------------

OpenGLFramebuffer::OpenGLFramebuffer(OpenGLRenderDevice* device, uint32_t colorAttachmentCount)
    : device_(device), colorAttachments_(colorAttachmentCount, nullptr) {
  glGenFramebuffers(1, &framebuffer_);
}

OpenGLFramebuffer::~OpenGLFramebuffer() { glDeleteFramebuffers(1, &framebuffer_); }

// The index must be below the count given to the constructor. The texture is kept as a plain
// pointer, and null detaches.
void OpenGLFramebuffer::SetColorAttachment(uint32_t index, render_device::ITexture* texture) {
  colorAttachments_[index] = texture;
  Attach(GL_COLOR_ATTACHMENT0 + index, texture);
}

void OpenGLFramebuffer::SetDepthAttachment(render_device::ITexture* texture) {
  depthAttachment_ = texture;
  Attach(GL_DEPTH_ATTACHMENT, texture);
}

// Attaches level 0, and for a volume or an array its first layer. Afterwards the surface
// framebuffer is bound, or 0 without a device, so a caller that was drawing into another
// framebuffer has to bind it again.
void OpenGLFramebuffer::Attach(uint32_t attachment, render_device::ITexture* texture) {
  const auto* openGLTexture = dynamic_cast<const OpenGLTexture*>(texture);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  if (openGLTexture == nullptr)
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
  else if (openGLTexture->GetTarget() == GL_TEXTURE_2D || openGLTexture->GetTarget() == GL_TEXTURE_2D_MULTISAMPLE)
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, openGLTexture->GetTarget(), openGLTexture->GetTexture(), 0);
  else
    glFramebufferTextureLayer(GL_FRAMEBUFFER, attachment, openGLTexture->GetTexture(), 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, device_ != nullptr ? device_->GetSurfaceFramebuffer() : 0);
}

// --- uniform buffers, sets and allocations -----------------------------------

OpenGLBufferObject::~OpenGLBufferObject() { glDeleteBuffers(1, &name); }

OpenGLUniformBuffer::OpenGLUniformBuffer(OpenGLRenderDevice* device, const UniformLayoutDesc& layout,
                                         uint32_t binding, std::shared_ptr<OpenGLBufferObject> buffer,
                                         uint64_t offset, uint64_t rangeSize)
    : device_(device),
      rangeSize_(rangeSize),
      offset_(offset),
      extra_(rangeSize),
      buffer_(std::move(buffer)),
      layout_(layout),
      target_(BufferTargetOf(layout.bindings[binding].kind)),
      bindingSize_(rangeSize) {}

// Returns this set's slice. With UniquePerDraw that is a copy in memory, which Unmap sends;
// otherwise the buffer itself is mapped and stays bound until Unmap, and null means the mapping
// failed. The sets share the buffer and OpenGL maps a buffer once at a time, so one set must be
// unmapped before the next is mapped.
void* OpenGLUniformBuffer::Map() {
  if (layout_.updateRate == render_device::UniformUpdateRate::UniquePerDraw) {
    // The copy keeps its contents between calls, so a caller may change part of the block and the
    // rest is sent as before.
    shadow_.resize(bindingSize_, 0);
    return shadow_.data();
  }
  glBindBuffer(target_, GetBuffer());
  auto* bytes = static_cast<uint8_t*>(glMapBuffer(target_, GL_WRITE_ONLY));
  // glMapBuffer maps the buffer from its start, so the slice's offset is added here. Writing past
  // the slice would reach the next set's data.
  return bytes == nullptr ? nullptr : bytes + offset_;
}

void OpenGLUniformBuffer::Unmap() {
  if (layout_.updateRate == render_device::UniformUpdateRate::UniquePerDraw) {
    // Only this set's slice: the other sets' slices share the buffer.
    glBindBuffer(target_, GetBuffer());
    glBufferSubData(target_, GLintptr(offset_), GLsizeiptr(shadow_.size()), shadow_.data());
    return;
  }
  // Acts on whatever is bound to the target, which must still be the buffer that Map bound.
  glUnmapBuffer(target_);
  glBindBuffer(target_, 0);
}

OpenGLUniformSet::OpenGLUniformSet(const UniformLayoutDesc& layout)
    : layout_(layout), textures_(layout.bindings.size(), nullptr) {}

// Resources are stored in binding order whatever their kind, so the cast gives null when the
// binding is a sampler.
render_device::IUniformBuffer* OpenGLUniformSet::GetUniformBuffer(uint32_t binding) {
  return dynamic_cast<render_device::IUniformBuffer*>(resources_[binding].get());
}

// Null when the binding holds a buffer.
render_device::ITextureSampler* OpenGLUniformSet::GetSampler(uint32_t binding) {
  return dynamic_cast<render_device::ITextureSampler*>(resources_[binding].get());
}

OpenGLUniformSetAllocation::OpenGLUniformSetAllocation(OpenGLRenderDevice* device, const UniformLayoutDesc& layout,
                                                       uint32_t count)
    : device_(device) {
  struct Slices {
    std::shared_ptr<OpenGLBufferObject> buffer;
    uint64_t aligned = 0;
  };
  // One OpenGL buffer per buffer binding, so slices of different bindings
  // never overlap.
  std::vector<Slices> slices(layout.bindings.size());
  for (size_t j = 0; j < layout.bindings.size() && count > 0; ++j) {
    const auto& binding = layout.bindings[j];
    if (binding.kind == UniformBindingKind::Sampler) continue;
    GLint alignment = 0;
    glGetIntegerv(binding.kind == UniformBindingKind::ShaderStorageBuffer ? GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT
                                                                          : GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT,
                  &alignment);
    // Keeps the division below from dividing by zero if the query leaves the alignment at 0.
    const uint64_t a = uint64_t(std::max(alignment, 1));
    const uint64_t size = uint64_t(std::max(binding.size, 0));
    // Rounds up to the alignment that glBindBufferRange demands of an offset. With 20 bytes and an
    // alignment of 256, (20 + 255) / 256 * 256 is 256, so sets 0, 1 and 2 begin at 0, 256 and 512.
    slices[j].aligned = (size + a - 1) / a * a;
    GLuint name = 0;
    glGenBuffers(1, &name);
    const GLenum target = BufferTargetOf(binding.kind);
    glBindBuffer(target, name);
    glBufferData(target, GLsizeiptr(slices[j].aligned * count), nullptr, UsageOf(layout.updateRate));
    glBindBuffer(target, 0);
    // Shared by this binding's uniform buffers across the sets, so the OpenGL buffer is deleted
    // when the last holder goes.
    slices[j].buffer = std::make_shared<OpenGLBufferObject>(name);
  }
  for (uint32_t s = 0; s < count; ++s) {
    auto set = std::make_unique<OpenGLUniformSet>(layout);
    // Samplers get a resource as well, which keeps a resource's position equal to its binding
    // index; the getters of the set rely on that.
    for (uint32_t j = 0; j < layout.bindings.size(); ++j) {
      if (layout.bindings[j].kind == UniformBindingKind::Sampler) {
        set->AddResource(std::make_unique<OpenGLTextureSampler>());
      } else {
        // The offset counts in padded slices, but the range is the unpadded size, so the shader
        // does not see the padding.
        set->AddResource(std::make_unique<OpenGLUniformBuffer>(device_, layout, j, slices[j].buffer,
                                                               slices[j].aligned * s,
                                                               uint64_t(std::max(layout.bindings[j].size, 0))));
      }
    }
    sets_.push_back(std::move(set));
  }
}

// Reads the label of the first set's first buffer binding. SetName may have added a set number, so
// a final underscore followed by digits alone is cut: Lights_2 gives Lights. Without sets or
// buffers the name is empty.
utils::mirova_ustring OpenGLUniformSetAllocation::GetName() const {
  if (sets_.empty()) return {};
  OpenGLUniformSet& first = *sets_.front();
  for (uint32_t j = 0; j < first.GetLayout().bindings.size(); ++j) {
    const auto* buffer = dynamic_cast<const OpenGLUniformBuffer*>(first.GetUniformBuffer(j));
    if (buffer == nullptr) continue;
    utils::mirova_ustring label = GetOpenGLObjectLabel(GL_BUFFER, buffer->GetBuffer());
    const size_t underscore = label.rfind(u'_');
    // At least one character must follow the underscore, because all_of is true for an empty
    // range.
    if (underscore != std::u16string::npos && underscore + 1 < label.size() &&
        std::all_of(label.begin() + long(underscore) + 1, label.end(),
                    [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      label.resize(underscore);
    return label;
  }
  return {};
}

// The sets share one buffer per binding, so a later set's label replaces an earlier one's. With
// three sets named Lights the label ends as Lights_2, from which GetName takes the number off
// again.
void OpenGLUniformSetAllocation::SetName(const utils::mirova_ustring& name) {
  for (size_t s = 0; s < sets_.size(); ++s) {
    utils::mirova_ustring label = name;
    if (sets_.size() > 1) label += utils::mirova_ustring(("_" + std::to_string(s)).c_str());
    OpenGLUniformSet& set = *sets_[s];
    for (uint32_t j = 0; j < set.GetLayout().bindings.size(); ++j) {
      if (const auto* buffer = dynamic_cast<const OpenGLUniformBuffer*>(set.GetUniformBuffer(j)))
        SetOpenGLObjectLabel(GL_BUFFER, buffer->GetBuffer(), label);
    }
  }
}

// --- vertex buffers -----------------------------------------------------------

OpenGLVertexBuffer::OpenGLVertexBuffer(const render_device::VertexBufferDesc& desc)
    : stride_(desc.vertexStride), vertexData_(size_t(desc.vertexStride * desc.vertexCount), 0) {
  // Without data from the caller the copy stays zero-filled, and those zeros are uploaded.
  if (desc.vertexData != nullptr && !vertexData_.empty())
    std::memcpy(vertexData_.data(), desc.vertexData, vertexData_.size());
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexData_.size()), vertexData_.data(), GL_STATIC_DRAW);
  using render_device::VertexSemantic;
  // The layout used until a pipeline brings its own. A stride of 36 holds normal, texture
  // coordinate and position, three floats each; another stride of at least 12 has a position at
  // offset 0; below 12 no attribute is enabled.
  if (stride_ == 36)
    SetAttributes({{0, 12, VertexSemantic::Normal}, {12, 12, VertexSemantic::Texcoord},
                   {24, 12, VertexSemantic::Position}});
  else if (stride_ >= 12)
    SetAttributes({{0, 12, VertexSemantic::Position}});
  if (desc.indexCount > 0) {
    // A size of 4 selects 32-bit indices; other values fall back to 16-bit.
    const uint64_t indexSize = desc.indexSize == 4 ? 4 : 2;
    indexType_ = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    indexDataSize_ = desc.indexCount * indexSize;
    glGenBuffers(1, &indexBuffer_);
    // Bound while the vertex array is: the array keeps it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexDataSize_), desc.indexData, GL_STATIC_DRAW);
  } else {
    indexType_ = GL_UNSIGNED_SHORT;
  }
  // Unbound while the index buffer is still attached, so the vertex array keeps it. Unbinding
  // GL_ARRAY_BUFFER afterwards does no harm, as the attributes hold their own reference to the
  // vertex buffer.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

OpenGLVertexBuffer::~OpenGLVertexBuffer() {
  glDeleteVertexArrays(1, &vertexArray_);
  glDeleteBuffers(1, &vertexBuffer_);
  if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
}

// Sends the whole memory copy again, whichever part changed. The buffer keeps its name, so the
// vertex array's attributes remain valid.
void OpenGLVertexBuffer::UnmapVertexData() {
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexData_.size()), vertexData_.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The layout is written into the vertex array and so lasts beyond the current draw: a later
// pipeline without attributes of its own uses what was set last.
void OpenGLVertexBuffer::SetAttributes(const std::vector<render_device::VertexAttributeDesc>& attributes) const {
  // Put back at the end. The constructor depends on it, because its index buffer must be bound
  // while its own vertex array is.
  GLint previousArray = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // Switched off first, so that an attribute of the former layout which the new one lacks is no
  // longer read.
  for (const GLuint location : {kPositionAttribute, kTexcoordAttribute, kNormalAttribute})
    glDisableVertexAttribArray(location);
  for (const auto& attribute : attributes) {
    // The semantic's numeric value is the shader location, so the enum and the shaders' attribute
    // locations have to agree.
    const GLuint location = GLuint(attribute.semantic);
    // Sizes are in bytes of four-byte floats: 12 gives 3 components and 8 gives 2. The clamp turns
    // 0 into 1 and 20 into 4, within the range OpenGL accepts.
    const GLint components = GLint(std::clamp<uint32_t>(attribute.size / 4, 1, 4));
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, GLsizei(stride_),
                          reinterpret_cast<const void*>(uintptr_t(attribute.offset)));
    glEnableVertexAttribArray(location);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(GLuint(previousArray));
}

utils::mirova_ustring OpenGLVertexBuffer::GetName() const {
  return WithoutSuffix(GetOpenGLObjectLabel(GL_BUFFER, vertexBuffer_), u"_VertexBuffer");
}

// The suffixes tell the two buffers apart in debugging tools; GetName reads the vertex buffer's
// label and removes its suffix. An empty name keeps the labels as they are.
void OpenGLVertexBuffer::SetName(const utils::mirova_ustring& name) {
  if (name.empty()) return;
  SetOpenGLObjectLabel(GL_BUFFER, vertexBuffer_, name + utils::mirova_ustring(u"_VertexBuffer"));
  if (indexBuffer_ != 0) SetOpenGLObjectLabel(GL_BUFFER, indexBuffer_, name + utils::mirova_ustring(u"_IndexBuffer"));
}

}  // namespace mirova::opengl
