// Feeds damaged bytes to the scene and scene-list readers under the class
// versions of the generation the first byte picks: every input ends in
// scenes or an archive exception; what was read is checked, timed, written
// again and freed.
#include <set>
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/components/background_image.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/active_model.h"
#include "model/core/drawing_element.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::serialization::testing::Store;

namespace {

volatile double g_sink;

const int32_t kGenerations[] = {3000, 4000, 6000, 8000, 19000, 20000, 21000};

// The top bit is masked off because it selects the kind of record; the rest wraps round the table.
// For example 0x88 leaves 8, and 8 % 7 is index 1, generation 4000.
int32_t GenerationOf(uint8_t byte) { return kGenerations[(byte & 0x7F) % std::size(kGenerations)]; }

// Reads under the generation's class versions; false when the record fails.
bool ReadUnder(int32_t generation, std::string bytes, const std::function<void(CArchive&)>& read) {
  // A fresh copy of the generation's format map is made current for each read.
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(generation));
  SetCurrentVersionMap(map);
  // Set only after the read returns, so an archive exception leaves it false.
  bool done = false;
  try {
    mirova::mfc::CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    read(archive);
    done = true;
  } catch (mirova::mfc::CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  }
  // Reached on both outcomes, so the version map never stays current beyond this read.
  SetCurrentVersionMap(nullptr);
  return done;
}

// Outside a model file the objects a scene names came from the same bytes
// and have no other owner.
void CollectNamed(const CViewPage* page, std::set<CEntity*>& named) {
  // The set matters: several scenes, or two lists of one scene, may name the same object, and it
  // must be erased just once.
  for (CDrawingElement* element : page->GetHiddenElements()) named.insert(element);
  for (CLayer* tag : page->GetLayers()) named.insert(tag);
  for (CLayerGroup* folder : page->GetLayerGroups()) named.insert(folder);
  for (CSectionPlane* plane : page->GetSectionPlanes()) named.insert(plane);
  if (page->GetStyle() != nullptr) named.insert(page->GetStyle());
}

// Runs the list through checking, slideshow timing, naming and writing. The check comes first, so
// the later steps see the list as it left it.
void Exercise(CPageList& list, int32_t generation) {
  ValidityContext context;
  g_sink = list.CheckValidity(ValidityMode::kReport, &context);
  // The log is shared, so messages from this input are dropped before they can pile up over a run.
  ValidityLog::Clear();
  g_sink = list.GetSlideshowLength();
  double fraction = 0;
  // The times cover the start, the early part of a show and a point far beyond a usual one; the
  // fraction is used only when a page was found.
  for (double t : {0.0, 1.0, 2.5, 1e9}) g_sink = list.GetPageAtTime(t, fraction) != nullptr ? fraction : -1.0;
  g_sink = list.MakeUniqueName(u"Scene #").size();
  // Writes in the generation that was used for reading, then restores the global default.
  SetSaveFileVersion(generation);
  Store([&](CArchive& archive) { list.Serialize(archive); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  CVellomarModel model(true);
  ActiveModelScope scope(&model);
  CPageList& list = *model.GetPageList();
  // This scene switches on the optional parts one by one so that its record carries them; the
  // second scene covers the hidden geometry flag.
  auto* full = new CViewPage(u"Full", u"Every part", PAGE_USE_CAMERA | PAGE_USE_LAYER_VISIBILITY);
  list.InsertPage(full);
  full->SetUseRenderingOptions(true);
  full->SetUseShadowInfo(true);
  full->SetUseDrawingAxes(true);
  full->SetUseSectionPlanes(true);
  full->SetTransitionTime(1.5);
  list.InsertPage(new CViewPage(u"Hidden", u"", PAGE_USE_HIDDEN_GEOMETRY));
  list.SetSelectedPage(full);
  std::vector<std::string> seeds;
  // Gives two seeds per generation, 14 in all. The index is below the table size, so GenerationOf
  // maps it back to the same entry; adding 0x80 marks the whole-list record, as the fuzz entry
  // expects.
  for (uint8_t index = 0; index < std::size(kGenerations); ++index) {
    SetSaveFileVersion(kGenerations[index]);
    seeds.push_back(std::string(1, static_cast<char>(index)) +
                    Store([&](CArchive& archive) { full->Serialize(archive); }));
    seeds.push_back(std::string(1, static_cast<char>(index | 0x80)) +
                    Store([&](CArchive& archive) { list.Serialize(archive); }));
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  // Empties the list while the model and its active scope still exist.
  list.RemoveAll();
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t generation = GenerationOf(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // Every input gets its own model, so no scene carries over to the next one.
  CVellomarModel model(true);
  ActiveModelScope scope(&model);
  CPageList& list = *model.GetPageList();
  // Returns the previous setting, which is put back at the end.
  const bool quiet = SuppressPageNotifications(true);
  std::set<CEntity*> named;
  if ((data[0] & 0x80) != 0) {
    ReadUnder(generation, bytes, [&](CArchive& archive) { list.Serialize(archive); });
  } else {
    auto* page = new CViewPage;
    // Inserted before reading, so even a page whose record fails is exercised and removed through
    // the list like any other.
    list.InsertPage(page);
    ReadUnder(generation, bytes, [&](CArchive& archive) { page->Serialize(archive); });
  }
  Exercise(list, generation);
  // The order of the cleanup matters: the named objects are gathered while the list still has its
  // pages, then the pages go, and only then are the objects erased, so no page in the list refers
  // to an erased object.
  for (int index = 0; index < list.Count(); ++index) CollectNamed(list.GetPage(index), named);
  list.RemoveAll();
  for (CEntity* entity : named) entity->Erase();
  SuppressPageNotifications(quiet);
  return 0;
}
