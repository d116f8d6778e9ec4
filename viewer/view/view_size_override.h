// A temporary viewport size for printing and image output: the view draws at
// the new size (exactly, or with its frustum fitted to it) and its pixel and
// output scales follow, until End puts everything back.
#pragma once

class IDesignView;

class ViewSizeOverride {
 public:
  ViewSizeOverride() = default;
  ~ViewSizeOverride() { End(); }
  ViewSizeOverride(const ViewSizeOverride&) = delete;
  ViewSizeOverride& operator=(const ViewSizeOverride&) = delete;

  // An output scale of 0 follows the pixel scale.
  void Begin(IDesignView* view, int width, int height, double outputScale, bool exactSize);
  void End();
  bool IsActive() const { return view_ != nullptr; }

 private:
  IDesignView* view_ = nullptr;
  int savedWidth_ = 0;
  int savedHeight_ = 0;
  double savedCamera_ = 0.0;
  double savedPixelScale_ = 1.0;
  double savedOutputScale_ = 1.0;
  bool exactSize_ = false;
};
