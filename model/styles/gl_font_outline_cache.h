// Text caches that keep the glyph outlines of the text and draw them every
// frame: as line strips, or filled through the polygon tessellator.
#pragma once

#include <cstdint>
#include <memory>

#include "common/geometry/bounding_box2d.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/qd_font_outline_pc.h"

class CGLFontOutlineCacheBase : public IGLTextCache {
 public:
  // Curves are flattened to half a pixel.
  static constexpr double kFlatteningTolerance = 0.5;

  CGLFontOutlineCacheBase();
  ~CGLFontOutlineCacheBase() override;

  void Draw(mirova::gl::IDrawingHelper* helper) override;
  // The outline's extents, rounded.
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  void Build(mirova::gl::IDrawingHelper* helper, const mirova::utils::mirova_ustring& text, int32_t alignment,
             const FontDescription& description) override;
  // No GL objects: releasing without a helper loses nothing.
  void Release(mirova::gl::IDrawingHelper* helper) override;
  bool IsValid() const override { return true; }
  void SetSmoothing(bool, mirova::gl::IDrawingHelper*) override {}

  virtual void DrawOutline(mirova::gl::IDrawingHelper& helper) = 0;

  const CQdFontOutlinePC& GetOutline() const { return *outline_; }
  const mirova::geometry::CBoundingBox2d& GetBounds() const { return bounds_; }

 protected:
  std::unique_ptr<CQdFontOutlinePC> outline_;
  mirova::geometry::CBoundingBox2d bounds_;
};

class CGLFontOutlineCache : public CGLFontOutlineCacheBase {
 public:
  int32_t GetType() const override { return kOutline; }
  void DrawOutline(mirova::gl::IDrawingHelper& helper) override;
};

class CGLFontFilledOutlineCache : public CGLFontOutlineCacheBase {
 public:
  int32_t GetType() const override { return kFilledOutline; }
  // All contours of the text make one polygon.
  void DrawOutline(mirova::gl::IDrawingHelper& helper) override;
};
