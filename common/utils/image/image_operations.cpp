// Whole-image pixel operations that work on bytes alone (no colour values).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/utils/image/image_filters.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/image/pixel_fraction.h"

namespace mirova::imageutils {

// The old alpha is overwritten either way, so a translucent pixel ends up fully opaque or fully
// transparent.
void AlphaDropOut::ApplyRGBA(PixelRGBA& pixel) {
  const bool key = pixel.GetRed() == red_ && pixel.GetGreen() == green_ && pixel.GetBlue() == blue_;
  pixel.SetAlpha(key ? 0 : 255);
}

void ScaleAlpha::ApplyRGBA(PixelRGBA& pixel) { pixel.SetAlpha(FractionToByte(pixel.GetAlphaF() * factor_)); }

void UnmultiplyAlpha::ApplyRGBA(PixelRGBA& pixel) {
  const uint8_t alpha = pixel.GetAlpha();
  // Alpha 0 would divide by zero below; such a pixel keeps its colour bytes.
  if (alpha == 0) return;
  const double a = ByteToFraction(alpha);
  auto unmultiply = [a](uint8_t c) -> uint8_t {
    // Channel 64 under alpha 128 gives 64 / 128 * 255 = 127.5, which the cast cuts to 127. Channel
    // 200 under alpha 100 gives 510 and is held at 255.
    const double value = ByteToFraction(c) / a * 255.0;
    return value >= 255.0 ? 255 : static_cast<uint8_t>(value);
  };
  pixel.SetRGB(unmultiply(pixel.GetRed()), unmultiply(pixel.GetGreen()), unmultiply(pixel.GetBlue()));
}

// The two extremes return early without any floating-point work. In between, each channel moves
// from the pixel's value towards the background by the share the alpha leaves open: red 200 over
// 100 at alpha 51 has t = 0.8 and ends near 120.
uint32_t CompositeOverColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint32_t background) {
  if (alpha == 0) return background;
  if (alpha == 255) return red | (green << 8) | (static_cast<uint32_t>(blue) << 16);
  const double t = 1.0 - ByteToFraction(alpha);
  auto mix = [t](uint8_t c, uint8_t back) -> uint32_t {
    const double f = ByteToFraction(c);
    return FractionToByte(f + (ByteToFraction(back) - f) * t);
  };
  return mix(red, background & 0xFF) | (mix(green, (background >> 8) & 0xFF) << 8) |
         (mix(blue, (background >> 16) & 0xFF) << 16);
}

// Picks the filter method by pixel layout and changes the pixels in place, row by row over width_
// pixels, so row padding is not filtered. An image without pixels skips the filter calls
// altogether. The result is the filter's own report, not a check of the image.
bool ImageRep::ApplyFilter(Filter& filter) {
  if (pixels_ != nullptr && width_ > 0) {
    if (IsRGBA()) {
      PixelRGBA cursor;
      for (int32_t r = 0; r < height_; ++r) {
        if (!AttachRowUnchecked(r, cursor)) break;
        for (int32_t c = 0; c < width_; ++c) {
          filter.ApplyRGBA(cursor);
          cursor.Next();
        }
      }
    } else if (IsRGB()) {
      PixelRGB cursor;
      for (int32_t r = 0; r < height_; ++r) {
        if (!AttachRowUnchecked(r, cursor)) break;
        for (int32_t c = 0; c < width_; ++c) {
          filter.ApplyRGB(cursor);
          cursor.Next();
        }
      }
    } else if (IsGrey()) {
      for (int32_t r = 0; r < height_; ++r) {
        uint8_t* p = pixels_ + static_cast<size_t>(r) * static_cast<size_t>(rowBytes_);
        for (int32_t c = 0; c < width_; ++c) filter.ApplyOther(p + c);
      }
    }
  }
  return filter.WasApplied();
}

// The source has red first while the image stores blue first, so the bytes are copied and then
// swapped in place. Source rows must be tight, width * 4 bytes each. If the copy fails there are
// no pixels, the filter does nothing and the result is false.
bool ImageRep::CreateFromRGBAPixels(int32_t width, int32_t height, const uint8_t* rgbaPixels) {
  CreateFromPixels(width, height, kRGBA, 0, rgbaPixels);
  SwapRedAndBlue swap;
  ApplyFilter(swap);
  return IsValid();
}

void ImageRep::CountAlphaClasses(int64_t& opaque, int64_t& transparent, int64_t& partial) const {
  opaque = transparent = partial = 0;
  // Three bytes or fewer hold no alpha, so all pixels count as opaque without being read; an empty
  // image gives 0.
  if (bytesPerPixel_ <= 3) {
    opaque = static_cast<int64_t>(width_) * height_;
    return;
  }
  if (!IsRGBA() || !IsValid()) return;
  for (int32_t r = 0; r < height_; ++r) {
    const uint8_t* p = GetRow(r);
    for (int32_t c = 0; c < width_; ++c, p += 4) {
      if (p[3] == 255) {
        ++opaque;
      } else if (p[3] == 0) {
        ++transparent;
      } else {
        ++partial;
      }
    }
  }
}

