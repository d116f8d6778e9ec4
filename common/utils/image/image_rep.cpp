/*
 * Manages one block of pixels: its creation, copying, layout conversion, row access and import
 * from cairo surfaces. Colour bytes lie in the order blue, green, red, with alpha fourth in RGBA.
 * Sizes for new images and conversions are checked by ComputeImageSizes before memory is taken.
 * Operations that change the layout build a second block, fill it from the old one and only then
 * hand it to AdoptPixels, which frees the old block; a failure before that point leaves the image
 * intact.
 */
#include "common/utils/image/image_rep.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace mirova::imageutils {

namespace {

// Uses malloc or calloc because the block is later released with std::free. Returns null when
// memory runs out.
uint8_t* AllocateBlock(uint64_t bytes, bool zero) {
  // malloc(0) may hand out a pointer; an image never has an empty block.
  if (bytes == 0) return nullptr;
  void* block = zero ? std::calloc(1, static_cast<size_t>(bytes)) : std::malloc(static_cast<size_t>(bytes));
  return static_cast<uint8_t*>(block);
}

// Alpha must not be 0, as it is the divisor. Adding half of it rounds to nearest: channel 64 at
// alpha 128 gives 16384 / 128 = 128. A channel above its alpha is held at 255.
uint8_t Unpremultiply(uint8_t channel, uint8_t alpha) {
  const int value = (channel * 255 + alpha / 2) / alpha;
  return static_cast<uint8_t>(value > 255 ? 255 : value);
}

}  // namespace

// Writes the two outputs only on success. Ten pixels of 3 bytes with padding 2 make a 32-byte row,
// and four such rows a 128-byte block. An unknown pixel type arrives here as 0 bytes per pixel and
// is refused.
bool ComputeImageSizes(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t rowPadding,
                       int32_t& rowBytes, uint64_t& blockBytes) {
  if (width < 1 || height < 1 || bytesPerPixel < 1 || rowPadding < 0) return false;
  const int64_t row = static_cast<int64_t>(width) * bytesPerPixel + rowPadding;
  if (row > ImageRep::kMaxRowBytes) return false;
  const int64_t block = row * height;  // both below 2^31: no overflow in 64 bits
  if (block > ImageRep::kMaxPixelDataSize) return false;
  rowBytes = static_cast<int32_t>(row);
  blockBytes = static_cast<uint64_t>(block);
  return true;
}

ImageRep::~ImageRep() {
  if (ownsPixels_) std::free(pixels_);
}

// Padding below 0 would mean that a row is too short for its pixels, so walking the width would
// run past it.
bool ImageRep::IsValid() const {
  return width_ >= 1 && height_ >= 1 && GetRowPadding() >= 0 && pixels_ != nullptr;
}

int32_t ImageRep::BytesPerPixelForType(int32_t pixelType) {
  switch (pixelType) {
    case kRGB: return 3;
    case kRGBA: return 4;
    case kGrey: return 1;
    default: return 0;
  }
}

int32_t ImageRep::GetRowPadding() const {
  return static_cast<int32_t>(static_cast<int64_t>(rowBytes_) - static_cast<int64_t>(bytesPerPixel_) * width_);
}

// Leaves an empty image that can be filled again or freed twice without harm. A block that is not
// owned is dropped without being released. pixelType_ keeps its last value, while the bytes per
// pixel go to 0.
void ImageRep::Free() {
  if (ownsPixels_) std::free(pixels_);
  ownsPixels_ = true;
  pixels_ = nullptr;
  width_ = height_ = bytesPerPixel_ = rowBytes_ = 0;
}

// Takes ownership of a block that std::free can release. The old block is freed first, so anything
// needed from it must already be copied. Nothing is validated here: the sizes must match the
// block.
void ImageRep::AdoptPixels(uint8_t* pixels, int32_t width, int32_t height, int32_t pixelType, int32_t rowBytes) {
  if (ownsPixels_) std::free(pixels_);
  ownsPixels_ = true;
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  pixelType_ = pixelType;
  bytesPerPixel_ = BytesPerPixelForType(pixelType);
  rowBytes_ = rowBytes;
}

void ImageRep::Create(int32_t width, int32_t height, int32_t pixelType) {
  CreateFromPixels(width, height, pixelType, 0, nullptr);
}

