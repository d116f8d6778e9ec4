// The program's settings: read once at start-up from the preferences into
// the variables of the layers that use them, and the graphics settings
// written back when the graphics card's settings change.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace Preferences {

// Fills every program setting, in a fixed order, from the current
// preferences object; a missing key leaves the variable as it is. Values
// outside what a setting takes are ignored (or, for the face-shadow drawing
// method, taken as 0). The validity-check options and the accent colours are
// read only when the section "Preferences" exists. Starts with the
// localisation data's default location.
void Load();

// The int of `key` in the section "Preferences".
int32_t GetInt(const mirova::utils::mirova_ustring& key, int32_t defaultValue);

// Writes "UseFastFeedback", "AAMethod", "Textures"/"MaxGLSize" and
// "ValidateGraphicsCardPrefs" from the current values.
void SaveGraphicsSettings();

// Sets the foundation's maximum texture size, then writes the size in force
// to "Textures"/"MaxGLSize".
void SetMaxTextureSize(int32_t size);

// Whether start-up validates the graphics settings; written by SaveGraphicsSettings.
void SetValidateGraphicsCardPrefs(bool validate);
bool GetValidateGraphicsCardPrefs();

// The anti-aliasing (multisample) setting the graphics settings choose; 0.
int32_t GetAAMethod();
void SetAAMethod(int32_t method);

// Whether adding the first scene shows the scene tabs; on.
bool GetDisplayTabs();

// "NewModelCount" as read, and the second count the usage ping reports with
// it, which this program never sets.
void GetNewModelCount(int32_t& count, int32_t& secondCount);

// The program's own values back to their built-in defaults (for tests).
void ResetForTesting();

}  // namespace Preferences
