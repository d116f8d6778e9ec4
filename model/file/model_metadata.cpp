#include "model/file/model_metadata.h"

#include "common/serialization/tagged_archive_exception.h"
#include "model/file/qdx_tagged_archive_reader.h"

bool ReadMetadataFromBody(QdxTaggedArchiveReader& /*reader*/, ModelMetadataRecord& /*record*/) {
  throw mirova::tagged_archive::TaggedArchiveException("Could not read metadata");
}
