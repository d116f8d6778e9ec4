// Feeds damaged component instance records to their archive reader under
// every class version and a few generations' maps, then asks what the model
// asks of what was read: every call returns and nothing leaks.
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/validity_check.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::Store;

namespace {

volatile int64_t g_sink;

const int32_t kInstanceGenerations[] = {3000, 5000, 14000, 21000};
// The class version each generation writes.
const int kInstanceVersions[] = {3, 4, 5, 6};

// The first byte picks the class version (low three bits) and the
// generation's map (the next two).
std::string InstanceSeed(int generationIndex, int version, const std::string& body) {
  return std::string{static_cast<char>(version | (generationIndex << 3))} + body;
}

// Reads an instance record; what the stream brought (its definition, a
// material or tag no model holds) goes with it.
void FuzzInstance(const uint8_t* data, size_t size) {
  const int version = data[0] & 7;
  const int32_t generation = kInstanceGenerations[(data[0] >> 3) & 3];
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(generation));
  map->AddEntry("CComponentInstance", version);
  SetCurrentVersionMap(map);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  auto* instance = new CComponentInstance;
  bool read = false;
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    instance->Serialize(archive);
    read = true;
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  if (read) {
    g_sink = instance->GetTransform().IsValid() + static_cast<int64_t>(instance->GetName().size()) +
             instance->CanExplode() + instance->IsGlued();
    g_sink = instance->CheckValidity(ValidityMode::kReport, nullptr);
    ValidityLog::Clear();
    SetSaveFileVersion(generation);
    (void)Store([&](CArchive& archive) { instance->Serialize(archive); });
    SetSaveFileVersion(kDefaultSaveFileVersion);
  }
  CComponentDefinition* definition = instance->GetDefinition();
  CMaterial* material = instance->GetMaterial();
  // Erased below whatever came of it, not with the instance's last use.
  if (material != nullptr) material->SetReadUnlisted(false);
  CLayer* layer = instance->HasNoLayer() ? nullptr : instance->GetLayer();
  instance->Erase();
  if (definition != nullptr) definition->Erase();
  if (material != nullptr && material->GetParent() == nullptr) material->Erase();
  if (layer != nullptr && layer->GetParent() == nullptr) layer->Erase();
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  auto* instance = new CComponentInstance;
  instance->SetName(u"Door");
  instance->SetTransform(mirova::geometry::CTransform::Rotation({1, 2, 3}, {0, 0, 1}, 0.5));
  for (int index = 0; index < 4; ++index) {
    SetSaveFileVersion(kInstanceGenerations[index]);
    const std::string body = Store([&](CArchive& archive) { instance->Serialize(archive); });
    seeds.push_back(InstanceSeed(index, kInstanceVersions[index], body));
    // The oldest versions read the same bytes with their own fields.
    if (index == 0) {
      seeds.push_back(InstanceSeed(index, 1, body));
      seeds.push_back(InstanceSeed(index, 2, body));
    }
  }
  instance->Erase();
  SetSaveFileVersion(kDefaultSaveFileVersion);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzInstance(data, size);
  return 0;
}
