/*
 * Holds the view settings in one process-wide struct that the getters read and the setters
 * overwrite. A setter changes the stored value and nothing else, so code that keeps its own copy
 * has to call the getter again to see a change.
 */
#include "viewer/view/view_settings.h"

namespace ViewSettings {
namespace {

// The initialisers are the built-in defaults that Reset returns to; the header's comments quote
// them and have to change along with them.
struct ViewSettingValues {
  double maxDrawTime = 0.1667;
  int32_t requiredToolLOD = 3;
  int32_t requiredCameraLOD = 1;
  double fullDetailRenderDelayMin = 1.0;
  double fullDetailRenderDelayMax = 5.0;
  bool useFastFeedback = true;
  int32_t wheelStyle = 0;
  int32_t maxContextSize = 0;
  int32_t faceShadowsDrawingMethod = 0;
};

ViewSettingValues g_viewSettings;

}  // namespace

double GetMaxDrawTime() { return g_viewSettings.maxDrawTime; }
void SetMaxDrawTime(double seconds) { g_viewSettings.maxDrawTime = seconds; }
int32_t GetRequiredToolLOD() { return g_viewSettings.requiredToolLOD; }
void SetRequiredToolLOD(int32_t flags) { g_viewSettings.requiredToolLOD = flags; }
int32_t GetRequiredCameraLOD() { return g_viewSettings.requiredCameraLOD; }
void SetRequiredCameraLOD(int32_t flags) { g_viewSettings.requiredCameraLOD = flags; }
double GetFullDetailRenderDelayMin() { return g_viewSettings.fullDetailRenderDelayMin; }
void SetFullDetailRenderDelayMin(double seconds) { g_viewSettings.fullDetailRenderDelayMin = seconds; }
double GetFullDetailRenderDelayMax() { return g_viewSettings.fullDetailRenderDelayMax; }
void SetFullDetailRenderDelayMax(double seconds) { g_viewSettings.fullDetailRenderDelayMax = seconds; }
bool GetUseFastFeedback() { return g_viewSettings.useFastFeedback; }
void SetUseFastFeedback(bool on) { g_viewSettings.useFastFeedback = on; }
int32_t GetWheelStyle() { return g_viewSettings.wheelStyle; }
void SetWheelStyle(int32_t style) { g_viewSettings.wheelStyle = style; }
int32_t GetMaxContextSize() { return g_viewSettings.maxContextSize; }
void SetMaxContextSize(int32_t size) { g_viewSettings.maxContextSize = size; }
int32_t GetFaceShadowsDrawingMethod() { return g_viewSettings.faceShadowsDrawingMethod; }
void SetFaceShadowsDrawingMethod(int32_t method) {
  // The one setter that checks its input: 3 is stored as 3, while 4 or -1 becomes 0.
  g_viewSettings.faceShadowsDrawingMethod = method >= 0 && method <= 3 ? method : 0;
}

// Assigning a freshly built struct restores each field, so a field added with an initialiser is
// covered without a change here.
void Reset() { g_viewSettings = ViewSettingValues(); }

}  // namespace ViewSettings
