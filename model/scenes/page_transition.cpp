/*
 * Animates the change from one scene to another by moving the view's camera, the shadows, section
 * planes, rendering settings and watermarks in small steps. The constructor captures both end
 * states while the view still shows the old one. NextFrame is then called once per frame: its
 * first call starts the clock, and each call works out a progress and hands it to Step, or goes to
 * Complete once the end is reached. Complete writes the end state and calls Stop, after which
 * NextFrame answers false. All stopwatches here read one replaceable, process-wide clock.
 */
#include "model/scenes/page_transition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "common/utils/color.h"
#include "common/utils/notification_center.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera_path.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane_transition.h"
#include "model/styles/watermark_manager.h"

using mirova::utils::CColor;

void PostPageFrameNotification(CViewPage* from, CViewPage* to, double progress) {
  // The notice lives on this stack frame, so an observer that needs it after the post returns must
  // copy the fields.
  PageFrameNotice notice{from, to, progress};
  CNotificationCenter::GetInstance().Post(kPageFrameNotification, &notice);
}

// --- clock -----------------------------------------------------------------------

namespace {

// The steady clock never runs backwards, so a change of the system time cannot make a transition
// jump.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TransitionClock g_clock = &SteadySeconds;

}  // namespace

// Stopwatches keep only their start reading. Swapping the clock while one runs subtracts readings
// with different origins, so install a clock before the transition starts.
void SetTransitionClock(TransitionClock clock) { g_clock = clock != nullptr ? clock : &SteadySeconds; }

void CStopwatch::Restart() { start_ = g_clock(); }

double CStopwatch::GetSeconds() const { return g_clock() - start_; }

// --- rendering settings --------------------------------------------------------

CRenderingOptionsTransition::CRenderingOptionsTransition(const CRenderingOptions& start, const CRenderingOptions& end) {
  // Covers the construction of both copies and the fill setters below, so none of it enters the
  // undo log.
  UndoRecordingSuspender quiet;
  start_ = new CRenderingOptions(start);
  end_ = new CRenderingOptions(end);
  // Copies leave the section-plane fill unset, and a scene's settings are a
  // copy: an unset side takes the other's fill, so the mix never ends on none.
  CColor startFill = start.GetSectionPlaneFillColor();
  CColor endFill = end.GetSectionPlaneFillColor();
  // The fills are read from the arguments, because the copies have already lost them. With only
  // the start unset, both sides get the end's fill and the mix stays constant; with both unset,
  // both stay unset.
  if (startFill.GetPacked() == 0) startFill = endFill;
  if (endFill.GetPacked() == 0) endFill = startFill;
  start_->SetSectionPlaneFillColor(startFill);
  end_->SetSectionPlaneFillColor(endFill);
}

CRenderingOptionsTransition::~CRenderingOptionsTransition() {
  UndoRecordingSuspender quiet;
  delete start_;
  delete end_;
}

void CRenderingOptionsTransition::Apply(double x, CRenderingOptions& o) const {
  const CRenderingOptions& a = *start_;
  const CRenderingOptions& b = *end_;
  // Lerp gets the end colour first, so x weighs the end just as in number: going from 10 to 30 at
  // x = 0.25 gives 7.5 + 7.5 = 15.
  const auto mix = [x](CColor from, CColor to) { return CColor::Lerp(to, from, x); };
  const auto number = [x](double from, double to) { return to * x + from * (1.0 - x); };

  o.SetBackgroundColor(mix(a.GetBackgroundColor(), b.GetBackgroundColor()));
  o.SetForegroundColor(mix(a.GetForegroundColor(), b.GetForegroundColor()));
  o.SetFaceFrontColor(mix(a.GetFaceFrontColor(), b.GetFaceFrontColor()));
  o.SetFaceBackColor(mix(a.GetFaceBackColor(), b.GetFaceBackColor()));
  o.SetSectionActiveColor(mix(a.GetSectionActiveColor(), b.GetSectionActiveColor()));
  o.SetSectionDefaultCutColor(mix(a.GetSectionDefaultCutColor(), b.GetSectionDefaultCutColor()));
  o.SetSectionInactiveColor(mix(a.GetSectionInactiveColor(), b.GetSectionInactiveColor()));
  o.SetSectionDefaultFillColor(mix(a.GetSectionDefaultFillColor(), b.GetSectionDefaultFillColor()));
  o.SetConstructionColor(mix(a.GetConstructionColor(), b.GetConstructionColor()));
  o.SetSectionPlaneFillColor(mix(a.GetSectionPlaneFillColor(), b.GetSectionPlaneFillColor()));

  // The flags themselves are not written here. Where just one side draws the sky, ground, fog or
  // photo there is nothing to mix from, and the target keeps its values.
  if (a.GetDrawHorizon() && b.GetDrawHorizon()) {
    o.SetSkyColor(mix(a.GetSkyColor(), b.GetSkyColor()));
    // With no horizon colour on either side the target's is left alone, so a horizon derived from
    // the sky keeps following the mixed sky. Otherwise the derived colour stands in for the unset
    // side.
    if (a.GetHorizonColor().GetPacked() != 0 || b.GetHorizonColor().GetPacked() != 0)
      o.SetHorizonColor(mix(a.GetEffectiveHorizonColor(), b.GetEffectiveHorizonColor()));
  }
  if (a.GetDrawGround() && b.GetDrawGround()) {
    o.SetGroundColor(mix(a.GetGroundColor(), b.GetGroundColor()));
    // The field is an integer, so the mix is rounded to the nearest instead of cut off: 20 to 25
    // at x = 0.5 is 22.5 and becomes 23.
    o.SetGroundTransparency(
        static_cast<int32_t>(std::lround(number(a.GetGroundTransparency(), b.GetGroundTransparency()))));
  }
  if (a.GetDisplayFog() && b.GetDisplayFog()) {
    o.SetFogStartDist(number(a.GetFogStartDist(), b.GetFogStartDist()));
    o.SetFogEndDist(number(a.GetFogEndDist(), b.GetFogEndDist()));
    o.SetFogColor(mix(a.GetEffectiveFogColor(), b.GetEffectiveFogColor()));
  }
  if (a.GetPhotomatchDrawBackground() && b.GetPhotomatchDrawBackground())
    o.SetPhotomatchBackgroundOpacity(number(a.GetPhotomatchBackgroundOpacity(), b.GetPhotomatchBackgroundOpacity()));
  if (a.GetPhotomatchDrawOverlay() && b.GetPhotomatchDrawOverlay())
    o.SetPhotomatchOverlayOpacity(number(a.GetPhotomatchOverlayOpacity(), b.GetPhotomatchOverlayOpacity()));
}

