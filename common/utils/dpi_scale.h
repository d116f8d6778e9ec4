// The process-wide display scale factor by which user-interface pixel sizes grow on high-resolution screens.
#pragma once

namespace mirova::utils {

// A factor above 0 is taken as it is; 0, a negative value or NaN takes the
// screen's resolution / 96 instead. Set once at start-up; 1.0 until then.
void SetDpiScaleFactor(float factor);
float GetDpiScaleFactor();

// floor(size × factor + 0.5) in single precision; the size itself while the factor is exactly 1.
int ScaleForDpi(int size);
// (1 / factor) × size in single precision, truncated toward zero.
int UnscaleForDpi(int scaledSize);

}  // namespace mirova::utils
