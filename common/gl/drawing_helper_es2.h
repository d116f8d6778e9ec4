// The drawing helper of an OpenGL context. So far it makes and deletes
// textures; its drawing operations do nothing yet.
#pragma once

#include <memory>

#include "common/utils/gl/drawing_helper.h"

namespace mirova::gl {

class IGLContext;

class DrawingHelperES2 : public IDrawingHelper {
 public:
  // The helper for a context that is current; null when it cannot be set up.
  static std::unique_ptr<DrawingHelperES2> Create(IGLContext& context);

  explicit DrawingHelperES2(IGLContext& context) : context_(context) {}

  IGLContext& GetContext() const { return context_; }

  // One-byte-per-pixel images give the negated name: they are alpha-only textures.
  int32_t CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                        bool repeatWrap) override;
  void DeleteTexture(int32_t name) override;

 private:
  IGLContext& context_;
};

}  // namespace mirova::gl
