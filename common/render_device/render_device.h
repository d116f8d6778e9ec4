// The GPU interface the renderer is written against: a device made by type
// (CreateRenderDevice) hands out everything else. Objects a device makes are
// owned by the caller and must be destroyed before the device. Errors are
// exceptions; nothing is reported by return codes.
#pragma once

#include <cstdint>
#include <memory>

#include "common/render_device/command_list.h"
#include "common/render_device/framebuffer.h"
#include "common/render_device/pipeline.h"
#include "common/render_device/presentable_surface.h"
#include "common/render_device/render_device_types.h"
#include "common/render_device/shader_library.h"
#include "common/render_device/uniform_layout_desc.h"
#include "common/render_device/uniform_resource.h"
#include "common/render_device/uniform_set.h"
#include "common/render_device/vertex_buffer.h"

namespace mirova::render_device {

// Driven in this order: Initialize, GetCapabilities, long-lived objects,
// AttachSurface, then per frame BeginFrame, recording, ExecuteCommandLists
// (once per primary list, in running order) and Present. WaitIdle before
// resizing, rebuilding targets or reading an image back.
class IRenderDevice {
 public:
  virtual ~IRenderDevice() = default;
  // Valid for the device's life; meaningful after Initialize.
  virtual const DeviceCapabilities* GetCapabilities() const = 0;
  // Always 1.
  virtual int32_t GetVersion() const = 0;
  virtual RenderDeviceType GetType() const = 0;
  // Throws std::runtime_error when a required feature is missing. The second
  // record is read by no device.
  virtual void Initialize(const DeviceCapabilities& requiredFeatures,
                          const DeviceCapabilities& optionalFeatures) = 0;
  // Not owned; attached again only when the surface object changes.
  virtual void AttachSurface(IPresentableSurface* surface) = 0;
  // Null before AttachSurface.
  virtual IPresentableSurface* GetSurface() const = 0;
  virtual void Resize(uint32_t width, uint32_t height) = 0;
  virtual std::unique_ptr<IShaderLibrary> CreateShaderLibrary(const ShaderLibraryDesc& desc) = 0;
  virtual std::unique_ptr<IComputePipeline> CreateComputePipeline(const ComputePipelineDesc& desc) = 0;
  virtual std::unique_ptr<IGraphicsPipeline> CreateGraphicsPipeline(const GraphicsPipelineDesc& desc) = 0;
  // count sets of the layout.
  virtual std::unique_ptr<IUniformSetAllocation> CreateUniformSetAllocation(const UniformLayoutDesc& layout,
                                                                            uint32_t count) = 0;
  virtual std::unique_ptr<IVertexBuffer> CreateVertexBuffer(const VertexBufferDesc& desc) = 0;
  virtual std::unique_ptr<ITexture> CreateTexture(const TextureDesc& desc) = 0;
  // That many empty colour slots, no depth attachment.
  virtual std::unique_ptr<IFramebuffer> CreateFramebuffer(uint32_t colorAttachmentCount) = 0;
  // The frame index is the slot the list will be submitted in.
  virtual std::unique_ptr<IPrimaryCommandList> CreatePrimaryCommandList(uint32_t frameIndex) = 0;
  // Recording with the pipeline bound.
  virtual std::unique_ptr<ISecondaryCommandList> CreateSecondaryCommandList(IComputePipeline* pipeline,
                                                                            uint32_t frameIndex) = 0;
  virtual std::unique_ptr<ISecondaryCommandList> CreateSecondaryCommandList(IGraphicsPipeline* pipeline,
                                                                            uint32_t frameIndex) = 0;
  virtual uint32_t GetFramesInFlight() const = 0;
  // In 0 to GetFramesInFlight() - 1.
  virtual uint32_t GetCurrentFrameIndex() const = 0;
  // The index of the frame that begins; may wait until its slot's earlier work is done.
  virtual uint32_t BeginFrame() = 0;
  // Submits one ended primary list.
  virtual void ExecuteCommandLists(IPrimaryCommandList* list) = 0;
  // Ends the frame and shows it.
  virtual void Present() = 0;
  // Returns when every submitted command has finished.
  virtual void WaitIdle() = 0;
};

}  // namespace mirova::render_device
