// The scene-change animation: its timing in both modes, the shadow move, the
// colour mixing, and a whole scene change from one state to another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "model/components/construction_point.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/page_transition.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/tests/rendering_options_support.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/tests/transition_view_fake.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane.h"
#include "model/styles/section_plane_transition.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/styles/tests/watermark_test_support.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::utils::CColor;
using testentities::TestModel;
using transitiontest::TestClock;
using transitiontest::TransitionView;

// The progress of every "PageFrameNotification", and the scenes named.
class FrameRecorder : public mirova::IObserver {
 public:
  // Records from its creation on, so the tests make it before the first frame; otherwise the
  // notice with progress 0 would be lost.
  FrameRecorder() { CNotificationCenter::GetInstance().AddObserver(kPageFrameNotification, this); }
  ~FrameRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    const auto* notice = static_cast<const PageFrameNotice*>(data);
    // The three vectors grow together, so one index names the same notice in each.
    progress.push_back(notice->progress);
    from.push_back(notice->from);
    to.push_back(notice->to);
  }
  std::vector<double> progress;
  std::vector<CViewPage*> from;
  std::vector<CViewPage*> to;
};

// Runs the transition, the clock moving by `frameTime` per frame; a pause of
// `pauseSeconds` after `pauseAfter` frames. Answers the frames that answered true.
int RunFrames(CPageTransition& transition, TransitionView& view, TestClock& clock, double frameTime, int pauseAfter = -1,
        double pauseSeconds = 0.0) {
  // Average and last frame time get the same value, so the pace is steady from the first frame on.
  view.averageFrameTime = frameTime;
  view.lastFrameTime = frameTime;
  int frames = 0;
  while (transition.NextFrame(&view)) {
    // Ends the loop should the transition never answer false; the count is then 10001 and no
    // longer matches what the caller expects.
    if (++frames > 10000) break;
    // The clock moves after the frame, so frame n begins at (n - 1) * frameTime, leaving pauses
    // aside.
    clock.Advance(frameTime);
    // The count is at least 1 here, so the default of -1 never pauses. The clock advances between
    // the two Pause calls, which makes those seconds part of the pause and not of the transition.
    if (frames == pauseAfter) {
      transition.Pause(true);
      clock.Advance(pauseSeconds);
      transition.Pause(false);
    }
  }
  return frames;
}

CViewPage CameraScene() {
  // Only the camera is in use, so a transition to this scene has nothing else to move.
  CViewPage scene(u"S", u"", PAGE_USE_CAMERA);
  scene.GetCamera() = CCamera(CPoint3d(40, 0, 5), CPoint3d(0, 0, 5), {0, 0, 1});
  return scene;
}