// With a null source the pixels start zeroed. Otherwise the source must hold every row in full,
// including the padding of the last one, and must not point into this image's own block, which
// Free releases first. On failure the image is left empty.
void ImageRep::CreateFromPixels(int32_t width, int32_t height, int32_t pixelType, int32_t rowPadding,
                                const uint8_t* source) {
  Free();
  pixelType_ = pixelType;
  int32_t rowBytes = 0;
  uint64_t blockBytes = 0;
  if (!ComputeImageSizes(width, height, BytesPerPixelForType(pixelType), rowPadding, rowBytes, blockBytes)) return;
  uint8_t* block = AllocateBlock(blockBytes, source == nullptr);
  if (block == nullptr) return;
  if (source != nullptr) std::memcpy(block, source, static_cast<size_t>(blockBytes));
  AdoptPixels(block, width, height, pixelType, rowBytes);
}

bool ImageRep::CopyFrom(const ImageRep& other) {
  // Without this test Free would destroy the very pixels to be copied.
  if (&other == this) return true;
  Free();
  if (other.IsValid()) {
    CreateFromPixels(other.GetWidth(), other.GetHeight(), other.GetPixelType(), other.GetRowPadding(),
                     other.GetPixels());
  }
  return IsValid();
}

bool ImageRep::CopyAsRGBA(const ImageRep& other) {
  CopyFrom(other);
  ConvertToRGBA();
  return IsValid();
}

bool ImageRep::CopyFromScaled(const ImageRep& other, int32_t width, int32_t height) {
  if (&other == this) return false;
  Free();
  // A failed resize empties the image, so an unscaled copy is not mistaken for the result.
  if (!CopyFrom(other) || !Resize(width, height)) Free();
  return IsValid();
}

// Counts row padding as well, so it can exceed width * height * bytes per pixel.
uint32_t ImageRep::GetPixelDataSize() const {
  const int64_t size = static_cast<int64_t>(height_ < 0 ? -static_cast<int64_t>(height_) : height_) * rowBytes_;
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

bool ImageRep::CopyPixelsTo(uint8_t* destination, uint64_t length) const {
  const uint32_t size = GetPixelDataSize();
  if (destination == nullptr || pixels_ == nullptr || length < size) return false;
  std::memcpy(destination, pixels_, size);
  return true;
}

// Swaps rows from the outside in through a one-row buffer. With height 5, rows 0 and 4 then 1 and
// 3 change places, and row 2 stays.
bool ImageRep::FlipVertical() {
  if (!IsValid()) return false;
  const size_t rowBytes = static_cast<size_t>(rowBytes_);
  uint8_t* buffer = AllocateBlock(rowBytes, false);
  if (buffer == nullptr) return false;
  for (int32_t k = 0; k < height_ / 2; ++k) {
    uint8_t* top = GetRow(k);
    uint8_t* bottom = GetRow(height_ - 1 - k);
    std::memcpy(buffer, top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, buffer, rowBytes);
  }
  std::free(buffer);
  return true;
}

bool ImageRep::RemoveRowPadding() {
  if (!IsValid()) return false;
  if (GetRowPadding() == 0) return true;
  const size_t tight = static_cast<size_t>(width_) * static_cast<size_t>(bytesPerPixel_);
  uint8_t* block = AllocateBlock(tight * static_cast<size_t>(height_), false);
  if (block == nullptr) return false;
  for (int32_t r = 0; r < height_; ++r) std::memcpy(block + tight * static_cast<size_t>(r), GetRow(r), tight);
  AdoptPixels(block, width_, height_, pixelType_, static_cast<int32_t>(tight));
  return true;
}

uint8_t* ImageRep::GetRow(int32_t row) {
  return const_cast<uint8_t*>(std::as_const(*this).GetRow(row));
}

const uint8_t* ImageRep::GetRow(int32_t row) const {
  if (!IsValid() || row < 0 || row >= height_) return nullptr;
  return pixels_ + static_cast<size_t>(row) * static_cast<size_t>(rowBytes_);
}

// Skips the IsValid test but still checks the pixels and the row number. The length given to the
// cursor counts whole pixels in the row including padding: a 36-byte RGB row gives 12 even if the
// image is 10 wide. Callers must therefore limit columns by width_ themselves.
bool ImageRep::AttachRowUnchecked(int32_t row, PixelRGB& cursor) const {
  if (pixels_ == nullptr || bytesPerPixel_ < 1 || row < 0 || row >= height_) return cursor.Attach(nullptr, 0);
  return cursor.Attach(pixels_ + static_cast<size_t>(row) * static_cast<size_t>(rowBytes_),
                       rowBytes_ / bytesPerPixel_);
}

bool ImageRep::AttachRow(int32_t row, PixelRGB& cursor) const {
  if (!IsValid()) return cursor.Attach(nullptr, 0);
  return AttachRowUnchecked(row, cursor);
}

bool ImageRep::AttachPixelRGB(int32_t column, int32_t row, PixelRGB& cursor) const {
  // AttachRow does not compare the cursor's kind with the image's layout, so that is tested here,
  // along with the column.
  if (!IsRGB() || column < 0 || column >= width_ || !AttachRow(row, cursor)) return false;
  return cursor.Seek(column);
}

bool ImageRep::AttachPixelRGBA(int32_t column, int32_t row, PixelRGBA& cursor) const {
  if (!IsRGBA() || column < 0 || column >= width_ || !AttachRow(row, cursor)) return false;
  return cursor.Seek(column);
}

namespace {

// Rebuilds the pixels into a tight block of another bytes-per-pixel; `convert`
// writes one destination pixel from one source pixel.
template <typename Convert>
bool ConvertPixels(ImageRep& image, int32_t toType, Convert convert, uint8_t*& block) {
  const int32_t toBpp = ImageRep::BytesPerPixelForType(toType);
  int32_t rowBytes = 0;
  uint64_t blockBytes = 0;
  if (!ComputeImageSizes(image.GetWidth(), image.GetHeight(), toBpp, 0, rowBytes, blockBytes)) return false;
  // The caller takes over this block and passes it to AdoptPixels; the image itself is only read
  // here.
  block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(blockBytes)));
  if (block == nullptr) return false;
  const int32_t fromBpp = image.GetBytesPerPixel();
  for (int32_t r = 0; r < image.GetHeight(); ++r) {
    const uint8_t* from = image.GetPixels() + static_cast<size_t>(r) * static_cast<size_t>(image.GetRowBytes());
    uint8_t* to = block + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
    for (int32_t c = 0; c < image.GetWidth(); ++c, from += fromBpp, to += toBpp) convert(from, to);
  }
  return true;
}

}  // namespace

