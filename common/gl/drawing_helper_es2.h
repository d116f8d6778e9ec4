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
  utils::CColor GetLightAmbient() const override { return utils::CColor(0, 0, 0, 255); }
  utils::CColor GetLightDiffuse() const override { return utils::CColor(0, 0, 0, 255); }
  geometry::CUnitVector3d GetLightDirection() const override { return geometry::CUnitVector3d(0, 0, 1); }
  utils::CColor GetSceneAmbient() const override { return utils::CColor(0, 0, 0, 255); }
  bool IsLightingEnabled() const override { return false; }
  bool IsLightEnabled() const override { return false; }
  void GetMatrix(uint32_t, double out[16]) const override {
    for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1 : 0;
  }
  bool IsFogEnabled() const override { return false; }
  utils::CColor GetFogColor() const override { return utils::CColor(0, 0, 0, 255); }
  void GetFogRange(double* nearDistance, double* farDistance) const override {
    *nearDistance = 0;
    *farDistance = 1;
  }

 private:
  IGLContext& context_;
  bool textureReplace_ = false;
};

}  // namespace mirova::gl
