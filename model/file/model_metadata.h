// The metadata record of a zip-based model file: format and program
// versions, GUID, thumbnails, descriptive properties and the save history.
#pragma once

#include <cstdint>
#include <memory>

#include "common/serialization/dib.h"
#include "common/utils/guid.h"
#include "common/utils/ustring.h"
#include "model/core/save_history.h"

class QdxTaggedArchiveReader;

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

// Reads only the metadata of a model body; false when the body has none.
// Damaged data raises TaggedArchiveException, and so does every call until
// the metadata records arrive with the body records.
bool ReadMetadataFromBody(QdxTaggedArchiveReader& reader, ModelMetadataRecord& record);
