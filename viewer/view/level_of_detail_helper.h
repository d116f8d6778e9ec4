// Frame timing and the detail level of a view: while frames take longer than
// the budget, display features are removed one by one (the costly ones
// first); once frames are fast again they come back in the opposite order.
#pragma once

#include <cstdint>
#include <vector>

class CRenderingOptions;
class CShadowInfo;
class IModelView;

// Measures intervals on the performance counter of the user-interface
// thread's timer service.
class FrameStopwatch {
 public:
  void Start();
  // Seconds since Start.
  double Elapsed() const;

 private:
  int64_t start_ = 0;
};

class LevelOfDetailHelper {
 public:
  // The detail mask: 511 is everything.
  static constexpr int kFullDetail = 511;
  static constexpr int kMaxReduction = 10;

  // Initialised at once.
  explicit LevelOfDetailHelper(IModelView* view);

  // Everything back to full detail with no history; the budget is read
  // again and the stopwatch replaced.
  void Init();
  // The same, keeping the budget and the stopwatch.
  void Reset();
  // Decides the level (Adjust) and starts timing, unless timing already.
  void BeginFrame();
  // Records the frame, unless the timing is to be skipped.
  void EndFrame();
  // Pushes the flags together with the current top; answers what was pushed.
  int PushFlags(int flags);
  // The top, 0 when empty.
  int PopFlags();

  int GetFrameFlags() const { return frameFlags_; }
  bool IsFullDetail() const { return frameFlags_ == kFullDetail; }
  bool IsMinimal() const { return frameFlags_ == 1; }
  // The extra reduction, while only the base drawing is left.
  int GetReduction() const { return frameFlags_ == 1 ? reduction_ : 0; }
  void SkipNextTiming() { skipNextTiming_ = true; }
  double GetLastFrameTime() const { return lastFrameTime_; }
  int GetLevel() const { return level_; }
  bool IsRestoreBlocked() const { return blockRestore_; }
  double GetMaxDrawTime() const { return maxDrawTime_; }

  // The level decision from the last two recorded frames.
  void Adjust();
  // Removes features from the level until one in use is gone.
  void Degrade();
  // Adds features back until one in use is back.
  void Restore();

  // The detail bits whose features the options and shadow settings use;
  // base drawing (1) and bit 4 always.
  static int GetFeaturesInUse(const CRenderingOptions* options, const CShadowInfo* shadows);

 private:
  int FeaturesInUse() const;
  bool OperationOpen() const;

  IModelView* view_;
  double maxDrawTime_;
  int level_ = kFullDetail;
  int previousLevel_ = kFullDetail;
  int frameFlags_ = kFullDetail;
  bool levelChanged_ = false;
  int reduction_ = 0;
  std::vector<int> flagStack_;
  FrameStopwatch stopwatch_;
  bool timing_ = false;
  double lastFrameTime_ = -1.0;
  double lastTime_ = -1.0;
  double previousTime_ = -1.0;
  bool blockRestore_ = false;
  bool skipNextTiming_ = true;
};
