// The view's animation slot, the slideshow, the autopan and the depth probe,
// on the recording renderer: scenes are cuts (or scripted transitions) so
// that every step is deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "viewer/view/autopan_animation.h"
#include "viewer/view/depth_probe.h"
#include "viewer/view/design_view.h"
#include "viewer/view/slideshow.h"
#include "common/utils/notification_center.h"
#include "viewer/view/tests/support/RecordingRenderer.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::testing::RecordingDesignView;
using mirova::utils::mirova_ustring;

// What happened to the fakes, kept past their release.
struct AnimationLog {
  int frames = 0;
  int stops = 0;
  int releases = 0;
  std::vector<bool> pauses;
};

class FakeAnimation : public IAnimation {
 public:
  FakeAnimation(AnimationLog& log, int framesToRun = 1000) : log_(log), framesToRun_(framesToRun) {}
  bool NextFrame(IDesignView* /*view*/) override {
    ++log_.frames;
    return ++frames_ < framesToRun_;
  }
  void Stop() override { ++log_.stops; }
  void Pause(bool paused) override { log_.pauses.push_back(paused); }
  void Release() override {
    ++log_.releases;
    delete this;
  }

 private:
  AnimationLog& log_;
  int framesToRun_;
  int frames_ = 0;
};

// A scene whose transition is a fake of the test's.
class ScriptedScene : public CViewPage {
 public:
  ScriptedScene(const char* name, AnimationLog* transitionLog)
      : CViewPage(mirova_ustring(name), {}, PAGE_USE_CAMERA), log_(transitionLog) {}
  IAnimation* CreateTransition(IDesignView* /*view*/, CVellomarPage* /*from*/) override {
    return log_ != nullptr ? new FakeAnimation(*log_, 3) : nullptr;
  }

 private:
  AnimationLog* log_;
};

// The animation notices, copied when posted.
class AnimationNotices : public mirova::IObserver {
 public:
  AnimationNotices() { CNotificationCenter::GetInstance().AddObserver("Animation Notification", this); }
  ~AnimationNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* /*name*/, void* payload) override {
    notices.push_back(*static_cast<AnimationNotice*>(payload));
  }
  std::vector<int> States() const {
    std::vector<int> states;
    for (const AnimationNotice& notice : notices) states.push_back(notice.state);
    return states;
  }
  std::vector<AnimationNotice> notices;
};

class DesignViewAnimationTest : public ::testing::Test {
 protected:
  DesignViewAnimationTest() {
    view.renderer.definition.SetViewportSize(400, 300);
    view.renderer.definition.SetCamera(CCamera(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)));
    view.SetModel(&model);
    savedLoop = CSlideshowOptions::GetLoopSlideshow();
    savedSlide = CSlideshowOptions::GetSlideTime();
    savedShow = CPageOptions::GetShowTransition();
    CPageOptions::SetShowTransition(false);
  }
  ~DesignViewAnimationTest() override {
    view.SetAnimation(nullptr);
    view.SetModel(nullptr);
    CSlideshowOptions::SetLoopSlideshow(savedLoop);
    CSlideshowOptions::SetSlideTime(savedSlide);
    CPageOptions::SetShowTransition(savedShow);
  }
  // A cut scene looking from the eye at the origin, with its own delay.
  CViewPage* AddScene(const char* name, double delay, AnimationLog* transition = nullptr) {
    auto* scene = new ScriptedScene(name, transition);
    const double x = 10.0 * (model.GetPageList()->Count() + 1);
    scene->GetCamera() = CCamera(CPoint3d(x, -5, 2), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    scene->SetDelayTime(delay);
    model.GetPageList()->InsertPage(scene);
    return scene;
  }
  const CCamera& Camera() { return view.renderer.definition.GetCamera(); }

  // The scenes' transitions write here: it outlives the animation the
  // destructor stops.
  AnimationLog transitionLog;
  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  RecordingDesignView view;
  bool savedLoop = true;
  double savedSlide = 1.0;
  bool savedShow = true;
};

