// The animation of a scene change: the camera along a path, the shadow time
// of day and date, the active section planes, the colours, fog and photo
// opacities, and the watermarks move from the view's state to the scene's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/design_view.h"
#include "model/scenes/camera.h"
#include "model/scenes/local_time.h"
#include "model/scenes/shadow_info.h"

class CCameraPath;
class CRenderingOptions;
class CSectionPlaneTransition;
class CViewPage;
class CWatermarkTransition;

// Posted with a PageFrameNotice for every frame: progress 0 at the first
// frame, 1 at the end.
inline constexpr const char* kPageFrameNotification = "PageFrameNotification";
struct PageFrameNotice {
  CViewPage* from = nullptr;
  CViewPage* to = nullptr;
  double progress = 0.0;
};
void PostPageFrameNotification(CViewPage* from, CViewPage* to, double progress);

// Seconds from any fixed start. The transitions' stopwatches read the steady
// clock unless a test installs its own; null restores the steady clock.
using TransitionClock = double (*)();
void SetTransitionClock(TransitionClock clock);

// Elapsed seconds since it was made or restarted.
class CStopwatch {
 public:
  CStopwatch() { Restart(); }
  void Restart();
  double GetSeconds() const;

 private:
  double start_ = 0.0;
};

// Mixes the colours and numbers of two rendering-settings copies into a
// target through its setters, so a model's own settings announce each change.
class CRenderingOptionsTransition {
 public:
  // The copies are made and, by the destructor, deleted outside the undo log.
  CRenderingOptionsTransition(const CRenderingOptions& start, const CRenderingOptions& end);
  ~CRenderingOptionsTransition();
  CRenderingOptionsTransition(const CRenderingOptionsTransition&) = delete;
  CRenderingOptionsTransition& operator=(const CRenderingOptionsTransition&) = delete;

  // end × x + start × (1 − x); settings that only one side draws are left alone.
  void Apply(double x, CRenderingOptions& target) const;

  const CRenderingOptions& GetStart() const { return *start_; }
  const CRenderingOptions& GetEnd() const { return *end_; }

 private:
  CRenderingOptions* start_;
  CRenderingOptions* end_;
};

class CPageTransition : public IAnimation {
 public:
  // Shortest time a frame is expected to take, in seconds.
  static constexpr double kMinFrameTime = 0.04;

  // Made before the scene is activated: the view and the model still show
  // the state being left.
  CPageTransition(IDesignView* view, CViewPage* from, CViewPage* to, double duration);
  ~CPageTransition() override;
  CPageTransition(const CPageTransition&) = delete;
  CPageTransition& operator=(const CPageTransition&) = delete;

  // False once finished; the frame that completes still answers true.
  bool NextFrame(IDesignView* view) override;
  // Puts the section planes and the watermarks into their final state; once.
  void Stop() override;
  void Pause(bool on) override;
  void Release() override { delete this; }

  // The frames the whole transition takes, rounded half up.
  int32_t GetFrameCount(IDesignView* view) const;
  // A positive rate counts frames instead of measuring time; 0 goes back to
  // time-driven frames.
  void SetFramesPerSecond(double framesPerSecond, bool redrawAtOnce) {
    FramesPerSecond = framesPerSecond;
    RedrawAtOnce = redrawAtOnce;
  }

  // Once, at the first frame: the shadow move is worked out and the clock
  // starts.
  void Start(IDesignView* view);
  // The state at progress x (0 ≤ x < 1).
  void Step(IDesignView* view, double x);
  // The scene's state, then Stop.
  void Complete(IDesignView* view);

  CViewPage* FromPage = nullptr;
  CViewPage* ToPage = nullptr;
  bool Started = false;
  CShadowInfo StartShadow;
  CShadowInfo EndShadow;
  bool AnimateCamera = false;
  bool AnimateShadows = false;
  double Duration = 0.0;  // seconds
  CStopwatch Clock;
  CStopwatch PauseClock;
  double PausedTime = 0.0;
  bool IsPaused = false;
  int32_t FrameCount = 0;
  bool Finished = false;
  double Progress = 0.0;
  CCameraPath* CameraPath = nullptr;  // owned
  CCamera EndCamera;
  CLocalTime ShadowStartTime;
  int32_t ShadowSeconds = 0;
  int32_t ShadowDays = 0;
  std::vector<std::unique_ptr<CSectionPlaneTransition>> SectionTransitions;
  double FramesPerSecond = 0.0;
  bool RedrawAtOnce = true;
  std::unique_ptr<CRenderingOptionsTransition> OptionsTransition;
  std::unique_ptr<CWatermarkTransition> WatermarkTransition;
};