// Compares size, pixel width and the visible bytes of each row. Padding is left out, so ten RGB
// pixels in 30-byte rows can equal the same ten in 32-byte rows.
bool ImageRep::Equals(const ImageRep& other) const {
  if (&other == this) return true;
  if (height_ != other.height_ || width_ != other.width_ || bytesPerPixel_ != other.bytesPerPixel_) return false;
  if (bytesPerPixel_ < 1) return true;
  if (pixels_ == nullptr || other.pixels_ == nullptr) return pixels_ == other.pixels_;
  const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(bytesPerPixel_);
  for (int32_t r = 0; r < height_; ++r) {
    if (std::memcmp(pixels_ + static_cast<size_t>(r) * rowBytes_, other.pixels_ + static_cast<size_t>(r) * other.rowBytes_,
                    bytes) != 0) {
      return false;
    }
  }
  return true;
}

namespace {

// Works on a copy of `self`, so neither input changes and the result has the row padding of
// `self`. Rows are fetched separately from each image because their paddings may differ. Every
// pixel byte is combined, alpha included: Difference or Xor of two opaque RGBA images therefore
// has alpha 0. Returns null on a mismatch or failed copy; otherwise the caller owns the result.
template <typename Combine>
ImageRep* CombineImages(const ImageRep& self, const ImageRep& other, Combine combine) {
  if (other.GetWidth() != self.GetWidth() || other.GetHeight() != self.GetHeight() ||
      other.GetBytesPerPixel() != self.GetBytesPerPixel() || !other.IsValid()) {
    return nullptr;
  }
  auto result = std::make_unique<ImageRep>();
  if (!result->CopyFrom(self)) return nullptr;
  const size_t bytes = static_cast<size_t>(self.GetWidth()) * static_cast<size_t>(self.GetBytesPerPixel());
  for (int32_t r = 0; r < self.GetHeight(); ++r) {
    uint8_t* to = result->GetRow(r);
    const uint8_t* with = other.GetRow(r);
    for (size_t k = 0; k < bytes; ++k) to[k] = combine(to[k], with[k]);
  }
  return result.release();
}

}  // namespace

ImageRep* ImageRep::Difference(const ImageRep& other) const {
  return CombineImages(*this, other,
                       [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a > b ? a - b : b - a); });
}

// Applying Xor to the result with the same `other` gives back the original bytes.
ImageRep* ImageRep::Xor(const ImageRep& other) const {
  return CombineImages(*this, other, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
}

// Right and bottom are exclusive: left 10 and right 30 keep 20 columns. A rectangle that is empty
// or leaves the image is refused, not clipped, and on any failure the image stays as it was.
bool ImageRep::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!IsValid() || bytesPerPixel_ == 1) return false;
  if (left < 0 || left >= right || right > width_ || top < 0 || top >= bottom || bottom > height_) return false;
  const int32_t width = right - left;
  const int32_t height = bottom - top;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel_);
  auto* block = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(height)));
  if (block == nullptr) return false;
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(block + rowBytes * static_cast<size_t>(r),
                GetRow(top + r) + static_cast<size_t>(left) * static_cast<size_t>(bytesPerPixel_), rowBytes);
  }
  // Must follow the copy loop, since it frees the block that GetRow was reading from.
  AdoptPixels(block, width, height, pixelType_, static_cast<int32_t>(rowBytes));
  return true;
}

// The corners may come in any order, and a reversed pair mirrors that axis. With x0 = 5 and x1 = 2
// the region has 3 columns, read from source columns 4, 3, 2. Equal coordinates give a zero size,
// which Create rejects, so the result is null. The caller owns the returned image.
ImageRep* ImageRep::ExtractRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  if (!IsValid()) return nullptr;
  // Widened to 64 bits so that extreme coordinates cannot overflow the subtraction.
  const int64_t columns = std::llabs(static_cast<int64_t>(x1) - x0);
  const int64_t rows = std::llabs(static_cast<int64_t>(y1) - y0);
  const int64_t left = std::min(x0, x1);
  const int64_t top = std::min(y0, y1);
  if (left < 0 || top < 0 || left + columns > width_ || top + rows > height_) return nullptr;
  auto region = std::make_unique<ImageRep>();
  region->Create(static_cast<int32_t>(columns), static_cast<int32_t>(rows), pixelType_);
  if (!region->IsValid()) return nullptr;
  const bool mirrorX = x1 < x0;
  const bool mirrorY = y1 < y0;
  const size_t bpp = static_cast<size_t>(bytesPerPixel_);
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* source = GetRow(static_cast<int32_t>(top + (mirrorY ? rows - 1 - r : r)));
    uint8_t* destination = region->GetRow(static_cast<int32_t>(r));
    for (int64_t c = 0; c < columns; ++c) {
      const int64_t from = left + (mirrorX ? columns - 1 - c : c);
      std::memcpy(destination + static_cast<size_t>(c) * bpp, source + static_cast<size_t>(from) * bpp, bpp);
    }
  }
  return region.release();
}

