// Feeds random and damaged watermark manager records (of both schema
// versions) to the archive reader: a record either fails with the archive's
// error or gives a manager in the watermark arrangement, which then checks,
// stores and clears cleanly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/core/validity_check.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_manager.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::serialization::testing::Store;

// The image is one row of two pixels, 8 bytes in all, which keeps the seed record small.
CWatermark* Watermark(const char* name, bool background) {
  auto* watermark = new CWatermark(mirova::utils::mirova_ustring(name));
  watermark->SetForBackground(background);
  const uint8_t rgba[] = {10, 20, 30, 255, 40, 50, 60, 255};
  auto* image = new CDib;
  image->CreateFromPixels(2, 1, 32, 0, rgba);
  watermark->SetImage(image);
  return watermark;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto* map = new CVersionMap;
  // The remainder gives the manager schema 0, 1 or 2, so a first byte of 5 reads as schema 2. The
  // watermarks inside stay at schema 1.
  map->AddEntry("CWatermarkManager", data[0] % 3);
  map->AddEntry("CWatermark", 1);
  // The map must be in force before the archive reads, and it is cleared below whether the read
  // succeeds or throws.
  SetCurrentVersionMap(map);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CWatermarkManager* manager = nullptr;
  try {
    // The file works directly on the buffer in bytes, which therefore has to outlive it; the
    // archive, declared last, is destroyed first.
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    archive >> manager;
  } catch (CArchiveException* e) {
    // Archive errors are thrown by pointer. Other exception types are not caught here and end the
    // run.
    mirova::mfc::ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  if (manager == nullptr) return 0;

  int separators = 0;
  for (const CWatermark* entry : manager->GetEntries()) separators += entry == nullptr ? 1 : 0;
  // Stricter than a plain limit of one: a manager that holds anything must have exactly one null
  // entry. So a, null, b passes, while a, b aborts.
  if (separators > 1 || (manager->GetCount() > 0 && separators != 1)) std::abort();
  ValidityContext context;
  manager->CheckValidity(1, &context);
  ValidityLog::Clear();
  // The stored bytes are dropped; the point is that storing completes.
  Store([&](CArchive& archive) { archive.WriteObject(manager); });
  manager->Erase();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  CWatermarkManager* manager = new CWatermarkManager;
  manager->SetWatermarks({Watermark("a", true), nullptr, Watermark("b", false)});
  // The leading byte 2 selects schema 2 when the seed is run, and WriteObject produces the form
  // that the extraction operator reads.
  seeds.push_back(std::string(1, '\2') + Store([&](CArchive& archive) { archive.WriteObject(manager); }));
  manager->Erase();
  return seeds;
}
