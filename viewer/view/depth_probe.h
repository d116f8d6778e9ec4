// How deep the drawn model lies around a pixel or in a rectangle of a view,
// read back from the depth buffer the view draws into. Zooms about a point,
// the zoom window and the autopan anchor on it.
#pragma once

#include <cstdint>
#include <vector>

class CDesignView;
namespace mirova::gl {
class IDrawingHelper;
}

class DepthProbe {
 public:
  // Depths at or beyond this are the cleared background.
  static constexpr double kCoveredBelow = 0.99999;

  explicit DepthProbe(CDesignView* view);

  // The expanding search: a 100 x 100 square centred on the pixel, grown
  // until something is covered or the whole viewport was read.
  void ProbeAround(int x, int y);
  // One read of the rectangle the two pixels span (window pixels, y down).
  void ProbeRect(int x1, int y1, int x2, int y2);

  int GetCoveredCount() const { return covered_; }
  // 0.5 when nothing was covered.
  double GetAverageDepth() const;
  // The nearest depth (1 when nothing was covered) and its window pixel.
  double GetNearest(int& x, int& y) const;
  double GetFarthest() const { return farthest_; }

 private:
  void Reset();
  // A rectangle in bottom-up rows, clamped to the viewport; nothing when
  // nothing of it is left.
  void Read(int x, int y, int width, int height);

  CDesignView* view_;
  mirova::gl::IDrawingHelper* helper_;
  int covered_ = 0;
  double nearest_ = 1.0;
  int nearestX_ = 0;
  int nearestY_ = 0;
  double farthest_ = 0.0;
  double sum_ = 0.0;
  int left_ = 0;
  int bottom_ = 0;
  int right_ = 0;
  int top_ = 0;
  int viewHeight_ = 0;
  std::vector<float> buffer_;
};
