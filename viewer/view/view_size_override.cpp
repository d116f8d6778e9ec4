/*
 * Resizes a view for a time and later restores it. Begin first ends a running override, then
 * records the view's size and scales, changes the viewport and derives the new pixel scale; End
 * undoes this according to the mode that Begin stored. A non-null view pointer marks the override
 * as active, so the view must outlive it or End must run first.
 */
#include "viewer/view/view_size_override.h"

#include "model/core/design_view.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"

void ViewSizeOverride::Begin(IDesignView* view, int width, int height, double outputScale, bool exactSize) {
  End();
  if (view == nullptr || view->GetViewDefinition() == nullptr || width <= 0 || height <= 0) return;
  view_ = view;
  view->GetViewportSize(savedWidth_, savedHeight_);
  savedPixelScale_ = view->GetPixelScale();
  savedOutputScale_ = view->GetOutputScale();
  exactSize_ = exactSize;
  CViewDefinition* definition = view->GetViewDefinition();
  if (exactSize) {
    definition->SetViewport(0, 0, width, height);
  } else {
    savedCamera_ = definition->GetCamera().AspectRatio > 0.0 ? definition->SetViewportSizeKeepImageWidth(width, height)
                                                             : definition->SetViewportSizeKeepWidth(width, height);
  }
  double ratio = 1.0;
  if (savedWidth_ > 0 && savedHeight_ > 0) {
    const double newAspect = static_cast<double>(width) / height;
    const double oldAspect = static_cast<double>(savedWidth_) / savedHeight_;
    // The smaller of the two side ratios is taken: from 800 x 600 to 1600 x 1600, 1.333 exceeds
    // 1.0, so the ratio is 1600 / 800 = 2, not 1600 / 600.
    ratio = oldAspect > newAspect ? static_cast<double>(width) / savedWidth_
                                  : static_cast<double>(height) / savedHeight_;
  }
  view->SetPixelScale(ratio);
  view->SetOutputScale(outputScale != 0.0 ? outputScale : ratio);
}

void ViewSizeOverride::End() {
  if (view_ == nullptr) return;
  CViewDefinition* definition = view_->GetViewDefinition();
  if (exactSize_) {
    definition->SetViewport(0, 0, savedWidth_, savedHeight_);
  } else {
    definition->SetViewportAndField(savedCamera_, savedWidth_, savedHeight_);
  }
  view_->SetPixelScale(savedPixelScale_);
  view_->SetOutputScale(savedOutputScale_);
  view_ = nullptr;
}
