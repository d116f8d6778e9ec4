// The shared, reference-counted raster image of the model: encoded file
// bytes plus the pixels decoded from them on first use.
#pragma once

#include <cstdint>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageBuffer;
class ImageRep;
}  // namespace mirova::imageutils

class CDib : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CDib)

 public:
  CDib();
  ~CDib() override;
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;

  // Owners retain; the last Release deletes the bitmap. A bitmap nobody
  // retained yet (count 0) is deleted by Retain then Release.
  void Retain() { ++refCount_; }
  void Release();
  int32_t GetRefCount() const { return refCount_; }

  // Deep copies of the other's encoded bytes and pixels.
  void CopyFrom(const CDib& other);
  bool LoadFromFile(const mirova::utils::mirova_ustring& path);
  // Copies the image and encodes it in `kind` (a format kind of the image
  // layer) at `quality`; true when encoded bytes are held.
  bool SetImage(const mirova::imageutils::ImageRep* image, int32_t kind, int32_t quality);

  bool IsValid();
  int32_t GetWidth();
  int32_t GetHeight();
  // The same object, or equal encoded bytes.
  bool IsSameImage(const CDib* other) const;
  // The stored bytes when they are already in the extension's format (or the
  // extension names none); otherwise the pixels encoded in that format.
  bool SaveToFile(const mirova::utils::mirova_ustring& path);

  // Decoded on first use; null when the bytes do not decode.
  mirova::imageutils::ImageRep* GetImageRep();
  // The caller owns the image afterwards.
  mirova::imageutils::ImageRep* TakeImageRep();

  // Every pixel becomes (255 - a, 255 - a, 255 - a, 255), or back to white
  // with alpha 255 - mean(r, g, b); the encoded bytes follow.
  bool AlphaToGrey();
  bool GreyToAlpha();

  bool HasEncodedImage() const;
  int32_t GetEncodedKind() const;

 private:
  void FreeContents();
  bool Decode();
  void ReencodeAfterEdit();

  mirova::imageutils::ImageBuffer* encoded_ = nullptr;
  int32_t refCount_ = 0;
  mirova::imageutils::ImageRep* image_ = nullptr;
  bool undecodable_ = false;
};
