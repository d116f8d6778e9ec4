/*
 * Decides when the drawable form of a text must be rebuilt, and creates the kinds of cache. Update
 * compares text, alignment and font with the stored key and, on a difference, runs Release, then
 * Build, then stores the new key.
 */
#include "model/styles/gl_text_cache.h"

#include "model/styles/gl_font_outline_cache.h"
#include "model/styles/gl_text_image_cache.h"

namespace {

bool SameKey(const FontDescription& a, const FontDescription& b) {
  return a.faceName.Compare(b.faceName) == 0 && a.bold == b.bold && a.italic == b.italic && a.height == b.height;
}

}  // namespace

void IGLTextCache::Update(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text,
                          int32_t alignment, const FontDescription& description) {
  if (text.Compare(text_) == 0 && alignment == alignment_ && SameKey(description, key_)) return;
  Release(helper);
  if (!text.empty()) Build(helper, text, alignment, description);
  // Stored last because Release resets the key. An empty text is stored too, so repeating that
  // call does nothing.
  text_ = text;
  alignment_ = alignment;
  key_ = description;
}

void IGLTextCache::Reset() {
  text_.clear();
  alignment_ = 0;
  key_ = FontDescription();
}

std::unique_ptr<IGLTextCache> CreateTextCache(int32_t type) {
  switch (type) {
    case IGLTextCache::kImage: return std::make_unique<CGLTiledTextImageCache>();
    case IGLTextCache::kOutline: return std::make_unique<CGLFontOutlineCache>();
    case IGLTextCache::kFilledOutline: return std::make_unique<CGLFontFilledOutlineCache>();
    default: return nullptr;
  }
}
