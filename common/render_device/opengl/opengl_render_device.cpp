/*
 * Turns recorded command lists into OpenGL calls and creates the objects those commands name.
 * Initialize comes first: it loads the entry points and brings OpenGL to the state that
 * appliedState_ assumes. AttachSurface then records the framebuffer that stands for the screen,
 * which BeginFrame and the blits bind again. ExecuteCommandLists walks a list record by record on
 * the calling thread. Two things outlast a run: appliedState_, compared at a pipeline bind so that
 * unchanged fixed-function state costs no call, and the map of uniform locations, which loses a
 * program's entries when that program is deleted.
 */
#include "common/render_device/opengl/opengl_render_device.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "common/gl/gl_driver_info.h"
#include "common/render_device/opengl/opengl_command_list.h"
#include "common/render_device/opengl/opengl_presentable_surface.h"
#include "common/render_device/opengl/opengl_resources.h"

namespace mirova::opengl {

using render_device::CullMode;
using render_device::DeviceCapabilities;
using Op = OpenGLCommandOpcode;

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Xors a byte in before multiplying, the FNV-1a order; the product wraps modulo 2^64, which
// unsigned arithmetic defines. With a count of zero the loop does not run and the offset basis
// comes back.
uint64_t Fnv1a(const void* bytes, size_t count) {
  uint64_t hash = kFnvOffset;
  for (size_t i = 0; i < count; ++i) {
    hash ^= static_cast<const uint8_t*>(bytes)[i];
    hash *= kFnvPrime;
  }
  return hash;
}

// Derives the features from the context's version number alone, without looking at extensions. A
// 4.1 context, for example, gets uniform buffers and tessellation but neither storage buffers nor
// compute shaders, and requiring one of those two throws.
DeviceCapabilities ProbeCapabilities(const DeviceCapabilities& required) {
  DeviceCapabilities found;
  found.reserved2 = true;
  found.secondaryCommandLists = true;
  found.uniformValues = true;
  found.persistentUniformBindings = true;
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  int minor = 0;
  // glGetString gives null when no context is current. That and an unreadable version both count
  // as 0.0, so the version tests below fail and a required feature among them throws.
  if (text == nullptr || !gl::ParseGLVersion(text, &major, &minor)) major = minor = 0;
  // The minor number matters only when the majors are equal: 4.0 meets 3.1 although 0 is less than
  // 1, while 3.0 does not.
  const auto atLeast = [&](int wantMajor, int wantMinor) {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
  };
  if (atLeast(3, 1))
    found.uniformBuffers = true;
  else if (required.uniformBuffers)
    throw std::runtime_error("Require UBO, but it is not supported on the platform!");
  if (atLeast(4, 0))
    found.tessellationShaders = true;
  else if (required.tessellationShaders)
    throw std::runtime_error("Require Tessellation Shader, but it is not supported on the platform!");
  // Both features entered core OpenGL in 4.3, so one test decides them. When both are required and
  // absent, the storage buffer error is the one thrown.
  if (atLeast(4, 3)) {
    found.storageBuffers = true;
    found.computeShaders = true;
  } else if (required.storageBuffers) {
    throw std::runtime_error("Require SSBO, but it is not supported on the platform!");
  } else if (required.computeShaders) {
    throw std::runtime_error("Require Compute Shader, but it is not supported on the platform!");
  }
  return found;
}

// A topology outside the three cases keeps the mode in force, so a draw still has a valid mode.
GLenum PrimitiveModeOf(render_device::PrimitiveTopology topology, GLenum current) {
  switch (topology) {
    case render_device::PrimitiveTopology::TriangleList: return GL_TRIANGLES;
    case render_device::PrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case render_device::PrimitiveTopology::LineList: return GL_LINES;
  }
  return current;
}

// Blits the lower-left overlap of two textures, or of a texture and the
// surface framebuffer, through temporary framebuffers; a multisampled
// source is resolved on the way.
void BlitTexture(const OpenGLTexture& source, const OpenGLTexture* destination, uint32_t surfaceFramebuffer,
                 uint32_t width, uint32_t height) {
  // The temporary framebuffers have no device, so attaching a texture leaves framebuffer 0 bound.
  // The read and draw bindings are therefore made after both attachments. The casts are there
  // because SetColorAttachment takes a non-const texture; the source is merely read.
  OpenGLFramebuffer read(nullptr, 1);
  read.SetColorAttachment(0, const_cast<OpenGLTexture*>(&source));
  std::unique_ptr<OpenGLFramebuffer> write;
  if (destination != nullptr) {
    write = std::make_unique<OpenGLFramebuffer>(nullptr, 1);
    write->SetColorAttachment(0, const_cast<OpenGLTexture*>(destination));
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, write ? write->GetFramebuffer() : surfaceFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read.GetFramebuffer());
  // Both rectangles have the same origin and size: OpenGL refuses to scale while resolving a
  // multisampled source.
  glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  // Bound before the temporary framebuffers are destroyed, because deleting a bound framebuffer
  // makes OpenGL fall back to framebuffer 0. A list that was drawing elsewhere has to bind its
  // framebuffer again after a copy or resolve.
  glBindFramebuffer(GL_FRAMEBUFFER, surfaceFramebuffer);
}

}  // namespace

