/*
 * Measures what a view has drawn by reading rectangles of its depth buffer. Both probes clear the
 * totals and turn window rows, counted from the top, into buffer rows, counted from the bottom.
 * Read then clips to the viewport and adds to the totals, so one probe may consist of several
 * reads. The getters report on the latest probe only.
 */
#include "viewer/view/depth_probe.h"

#include <algorithm>

#include "common/utils/gl/drawing_helper.h"
#include "viewer/view/design_view.h"

namespace {

constexpr uint32_t kProbeDepthComponent = 0x1902;
constexpr uint32_t kProbeFloat = 0x1406;
constexpr int kProbeStartSize = 100;

}  // namespace

DepthProbe::DepthProbe(CDesignView* view) : view_(view), helper_(view != nullptr ? view->GetDrawingHelper() : nullptr) {
  if (helper_ != nullptr) {
    int x = 0, y = 0, width = 0, height = 0;
    helper_->GetViewport(&x, &y, &width, &height);
    left_ = x;
    bottom_ = y;
    right_ = x + width;
    top_ = y + height;
  }
  if (view_ != nullptr) {
    int width = 0, height = 0;
    view_->GetViewportSize(width, height);
    viewHeight_ = height;
  }
}

void DepthProbe::Reset() {
  covered_ = 0;
  // Starting at 1.0 lets any smaller depth win; if none is found, GetNearest answers 1.0 at
  // position 0, 0.
  nearest_ = 1.0;
  nearestX_ = 0;
  nearestY_ = 0;
  farthest_ = 0.0;
  sum_ = 0.0;
}

// The 0.5 is a mere stand-by for an empty probe, so callers should look at GetCoveredCount first,
// as the autopan does.
double DepthProbe::GetAverageDepth() const { return covered_ > 0 ? sum_ / covered_ : 0.5; }

double DepthProbe::GetNearest(int& x, int& y) const {
  x = nearestX_;
  y = nearestY_;
  return nearest_;
}

void DepthProbe::Read(int x, int y, int width, int height) {
  const int x0 = std::max(x, left_);
  const int y0 = std::max(y, bottom_);
  const int x1 = std::min(x + width, right_);
  const int y1 = std::min(y + height, top_);
  if (helper_ == nullptr || x1 <= x0 || y1 <= y0) return;
  const int w = x1 - x0;
  const int h = y1 - y0;
  buffer_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 1.0f);
  helper_->ReadPixels(view_->GetDepthReadBuffer(), x0, y0, w, h, kProbeDepthComponent, kProbeFloat, buffer_.data());
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      const double depth = buffer_[static_cast<size_t>(row) * w + column];
      if (depth < kCoveredBelow) {
        ++covered_;
        sum_ += depth;
        farthest_ = std::max(farthest_, depth);
      }
      if (depth < nearest_) {
        nearest_ = depth;
        // Back to window pixels, y down.
        nearestX_ = x0 + column;
        nearestY_ = viewHeight_ - (y0 + row);
      }
    }
  }
}

void DepthProbe::ProbeRect(int x1, int y1, int x2, int y2) {
  Reset();
  const int xa = std::min(x1, x2);
  const int xb = std::max(x1, x2);
  // Window rows count down from the top; the depth buffer's from the bottom.
  const int ya = viewHeight_ - std::max(y1, y2);
  // In a view 600 high, window rows 100 and 150 become buffer rows 500 and 450; the larger one
  // gives the lower edge.
  const int yb = viewHeight_ - std::min(y1, y2);
  // A rectangle without width or height still reads one pixel.
  Read(xa, ya, std::max(1, xb - xa), std::max(1, yb - ya));
}

void DepthProbe::ProbeAround(int x, int y) {
  Reset();
  int x0 = std::max(x - kProbeStartSize / 2, left_);
  int y0 = std::max(viewHeight_ - y - kProbeStartSize / 2, bottom_);
  int x1 = std::min(x - kProbeStartSize / 2 + kProbeStartSize, right_);
  int y1 = std::min(viewHeight_ - y - kProbeStartSize / 2 + kProbeStartSize, top_);
  if (x1 <= x0 || y1 <= y0) return;
  Read(x0, y0, x1 - x0, y1 - y0);
  int stepX = x1 - x0;
  int stepY = y1 - y0;
  // The steps double: an unclipped square of 100 grows to 300, then 700. It ends at the first
  // covered pixel or when the whole viewport has been read.
  while (covered_ == 0 && (x0 > left_ || y0 > bottom_ || x1 < right_ || y1 < top_)) {
    const int nx0 = std::max(x0 - stepX, left_);
    const int nx1 = std::min(x1 + stepX, right_);
    const int ny0 = std::max(y0 - stepY, bottom_);
    const int ny1 = std::min(y1 + stepY, top_);
    // Only the new strips: left and right over the old height, then the
    // bottom and top over the new width.
    if (nx0 < x0) Read(nx0, y0, x0 - nx0, y1 - y0);
    if (nx1 > x1) Read(x1, y0, nx1 - x1, y1 - y0);
    if (ny0 < y0) Read(nx0, ny0, nx1 - nx0, y0 - ny0);
    if (ny1 > y1) Read(nx0, y1, nx1 - nx0, ny1 - y1);
    // The old edges are replaced only after all four reads, which are placed against them;
    // overlapping strips would count pixels twice and skew the average.
    x0 = nx0;
    x1 = nx1;
    y0 = ny0;
    y1 = ny1;
    stepX *= 2;
    stepY *= 2;
  }
}
