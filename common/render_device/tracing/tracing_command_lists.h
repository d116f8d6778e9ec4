// The tracing wrappers of command lists. Both kinds record the same calls
// through the device's shared recorders; a record names its list under the
// list's own tag, 901 for a primary list and 1001 for a secondary one.
#pragma once

#include <cstdint>
#include <memory>

#include "common/render_device/command_list.h"

namespace mirova::render_device {

class TracingRenderDevice;

// The calls of ICommandList, for either kind of list.
template <class Interface, uint16_t kListTag>
class TracingCommandList : public Interface {
 public:
  TracingCommandList(TracingRenderDevice* device, std::unique_ptr<Interface> list);
  ~TracingCommandList() override;
  Interface* Wrapped() const { return list_.get(); }

  void SetName(const utils::mirova_ustring& name) override { list_->SetName(name); }
  void BindUniformSet(IUniformSet* set, uint32_t setIndex, uint32_t secondIndex) override;
  void SetUniformValues(const UniformLayoutDesc& layout, uint32_t setIndex, const void* data) override;
  void BindVertexBuffer(IVertexBuffer* buffer) override;
  void Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) override;
  void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset, uint32_t instanceCount) override;
  void DrawIndirect(IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void DrawIndexedIndirect(IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  void End() override;

 protected:
  // Opens a record of this list with its reference.
  void BeginListRecord(uint16_t tag);
  void EndListRecord(uint16_t tag);

  TracingRenderDevice* device_;
  std::unique_ptr<Interface> list_;
};

class TracingPrimaryCommandList : public TracingCommandList<IPrimaryCommandList, 901> {
 public:
  using TracingCommandList::TracingCommandList;

  // Forwards a copy with the framebuffer and resolve targets unwrapped;
  // records the caller's description.
  void BeginRenderPass(const RenderPassDesc& desc) override;
  void BindComputePipeline(IComputePipeline* pipeline) override;
  void BindGraphicsPipeline(IGraphicsPipeline* pipeline) override;
  void ExecuteSecondary(ISecondaryCommandList* list) override;
  // 3527 with two textures, source first.
  void CopyTexture(ITexture* source, ITexture* destination) override;
  // 3527 with one texture.
  void CopyTextureToSurface(ITexture* source) override;
  void CopyTextureToReadback(ITexture* texture) override;
  void EndRenderPass() override;
  void Reset() override;
};

class TracingSecondaryCommandList : public TracingCommandList<ISecondaryCommandList, 1001> {
 public:
  using TracingCommandList::TracingCommandList;
};

}  // namespace mirova::render_device
