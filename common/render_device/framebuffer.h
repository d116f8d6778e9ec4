// A set of render targets: a fixed number of colour slots and one depth
// slot. The framebuffer does not own the textures it holds.
#pragma once

#include <cstdint>

namespace mirova::render_device {

class ITexture;

class IFramebuffer {
 public:
  virtual ~IFramebuffer() = default;
  virtual uint32_t GetColorAttachmentCount() const = 0;
  virtual void SetColorAttachment(uint32_t index, ITexture* texture) = 0;
  // Null until set.
  virtual ITexture* GetColorAttachment(uint32_t index) const = 0;
  virtual void SetDepthAttachment(ITexture* texture) = 0;
  virtual ITexture* GetDepthAttachment() const = 0;
};

}  // namespace mirova::render_device
