// The drawable form of one text in one font, size and alignment, rebuilt
// only when one of them changes: the interface of every text cache.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/text_renderer.h"
#include "common/utils/ustring.h"

namespace mirova::gl {
class IDrawingHelper;
}

using FontDescription = TextRenderer::FontDescription;

class IGLTextCache {
 public:
  enum Type : int32_t { kImage = 0, kOutline = 1, kFilledOutline = 2 };

  IGLTextCache() = default;
  IGLTextCache(const IGLTextCache&) = delete;
  IGLTextCache& operator=(const IGLTextCache&) = delete;
  virtual ~IGLTextCache() = default;

  // Draws at the current origin, the text's lower left corner at (0, 0).
  virtual void Draw(mirova::gl::IDrawingHelper* helper) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Makes the drawable form; Update calls it.
  virtual void Build(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text, int32_t alignment,
                     const FontDescription& description) = 0;
  // Frees the drawable form and resets the key.
  virtual void Release(mirova::gl::IDrawingHelper* helper) = 0;
  virtual bool IsValid() const = 0;
  virtual int32_t GetType() const = 0;
  // Linear filtering of image textures; outline caches ignore it.
  virtual void SetSmoothing(bool smooth, mirova::gl::IDrawingHelper* helper) = 0;

  // The only way callers change a cache: nothing happens for the key it
  // already holds; otherwise the old form is released and, for a text that
  // is not empty, a new one built.
  void Update(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text, int32_t alignment,
              const FontDescription& description);
  void Reset();

  const mirova::utils::mirova_ustring& GetText() const { return text_; }
  int32_t GetAlignment() const { return alignment_; }
  const FontDescription& GetKey() const { return key_; }

 protected:
  mirova::utils::mirova_ustring text_;
  int32_t alignment_ = 0;
  FontDescription key_;
};

// A new cache of a font's cache type (0 tiled image, 1 outline, 2 filled
// outline); null for any other type.
std::unique_ptr<IGLTextCache> CreateTextCache(int32_t type);
