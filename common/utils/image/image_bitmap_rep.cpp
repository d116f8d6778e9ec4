/*
 * Presents pixels that belong to someone else as an image, without copying them. The constructor,
 * Attach and CopyFrom only record the address and layout, so the memory must outlive the view, and
 * PasteImage writes straight into it. Free comes before each new attachment and leaves the object
 * marked as not owning its pixels.
 */
#include "common/utils/image/image_bitmap_rep.h"

#include <algorithm>
#include <cstring>

namespace mirova::imageutils {

ImageBitmapRep::ImageBitmapRep(int32_t width, int32_t height, int32_t bytesPerSourcePixel, int32_t sourceStride,
                               uint8_t* pixels) {
  ownsPixels_ = false;
  pixelType_ = bytesPerSourcePixel == 3 ? kRGB : kRGBA;
  bytesPerPixel_ = BytesPerPixelForType(pixelType_);
  width_ = width;
  height_ = height;
  // The stride given is the true distance between the rows of the viewed
  // memory; a view with a stride shorter than its pixels is invalid.
  const int64_t tight = static_cast<int64_t>(width) * bytesPerPixel_;
  // The sum is done in 64 bits; a row too long for int32_t is recorded as 0 bytes.
  const int64_t rowBytes = sourceStride >= 1 ? sourceStride : tight;
  rowBytes_ = rowBytes > INT32_MAX ? 0 : static_cast<int32_t>(rowBytes);
  pixels_ = pixels;
}

std::unique_ptr<ImageBitmapRep> ImageBitmapRep::Create(int32_t width, int32_t height, int32_t bytesPerSourcePixel,
                                                       int32_t sourceStride, uint8_t* pixels) {
  return std::make_unique<ImageBitmapRep>(width, height, bytesPerSourcePixel, sourceStride, pixels);
}

void ImageBitmapRep::Attach(int32_t width, int32_t height, int32_t pixelType, int32_t rowPadding, uint8_t* pixels) {
  Free();
  pixelType_ = pixelType;
  bytesPerPixel_ = BytesPerPixelForType(pixelType);
  width_ = width;
  height_ = height;
  // Here the caller gives the padding after each row, not the stride: 5 pixels of 3 bytes with a
  // padding of 1 make 16.
  const int64_t rowBytes = static_cast<int64_t>(width) * bytesPerPixel_ + rowPadding;
  rowBytes_ = rowBytes > INT32_MAX || rowBytes < 0 ? 0 : static_cast<int32_t>(rowBytes);
  pixels_ = pixels;
}

void ImageBitmapRep::Free() {
  ImageRep::Free();
  ownsPixels_ = false;
}

bool ImageBitmapRep::CopyFrom(const ImageRep& other) {
  // Must come before Free, which would otherwise act on the very object about to be read.
  if (&other == this) return true;
  Free();
  width_ = other.GetWidth();
  height_ = other.GetHeight();
  pixelType_ = other.GetPixelType();
  bytesPerPixel_ = other.GetBytesPerPixel();
  rowBytes_ = other.GetRowBytes();
  // Both images now share one block, so a later paste into this one also changes the other.
  pixels_ = const_cast<uint8_t*>(other.GetPixels());
  return IsValid();
}

void ImageBitmapRep::CreateFromPixels(int32_t, int32_t, int32_t, int32_t, const uint8_t*) { Free(); }

bool ImageBitmapRep::PasteImage(const ImageRep& source, int32_t column, int32_t row, bool flip) {
  if (column < 0 || row < 0 || column > width_ || row > height_) return false;
  if (source.GetPixels() == nullptr || pixels_ == nullptr || source.GetPixelType() != pixelType_) return false;
  // Clips to the room left: a source 10 wide pasted at column 6 of an image 8 wide copies 2
  // columns. At column == width_ nothing is copied and the answer is still true.
  const int32_t columns = std::min(source.GetWidth(), width_ - column);
  const int32_t rows = std::min(source.GetHeight(), height_ - row);
  if (columns < 0 || rows < 0) return false;
  const size_t bpp = static_cast<size_t>(bytesPerPixel_);
  for (int32_t i = 0; i < rows; ++i) {
    // A flipped paste starts at the source's last row, so when the rows are clipped it is the
    // source's top that is lost.
    const int32_t from = flip ? source.GetHeight() - 1 - i : i;
    std::memcpy(pixels_ + static_cast<size_t>(row + i) * static_cast<size_t>(rowBytes_) + column * bpp,
                source.GetPixels() + static_cast<size_t>(from) * static_cast<size_t>(source.GetRowBytes()),
                static_cast<size_t>(columns) * bpp);
  }
  return true;
}

}  // namespace mirova::imageutils
