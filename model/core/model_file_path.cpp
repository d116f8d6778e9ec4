/*
 * Keeps one path shared by the whole program; scopes nest, since each saves the value it found and
 * restores it when destroyed.
 */
#include "model/core/model_file_path.h"

using mirova::utils::mirova_ustring;

namespace {
// A function-local static is built on first use, so code running during static initialisation can
// already ask for the path.
mirova_ustring& ModelPath() {
  static mirova_ustring path;
  return path;
}
}  // namespace

const mirova_ustring& GetSerializingModelPath() { return ModelPath(); }

ModelFilePathScope::ModelFilePathScope(const mirova_ustring& path) : previous_(ModelPath()) { ModelPath() = path; }

ModelFilePathScope::~ModelFilePathScope() { ModelPath() = previous_; }
