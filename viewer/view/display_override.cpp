/*
 * Changes a model's display settings for a time and puts them back. Apply saves shadow and
 * rendering settings and then switches them by flags; Restore writes the saved values back and
 * posts a notification. The two share model_, which is set while an override is in force, and
 * Restore does nothing without it. They must alternate, as a second Apply would save settings that
 * are already changed.
 */
#include "viewer/view/display_override.h"

#include "common/utils/color.h"
#include "common/utils/notification_center.h"
#include "model/core/selection_set.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

using mirova::utils::CColor;

namespace {

const CColor kOverrideWhite(255, 255, 255, 255);
const CColor kOverrideBlack(0, 0, 0, 255);

}  // namespace

DisplayOverride::DisplayOverride(CVellomarModel* model, int32_t flags) {
  if (model != nullptr) Apply(model, flags);
}

// Destruction restores nothing, so Restore must be called while the model still exists.
DisplayOverride::~DisplayOverride() = default;

void DisplayOverride::Apply(CVellomarModel* model, int32_t flags) {
  if (model == nullptr) return;
  model_ = model;
  UndoRecordingSuspender noUndo;
  CNotificationCenter::ScopedDisable quiet;
  CShadowInfo* shadows = model->GetShadowInfo();
  if (shadows != nullptr) {
    savedNorth_ = shadows->GetDisplayNorth();
    shadows->SetDisplayNorthQuiet(false);
  }
  CRenderingOptions* options = model->GetRenderingOptions();
  if (options != nullptr) {
    // A full copy is taken before the first option changes; the three values below are also saved
    // on their own, and Restore sets them again after CopyFrom.
    savedOptions_ = std::make_unique<CRenderingOptions>(*options);
    savedViewName_ = options->GetShowViewName();
    savedComponentContext_ = options->GetShowActiveComponentContext();
    savedCameraBounds_ = options->GetHideCameraBounds();
    if ((flags & kKeepAxes) == 0) options->SetDisplayDesignAxes(false);
  }
  if ((flags & kKeepViewState) == 0) {
    if (options != nullptr) {
      options->SetShowViewName(false);
      options->SetDisplayInstanceAxes(false);
      options->SetShowActiveComponentContext(false);
    }
    if (CSelectionSet* selection = model->GetSelectionSet()) selection->SetSelectedBits(false);
  }
  if (options != nullptr) {
    // Tested after kKeepAxes, so kShowAxes turns the axes on whether or not they were just hidden.
    if ((flags & kShowAxes) != 0) options->SetDisplayDesignAxes(true);
    if ((flags & kNoEdgeEffects) != 0) {
      options->SetEdgeType(0);
      options->SetJitterEdges(false);
      options->SetDrawSilhouettes(false);
      options->SetExtendLines(false);
      options->SetDrawDepthQue(false);
      options->SetDrawLineEnds(false);
      options->SetDrawProfilesOnly(false);
      options->SetDrawHorizon(false);
      options->SetDrawGround(false);
      options->SetBackgroundColor(kOverrideWhite);
      options->SetForegroundColor(kOverrideBlack);
      options->SetDisplayWatermarks(false);
    }
  }
  if (shadows != nullptr) {
    // Saved with or without kNoShadows, because Restore writes it back in either case.
    savedShadows_ = shadows->GetDisplayShadows();
    if ((flags & kNoShadows) != 0) shadows->SetDisplayShadowsQuiet(false);
  }
  if (options == nullptr) return;
  if ((flags & kNoTextOrDimensions) != 0) {
    options->SetDisplayText(false);
    options->SetDisplayDims(false);
  }
  // After kNoEdgeEffects the background is already white and this does nothing. A model whose own
  // background is white likewise keeps its foreground color here.
  if ((flags & kWhiteBackground) != 0 && options->GetBackgroundColor() != kOverrideWhite) {
    options->SetBackgroundColor(kOverrideWhite);
    options->SetForegroundColor(kOverrideBlack);
  }
  if ((flags & kNoWatermarks) != 0) options->SetDisplayWatermarks(false);
  if ((flags & kNoAspectBars) != 0) options->SetHideCameraBounds(true);
}

void DisplayOverride::Restore() {
  if (model_ == nullptr) return;
  {
    UndoRecordingSuspender noUndo;
    if (CShadowInfo* shadows = model_->GetShadowInfo()) {
      shadows->SetDisplayNorthQuiet(savedNorth_);
      shadows->SetDisplayShadowsQuiet(savedShadows_);
    }
    CRenderingOptions* options = model_->GetRenderingOptions();
    if (options != nullptr && savedOptions_ != nullptr) {
      CNotificationCenter::ScopedDisable quiet;
      options->CopyFrom(*savedOptions_);
      options->SetShowViewName(savedViewName_);
      options->SetShowActiveComponentContext(savedComponentContext_);
      options->SetHideCameraBounds(savedCameraBounds_);
    }
    if (CSelectionSet* selection = model_->GetSelectionSet()) selection->SetSelectedBits(true);
  }
  // Posted once the scope that disables notifications has ended, and before model_ is cleared,
  // since model_ is the payload.
  CNotificationCenter::GetInstance().Post(kDisplayOverrideRestoreNotification, model_);
  savedOptions_.reset();
  model_ = nullptr;
}
