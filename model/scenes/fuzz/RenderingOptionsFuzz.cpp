// Feeds damaged bytes to the rendering settings' record reader at the class
// version the first byte picks: every input ends in settings or an archive
// exception; what was read is checked, repaired, asked for every key, copied
// and written again.
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/typed_value.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::serialization::testing::Store;

namespace {

volatile int g_sink;

// The first byte: the class version in its low six bits, whether the
// settings belong to a model in the top bit.
constexpr int kVersionMask = 0x3F;
constexpr int kOwnedBit = 0x80;

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  CRenderingOptions options;
  options.SetRenderMode(3);
  options.SetSkyColor(mirova::utils::CColor(1, 2, 3, 4));
  options.SetSectionDisplayMode(1);
  std::vector<std::string> seeds;
  struct Seed {
    int32_t generation;
    char version;
  };
  for (const Seed& seed : {Seed{21000, 40}, Seed{3000, 22}, Seed{7000, 35}, Seed{19000, 38}, Seed{8000, 36}}) {
    SetSaveFileVersion(seed.generation);
    auto* map = new CVersionMap(*CVersionMap::GetFormatMap(seed.generation));
    SetCurrentVersionMap(map);
    seeds.push_back(std::string(1, seed.version) + Store([&](CArchive& archive) { options.Serialize(archive); }));
    SetCurrentVersionMap(nullptr);
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  // Older versions read the same bytes their own way.
  for (char version : {'\x02', '\x0D', '\x10', '\x12', '\xA1'}) seeds.push_back(std::string(1, version) + seeds[0].substr(1));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Kept for the whole run: a model destroyed at exit would post after the
  // notification centre is gone.
  static CVellomarModel* const model = new CVellomarModel(false);
  entityfuzz::UseVersions(kDefaultSaveFileVersion, "CRenderingOptions", data[0] & kVersionMask);
  auto* options = new CRenderingOptions;
  if ((data[0] & kOwnedBit) != 0) options->SetModel(model);
  if (entityfuzz::ReadInto(options, std::string(reinterpret_cast<const char*>(data + 1), size - 1))) {
    for (int mode : {0, 1}) {
      ValidityContext context;
      g_sink = options->CheckValidity(mode, &context);
    }
    ValidityLog::Clear();
    for (const auto& entry : CRenderingOptions::GetAccessorTable()) {
      g_sink = options->GetValueByName(entry.first).GetKind();
    }
    CRenderingOptions copy(*options);
    copy.CopyFrom(*options);
    g_sink = copy.GetEffectiveHorizonColor().GetPacked() + copy.UsesEdgeDisplay() + copy.HasEdgeEffects(63);
    Store([&](CArchive& archive) { options->Serialize(archive); });
  }
  options->SetModel(nullptr);
  options->Erase();
  return 0;
}
