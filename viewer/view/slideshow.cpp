/*
 * Plays scenes as an animation that the view drives through repeated NextFrame calls. While no
 * transition is held, a call activates current_ and either hands the following calls to that
 * scene's transition or, when it has none, sets the scene's camera at once. Advance then moves
 * current_ to previous_, picks the next scene and leaves the waiting time in the view's animation
 * interval. A null current_ means playback is over, so NextFrame answers false.
 */
#include "viewer/view/slideshow.h"

#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/page_transition.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_manager.h"

namespace {

// The first scene from the index on that takes part in the slideshow.
int SlideshowSceneFrom(const CPageList& list, int index) {
  for (int at = index; at < list.Count(); ++at) {
    const CViewPage* page = list.GetPage(at);
    if (page != nullptr && page->IsShownInSlideshow()) return at;
  }
  return -1;
}

}  // namespace

void ApplySceneStyle(CViewPage* scene) {
  CVellomarModel* model = scene != nullptr ? scene->GetModel() : nullptr;
  CQdxStyleManager* styles = model != nullptr ? model->GetStyleManager() : nullptr;
  // A style that is already selected is not activated a second time.
  if (styles == nullptr || scene->GetStyle() == nullptr || scene->GetStyle() == styles->GetSelectedStyle()) return;
  // The scene's own activation applies the style's settings.
  styles->SetActiveStyle(scene->GetStyle(), false);
}

CSlideshow::CSlideshow(CViewPage* scene, IDesignView* /*view*/) : current_(scene) {
  CPageList* list = scene != nullptr ? scene->GetPageList() : nullptr;
  if (list == nullptr) return;
  const int start = list->IndexOf(scene);
  // With four scenes and a start at index 2 the order is 2, 3, 0, 1, so the search ends after one
  // full round.
  for (int step = 0; step < list->Count(); ++step) {
    CViewPage* page = list->GetPage((start + step) % list->Count());
    if (page != nullptr && page->IsShownInSlideshow()) {
      current_ = page;
      return;
    }
  }
}

CSlideshow::~CSlideshow() { ReleaseTransition(); }

void CSlideshow::ReleaseTransition() {
  IAnimation* transition = transition_;
  // The member is cleared before Release, so it never points to an animation that may already be
  // deleted.
  transition_ = nullptr;
  if (transition != nullptr) transition->Release();
}

void CSlideshow::Stop() {
  if (transition_ != nullptr) transition_->Stop();
  ReleaseTransition();
  current_ = nullptr;
  previous_ = nullptr;
}

void CSlideshow::Pause(bool paused) {
  if (transition_ != nullptr) transition_->Pause(paused);
}

bool CSlideshow::NextFrame(IDesignView* view) {
  UndoRecordingSuspender suspend;
  if (current_ == nullptr) return false;
  if (transition_ != nullptr) {
    if (transition_->NextFrame(view)) return true;
    ReleaseTransition();
    return Advance(view, false);
  }
  // The delay is over: the scene's transition steps at the normal pace.
  view->SetAnimationInterval(0.0);
  if (CPageList* list = current_->GetPageList()) list->SetSelectedPage(current_);
  ApplySceneStyle(current_);
  // previous_ is still null for the first scene shown.
  transition_ = current_->CreateTransition(view, previous_);
  current_->Activate(view);
  if (transition_ != nullptr) return transition_->NextFrame(view);
  CCamera camera;
  current_->GetCameraForView(camera, view);
  view->SetCamera(camera, 0.0);
  PostPageFrameNotification(previous_, current_, 1.0);
  return Advance(view, true);
}

bool CSlideshow::Advance(IDesignView* view, bool cut) {
  CVellomarModel* model = view != nullptr ? view->GetModel() : nullptr;
  if (current_ == nullptr || model == nullptr || model->GetPageList() == nullptr) return false;
  const CPageList& list = *model->GetPageList();
  int index = SlideshowSceneFrom(list, list.IndexOf(current_) + 1);
  if (index < 0) {
    if (!CSlideshowOptions::GetLoopSlideshow()) return false;
    // The search below starts over: with scenes 0 to 2 of which only 1 takes part, index 0 leads
    // back to 1.
    index = 0;
  }
  double delay = current_->GetStoredDelayTime();
  // A negative delay counts as not set: the scene's own value comes first, then the common slide
  // time and, after a cut only, the transition time.
  if (delay < 0.0) delay = CSlideshowOptions::GetSlideTime();
  if (delay < 0.0 && cut) delay = CPageOptions::GetTransitionTime();
  previous_ = current_;
  const int next = SlideshowSceneFrom(list, index);
  current_ = next >= 0 ? list.GetPage(next) : nullptr;
  if (current_ == nullptr) return false;
  view->SetAnimationInterval(delay);
  return true;
}
