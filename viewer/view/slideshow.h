// Plays the model's scenes one after the other: each scene is activated with
// its transition, then shown for its delay before the next one starts.
#pragma once

#include "model/core/design_view.h"

class CViewPage;

class CSlideshow : public IAnimation {
 public:
  // Starts at the first scene from the given one on (wrapping round) that
  // takes part in the slideshow; the given one when none does.
  CSlideshow(CViewPage* scene, IDesignView* view);
  ~CSlideshow() override;
  CSlideshow(const CSlideshow&) = delete;
  CSlideshow& operator=(const CSlideshow&) = delete;

  bool NextFrame(IDesignView* view) override;
  // Ends a running transition and forgets both scenes.
  void Stop() override;
  void Pause(bool paused) override;
  void Release() override { delete this; }

  CViewPage* GetCurrentScene() const { return current_; }
  CViewPage* GetPreviousScene() const { return previous_; }
  IAnimation* GetTransition() const { return transition_; }

 private:
  // On to the next scene, with the delay before it starts as the view's
  // animation interval; false at the end of an unlooped list.
  bool Advance(IDesignView* view, bool cut);
  void ReleaseTransition();

  CViewPage* current_ = nullptr;
  CViewPage* previous_ = nullptr;
  IAnimation* transition_ = nullptr;
};

// The stored style of a scene becomes the model's selected style before the
// scene is activated.
void ApplySceneStyle(CViewPage* scene);