TEST(PageTransitionTest, TimeDrivenFramesSpreadWhatRemainsOverTheTimeLeft) {
  struct Case {
    const char* what;
    double duration, frameTime;
    int frames;
    int pauseAfter;
  };
  // Frame 15 of the steady case begins at 1.4 s with 0.1 s left, which is one frame, so it
  // completes. With 0.01 s frames counted as 0.04 s, frame 97 begins at 0.96 s with 0.04 s left,
  // again one counted frame. The steady case has to stand before the paused one, which is compared
  // with it.
  const Case cases[] = {
      {"steady 0.1 s frames", 1.5, 0.1, 15, -1},
      {"a five-second pause halfway", 1.5, 0.1, 15, 7},
      {"shorter than one frame", 0.03, 0.1, 1, -1},
      {"fast frames count as 0.04 s", 1.0, 0.01, 97, -1},
  };
  std::vector<double> unpaused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock;
    TransitionView view;
    CViewPage scene = CameraScene();
    CPageTransition transition(&view, nullptr, &scene, c.duration);
    // Set here because GetFrameCount is asked before RunFrames sets it. The count is an estimate:
    // 1.0 / 0.04 gives 25 although 97 frames run, and 0.03 / 0.1 rounds to 0 although one does.
    view.averageFrameTime = c.frameTime;
    EXPECT_EQ(transition.GetFrameCount(&view), static_cast<int>(std::floor(c.duration / std::max(0.04, c.frameTime) + 0.5)));
    FrameRecorder frames;
    EXPECT_EQ(RunFrames(transition, view, clock, c.frameTime, c.pauseAfter, 5.0), c.frames);
    // The loop already ended on a false. Asking again must not restart the transition or add a
    // notice, which the size check below would show.
    EXPECT_FALSE(transition.NextFrame(&view));
    EXPECT_TRUE(transition.Finished);
    // 0 at the start, then rising, 1 only from the completing frame.
    ASSERT_EQ(frames.progress.size(), static_cast<size_t>(c.frames) + 1);
    EXPECT_EQ(frames.progress.front(), 0.0);
    EXPECT_EQ(frames.progress.back(), 1.0);
    // The last entry is left out, as it has to be 1. With a single frame there are just the
    // notices 0 and 1, and the loop has nothing to compare.
    for (size_t i = 1; i + 1 < frames.progress.size(); ++i) {
      EXPECT_GT(frames.progress[i], frames.progress[i - 1]);
      EXPECT_LT(frames.progress[i], 1.0);
    }
    // The completing frame reports 1 in its notice, but Progress itself stays below 1. Finished is
    // what tells that the end was reached.
    EXPECT_LT(transition.Progress, 1.0);
    // Kept from the steady case for the paused one; the duration tells it from the other cases
    // without a pause.
    if (c.pauseAfter < 0 && c.duration == 1.5) unpaused = frames.progress;
    if (c.pauseAfter > 0) {
      // The pause left what remained as it was.
      ASSERT_EQ(frames.progress.size(), unpaused.size());
      for (size_t i = 0; i < unpaused.size(); ++i) EXPECT_NEAR(frames.progress[i], unpaused[i], 1e-12) << i;
    }
    // Every frame moved the camera, the last one onto the scene's.
    ASSERT_EQ(view.cameras.size(), static_cast<size_t>(c.frames));
    // The last frame has to hand over the scene's own eye point, whatever rounding the steps
    // before it collected.
    EXPECT_EQ(view.cameras.back().Eye, scene.GetCamera().Eye);
    for (double t : view.animationTimes) EXPECT_EQ(t, 0.0);
    // The first frame is asked for at once; later ones wait out the 0.04 s
    // minimum less the time the last frame took.
    ASSERT_EQ(view.redraws.size(), static_cast<size_t>(c.frames));
    EXPECT_EQ(view.redraws.front(), 0.0);
    // With 0.01 s frames the wait is 0.03 s. Frames of 0.1 s are longer than the minimum, and the
    // difference of -0.06 s is cut to 0.
    for (size_t i = 1; i < view.redraws.size(); ++i)
      EXPECT_NEAR(view.redraws[i], std::max(0.0, 0.04 - c.frameTime), 1e-12);
  }
}

TEST(PageTransitionTest, FrameCountedTransitionsTakeRateTimesDurationFrames) {
  TestClock clock;
  TransitionView view;
  CViewPage scene = CameraScene();
  CPageTransition transition(&view, nullptr, &scene, 1.0);
  // Counted by rate, the transition takes 10 * 1.0 = 10 frames. The clock moves 0.5 s per frame
  // below, 5 s in all, to show that elapsed time has no say in this mode.
  transition.SetFramesPerSecond(10.0, true);
  EXPECT_EQ(transition.GetFrameCount(&view), 10);
  FrameRecorder frames;
  EXPECT_EQ(RunFrames(transition, view, clock, 0.5), 10);
  ASSERT_EQ(frames.progress.size(), 11u);
  // Eleven notices for ten frames: the 0 at the start, then equal steps of 0.1 up to 1.
  for (size_t i = 0; i < frames.progress.size(); ++i) EXPECT_NEAR(frames.progress[i], i / 10.0, 1e-12) << i;
  // Each of the ten frames asks for a redraw without delay, the completing one included.
  EXPECT_EQ(view.redraws, std::vector<double>(10, 0.0));

  // Without redrawing at once the view keeps its own pace.
  TransitionView quiet;
  CPageTransition paced(&quiet, nullptr, &scene, 0.01);
  // 10 * 0.01 is a tenth of a frame, yet one frame still runs.
  paced.SetFramesPerSecond(10.0, false);
  EXPECT_EQ(RunFrames(paced, quiet, clock, 0.5), 1);  // less than one frame: done at once
  EXPECT_TRUE(quiet.redraws.empty());
}

