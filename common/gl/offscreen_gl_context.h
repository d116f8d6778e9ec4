// An OpenGL context that draws into a framebuffer object of a chosen size
// instead of a window, and the colour-depth helpers of its read-back.
#pragma once

#include <cstdint>

#include "common/gl/gl_context.h"

namespace mirova::gl {

class OffScreenGLContext : public IGLContext {
 public:
  // The bits per pixel of ReadImage are colorBits + alphaBits.
  OffScreenGLContext(int32_t width, int32_t height, int32_t colorBits, int32_t alphaBits, int32_t stencilBits,
                     int32_t depthBits)
      : width_(width),
        height_(height),
        colorBits_(colorBits),
        alphaBits_(alphaBits),
        stencilBits_(stencilBits),
        depthBits_(depthBits) {}

  // GetSize pixels from the current read buffer, top row first: RGB for 24
  // bits, else RGBA. Owned by the caller.
  imageutils::ImageRep* ReadImage() override;
  bool IsOffScreen() override { return true; }

  // GL_MAX_VIEWPORT_DIMS.
  virtual bool GetMaxViewportSize(int32_t& width, int32_t& height) = 0;
  // Stores the size and makes the framebuffer again at it, even when the
  // size is the same; the creation's result.
  virtual bool Resize(int32_t width, int32_t height) = 0;
  virtual void GetSize(int32_t& width, int32_t& height) = 0;
  // The size the framebuffer was made with.
  virtual void GetFramebufferSize(int32_t& width, int32_t& height) = 0;

 protected:
  int32_t width_;
  int32_t height_;
  int32_t colorBits_;
  int32_t alphaBits_;
  int32_t stencilBits_;
  int32_t depthBits_;
};

// Warns in the graphics log about a colour depth other than 15, 16 or 24.
void CheckColorBits(int32_t bits);
// A third each to red and blue, the rest to green: 16 gives 5, 6, 5.
void SplitColorBits(int32_t bits, int32_t& red, int32_t& green, int32_t& blue);
// 3 for GL_RGB and GL_BGR, 4 for GL_RGBA and GL_BGRA, else 0.
int32_t BytesPerPixelOfFormat(uint32_t format);
bool IsSupportedPixelFormat(uint32_t format);
bool IsBgrPixelFormat(uint32_t format);

}  // namespace mirova::gl
