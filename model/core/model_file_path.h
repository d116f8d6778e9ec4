// The path of the model file being read or written, for the records that
// store file names relative to the model's folder.
#pragma once

#include "common/utils/ustring.h"

// Empty outside a read or write of a model file.
const mirova::utils::mirova_ustring& GetSerializingModelPath();

// Sets the path for the duration of a model read or write and restores the
// previous one at scope end.
class ModelFilePathScope {
 public:
  explicit ModelFilePathScope(const mirova::utils::mirova_ustring& path);
  ~ModelFilePathScope();
  ModelFilePathScope(const ModelFilePathScope&) = delete;
  ModelFilePathScope& operator=(const ModelFilePathScope&) = delete;

 private:
  mirova::utils::mirova_ustring previous_;
};
