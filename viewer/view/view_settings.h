// The program settings the view, its tools and its off-screen contexts read:
// process-wide values with built-in defaults, each replaced by one setter
// when the program's preferences are loaded at start-up.
#pragma once

#include <cstdint>

namespace ViewSettings {

// Level of detail ("LODPreferences").
// The longest acceptable frame, in seconds; 0.1667.
double GetMaxDrawTime();
void SetMaxDrawTime(double seconds);
// The detail flags a tool keeps while it is active; 3.
int32_t GetRequiredToolLOD();
void SetRequiredToolLOD(int32_t flags);
// The detail flags camera motions and wheel zooms keep; 1.
int32_t GetRequiredCameraLOD();
void SetRequiredCameraLOD(int32_t flags);
// The bounds of the wait before a full-detail frame, in seconds; 1 and 5.
double GetFullDetailRenderDelayMin();
void SetFullDetailRenderDelayMin(double seconds);
double GetFullDetailRenderDelayMax();
void SetFullDetailRenderDelayMax(double seconds);

// "Preferences".
// Fast feedback while navigating; on.
bool GetUseFastFeedback();
void SetUseFastFeedback(bool on);
// The wheel zoom's direction: 0 reverses the wheel amount; 0.
int32_t GetWheelStyle();
void SetWheelStyle(int32_t style);
// The size limit of off-screen rendering contexts; 0.
int32_t GetMaxContextSize();
void SetMaxContextSize(int32_t size);
// How new views draw face shadows, 0 to 3; any other value is taken as 0.
int32_t GetFaceShadowsDrawingMethod();
void SetFaceShadowsDrawingMethod(int32_t method);

// Every value back to its built-in default.
void Reset();

}  // namespace ViewSettings
