// The settings of scene changes: whether they are animated and for how long
// (page options), and whether the slideshow loops and how long each scene
// shows (slideshow options). The providers of the active model are the
// current instances that the process-wide accessors read and write.
#pragma once

#include "model/scenes/options_manager.h"

class CPageOptions : public COptionsProvider {
 public:
  // Starts from the process defaults.
  CPageOptions();
  CPageOptions(const CPageOptions& other) = default;
  CPageOptions& operator=(const CPageOptions& other) = default;
  // Stops being the current instance.
  ~CPageOptions() override;

  mirova::utils::mirova_ustring GetName() const override { return u"PageOptions"; }
  int GetKeyCount() const override { return 2; }
  // 0 "ShowTransition", 1 "TransitionTime".
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  // Stored as given (no clamping); posts "Option Provider Changed".
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  bool IsSceneProvider() const override { return true; }
  // From the process defaults.
  void ResetToDefaults() override;
  COptionsProvider* Clone() const override { return new CPageOptions(*this); }
  // Becomes the current instance.
  void Activate() override;

  // On the current instance, else on the process defaults.
  static bool GetShowTransition();
  static void SetShowTransition(bool show);
  // Seconds.
  static double GetTransitionTime();
  // Negative times store 0.
  static void SetTransitionTime(double seconds);
  // The current instance's values become the process defaults and the
  // prototype's; nothing without a current instance.
  static void StoreAsDefaults();
  static CPageOptions* GetCurrent();

 private:
  bool showTransition_;
  double transitionTime_;
};

class CSlideshowOptions : public COptionsProvider {
 public:
  CSlideshowOptions();
  CSlideshowOptions(const CSlideshowOptions& other) = default;
  CSlideshowOptions& operator=(const CSlideshowOptions& other) = default;
  ~CSlideshowOptions() override;

  mirova::utils::mirova_ustring GetName() const override { return u"SlideshowOptions"; }
  int GetKeyCount() const override { return 2; }
  // 0 "LoopSlideshow", 1 "SlideTime".
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  bool IsSceneProvider() const override { return true; }
  void ResetToDefaults() override;
  COptionsProvider* Clone() const override { return new CSlideshowOptions(*this); }
  void Activate() override;

  static bool GetLoopSlideshow();
  static void SetLoopSlideshow(bool loop);
  // Seconds a scene shows.
  static double GetSlideTime();
  // Stored as given: a scene treats a negative time as its own default.
  static void SetSlideTime(double seconds);
  static void StoreAsDefaults();
  static CSlideshowOptions* GetCurrent();

 private:
  bool loopSlideshow_;
  double slideTime_;
};
