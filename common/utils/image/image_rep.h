// The raster image of the system: rows of blue, green, red(, alpha) or grey pixels, top row first.
#pragma once

#include <cstdint>

#include "common/utils/image/pixel_cursor.h"
#include "common/utils/ustring.h"

struct FIBITMAP;
typedef struct _cairo_surface cairo_surface_t;

namespace mirova::utils {
class CColor;
}

namespace mirova::bmputils {
class CWinBmp;
}

namespace mirova::imageutils {

class ImageBuffer;

class ImageRep {
 public:
  enum PixelType : int32_t { kRGB = 0, kRGBA = 1, kGrey = 2 };

  // Sizes beyond these are refused: row bytes must fit the signed 32-bit
  // field, and the whole block stays addressable by signed 32-bit offsets.
  static constexpr int64_t kMaxRowBytes = INT32_MAX;
  static constexpr int64_t kMaxPixelDataSize = INT32_MAX;
  // Decoded files and bytes: no side beyond this, and bytes decoded from
  // memory (images inside model files) never beyond kMaxDecodedBytes.
  static constexpr int32_t kMaxDecodedSide = 65535;
  static constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;  // 8192² RGBA

  // A per-pixel operation that an image runs over all of its pixels. A slot
  // that a filter does not implement clears the applied flag, so the run
  // reports false.
  class Filter {
   public:
    Filter() = default;
    virtual ~Filter() = default;
    virtual void ApplyRGB(PixelRGB&) { applied_ = false; }
    virtual void ApplyRGBA(PixelRGBA&) { applied_ = false; }
    virtual void ApplyOther(uint8_t*) { applied_ = false; }
    virtual bool WasApplied() const { return applied_; }

   protected:
    bool applied_ = true;
  };

  ImageRep() = default;
  ImageRep(const ImageRep&) = delete;
  ImageRep& operator=(const ImageRep&) = delete;
  virtual ~ImageRep();

  virtual bool IsValid() const;
  // Quality 70 for "jpg" and "jpeg", 4 for "png", else 0; then SaveToFileAs.
  virtual bool SaveToFile(const mirova::utils::mirova_ustring& path) const;
  // The format comes from the path's extension; JPEG and BMP are written
  // without alpha. The file is replaced only once the encoding succeeded.
  virtual bool SaveToFileAs(const mirova::utils::mirova_ustring& path, int32_t quality) const;
  // Encodes into the buffer's data (its kind is not set).
  virtual bool SaveToMemory(int32_t kind, int32_t quality, ImageBuffer& buffer, uint32_t& length) const;
  virtual bool CopyFrom(const ImageRep& other);
  virtual bool CopyFromScaled(const ImageRep& other, int32_t width, int32_t height);
  virtual bool LoadFromFile(const mirova::utils::mirova_ustring& path);
  virtual bool LoadFromBuffer(const ImageBuffer& buffer);
  virtual bool LoadFromBytes(const uint8_t* bytes, uint64_t length);
  // Width and height both non-zero fit the decoded image into that box.
  virtual bool LoadFromFileScaled(const mirova::utils::mirova_ustring& path, int32_t width, int32_t height);
  virtual bool LoadFromBufferScaled(const ImageBuffer& buffer, int32_t width, int32_t height);
  // A width × height image with the picture, fitted when larger, in its top
  // left corner; the content size is the picture's.
  virtual bool LoadThumbnail(const ImageBuffer& buffer, int32_t width, int32_t height, bool asRGBA,
                             int32_t& contentWidth, int32_t& contentHeight);
  virtual void CreateFromPixels(int32_t width, int32_t height, int32_t pixelType, int32_t rowPadding,
                                const uint8_t* source);
  virtual void Create(int32_t width, int32_t height, int32_t pixelType);
  virtual int32_t GetHeight() const { return height_; }
  virtual int32_t GetWidth() const { return width_; }
  virtual int32_t GetBytesPerPixel() const { return bytesPerPixel_; }
  virtual int32_t GetRowBytes() const { return rowBytes_; }
  virtual int32_t GetRowPadding() const;
  virtual uint8_t* GetPixels() { return pixels_; }
  virtual const uint8_t* GetPixels() const { return pixels_; }
  virtual int32_t GetPixelType() const { return pixelType_; }
  virtual bool FlipVertical();
  virtual bool RemoveRowPadding();
  virtual void Free();

  static int32_t BytesPerPixelForType(int32_t pixelType);

  bool IsRGB() const { return pixelType_ == kRGB; }
  bool IsRGBA() const { return pixelType_ == kRGBA; }
  bool IsGrey() const { return pixelType_ == kGrey; }

  bool CopyAsRGBA(const ImageRep& other);
  uint32_t GetPixelDataSize() const;
  // False when the destination is shorter than GetPixelDataSize (nothing is copied then).
  bool CopyPixelsTo(uint8_t* destination, uint64_t length) const;

  bool ConvertToRGBA();
  bool ConvertToRGB();
  bool ConvertToGrey();
  bool SwapRedBlue();

  mirova::utils::CColor GetPixelColor(int32_t column, int32_t row) const;
  void SetPixelColor(int32_t column, int32_t row, mirova::utils::CColor color);

