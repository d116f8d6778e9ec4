// Both kinds of command list on OpenGL: recording appends fixed-size records
// to a vector that the device walks later (OpenGLRenderDevice::
// ExecuteCommandLists). A list made as a primary one is handed out through
// its first base, a secondary one through its second; a recorded list runs
// any number of times until Reset.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/render_device/command_list.h"
#include "common/render_device/opengl/opengl_command.h"

namespace mirova::opengl {

class OpenGLGraphicsPipeline;
class OpenGLRenderDevice;

class OpenGLCommandList : public render_device::IPrimaryCommandList, public render_device::ISecondaryCommandList {
 public:
  explicit OpenGLCommandList(OpenGLRenderDevice* device) : device_(device) {}

  void SetName(const utils::mirova_ustring& name) override { name_ = name; }
  void BindUniformSet(render_device::IUniformSet* set, uint32_t setIndex, uint32_t secondIndex) override;
  // Needs a bound graphics pipeline: its program is where the locations are looked up.
  void SetUniformValues(const render_device::UniformLayoutDesc& layout, uint32_t setIndex, const void* data) override;
  void BindVertexBuffer(render_device::IVertexBuffer* buffer) override;
  void Draw(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) override;
  void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset, uint32_t instanceCount) override;
  void DrawIndirect(render_device::IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void DrawIndexedIndirect(render_device::IUniformBuffer* arguments, uint64_t offset, uint32_t drawCount) override;
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  void End() override {}

  void BeginRenderPass(const render_device::RenderPassDesc& desc) override;
  void BindComputePipeline(render_device::IComputePipeline* pipeline) override;
  void BindGraphicsPipeline(render_device::IGraphicsPipeline* pipeline) override;
  void ExecuteSecondary(render_device::ISecondaryCommandList* list) override;
  void CopyTexture(render_device::ITexture* source, render_device::ITexture* destination) override;
  void CopyTextureToSurface(render_device::ITexture* source) override;
  // OpenGL reads textures back directly: nothing to record.
  void CopyTextureToReadback(render_device::ITexture*) override {}
  // Resolves the pass's multisampled attachments that name a resolve target.
  void EndRenderPass() override;
  void Reset() override;

  const std::vector<OpenGLCommand>& GetCommands() const { return commands_; }
  const std::vector<uint32_t>& GetBindingBases() const { return bindingBases_; }
  const utils::mirova_ustring& GetName() const { return name_; }
  OpenGLGraphicsPipeline* GetBoundGraphicsPipeline() const { return boundGraphicsPipeline_; }

 private:
  void Append(const OpenGLCommand& command) { commands_.push_back(command); }
  void NumberBindings(const render_device::UniformLayoutDescList* layouts);

  utils::mirova_ustring name_ = u"Unnamed CommandList";
  OpenGLRenderDevice* device_;
  OpenGLGraphicsPipeline* boundGraphicsPipeline_ = nullptr;
  // Per set index of the bound pipeline's layouts: the first uniform-buffer
  // binding point and the first image unit of that set (earlier layouts'
  // bindings counted), so every binding is explicit whatever ran before.
  std::vector<uint32_t> bindingBases_;
  std::vector<uint32_t> imageBases_;
  std::vector<OpenGLCommand> commands_;
  // The pass EndRenderPass resolves: its framebuffer and resolve targets.
  render_device::IFramebuffer* passFramebuffer_ = nullptr;
  std::array<render_device::ITexture*, render_device::kMaxRenderPassColorAttachments> passResolveTargets_{};
};

}  // namespace mirova::opengl
