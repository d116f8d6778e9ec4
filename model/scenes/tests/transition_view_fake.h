// A view for the scene-change animations: scripted frame times, the cameras
// and redraw requests it receives, a test clock for the stopwatches, and a
// recorder of notices by name.
#pragma once

#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/design_view.h"
#include "model/core/tests/TestView.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_transition.h"
#include "model/scenes/view_definition.h"

namespace transitiontest {

// Looks along +y at the model from below its middle, z up.
class TransitionView : public testentities::TestView {
 public:
  explicit TransitionView(CVellomarModel* model = nullptr)
      : definition({0, -50, 10}, {0, 0, 10}, {0, 0, 1}), model_(model) {
    viewDefinition = &definition;
  }
  TransitionView(const TransitionView&) = delete;
  TransitionView& operator=(const TransitionView&) = delete;
  CVellomarModel* GetModel() override { return model_; }
  CRenderingOptions* GetRenderingOptions() override {
    return model_ != nullptr ? model_->GetRenderingOptions() : nullptr;
  }
  void SetCamera(const CCamera& camera, double animationTime) override {
    cameras.push_back(camera);
    animationTimes.push_back(animationTime);
    definition.SetCamera(camera);
  }
  double GetAverageFrameTime() override { return averageFrameTime; }
  double GetLastFrameTime() override { return lastFrameTime; }
  void ScheduleRedraw(double seconds) override { redraws.push_back(seconds); }

  CViewDefinition definition;
  double averageFrameTime = 0.0;
  double lastFrameTime = 0.0;
  std::vector<CCamera> cameras;
  std::vector<double> animationTimes;
  std::vector<double> redraws;

 private:
  CVellomarModel* model_;
};

// The stopwatches read `now` while it lives.
class TestClock {
 public:
  TestClock() {
    now = 1000.0;
    SetTransitionClock([] { return now; });
  }
  ~TestClock() { SetTransitionClock(nullptr); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  void Advance(double seconds) { now += seconds; }

  static inline double now = 0.0;
};

// Payloads of the notices of one name, in order.
class NoticeRecorder : public mirova::IObserver {
 public:
  explicit NoticeRecorder(const char* name) { CNotificationCenter::GetInstance().AddObserver(name, this); }
  ~NoticeRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  NoticeRecorder(const NoticeRecorder&) = delete;
  NoticeRecorder& operator=(const NoticeRecorder&) = delete;
  void OnNotification(const char*, void* data) override { payloads.push_back(data); }
  std::vector<void*> payloads;
};

}  // namespace transitiontest
