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

  // Drawing comes with the shader programs; until then these draw nothing.
  void SetAlphaFunc(int32_t, float) override {}
  void EnableAlphaTest(bool) override {}
  void EnableTexture2D(bool) override {}
  void BindTexture(int32_t) override {}
  bool IsTextureReplace() const override { return textureReplace_; }
  void SetTextureReplace(bool on) override { textureReplace_ = on; }
  void Begin(int32_t) override {}
  void End() override {}
  void Vertex(double, double, double) override {}
  void Vertex(const geometry::CPoint3d&) override {}
  void Normal(double, double, double) override {}
  void TexCoord(double, double) override {}

 private:
  IGLContext& context_;
  bool textureReplace_ = false;
};

}  // namespace mirova::gl
