/*
 * Turns a black-on-white picture into one padded GL texture of coverage values and draws it as a
 * textured quad. Upload checks the picture, converts it pixel by pixel and creates the texture;
 * Draw maps only the used part of it onto a quad in drawing units. DrawImage wraps Draw in the
 * alpha test that a coverage image needs. A texture name of 0 means no picture, and a texture is
 * deleted only when a helper is passed.
 */
#include "model/styles/gl_image.h"

#include <cmath>
#include <vector>

#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_bitmap_rep.h"

using mirova::gl::IDrawingHelper;
using mirova::imageutils::ImageBitmapRep;
using mirova::imageutils::ImageRep;

bool CGLImageBase::IsScaleValid() const { return std::isfinite(scale_) && scale_ != 0.0; }

void CGLImageBase::DrawImage(IDrawingHelper* helper) {
  if (helper == nullptr) return;
  if (format_ != kCoverage) {
    Draw(helper);
    return;
  }
  // Function 0 turns the alpha test off again.
  helper->SetAlphaFunc(mirova::gl::kAlphaGreater, 0.0f);
  Draw(helper);
  helper->SetAlphaFunc(0, 0.0f);
}

void CGLImageBase::DrawTexturedQuad(IDrawingHelper& helper, double z, double x0, double x1, double y0, double y1,
                                    double s0, double s1, double t0, double t1) {
  helper.Normal(0.0, 0.0, 1.0);
  helper.Begin(mirova::gl::kTriangleFan);
  helper.TexCoord(s0, t0);
  helper.Vertex(x0, y0, z);
  helper.TexCoord(s1, t0);
  helper.Vertex(x1, y0, z);
  helper.TexCoord(s1, t1);
  helper.Vertex(x1, y1, z);
  helper.TexCoord(s0, t1);
  helper.Vertex(x0, y1, z);
  helper.End();
}

void CGLImageBase::ResetBase() {
  format_ = kNothing;
  width_ = 0;
  height_ = 0;
  scale_ = 1.0;
}

// Without a helper the texture cannot be deleted; owners release with one first.
CGLImage::~CGLImage() { CGLImage::Release(nullptr); }

// Doubles from 2, so 1 gives 2, 100 gives 128 and 128 stays 128. The cap at 2^30 stops the
// doubling before it would overflow 32 bits.
int32_t CGLImage::TextureSize(int32_t side) {
  int32_t size = 2;
  while (size < side && size < (1 << 30)) size *= 2;
  return size;
}

void CGLImage::Release(IDrawingHelper* helper) {
  if (textureName_ != 0 && helper != nullptr) helper->DeleteTexture(textureName_);
  textureName_ = 0;
  textureWidth_ = 0;
  textureHeight_ = 0;
  ResetBase();
}

void CGLImage::Upload(IDrawingHelper* helper, int32_t width, int32_t height, const uint8_t* pixels,
                      int32_t bitsPerPixel, int32_t rowBytes, bool bottomUp, double scale) {
  if (helper == nullptr) return;
  // The old texture goes before the new picture is checked, so a null or rejected picture leaves
  // the image empty, while a null helper leaves it untouched.
  Release(helper);
  if (pixels == nullptr) return;
  // Only whole 24- or 32-bit rows can be read safely; anything else is left
  // as no picture at all.
  const int32_t step = bitsPerPixel == 24 ? 3 : 4;
  const int64_t stride = rowBytes != 0 ? rowBytes : static_cast<int64_t>(width) * step;
  if (width < 1 || height < 1 || (bitsPerPixel != 24 && bitsPerPixel != 32) ||
      stride < static_cast<int64_t>(width) * step) {
    return;
  }
  const int32_t textureWidth = TextureSize(width);
  const int32_t textureHeight = TextureSize(height);
  const uint64_t textureBytes = static_cast<uint64_t>(textureWidth) * static_cast<uint64_t>(textureHeight);
  // The members are set only past this check, so a refused picture still reads as kNothing.
  if (textureBytes > static_cast<uint64_t>(ImageRep::kMaxPixelDataSize)) return;
  format_ = kCoverage;
  width_ = width;
  height_ = height;
  scale_ = scale;
  textureWidth_ = textureWidth;
  textureHeight_ = textureHeight;
  // Zero is no coverage, so the alpha test drops the padding beyond the picture's width and
  // height.
  std::vector<uint8_t> coverage(textureBytes, 0);
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* row = pixels + (bottomUp ? height - 1 - i : i) * stride;
    uint8_t* out = coverage.data() + static_cast<size_t>(i) * static_cast<size_t>(textureWidth_);
    for (int32_t k = 0; k < width; ++k) out[k] = Coverage(row + static_cast<size_t>(k) * step);
  }
  ImageBitmapRep view;
  view.Attach(textureWidth_, textureHeight_, ImageRep::kGrey, 0, coverage.data());
  textureName_ = helper->CreateTexture(&view, false, smooth_, false);
}

void CGLImage::Draw(IDrawingHelper* helper) {
  if (helper == nullptr || textureName_ == 0) return;
  helper->SetTexturingEnabled(true);
  helper->BindTexture(textureName_);
  // For 100 pixels in a texture of 128 the coordinate stops at 100 / 128 = 0.78125, which keeps
  // the padding out of the quad.
  DrawTexturedQuad(*helper, 0.0, 0.0, scale_ * width_, 0.0, scale_ * height_, 0.0,
                   static_cast<double>(width_) / textureWidth_, 0.0, static_cast<double>(height_) / textureHeight_);
  helper->SetTexturingEnabled(false);
}
