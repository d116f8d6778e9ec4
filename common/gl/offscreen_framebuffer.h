// One OpenGL framebuffer object with a colour attachment and an optional
// depth-stencil attachment, as textures or renderbuffers, read back as images.
#pragma once

#include <cstdint>

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

// A plain record: the object names, the size and the switches of the last
// Create. The current context must be the one it was created on.
struct OffscreenFramebuffer {
  // Creates and binds the framebuffer; the attachments are textures when
  // the drivers ask for texture backing (the process-wide flag at this
  // moment), else renderbuffers. False, logged, when it is incomplete;
  // false without a log when the driver has no framebuffer objects. A
  // failed Create keeps what it made for Release.
  bool Create(int32_t width, int32_t height, bool alpha, bool stencil, bool depth);
  void Bind() const;
  void Unbind() const;
  // The colour attachment, top row first: RGBA with alpha, else RGB. Owned
  // by the caller; the framebuffer must be bound for reading.
  imageutils::ImageRep* ReadImage() const;
  // Deletes what Create made; the size and switches stay.
  void Release();

  uint32_t framebuffer = 0;
  uint32_t colorAttachment = 0;
  // 0 when neither depth nor stencil was asked for.
  uint32_t depthStencilAttachment = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool alpha = false;
  bool stencil = false;
  bool depth = false;
  bool textureBacked = false;
};

}  // namespace mirova::gl
