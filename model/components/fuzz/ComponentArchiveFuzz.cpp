// Feeds damaged component, definition and definition list records to their
// archive readers inside a model, under every class version of the
// component and a few generations' maps, then checks and writes what was
// read: every call returns and the model owns whatever came in.
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_point.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::Store;

namespace {

volatile int64_t g_sink;

const int32_t kArchiveGenerations[] = {3000, 8000, 18000, 21000};
enum Record { kRoot, kDefinition, kList };

// The first byte: the class version of CComponent (low four bits, 0 to 12),
// the generation's map (the next two) and the record (the top two).
std::string ArchiveSeed(int record, int generationIndex, int schema, const std::string& body) {
  // For kList, index 3 and version 12 this gives 12 | 48 | 128 = 188. FuzzComponentRecord takes
  // 188 apart again: 188 & 15 is 12, (188 >> 4) & 3 is 3 and 188 >> 6 is 2.
  return std::string{static_cast<char>(schema | (generationIndex << 4) | (record << 6))} + body;
}

void FuzzComponentRecord(const uint8_t* data, size_t size) {
  // Low values 13 to 15 wrap to versions 0 to 2, and below a record value of 3 wraps to kRoot, so
  // every first byte selects something valid.
  const int schema = (data[0] & 15) % 13;
  const int32_t generation = kArchiveGenerations[(data[0] >> 4) & 3];
  const int record = (data[0] >> 6) % 3;
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  UndoRecordingSuspender off;
  CComponent* root = model.GetRootComponent();
  // A copy is changed, so the class version entered for this run stays out of the map that
  // GetFormatMap returns.
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(generation));
  map->AddEntry("CComponent", schema);
  SetCurrentVersionMap(map);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  CComponentDefinition* definition = record == kDefinition ? new CComponentDefinition : nullptr;
  bool read = false;
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    switch (record) {
      case kRoot: root->Serialize(archive); break;
      case kDefinition: definition->Serialize(archive); break;
      default: root->GetDefinitionList()->Serialize(archive); break;
    }
    read = true;
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  // Done after the handler so that a failed read clears the map too, and the later write does not
  // run under it.
  SetCurrentVersionMap(nullptr);
  // The model owns the definition from now on, read whole or not.
  if (definition != nullptr) root->GetDefinitionList()->Add(definition);
  // A record that broke off is not checked or written; it only has to be taken down with the
  // model.
  if (!read) return;
  root->TransformEntities();
  g_sink = static_cast<int64_t>(root->GetLastArcRadius()) + root->CountCustomControlPoints();
  ValidityContext context;
  context.pidManager = model.GetPIDManager();
  g_sink = root->CheckValidity(ValidityMode::kReport, &context);
  ValidityLog::Clear();
  // The save version is global state: the record is written for the generation it was read as,
  // then the default is put back for the next run.
  SetSaveFileVersion(generation);
  (void)Store([&](CArchive& archive) { root->Serialize(archive); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
}

}  // namespace

// Builds one small model and stores its root, one definition and the definition list for each of
// the four generations, twelve seeds in all. The definition holds a square with a painted face,
// and an instance of it stands in the root, so the records carry links between entities.
std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  UndoRecordingSuspender off;
  CComponent* root = model.GetRootComponent();
  auto* paint = new CMaterial;
  paint->SetName(u"Paint");
  root->GetMaterialManager()->AddMaterial(paint);
  CComponentDefinition* leg = CComponentDefinition::CreateNamed(u"Leg", DefinitionKind::kComponent);
  root->GetDefinitionList()->Add(leg);
  CVertex* corners[4] = {new CVertex({0, 0, 0}), new CVertex({1, 0, 0}), new CVertex({1, 1, 0}), new CVertex({0, 1, 0})};
  CEdge* edges[4];
  // Edge i runs from corner i to corner (i + 1) % 4, so edge 3 closes the loop from corner 3 to
  // corner 0 and neighbours share a vertex.
  for (int i = 0; i < 4; ++i) leg->AddEntity(edges[i] = new CEdge(corners[i], corners[(i + 1) % 4]));
  auto* face = new CFace(4, edges, mirova::geometry::CPlane3d(0, 0, 1, 0));
  face->SetMaterial(paint);
  leg->AddEntity(face);
  auto* instance = new CComponentInstance;
  root->AddEntity(instance);
  leg->AddInstance(instance);
  root->AddEntity(new CConstructionPoint({2, 2, 2}));
  for (int index = 0; index < 4; ++index) {
    SetSaveFileVersion(kArchiveGenerations[index]);
    const int schema = kArchiveGenerations[index] == 21000 ? 12 : 11;
    seeds.push_back(ArchiveSeed(kRoot, index, schema, Store([&](CArchive& archive) { root->Serialize(archive); })));
    seeds.push_back(ArchiveSeed(kDefinition, index, schema, Store([&](CArchive& archive) { leg->Serialize(archive); })));
    seeds.push_back(ArchiveSeed(kList, index, schema,
                                Store([&](CArchive& archive) { root->GetDefinitionList()->Serialize(archive); })));
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is nothing to select by, and size - 1 would wrap around.
  if (size < 1) return 0;
  FuzzComponentRecord(data, size);
  return 0;
}
