// An encoded image held in memory: the form in which model images, textures and thumbnails travel.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::imageutils {

class ImageRep;

class ImageBuffer {
 public:
  static constexpr int32_t kDefaultQuality = 70;

  ImageBuffer() = default;
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;
  ~ImageBuffer();

  // Keeps `bytes` (which must come from malloc when ownership is taken) or
  // a copy of them; detects the kind from the bytes.
  bool Assign(uint32_t length, uint8_t* bytes, bool takeOwnership, int32_t quality);
  // Reads the whole file; a file that cannot be read or is no known image
  // leaves the buffer empty.
  bool LoadFromFile(const mirova::utils::mirova_ustring& path);
  bool EncodeFrom(const ImageRep& image, int32_t kind, int32_t quality);
  // Writes the bytes unchanged; never re-encodes to another format.
  bool SaveToFile(const mirova::utils::mirova_ustring& path) const;
  bool CopyFrom(const ImageBuffer& other);
  bool Equals(const ImageBuffer* other) const;
  bool MatchesExtension(const mirova::utils::mirova_ustring& extension) const;
  void Free();
  bool HasData() const { return data_ != nullptr; }
  // Learns the decoded size once; false when the bytes do not decode.
  bool DecodeInfo();
  bool IsInfoDecoded() const { return decoded_; }

  int32_t GetWidth() const { return decoded_ ? width_ : 0; }
  int32_t GetHeight() const { return decoded_ ? height_ : 0; }
  int32_t GetBytesPerPixel() const { return decoded_ ? bytesPerPixel_ : 0; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetLength() const { return length_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetQuality() const { return quality_; }
  void SetQuality(int32_t quality) { quality_ = quality; }

 private:
  friend class ImageRep;
  // Takes a malloc block as the data without touching kind or the cache.
  void TakeData(uint8_t* data, uint32_t length);

  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  int32_t kind_ = 0;
  int32_t quality_ = kDefaultQuality;
  bool decoded_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bytesPerPixel_ = 0;
};

}  // namespace mirova::imageutils
