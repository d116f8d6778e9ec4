/*
 * Keeps a view's drawing within a time budget by switching display features off and on between
 * frames. BeginFrame lets Adjust change level_ from the last two recorded times, merges it with
 * the pushed flags into frameFlags_ and starts the stopwatch; EndFrame stores the elapsed time for
 * the next decision. The two calls must alternate, since timing_ makes a repeated one do nothing.
 * Degrade and Restore walk one table of bits in opposite directions.
 */
#include "viewer/view/level_of_detail_helper.h"

#include <iterator>

#include "model/core/design_view.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "ui/framework/timer_service.h"
#include "viewer/view/view_settings.h"

namespace {

// Removal order; restoring walks it backwards.
constexpr int kDegradeOrder[] = {256, 128, 64, 32, 16, 8, 4, 2};
constexpr int kTextures = 2;
constexpr int kBaseFeature = 4;

}  // namespace

void FrameStopwatch::Start() {
  mirova::mfc::LARGE_INTEGER now;
  mirova::mfc::QueryPerformanceCounter(&now);
  start_ = now.QuadPart;
}

double FrameStopwatch::Elapsed() const {
  mirova::mfc::LARGE_INTEGER now;
  mirova::mfc::LARGE_INTEGER frequency;
  mirova::mfc::QueryPerformanceCounter(&now);
  mirova::mfc::QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart > 0 ? static_cast<double>(now.QuadPart - start_) / static_cast<double>(frequency.QuadPart)
                                : 0.0;
}

LevelOfDetailHelper::LevelOfDetailHelper(IModelView* view)
    : view_(view), maxDrawTime_(ViewSettings::GetMaxDrawTime()) {
  Init();
}

void LevelOfDetailHelper::Init() {
  Reset();
  maxDrawTime_ = ViewSettings::GetMaxDrawTime();
  stopwatch_ = FrameStopwatch();
  timing_ = false;
}

void LevelOfDetailHelper::Reset() {
  level_ = previousLevel_ = frameFlags_ = kFullDetail;
  lastFrameTime_ = lastTime_ = previousTime_ = -1.0;
  flagStack_.clear();
  reduction_ = 0;
  blockRestore_ = false;
  // The first frame after a reset is not recorded, so Adjust has two times to judge from the start
  // of the fourth frame on.
  skipNextTiming_ = true;
}

void LevelOfDetailHelper::BeginFrame() {
  if (timing_) return;
  Adjust();
  // Pushed flags can force a feature back on for the frame: level 1 with 6 on top of the stack
  // gives 7.
  frameFlags_ = (flagStack_.empty() ? 0 : flagStack_.back()) | level_;
  stopwatch_.Start();
  timing_ = true;
}

void LevelOfDetailHelper::EndFrame() {
  if (!timing_) return;
  lastFrameTime_ = stopwatch_.Elapsed();
  timing_ = false;
  if (skipNextTiming_) {
    skipNextTiming_ = false;
    return;
  }
  previousLevel_ = level_;
  previousTime_ = lastTime_;
  lastTime_ = lastFrameTime_;
}

int LevelOfDetailHelper::PushFlags(int flags) {
  // An entry holds its own flags and those below it, so the top alone is enough: pushing 2 and
  // then 4 stores 2 and 6.
  const int pushed = flags | (flagStack_.empty() ? 0 : flagStack_.back());
  flagStack_.push_back(pushed);
  return pushed;
}

int LevelOfDetailHelper::PopFlags() {
  if (flagStack_.empty()) return 0;
  const int top = flagStack_.back();
  flagStack_.pop_back();
  return top;
}

