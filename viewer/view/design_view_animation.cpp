// The view's single animation slot: camera and scene transitions, the
// slideshow, the autopan and tools' own animations run through it.
#include <cmath>

#include "common/gl/gl_context.h"
#include "common/utils/notification_center.h"
#include "graphics/classic/renderer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_manager.h"
#include "viewer/view/autopan_animation.h"
#include "viewer/view/design_view.h"
#include "viewer/view/slideshow.h"

namespace {

constexpr uint32_t kAnimationFrontBuffer = 0x0404;
constexpr uint32_t kAnimationColorAttachment0 = 0x8CE0;
constexpr int kAutopanEdgePixels = 2;

// Listeners get state 0 once an animation is installed, 1 before a frame that StepAnimation asks
// for, and 2 when an animation leaves the slot. The notice lives on this stack frame, so a
// listener must not keep the pointer.
void PostAnimationNotice(int32_t state, IAnimation* animation, IDesignView* view) {
  AnimationNotice notice{state, animation, view};
  CNotificationCenter::GetInstance().Post(kAnimationNotification, &notice);
}

}  // namespace

uint32_t CDesignView::GetDepthReadBuffer() {
  mirova::gl::IGLContext* context = renderer_ != nullptr ? renderer_->GetGLContext() : nullptr;
  return context != nullptr && context->IsOffScreen() ? kAnimationColorAttachment0 : kAnimationFrontBuffer;
}

// The slot takes no reference of its own but gives one up with Release, so the caller hands its
// reference over. Passing the installed animation again changes nothing; passing null just empties
// the slot.
void CDesignView::SetAnimation(IAnimation* animation) {
  if (animation == animation_) return;
  if (animation_ != nullptr) {
    IAnimation* previous = animation_;
    // The slot and autopan_ are cleared before the notice and Stop, so code run from either sees
    // no current animation. Release comes last because both still use the object.
    animation_ = nullptr;
    if (previous == autopan_) autopan_ = nullptr;
    StopAnimationTimer();
    PostAnimationNotice(2, previous, this);
    previous->Stop();
    previous->Release();
  }
  animation_ = animation;
  animationPaused_ = false;
  if (animation_ != nullptr) PostAnimationNotice(0, animation_, this);
}

void CDesignView::StepAnimation() {
  if (animation_ == nullptr || animationPaused_) return;
  PostAnimationNotice(1, animation_, this);
  if (!animation_->NextFrame(this)) SetAnimation(nullptr);
}

void CDesignView::PauseAnimation(bool pause) {
  if (pause) StopAnimationTimer();
  animationPaused_ = pause;
  if (animation_ != nullptr) animation_->Pause(pause);
}

void CDesignView::ResumeAnimation() {
  if (!animationPaused_) return;
  PauseAnimation(false);
  // One frame is run here directly. A false result means the animation has finished and empties
  // the slot, as in StepAnimation.
  if (animation_ != nullptr && !animation_->NextFrame(this)) SetAnimation(nullptr);
}

void CDesignView::StopAnimationIfAny() {
  if (animation_ != nullptr) SetAnimation(nullptr);
}

CSlideshow* CDesignView::StartSlideshow(bool play) {
  if (IsAnimating()) {
    SetAnimation(nullptr);
    return nullptr;
  }
  CPageList* list = model_ != nullptr ? model_->GetPageList() : nullptr;
  if (list == nullptr || list->Count() == 0 || CountAnimatedScenes() == 0) return nullptr;
  CViewPage* start = list->GetSelectedPage();
  if (start == nullptr) {
    start = list->GetPage(0);
    list->SetSelectedPage(start);
  }
  if (start == nullptr) return nullptr;
  auto* slideshow = new CSlideshow(start, this);
  if (play) {
    SetAnimation(slideshow);
    if (animation_ == slideshow && !slideshow->NextFrame(this)) SetAnimation(nullptr);
    // The slot may have let it go already.
    return animation_ == slideshow ? slideshow : nullptr;
  }
  return slideshow;
}

bool CDesignView::UpdateAutopan(int x, int y) {
  int dx = 0, dy = 0;
  if (autopanEnabled_) {
    int left = 0, top = 0, width = 0, height = 0;
    GetViewDefinitionConst()->GetViewportRect(left, top, width, height);
    // With left 0 and width 800, x below 2 gives -1 and x above 798 gives 1. Window y grows
    // downwards, so the top edge gives a positive dy.
    if (x < left + kAutopanEdgePixels) dx = -1;
    else if (x > left + width - kAutopanEdgePixels) dx = 1;
    if (y < top + kAutopanEdgePixels) dy = 1;
    else if (y > top + height - kAutopanEdgePixels) dy = -1;
  }
  if (dx != 0 || dy != 0) {
    if (autopan_ == nullptr) {
      auto* autopan = new CAutopanAnimation(this, dx, dy);
      SetAnimation(autopan);
      // This has to be set before the first frame: if that frame ends the animation,
      // SetAnimation(nullptr) finds the match and clears autopan_ before releasing the object.
      autopan_ = autopan;
      if (!autopan->NextFrame(this)) SetAnimation(nullptr);
    }
    return true;
  }
  StopAutopan();
  return false;
}

void CDesignView::StopAutopan() {
  if (autopan_ == nullptr) return;
  if (animation_ == autopan_) {
    SetAnimation(nullptr);
  }
  autopan_ = nullptr;
}
