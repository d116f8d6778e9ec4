// Framebuffer objects that let a renderer draw into textures instead of the
// window: a colour texture and a depth texture attached to one framebuffer.
// Depth peeling keeps one such target per layer.
#pragma once

#include <cstdint>

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

struct TextureRecord {
  // 0 when none.
  uint32_t texture = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Owns a framebuffer object; its own destructor frees nothing, the
// subclass that made GL objects releases them.
class RenderToTextureFBOBase {
 public:
  RenderToTextureFBOBase() = default;
  virtual ~RenderToTextureFBOBase() = default;
  RenderToTextureFBOBase(const RenderToTextureFBOBase&) = delete;
  RenderToTextureFBOBase& operator=(const RenderToTextureFBOBase&) = delete;

  // Deletes the framebuffer and zeroes it and the size; nothing without one.
  virtual void Release();

  uint32_t framebuffer = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class RenderToTextureFBOColorAndDepth : public RenderToTextureFBOBase {
 public:
  RenderToTextureFBOColorAndDepth() = default;
  // Releases the framebuffer and both textures; the context must be current
  // when anything was created.
  ~RenderToTextureFBOColorAndDepth() override;

  // An RGBA colour texture and a 32-bit float depth texture, attached. The
  // textures stay when the framebuffer is incomplete; false then.
  bool Create(int32_t width, int32_t height);
  // Only the colour texture is made; the depth texture is borrowed and is
  // never deleted by this target.
  bool CreateWithDepthTexture(int32_t width, int32_t height, uint32_t depthTexture);
  // Depth first, then colour; framebuffer 0 is bound again afterwards. True
  // only when complete; an incomplete one is logged and kept for Release.
  bool CreateFramebuffer(int32_t width, int32_t height, uint32_t colorTexture, uint32_t depthTexture);
  // Drawing and reading go to the target.
  void Bind() const;
  // Also deletes the owned textures; again does nothing.
  void Release() override;
  // The bound framebuffer's colour attachment, width x height, 32 bits per
  // pixel, top row first; owned by the caller.
  imageutils::ImageRep* ReadImage() const;

  TextureRecord color;
  TextureRecord depth;
};

void UnbindFramebuffer();
// Each keeps the active unit's binding.
void CreateColorTexture(TextureRecord& record, int32_t width, int32_t height);
void CreateDepthTexture(TextureRecord& record, int32_t width, int32_t height);
// Deletes the texture, when there is one, and zeroes the record.
void DeleteTextureRecord(TextureRecord& record);
void BindTextureRecord(const TextureRecord& record);
void UnbindTexture();
// A framebuffer with only a colour texture of its own.
void ReleaseColorOnlyTarget(uint32_t& framebuffer, TextureRecord& color);

}  // namespace mirova::gl
