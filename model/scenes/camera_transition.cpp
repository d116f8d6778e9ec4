/*
 * Plays a camera move as a counted run of frames, driven by the view's redraws. The constructor
 * has the start camera build the path, which the destructor deletes. NextFrame fixes the frame
 * count once, then moves the view one step per call and schedules the following redraw.
 */
#include "model/scenes/camera_transition.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/scenes/camera_path.h"

CCameraTransition::CCameraTransition(const CCamera& start, const CCamera& end, double duration)
    : StartCamera(start), EndCamera(end), Duration(duration), Path(start.CreatePathTo(end)) {}

CCameraTransition::CCameraTransition(const CCameraTransition& other)
    : StartCamera(other.StartCamera),
      EndCamera(other.EndCamera),
      Duration(other.Duration),
      FrameTotal(other.FrameTotal),
      FrameIndex(other.FrameIndex),
      Path(other.Path != nullptr ? new CCameraPath(*other.Path) : nullptr) {}

CCameraTransition::~CCameraTransition() { delete Path; }

bool CCameraTransition::NextFrame(IDesignView* view) {
  if (view == nullptr) return false;
  if (FrameTotal == 0) {
    // A duration of 2 with an average of 0.05 divides by 0.0625 instead and gives 32 frames.
    const double frames = Duration / std::max(kMinFrameTime, view->GetAverageFrameTime());
    // A NaN or huge duration must not overflow the count.
    const double capped = std::isfinite(frames) ? std::min(frames, double(std::numeric_limits<int32_t>::max())) : 1.0;
    FrameTotal = std::max<int32_t>(1, static_cast<int32_t>(capped));
  }
  if (FrameIndex >= FrameTotal) return false;
  ++FrameIndex;
  // The last frame bypasses the path, whose cameras keep a previous target distance, so the end
  // camera arrives unchanged.
  if (FrameIndex == FrameTotal || Path == nullptr) {
    view->SetCamera(EndCamera, 0.0);
  } else {
    CCamera camera;
    Path->GetCamera(static_cast<double>(FrameIndex) / FrameTotal, camera);
    view->SetCamera(camera, 0.0);
  }
  const double last = view->GetLastFrameTime();
  // Waits out the rest of a short frame: 0.02 seconds leaves 0.0425. The first step asks for no
  // delay.
  view->ScheduleRedraw(FrameIndex > 1 && last < kMinFrameTime ? kMinFrameTime - last : 0.0);
  return true;
}
