// Command lists record; nothing runs until a primary list is submitted with
// IRenderDevice::ExecuteCommandLists. A secondary list carries its pipeline
// from creation, is recorded once and replayed from primary lists inside a
// compatible render pass. One implementation may serve as both kinds.
#pragma once

#include <cstdint>

#include "common/render_device/render_device_types.h"
#include "common/render_device/uniform_layout_desc.h"
#include "common/utils/ustring.h"

namespace mirova::render_device {

class IComputePipeline;
class IGraphicsPipeline;
class ISecondaryCommandList;
class ITexture;
class IUniformBuffer;
class IUniformSet;
class IVertexBuffer;

class ICommandList {
 public:
  virtual ~ICommandList() = default;
  virtual void SetName(const utils::mirova_ustring& name) = 0;
  // Binds every resource of the set where the bound pipeline's layout list
  // puts setIndex. The second index is always 0 and unused.
  virtual void BindUniformSet(IUniformSet* set, uint32_t setIndex, uint32_t secondIndex) = 0;
  // Values of the fields of the layout's first binding, in field order, each
  // packed as UniformFieldWordCount 32-bit words, one after the other.
  virtual void SetUniformValues(const UniformLayoutDesc& layout, uint32_t setIndex, const void* data) = 0;
  // Its vertices and, when it has them, its indices.
  virtual void BindVertexBuffer(IVertexBuffer* buffer) = 0;
  virtual void Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) = 0;
  virtual void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset,
                           uint32_t instanceCount) = 0;
  // The draw arguments lie in the buffer from the byte offset on.
  virtual void DrawIndirect(IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) = 0;
  virtual void DrawIndexedIndirect(IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) = 0;
  virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
  // Required before the list is executed or replayed.
  virtual void End() = 0;
};

class IPrimaryCommandList : public ICommandList {
 public:
  ~IPrimaryCommandList() override = default;
  // Selects the targets, clears what the record asks, sets viewport and scissor.
  virtual void BeginRenderPass(const RenderPassDesc& desc) = 0;
  virtual void BindComputePipeline(IComputePipeline* pipeline) = 0;
  // Also selects the pipeline's layout list for later BindUniformSet calls.
  virtual void BindGraphicsPipeline(IGraphicsPipeline* pipeline) = 0;
  // Replays an ended secondary list here.
  virtual void ExecuteSecondary(ISecondaryCommandList* list) = 0;
  // The overlapping area: the smaller width and height.
  virtual void CopyTexture(ITexture* source, ITexture* destination) = 0;
  virtual void CopyTextureToSurface(ITexture* source) = 0;
  // Makes the contents reachable by ITexture::Readback once the list has completed.
  virtual void CopyTextureToReadback(ITexture* texture) = 0;
  // Resolves each colour attachment that names a resolve target into it.
  virtual void EndRenderPass() = 0;
  // Discards what was recorded and records afresh.
  virtual void Reset() = 0;
};

class ISecondaryCommandList : public ICommandList {
 public:
  ~ISecondaryCommandList() override = default;
};

}  // namespace mirova::render_device
