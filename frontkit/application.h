// What the host hands frontkit (its notification centre, main window, translator, DPI scale) and frontkit's end-of-run release.
#pragma once

#include <functional>

#include "common/utils/ustring.h"
#include "frontkit/frontkit_export.h"
#include "ui/framework/window_types.h"

class CNotificationCenter;

namespace common::application {

using mirova::utils::mirova_ustring;
using Localizer = std::function<mirova_ustring(const char*)>;

// The host's centre; frontkit posts to it only when one was set.
FRONTKIT_API void SetMainNotificationCenter(CNotificationCenter& center);
// Null until SetMainNotificationCenter: callers test it.
FRONTKIT_API CNotificationCenter* GetMainNotificationCenter();

// The default owner of frontkit's message boxes; null until set.
FRONTKIT_API void SetMainWindowHandle(mirova::mfc::HWND handle);
FRONTKIT_API mirova::mfc::HWND GetMainWindowHandle();

// Replaces (and destroys) the stored translator; an empty one clears it.
FRONTKIT_API void SetLocalizer(Localizer localizer);
// The translator's text for the UTF-8 key, or the key itself without one.
FRONTKIT_API mirova_ustring Localize(const char* text);

// frontkit's own DPI scale: the factor when above 0, else the screen's DPI / 96.
FRONTKIT_API void ConfigureDpiScaleFactor(float factor);

// For the end of the host's run: drops the translator, then frontkit's
// online check, then the process-wide preferences object.
FRONTKIT_API void CleanUp();

}  // namespace common::application

// A language's resource bundle becomes frontkit's resource module, ahead of
// frontkit's own resources; a bundle loaded before stays loaded. False, with
// the module unchanged, when the file cannot be loaded.
FRONTKIT_API bool LoadFrontkitResourceDll(const char16_t* fileName);
