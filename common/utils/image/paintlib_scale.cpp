/*
 * Resizes images by two weighted passes, one along each axis. ResizeToFit and ScaleBy work out a
 * target size and hand it to Resize, which calls PaintlibScale::Scale. Scale builds a weight table
 * per changed axis with BuildTable and runs the horizontal pass before the vertical one, with a
 * temporary image between them. The passes rely on each table row adding up to 256 and staying
 * inside the source.
 */
#include "common/utils/image/paintlib_scale.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>

#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {

// Both sizes must be at least 1. When shrinking, the kernel is stretched by 1 / scale so that no
// source pixel is skipped. From 4 to 2, scale is 0.5, the half width 1.28 and the window 5. Index
// 0 has its centre at 0.5 and reads sources 0 to 2 with raw weights 49, 49 and 0, which are
// brought to 128, 128 and 0.
ContributionTable PaintlibScale::BuildTable(int32_t sourceSize, int32_t destinationSize) const {
  ContributionTable table;
  const double scale = static_cast<double>(destinationSize) / static_cast<double>(sourceSize);
  double halfWidth = filter_.GetWidth();
  double factor = 1.0;
  if (scale < 1.0) {
    halfWidth = filter_.GetWidth() / scale;
    factor = scale;
  }
  table.windowSize = 2 * static_cast<int32_t>(std::ceil(halfWidth)) + 1;
  table.rows = destinationSize;
  table.left.resize(static_cast<size_t>(destinationSize));
  table.right.resize(static_cast<size_t>(destinationSize));
  // Rows that use fewer weights than the window keep zeros at their end; readers stop at the right
  // index and do not reach them.
  table.weights.assign(static_cast<size_t>(destinationSize) * static_cast<size_t>(table.windowSize), 0);

  for (int32_t j = 0; j < destinationSize; ++j) {
    // Maps pixel centres, not corners, onto each other; without the two halves the picture would
    // shift.
    const double centre = (j + 0.5) / scale - 0.5;
    int32_t left = static_cast<int32_t>(std::floor(centre - halfWidth));
    if (left < 1) left = 0;
    int32_t right = static_cast<int32_t>(std::ceil(centre + halfWidth));
    if (right > sourceSize - 1) right = sourceSize - 1;
    // Rounding both ends outwards can give one index too many for the row. Growing 6 to 9, index 4
    // has its centre at 2.5 and the range 1 to 4, four entries for a window of 3. The leftmost
    // lies at least a half width from the centre, so its weight is 0 and dropping it loses
    // nothing.
    if (right - left + 1 > table.windowSize) {
      if (left < sourceSize) {
        ++left;
      } else {
        --right;
      }
    }
    // Keeps at least one valid source index, so the passes cannot read outside the image.
    if (left > sourceSize - 1) left = sourceSize - 1;
    if (right < left) right = left;

    int32_t* weights = table.weights.data() + static_cast<size_t>(j) * table.windowSize;
    int32_t sum = 0;
    const int32_t count = right - left + 1;
    for (int32_t n = 0; n < count; ++n) {
      const int32_t i = left + n;
      // The cast cuts the fraction off, so the raw sum usually misses 256 and is corrected below.
      weights[n] = static_cast<int32_t>(filter_.Value((centre - i) * factor) * factor * 256.0);
      sum += weights[n];
    }
    if (sum <= 0 && count > 0) {
      // Shrinking by more than about 160 times truncates every weight to 0,
      // which would turn the picture black. Spread the 256 over the window
      // in proportion to the kernel instead, rounding the running total so
      // that the row still adds up to exactly 256.
      double total = 0;
      for (int32_t n = 0; n < count; ++n) total += filter_.Value((centre - (left + n)) * factor);
      double running = 0;
      int32_t given = 0;
      for (int32_t n = 0; n < count; ++n) {
        running += total > 0 ? filter_.Value((centre - (left + n)) * factor) : 1.0;
        // Each weight is the step between two rounded running totals, so rounding errors do not
        // pile up. With a kernel total of 0 and three entries, the totals 85, 171 and 256 give
        // weights 85, 86 and 85.
        const auto upTo = static_cast<int32_t>(std::lround(running / (total > 0 ? total : count) * 256.0));
        weights[n] = upTo - given;
        given = upTo;
      }
      weights[count - 1] += 256 - given;
    } else if (sum > 0) {
      // Every row adds up to exactly 256 so that a uniform image stays uniform.
      int32_t others = 0;
      // The division rounds down, so the others never exceed 256 together and the last weight,
      // which takes the remainder, cannot turn negative.
      for (int32_t n = 0; n + 1 < count; ++n) {
        weights[n] = weights[n] * 256 / sum;
        others += weights[n];
      }
      weights[count - 1] = 256 - others;
    }
    table.left[static_cast<size_t>(j)] = left;
    table.right[static_cast<size_t>(j)] = right;
  }
  return table;
}

