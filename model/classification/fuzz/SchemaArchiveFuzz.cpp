// Feeds random and damaged bytes to the archive forms of the package bytes
// and of the older schema records: sizes and counts beyond the data raise
// the archive's exception before anything is allocated, and nothing leaks.
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "model/classification/schema_file.h"
#include "model/classification/schema_zip_file.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::CObject;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::Store;

std::vector<std::string> MirovaFuzzSeeds() {
  CSchemaZipFile package;
  package.SetPath(u"C:/folder/classes.qdc");
  const std::string zip = Store([&](CArchive& archive) { archive.WriteObject(&package); });
  // First byte: bits 0-1 the form, bit 2 the older record's version.
  return {std::string(1, '\0') + zip, std::string(1, '\x01') + zip, std::string(1, '\x06') + zip};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int form = data[0] & 3;
  auto* map = new CVersionMap;
  map->AddEntry("CSchemaFile", (data[0] >> 2) & 1);
  SetCurrentVersionMap(map);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  std::vector<CObject*> read;
  CSchemaZipFile* direct = new CSchemaZipFile;
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    for (int i = 0; i < 4; ++i) {
      if (form == 0) {
        CSchemaZipFile* object = nullptr;
        archive >> object;
        if (object != nullptr && !archive.LastReadWasReference()) read.push_back(object);
      } else if (form == 1) {
        CSchemaFile* object = nullptr;
        archive >> object;
        if (object != nullptr && !archive.LastReadWasReference()) read.push_back(object);
      } else if (form == 2) {
        CSchemaFilterFile* object = nullptr;
        archive >> object;
        if (object != nullptr && !archive.LastReadWasReference()) read.push_back(object);
      } else {
        direct->Serialize(archive);
      }
    }
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  for (CObject* object : read) {
    if (auto* package = dynamic_cast<CSchemaZipFile*>(object))
      package->Erase();
    else
      delete object;
  }
  direct->Erase();
  return 0;
}