TEST_F(DesignViewAnimationTest, TheSlotPostsStartAndStopAndReleasesTheOldAnimationOnce) {
  AnimationNotices notices;
  view.SetAnimation(nullptr);
  EXPECT_TRUE(notices.notices.empty());
  AnimationLog first, second;
  auto* a = new FakeAnimation(first);
  view.SetAnimation(a);
  view.SetAnimation(a);
  EXPECT_EQ(notices.States(), (std::vector<int>{0}));
  view.SetAnimation(new FakeAnimation(second));
  EXPECT_EQ(notices.States(), (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(first.stops, 1);
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(view.animationTimerStops, 1);
  EXPECT_EQ(notices.notices[1].view, &view);
  EXPECT_EQ(notices.notices[1].animation, a);
  view.StopAnimationIfAny();
  EXPECT_EQ(second.releases, 1);
  EXPECT_EQ(view.GetAnimation(), nullptr);
  view.StopAnimationIfAny();
  EXPECT_EQ(notices.States(), (std::vector<int>{0, 2, 0, 2}));
}

// A scene's own transition asks the view for each frame: without that the
// first frame is never drawn and the transition never steps.
TEST_F(DesignViewAnimationTest, ASceneTransitionAsksTheViewToDrawItsNextFrame) {
  CPageOptions::SetShowTransition(true);
  auto* scene = new CViewPage(u"Turned", {}, PAGE_USE_CAMERA);
  scene->GetCamera() = CCamera(CPoint3d(10, -5, 2), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  scene->SetTransitionTime(2.0);
  model.GetPageList()->InsertPage(scene);
  const int before = view.invalidations;
  view.ActivateScene(scene);
  ASSERT_NE(view.GetAnimation(), nullptr);
  EXPECT_GT(view.invalidations, before);
}

TEST_F(DesignViewAnimationTest, PausedAnimationsIgnoreTicksAndResumeWithOneStep) {
  AnimationLog log;
  view.SetAnimation(new FakeAnimation(log, 3));
  AnimationNotices notices;
  view.PauseAnimationNow();
  EXPECT_EQ(log.pauses, (std::vector<bool>{true}));
  EXPECT_EQ(view.animationTimerStops, 1);
  view.StepAnimation();
  EXPECT_EQ(log.frames, 0);
  EXPECT_TRUE(notices.notices.empty());
  view.ResumeAnimation();
  EXPECT_EQ(log.frames, 1);
  EXPECT_EQ(log.pauses, (std::vector<bool>{true, false}));
  view.ResumeAnimation();  // not paused: nothing
  EXPECT_EQ(log.frames, 1);
  view.StepAnimation();
  view.StepAnimation();  // the third frame answers false and ends it
  EXPECT_EQ(notices.States(), (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(view.GetAnimation(), nullptr);
  EXPECT_EQ(log.releases, 1);
}

TEST_F(DesignViewAnimationTest, TheSlideshowCutsThroughTheScenesWithTheirDelays) {
  CViewPage* a = AddScene("A", 2.0);
  CViewPage* b = AddScene("B", -1.0);
  CViewPage* c = AddScene("C", -1.0);
  CSlideshowOptions::SetSlideTime(3.0);
  struct Case {
    bool loop;
    double slideTime;
    // After each step: the scene shown and the delay before the next.
    std::vector<std::pair<CViewPage*, double>> steps;
    bool endsAfterLast;
  };
  const Case cases[] = {
      {true, 3.0, {{a, 2.0}, {b, 3.0}, {c, 3.0}, {a, 2.0}}, false},
      {false, 3.0, {{a, 2.0}, {b, 3.0}}, true},
      // Neither the scene nor the options give a delay: a cut waits the
      // transition time.
      {false, -1.0, {{a, 2.0}, {b, CPageOptions::GetTransitionTime()}}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.loop);
    CSlideshowOptions::SetLoopSlideshow(k.loop);
    CSlideshowOptions::SetSlideTime(k.slideTime);
    model.GetPageList()->SetSelectedPage(nullptr);
    CSlideshow* show = view.StartSlideshow(true);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(model.GetPageList()->GetSelectedPage(), a);
    for (size_t step = 0; step < k.steps.size(); ++step) {
      if (step > 0) view.StepAnimation();
      EXPECT_TRUE(Camera().Eye.IsEqual(k.steps[step].first->GetCamera().Eye, 1e-9)) << step;
      EXPECT_EQ(model.GetPageList()->GetSelectedPage(), k.steps[step].first);
      EXPECT_DOUBLE_EQ(view.GetAnimationInterval(), k.steps[step].second) << step;
    }
    if (k.endsAfterLast) {
      view.StepAnimation();
      EXPECT_EQ(view.GetAnimation(), nullptr);
    }
    view.StopAnimationIfAny();
  }
}

TEST_F(DesignViewAnimationTest, TheSlideshowStepsATransitionAtFullPaceAndForwardsPauses) {
  AddScene("A", 5.0, &transitionLog);
  AddScene("B", 5.0, &transitionLog);
  CSlideshow* show = view.StartSlideshow(true);
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(transitionLog.frames, 1);
  view.PauseAnimation(true);
  view.PauseAnimation(false);
  EXPECT_EQ(transitionLog.pauses, (std::vector<bool>{true, false}));
  // While a transition runs the command toggles the slideshow off.
  EXPECT_EQ(view.StartSlideshow(true), nullptr);
  EXPECT_EQ(view.GetAnimation(), nullptr);
  EXPECT_EQ(transitionLog.releases, 1);

  // The delay after a transition applies to the step that starts the next
  // scene; that scene's transition runs without it.
  show = view.StartSlideshow(true);
  view.StepAnimation();
  view.StepAnimation();  // the transition ends: on to B after A's delay
  EXPECT_DOUBLE_EQ(view.GetAnimationInterval(), 5.0);
  view.StepAnimation();  // B starts
  EXPECT_EQ(show->GetCurrentScene()->GetName(), mirova_ustring("B"));
  EXPECT_DOUBLE_EQ(view.GetAnimationInterval(), 0.0);
}

TEST_F(DesignViewAnimationTest, WithoutAnimatedScenesThereIsNoSlideshowButTheGivenSceneStillPlays) {
  EXPECT_EQ(view.StartSlideshow(true), nullptr);
  CViewPage* a = AddScene("A", 1.0);
  CViewPage* b = AddScene("B", 1.0);
  a->SetShowInSlideshow(false);
  b->SetShowInSlideshow(false);
  EXPECT_EQ(view.CountAnimatedScenes(), 0);
  EXPECT_EQ(view.StartSlideshow(true), nullptr);
  CSlideshow own(b, &view);
  EXPECT_EQ(own.GetCurrentScene(), b);
  b->SetShowInSlideshow(true);
  CSlideshow from(a, &view);
  EXPECT_EQ(from.GetCurrentScene(), b);
}

TEST_F(DesignViewAnimationTest, AutopanStartsAtTheEdgesKeepsItsDirectionAndStops) {
  const CPoint3d eye = Camera().Eye;
  EXPECT_TRUE(view.UpdateAutopan(0, 1));
  ASSERT_TRUE(view.IsAutopanning());
  auto* autopan = static_cast<CAutopanAnimation*>(view.GetAnimation());
  EXPECT_EQ(autopan->GetDx(), -1.0);
  EXPECT_EQ(autopan->GetDy(), 1.0);
  // Nothing drawn: the anchor is the target. The first frame moved the
  // camera left and up by a 32nd of the viewport (no frame timed yet).
  EXPECT_TRUE(autopan->GetAnchor().IsEqual(CPoint3d(0, 0, 0), 1e-12));
  const double pixel = autopan->GetPixelLength();
  EXPECT_NEAR(Camera().Eye.x, eye.x - 400.0 / 32.0 * pixel, 1e-9);
  EXPECT_NEAR(Camera().Eye.z, eye.z + 300.0 / 32.0 * pixel, 1e-9);
  // Another edge keeps the running one.
  EXPECT_TRUE(view.UpdateAutopan(399, 299));
  EXPECT_EQ(view.GetAnimation(), autopan);
  EXPECT_EQ(autopan->GetDx(), -1.0);
  EXPECT_FALSE(view.UpdateAutopan(200, 150));
  EXPECT_FALSE(view.IsAutopanning());
  EXPECT_EQ(view.GetAnimation(), nullptr);

  view.UpdateAutopan(200, 299);
  ASSERT_TRUE(view.IsAutopanning());
  view.SwapAutopanEnabled(false);
  EXPECT_FALSE(view.UpdateAutopan(200, 299));
  EXPECT_FALSE(view.IsAutopanning());
  view.SwapAutopanEnabled(true);
}

TEST_F(DesignViewAnimationTest, AutopanStepsDoNotFollowTheFrameRate) {
  struct Case {
    double frameTime;
    double steps;
  };
  for (const Case& c : {Case{0.05, 32}, Case{0.0625, 32}, Case{0.25, 8}, Case{0.5, 4}, Case{1.0, 4}}) {
    EXPECT_DOUBLE_EQ(CAutopanAnimation::StepsFor(c.frameTime), c.steps) << c.frameTime;
    // Between the two limits a second of autopan travels half the viewport.
    if (c.frameTime >= 0.0625 && c.frameTime <= 0.5) {
      EXPECT_DOUBLE_EQ(1.0 / CAutopanAnimation::StepsFor(c.frameTime) / c.frameTime, 0.5) << c.frameTime;
    }
  }
}

TEST_F(DesignViewAnimationTest, TheDepthProbeReadsTheFrontBufferAndGrowsUntilItFindsSomething) {
  // A drawn patch covering window x 300..339 and y 20..49 (rows 250..279 from
  // the bottom), nearer towards its left.
  view.renderer.helper.depthAt = [](int x, int y) -> float {
    if (x >= 300 && x < 340 && y >= 250 && y < 280) return 0.4f + 0.001f * (x - 300);
    return 1.0f;
  };
  DepthProbe probe(&view);
  probe.ProbeRect(290, 10, 310, 30);
  // Columns 300..309 of rows 270..289 bottom-up, of which rows 270..279.
  EXPECT_EQ(probe.GetCoveredCount(), 10 * 10);
  int x = 0, y = 0;
  EXPECT_NEAR(probe.GetNearest(x, y), 0.4, 1e-6);
  EXPECT_EQ(x, 300);
  const auto& calls = view.renderer.helper.calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "ReadPixels");
  EXPECT_EQ(calls.back().args[0], 0x0404);

  probe.ProbeAround(20, 280);
  EXPECT_EQ(probe.GetCoveredCount(), 40 * 30);
  EXPECT_NEAR(probe.GetAverageDepth(), 0.4 + 0.001 * 19.5, 1e-6);
  EXPECT_NEAR(probe.GetFarthest(), 0.439, 1e-6);

  view.renderer.helper.depthAt = [](int, int) { return 1.0f; };
  probe.ProbeAround(200, 150);
  EXPECT_EQ(probe.GetCoveredCount(), 0);
  EXPECT_EQ(probe.GetAverageDepth(), 0.5);
}

}  // namespace
