// Where an image placed in the model comes from: its file, the embedded
// bitmap or only a small preview of it, and facts about the file.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace mirova::mfc {
class CArchive;
}

class ImageReference {
 public:
  enum State : int32_t { kNone = 0, kEmbedded = 1, kPreviewOnly = 2 };
  static constexpr int32_t kPreviewSize = 128;

  ImageReference() = default;
  // Copies hold their own references on the bitmaps.
  ImageReference(const ImageReference& other);
  ImageReference& operator=(const ImageReference& other);
  ~ImageReference();

  // -1 means 0. State 2 keeps a 128 x 128 preview of the full image; any
  // other state drops the preview.
  void SetState(int32_t state);
  void RebuildPreview();
  void Set(const mirova::utils::mirova_ustring& path, CDib* dib, int32_t state);
  // Retains the new bitmap, releases the old one and caches its size.
  void SetDib(CDib* dib);
  void SetPreviewDib(CDib* dib);
  // A full image without encoded bytes is let go.
  void DropUnreadableDib();
  // True for a 0 x 0 cache; otherwise the bitmap must have the cached size.
  bool MatchesCachedSize(CDib* dib) const;

  // The full image, else the preview.
  CDib* GetDisplayedDib() const { return dib_ != nullptr ? dib_ : previewDib_; }
  CDib* GetDib() const { return dib_; }
  CDib* GetPreviewDib() const { return previewDib_; }
  int32_t GetState() const { return state_; }
  const mirova::utils::mirova_ustring& GetFileName() const { return fileName_; }
  void SetFileName(const mirova::utils::mirova_ustring& fileName) { fileName_ = fileName; }
  int32_t GetCachedImageWidth() const { return cachedImageWidth_; }
  int32_t GetCachedImageHeight() const { return cachedImageHeight_; }
  int32_t GetCachedImageChecksum() const { return cachedImageChecksum_; }
  void SetCachedImageChecksum(int32_t checksum) { cachedImageChecksum_ = checksum; }
  int64_t GetModifiedTime() const { return modifiedTime_; }
  void SetModifiedTime(int64_t time) { modifiedTime_ = time; }

  // The image part of the classic archive: always written in the newest
  // form; read in form 0 (oldest) to 3.
  void Store(mirova::mfc::CArchive& archive) const;
  void Load(mirova::mfc::CArchive& archive, int32_t form);

  // Stored names keep the model's own separators: backslashes, and ".\" in
  // front of a file inside the model's folder. Resolved names use "/".
  static mirova::utils::mirova_ustring NormalizeFolder(const mirova::utils::mirova_ustring& path);
  static bool IsRelativePath(const mirova::utils::mirova_ustring& path);
  static mirova::utils::mirova_ustring MakeRelativePath(const mirova::utils::mirova_ustring& modelPath,
                                                        const mirova::utils::mirova_ustring& path);
  static mirova::utils::mirova_ustring ResolveRelativePath(const mirova::utils::mirova_ustring& modelPath,
                                                           const mirova::utils::mirova_ustring& path);

 private:
  // The body's record (model/file).
  friend void WriteImageReference(QdxTaggedArchiveWriter& writer, const ImageReference& reference);
  friend void ReadImageReference(QdxTaggedArchiveReader& reader, ImageReference& reference);

  void Clear();
  void CacheSize();

  mirova::utils::mirova_ustring fileName_;
  int32_t state_ = kNone;
  CDib* dib_ = nullptr;
  CDib* previewDib_ = nullptr;
  int32_t cachedImageWidth_ = 0;
  int32_t cachedImageHeight_ = 0;
  int32_t cachedImageChecksum_ = 0;
  int64_t modifiedTime_ = 0;
};
