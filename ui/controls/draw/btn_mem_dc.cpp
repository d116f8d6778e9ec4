/*
 * Buffers a control's drawing in an image and copies it to the target on Close, which the
 * destructor also calls. When printing, the context draws on the target itself and Close has
 * nothing to copy.
 */
#include "ui/controls/draw/btn_mem_dc.h"

#include <cairo.h>

#include <algorithm>

#include "ui/framework/wnd.h"

namespace mirova::controls {

CBtnMemDC::CBtnMemDC(mfc::CDC* target) {
  if (target != nullptr) {
    target_ = static_cast<cairo_t*>(target->GetCairoContext());
    target->GetClipBox(&clip_);
  }
  if (target_ != nullptr && target->IsPrinting()) {
    context_ = std::make_unique<DrawContext>(target_);
    target_ = nullptr;  // nothing to copy
    return;
  }
  // An empty clip box still gets a 1 by 1 image, so there is always a context to draw on.
  bitmap_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(clip_.Width(), 1), std::max(clip_.Height(), 1));
  memory_ = cairo_create(bitmap_);
  context_ = std::make_unique<DrawContext>(memory_);
  context_->SetWindowOrg(clip_.left, clip_.top);
}

CBtnMemDC::~CBtnMemDC() { Close(); }

void CBtnMemDC::Close() {
  if (context_ == nullptr) return;
  // The context goes first, because its destructor still restores the state of memory_.
  context_.reset();
  if (bitmap_ == nullptr) return;
  cairo_surface_flush(bitmap_);
  if (target_ != nullptr && !clip_.IsRectEmpty()) {
    cairo_save(target_);
    cairo_new_path(target_);
    // SOURCE replaces the target's pixels, alpha included, where the default operator would blend.
    cairo_set_operator(target_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(target_, bitmap_, clip_.left, clip_.top);
    cairo_rectangle(target_, clip_.left, clip_.top, clip_.Width(), clip_.Height());
    cairo_fill(target_);
    cairo_restore(target_);
  }
  cairo_destroy(memory_);
  cairo_surface_destroy(bitmap_);
  memory_ = nullptr;
  bitmap_ = nullptr;
}

}  // namespace mirova::controls
