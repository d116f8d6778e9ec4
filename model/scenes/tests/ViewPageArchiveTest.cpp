// The scenes' object-archive form: what each generation stores and how each
// class version reads it back.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/drawing_element.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"
#include "testsupport/TestSupport.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;
namespace archive_testing = mirova::serialization::testing;

namespace {

// The save version is global state, so it is changed only for the life of this object. The
// destructor goes back to kDefaultSaveFileVersion, not to the value found on entry, so an inner
// scope would end the outer one's setting too.
struct ViewPageArchiveScopedGeneration {
  explicit ViewPageArchiveScopedGeneration(int32_t code) { SetSaveFileVersion(code); }
  ~ViewPageArchiveScopedGeneration() { SetSaveFileVersion(kDefaultSaveFileVersion); }
};

// Reads as from a file of that generation.
struct ScopedFormatMap {
  // The entries of the generation's map are copied into a new map, and only that copy becomes the
  // current one. The destructor sets no map at all rather than the one before, so these scopes do
  // not nest either.
  explicit ScopedFormatMap(int32_t code) {
    auto* map = new CVersionMap;
    for (const auto& [name, version] : CVersionMap::GetFormatMap(code)->GetEntries()) map->AddEntry(name, version);
    SetCurrentVersionMap(map);
  }
  ~ScopedFormatMap() { SetCurrentVersionMap(nullptr); }
};

// The generation is in force only while Serialize runs. The page is not const because storing can
// change it: flags whose settings it does not hold are cleared in the page as well as in the
// bytes.
std::string ViewPageArchiveStore(int32_t generation, CViewPage& page) {
  ViewPageArchiveScopedGeneration scope(generation);
  return archive_testing::Store([&](CArchive& archive) { page.Serialize(archive); });
}

// The caller has to pass the generation the bytes were stored with, because the class version that
// Serialize reads by comes from the map made current here.
void ViewPageArchiveLoad(int32_t generation, const std::string& bytes, CViewPage& page) {
  ScopedFormatMap map(generation);
  archive_testing::Load(bytes, [&](CArchive& archive) { page.Serialize(archive); });
}

// Does the same read as ViewPageArchiveLoad, but hands back the cause of a failure, with -1
// standing for none.
int LoadCause(int32_t generation, const std::string& bytes, CViewPage& page) {
  ScopedFormatMap map(generation);
  return archive_testing::CauseOf(bytes, [&](CArchive& archive) { page.Serialize(archive); });
}

// Where the int32 flags stand in a stored scene (the flag values the tests
// use occur nowhere before them).
size_t FlagsAt(const std::string& bytes, int32_t flags) { return bytes.find(archive_testing::Int32(flags)); }

// The model is declared before the scope, so it is built first and destroyed last; the scope never
// refers to a model that is already gone.
struct ModelScope {
  ModelScope() : scope(&model) {}
  CVellomarModel model{true};
  ActiveModelScope scope;
};

// The target lies 4 units from the eye along y, which makes the direction (0, 1, 0). The field
// table of the oldest record spells out these same numbers, so a change here has to be made there
// as well.
void SetSampleCamera(CCamera& camera) {
  camera.Set(CPoint3d(1, 2, 3), CPoint3d(1, 6, 3), CUnitVector3d(0, 0, 1), 0.25, 50, true, 35, 7);
  camera.ReservedPoint = CPoint3d(9, 8, 7);
}

}  // namespace

