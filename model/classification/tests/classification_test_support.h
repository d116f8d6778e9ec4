// What the classification tests share: owners that erase schema objects the
// way their real owners do, and small file helpers.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "common/utils/ustring.h"
#include "testsupport/TestSupport.h"

namespace classification_testing {

template <class T>
struct Erasing {
  void operator()(T* object) const {
    if (object != nullptr) object->Erase();
  }
};

// Owns an entity and erases it at the end of the scope.
template <class T>
using Owned = std::unique_ptr<T, Erasing<T>>;

inline mirova::utils::mirova_ustring P(const std::filesystem::path& path) {
  return mirova::utils::mirova_ustring(path.string());
}

// Writes a file, making its folder first.
inline bool WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  return mirova::testing::WriteFile(path, text);
}

}  // namespace classification_testing
