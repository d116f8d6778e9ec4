// Scopes that archive tests write and read under: the file generation being
// written, and the class versions a record is read as.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"

namespace mirova::serialization::testing {

class ScopedGeneration {
 public:
  explicit ScopedGeneration(int32_t code) { SetSaveFileVersion(code); }
  ~ScopedGeneration() { SetSaveFileVersion(kDefaultSaveFileVersion); }
  ScopedGeneration(const ScopedGeneration&) = delete;
  ScopedGeneration& operator=(const ScopedGeneration&) = delete;
};

// Classes not listed read as version 0 meanwhile.
class ScopedClassVersions {
 public:
  explicit ScopedClassVersions(std::initializer_list<std::pair<const char*, int32_t>> versions) {
    auto* map = new CVersionMap;
    for (const auto& [name, version] : versions) map->AddEntry(std::string(name), version);
    SetCurrentVersionMap(map);
  }
  ~ScopedClassVersions() { SetCurrentVersionMap(nullptr); }
  ScopedClassVersions(const ScopedClassVersions&) = delete;
  ScopedClassVersions& operator=(const ScopedClassVersions&) = delete;
};

// The class versions of a generation's built-in map, as a file of that
// generation lists them, with the given ones changed.
class ScopedFormatVersions {
 public:
  explicit ScopedFormatVersions(int32_t code, std::initializer_list<std::pair<const char*, int32_t>> changed = {}) {
    auto* map = new CVersionMap(*CVersionMap::GetFormatMap(code));
    for (const auto& [name, version] : changed) map->AddEntry(std::string(name), version);
    SetCurrentVersionMap(map);
  }
  ~ScopedFormatVersions() { SetCurrentVersionMap(nullptr); }
  ScopedFormatVersions(const ScopedFormatVersions&) = delete;
  ScopedFormatVersions& operator=(const ScopedFormatVersions&) = delete;
};

}  // namespace mirova::serialization::testing