namespace {

void CopyRows(const ImageRep& from, ImageRep& to) {
  const size_t bytes = static_cast<size_t>(to.GetWidth()) * static_cast<size_t>(to.GetBytesPerPixel());
  if (from.GetRowBytes() == to.GetRowBytes()) {
    std::memcpy(to.GetPixels(), from.GetPixels(), static_cast<size_t>(to.GetRowBytes()) * to.GetHeight());
    return;
  }
  for (int32_t r = 0; r < to.GetHeight(); ++r) std::memcpy(to.GetRow(r), from.GetRow(r), bytes);
}

// Channels must equal the bytes per pixel of both images, since it is the step through the source
// and the destination.
template <typename Accumulator, int Channels>
void HorizontalRows(const ImageRep& from, ImageRep& to, const ContributionTable& table) {
  Accumulator accumulator;
  for (int32_t r = 0; r < to.GetHeight(); ++r) {
    const uint8_t* source = from.GetRow(r);
    uint8_t* destination = to.GetRow(r);
    for (int32_t j = 0; j < to.GetWidth(); ++j, destination += Channels) {
      accumulator.Clear();
      const int32_t* weights = table.Weights(j);
      const int32_t left = table.left[static_cast<size_t>(j)];
      const int32_t right = table.right[static_cast<size_t>(j)];
      const uint8_t* pixel = source + static_cast<size_t>(left) * Channels;
      for (int32_t i = left; i <= right; ++i, pixel += Channels) accumulator.Accumulate(*weights++, pixel);
      accumulator.Store(destination);
    }
  }
}

// Grey images take one channel; the image interface refuses to scale them,
// but the passes stay correct for every pixel size.
class GreyAccumulator {
 public:
  void Clear() { sum_ = 0; }
  void Accumulate(int32_t weight, const uint8_t* pixel) { sum_ += weight * pixel[0]; }
  // Adding 128 rounds to nearest. No clamp is needed: weights are not negative and add up to 256,
  // so the largest sum is 65280 and gives 255.
  void Store(uint8_t* pixel) const { pixel[0] = static_cast<uint8_t>((sum_ + 128) / 256); }

 private:
  int32_t sum_ = 0;
};

void HorizontalPass(const ImageRep& from, ImageRep& to, const PaintlibScale& scaler) {
  if (from.GetWidth() == to.GetWidth()) return CopyRows(from, to);
  const ContributionTable table = scaler.BuildTable(from.GetWidth(), to.GetWidth());
  switch (from.GetBytesPerPixel()) {
    case 4: return HorizontalRows<RGBAAccumulator, 4>(from, to, table);
    case 3: return HorizontalRows<RGBAccumulator, 3>(from, to, table);
    default: return HorizontalRows<GreyAccumulator, 1>(from, to, table);
  }
}

// Walks the destination row by row and adds whole source rows with their
// weight: the same sums as a column walk, in memory order.
void VerticalPass(const ImageRep& from, ImageRep& to, const PaintlibScale& scaler) {
  if (from.GetHeight() == to.GetHeight()) return CopyRows(from, to);
  const ContributionTable table = scaler.BuildTable(from.GetHeight(), to.GetHeight());
  // Every byte is treated alike, whatever its channel, so one loop serves all pixel types. Both
  // images must have the same width and type.
  const size_t values = static_cast<size_t>(to.GetWidth()) * static_cast<size_t>(to.GetBytesPerPixel());
  std::vector<int32_t> sums(values);
  for (int32_t j = 0; j < to.GetHeight(); ++j) {
    std::fill(sums.begin(), sums.end(), 0);
    const int32_t* weights = table.Weights(j);
    for (int32_t i = table.left[static_cast<size_t>(j)]; i <= table.right[static_cast<size_t>(j)]; ++i) {
      const int32_t weight = *weights++;
      const uint8_t* source = from.GetRow(i);
      for (size_t x = 0; x < values; ++x) sums[x] += weight * source[x];
    }
    uint8_t* destination = to.GetRow(j);
    for (size_t x = 0; x < values; ++x) destination[x] = static_cast<uint8_t>((sums[x] + 128) / 256);
  }
}

}  // namespace