TEST(PageTransitionTest, ShadowTimeTakesTheShortWayAcrossMidnight) {
  struct Case {
    const char* what;
    CLocalTime start, end;
    int32_t seconds, days;
  };
  // The move is split into seconds and whole days. From 23:00 to 01:00 the time of day changes by
  // -79200 s and the date by one day; the short way adds 86400 s and takes the day off, leaving
  // 7200 and 0. Noon to 18:00 is 21600 s, short enough to stay as it is beside the -2 days.
  const Case cases[] = {
      {"23:00 to 01:00 the next day", CLocalTime(2026, 6, 10, 23, 0, 0), CLocalTime(2026, 6, 11, 1, 0, 0), 7200, 0},
      {"01:00 to 23:00 the day before", CLocalTime(2026, 6, 10, 1, 0, 0), CLocalTime(2026, 6, 9, 23, 0, 0), -7200, 0},
      {"10:00 on 1 March to 10:00 on 3 March", CLocalTime(2026, 3, 1, 10, 0, 0), CLocalTime(2026, 3, 3, 10, 0, 0),
       0, 2},
      {"noon to 18:00 two days back", CLocalTime(2026, 3, 3, 12, 0, 0), CLocalTime(2026, 3, 1, 18, 0, 0), 21600,
       -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock;
    TestModel m;
    CShadowInfo& shadows = *m.model.GetShadowInfo();
    TransitionView view(&m.model);
    CViewPage scene(u"S", u"", PAGE_USE_SHADOWINFO);
    scene.SetModel(&m.model);
    // The scene has to remember the end time, so the model is set to it, the scene takes it over,
    // and only then does the model go back to the start time.
    shadows.SetShadowTime(c.end);
    scene.UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_SHADOWINFO, false);
    shadows.SetShadowTime(c.start);
    // Made before the scene is activated: Activate sets the end time at once, and the start time
    // could then no longer be read from the model. Start puts the model back to the start time.
    CPageTransition transition(&view, nullptr, &scene, 1.0);
    ASSERT_TRUE(transition.AnimateShadows);
    scene.Activate(&view);
    EXPECT_EQ(shadows.GetShadowTime(), c.end);
    transition.Start(&view);
    EXPECT_EQ(transition.ShadowSeconds, c.seconds);
    EXPECT_EQ(transition.ShadowDays, c.days);
    EXPECT_EQ(shadows.GetShadowTime(), c.start);
    transition.Step(&view, 0.5);
    // For noon on 3 March, halfway is 3 hours on and 1 day back, 15:00 on 2 March. The day counts
    // in the table are even, so half of each is a whole number of days.
    EXPECT_EQ(shadows.GetShadowTime().GetSeconds(), c.start.GetSeconds() + c.seconds / 2 + (c.days / 2) * 86400);
    transition.Complete(&view);
    EXPECT_EQ(shadows.GetShadowTime().GetSeconds(),
              c.start.GetSeconds() + c.seconds + static_cast<int64_t>(c.days) * 86400);
  }
}

