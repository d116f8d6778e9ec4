/*
 * Turns an image's size into one usable for a texture, from two process-wide settings and a driver
 * limit read through an installed callback. The limit is worked out afresh on each fit, so a
 * changed setting or reader takes effect at the next call. Checking an image and resizing it share
 * the same fitting rule and therefore agree.
 */
#include "common/utils/gl/texture_size.h"

#include <algorithm>

#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"

namespace mirova::gl {

namespace {

constexpr int32_t kFixedLimit = 1024;
constexpr int32_t kLargestLimit = 4096;

int32_t maxTextureSize = -1;
int32_t roundDownIfAbove = -1;
DriverMaxTextureSizeReader driverReader = nullptr;

bool IsPowerOfTwo(int32_t value) { return value > 1 && (value & (value - 1)) == 0; }

// 300 becomes 512 and 512 stays; zero and negative sides become 2. The bound at 2^30 keeps the
// shift from overflowing.
int32_t RaiseToPowerOfTwo(int32_t side) {
  if (side == 1) return 1;
  if (side <= 0) return 2;
  int32_t power = 1;
  while (power < side && power < (1 << 30)) power <<= 1;
  return power;
}

}  // namespace

void SetMaxTextureSize(int32_t size) {
  if (size != -1 && size != 0 && !IsPowerOfTwo(size)) return;
  // Stored before posting, so an observer that reads the setting in response finds the new value.
  maxTextureSize = size;
  CNotificationCenter::GetInstance().Post(kMaxTextureSizeChangedNotification, nullptr);
}

int32_t GetMaxTextureSize() { return maxTextureSize; }

void SetTextureRoundDownIfAbove(int32_t threshold) {
  if (threshold < -1) return;
  roundDownIfAbove = threshold;
}

int32_t GetTextureRoundDownIfAbove() { return roundDownIfAbove; }

DriverMaxTextureSizeReader SetDriverMaxTextureSizeReader(DriverMaxTextureSizeReader reader) {
  const DriverMaxTextureSizeReader previous = driverReader;
  driverReader = reader;
  return previous;
}

int32_t GetEffectiveMaxTextureSize() {
  if (maxTextureSize == -1) return kFixedLimit;
  // The reader is called only when the setting is not -1; -1 here marks an unknown driver limit.
  int32_t driver = driverReader != nullptr ? driverReader() : -1;
  if (driver > 0) driver = std::clamp(driver, kFixedLimit, kLargestLimit);
  if (maxTextureSize == 0) return driver > 0 ? driver : kFixedLimit;
  // Setting 2048 with a driver value of 16384 gives min(2048, 4096) = 2048; with no reader it
  // gives 1024.
  return std::min(maxTextureSize, driver > 0 ? driver : kFixedLimit);
}

bool FitTextureSize(int32_t& width, int32_t& height) {
  const int32_t originalWidth = width;
  const int32_t originalHeight = height;
  width = RaiseToPowerOfTwo(width);
  height = RaiseToPowerOfTwo(height);
  const int32_t limit = GetEffectiveMaxTextureSize();
  // Both sides halve together to keep their ratio: at limit 1024, 3000x100 is raised to 4096x128
  // and ends as 1024x32. Halving stops once a side drops below 2.
  while (width > limit || height > limit) {
    width >>= 1;
    height >>= 1;
    if (width < 2 || height < 2) break;
  }
  if (roundDownIfAbove == 0 || (roundDownIfAbove > 0 && (width > roundDownIfAbove || height > roundDownIfAbove))) {
    width >>= 1;
    height >>= 1;
  }
  // The threshold's halving counts as a change too: without it the
  // threshold would never shrink images that are already powers of two.
  return width != originalWidth || height != originalHeight;
}

bool NeedsTextureResize(const mirova::imageutils::ImageRep& image) {
  // The fit changes these local copies, not the image.
  int32_t width = image.GetWidth();
  int32_t height = image.GetHeight();
  return FitTextureSize(width, height);
}

bool ResizeForTexture(mirova::imageutils::ImageRep& image) {
  if (!image.IsValid()) return false;
  int32_t width = image.GetWidth();
  int32_t height = image.GetHeight();
  if (!FitTextureSize(width, height)) return false;
  // The image's own bilinear scaler leaves grey images alone; the image
  // library's bilinear filter takes them.
  if (image.IsGrey()) return image.RescaleBilinear(width, height);
  return image.Resize(width, height);
}

}  // namespace mirova::gl
