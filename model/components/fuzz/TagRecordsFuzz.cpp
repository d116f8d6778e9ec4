// Feeds damaged tag and tag folder records to their archive readers under the
// class versions of the generation the first byte picks (the second byte may
// claim a folder version no generation writes), then asks what the model asks
// of what they read: the checks, the scene tests, the hidden states, the dump
// and a second write. Every call returns and nothing is left behind.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/line_style_manager.h"
#include "model/core/validity_check.h"
#include "model/styles/custom_line_style.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::serialization::testing::Store;

namespace {

constexpr int32_t kGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};
constexpr int kGenerationCount = sizeof kGenerations / sizeof kGenerations[0];

volatile int64_t g_sink;

// The first byte picks the generation (low bits) and the record (bit 7); the
// second replaces the folder version when its bit 7 is set.
std::string Seed(int generationIndex, bool folder, const std::string& body) {
  return std::string{static_cast<char>(generationIndex | (folder ? 0x80 : 0)), 0} + body;
}

CLayer* NewTag(const char16_t* name, CCustomLineStyle* style) {
  auto* layer = new CLayer;
  layer->SetName(name);
  layer->SetBehavior(0x31);
  layer->SetLineStyle(style);
  return layer;
}

// A tag or a folder read alone refers to tags and dash patterns that a
// model's managers would own: they go here, once, after it.
void EraseWithOrphans(CEntity* entity) {
  std::vector<CLayer*> layers;
  if (entity->IsKindOf(&CLayerGroup::classCLayerGroup)) {
    static_cast<CLayerGroup*>(entity)->CollectLayers(layers);
  } else {
    layers.push_back(static_cast<CLayer*>(entity));
  }
  std::vector<CEntity*> orphans;
  for (CLayer* layer : layers) {
    for (CEntity* owned : {static_cast<CEntity*>(layer), static_cast<CEntity*>(layer->GetLineStyle())}) {
      if (owned != nullptr && owned != entity && owned->GetParent() == nullptr &&
          std::find(orphans.begin(), orphans.end(), owned) == orphans.end())
        orphans.push_back(owned);
    }
  }
  entity->Erase();
  for (CEntity* orphan : orphans) orphan->Erase();
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  CLineStyleManager styles;
  styles.CreateDefaultLineStyles();
  CCustomLineStyle* dash = styles.FindStyleByName(u"Dash dot");
  CLayer* wall = NewTag(u"Location Terrain", dash);
  CLayer* roof = NewTag(u"Roof", nullptr);
  auto* outer = new CLayerGroup(u"Outer");
  auto* inner = new CLayerGroup(u"Inner");
  outer->MoveFolderInto(inner, nullptr);
  outer->AddLayer(wall);
  inner->AddLayer(roof);
  inner->SetHidden(true);
  outer->SetNewSceneHidden(true);

  std::vector<std::string> seeds;
  for (int index : {0, 1, 8, 9, 12, 13, 14}) {
    SetSaveFileVersion(kGenerations[index]);
    seeds.push_back(Seed(index, false, Store([&](CArchive& archive) { archive.WriteObject(wall); })));
    if (index >= 13)
      seeds.push_back(Seed(index, true, Store([&](CArchive& archive) { archive.WriteObject(outer); })));
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  outer->Erase();
  wall->Erase();
  roof->Erase();
  styles.EraseAll();
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t generation = kGenerations[(data[0] & 0x7F) % kGenerationCount];
  const bool folderRecord = (data[0] & 0x80) != 0;
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(generation));
  if ((data[1] & 0x80) != 0) map->AddEntry("CLayerGroup", data[1] & 7);
  SetCurrentVersionMap(map);
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  CEntity* entity = nullptr;
  try {
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    if (folderRecord) {
      CLayerGroup* folder = nullptr;
      archive >> folder;
      entity = folder;
    } else {
      CLayer* layer = nullptr;
      archive >> layer;
      entity = layer;
    }
  } catch (CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  if (entity == nullptr) return 0;

  std::vector<CLayer*> layers;
  if (folderRecord) {
    auto* folder = static_cast<CLayerGroup*>(entity);
    std::ostringstream dump;
    folder->Dump(dump);
    folder->CollectLayers(layers);
    g_sink = static_cast<int64_t>(dump.str().size()) + folder->SceneTest(true) + folder->IsHidden() +
             folder->IsEmptyFolder() + (folder->GetModel() != nullptr);
  } else {
    layers.push_back(static_cast<CLayer*>(entity));
  }
  for (CLayer* layer : layers)
    g_sink = layer->SceneTest(true) + layer->SceneTest(false) + layer->IsHidden() +
             static_cast<int64_t>(layer->GetDisplayName().size());
  for (int mode : {0, 1}) {
    ValidityContext context;
    entity->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();
  SetSaveFileVersion(generation);
  Store([&](CArchive& archive) { archive.WriteObject(entity); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  EraseWithOrphans(entity);
  return 0;
}