  // Row cursors and row pointers.
  bool AttachRow(int32_t row, PixelRGB& cursor) const;
  bool AttachRowUnchecked(int32_t row, PixelRGB& cursor) const;
  bool AttachPixelRGB(int32_t column, int32_t row, PixelRGB& cursor) const;
  bool AttachPixelRGBA(int32_t column, int32_t row, PixelRGBA& cursor) const;
  uint8_t* GetRow(int32_t row);
  const uint8_t* GetRow(int32_t row) const;

  // Scaling.
  bool Resize(int32_t width, int32_t height);
  bool ResizeToFit(int32_t boxWidth, int32_t boxHeight);
  bool ScaleBy(double factor);
  bool ResampleBilinear(int32_t width, int32_t height);
  bool RescaleBilinear(int32_t width, int32_t height);
  bool RescaleBox(int32_t width, int32_t height);

  // Copies a bitmap that the image library decoded elsewhere (brought to 24
  // or 32 bits, rows top first); the bitmap stays the caller's.
  void CreateFromFreeImageBitmap(FIBITMAP* bitmap);

  // Copies a platform bitmap (a cairo image surface; alpha is taken back out
  // of its premultiplied colours), rows top first. The image is invalid when
  // the copy fails; a null bitmap leaves it as it is. Returns IsValid.
  bool LoadFromBitmap(cairo_surface_t* bitmap);
  // LoadFromBitmap, then an alpha channel whose bytes are all zero is
  // dropped: such a bitmap carries no transparency. Returns IsValid.
  bool FromBitmapHandle(cairo_surface_t* bitmap);
  // An RGBA image whose alpha bytes are all zero becomes RGB; true when it
  // did.
  bool DropAllZeroAlpha();
  // An RGBA copy of the image as a window-drawing bitmap (the caller owns
  // it); null when the copy is not valid.
  static mirova::bmputils::CWinBmp* CopyAsWinBmp(const ImageRep& image);

  // Decodes JPEG bytes directly at the smallest reduced scale that still
  // covers width × height (both ≥ 1; else full size). With padding the
  // picture sits in the top-left corner of a zeroed width × height image
  // when it fits. The content size is the decoded picture's.
  bool DecodeJpeg(const uint8_t* bytes, uint64_t length, int32_t width, int32_t height, bool padding, bool asRGBA,
                  int32_t& contentWidth, int32_t& contentHeight);
  bool DecodeJpegFile(const mirova::utils::mirova_ustring& path, int32_t width, int32_t height, bool padding,
                      bool asRGBA, int32_t& contentWidth, int32_t& contentHeight);

  // Filters and whole-image pixel operations.
  bool FillRect(int32_t width, int32_t height, mirova::utils::CColor color);
  bool CreateFilled(int32_t width, int32_t height, mirova::utils::CColor color);
  bool CreateFromRGBAPixels(int32_t width, int32_t height, const uint8_t* rgbaPixels);
  bool ApplyFilter(Filter& filter);
  void BlendIntoBackground(mirova::utils::CColor color);
  mirova::utils::CColor SampleColor(double u, double v, bool bilinear, bool clamp) const;
  mirova::utils::CColor GetAverageColor() const;
  mirova::utils::CColor GetAverageColorInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
  mirova::utils::CColor AverageColorAlongLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
  void CountAlphaClasses(int64_t& opaque, int64_t& transparent, int64_t& partial) const;
  bool Equals(const ImageRep& other) const;
  ImageRep* Difference(const ImageRep& other) const;
  ImageRep* Xor(const ImageRep& other) const;
  bool Crop(int32_t left, int32_t top, int32_t right, int32_t bottom);
  ImageRep* ExtractRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
  bool CompositeImage(const ImageRep& source, int32_t column, int32_t row);
  bool CompositeSameSize(const ImageRep& source);
  bool CompositeRGBAAt(const ImageRep& source, int32_t column, int32_t row, bool flip);
  // Corners are (x, y, w) in homogeneous texture coordinates: top left, top
  // right, bottom left, bottom right.
  bool WarpFromQuad(const ImageRep& source, const double corners[4][3], bool bilinear, bool clamp);
  bool AlphaToInverseGrey();
  bool GreyToAlpha();
  void FadeDiagonally(double amount);
  bool AdjustHsl(double hue, double lightnessChange, double saturationChange, bool hueIsRelative);

 protected:
  // Builds the image from a loaded bitmap (which stays the caller's) and
  // settles its pixel type; `kind` is the format it was read in.
  bool BuildFromLoadedBitmap(FIBITMAP* loaded, int32_t kind, bool fromMemory);
  void SettlePixelType(bool wasBmp);

  // Hands the pixel block over to this image (no copy); the old block is released.
  void AdoptPixels(uint8_t* pixels, int32_t width, int32_t height, int32_t pixelType, int32_t rowBytes);

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bytesPerPixel_ = 0;
  int32_t rowBytes_ = 0;
  int32_t pixelType_ = kRGBA;
  uint8_t* pixels_ = nullptr;
  // A view's pixels belong to someone else until an operation of this class
  // replaces them with a block of its own.
  bool ownsPixels_ = true;
};

// Row and block sizes computed in 64 bits; false when they exceed the limits
// of ImageRep (or a size is not positive).
bool ComputeImageSizes(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t rowPadding,
                       int32_t& rowBytes, uint64_t& blockBytes);

}  // namespace mirova::imageutils
