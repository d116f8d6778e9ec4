#include "model/scenes/scene_options.h"

#include <algorithm>

using mirova::utils::CConversionError;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

struct PageValues {
  bool showTransition = true;
  double transitionTime = 1.5;
};

struct SlideshowValues {
  bool loopSlideshow = true;
  double slideTime = 1.0;
};

PageValues g_pageDefaults;
SlideshowValues g_slideshowDefaults;
CPageOptions* g_currentPage = nullptr;
CSlideshowOptions* g_currentSlideshow = nullptr;

// The key's value converted to its field's type: false for an unknown key or
// a value that does not convert, leaving both fields alone.
bool StoreKey(const mirova_ustring& key, const CTypedValue& value, const char16_t* flagKey, bool& flag,
              const char16_t* timeKey, double& time) {
  try {
    if (key == flagKey) flag = value.AsBool();
    else if (key == timeKey) time = value.AsDouble();
    else return false;
  } catch (const CConversionError&) {
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Page options

CPageOptions::CPageOptions()
    : showTransition_(g_pageDefaults.showTransition), transitionTime_(g_pageDefaults.transitionTime) {}

CPageOptions::~CPageOptions() {
  if (g_currentPage == this) g_currentPage = nullptr;
}

mirova_ustring CPageOptions::GetKeyName(int index) const {
  if (index == 0) return u"ShowTransition";
  if (index == 1) return u"TransitionTime";
  return {};
}

bool CPageOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  if (!StoreKey(key, value, u"ShowTransition", showTransition_, u"TransitionTime", transitionTime_)) return false;
  PostChanged(key);
  return true;
}

CTypedValue CPageOptions::GetValue(const mirova_ustring& key) const {
  if (key == u"ShowTransition") return CTypedValue(showTransition_);
  if (key == u"TransitionTime") return CTypedValue(transitionTime_);
  return {};
}

void CPageOptions::ResetToDefaults() {
  showTransition_ = g_pageDefaults.showTransition;
  transitionTime_ = g_pageDefaults.transitionTime;
}

void CPageOptions::Activate() { g_currentPage = this; }

CPageOptions* CPageOptions::GetCurrent() { return g_currentPage; }

bool CPageOptions::GetShowTransition() {
  return g_currentPage != nullptr ? g_currentPage->showTransition_ : g_pageDefaults.showTransition;
}

void CPageOptions::SetShowTransition(bool show) {
  (g_currentPage != nullptr ? g_currentPage->showTransition_ : g_pageDefaults.showTransition) = show;
}

double CPageOptions::GetTransitionTime() {
  return g_currentPage != nullptr ? g_currentPage->transitionTime_ : g_pageDefaults.transitionTime;
}

void CPageOptions::SetTransitionTime(double seconds) {
  (g_currentPage != nullptr ? g_currentPage->transitionTime_ : g_pageDefaults.transitionTime) =
      std::max(seconds, 0.0);
}

void CPageOptions::StoreAsDefaults() {
  if (g_currentPage == nullptr) return;
  g_pageDefaults = {g_currentPage->showTransition_, g_currentPage->transitionTime_};
  g_currentPage->StoreAsPrototypeDefaults();
}

// ---------------------------------------------------------------------------
// Slideshow options

CSlideshowOptions::CSlideshowOptions()
    : loopSlideshow_(g_slideshowDefaults.loopSlideshow), slideTime_(g_slideshowDefaults.slideTime) {}

CSlideshowOptions::~CSlideshowOptions() {
  if (g_currentSlideshow == this) g_currentSlideshow = nullptr;
}

mirova_ustring CSlideshowOptions::GetKeyName(int index) const {
  if (index == 0) return u"LoopSlideshow";
  if (index == 1) return u"SlideTime";
  return {};
}

bool CSlideshowOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  if (!StoreKey(key, value, u"LoopSlideshow", loopSlideshow_, u"SlideTime", slideTime_)) return false;
  PostChanged(key);
  return true;
}

CTypedValue CSlideshowOptions::GetValue(const mirova_ustring& key) const {
  if (key == u"LoopSlideshow") return CTypedValue(loopSlideshow_);
  if (key == u"SlideTime") return CTypedValue(slideTime_);
  return {};
}

void CSlideshowOptions::ResetToDefaults() {
  loopSlideshow_ = g_slideshowDefaults.loopSlideshow;
  slideTime_ = g_slideshowDefaults.slideTime;
}

void CSlideshowOptions::Activate() { g_currentSlideshow = this; }

CSlideshowOptions* CSlideshowOptions::GetCurrent() { return g_currentSlideshow; }

bool CSlideshowOptions::GetLoopSlideshow() {
  return g_currentSlideshow != nullptr ? g_currentSlideshow->loopSlideshow_ : g_slideshowDefaults.loopSlideshow;
}

void CSlideshowOptions::SetLoopSlideshow(bool loop) {
  (g_currentSlideshow != nullptr ? g_currentSlideshow->loopSlideshow_ : g_slideshowDefaults.loopSlideshow) = loop;
}

double CSlideshowOptions::GetSlideTime() {
  return g_currentSlideshow != nullptr ? g_currentSlideshow->slideTime_ : g_slideshowDefaults.slideTime;
}

void CSlideshowOptions::SetSlideTime(double seconds) {
  (g_currentSlideshow != nullptr ? g_currentSlideshow->slideTime_ : g_slideshowDefaults.slideTime) = seconds;
}

void CSlideshowOptions::StoreAsDefaults() {
  if (g_currentSlideshow == nullptr) return;
  g_slideshowDefaults = {g_currentSlideshow->loopSlideshow_, g_currentSlideshow->slideTime_};
  g_currentSlideshow->StoreAsPrototypeDefaults();
}