TEST(PageTransitionTest, SettingsMixOnlyWhatBothSidesDraw) {
  TestModel m;
  CRenderingOptions start;
  CRenderingOptions end;
  start.SetBackgroundColor(CColor(200, 0, 0, 255));
  end.SetBackgroundColor(CColor(0, 0, 100, 255));
  // The two section colours are set on one side each. The other side holds what a new object has,
  // so the checks read both sides through the getters.
  start.SetSectionDefaultCutColor(CColor(0, 255, 0, 255));
  end.SetSectionPlaneFillColor(CColor(10, 20, 30, 40));
  start.SetFogStartDist(10.0);
  end.SetFogStartDist(30.0);
  start.SetSkyColor(CColor(0, 0, 255, 255));
  end.SetSkyColor(CColor(255, 255, 255, 255));
  start.SetGroundTransparency(20);
  end.SetGroundTransparency(80);
  start.SetPhotomatchOverlayOpacity(0.2);
  end.SetPhotomatchOverlayOpacity(0.6);
  // The end does not draw the photo, so its opacity of 0 must not pull the target's value towards
  // it.
  end.SetPhotomatchDrawBackground(false);
  end.SetPhotomatchBackgroundOpacity(0.0);
  struct Case {
    const char* what;
    bool fogA, fogB, horizonA, horizonB, groundA, groundB;
  };
  // In the second and third rows the ground is drawn by the other side than fog and horizon, so
  // each of the three is tried with only the start and with only the end drawing it.
  const Case cases[] = {
      {"fog on both sides", true, true, true, true, true, true},
      {"fog only at the start", true, false, true, false, false, true},
      {"fog only at the end", false, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start.SetDisplayFog(c.fogA);
    end.SetDisplayFog(c.fogB);
    start.SetDrawHorizon(c.horizonA);
    end.SetDrawHorizon(c.horizonB);
    start.SetDrawGround(c.groundA);
    end.SetDrawGround(c.groundB);
    const CRenderingOptionsTransition mixer(start, end);
    CRenderingOptions& target = *m.model.GetRenderingOptions();
    // The rows share this target, so it goes back to defaults first. The copy serves the settings
    // that must stay as they were, and the recorder is made last so that it does not hear the
    // reset.
    target.SetDefaults();
    const CRenderingOptions before(target);
    renderingtest::ChangeRecorder posted;
    const auto has = [&posted](int32_t code) {
      return std::find(posted.codes.begin(), posted.codes.end(), code) != posted.codes.end();
    };
    mixer.Apply(0.5, target);

    // The end colour is passed first. At 0.5 swapping the two would change no more than rounding;
    // the step to 0.25 in MidwayEverythingIsPartWay tells the order apart.
    EXPECT_EQ(target.GetBackgroundColor(), CColor::Lerp(end.GetBackgroundColor(), start.GetBackgroundColor(), 0.5));
    EXPECT_EQ(target.GetSectionDefaultCutColor(),
              CColor::Lerp(end.GetSectionDefaultCutColor(), start.GetSectionDefaultCutColor(), 0.5));
    EXPECT_EQ(target.GetSectionPlaneFillColor(),
              CColor::Lerp(end.GetSectionPlaneFillColor(), start.GetSectionPlaneFillColor(), 0.5));
    EXPECT_TRUE(has(RenderingChange::kBackgroundColor));
    EXPECT_TRUE(has(RenderingChange::kSectionDefaultCutColor));

    const bool fog = c.fogA && c.fogB;
    // (10 + 30) / 2 = 20 when both sides draw fog. Otherwise the target keeps its distance and no
    // fog notice is posted.
    EXPECT_EQ(target.GetFogStartDist(), fog ? 20.0 : before.GetFogStartDist());
    EXPECT_EQ(has(RenderingChange::kFogDistance), fog);
    const bool horizon = c.horizonA && c.horizonB;
    EXPECT_EQ(target.GetSkyColor(), horizon ? CColor::Lerp(end.GetSkyColor(), start.GetSkyColor(), 0.5)
                                            : before.GetSkyColor());
    const bool ground = c.groundA && c.groundB;
    EXPECT_EQ(target.GetGroundTransparency(), ground ? 50 : before.GetGroundTransparency());
    // Both draw the overlay, only one the background photo.
    EXPECT_DOUBLE_EQ(target.GetPhotomatchOverlayOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(target.GetPhotomatchBackgroundOpacity(), before.GetPhotomatchBackgroundOpacity());

    // At 1 the end's colours are reached exactly.
    mixer.Apply(1.0, target);
    EXPECT_EQ(target.GetBackgroundColor(), end.GetBackgroundColor());
    EXPECT_EQ(target.GetSectionDefaultCutColor(), end.GetSectionDefaultCutColor());
  }
  // A scene's copy has no section-plane fill: the view keeps its own.
  const CRenderingOptions sceneCopy(end);
  ASSERT_EQ(sceneCopy.GetSectionPlaneFillColor().GetPacked(), 0u);
  // The target is also the starting side here. The packed 0 on the end side counts as no colour,
  // so even Apply(1.0) leaves the fill alone.
  const CRenderingOptionsTransition toScene(*m.model.GetRenderingOptions(), sceneCopy);
  const CColor fill = m.model.GetRenderingOptions()->GetSectionPlaneFillColor();
  toScene.Apply(1.0, *m.model.GetRenderingOptions());
  EXPECT_EQ(m.model.GetRenderingOptions()->GetSectionPlaneFillColor(), fill);
}

// A model leaving one state for a scene's: another camera, background,
// shadow time, active section plane and watermark.
struct SceneChange {
  // `view` takes the address of the model inside `m`, so `m` has to be declared before it.
  SceneChange() : view(&m.model) {
    m.root->AddEntity(new CConstructionPoint(CPoint3d(0, 0, 0)));
    m.root->AddEntity(new CConstructionPoint(CPoint3d(10, 10, 10)));
    leaving = AddPlane(CPlane3d(0, 0, 1, -5));
    arriving = AddPlane(CPlane3d(1, 0, 0, -3));
    CRenderingOptions& options = *m.model.GetRenderingOptions();

    scene = new CViewPage(u"Scene", u"", PAGE_USE_ALL);
    m.model.GetPageList()->InsertPage(scene);
    // From here the model is put into the arriving state, which UpdateFromModel copies into the
    // scene. The leaving state is set only after that, or the scene would remember the wrong one.
    m.model.GetCamera() = CCamera(CPoint3d(40, 0, 5), CPoint3d(0, 0, 5), {0, 0, 1});
    options.SetBackgroundColor(CColor(0, 0, 200, 255));
    m.model.GetShadowInfo()->SetShadowTime(CLocalTime(2026, 6, 10, 15, 0, 0));
    m.root->SetActiveSectionPlane(arriving);
    scene->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, true);
    scene->SetTransitionTime(1.0);
    CWatermarkList* list = scene->GetStyle()->GetStyle().GetWatermarkList();
    list->Clear();
    arrivingMark = watermarktest::Make("in", true);
    list->Add(arrivingMark, true);

    // The leaving camera goes to the view's definition, while the arriving one was captured from
    // the model.
    view.definition.SetCamera(CCamera(CPoint3d(0, -40, 5), CPoint3d(0, 0, 5), {0, 0, 1}));
    options.SetBackgroundColor(CColor(200, 0, 0, 255));
    m.model.GetShadowInfo()->SetShadowTime(CLocalTime(2026, 6, 10, 9, 0, 0));
    m.root->SetActiveSectionPlane(leaving);
    leavingMark = watermarktest::Make("out", true, 20);
    m.model.GetWatermarkManager()->SetWatermarks({leavingMark, nullptr});
  }
  CSectionPlane* AddPlane(const CPlane3d& plane) {
    auto* section = new CSectionPlane;
    m.root->AddEntity(section);
    section->SetPlane(plane);
    return section;
  }
  // What the view does: the transition first, then the scene at once.
  CPageTransition* Begin(CViewPage* from) {
    // Created first, while the model still holds the leaving state that the mixing starts from.
    // The cast gives null when no transition was made.
    IAnimation* animation = scene->CreateTransition(&view, from);
    scene->Activate(&view);
    return dynamic_cast<CPageTransition*>(animation);
  }

  TestClock clock;
  TestModel m{true};
  TransitionView view;
  CViewPage* scene = nullptr;
  CSectionPlane* leaving = nullptr;
  CSectionPlane* arriving = nullptr;
  CWatermark* leavingMark = nullptr;
  CWatermark* arrivingMark = nullptr;
};

TEST(PageTransitionTest, ASceneChangeEndsInTheScenesState) {
  SceneChange s;
  auto* from = new CViewPage(u"From", u"", PAGE_USE_CAMERA);
  s.m.model.GetPageList()->InsertPage(from);
  CPageTransition* transition = s.Begin(from);
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->FromPage, from);
  EXPECT_EQ(transition->Duration, 1.0);
  // Only the root's active plane changes, so there is one section transition.
  ASSERT_EQ(transition->SectionTransitions.size(), 1u);
  ASSERT_NE(transition->OptionsTransition, nullptr);
  ASSERT_NE(transition->WatermarkTransition, nullptr);

  FrameRecorder frames;
  EXPECT_EQ(RunFrames(*transition, s.view, s.clock, 0.1), 10);
  EXPECT_EQ(frames.from, std::vector<CViewPage*>(frames.from.size(), from));
  EXPECT_EQ(frames.to, std::vector<CViewPage*>(frames.to.size(), s.scene));
  EXPECT_EQ(frames.progress.front(), 0.0);
  EXPECT_EQ(frames.progress.back(), 1.0);

  EXPECT_EQ(s.view.cameras.back().Eye, CPoint3d(40, 0, 5));
  EXPECT_EQ(s.m.model.GetRenderingOptions()->GetBackgroundColor(), CColor(0, 0, 200, 255));
  EXPECT_EQ(s.m.model.GetShadowInfo()->GetShadowTime(), CLocalTime(2026, 6, 10, 15, 0, 0));
  EXPECT_EQ(s.m.root->GetActiveSectionPlane(), s.arriving);
  // The glide moves the arriving plane itself, so the plane has to be back at its own place at the
  // end.
  EXPECT_TRUE(s.arriving->GetPlane().IsEqual(CPlane3d(1, 0, 0, -3), true, 1e-9));
  EXPECT_TRUE(s.leaving->GetPlane().IsEqual(CPlane3d(0, 0, 1, -5), true, 1e-9));
  EXPECT_EQ(s.m.model.GetWatermarkManager()->GetTransitionState(), nullptr);
  transition->Release();
}

