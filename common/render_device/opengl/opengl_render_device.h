// The render device on OpenGL: works in the caller's current context, keeps
// one frame in flight, records command lists in memory and runs them on the
// calling thread. The context must be current whenever the device or one of
// its objects is called.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/render_device/render_device.h"

namespace mirova::opengl {

class IOpenGLPresentableSurface;
class OpenGLCommandList;

// The fixed-function state a pipeline command last applied, so that binding
// a pipeline touches only what differs.
struct OpenGLAppliedState {
  bool depthTestEnable = true;
  bool depthWriteEnable = true;
  uint8_t depthCompare = 1;
  bool depthBiasEnable = false;
  float depthBiasConstant = 0.0f;
  float depthBiasSlope = 0.0f;
  render_device::CullMode cullMode = render_device::CullMode::Back;
  bool blendEnable = false;
  // GL codes, OpenGL's defaults.
  uint32_t blendFactors[4] = {1, 0, 1, 0};  // source colour, destination colour, source alpha, destination alpha
  // GL_CLIP_DISTANCE0 up to this count are on.
  uint32_t clipDistances = 0;
};

struct UniformLocationKey {
  uint32_t program = 0;
  std::string name;
  bool operator==(const UniformLocationKey&) const = default;
};

// FNV-1a over the program name's four bytes, xor FNV-1a over the name's bytes.
struct UniformLocationKeyHash {
  size_t operator()(const UniformLocationKey& key) const;
};

class OpenGLRenderDevice : public render_device::IRenderDevice {
 public:
  OpenGLRenderDevice();
  ~OpenGLRenderDevice() override;

  const render_device::DeviceCapabilities* GetCapabilities() const override { return &capabilities_; }
  int32_t GetVersion() const override { return 1; }
  render_device::RenderDeviceType GetType() const override { return render_device::RenderDeviceType::OpenGL; }
  // Loads GLEW for the current context, puts the depth and cull state in the
  // applied-state defaults and probes the version; throws when a required
  // feature needs a newer OpenGL.
  void Initialize(const render_device::DeviceCapabilities& requiredFeatures,
                  const render_device::DeviceCapabilities& optionalFeatures) override;
  // Keeps the draw framebuffer bound now as the surface framebuffer: 0 in a
  // window's context, the framebuffer object of an off-screen context.
  void AttachSurface(render_device::IPresentableSurface* surface) override;
  render_device::IPresentableSurface* GetSurface() const override { return surface_; }
  void Resize(uint32_t, uint32_t) override {}
  std::unique_ptr<render_device::IShaderLibrary> CreateShaderLibrary(
      const render_device::ShaderLibraryDesc& desc) override;
  std::unique_ptr<render_device::IComputePipeline> CreateComputePipeline(
      const render_device::ComputePipelineDesc& desc) override;
  std::unique_ptr<render_device::IGraphicsPipeline> CreateGraphicsPipeline(
      const render_device::GraphicsPipelineDesc& desc) override;
  std::unique_ptr<render_device::IUniformSetAllocation> CreateUniformSetAllocation(
      const render_device::UniformLayoutDesc& layout, uint32_t count) override;
  std::unique_ptr<render_device::IVertexBuffer> CreateVertexBuffer(
      const render_device::VertexBufferDesc& desc) override;
  std::unique_ptr<render_device::ITexture> CreateTexture(const render_device::TextureDesc& desc) override;
  std::unique_ptr<render_device::IFramebuffer> CreateFramebuffer(uint32_t colorAttachmentCount) override;
  std::unique_ptr<render_device::IPrimaryCommandList> CreatePrimaryCommandList(uint32_t frameIndex) override;
  std::unique_ptr<render_device::ISecondaryCommandList> CreateSecondaryCommandList(
      render_device::IComputePipeline* pipeline, uint32_t frameIndex) override;
  std::unique_ptr<render_device::ISecondaryCommandList> CreateSecondaryCommandList(
      render_device::IGraphicsPipeline* pipeline, uint32_t frameIndex) override;
  uint32_t GetFramesInFlight() const override { return 1; }
  uint32_t GetCurrentFrameIndex() const override { return 0; }
  // Binds the surface framebuffer; never waits.
  uint32_t BeginFrame() override;
  // Runs the list's commands now; throws on an opcode it does not know.
  void ExecuteCommandLists(render_device::IPrimaryCommandList* list) override;
  void Present() override {}
  void WaitIdle() override;

  // The cached location; the first look-up of a (program, name) asks OpenGL,
  // and -1 is kept like any other answer.
  int32_t GetUniformLocation(uint32_t program, const std::string& name);
  // A deleted program's name may come back for another program.
  void ForgetProgram(uint32_t program);
  uint32_t GetSurfaceFramebuffer() const { return surfaceFramebuffer_; }
  const OpenGLAppliedState& GetAppliedState() const { return appliedState_; }

 protected:
  // The OpenGL query behind the cache.
  virtual int32_t QueryUniformLocation(uint32_t program, const std::string& name);

 private:
  void Execute(const OpenGLCommandList& list);

  render_device::DeviceCapabilities capabilities_;
  IOpenGLPresentableSurface* openGLSurface_ = nullptr;
  uint32_t surfaceFramebuffer_ = 0;
  render_device::IPresentableSurface* surface_ = nullptr;
  OpenGLAppliedState appliedState_;
  std::unordered_map<UniformLocationKey, int32_t, UniformLocationKeyHash> uniformLocations_;
};

}  // namespace mirova::opengl
