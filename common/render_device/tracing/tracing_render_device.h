// A device that forwards every call to the device it wraps and records each
// call that makes or changes something into a trace: a tagged archive of one
// record per call, in the order the calls completed, with every object named
// by an id. The objects it hands out are tracing wrappers that record into
// the same trace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/render_device/render_device.h"
#include "common/serialization/tagged_archive_writer.h"

namespace mirova::render_device {

class TracingRenderDevice : public IRenderDevice {
 public:
  // Takes a device; a null one throws std::invalid_argument, since there
  // would be nothing to forward to.
  explicit TracingRenderDevice(std::unique_ptr<IRenderDevice> device);
  // Every object made through this device must be gone by now: the wrappers
  // reach the device through a plain pointer.
  ~TracingRenderDevice() override;
  TracingRenderDevice(const TracingRenderDevice&) = delete;
  TracingRenderDevice& operator=(const TracingRenderDevice&) = delete;

  const DeviceCapabilities* GetCapabilities() const override { return device_->GetCapabilities(); }
  int32_t GetVersion() const override { return device_->GetVersion(); }
  RenderDeviceType GetType() const override { return device_->GetType(); }
  void Initialize(const DeviceCapabilities& requiredFeatures, const DeviceCapabilities& optionalFeatures) override {
    device_->Initialize(requiredFeatures, optionalFeatures);
  }
  void AttachSurface(IPresentableSurface* surface) override { device_->AttachSurface(surface); }
  IPresentableSurface* GetSurface() const override { return device_->GetSurface(); }
  void Resize(uint32_t width, uint32_t height) override { device_->Resize(width, height); }

  // A creation that the wrapped device answers with nothing returns nothing
  // and records nothing.
  std::unique_ptr<IShaderLibrary> CreateShaderLibrary(const ShaderLibraryDesc& desc) override;
  std::unique_ptr<IComputePipeline> CreateComputePipeline(const ComputePipelineDesc& desc) override;
  std::unique_ptr<IGraphicsPipeline> CreateGraphicsPipeline(const GraphicsPipelineDesc& desc) override;
  std::unique_ptr<IUniformSetAllocation> CreateUniformSetAllocation(const UniformLayoutDesc& layout,
                                                                    uint32_t count) override;
  std::unique_ptr<IVertexBuffer> CreateVertexBuffer(const VertexBufferDesc& desc) override;
  std::unique_ptr<ITexture> CreateTexture(const TextureDesc& desc) override;
  std::unique_ptr<IFramebuffer> CreateFramebuffer(uint32_t colorAttachmentCount) override;
  std::unique_ptr<IPrimaryCommandList> CreatePrimaryCommandList(uint32_t frameIndex) override;
  std::unique_ptr<ISecondaryCommandList> CreateSecondaryCommandList(IComputePipeline* pipeline,
                                                                    uint32_t frameIndex) override;
  std::unique_ptr<ISecondaryCommandList> CreateSecondaryCommandList(IGraphicsPipeline* pipeline,
                                                                    uint32_t frameIndex) override;
  uint32_t GetFramesInFlight() const override { return device_->GetFramesInFlight(); }
  uint32_t GetCurrentFrameIndex() const override { return device_->GetCurrentFrameIndex(); }
  uint32_t BeginFrame() override;
  void ExecuteCommandLists(IPrimaryCommandList* list) override;
  void Present() override;
  void WaitIdle() override;

  // --- what the wrappers use ---------------------------------------------------
  // 0 for null; otherwise the object's id, handed out on first sight.
  uint64_t GetObjectId(const void* object);
  // A new object at this address later gets a new id.
  void ForgetObject(const void* object);
  // Writes the child that announces an object made by the call recorded.
  void WriteObjectId(uint16_t tag, const void* object);
  // The id of an object announced before, for a reference. Anything else (a
  // null pointer, another device's object) throws the writer's
  // TaggedArchiveException "WriteTaggedReferenceID called with zero or
  // unknown id.": records look their references up before they begin, so
  // that a refused record leaves nothing half written in the trace.
  uint64_t ReferenceId(const void* object);
  tagged_archive::TaggedArchiveWriter& GetWriter() { return writer_; }
  const tagged_archive::TaggedArchiveWriter& GetWriter() const { return writer_; }

  // The records both kinds of command list write; listTag is 901 for a
  // primary list, 1001 for a secondary one.
  void RecordBindUniformSet(const ICommandList* list, uint16_t listTag, IUniformSet* set, uint32_t setIndex,
                            uint32_t secondIndex);
  void RecordSetUniformValues(const ICommandList* list, uint16_t listTag, const UniformLayoutDesc& layout,
                              uint32_t setIndex, const void* data);
  void RecordBindVertexBuffer(const ICommandList* list, uint16_t listTag, IVertexBuffer* buffer);
  void RecordDraw(const ICommandList* list, uint16_t listTag, uint32_t vertexCount, uint32_t firstVertex,
                  uint32_t instanceCount);
  void RecordDrawIndexed(const ICommandList* list, uint16_t listTag, uint32_t indexCount, uint32_t firstIndex,
                         int32_t vertexOffset, uint32_t instanceCount);
  void RecordDrawIndirect(const ICommandList* list, uint16_t listTag, IUniformBuffer* arguments, uint64_t offset,
                          uint32_t drawCount);
  void RecordDrawIndexedIndirect(const ICommandList* list, uint16_t listTag, IUniformBuffer* arguments,
                                 uint64_t offset, uint32_t drawCount);
  void RecordDispatch(const ICommandList* list, uint16_t listTag, uint32_t x, uint32_t y, uint32_t z);

 private:
  // Opens a device record with its reference to this device.
  void BeginDeviceRecord(uint16_t tag);
  void RecordIndirect(uint16_t recordTag, const ICommandList* list, uint16_t listTag, IUniformBuffer* arguments,
                      uint64_t offset, uint32_t drawCount);

  std::unique_ptr<IRenderDevice> device_;
  tagged_archive::TaggedArchiveWriter writer_;
  struct ObjectEntry {
    uint64_t id;
    bool announced;
  };
  std::map<const void*, ObjectEntry> objectIds_;
  uint64_t nextId_ = 1;
};

}  // namespace mirova::render_device
