/*
 * Keeps a text as coverage textures by passing the text renderer's picture into the image that the
 * subclass owns. SetText wraps that image in a callback, whose OnImage hands the bitmap to Upload;
 * drawing, size and validity are then answered from the image.
 */
#include "model/styles/gl_text_image_cache.h"

void CGLTextImageCacheBase::Draw(mirova::gl::IDrawingHelper* helper) { GetImage().DrawImage(helper); }

int32_t CGLTextImageCacheBase::GetWidth() const {
  // The cast truncates: 101 pixels at scale 0.25 give 25, not 25.25.
  return static_cast<int32_t>(GetImage().GetWidth() * GetImage().GetScale());
}

int32_t CGLTextImageCacheBase::GetHeight() const {
  return static_cast<int32_t>(GetImage().GetHeight() * GetImage().GetScale());
}

void CGLTextImageCacheBase::Build(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text,
                                  int32_t alignment, const FontDescription& description) {
  SetText(helper, text, alignment, description);
}

void CGLTextImageCacheBase::SetText(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text,
                                    int32_t alignment, const FontDescription& description) {
  MyTextToImageCallback callback(GetImage(), helper);
  TextRenderer::DrawTextToBitmap(text, alignment, description, callback);
}

void CGLTextImageCacheBase::Release(mirova::gl::IDrawingHelper* helper) {
  GetImage().Release(helper);
  Reset();
}

bool CGLTextImageCacheBase::IsValid() const {
  return GetImage().IsScaleValid() && alignment_ >= 0 && alignment_ <= 2;
}

void CGLTextImageCacheBase::SetSmoothing(bool smooth, mirova::gl::IDrawingHelper* helper) {
  if (smooth == GetImage().IsSmooth()) return;
  GetImage().SetSmooth(smooth);
  // Release clears the stored key as well; without that, Update would find the same text and skip
  // the rebuild.
  Release(helper);
}
