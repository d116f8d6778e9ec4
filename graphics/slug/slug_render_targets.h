// The renderer's render-target textures (one GPU texture per frame in
// flight, remade together on a size or clear-colour change) and the targets
// that group them into framebuffers and render passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/render_device/render_device.h"

namespace vellomar::graphics {

class SlugRenderTexture {
 public:
  explicit SlugRenderTexture(const mirova::render_device::TextureDesc& desc) : desc(desc) {}
  virtual ~SlugRenderTexture() = default;

  // Sizes the description and makes one texture per frame slot, named after
  // the description with the slot appended.
  void Recreate(mirova::render_device::IRenderDevice* device, uint32_t width, uint32_t height);
  mirova::render_device::ITexture* GetTexture(uint32_t frameIndex) const {
    return frameIndex < perFrame.size() ? perFrame[frameIndex].get() : nullptr;
  }

  mirova::render_device::TextureDesc desc;
  std::vector<std::unique_ptr<mirova::render_device::ITexture>> perFrame;
};

class SlugRenderTarget {
 public:
  virtual ~SlugRenderTarget() = default;

  void RebuildFramebuffers(mirova::render_device::IRenderDevice* device);
  // Every attachment cleared to its texture's clear colour; the caller then
  // applies its own clear flags.
  void MakeRenderPassDesc(mirova::render_device::RenderPassDesc& out, bool withResolve, uint32_t frameIndex) const;
  bool HasFramebuffers() const { return !framebuffers.empty() && framebuffers[0] != nullptr; }

  std::vector<SlugRenderTexture*> colorAttachments;
  SlugRenderTexture* depthAttachment = nullptr;
  std::vector<SlugRenderTexture*> resolveAttachments;
  std::vector<std::unique_ptr<mirova::render_device::IFramebuffer>> framebuffers;
  // The target whose colour attachments are this one's resolve attachments,
  // for passes that draw on the resolved picture; not owned.
  SlugRenderTarget* resolvedTarget = nullptr;
};

// Descriptions of the render-target textures; width and height start at 0
// unless given.
namespace SlugTargetTextures {
mirova::render_device::TextureDesc MultisampledColor(mirova::render_device::TextureFormat format);
mirova::render_device::TextureDesc ResolvedColor(mirova::render_device::TextureFormat format);
mirova::render_device::TextureDesc Float4(const char16_t* name, bool multisampled, float clearZ, bool storage,
                                          uint32_t width = 0, uint32_t height = 0);
mirova::render_device::TextureDesc Depth(bool multisampled);
}  // namespace SlugTargetTextures

}  // namespace vellomar::graphics
