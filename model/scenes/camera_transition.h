// The view animation that runs a camera path in a fixed number of frames and
// ends exactly on the end camera.
#pragma once

#include <cstdint>

#include "model/core/design_view.h"
#include "model/scenes/camera.h"

class CCameraPath;

class CCameraTransition : public IAnimation {
 public:
  // The shortest time between two frames: at most 16 frames a second.
  static constexpr double kMinFrameTime = 0.0625;

  CCameraTransition(const CCamera& start, const CCamera& end, double duration);
  // The path of the copy is a straight copy of this one's.
  CCameraTransition(const CCameraTransition& other);
  CCameraTransition& operator=(const CCameraTransition&) = delete;
  ~CCameraTransition() override;

  // Counts the frames on the first call from the view's average frame time;
  // false once the last frame was shown.
  bool NextFrame(IDesignView* view) override;
  void Stop() override { FrameIndex = FrameTotal; }
  void Pause(bool /*paused*/) override {}
  void Release() override { delete this; }

  CCamera StartCamera;
  CCamera EndCamera;
  double Duration = 0.0;  // seconds
  int32_t FrameTotal = 0;  // 0: not yet counted
  int32_t FrameIndex = 0;
  CCameraPath* Path = nullptr;  // owned
};
