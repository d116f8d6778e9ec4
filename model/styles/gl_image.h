// Rendered pixels kept as GL textures: the coverage image of one text, and the
// base that the tiled image shares with it.
#pragma once

#include <cstdint>

namespace mirova::gl {
class IDrawingHelper;
}

class CGLImageBase {
 public:
  enum Format : int32_t { kNothing = 0, kCoverage = 1, kRGBTiles = 3, kRGBATiles = 4 };

  CGLImageBase() = default;
  CGLImageBase(const CGLImageBase&) = delete;
  CGLImageBase& operator=(const CGLImageBase&) = delete;
  virtual ~CGLImageBase() = default;

  virtual bool HasTexture() const = 0;
  // Deletes the textures through the helper (without one they are only
  // forgotten) and resets everything but Smooth.
  virtual void Release(mirova::gl::IDrawingHelper* helper) = 0;
  // Turns a black-on-white picture (24 or 32 bits, blue first) into coverage
  // textures. A row stride of 0 means tight rows; bottomUp takes the rows
  // last first; scale is the drawing size of one pixel.
  virtual void Upload(mirova::gl::IDrawingHelper* helper, int32_t width, int32_t height, const uint8_t* pixels,
                      int32_t bitsPerPixel, int32_t rowBytes, bool bottomUp, double scale) = 0;
  // Finite and non-zero.
  virtual bool IsScaleValid() const;
  // The textured quads, lower left corner at the origin.
  virtual void Draw(mirova::gl::IDrawingHelper* helper) = 0;

  // Draw; a coverage image draws in the current colour with the alpha test
  // dropping what the text does not cover.
  void DrawImage(mirova::gl::IDrawingHelper* helper);

  int32_t GetFormat() const { return format_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  double GetScale() const { return scale_; }
  bool IsSmooth() const { return smooth_; }
  // Takes effect with the next upload.
  void SetSmooth(bool smooth) { smooth_ = smooth; }

  // 255 for black, 0 for white, from blue, green, red.
  static uint8_t Coverage(const uint8_t* bgr) {
    return static_cast<uint8_t>(255 - (59 * bgr[1] + 30 * bgr[2] + 11 * bgr[0]) / 100);
  }

 protected:
  // One quad as a triangle fan, corners counter-clockwise from (x0, y0).
  static void DrawTexturedQuad(mirova::gl::IDrawingHelper& helper, double z, double x0, double x1, double y0,
                               double y1, double s0, double s1, double t0, double t1);
  void ResetBase();

  int32_t format_ = kNothing;
  int32_t width_ = 0;
  int32_t height_ = 0;
  double scale_ = 1.0;
  bool smooth_ = false;
};

// One texture, each side padded to a power of two.
class CGLImage : public CGLImageBase {
 public:
  ~CGLImage() override;

  bool HasTexture() const override { return textureName_ != 0; }
  void Release(mirova::gl::IDrawingHelper* helper) override;
  void Upload(mirova::gl::IDrawingHelper* helper, int32_t width, int32_t height, const uint8_t* pixels,
              int32_t bitsPerPixel, int32_t rowBytes, bool bottomUp, double scale) override;
  void Draw(mirova::gl::IDrawingHelper* helper) override;

  int32_t GetTextureName() const { return textureName_; }
  int32_t GetTextureWidth() const { return textureWidth_; }
  int32_t GetTextureHeight() const { return textureHeight_; }

  // The texture side for an image side: at least 2, else the next power of two.
  static int32_t TextureSize(int32_t side);

 private:
  int32_t textureName_ = 0;
  int32_t textureWidth_ = 0;
  int32_t textureHeight_ = 0;
};