int LevelOfDetailHelper::GetFeaturesInUse(const CRenderingOptions* options, const CShadowInfo* shadows) {
  int inUse = 1 | kBaseFeature;
  if (options != nullptr) {
    const int32_t mode = options->GetRenderMode();
    if (mode != 0 && mode != 1 && mode != 5 && options->GetTexture()) inUse |= kTextures;
    if (options->GetDisplayFog()) inUse |= 8;
    if (options->GetDisplayWatermarks()) inUse |= 16;
    if (options->HasEdgeEffects(255) || options->GetEdgeColorMode() == 2) inUse |= 128;
    if (options->GetTransparencySort() != 0) inUse |= 256;
  }
  if (shadows != nullptr && shadows->GetDisplayShadows()) {
    if (shadows->GetDisplayOnGroundPlane()) inUse |= 32;
    if (shadows->GetDisplayOnAllFaces()) inUse |= 64;
  }
  return inUse;
}

int LevelOfDetailHelper::FeaturesInUse() const {
  CVellomarModel* model = view_ != nullptr ? view_->GetModel() : nullptr;
  if (model == nullptr) return GetFeaturesInUse(nullptr, nullptr);
  return GetFeaturesInUse(model->GetRenderingOptions(), model->GetShadowInfo());
}

bool LevelOfDetailHelper::OperationOpen() const {
  CVellomarModel* model = view_ != nullptr ? view_->GetModel() : nullptr;
  CUndoManager* undo = model != nullptr ? model->GetUndoManager() : nullptr;
  return undo != nullptr && undo->GetOpenOperation() != nullptr;
}

void LevelOfDetailHelper::Degrade() {
  if (frameFlags_ == 1) {
    if (reduction_ < kMaxReduction) ++reduction_;
    return;
  }
  const int inUse = FeaturesInUse();
  for (int bit : kDegradeOrder) {
    if ((level_ & bit) == 0) continue;
    level_ &= ~bit;
    // Bits that nothing uses are cleared on the way without ending the step. With 5 in use, level
    // 511 falls to 3 in one call and to 1 in the next.
    if ((inUse & bit) != 0 || bit == kTextures || bit == kBaseFeature) return;
  }
}

void LevelOfDetailHelper::Restore() {
  const int inUse = FeaturesInUse();
  for (auto it = std::rbegin(kDegradeOrder); it != std::rend(kDegradeOrder); ++it) {
    const int bit = *it;
    if ((level_ & bit) != 0) continue;
    level_ |= bit;
    // From level 1 with 5 in use, this stops at 7; the next call finds nothing more in use and
    // runs up to 511.
    if ((inUse & bit) != 0) return;
  }
}

void LevelOfDetailHelper::Adjust() {
  const double budget = maxDrawTime_;
  const bool restoredLast = levelChanged_;
  levelChanged_ = false;
  if (view_ == nullptr || !view_->IsLevelOfDetailEnabled() || previousTime_ <= 0.0) return;
  const double t0 = previousTime_;
  const double t1 = lastTime_;
  if (t0 > budget && t1 > budget) {
    Degrade();
    // A second step while bit 256 or 128 remains brings high detail down faster: with all features
    // in use, 511 goes straight to 127.
    if ((level_ & 0x180) != 0) Degrade();
    blockRestore_ = false;
    return;
  }
  // During an open operation one slow frame is enough, and the second step is taken while 32, 64,
  // 128 or 256 is set.
  if (OperationOpen() && t1 > budget) {
    Degrade();
    if ((level_ & 0x1E0) != 0) Degrade();
    blockRestore_ = false;
    return;
  }
  if (budget > t0 && budget > t1 && !blockRestore_) {
    if (frameFlags_ == kFullDetail) return;
    if (frameFlags_ == 1 && reduction_ > 0) {
      --reduction_;
      return;
    }
    const int before = level_;
    Restore();
    if (level_ != before) levelChanged_ = true;
    return;
  }
  if (t0 > budget && t1 < budget) {
    // A slow frame and then a fast one: restoring now could make drawing slow again, so the level
    // is held until a later Degrade or Reset.
    blockRestore_ = true;
    return;
  }
  // The frame drawn right after a restore broke the budget, so that step is taken back and further
  // restores are blocked.
  if (restoredLast && t0 < budget && budget < t1) {
    Degrade();
    blockRestore_ = true;
  }
}