bool ImageRep::ConvertToRGBA() {
  // Returns before any rebuilding, so existing padding stays; tight rows are certain only after a
  // real conversion.
  if (IsRGBA()) return true;
  if (!IsValid()) return false;
  uint8_t* block = nullptr;
  const bool grey = IsGrey();
  const bool ok = ConvertPixels(*this, kRGBA, [grey](const uint8_t* s, uint8_t* d) {
    if (grey) {
      d[0] = d[1] = d[2] = s[0];
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
    d[3] = 255;
  }, block);
  if (!ok) return false;
  AdoptPixels(block, width_, height_, kRGBA, width_ * 4);
  return true;
}

// Alpha is dropped, not blended: a transparent pixel shows up with whatever colour bytes it holds.
bool ImageRep::ConvertToRGB() {
  if (IsRGB()) return true;
  if (!IsValid()) return false;
  uint8_t* block = nullptr;
  const bool grey = IsGrey();
  const bool ok = ConvertPixels(*this, kRGB, [grey](const uint8_t* s, uint8_t* d) {
    if (grey) {
      d[0] = d[1] = d[2] = s[0];
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }, block);
  if (!ok) return false;
  AdoptPixels(block, width_, height_, kRGB, width_ * 3);
  return true;
}

bool ImageRep::ConvertToGrey() {
  if (IsGrey()) return true;
  if (!IsValid() || bytesPerPixel_ < 3) return false;
  uint8_t* block = nullptr;
  const bool ok = ConvertPixels(*this, kGrey, [](const uint8_t* s, uint8_t* d) {
    // The weights for red, green and blue add up to 256, so the shift by 8 keeps white at 255 and
    // leaves equal channels unchanged. Pure red gives 77 * 255 >> 8 = 76.
    d[0] = static_cast<uint8_t>((77 * s[2] + 150 * s[1] + 29 * s[0]) >> 8);
  }, block);
  if (!ok) return false;
  AdoptPixels(block, width_, height_, kGrey, width_);
  return true;
}

bool ImageRep::SwapRedBlue() {
  if (pixels_ == nullptr || IsGrey() || bytesPerPixel_ < 3) return false;
  for (int32_t r = 0; r < height_; ++r) {
    uint8_t* p = pixels_ + static_cast<size_t>(r) * static_cast<size_t>(rowBytes_);
    for (int32_t c = 0; c < width_; ++c, p += bytesPerPixel_) std::swap(p[0], p[2]);
  }
  return IsValid();
}

// A null surface leaves the image as it is, while a failed, non-image or unsupported surface
// empties it. A8 coverage becomes grey. The surface is read but not destroyed here.
bool ImageRep::LoadFromBitmap(cairo_surface_t* bitmap) {
  if (bitmap == nullptr) return IsValid();
  if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(bitmap) != CAIRO_SURFACE_TYPE_IMAGE) {
    Free();
    return false;
  }
  const cairo_format_t format = cairo_image_surface_get_format(bitmap);
  int32_t pixelType;
  switch (format) {
    case CAIRO_FORMAT_ARGB32: pixelType = kRGBA; break;
    case CAIRO_FORMAT_RGB24: pixelType = kRGB; break;
    case CAIRO_FORMAT_A8: pixelType = kGrey; break;
    default: Free(); return false;
  }
  const int32_t width = cairo_image_surface_get_width(bitmap);
  const int32_t height = cairo_image_surface_get_height(bitmap);
  Create(width, height, pixelType);
  if (!IsValid()) {
    Free();
    return false;
  }
  // Cairo may still hold pending drawing; the flush brings it into the memory read below.
  cairo_surface_flush(bitmap);
  const uint8_t* data = cairo_image_surface_get_data(bitmap);
  const int stride = cairo_image_surface_get_stride(bitmap);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = data + static_cast<size_t>(y) * stride;
    uint8_t* target = GetRow(y);
    if (format == CAIRO_FORMAT_A8) {
      std::memcpy(target, source, static_cast<size_t>(width));
      continue;
    }
    for (int32_t x = 0; x < width; ++x, source += 4) {
      uint32_t packed;
      // Cairo stores each pixel as a native-endian 32-bit word, so the channels are taken by
      // shifts, which work for either byte order.
      std::memcpy(&packed, source, 4);
      const uint8_t alpha = static_cast<uint8_t>(packed >> 24);
      uint8_t blue = static_cast<uint8_t>(packed);
      uint8_t green = static_cast<uint8_t>(packed >> 8);
      uint8_t red = static_cast<uint8_t>(packed >> 16);
      // RGB24 also uses four bytes per pixel in cairo, but its top byte is undefined and is not
      // copied.
      if (format == CAIRO_FORMAT_RGB24) {
        *target++ = blue;
        *target++ = green;
        *target++ = red;
        continue;
      }
      // Cairo's ARGB32 colours are premultiplied, so partly transparent ones are divided back.
      // Alpha 0 has to be kept away from that division.
      if (alpha == 0) {
        blue = green = red = 0;
      } else if (alpha != 255) {
        blue = Unpremultiply(blue, alpha);
        green = Unpremultiply(green, alpha);
        red = Unpremultiply(red, alpha);
      }
      *target++ = blue;
      *target++ = green;
      *target++ = red;
      *target++ = alpha;
    }
  }
  return IsValid();
}

}  // namespace mirova::imageutils

bool mirova::imageutils::ImageRep::FromBitmapHandle(cairo_surface_t* bitmap) {
  if (bitmap == nullptr) return IsValid();
  // The result is ignored because false is also the normal answer for an image that keeps its
  // alpha.
  if (LoadFromBitmap(bitmap)) DropAllZeroAlpha();
  return IsValid();
}

// One pixel with nonzero alpha ends the scan and leaves the image alone. Only when all are 0 is
// the channel removed by converting to RGB.
bool mirova::imageutils::ImageRep::DropAllZeroAlpha() {
  if (!IsValid() || !IsRGBA()) return false;
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* row = GetRow(y);
    for (int32_t x = 0; x < width_; ++x) {
      if (row[static_cast<size_t>(x) * 4 + 3] != 0) return false;
    }
  }
  return ConvertToRGB();
}