TEST(PageTransitionTest, MidwayEverythingIsPartWay) {
  SceneChange s;
  CPageTransition* transition = s.Begin(nullptr);
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->FromPage, nullptr);
  // Step is called here without Start or a frame before it, and the parts still mix from the
  // leaving state. The shadow time goes from 9:00 to 15:00, so a quarter of the six hours gives
  // 10:30.
  transition->Step(&s.view, 0.25);
  // The plane glides from the leaving plane's place.
  EXPECT_TRUE(s.arriving->GetPlane().IsEqual(transition->SectionTransitions[0]->PlaneAt(0.25), true, 1e-12));
  // Shows that the glide is under way: at 0.25 the plane is not at its goal, even with a tolerance
  // of 0.001.
  EXPECT_FALSE(s.arriving->GetPlane().IsEqual(CPlane3d(1, 0, 0, -3), true, 1e-3));
  EXPECT_EQ(s.m.model.GetShadowInfo()->GetShadowTime(), CLocalTime(2026, 6, 10, 10, 30, 0));
  EXPECT_EQ(s.m.model.GetRenderingOptions()->GetBackgroundColor(),
            CColor::Lerp(CColor(0, 0, 200, 255), CColor(200, 0, 0, 255), 0.25));
  // The leaving mark is at 1 - 0.25 while the arriving one is at 0.25. Both values are exact in
  // binary, so they are compared without a tolerance.
  EXPECT_EQ(s.leavingMark->GetTransitionOpacity(), 0.75);
  EXPECT_EQ(s.arrivingMark->GetTransitionOpacity(), 0.25);
  // Stopped from outside: the planes and watermarks still end up in place.
  transition->Stop();
  EXPECT_TRUE(s.arriving->GetPlane().IsEqual(CPlane3d(1, 0, 0, -3), true, 1e-9));
  EXPECT_EQ(s.m.model.GetWatermarkManager()->GetTransitionState(), nullptr);
  // A stopped transition answers as a finished one does, so a view that still asks gets no further
  // frame.
  EXPECT_FALSE(transition->NextFrame(&s.view));
  delete transition;
}

TEST(PageTransitionTest, OnlyScenesThatWantATransitionMakeOne) {
  SceneChange s;
  s.scene->SetTransitionTime(0.0);
  EXPECT_EQ(s.scene->CreateTransition(&s.view, nullptr), nullptr);
  // A time of 0 means no transition, while a negative one falls back on the general time of the
  // page options, as the Duration check below shows.
  s.scene->SetTransitionTime(-1.0);
  // The option is shared beyond this test, so its value is kept here and set again at the end.
  const bool shown = CPageOptions::GetShowTransition();
  CPageOptions::SetShowTransition(false);
  EXPECT_EQ(s.scene->CreateTransition(&s.view, nullptr), nullptr);
  CPageOptions::SetShowTransition(true);
  IAnimation* animation = s.scene->CreateTransition(&s.view, nullptr);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(dynamic_cast<CPageTransition*>(animation)->Duration, CPageOptions::GetTransitionTime());
  animation->Stop();
  animation->Release();
  CPageOptions::SetShowTransition(shown);
}

}  // namespace
