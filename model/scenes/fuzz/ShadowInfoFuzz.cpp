// Feeds damaged bytes to the shadow settings' record reader at the class
// version the first byte picks: every input ends in settings or an archive
// exception; what was read is checked, repaired, asked for every key and
// written again.
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "model/core/validity_check.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::serialization::testing::Store;

namespace {

volatile int g_sink;

const char* const kKeys[] = {"ShadowTime", "ShadowTime_time_t", "SunRise", "SunSet_time_t", "SunDirection",
                             "DayOfYear",  "NorthAngle",        "City",    "TZOffset"};

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  CShadowInfo info;
  info.SetLocation(u"Chile", u"Santiago", -70.65, -33.45);
  info.SetNorthAngle(12);
  info.SetLight(40);
  std::vector<std::string> seeds;
  for (char version : {'\x07', '\x06', '\x04', '\x03', '\x00'}) {
    seeds.push_back(std::string(1, version) + Store([&](CArchive& archive) { info.Serialize(archive); }));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  entityfuzz::UseVersions(kDefaultSaveFileVersion, "CShadowInfo", data[0] % 8);
  CShadowInfo* info = new CShadowInfo;
  if (entityfuzz::ReadInto(info, std::string(reinterpret_cast<const char*>(data + 1), size - 1))) {
    for (int mode : {0, 1}) {
      ValidityContext context;
      g_sink = info->CheckValidity(mode, &context);
    }
    ValidityLog::Clear();
    for (const char* key : kKeys) g_sink = info->GetValueByName(key).GetKind();
    info->SetTZOffset(info->GetTZOffset() + 1);
    Store([&](CArchive& archive) { info->Serialize(archive); });
  }
  info->Erase();
  return 0;
}
