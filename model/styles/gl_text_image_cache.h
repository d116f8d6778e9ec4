// Text caches that render the text once into a black-on-white picture and
// keep it as coverage textures: one texture, or tiles for long texts.
#pragma once

#include <cstdint>

#include "common/utils/text_renderer.h"
#include "model/styles/gl_image.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/gl_tiled_image.h"

class CGLTextImageCacheBase : public IGLTextCache {
 public:
  void Draw(mirova::gl::IDrawingHelper* helper) override;
  // The unshrunk size: the image's pixels times its scale.
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  void Build(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text, int32_t alignment,
             const FontDescription& description) override;
  void Release(mirova::gl::IDrawingHelper* helper) override;
  bool IsValid() const override;
  int32_t GetType() const override { return kImage; }
  // A change releases the textures, so the next Update renders again.
  void SetSmoothing(bool smooth, mirova::gl::IDrawingHelper* helper) override;

  // Renders the text into the image.
  void SetText(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text, int32_t alignment,
               const FontDescription& description);

  virtual const CGLImageBase& GetImage() const = 0;
  virtual CGLImageBase& GetImage() = 0;
};

// A cache holding its own image of the given kind.
template <typename Image>
class CGLTextImageCacheWith : public CGLTextImageCacheBase {
 public:
  ~CGLTextImageCacheWith() override { image_.Release(nullptr); }
  const CGLImageBase& GetImage() const override { return image_; }
  CGLImageBase& GetImage() override { return image_; }

 private:
  Image image_;
};

class CGLTextImageCache : public CGLTextImageCacheWith<CGLImage> {};
class CGLTiledTextImageCache : public CGLTextImageCacheWith<CGLTiledImage> {};

// Hands the text renderer's picture to an image, rows last first, so that
// the texture's first row is the text's bottom.
class MyTextToImageCallback : public QdFontUtils::TextToImageCallback {
 public:
  MyTextToImageCallback(CGLImageBase& image, mirova::gl::IDrawingHelper* helper) : image_(image), helper_(helper) {}
  void OnImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t bitsPerPixel, int32_t rowBytes,
               double scale) override {
    image_.Upload(helper_, width, height, pixels, bitsPerPixel, rowBytes, true, scale);
  }

 private:
  CGLImageBase& image_;
  mirova::gl::IDrawingHelper* helper_;
};