// Hashes the characters of the name, not the string object's own bytes, so that equal keys hash
// alike as the map requires.
size_t UniformLocationKeyHash::operator()(const UniformLocationKey& key) const {
  return size_t(Fnv1a(&key.program, sizeof(key.program)) ^ Fnv1a(key.name.data(), key.name.size()));
}

OpenGLRenderDevice::OpenGLRenderDevice() : uniformLocations_(8) { uniformLocations_.max_load_factor(1.0f); }

OpenGLRenderDevice::~OpenGLRenderDevice() = default;

// Needs a current context. Execute decides what to change by comparing with appliedState_, so the
// OpenGL calls here and the defaults of OpenGLAppliedState must agree; if one is edited without
// the other, a pipeline asking for the recorded value is taken as already applied. The optional
// features are not read.
void OpenGLRenderDevice::Initialize(const DeviceCapabilities& requiredFeatures, const DeviceCapabilities&) {
  // Cached locations hold for the programs of one context; in a new context the same program name
  // can stand for something else.
  uniformLocations_.clear();
  // Has to be set before glewInit, which may otherwise leave out entry points in a core context.
  glewExperimental = GL_TRUE;
  glewInit();
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  // Eight matches the cap that CountClipDistances puts on a program's count.
  for (GLenum k = 0; k < 8; ++k) glDisable(GL_CLIP_DISTANCE0 + k);
  appliedState_ = OpenGLAppliedState{};
  capabilities_ = ProbeCapabilities(requiredFeatures);
}

