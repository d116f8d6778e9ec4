/*
 * Keeps two small sets of scene settings, each a flag and a time, behind one shared provider
 * class. The subclasses differ in their traits, which give the key names and point to the process
 * defaults and to the current instance. The static accessors go through InForce, which picks the
 * current instance's values or, without one, the defaults. A new provider copies the defaults and
 * becomes current only through Activate.
 */
#include "model/scenes/scene_options.h"

#include <algorithm>

using mirova::utils::CConversionError;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

// Constant-initialised, so usable from any static initialiser.
CSceneOptionsProvider::Values g_pageDefaults{true, 1.5};
CSceneOptionsProvider::Values g_slideshowDefaults{true, 1.0};
CSceneOptionsProvider* g_currentPage = nullptr;
CSceneOptionsProvider* g_currentSlideshow = nullptr;

}  // namespace

const CSceneOptionsProvider::Traits CPageOptions::kTraits = {u"PageOptions", u"ShowTransition", u"TransitionTime",
                                                             &g_pageDefaults, &g_currentPage};
const CSceneOptionsProvider::Traits CSlideshowOptions::kTraits = {
    u"SlideshowOptions", u"LoopSlideshow", u"SlideTime", &g_slideshowDefaults, &g_currentSlideshow};

CSceneOptionsProvider::CSceneOptionsProvider(const Traits& traits) : traits_(&traits), values_(*traits.defaults) {}

CSceneOptionsProvider::~CSceneOptionsProvider() {
  // Destroying a clone that is not current must leave the pointer alone, while destroying the
  // current instance must clear it, or InForce would follow a dangling pointer.
  if (*traits_->current == this) *traits_->current = nullptr;
}

mirova_ustring CSceneOptionsProvider::GetKeyName(int index) const {
  if (index == 0) return traits_->flagKey;
  if (index == 1) return traits_->timeKey;
  return {};
}

bool CSceneOptionsProvider::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  try {
    // A failed conversion throws before the assignment, so values_ stays unchanged and nothing is
    // posted.
    if (key == traits_->flagKey) values_.flag = value.AsBool();
    else if (key == traits_->timeKey) values_.seconds = value.AsDouble();
    else return false;
  } catch (const CConversionError&) {
    return false;
  }
  PostChanged(key);
  return true;
}

CTypedValue CSceneOptionsProvider::GetValue(const mirova_ustring& key) const {
  if (key == traits_->flagKey) return CTypedValue(values_.flag);
  if (key == traits_->timeKey) return CTypedValue(values_.seconds);
  return {};
}

void CSceneOptionsProvider::ResetToDefaults() { values_ = *traits_->defaults; }

void CSceneOptionsProvider::Activate() { *traits_->current = this; }

// The result is a reference, so assigning through it changes the instance or the defaults
// directly, without PostChanged.
CSceneOptionsProvider::Values& CSceneOptionsProvider::InForce(const Traits& traits) {
  CSceneOptionsProvider* current = *traits.current;
  return current != nullptr ? current->values_ : *traits.defaults;
}

void CSceneOptionsProvider::StoreAsDefaults(const Traits& traits) {
  CSceneOptionsProvider* current = *traits.current;
  if (current == nullptr) return;
  *traits.defaults = current->values_;
  current->StoreAsPrototypeDefaults();
}

CPageOptions::CPageOptions() : CSceneOptionsProvider(kTraits) {}

void CPageOptions::SetTransitionTime(double seconds) { InForce(kTraits).seconds = std::max(seconds, 0.0); }

CPageOptions* CPageOptions::GetCurrent() { return static_cast<CPageOptions*>(g_currentPage); }

CSlideshowOptions::CSlideshowOptions() : CSceneOptionsProvider(kTraits) {}

CSlideshowOptions* CSlideshowOptions::GetCurrent() { return static_cast<CSlideshowOptions*>(g_currentSlideshow); }
