/*
 * Works out one context's limits in layers: first what the driver's names and GL report, then
 * fixed vendor limits, then the user's overrides, each layer overwriting the one before. The
 * overrides are process-wide variables, so a setter changes nothing in an object that is already
 * initialised and has to run before Initialize. Initialize asks GL for a range and therefore needs
 * a current context.
 */
#include "common/gl/platform_caps_and_wars.h"

#include <GL/glew.h>

#include "common/gl/log_printf.h"

namespace mirova::gl {

namespace {

// A width has no override at 0, the integers at -1, because 0 is a real request for them: no
// storage, no samples, no display lists.
float g_solidLineWidthOverride = 0.0f;
float g_stippledLineWidthOverride = 0.0f;
int g_fboStorageOverride = -1;
int g_sampleCountOverride = -1;
int g_displayListOverride = -1;
bool g_fboTextureBackingStore = false;

// The search is case-sensitive, so callers pass upper-case words and text that went through
// ToUpper.
bool Contains(const utils::mirova_ustring& text, const char* word) {
  return text.find(utils::mirova_ustring(word)) != utils::mirova_ustring::npos;
}

}  // namespace

void PlatformCapabilitiesAndWorkarounds::SetMaxSolidLineWidthOverride(float width) {
  g_solidLineWidthOverride = width;
}
void PlatformCapabilitiesAndWorkarounds::SetMaxStippledLineWidthOverride(float width) {
  g_stippledLineWidthOverride = width;
}
void PlatformCapabilitiesAndWorkarounds::SetFboTextureBackingStoreOverride(int value) { g_fboStorageOverride = value; }
void PlatformCapabilitiesAndWorkarounds::SetMaxSampleCountWithFastFeedbackOverride(int count) {
  g_sampleCountOverride = count;
}
void PlatformCapabilitiesAndWorkarounds::SetDisplayListSupportOverride(int value) { g_displayListOverride = value; }

// The process-wide backing store result is no override and keeps its value here.
void PlatformCapabilitiesAndWorkarounds::ResetOverrides() {
  g_solidLineWidthOverride = 0.0f;
  g_stippledLineWidthOverride = 0.0f;
  g_fboStorageOverride = -1;
  g_sampleCountOverride = -1;
  g_displayListOverride = -1;
}

bool PlatformCapabilitiesAndWorkarounds::GetProcessFboTextureBackingStore() { return g_fboTextureBackingStore; }

bool PlatformCapabilitiesAndWorkarounds::Initialize(const GLDriverInfo& driverInfo) {
  // Overrides changed after the first success do not reach this object, since nothing below runs
  // again.
  if (initialized_) return true;
  if (!driverInfo.gathered) return false;

  utils::mirova_ustring vendor = driverInfo.vendor;
  vendor.ToUpper();
  utils::mirova_ustring renderer = driverInfo.renderer;
  renderer.ToUpper();
  if (Contains(vendor, "NVIDIA")) supportsDisplayLists_ = true;
  if (Contains(vendor, "INTEL")) isIntel_ = true;
  isSoftwareRenderer_ = Contains(renderer, "LLVMPIPE") || Contains(renderer, "SOFTPIPE") ||
                        Contains(renderer, "SOFTWARE RASTERIZER");

  GLint range[2] = {0, 0};
  glGetIntegerv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  // Both widths start at the upper end of the range; if the query fails they stay at the 0 set
  // above.
  maxSolidLineWidth_ = maxStippledLineWidth_ = static_cast<float>(range[1]);

  // The second vendor name is spelled out because a bare "ATI" also occurs inside "CORPORATION".
  if (Contains(vendor, "AMD") || Contains(vendor, "ATI TECHNOLOGIES")) {
    maxStippledLineWidth_ = 2.0f;
    if (Contains(renderer, "HD 3650") || Contains(renderer, "HD 3450")) maxSolidLineWidth_ = 2.0f;
  }

  // Overrides come after the vendor rules so that a user's 5 replaces an AMD limit of 2. Each
  // message is logged before the assignment, while the old value is still there to print.
  if (g_solidLineWidthOverride > 0.0f) {
    LogPrintf("PlatformCapsAndWARs::Initialize(): Max solid line width %f overriden with user value %f\n",
              maxSolidLineWidth_, g_solidLineWidthOverride);
    maxSolidLineWidth_ = g_solidLineWidthOverride;
  }
  if (g_stippledLineWidthOverride > 0.0f) {
    LogPrintf("PlatformCapsAndWARs::Initialize(): Max stippled line width %f overriden with user value %f\n",
              maxStippledLineWidth_, g_stippledLineWidthOverride);
    maxStippledLineWidth_ = g_stippledLineWidthOverride;
  }
  if (g_fboStorageOverride >= 0) {
    // Every positive value means on, so 1 and 7 give the same result.
    const bool storage = g_fboStorageOverride > 0;
    LogPrintf("PlatformCapsAndWARs::Initialize(): Computed FBO storage value %d overriden with user value %d\n",
              fboTextureBackingStore_ ? 1 : 0, storage ? 1 : 0);
    fboTextureBackingStore_ = storage;
  }
  if (g_sampleCountOverride >= 0) {
    LogPrintf(
        "PlatformCapsAndWARs::Initialize(): Max sample count with fast feedback %d overriden with user value %d\n",
        maxSampleCountWithFastFeedback_, g_sampleCountOverride);
    maxSampleCountWithFastFeedback_ = g_sampleCountOverride;
  }
  // Only 0 acts: a 1 cannot turn lists on for a vendor that was not given them above.
  if (g_displayListOverride == 0) {
    LogPrintf("PlatformCapsAndWARs::Initialize(): Display list support %d overriden with user value %d\n",
              supportsDisplayLists_ ? 1 : 0, 0);
    supportsDisplayLists_ = false;
  }

  // With several contexts, the one initialised last decides the process-wide value.
  g_fboTextureBackingStore = fboTextureBackingStore_;
  initialized_ = true;
  return true;
}

}  // namespace mirova::gl
