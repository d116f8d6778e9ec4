/*
 * Holds the limits and the arithmetic for exporting an image: sides of 1 to 9999 pixels, line
 * scales of 0.25 to 100, and the step from one side to the other through their ratio. It keeps no
 * state. Calculated sides are rounded by one shared helper, and line scales are written and read
 * with the locale's decimal separator.
 */
#include "frontkit/image_export.h"

#include <climits>

#include "common/utils/angle_formatter.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/length_formatter.h"
#include "common/utils/locale_number.h"

namespace Vellomar::ImageExport {

namespace {

constexpr uint32_t kMinimumImageSize = 1;
constexpr uint32_t kMaximumImageSize = 9999;
constexpr double kMinimumLineScale = 0.25;
constexpr double kMaximumLineScale = 100.0;
constexpr int32_t kLineScaleDecimals = 2;

// The integer part of value + 0.5 as a signed 32-bit integer; a value out of
// that range gives its smallest, as the hardware conversion does.
int32_t RoundHalfUp(double value) {
  const double shifted = value + 0.5;
  // The cast drops the fraction, so values just short of one past either end still fit. NaN fails
  // both comparisons and gives the smallest integer too.
  if (!(shifted > -2147483649.0 && shifted < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(shifted);
}

}  // namespace

uint32_t MinimumImageSize() { return kMinimumImageSize; }
uint32_t MaximumImageSize() { return kMaximumImageSize; }
double MinimumLineScale() { return kMinimumLineScale; }
double MaximumLineScale() { return kMaximumLineScale; }

double DefaultLineScale() { return mirova::utils::GetDpiScaleFactor(); }

double AspectRatio(unsigned width, unsigned height) {
  if (width == 0 || height == 0) return 1.0;
  return static_cast<double>(width) / static_cast<double>(height);
}

// A width of 1000 at ratio 1.5 gives 666.67, so 667. The result is not held to the size limits.
unsigned HeightForWidth(unsigned width, double ratio) {
  return static_cast<unsigned>(RoundHalfUp(static_cast<double>(width) / ratio));
}

unsigned WidthForHeight(unsigned height, double ratio) {
  return static_cast<unsigned>(RoundHalfUp(static_cast<double>(height) * ratio));
}

// Narrows the limits so that both sides stay in range at a fixed ratio. For 200 by 100 the width
// starts at 2 and the height ends at 5000, from 4999.5. A size that is not positive leaves the
// outputs untouched, and null outputs are skipped.
void ImageSizeContraints(const int& width, const int& height, unsigned* minWidth, unsigned* maxWidth,
                         unsigned* minHeight, unsigned* maxHeight) {
  if (width <= 0 || height <= 0) return;
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  const double low = kMinimumImageSize;
  const double high = kMaximumImageSize;
  unsigned results[4] = {kMinimumImageSize, kMaximumImageSize, kMinimumImageSize, kMaximumImageSize};
  if (width < height) {
    results[1] = static_cast<unsigned>(RoundHalfUp(high * ratio));
    results[2] = static_cast<unsigned>(RoundHalfUp(low / ratio));
  } else if (width > height) {
    results[0] = static_cast<unsigned>(RoundHalfUp(low * ratio));
    results[3] = static_cast<unsigned>(RoundHalfUp(high / ratio));
  }
  unsigned* outputs[4] = {minWidth, maxWidth, minHeight, maxHeight};
  for (int i = 0; i < 4; ++i) {
    if (outputs[i] != nullptr) *outputs[i] = results[i];
  }
}

mirova_ustring FormatLineScale(double scale, bool trimZeros) {
  mirova_ustring text = mirova::utils::FormatAngle(scale, kLineScaleDecimals);
  if (!trimZeros) return text;
  const mirova_ustring zeros = mirova_ustring(1, mirova::utils::GetDecimalSeparator()) + u"00";
  // Whole scales lose their decimals: "2.00" becomes "2", while "2.50" stays.
  for (size_t at = text.find(zeros); at != mirova_ustring::npos; at = text.find(zeros, at)) {
    text.erase(at, zeros.size());
  }
  return text;
}

// Writes the scale only on success. Signs, exponents and spaces are refused.
bool ParseLineScale(const mirova_ustring& text, double* scale) {
  if (scale == nullptr) return false;
  const char16_t separator = mirova::utils::GetDecimalSeparator();
  for (char16_t unit : text) {
    if (!(unit >= u'0' && unit <= u'9') && unit != separator) return false;
  }
  mirova_ustring number = text;
  const size_t point = number.find(separator);
  if (point != mirova_ustring::npos && number.size() - point - 1 > static_cast<size_t>(kLineScaleDecimals)) {
    // Extra decimals are cut, not rounded: "1.239" becomes "1.23", and "0.249" becomes "0.24",
    // which is then too small.
    number.resize(point + 1 + kLineScaleDecimals);
  }
  double value = 0;
  if (!mirova::utils::ParseLocaleDouble(number.c_str(), value)) return false;
  const double rounded = mirova::utils::RoundToDecimals(value, kLineScaleDecimals);
  if (!(rounded >= kMinimumLineScale && rounded <= kMaximumLineScale)) return false;
  *scale = rounded;
  return true;
}

}  // namespace Vellomar::ImageExport