namespace {

// Writes `source` pixel over the RGBA destination pixel, opaque.
void CompositePixel(const uint8_t* source, int32_t sourceBpp, uint8_t* destination) {
  if (sourceBpp == 4) {
    // Pixels are stored blue, green, red, while CompositeOverColor packs red lowest, so the bytes
    // are reordered on the way in and out. The destination's old alpha takes no part in the blend.
    const uint32_t background = destination[2] | (destination[1] << 8) | (static_cast<uint32_t>(destination[0]) << 16);
    const uint32_t result = CompositeOverColor(source[2], source[1], source[0], source[3], background);
    destination[2] = result & 0xFF;
    destination[1] = (result >> 8) & 0xFF;
    destination[0] = (result >> 16) & 0xFF;
  } else {
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
  }
  destination[3] = 255;
}

}  // namespace

bool ImageRep::CompositeImage(const ImageRep& source, int32_t column, int32_t row) {
  // The destination is walked as 4 bytes per pixel: anything else would run
  // past its rows.
  if (!IsValid() || !source.IsValid() || !IsRGBA()) return false;
  // The source must fit completely; it is not clipped. The sums are 64-bit so that a large offset
  // cannot wrap round and pass the test.
  if (column < 0 || row < 0 || static_cast<int64_t>(column) + source.width_ > width_ ||
      static_cast<int64_t>(row) + source.height_ > height_) {
    return false;
  }
  // CompositePixel reads at least three bytes per source pixel, so a one-byte grey source is
  // passed over: the destination stays unchanged and the call still returns true.
  if (source.IsGrey()) return true;
  const int32_t sourceBpp = source.bytesPerPixel_;
  for (int32_t i = 0; i < source.height_; ++i) {
    const uint8_t* from = source.GetRow(i);
    uint8_t* to = GetRow(row + i) + static_cast<size_t>(column) * 4;
    // Only the steps between pixels are taken, so a one-pixel-wide source
    // is composited like any other.
    for (int32_t k = 0; k < source.width_; ++k, from += sourceBpp, to += 4) CompositePixel(from, sourceBpp, to);
  }
  return true;
}

bool ImageRep::CompositeSameSize(const ImageRep& source) {
  if (!IsValid() || !source.IsValid() || !IsRGBA()) return false;
  if (source.width_ != width_ || source.height_ != height_) return false;
  return CompositeImage(source, 0, 0);
}

// Opaque pixels turn black and transparent ones white, and the old colours are lost. An image that
// had no alpha becomes black all over, because ConvertToRGBA gives it alpha 255.
bool ImageRep::AlphaToInverseGrey() {
  if (!IsValid() || !ConvertToRGBA()) return false;
  for (int32_t r = 0; r < height_; ++r) {
    uint8_t* p = GetRow(r);
    for (int32_t c = 0; c < width_; ++c, p += 4) {
      p[0] = p[1] = p[2] = static_cast<uint8_t>(255 - p[3]);
      p[3] = 255;
    }
  }
  return true;
}

// Turns darkness into opacity on white: bytes 30, 60 and 90 have mean 60 and give alpha 195. The
// previous alpha is discarded. Run after AlphaToInverseGrey, it restores the alpha values but not
// the colours.
bool ImageRep::GreyToAlpha() {
  if (!IsValid() || !ConvertToRGBA()) return false;
  for (int32_t r = 0; r < height_; ++r) {
    uint8_t* p = GetRow(r);
    for (int32_t c = 0; c < width_; ++c, p += 4) {
      const auto mean = static_cast<uint8_t>(static_cast<float>(p[0] + p[1] + p[2]) / 3.0f);
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(255 - mean);
    }
  }
  return true;
}

// Lightens a lower-right triangle towards white, leaving alpha alone. The amount is clamped to
// 0..1 and cut to a whole step of 255.
void ImageRep::FadeDiagonally(double amount) {
  if (!IsValid() || amount == 0.0) return;
  if (!ConvertToRGBA() || bytesPerPixel_ != 4) return;
  const double scaled = std::clamp(amount * 255.0, 0.0, 255.0);
  const double fraction = ByteToFraction(static_cast<uint8_t>(scaled));
  for (int32_t i = 0; i < height_; ++i) {
    // The first faded column moves left as the rows go down. In a 100 by 50 image, row 0 starts at
    // column 100 and so has none, row 25 starts at 50 and row 49 at 2.
    const auto first = static_cast<int32_t>(static_cast<double>(width_) / height_ * (height_ - i));
    uint8_t* p = GetRow(i) + static_cast<size_t>(std::max(first, 0)) * 4;
    for (int32_t c = std::max(first, 0); c < width_; ++c, p += 4) {
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((255 - p[k]) * fraction + p[k]);
    }
  }
}

}  // namespace mirova::imageutils
