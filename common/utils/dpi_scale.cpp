#include "common/utils/dpi_scale.h"

#include <cmath>
#include <limits>

#include "common/utils/system_info.h"

namespace mirova::utils {

namespace {

float g_dpiScaleFactor = 1.0f;

// Float to int without undefined behaviour for results outside the int range
// (a screen reporting 0 DPI would give an infinite unscale).
int Saturate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

void SetDpiScaleFactor(float factor) {
  if (factor > 0.0f) {
    g_dpiScaleFactor = factor;
    return;
  }
  g_dpiScaleFactor = static_cast<float>(GetScreenDpi()) / 96.0f;
}

float GetDpiScaleFactor() { return g_dpiScaleFactor; }

int ScaleForDpi(int size) {
  if (g_dpiScaleFactor == 1.0f) return size;
  return Saturate(std::floor(static_cast<float>(size) * g_dpiScaleFactor + 0.5f));
}

int UnscaleForDpi(int scaledSize) {
  return Saturate((1.0f / g_dpiScaleFactor) * static_cast<float>(scaledSize));
}

}  // namespace mirova::utils
