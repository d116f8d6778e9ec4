// Feeds damaged classic model streams to the model reader. Every input ends
// with a load status or an archive exception; a model that was read is
// checked and stored again, a failed read is emptied as the file loader does.
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/typed_value.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/attribute_named.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::serialization::testing::Store;

namespace {

constexpr int32_t kGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (int32_t generation : kGenerations) {
    // Declared first: the model lets go of its elements before the fixture
    // erases what is left.
    topologytest::Topology parts;
    CVellomarModel model(true);
    mirova::utils::Guid guid;
    guid.Create();
    model.SetGuid(guid);
    model.filePath = u"/seed.qdx";
    model.SetDescription(u"Seed");
    auto* extra = new CAttributeNamed(u"Extra");
    extra->SetValue(u"Floors", mirova::utils::CTypedValue(int32_t{2}));
    model.AddAttributeDictionary(extra);
    model.SetBackgroundImage(new CBackgroundImage);
    model.GetPageList()->InsertPage(new CViewPage(u"Front"));
    model.nextSectionPlaneNumber = 3;
    {
      // Faces for the root, and a hidden instance inside a definition for
      // the scenes of older files to collect.
      UndoRecordingSuspender off;
      parts.Face({parts.Vertex(0, 0), parts.Vertex(4, 0), parts.Vertex(4, 4), parts.Vertex(0, 4)});
      for (CEdge* edge : parts.edges) model.GetRootComponent()->Add(edge);
      for (CFace* face : parts.faces) model.GetRootComponent()->Add(face);
      CComponentDefinition* door = model.CreateDefinition(u"Door");
      CComponentInstance* hidden = model.CreateDefinition(u"Handle")->CreateInstance();
      door->AddEntity(hidden);
      hidden->SetHidden(true);
      model.GetPageList()->InsertPage(new CViewPage(u"Hidden", u"", PAGE_USE_HIDDEN_OBJECTS), -1);
    }
    seeds.push_back(Store([&](CArchive& archive) { model.Serialize(archive, generation); }));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CVellomarModel model(true);
  bool failed = false;
  try {
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    model.Serialize(archive, 0);
  } catch (CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
    failed = true;
  }
  if (failed) {
    model.DeleteContents();
    return 0;
  }
  if (model.loadStatus != CVellomarModel::kLoadRead) return 0;
  for (int mode : {0, 1}) model.CheckValidity(mode, false);
  ValidityLog::Clear();
  Store([&](CArchive& archive) { model.Serialize(archive, 21000); });
  return 0;
}
