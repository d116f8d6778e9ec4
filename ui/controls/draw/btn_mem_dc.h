// The off-screen drawing pass of one owner-drawn control: drawn on an image of the clip box, copied in one step.
#pragma once

#include <memory>

#include "ui/controls/draw/draw_context.h"
#include "ui/framework/window_types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace mirova::mfc {
class CDC;
}

namespace mirova::controls {

// A printing target is drawn straight; any other gets an ARGB image of its
// clip box, with the origin moved so that the caller keeps drawing in the
// target's coordinates. Closing (or destruction) copies the image to the
// target's clip box. A target without a cairo context draws nowhere.
class CBtnMemDC {
 public:
  explicit CBtnMemDC(mfc::CDC* target);
  ~CBtnMemDC();
  CBtnMemDC(const CBtnMemDC&) = delete;
  CBtnMemDC& operator=(const CBtnMemDC&) = delete;

  DrawContext& Context() { return *context_; }
  DrawContext* operator->() { return context_.get(); }
  bool IsOffScreen() const { return bitmap_ != nullptr; }
  void Close();

 private:
  cairo_t* target_ = nullptr;
  mfc::CRect clip_;
  cairo_surface_t* bitmap_ = nullptr;
  cairo_t* memory_ = nullptr;
  std::unique_ptr<DrawContext> context_;
};

}  // namespace mirova::controls