// Keeps raw pointers and takes no ownership, so the surface must outlive its use here. Null clears
// both pointers and returns before OpenGL is touched, with surfaceFramebuffer_ keeping its earlier
// value. The caller must have the surface's framebuffer bound, since that binding is what gets
// recorded.
void OpenGLRenderDevice::AttachSurface(render_device::IPresentableSurface* surface) {
  surface_ = surface;
  openGLSurface_ = dynamic_cast<IOpenGLPresentableSurface*>(surface);
  if (surface == nullptr) return;
  if (openGLSurface_ != nullptr) openGLSurface_->SetAttached(false);
  // Queried before the test framebuffer below is bound; afterwards the answer would be the test
  // object, which is deleted at the end.
  GLint drawFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  surfaceFramebuffer_ = uint32_t(drawFramebuffer);
  const GLsizei width = GLsizei(surface->GetWidth());
  const GLsizei height = GLsizei(surface->GetHeight());
  glViewport(0, 0, width, height);
  // A surface without the OpenGL interface counts as single-sampled, like one that reports 0 or 1
  // samples.
  const int samples = openGLSurface_ != nullptr ? openGLSurface_->GetPixelFormatInfo().samples : 0;

  // A target of the surface's size and sample count, made to learn whether
  // the driver completes it, then deleted again.
  GLuint framebuffer = 0;
  GLuint texture = 0;
  GLuint renderbuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenTextures(1, &texture);
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  if (samples >= 2) {
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA, width, height, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
    // The depth storage takes the sample count of the colour texture; attachments with different
    // counts make a framebuffer incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
  } else {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
  // An incomplete target is reported and nothing more; the surface stays attached.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::cerr << "ERROR::FRAMEBUFFER:: Framebuffer is not complete!" << std::endl;
  // Comes before the deletion: deleting the bound framebuffer would leave 0 bound, which is not
  // the surface in an off-screen context.
  glBindFramebuffer(GL_FRAMEBUFFER, surfaceFramebuffer_);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glDeleteRenderbuffers(1, &renderbuffer);
}

std::unique_ptr<render_device::IShaderLibrary> OpenGLRenderDevice::CreateShaderLibrary(
    const render_device::ShaderLibraryDesc& desc) {
  return std::make_unique<OpenGLShaderLibrary>(this, desc);
}

namespace {
// Null and a program of another device both fail the cast. A shader library returns null when
// compiling or linking fails, so such a failure turns into this exception once a pipeline is made
// from the result.
const OpenGLShaderProgram& OpenGLProgramOf(render_device::IShaderProgram* program) {
  const auto* openGLProgram = dynamic_cast<const OpenGLShaderProgram*>(program);
  if (openGLProgram == nullptr) throw std::invalid_argument("an OpenGL pipeline needs a program of the OpenGL device");
  return *openGLProgram;
}
uint32_t ProgramOf(render_device::IShaderProgram* program) { return OpenGLProgramOf(program).program; }

GLenum BlendFactorOf(render_device::BlendFactor factor) {
  switch (factor) {
    case render_device::BlendFactor::Zero: return GL_ZERO;
    case render_device::BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case render_device::BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;  // as the other back ends take an unnamed factor
  }
}
}  // namespace

// Sets no sampler units, unlike the graphics version. The name goes on the program object, where
// the pipeline's GetName reads it back.
std::unique_ptr<render_device::IComputePipeline> OpenGLRenderDevice::CreateComputePipeline(
    const render_device::ComputePipelineDesc& desc) {
  const uint32_t program = ProgramOf(desc.program);
  SetOpenGLObjectLabel(GL_PROGRAM, program, desc.name);
  return std::make_unique<OpenGLComputePipeline>(desc, this, program);
}

// Sampler units are set once here, because uniform values are stored in the program and survive
// later glUseProgram calls. The clip distance count travels with the pipeline to Execute.
std::unique_ptr<render_device::IGraphicsPipeline> OpenGLRenderDevice::CreateGraphicsPipeline(
    const render_device::GraphicsPipelineDesc& desc) {
  const OpenGLShaderProgram& openGLProgram = OpenGLProgramOf(desc.program);
  const uint32_t program = openGLProgram.program;
  SetOpenGLObjectLabel(GL_PROGRAM, program, desc.name);
  // glUniform1i writes to the program in use, so this one must be current before the loop.
  glUseProgram(program);
  if (desc.uniformLayouts != nullptr) {
    // The sampler of set k reads texture unit k, where BindUniformSet puts it.
    for (size_t k = 0; k < desc.uniformLayouts->size(); ++k) {
      const render_device::UniformLayoutDesc& layout = (*desc.uniformLayouts)[k];
      for (const auto& binding : layout.bindings) {
        if (binding.kind != render_device::UniformBindingKind::Sampler) continue;
        // A layout named Material at index 2 sets Material_Sampler to 2. A sampler that the linker
        // dropped has location -1, which glUniform1i ignores.
        glUniform1i(GetUniformLocation(program, layout.name + "_Sampler"), GLint(k));
      }
    }
  }
  glUseProgram(0);
  return std::make_unique<OpenGLGraphicsPipeline>(desc, this, program, openGLProgram.clipDistanceCount);
}

std::unique_ptr<render_device::IUniformSetAllocation> OpenGLRenderDevice::CreateUniformSetAllocation(
    const render_device::UniformLayoutDesc& layout, uint32_t count) {
  return std::make_unique<OpenGLUniformSetAllocation>(this, layout, count);
}

std::unique_ptr<render_device::IVertexBuffer> OpenGLRenderDevice::CreateVertexBuffer(
    const render_device::VertexBufferDesc& desc) {
  return std::make_unique<OpenGLVertexBuffer>(desc);
}

std::unique_ptr<render_device::ITexture> OpenGLRenderDevice::CreateTexture(const render_device::TextureDesc& desc) {
  return std::make_unique<OpenGLTexture>(desc);
}

std::unique_ptr<render_device::IFramebuffer> OpenGLRenderDevice::CreateFramebuffer(uint32_t colorAttachmentCount) {
  return std::make_unique<OpenGLFramebuffer>(this, colorAttachmentCount);
}

std::unique_ptr<render_device::IPrimaryCommandList> OpenGLRenderDevice::CreatePrimaryCommandList(uint32_t) {
  return std::make_unique<OpenGLCommandList>(this);
}

// The pipeline is bound into the list before the caller receives it, so whatever the caller
// records comes after that bind.
std::unique_ptr<render_device::ISecondaryCommandList> OpenGLRenderDevice::CreateSecondaryCommandList(
    render_device::IComputePipeline* pipeline, uint32_t) {
  auto list = std::make_unique<OpenGLCommandList>(this);
  list->BindComputePipeline(pipeline);
  return list;
}

std::unique_ptr<render_device::ISecondaryCommandList> OpenGLRenderDevice::CreateSecondaryCommandList(
    render_device::IGraphicsPipeline* pipeline, uint32_t) {
  auto list = std::make_unique<OpenGLCommandList>(this);
  list->BindGraphicsPipeline(pipeline);
  return list;
}

// A frame starts on the surface even if the last list left another framebuffer bound.
uint32_t OpenGLRenderDevice::BeginFrame() {
  glBindFramebuffer(GL_FRAMEBUFFER, surfaceFramebuffer_);
  return 0;
}

// A null list or one of another device fails the cast and is passed over without an error.
void OpenGLRenderDevice::ExecuteCommandLists(render_device::IPrimaryCommandList* list) {
  if (const auto* openGLList = dynamic_cast<const OpenGLCommandList*>(list)) Execute(*openGLList);
}

// glFinish blocks until the commands issued so far have completed.
void OpenGLRenderDevice::WaitIdle() { glFinish(); }

// Linking fixes a location, so a cached one stays right until the program is linked again or
// deleted; the program's destructor calls ForgetProgram for the second case.
int32_t OpenGLRenderDevice::GetUniformLocation(uint32_t program, const std::string& name) {
  UniformLocationKey key{program, name};
  const auto found = uniformLocations_.find(key);
  if (found != uniformLocations_.end()) return found->second;
  const int32_t location = QueryUniformLocation(program, name);
  uniformLocations_.emplace(std::move(key), location);
  return location;
}

// Walks the whole map, since entries are hashed by program and name together and cannot be found
// by program alone.
void OpenGLRenderDevice::ForgetProgram(uint32_t program) {
  std::erase_if(uniformLocations_, [program](const auto& entry) { return entry.first.program == program; });
}

int32_t OpenGLRenderDevice::QueryUniformLocation(uint32_t program, const std::string& name) {
  return glGetUniformLocation(program, name.c_str());
}

// Replays the records in order. Mode, vertex buffer and pipeline are local to the run and start
// afresh for a secondary list, whereas appliedState_ mirrors the context and carries over from
// list to list. Records hold plain pointers, so the objects they name must still exist when the
// list runs.
void OpenGLRenderDevice::Execute(const OpenGLCommandList& list) {
  const std::vector<OpenGLCommand>& commands = list.GetCommands();
  GLenum mode = GL_TRIANGLES;
  const OpenGLVertexBuffer* vertexBuffer = nullptr;
  const OpenGLGraphicsPipeline* pipeline = nullptr;
  // A pipeline with attributes of its own lays them over the vertex array.
  const auto applyAttributes = [&] {
    if (pipeline != nullptr && vertexBuffer != nullptr && !pipeline->GetDesc().vertexAttributes.empty())
      vertexBuffer->SetAttributes(pipeline->GetDesc().vertexAttributes);
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    const OpenGLCommand& c = commands[i];
    // Data too large for a command sits in the records straight after it. The opcodes that carry
    // such data read this pointer; for the others the next record is simply the next command.
    const void* payload = i + 1 < commands.size() ? &commands[i + 1] : nullptr;
    const auto floats = static_cast<const GLfloat*>(payload);
    const auto ints = static_cast<const GLint*>(payload);
    switch (static_cast<Op>(c.opcode)) {
      case Op::Viewport: glViewport(c.Get<GLint>(1), c.Get<GLint>(2), c.Get<GLsizei>(3), c.Get<GLsizei>(4)); break;
      case Op::Scissor: glScissor(c.Get<GLint>(1), c.Get<GLint>(2), c.Get<GLsizei>(3), c.Get<GLsizei>(4)); break;
      case Op::ClearColor:
        glClearColor(c.Get<float>(1), c.Get<float>(2), c.Get<float>(3), c.Get<float>(4));
        glClear(GL_COLOR_BUFFER_BIT);
        break;
      case Op::ClearDepth:
        glClearDepthf(c.Get<float>(1));
        // glClear obeys the depth mask, so after a pipeline without depth writes the clear would
        // do nothing unless the mask is opened first. The recorded state decides what is put back.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDepthMask(appliedState_.depthWriteEnable ? GL_TRUE : GL_FALSE);
        break;
      case Op::BindFramebuffer:
        if (const auto* framebuffer = c.GetPointer<const OpenGLFramebuffer>(1))
          glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->GetFramebuffer());
        break;
      case Op::BindGraphicsPipeline: {
        pipeline = c.GetPointer<const OpenGLGraphicsPipeline>(1);
        if (pipeline == nullptr) break;
        const render_device::GraphicsPipelineDesc& d = pipeline->GetDesc();
        OpenGLAppliedState& s = appliedState_;
        glUseProgram(pipeline->GetProgram());
        // From here to the clip distances, OpenGL is called where the pipeline differs from
        // appliedState_, and the field is updated in the same step. Doing one without the other
        // would make later binds compare against a state the context does not have.
        if (d.depthTestEnable != s.depthTestEnable) {
          d.depthTestEnable ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
          s.depthTestEnable = d.depthTestEnable;
        }
        if (d.depthWriteEnable != s.depthWriteEnable) {
          glDepthMask(d.depthWriteEnable ? GL_TRUE : GL_FALSE);
          s.depthWriteEnable = d.depthWriteEnable;
        }
        if (d.depthBiasEnable != s.depthBiasEnable) {
          d.depthBiasEnable ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
          s.depthBiasEnable = d.depthBiasEnable;
        }
        // The slope goes first because glPolygonOffset takes the factor before the units. Written
        // as a negated equality, the test counts a NaN as changed.
        if (!(s.depthBiasConstant == d.depthBiasConstant) || !(s.depthBiasSlope == d.depthBiasSlope)) {
          glPolygonOffset(d.depthBiasSlope, d.depthBiasConstant);
          s.depthBiasConstant = d.depthBiasConstant;
          s.depthBiasSlope = d.depthBiasSlope;
        }
        if (d.cullMode != s.cullMode) {
          switch (d.cullMode) {
            case CullMode::Back:
            case CullMode::Front:
              // Culling is already enabled when changing between Back and Front; leaving None is
              // the case that has to switch it on.
              if (s.cullMode == CullMode::None) glEnable(GL_CULL_FACE);
              glCullFace(d.cullMode == CullMode::Back ? GL_BACK : GL_FRONT);
              break;
            case CullMode::None: glDisable(GL_CULL_FACE); break;
          }
          s.cullMode = d.cullMode;
        }
        if (d.blendEnable != s.blendEnable) {
          d.blendEnable ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
          s.blendEnable = d.blendEnable;
        }
        const uint32_t factors[4] = {BlendFactorOf(d.srcColorFactor), BlendFactorOf(d.dstColorFactor),
                                     BlendFactorOf(d.srcAlphaFactor), BlendFactorOf(d.dstAlphaFactor)};
        // A pipeline without blending neither applies nor records its factors, so the record still
        // describes the context when blending is next used.
        if (d.blendEnable && std::memcmp(factors, s.blendFactors, sizeof(factors)) != 0) {
          glBlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
          std::memcpy(s.blendFactors, factors, sizeof(factors));
        }
        // At most one of the two loops runs: going from 4 distances to 2 disables 2 and 3, and
        // going from 2 to 4 enables 2 and 3.
        for (uint32_t k = pipeline->GetClipDistanceCount(); k < s.clipDistances; ++k) glDisable(GL_CLIP_DISTANCE0 + k);
        for (uint32_t k = s.clipDistances; k < pipeline->GetClipDistanceCount(); ++k) glEnable(GL_CLIP_DISTANCE0 + k);
        s.clipDistances = pipeline->GetClipDistanceCount();
        mode = PrimitiveModeOf(d.topology, mode);
        // Done here and at a vertex buffer bind, so the two may be bound in either order.
        applyAttributes();
        break;
      }
      case Op::BindComputePipeline:
        if (const auto* compute = c.GetPointer<const OpenGLComputePipeline>(1)) glUseProgram(compute->GetProgram());
        break;
      case Op::BindUniformBuffer:
        // Binds this set's slice alone, so the shader's block begins at the slice's offset
        // although the sets share one buffer.
        if (const auto* buffer = c.GetPointer<const OpenGLUniformBuffer>(2))
          glBindBufferRange(buffer->GetTarget(), c.Get<GLuint>(1), buffer->GetBuffer(), GLintptr(buffer->GetOffset()),
                            GLsizeiptr(buffer->GetRangeSize()));
        break;
      // Slot 1 holds the location and slot 2 the number of payload records. The value goes to the
      // program in use, so the pipeline must be bound earlier in the list.
      case Op::Uniform1f: glUniform1f(c.Get<GLint>(1), floats[0]); break;
      case Op::Uniform2f: glUniform2fv(c.Get<GLint>(1), 1, floats); break;
      case Op::Uniform3f: glUniform3fv(c.Get<GLint>(1), 1, floats); break;
      case Op::Uniform4f: glUniform4fv(c.Get<GLint>(1), 1, floats); break;
      case Op::Uniform1i: glUniform1i(c.Get<GLint>(1), ints[0]); break;
      case Op::Uniform2i: glUniform2iv(c.Get<GLint>(1), 1, ints); break;
      case Op::Uniform3i: glUniform3iv(c.Get<GLint>(1), 1, ints); break;
      case Op::Uniform4i: glUniform4iv(c.Get<GLint>(1), 1, ints); break;
      case Op::UniformMatrix2f: glUniformMatrix2fv(c.Get<GLint>(1), 1, GL_FALSE, floats); break;
      case Op::UniformMatrix3f: glUniformMatrix3fv(c.Get<GLint>(1), 1, GL_FALSE, floats); break;
      case Op::UniformMatrix4f: glUniformMatrix4fv(c.Get<GLint>(1), 1, GL_FALSE, floats); break;
      case Op::BindTexture:
        if (const auto* texture = c.GetPointer<const OpenGLTexture>(1)) {
          // The unit is selected first, as glBindTexture acts on the active one. It must match the
          // unit given to the sampler in CreateGraphicsPipeline.
          glActiveTexture(GL_TEXTURE0 + c.Get<GLuint>(3));
          glBindTexture(texture->GetTarget(), texture->GetTexture());
        }
        break;
      case Op::BindVertexBuffer:
        // A null buffer is stored too, so later indexed draws are skipped until another is bound.
        vertexBuffer = c.GetPointer<const OpenGLVertexBuffer>(1);
        if (vertexBuffer == nullptr) break;
        glBindVertexArray(vertexBuffer->GetVertexArray());
        // The element array binding belongs to the vertex array, so this has to follow
        // glBindVertexArray.
        if (vertexBuffer->GetIndexBuffer() != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vertexBuffer->GetIndexBuffer());
        applyAttributes();
        break;
      case Op::Draw:
        // An instance count of 0 takes the instanced call, which then draws nothing.
        if (c.Get<uint32_t>(2) == 1)
          glDrawArrays(mode, 0, c.Get<GLsizei>(1));
        else
          glDrawArraysInstanced(mode, 0, c.Get<GLsizei>(1), c.Get<GLsizei>(2));
        break;
      case Op::DrawIndexed:
        // An indexed draw needs this run's own vertex buffer; without one it is skipped.
        if (vertexBuffer == nullptr) break;
        if (c.Get<uint32_t>(2) == 1)
          glDrawElements(mode, c.Get<GLsizei>(1), vertexBuffer->GetIndexType(), nullptr);
        else
          glDrawElementsInstanced(mode, c.Get<GLsizei>(1), vertexBuffer->GetIndexType(), nullptr, c.Get<GLsizei>(2));
        break;
      case Op::DrawIndirect:
      case Op::DrawIndexedIndirect: {
        // The 64-bit byte offset is split, low half first: slots holding 16 and 1 give 4294967312.
        // With a buffer bound to GL_DRAW_INDIRECT_BUFFER, OpenGL reads the pointer argument as
        // that offset.
        const uint64_t offset = uint64_t(c.Get<uint32_t>(2)) | (uint64_t(c.Get<uint32_t>(3)) << 32);
        const auto* indirect = reinterpret_cast<const void*>(uintptr_t(offset));
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, c.Get<GLuint>(1));
        if (static_cast<Op>(c.opcode) == Op::DrawIndirect)
          glDrawArraysIndirect(mode, indirect);
        else if (vertexBuffer != nullptr)
          glDrawElementsIndirect(mode, vertexBuffer->GetIndexType(), indirect);
        break;
      }
      case Op::Dispatch:
        glDispatchCompute(c.Get<GLuint>(1), c.Get<GLuint>(2), c.Get<GLuint>(3));
        // Image and buffer writes are not ordered with later reads otherwise.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        break;
      case Op::ExecuteSecondary:
        // The secondary list runs with its own locals, and this run's mode, vertex buffer and
        // pipeline are unchanged when it returns. The OpenGL bindings it made stay in place, so
        // the primary has to bind again what it relies on.
        if (auto* secondary = c.GetPointer<OpenGLCommandList>(1))
          ExecuteCommandLists(static_cast<render_device::IPrimaryCommandList*>(secondary));
        break;
      case Op::CopyTexture: {
        const auto* source = c.GetPointer<const OpenGLTexture>(1);
        const auto* destination = c.GetPointer<const OpenGLTexture>(3);
        // No destination means the surface, whose size is then needed; with neither there is
        // nowhere to copy to.
        if (source == nullptr || (destination == nullptr && surface_ == nullptr)) break;
        const uint32_t width = destination ? destination->GetDesc().width : surface_->GetWidth();
        const uint32_t height = destination ? destination->GetDesc().height : surface_->GetHeight();
        // A 1920x1080 source and a 1280x1440 destination copy 1280x1080.
        BlitTexture(*source, destination, surfaceFramebuffer_, std::min(source->GetDesc().width, width),
                    std::min(source->GetDesc().height, height));
        break;
      }
      case Op::ResolveAttachments: {
        const auto* framebuffer = c.GetPointer<const OpenGLFramebuffer>(1);
        std::array<const OpenGLTexture*, render_device::kMaxRenderPassColorAttachments> targets{};
        const uint32_t records = c.Get<uint32_t>(3);
        // The targets are pointers packed into the payload, so they are copied out as bytes. If
        // the list ends before the payload does, the array stays null and nothing is resolved.
        if (i + records < commands.size()) std::memcpy(targets.data(), payload, sizeof(targets));
        for (uint32_t a = 0; framebuffer != nullptr && a < targets.size(); ++a) {
          // Target a pairs with colour attachment a; gaps and indices past the framebuffer's
          // attachments are passed over.
          if (targets[a] == nullptr || a >= framebuffer->GetColorAttachmentCount()) continue;
          const auto* source = dynamic_cast<const OpenGLTexture*>(framebuffer->GetColorAttachment(a));
          if (source == nullptr) continue;
          // Resolving blits need equal sizes; a smaller target takes the overlap.
          BlitTexture(*source, targets[a], surfaceFramebuffer_,
                      std::min(source->GetDesc().width, targets[a]->GetDesc().width),
                      std::min(source->GetDesc().height, targets[a]->GetDesc().height));
        }
        // Skips the payload here because its record count is in slot 3, not in slot 2 as for
        // uniforms.
        i += records;
        break;
      }
      case Op::BindImageTexture:
        if (const auto* texture = c.GetPointer<const OpenGLTexture>(1)) {
          // A layered binding gives the shader the whole volume or array; the layer argument of 0
          // then has no effect.
          const bool layered = texture->GetTarget() == GL_TEXTURE_3D || texture->GetTarget() == GL_TEXTURE_2D_ARRAY;
          glBindImageTexture(c.Get<GLuint>(3), texture->GetTexture(), 0, layered ? GL_TRUE : GL_FALSE, 0,
                             c.Get<GLenum>(4), texture->GetInternalFormat());
        }
        break;
      default: throw std::runtime_error("Unhandled cmd in ExecuteCommandLists()");
    }
    // Relies on the uniform opcodes lying between these two in the enum. A uniform at index 10
    // with 2 payload records moves i to 12, and the loop's increment goes on to the command at 13;
    // without the skip, payload would be read as opcodes.
    if (c.opcode >= int32_t(Op::Uniform1f) && c.opcode <= int32_t(Op::UniformMatrix4f)) i += c.Get<uint32_t>(2);
  }
}

}  // namespace mirova::opengl
