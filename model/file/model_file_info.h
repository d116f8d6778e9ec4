// What a model file tells about itself without loading the model: name,
// thumbnails, description, units, flags, GUID and save history.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/save_history.h"

namespace mirova::imageutils {
class ImageRep;
}
namespace mirova::mfc {
class CFile;
}
namespace mirova::utils {
class Guid;
}
class CDib;

struct ModelFileInfo {
  ModelFileInfo();
  ~ModelFileInfo();
  ModelFileInfo(const ModelFileInfo&) = delete;
  ModelFileInfo& operator=(const ModelFileInfo&) = delete;

  // Only valid images are kept.
  std::unique_ptr<mirova::imageutils::ImageRep> thumbnail;
  std::unique_ptr<mirova::imageutils::ImageRep> secondImage;
  mirova::utils::mirova_ustring name;
  mirova::utils::mirova_ustring description;
  // "Inches", "Feet", "Millimeter", "Centimeter", "Meter" or empty.
  mirova::utils::mirova_ustring lengthUnit;
  mirova::utils::mirova_ustring tags;
  mirova::utils::mirova_ustring contributors;
  mirova::utils::mirova_ustring path;
  bool isDynamic = false;
  bool isLive = false;
  bool isClassified = false;
  // Zip-based files only.
  std::vector<SaveHistoryEntry> saveHistory;
};

// Null when the file cannot be opened, is not a model file, was written by a
// newer program or cannot be read.
std::unique_ptr<ModelFileInfo> ReadModelFileInfo(const mirova::utils::mirova_ustring& path);

// Results of the preview reader.
namespace ModelPreviewResult {
inline constexpr int32_t kRead = 0;
inline constexpr int32_t kCannotOpen = 1;
// Not a model file, written by a newer program, or no valid image.
inline constexpr int32_t kNoValidImage = 2;
inline constexpr int32_t kNoImage = 3;
inline constexpr int32_t kReadFailed = 4;
}  // namespace ModelPreviewResult

// The first stored image replaces the caller's (it is reset otherwise); the
// classic form also hands over the stored description.
int32_t ReadModelFilePreview(const mirova::utils::mirova_ustring& path, std::unique_ptr<CDib>& image,
                             mirova::utils::mirova_ustring& description);
// The same over an open file, read from its start.
int32_t ReadModelFilePreview(mirova::mfc::CFile& file, std::unique_ptr<CDib>& image,
                             mirova::utils::mirova_ustring& description);

// 0 read (an old classic file without one leaves the GUID as it is), 1 the
// zip container cannot be opened, 2 not a model file or not readable, 3
// reading failed (GUID cleared).
int32_t ReadModelFileGuid(const mirova::utils::mirova_ustring& path, mirova::utils::Guid& guid);

// True only for a zip-based file whose metadata gives format 1 with a minor
// version above the program's.
bool IsModelFileFromNewerMinor(const mirova::utils::mirova_ustring& path);
