// The settings of scene changes: whether they are animated and for how long
// (page options), and whether the slideshow loops and how long each scene
// shows (slideshow options). The providers of the active model are the
// current instances that the process-wide accessors read and write.
#pragma once

#include "model/scenes/options_manager.h"

// What the two share: a flag and a time in seconds under two keys, process
// defaults for both, and the class's current instance.
class CSceneOptionsProvider : public COptionsProvider {
 public:
  struct Values {
    bool flag;
    double seconds;
  };
  // One per class.
  struct Traits {
    const char16_t* name;
    const char16_t* flagKey;  // key 0
    const char16_t* timeKey;  // key 1
    Values* defaults;
    CSceneOptionsProvider** current;
  };

  // Stops being the current instance.
  ~CSceneOptionsProvider() override;

  mirova::utils::mirova_ustring GetName() const override { return traits_->name; }
  int GetKeyCount() const override { return 2; }
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  // Stored as given (no clamping); posts "Option Provider Changed".
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  bool IsSceneProvider() const override { return true; }
  // From the process defaults.
  void ResetToDefaults() override;
  // Becomes the current instance.
  void Activate() override;

 protected:
  // Starts from the process defaults.
  explicit CSceneOptionsProvider(const Traits& traits);
  CSceneOptionsProvider(const CSceneOptionsProvider& other) = default;
  CSceneOptionsProvider& operator=(const CSceneOptionsProvider& other) = default;

  // The current instance's values, else the process defaults.
  static Values& InForce(const Traits& traits);
  // The current instance's values become the process defaults and the
  // prototype's; nothing without a current instance.
  static void StoreAsDefaults(const Traits& traits);

 private:
  const Traits* traits_;
  Values values_;
};

class CPageOptions : public CSceneOptionsProvider {
 public:
  // "PageOptions": "ShowTransition" (true) and "TransitionTime" (1.5 seconds).
  CPageOptions();
  COptionsProvider* Clone() const override { return new CPageOptions(*this); }

  // On the current instance, else on the process defaults.
  static bool GetShowTransition() { return InForce(kTraits).flag; }
  static void SetShowTransition(bool show) { InForce(kTraits).flag = show; }
  static double GetTransitionTime() { return InForce(kTraits).seconds; }
  // Negative times store 0.
  static void SetTransitionTime(double seconds);
  static void StoreAsDefaults() { CSceneOptionsProvider::StoreAsDefaults(kTraits); }
  static CPageOptions* GetCurrent();

 private:
  static const Traits kTraits;
};

class CSlideshowOptions : public CSceneOptionsProvider {
 public:
  // "SlideshowOptions": "LoopSlideshow" (true) and "SlideTime" (1 second).
  CSlideshowOptions();
  COptionsProvider* Clone() const override { return new CSlideshowOptions(*this); }

  static bool GetLoopSlideshow() { return InForce(kTraits).flag; }
  static void SetLoopSlideshow(bool loop) { InForce(kTraits).flag = loop; }
  static double GetSlideTime() { return InForce(kTraits).seconds; }
  // Stored as given: a scene treats a negative time as its own default.
  static void SetSlideTime(double seconds) { InForce(kTraits).seconds = seconds; }
  static void StoreAsDefaults() { CSceneOptionsProvider::StoreAsDefaults(kTraits); }
  static CSlideshowOptions* GetCurrent();

 private:
  static const Traits kTraits;
};
