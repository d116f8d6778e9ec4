// Feeds damaged component behaviour records to their archive reader under
// every class version and a few writing programs, then asks what the model
// asks of what was read: every call returns and nothing leaks.
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "model/components/component_behavior.h"
#include "model/core/validity_check.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::Store;

namespace {

volatile int64_t g_sink;

// The first byte picks the class version (low three bits) and the writing
// program (the rest).
std::string Seed(int version, int writer, const std::string& body) {
  return std::string{static_cast<char>(version | (writer << 3))} + body;
}

const CVersionInfo kWriters[] = {{4, 0, 10}, {5, 0, 100}, {5, 0, 200}, {21, 1, 332}};

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  CComponentBehavior behavior;
  behavior.SetIs2d(true);
  behavior.SetSnapTo(3);
  behavior.SetAlwaysFaceCamera(true);
  behavior.SetShadowsFaceSun(true);
  std::vector<std::string> seeds;
  for (const auto& [generation, version] : {std::pair{3000, 3}, std::pair{4000, 4}, std::pair{6000, 4},
                                            std::pair{7000, 5}, std::pair{21000, 5}}) {
    SetSaveFileVersion(generation);
    const std::string body = Store([&](CArchive& archive) { behavior.Serialize(archive); });
    for (int writer = 0; writer < 4; ++writer) seeds.push_back(Seed(version, writer, body));
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int version = data[0] & 7;
  auto* map = new CVersionMap;
  map->AddEntry("CComponentBehavior", version);
  // The entity part as the seeds' generations wrote it.
  map->AddEntry("CEntity", version >= 5 ? 5 : version >= 4 ? 3 : 2);
  SetCurrentVersionMap(map);
  SetFileVersionInfo(kWriters[(data[0] >> 3) % 4]);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  auto* behavior = new CComponentBehavior;
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    behavior->Serialize(archive);
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  SetFileVersionInfo(CVersionInfo());
  g_sink = behavior->GetIs2d() + behavior->GetSnapTo() + behavior->GetCutsOpening() + behavior->GetNoScale() +
           behavior->GetAlwaysFaceCamera() + behavior->GetShadowsFaceSun();
  g_sink = behavior->CheckValidity(ValidityMode::kRepair, nullptr);
  ValidityLog::Clear();
  behavior->Erase();
  return 0;
}
