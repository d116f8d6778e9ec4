#include "model/file/model_body.h"

#include "common/serialization/tagged_archive_exception.h"
#include "model/core/vellomar_model.h"
#include "model/file/qdx_tagged_archive_reader.h"

void ReadModelBody(CVellomarModel& /*model*/, QdxTaggedArchiveReader& /*reader*/) {
  throw mirova::tagged_archive::TaggedArchiveException("The model body cannot be read by this build");
}