// When both sides change, 100 × 80 to 50 × 40 goes through a temporary of 50 × 80. When only one
// does, a single pass fills a temporary of the final size, which is copied back.
bool PaintlibScale::Scale(ImageRep& image, int32_t newWidth, int32_t newHeight) const {
  const int32_t width = image.GetWidth();
  const int32_t height = image.GetHeight();
  if (newWidth == width && newHeight == height) return true;
  const int32_t type = image.GetPixelType();
  try {
    ImageRep temporary;
    if (newWidth == width || newHeight == height) {
      temporary.Create(newWidth, newHeight, type);
      if (!temporary.IsValid() || !image.IsValid()) {
        image.Free();
        return false;
      }
      if (newWidth == width) {
        VerticalPass(image, temporary, *this);
      } else {
        HorizontalPass(image, temporary, *this);
      }
      image.CreateFromPixels(newWidth, newHeight, type, 0, temporary.GetPixels());
      return image.IsValid();
    }
    temporary.Create(newWidth, height, type);
    if (!temporary.IsValid() || !image.IsValid()) {
      image.Free();
      return false;
    }
    HorizontalPass(image, temporary, *this);
    // Replaces the source pixels, so it must wait until the horizontal pass has read them. From
    // here on the temporary holds the only copy of the picture.
    image.Create(newWidth, newHeight, type);
    if (!image.IsValid()) return false;
    VerticalPass(temporary, image, *this);
    return true;
  } catch (const std::bad_alloc&) {
    // The weight table and the row sums are vectors and can run out of memory halfway; the image
    // is emptied so that no half-scaled picture remains.
    image.Free();
    return false;
  }
}

bool ImageRep::Resize(int32_t width, int32_t height) {
  if (IsGrey()) return false;
  if (width == width_ && height == height_) return true;
  // The result can be ignored because a failed scale leaves the image invalid, which the next line
  // reports.
  PaintlibScale().Scale(*this, width, height);
  return IsValid();
}

// The side that meets the box first is set to it and the other follows the ratio, rounded: 400 ×
// 300 in 200 × 200 becomes 200 × 150. Smaller images are enlarged to the box, so a caller that
// only wants to shrink must compare the sizes first, as LoadThumbnail does.
bool ImageRep::ResizeToFit(int32_t boxWidth, int32_t boxHeight) {
  if (!IsValid() || boxWidth <= 0 || boxHeight <= 0) return false;
  const double ratio = static_cast<double>(width_) / static_cast<double>(height_);
  if (ratio > static_cast<double>(boxWidth) / static_cast<double>(boxHeight)) {
    return Resize(boxWidth, static_cast<int32_t>(boxWidth / ratio + 0.5));
  }
  return Resize(static_cast<int32_t>(boxHeight * ratio + 0.5), boxHeight);
}

bool ImageRep::ScaleBy(double factor) {
  if (factor <= -0.001) return false;
  // A factor this close to 1 counts as no change and succeeds without reaching Resize.
  if (std::fabs(factor - 1.0) < 0.001) return true;
  const double width = width_ * factor;
  const double height = height_ * factor;
  // Beyond the signed 32-bit range the size cannot be held: the image
  // cannot be made that large anyway.
  if (width >= 2147483647.0 || height >= 2147483647.0) return false;
  // Fractions are cut off, not rounded: a side of 101 scaled by 1.5 becomes 151.
  return Resize(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

}  // namespace mirova::imageutils
