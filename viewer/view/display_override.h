// Switches display features of a model off while it is printed or exported
// (axes, selection, edge effects, shadows, text, watermarks by the flags)
// and puts every one of them back on Restore, without undo records and
// without "Rendering Options Change" notices in between.
#pragma once

#include <cstdint>
#include <memory>

class CRenderingOptions;
class CVellomarModel;

inline constexpr const char* kDisplayOverrideRestoreNotification = "DisplayOverrideRestoreNotification";

class DisplayOverride {
 public:
  enum Flag : int32_t {
    kNoEdgeEffects = 0x01,
    kNoShadows = 0x02,
    kNoTextOrDimensions = 0x04,
    kWhiteBackground = 0x08,
    kNoWatermarks = 0x10,
    kShowAxes = 0x20,
    kKeepAxes = 0x40,
    kNoAspectBars = 0x80,
    kKeepViewState = 0x100,
  };

  // Applies at once when the model is not null.
  DisplayOverride(CVellomarModel* model, int32_t flags);
  // The owner calls Restore; the object only frees what it saved.
  ~DisplayOverride();
  DisplayOverride(const DisplayOverride&) = delete;
  DisplayOverride& operator=(const DisplayOverride&) = delete;

  void Apply(CVellomarModel* model, int32_t flags);
  // Puts everything back and posts "DisplayOverrideRestoreNotification"
  // with the model; nothing when inactive.
  void Restore();
  bool IsActive() const { return model_ != nullptr; }

 private:
  CVellomarModel* model_ = nullptr;
  std::unique_ptr<CRenderingOptions> savedOptions_;
  bool savedShadows_ = false;
  bool savedNorth_ = false;
  // Run-time flags the options copy leaves alone.
  bool savedViewName_ = true;
  bool savedComponentContext_ = true;
  bool savedCameraBounds_ = false;
};
