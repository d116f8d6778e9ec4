// What the fuzz targets of stored entity records share: reading one record
// under chosen class versions and writing it for a generation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/core/entity.h"

namespace entityfuzz {

// The generation's class versions, with the class read as the schema given.
inline void UseVersions(int32_t generation, const char* className, int32_t schema) {
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(generation));
  map->AddEntry(className, schema);
  SetCurrentVersionMap(map);
}

// Reads the bytes into the entity; false when the record fails. The class
// versions are cleared afterwards.
inline bool ReadInto(CEntity* entity, std::string bytes) {
  bool read = false;
  try {
    mirova::mfc::CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    mirova::mfc::CArchive archive(&file, mirova::mfc::CArchive::load | mirova::mfc::CArchive::bNoFlushOnDelete);
    entity->Serialize(archive);
    read = true;
  } catch (mirova::mfc::CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  return read;
}

// A new entity read from the bytes; null when the record fails. The class
// versions are cleared afterwards.
template <class Entity>
Entity* Read(std::string bytes) {
  auto* entity = new Entity;
  if (ReadInto(entity, std::move(bytes))) return entity;
  entity->Erase();
  return nullptr;
}

inline std::string Write(CEntity* entity, int32_t generation) {
  SetSaveFileVersion(generation);
  std::string bytes =
      mirova::serialization::testing::Store([&](mirova::mfc::CArchive& archive) { entity->Serialize(archive); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  return bytes;
}

}  // namespace entityfuzz
