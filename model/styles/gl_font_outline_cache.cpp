/*
 * Builds a text's outline once, keeps its bounds for measuring, and replays the outline on each
 * draw through a drawer that the derived class picks. Build has to come before drawing or
 * measuring, and Release empties both outline and bounds.
 */
#include "model/styles/gl_font_outline_cache.h"

#include "model/operations/tesselator.h"

namespace {

// Rounds to the nearest whole number: 1.2 to 4.9 gives 3.7 + 0.5, cut to 4. Reversed limits, as in
// an empty box, give 0.
int32_t RoundedExtent(double least, double most) {
  const double extent = most - least + 0.5;
  return extent > 0.0 ? static_cast<int32_t>(extent) : 0;
}

}  // namespace

CGLFontOutlineCacheBase::CGLFontOutlineCacheBase() : outline_(std::make_unique<CQdFontOutlinePC>()) {}

CGLFontOutlineCacheBase::~CGLFontOutlineCacheBase() {
  outline_->Clear();
  Reset();
}

void CGLFontOutlineCacheBase::Draw(mirova::gl::IDrawingHelper* helper) {
  if (helper != nullptr) DrawOutline(*helper);
}

int32_t CGLFontOutlineCacheBase::GetWidth() const { return RoundedExtent(bounds_.xmin, bounds_.xmax); }

int32_t CGLFontOutlineCacheBase::GetHeight() const { return RoundedExtent(bounds_.ymin, bounds_.ymax); }

void CGLFontOutlineCacheBase::Build(mirova::gl::IDrawingHelper*, const mirova::utils::mirova_ustring& text,
                                    int32_t alignment, const FontDescription& description) {
  outline_->BuildAtFontSize(text, alignment, description);
  // Copied after the build, since width and height are taken from this copy.
  bounds_ = outline_->GetBounds();
}

void CGLFontOutlineCacheBase::Release(mirova::gl::IDrawingHelper*) {
  outline_->Clear();
  // An emptied cache measures 0, as it draws nothing.
  bounds_ = mirova::geometry::CBoundingBox2d();
  Reset();
}

void CGLFontOutlineCache::DrawOutline(mirova::gl::IDrawingHelper& helper) {
  CQdFontOutlineDrawerGLLines drawer(helper);
  outline_->Draw(drawer, kFlatteningTolerance);
}

void CGLFontFilledOutlineCache::DrawOutline(mirova::gl::IDrawingHelper& helper) {
  mirova::Tesselator tesselator;
  CQdFontOutlineDrawerTesselate drawer(tesselator, helper);
  // The outline is sent as contours into one open polygon, and the drawer given to the tesselator
  // also receives its results.
  if (tesselator.BeginPolygonFor(&drawer)) outline_->Draw(drawer, kFlatteningTolerance);
  tesselator.EndPolygon();
}
