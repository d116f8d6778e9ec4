// The shared, reference-counted raster image of the model: encoded file
// bytes plus the pixels decoded from them on first use.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageBuffer;
class ImageRep;
}  // namespace mirova::imageutils

namespace mirova::bmputils {
class CWinBmp;
}

// A new bitmap has count 0: its creator retains it once for every owner it
// hands it to, and each owner releases it when letting go.
class CDib : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CDib)

 public:
  static constexpr int32_t kObjectType = 11;
  // The encoding of bitmaps made from pixels.
  static constexpr int32_t kPngOption = 4;
  static constexpr int32_t kJpegQuality = 70;

  CDib();
  // Deep copies of bytes, pixels and counts; no window bitmap, count 0.
  CDib(const CDib& other);
  CDib& operator=(const CDib&) = delete;
  ~CDib() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  virtual int32_t GetObjectType() const { return kObjectType; }

  void Retain() { ++refCount_; }
  // Deletes the bitmap when the count falls from 1 (a never retained bitmap
  // is deleted by Retain then Release).
  void Release();
  int32_t GetRefCount() const { return refCount_; }
  // An owner's slot takes another bitmap: the new one is retained before the
  // old one is released, so handing in the held bitmap keeps it alive.
  static void Replace(CDib*& held, CDib* dib);

  // Deep copies of the other's encoded bytes and pixels; the count is 0
  // afterwards, so only for bitmaps no owner holds yet.
  void CopyFrom(const CDib& other);
  // The same object, or equal encoded bytes.
  bool IsSameImage(const CDib* other) const;

  // Filling. Each frees the old contents first.
  bool LoadFromFile(const mirova::utils::mirova_ustring& path);
  // `quality` is the JPEG quality the bytes were written at (-1: unknown).
  bool LoadFromBytes(uint32_t length, uint8_t* bytes, bool takeOwnership, int32_t quality = -1);
  bool LoadFromBuffer(const mirova::imageutils::ImageBuffer* buffer);
  // Copies the image and encodes it in `kind` at `quality`; true when
  // encoded bytes are held.
  bool SetImage(const mirova::imageutils::ImageRep* image, int32_t kind, int32_t quality);
  // 32, 24 or 8 bits per pixel; row bytes 0 means tight rows. Encoded as PNG
  // when the pixels carry alpha, else as JPEG.
  bool CreateFromPixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes,
                        const uint8_t* pixels, double scale = 1.0);
  // Takes over an already decoded image (owned from now on) without
  // encoding it; the old contents are freed.
  void AdoptImage(mirova::imageutils::ImageRep* image);
  // Encodes the decoded image when no bytes are held yet.
  void EnsureEncoded();

  // Decoding and pixel queries. Once a decode failed, every query answers as
  // if there were no image.
  mirova::imageutils::ImageRep* GetImageRep();
  // The caller owns the image afterwards; null when undecodable.
  mirova::imageutils::ImageRep* TakeImage();
  void DropDecodedImage();
  bool IsValid() { return GetImageRep() != nullptr; }
  bool IsUndecodable() const { return undecodable_; }
  // Sizes come from the encoded header when nothing is decoded yet.
  int32_t GetWidth();
  int32_t GetHeight();
  int32_t GetBitsPerPixel();
  uint8_t* GetPixels();
  mirova::utils::CColor GetAverageColor();

  bool HasEncodedImage() const;
  int32_t GetEncodedKind() const;
  uint32_t GetEncodedSize() const;
  int32_t GetJpegQuality() const;
  // Kept with the encoded bytes; nothing without them.
  void SetJpegQuality(int32_t quality);
  const mirova::imageutils::ImageBuffer* GetEncodedBuffer() const { return encoded_; }

  bool HasTransparentPixels();
  bool HasOpaquePixels();
  bool HasPartlyTransparentPixels();
  // True for an undecodable bitmap unless transparent pixels were counted.
  bool IsFullyOpaque();
  double GetTransparentFraction();
  double GetOpaqueFraction();

  // False for kinds the model does not keep, or a parsed header without a
  // size or depth.
  bool CheckFormat();
  mirova::bmputils::CWinBmp* GetWinBitmap();

  // Every pixel becomes (255 - a, 255 - a, 255 - a, 255), or back to white
  // with alpha 255 - mean(r, g, b); the encoded bytes follow.
  bool ConvertAlphaToMask();
  bool ConvertMaskToAlpha();
  bool Resize(int32_t width, int32_t height, bool reencode);
  // A new bitmap (count 0) with a resized copy; null on failure.
  CDib* CreateResized(int32_t width, int32_t height);
  // New arrays the caller frees with delete[]; null on failure.
  uint8_t* CopyOpaquePixels();
  uint8_t* CopyResizedPixels(int32_t width, int32_t height);

  bool CanSaveAs(const mirova::utils::mirova_ustring& extension);
  // The stored bytes when they are already in the extension's format (or the
  // extension names none); otherwise the pixels encoded in that format.
  bool SaveToFile(const mirova::utils::mirova_ustring& path);
  bool SaveResizedToFile(const mirova::utils::mirova_ustring& path, int32_t width, int32_t height);

 private:
  void FreeContents();
  bool Decode();
  void CountPixels();
  void Reencode(int32_t quality);
  void Store(mirova::mfc::CArchive& archive);
  void Load(mirova::mfc::CArchive& archive);
  int64_t GetPixelCount();

  mirova::imageutils::ImageBuffer* encoded_ = nullptr;
  int32_t refCount_ = 0;
  mirova::imageutils::ImageRep* image_ = nullptr;
  bool undecodable_ = false;
  mirova::bmputils::CWinBmp* winBitmap_ = nullptr;
  int32_t opaqueCount_ = 0;
  int32_t transparentCount_ = 0;
  int32_t partialCount_ = 0;
};

// Reads a bitmap reference (null, an earlier bitmap or a new one); anything
// but a bitmap raises the archive exception.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CDib*& dib);