// Each round stores one scene as a generation writes it and reads it back under that generation's
// map. Where the record has no room for a value, a fixed one must come back: version 6 gives -1
// for both times, the later versions give the stored 2 and 3.
TEST(ViewPageArchiveTest, EachGenerationReadsBackWithItsClassVersion) {
  struct Case {
    int32_t generation;
    uint32_t version;
    bool times;
  };
  // Generations and class versions do not move in step: 8000 and 19000 both give 12. The step to
  // 13, at 20000, is where ViewPageClassVersionBelow13 must turn false.
  const Case cases[] = {{3000, 6, false},   {4000, 9, true},   {6000, 11, true},
                        {8000, 12, true},   {19000, 12, true}, {20000, 13, true}, {21000, 15, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    ModelScope m;
    CViewPage source(u"North", u"Looking north", 0);
    m.model.GetPageList()->InsertPage(&source);
    source.SetFlags(PAGE_USE_CAMERA | PAGE_USE_LAYER_VISIBILITY | PAGE_USE_SECTION_PLANES);
    // This call and the next one create the settings objects besides setting their flags. A flag
    // alone would leave the scene without them.
    source.SetUseRenderingOptions(true);
    source.SetUseShadowInfo(true);
    // Only the shadow info is told to show shadows here, yet after the read the rendering options
    // are expected to show them too.
    source.GetShadowInfo()->SetDisplayShadowsQuiet(true);
    SetSampleCamera(source.GetCamera());
    source.SetShowInSlideshow(false);
    source.SetTransitionTime(2);
    source.SetDelayTime(3);
    const std::string bytes = ViewPageArchiveStore(c.generation, source);
    // The scene lives on the stack, so it must leave the list before the round ends, or the list
    // would keep a pointer to a destroyed object.
    m.model.GetPageList()->Remove(&source);

    {
      ScopedFormatMap map(c.generation);
      EXPECT_EQ(GetClassVersion(&CViewPage::classCViewPage), c.version);
      EXPECT_EQ(ViewPageClassVersionBelow13(), c.version < 13);
    }
    CViewPage read;
    ViewPageArchiveLoad(c.generation, bytes, read);
    EXPECT_EQ(read.GetName(), mirova_ustring(u"North"));
    EXPECT_EQ(read.GetDescription(), mirova_ustring(u"Looking north"));
    EXPECT_EQ(read.GetFlags(), source.GetFlags());
    EXPECT_LT(read.GetCamera().Eye.Distance(CPoint3d(1, 2, 3)), 1e-9);
    EXPECT_NEAR(read.GetCamera().GetDirection().y, 1, 1e-9);  // the oldest form keeps no target
    ASSERT_NE(read.GetRenderingOptions(), nullptr);
    ASSERT_NE(read.GetShadowInfo(), nullptr);
    EXPECT_TRUE(read.GetShadowInfo()->GetDisplayShadows());
    EXPECT_TRUE(read.GetRenderingOptions()->GetDisplayShadows());
    EXPECT_FALSE(read.IsShownInSlideshow());
    EXPECT_EQ(read.GetStoredTransitionTime(), c.times ? 2 : -1);
    EXPECT_EQ(read.GetStoredDelayTime(), c.times ? 3 : -1);
    // Read alone, the scene's style has no style manager to own it.
    EXPECT_EQ(read.GetStyle() != nullptr, c.generation >= 6000);
    if (CQdxStyle* style = read.GetStyle()) {
      // The scene lets go of the style before the style is erased, so it is not left pointing at a
      // dead object.
      read.SetStyle(nullptr);
      style->Erase();
    }
  }
}

TEST(ViewPageArchiveTest, TheOldestRecordMatchesItsFieldTable) {
  // The expected bytes are packed outside the C++ code, so an error shared by writer and reader
  // still shows. The '<' means no padding: the camera is 72 + 16 + 1 + 16 + 24 = 129 bytes. A
  // one-letter text takes 6 bytes, so the whole record is 6 + 6 + 4 + 129 + 2 = 147.
  const auto python = mirova::testing::RunPython(R"(
import struct
def text(value):
    units = value.encode('utf-16-le')
    return struct.pack('<BHB', 0xFF, 0xFFFE, len(units) // 2) + units
camera = struct.pack('<3d3d3d2d?2d3d', 1, 2, 3, 0, 1, 0, 0, 0, 1, 0.25, 50, True, 35, 7, 9, 8, 7)
assert len(camera) == 129
print((text('N') + text('D') + struct.pack('<i', 1) + camera + struct.pack('<BB', 1, 1)).hex())
)");
  ASSERT_TRUE(python.has_value());
  CViewPage page(u"N", u"D", PAGE_USE_CAMERA);
  SetSampleCamera(page.GetCamera());
  // The record has no field for this time, so the 4 must leave no trace in the bytes.
  page.SetTransitionTime(4);
  std::ostringstream hex;
  // As unsigned char, a byte such as 0xFF gives the digit indexes 15 and 15; a signed one could
  // give a negative index.
  for (unsigned char byte : ViewPageArchiveStore(3000, page)) hex << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
  EXPECT_EQ(hex.str() + "\n", *python);

  // Read back: no times, and the last byte switches the watermarks on.
  ModelScope m;
  // Watermarks are off in the model and in the stored scene, so the true found after the read can
  // come from neither.
  m.model.GetRenderingOptions()->SetDisplayWatermarks(false);
  CViewPage withOptions(u"N", u"D", 0);
  m.model.GetPageList()->InsertPage(&withOptions);
  withOptions.SetUseRenderingOptions(true);
  withOptions.GetRenderingOptions()->SetDisplayWatermarks(false);
  withOptions.SetTransitionTime(4);
  const std::string bytes = ViewPageArchiveStore(3000, withOptions);
  m.model.GetPageList()->Remove(&withOptions);
  CViewPage read;
  // The 8 is there to be overwritten: finding -1 afterwards shows that the read resets the time
  // and does not just leave a new scene's value alone.
  read.SetTransitionTime(8);
  ViewPageArchiveLoad(3000, bytes, read);
  EXPECT_EQ(read.GetStoredTransitionTime(), -1);
  EXPECT_EQ(read.GetStoredDelayTime(), -1);
  ASSERT_NE(read.GetRenderingOptions(), nullptr);
  EXPECT_TRUE(read.GetRenderingOptions()->GetDisplayWatermarks());
}

TEST(ViewPageArchiveTest, FlagsWithoutTheirObjectsAndTheBareHiddenFlag) {
  // Settings the scene does not hold are written, and kept, cleared.
  CViewPage page(u"S", u"", PAGE_USE_CAMERA | PAGE_USE_RENDERING_OPTIONS | PAGE_USE_SHADOWINFO | PAGE_USE_DESIGNCS);
  const std::string bytes = ViewPageArchiveStore(21000, page);
  EXPECT_EQ(page.GetFlags(), PAGE_USE_CAMERA);
  CViewPage read;
  ViewPageArchiveLoad(21000, bytes, read);
  EXPECT_EQ(read.GetFlags(), PAGE_USE_CAMERA);

  // The hidden flag alone stands for both kinds of hidden elements.
  CViewPage hidden(u"S", u"", PAGE_USE_HIDDEN_GEOMETRY | PAGE_USE_HIDDEN_OBJECTS);
  std::string stored = ViewPageArchiveStore(21000, hidden);
  // 0x190 is 0x80 and 0x100 for the two kinds of elements plus the hidden flag 0x10, which the
  // scene adds by itself.
  const size_t at = FlagsAt(stored, 0x190);
  ASSERT_NE(at, std::string::npos);
  // The bare flag has to be patched into the bytes, because a scene given 0x10 alone drops it.
  // Reading does the opposite and widens 0x10 to 0x190.
  stored.replace(at, 4, archive_testing::Int32(PAGE_USE_HIDDEN));
  CViewPage bare;
  ViewPageArchiveLoad(21000, stored, bare);
  EXPECT_EQ(bare.GetFlags(), 0x190);
}

TEST(ViewPageArchiveTest, FolderListsAndPhotoThumbnailsByGeneration) {
  // Only the newest generation writes the folder list (an empty one is four bytes).
  for (const auto& [generation, extra] : std::map<int32_t, size_t>{{20000, 4}, {21000, 8}}) {
    CViewPage without(u"S", u"", 0);
    CViewPage with(u"S", u"", PAGE_USE_LAYER_VISIBILITY);
    // The flags take four bytes in either scene and cancel out. What remains at 20000 is the count
    // of an empty tag list, 4 bytes; at 21000 the folder list adds its own count, 4 + 4 = 8.
    EXPECT_EQ(ViewPageArchiveStore(generation, with).size() - ViewPageArchiveStore(generation, without).size(), extra) << generation;
  }
  // A photo-matched scene of a file older than the thumbnails shows the photo.
  for (const auto& [generation, kept] : std::map<int32_t, bool>{{6000, false}, {7000, false}, {8000, true}}) {
    CViewPage page(u"Photo", u"", PAGE_USE_CAMERA);
    page.SetBackgroundImage(new CBackgroundImage);
    const std::string bytes = ViewPageArchiveStore(generation, page);
    CViewPage read;
    ViewPageArchiveLoad(generation, bytes, read);
    ASSERT_NE(read.GetBackgroundImage(), nullptr) << generation;
    EXPECT_EQ(read.GetUseSceneThumbnail(), kept) << generation;
  }
}

TEST(ViewPageArchiveTest, AWrongObjectAmongTheSectionPlanesIsSkipped) {
  CViewPage page(u"S", u"", PAGE_USE_SECTION_PLANES);
  page.SetTransitionTime(6);
  const std::string plain = ViewPageArchiveStore(21000, page);
  const size_t at = FlagsAt(plain, PAGE_USE_SECTION_PLANES);
  ASSERT_NE(at, std::string::npos);
  // With no other list selected, the count of section planes follows the flags directly. The
  // splice below replaces exactly these four bytes, so it relies on their being an empty list's
  // zero.
  ASSERT_EQ(plain.substr(at + 4, 4), archive_testing::Int32(0));
  // Nothing was mapped before the list, so objects written on their own
  // have the same bytes as inside the scene.
  CCamera stranger;
  CSectionPlane plane;
  const std::string list = archive_testing::Store([&](CArchive& archive) {
    archive << int32_t{2};
    archive.WriteObject(&stranger);
    archive.WriteObject(&plane);
  });
  const std::string spliced = plain.substr(0, at + 4) + list + plain.substr(at + 8);
  CViewPage read;
  ViewPageArchiveLoad(21000, spliced, read);
  // The plane read here belongs to no component and is dropped.
  EXPECT_TRUE(read.GetSectionPlanes().empty());
  // The time is stored behind the list. Getting 6 back shows that the wrong object was read to its
  // end and the rest of the record stayed in step.
  EXPECT_EQ(read.GetStoredTransitionTime(), 6);

  // A list entry cut short is an error of the whole read.
  const std::string cut = plain.substr(0, at + 4) + list.substr(0, list.size() - 6);
  CViewPage broken;
  EXPECT_NE(LoadCause(21000, cut, broken), -1);
}

TEST(ViewPageArchiveTest, TheListStoresItsScenesAndSelection) {
  ModelScope m;
  CPageList& list = *m.model.GetPageList();
  list.InsertPage(new CViewPage(u"A"));
  list.InsertPage(new CViewPage(u"B"));
  // B has index 1 in the stored list but ends up at index 2 in the list that reads it, behind the
  // scene already there. The selection must follow the scene, not the bare number.
  list.SetSelectedPage(list.GetPage(1));
  ViewPageArchiveScopedGeneration generation(21000);
  const std::string bytes = archive_testing::Store([&](CArchive& archive) { list.Serialize(archive); });

  ModelScope other;
  CPageList& into = *other.model.GetPageList();
  into.InsertPage(new CViewPage(u"Kept"));
  {
    ScopedFormatMap map(21000);
    archive_testing::Load(bytes, [&](CArchive& archive) { into.Serialize(archive); });
  }
  // Reading appends to the list: the one scene it had plus the two stored ones make 3.
  ASSERT_EQ(into.Count(), 3);
  EXPECT_EQ(into.GetPage(0)->GetName(), mirova_ustring(u"Kept"));
  EXPECT_EQ(into.GetPage(2)->GetName(), mirova_ustring(u"B"));
  EXPECT_EQ(into.GetSelectedPage(), into.GetPage(2));
  EXPECT_EQ(into.GetPage(2)->GetParent(), &into);
  EXPECT_EQ(into.GetPage(2)->GetModel(), &other.model);
}

TEST(ViewPageArchiveTest, HiddenObjectsInsideDefinitionsComeBackFromTheirFlags) {
  ModelScope m;
  CComponent* root = m.model.GetRootComponent();
  auto* nested = new CComponentDefinition;
  root->GetDefinitionList()->Add(nested);
  auto* definition = new CComponentDefinition;
  root->GetDefinitionList()->Add(definition);
  auto* outer = new CComponentInstance;
  auto* inner = new CComponentInstance;
  definition->AddInstance(outer);
  definition->AddInstance(inner);
  root->AddEntity(outer);
  // The inner instance sits inside a definition and not in the root component, which is the case
  // the older generations leave out of the file.
  nested->AddEntity(inner);
  inner->SetHidden(true);
  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_HIDDEN_OBJECTS);
  m.model.GetPageList()->InsertPage(scene);
  scene->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, true);
  ASSERT_EQ(scene->GetHiddenElements(), std::vector<CDrawingElement*>{inner});

  struct Case {
    int32_t generation;
    int32_t written;
  };
  for (const Case c : {Case{19000, 0}, Case{20000, 1}}) {
    SCOPED_TRACE(c.generation);
    const std::string bytes = ViewPageArchiveStore(c.generation, *scene);
    EXPECT_EQ(scene->GetHiddenElements().size(), 1u);  // left out of the file, not out of the scene
    const size_t at = FlagsAt(bytes, scene->GetFlags());
    ASSERT_NE(at, std::string::npos);
    // The flags select hidden objects only, so the count of hidden elements stands right behind
    // them: 0 at 19000, 1 at 20000.
    EXPECT_EQ(bytes.substr(at + 4, 4), archive_testing::Int32(c.written));
    if (c.written != 0) continue;
    // What the model loader does after reading scenes of such a file.
    auto* read = new CViewPage;
    m.model.GetPageList()->InsertPage(read);
    ViewPageArchiveLoad(c.generation, bytes, *read);
    {
      ScopedFormatMap map(c.generation);
      ASSERT_TRUE(ViewPageClassVersionBelow13());
    }
    EXPECT_TRUE(read->GetHiddenElements().empty());
    // The element itself still carries its hidden flag, and that is what the list is rebuilt from;
    // the bytes held no reference to it.
    read->AddHiddenObjectsFromDefinitions();
    EXPECT_EQ(read->GetHiddenElements(), std::vector<CDrawingElement*>{inner});
  }
}
