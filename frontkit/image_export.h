// Limits and arithmetic that keep an exported picture's size and line scale within bounds.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "frontkit/frontkit_export.h"

namespace Vellomar::ImageExport {

using mirova::utils::mirova_ustring;

FRONTKIT_API uint32_t MinimumImageSize();
FRONTKIT_API uint32_t MaximumImageSize();
FRONTKIT_API double MinimumLineScale();
FRONTKIT_API double MaximumLineScale();
// frontkit's DPI scale factor, as ConfigureDpiScaleFactor set it.
FRONTKIT_API double DefaultLineScale();

// width / height; 1.0 when either is 0.
FRONTKIT_API double AspectRatio(unsigned width, unsigned height);
// Rounded half up: width / ratio and height × ratio.
FRONTKIT_API unsigned HeightForWidth(unsigned width, double ratio);
FRONTKIT_API unsigned WidthForHeight(unsigned height, double ratio);
// The range of each side that keeps the other within the size limits at the
// view's aspect ratio. Nothing is written for a side that is not positive;
// a null pointer is skipped.
FRONTKIT_API void ImageSizeContraints(const int& width, const int& height, unsigned* minWidth, unsigned* maxWidth,
                                      unsigned* minHeight, unsigned* maxHeight);

// Two decimals in the user's separator, "~ " in front when that rounded the
// scale; `trimZeros` drops a separator followed by "00".
FRONTKIT_API mirova_ustring FormatLineScale(double scale, bool trimZeros);
// Digits and the user's separator only, decimals past the second dropped;
// true and *scale set when the value lies within the line-scale limits.
FRONTKIT_API bool ParseLineScale(const mirova_ustring& text, double* scale);

}  // namespace Vellomar::ImageExport
