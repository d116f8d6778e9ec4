// Keeps the camera sliding sideways while a drag holds the cursor at the
// edge of the view; the view starts and ends it.
#pragma once

#include "common/geometry/point3d.h"
#include "model/core/design_view.h"

class CDesignView;

class CAutopanAnimation : public IAnimation {
 public:
  // The direction is the share of the viewport width (dx) and height (dy)
  // travelled per step; the anchor comes from the depth under the centre.
  CAutopanAnimation(CDesignView* view, double dx, double dy);

  bool NextFrame(IDesignView* view) override;
  void Stop() override {}
  void Pause(bool /*paused*/) override {}
  void Release() override { delete this; }

  // Steps per travelled viewport: 2 / max(0.0625, average frame time), at
  // least 4, so that the speed does not follow the frame rate.
  static double StepsFor(double averageFrameTime);

  double GetDx() const { return dx_; }
  double GetDy() const { return dy_; }
  const mirova::geometry::CPoint3d& GetAnchor() const { return anchor_; }
  double GetPixelLength() const { return pixelLength_; }

 private:
  double dx_;
  double dy_;
  mirova::geometry::CPoint3d anchor_;
  double pixelLength_ = 0.0;
};