// --- the transition ------------------------------------------------------------------

namespace {

CVellomarModel* ModelOf(IDesignView* view) { return view != nullptr ? view->GetModel() : nullptr; }

CShadowInfo* ShadowsOf(CVellomarModel* model) { return model != nullptr ? model->GetShadowInfo() : nullptr; }

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

// The scene being entered must not be null, as it is read at once; the one being left is only
// stored for the notices. Each part is set up only if the scene uses it and its sources exist, and
// the later steps test for that.
CPageTransition::CPageTransition(IDesignView* view, CViewPage* from, CViewPage* to, double duration)
    : FromPage(from), ToPage(to), Duration(duration), ShadowStartTime(CLocalTime::Now()) {
  AnimateCamera = to->Uses(PAGE_USE_CAMERA);

  to->GetCameraForView(EndCamera, view);
  if (AnimateCamera) {
    // The view definition's camera is preferred as the start, and the view's own camera is the
    // fallback. Without either there is no path, and the camera moves only in Complete.
    const CViewDefinition* definition = view != nullptr ? view->GetViewDefinition() : nullptr;
    const CCamera* start = definition != nullptr ? &definition->GetCamera() : nullptr;
    if (start == nullptr && view != nullptr) start = view->GetCamera();
    if (start != nullptr) CameraPath = start->CreatePathTo(EndCamera);
  }

  CVellomarModel* model = ModelOf(view);
  if (model == nullptr) model = to->GetModel();
  CShadowInfo* modelShadows = ShadowsOf(model);
  CShadowInfo* sceneShadows = to->GetShadowInfo();
  if (to->Uses(PAGE_USE_SHADOWINFO) && sceneShadows != nullptr && modelShadows != nullptr) {
    // The scene's date and time are read at the model's place on the earth.
    sceneShadows->SetLocation(modelShadows->GetCountry(), modelShadows->GetCity(), modelShadows->GetLongitude(),
                              modelShadows->GetLatitude());
    // These setters change the scene's own shadow settings, not a copy. They must run before
    // EndShadow is taken below, so that both ends are read for the same place.
    sceneShadows->SetTZOffset(modelShadows->GetTZOffset());
    sceneShadows->SetNorthAngle(modelShadows->GetNorthAngle());
    StartShadow.AssignTimeAndDisplay(*modelShadows);
    EndShadow.AssignTimeAndDisplay(*sceneShadows);
    AnimateShadows = true;
  }

  if (to->Uses(PAGE_USE_SECTION_PLANES) && model != nullptr) {
    const CRenderingOptions* sceneOptions = to->GetRenderingOptions();
    // A scene that does not bring its own rendering settings cannot hide the cuts, so they count
    // as shown.
    const bool cutsShown =
        !to->Uses(PAGE_USE_RENDERING_OPTIONS) || sceneOptions == nullptr || sceneOptions->GetDisplaySectionCuts();
    std::vector<CSectionPlane*> current = model->CollectActiveSectionPlanes();
    std::vector<CSectionPlane*> scene = to->GetSectionPlanes();
    SectionTransitions = BuildSectionPlaneTransitions(current, scene, view, cutsShown);
  }

  const CRenderingOptions* viewOptions = view != nullptr ? view->GetRenderingOptions() : nullptr;
  if (to->Uses(PAGE_USE_RENDERING_OPTIONS) && to->GetRenderingOptions() != nullptr && viewOptions != nullptr)
    OptionsTransition = std::make_unique<CRenderingOptionsTransition>(*viewOptions, *to->GetRenderingOptions());

  CWatermarkManager* watermarks = model != nullptr ? model->GetWatermarkManager() : nullptr;
  if (to->WantsWatermarkTransition() && watermarks != nullptr) {
    // If the scene brings no style of its own, both lists are the manager's current entries.
    const WatermarkEntries fromList = watermarks->GetEntries();
    const WatermarkEntries toList = to->GetStyle() != nullptr && to->Uses(PAGE_USE_RENDERING_OPTIONS)
                                        ? to->GetStyleWatermarks()
                                        : watermarks->GetEntries();
    WatermarkTransition.reset(CWatermarkTransition::Create(watermarks, fromList, toList));
  }
}

// The path is a raw pointer owned here. The destructor stands in this file because the header only
// forward-declares the types its unique pointers hold.
CPageTransition::~CPageTransition() { delete CameraPath; }

void CPageTransition::Start(IDesignView* view) {
  if (Started) return;
  Progress = 0.0;
  Started = true;
  Finished = false;
  // Step or Complete posts its own notice afterwards, so the first frame sends two: 0 and then its
  // real progress.
  PostPageFrameNotification(FromPage, ToPage, 0.0);
  if (AnimateShadows) {
    const CLocalTime s = StartShadow.GetShadowTime();
    const CLocalTime e = EndShadow.GetShadowTime();
    ShadowStartTime = s;
    // The time of day is compared on one date, so the difference is negative when the scene's hour
    // is earlier: 18:00 to 09:00 gives -32400.
    const CLocalTime sameDay(s.GetYear(), s.GetMonth(), s.GetDay(), e.GetHour(), e.GetMinute(), e.GetSecond());
    ShadowSeconds = static_cast<int32_t>(sameDay - s);
    // Both dates are set in the start's year and at noon, so neither the year nor the hour enters
    // the day count: March 1 to March 11 gives 10.
    const CLocalTime endNoon(s.GetYear(), e.GetMonth(), e.GetDay(), 12, 0, 0);
    const CLocalTime startNoon(s.GetYear(), s.GetMonth(), s.GetDay(), 12, 0, 0);
    ShadowDays = static_cast<int32_t>((endNoon - startNoon) / kSecondsPerDay);
    // A move across midnight goes the short way round the clock.
    if (ShadowDays == 1 && ShadowSeconds < 0) {
      // From 22:00 to 02:00 the next day the seconds are -72000 and the days 1; this turns them
      // into 14400 seconds and no days, four hours forward instead of twenty back.
      ShadowDays = 0;
      ShadowSeconds += kSecondsPerDay;
    } else if (ShadowDays == -1 && ShadowSeconds > 0) {
      ShadowDays = 0;
      ShadowSeconds -= kSecondsPerDay;
    }
    if (CShadowInfo* shadows = ShadowsOf(ModelOf(view))) shadows->SetShadowTime(s);
  }
  // Restarted last, so that the work above and the observers' handling of the notice do not count
  // as animation time.
  Clock.Restart();
  PausedTime = 0.0;
  IsPaused = false;
}

void CPageTransition::Step(IDesignView* view, double x) {
  if (!Started) Start(view);
  if (CameraPath != nullptr && view != nullptr) {
    CCamera camera;
    CameraPath->GetCamera(x, camera);
    view->SetCamera(camera, 0.0);
  }
  CShadowInfo* shadows = ShadowsOf(ModelOf(view));
  if (AnimateShadows) {
    if (shadows == nullptr) return;
    const int64_t seconds = static_cast<int64_t>(ShadowSeconds * x);
    // Days are cut to whole numbers so that the date moves in full steps while the hour glides.
    // With 10 days and 3600 seconds, x = 0.25 adds 2 days and 900 seconds; a fraction of a day
    // would swing the hour.
    const int64_t days = static_cast<int64_t>(ShadowDays * x);
    shadows->SetShadowTime(ShadowStartTime + seconds + days * kSecondsPerDay);
  }
  for (const auto& transition : SectionTransitions) {
    transition->Step(x);
    if (shadows == nullptr) return;
  }
  CRenderingOptions* options = view != nullptr ? view->GetRenderingOptions() : nullptr;
  if (OptionsTransition != nullptr && options != nullptr) OptionsTransition->Apply(x, *options);
  if (WatermarkTransition != nullptr) WatermarkTransition->SetProgress(x);
  PostPageFrameNotification(FromPage, ToPage, x);
}

void CPageTransition::Complete(IDesignView* view) {
  // Sets the stored end camera instead of evaluating the path, so the view lands on it exactly and
  // also does so when no path was made.
  if (AnimateCamera && view != nullptr) view->SetCamera(EndCamera, 0.0);
  CVellomarModel* model = ModelOf(view);
  if (AnimateShadows && model != nullptr) model->TakeShadowTimeAndDisplay(EndShadow);
  CRenderingOptions* options = view != nullptr ? view->GetRenderingOptions() : nullptr;
  if (OptionsTransition != nullptr && options != nullptr) OptionsTransition->Apply(1.0, *options);
  PostPageFrameNotification(FromPage, ToPage, 1.0);
  Stop();
}

void CPageTransition::Stop() {
  // Keeps the section planes and watermarks from being finished twice when Stop follows Complete.
  if (Finished) return;
  Finished = true;
  for (const auto& transition : SectionTransitions) transition->Finish();
  if (WatermarkTransition != nullptr) WatermarkTransition->Finish();
}

bool CPageTransition::NextFrame(IDesignView* view) {
  if (Finished) return false;
  if (FramesPerSecond != 0.0) {
    if (!Started) {
      Start(view);
      // Counting from 1 makes the first frame move already: 10 frames a second for 2 seconds gives
      // 20 frames, from p = 0.05 up to p = 1 on the twentieth.
      FrameCount = 1;
    }
    // A rate or duration too small for one frame completes at once.
    const double frames = std::max(1.0, std::round(FramesPerSecond * Duration));
    const double p = FrameCount / frames;
    Progress = p;
    if (p > 0.999 || !std::isfinite(p)) {
      Complete(view);
    } else {
      Step(view, p);
    }
    ++FrameCount;
    if (RedrawAtOnce && view != nullptr) view->ScheduleRedraw(0.0);
    return true;
  }

  double elapsed = 0.0;
  double frameTime = 0.0;
  if (!Started) {
    Start(view);
    frameTime = view != nullptr ? view->GetAverageFrameTime() : 0.0;
  } else {
    // Time spent paused is taken out, and the average frame time that follows is based on what is
    // left.
    elapsed = Clock.GetSeconds() - PausedTime;
    frameTime = FrameCount > 0 ? elapsed / FrameCount : 0.0;
  }
  const double expected = std::max(kMinFrameTime, frameTime);
  // Spreads what remains over the time that remains, one expected frame at
  // a time; a NaN duration completes at once.
  if (!(elapsed + expected - Duration <= -0.001)) {
    Complete(view);
  } else {
    // With a duration of 2 s and 0.04 s frames, the first step gives 0.02 and the next 0.02 + 0.04
    // / 1.96 * 0.98 = 0.04. Steady frames thus move evenly, and a slow one is made up for over the
    // rest.
    Progress += expected / (Duration - elapsed) * (1.0 - Progress);
    Step(view, Progress);
  }
  ++FrameCount;
  if (view != nullptr) {
    const double last = view->GetLastFrameTime();
    // Holds fast views to the minimum frame time: a last frame of 0.01 s delays the next redraw by
    // 0.03 s.
    view->ScheduleRedraw(FrameCount > 1 && last < kMinFrameTime ? kMinFrameTime - last : 0.0);
  }
  return true;
}

void CPageTransition::Pause(bool on) {
  if (on) {
    PauseClock.Restart();
    IsPaused = true;
  } else if (IsPaused) {
    // The pause is added only on resuming. A pause of 3 s begun at 0.5 s leaves the elapsed time
    // at 0.5 s.
    PausedTime += PauseClock.GetSeconds();
    IsPaused = false;
  }
}

int32_t CPageTransition::GetFrameCount(IDesignView* view) const {
  double frames = 0.0;
  if (FramesPerSecond >= 0.001) {
    frames = FramesPerSecond * Duration;
  } else {
    double perFrame = kMinFrameTime;
    if (FrameCount > 0) {
      perFrame = (Clock.GetSeconds() - PausedTime) / FrameCount;
    } else if (view != nullptr) {
      perFrame = view->GetAverageFrameTime();
    }
    // A 3 s transition at 0.05 s a frame answers 60; at 0.01 s the minimum of 0.04 applies and it
    // answers 75.
    frames = Duration / std::max(kMinFrameTime, perFrame);
  }
  const double rounded = std::floor(frames + 0.5);
  // Written as a negated test so that NaN answers 0 as well as negative counts; the cap below
  // keeps the cast within range.
  if (!(rounded >= 0.0)) return 0;
  return rounded >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                          : static_cast<int32_t>(rounded);
}
