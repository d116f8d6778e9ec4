// The metadata record of a zip-based model file: format and program
// versions, GUID, thumbnails, descriptive properties and the save history.
#pragma once

#include <cstdint>
#include <memory>

#include "common/serialization/dib.h"
#include "common/utils/guid.h"
#include "common/utils/ustring.h"
#include <vector>

#include "model/core/save_history.h"

class CVellomarModel;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

struct ModelMetadataRecord {
  mirova::utils::mirova_ustring clientVersion;
  uint16_t libraryMajorVersion = 0;
  uint16_t libraryMinorVersion = 0;
  uint16_t formatMajorVersion = 0;
  uint16_t formatMinorVersion = 0;
  std::unique_ptr<CDib> thumbnail;
  std::unique_ptr<CDib> previewThumbnail;
  mirova::utils::Guid guid;
  mirova::utils::mirova_ustring name;
  mirova::utils::mirova_ustring description;
  mirova::utils::mirova_ustring units;
  mirova::utils::mirova_ustring tags;
  mirova::utils::mirova_ustring author;
  mirova::utils::mirova_ustring filePath;
  bool isDynamic = false;
  bool isLive = false;
  bool isClassified = false;
  bool thumbnailRedefineOnSave = false;
  bool validityChecked = false;
  SaveHistory saveHistory;
};

// The metadata entry of the container and the thumbnails beside it.
inline constexpr const char16_t* kMetadataFolder = u"meta";
inline constexpr const char16_t* kMetadataEntryName = u"meta.dat";
inline constexpr const char16_t* kThumbnailEntryName = u"model_thumbnail.png";
inline constexpr const char16_t* kPreviewThumbnailEntryName = u"preview_thumbnail.png";

// Builds the model's metadata stream (its thumbnails go to the container
// as they are written) and stores it as WriteMetadataBuffer does.
void WriteModelMetadata(QdxTaggedArchiveWriter& body, CVellomarModel& model);
// Stores a metadata stream as the container's "meta/meta.dat" and names it
// in the body (522), or puts it inline (523) when there is no container or
// it refuses the bytes.
void WriteMetadataBuffer(QdxTaggedArchiveWriter& body, const std::vector<uint8_t>& bytes);
// Reads the metadata that the body child just announced (`tag` 522 or 523).
// Damaged data, or a part that cannot be read, raises TaggedArchiveException.
ModelMetadataRecord ReadModelMetadata(QdxTaggedArchiveReader& body, uint16_t tag);
// Moves the record into the model: GUID, thumbnails, flags, path, format
// version, saved-with version and save history. The descriptive texts stay
// with the file readers.
void ApplyModelMetadata(ModelMetadataRecord& record, CVellomarModel& model);
// Reads only the metadata of a model body; false when the body has none.
// Damaged data raises TaggedArchiveException.
bool ReadMetadataFromBody(QdxTaggedArchiveReader& reader, ModelMetadataRecord& record);
