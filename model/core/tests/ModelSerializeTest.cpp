// The classic model stream: what each generation carries, the reader's exits
// and what a read puts back whatever happens.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/model_header.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/feature_switches.h"
#include "common/utils/notification_center.h"
#include "common/utils/typed_value.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/dimension.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_manager.h"
#include "model/topology/tests/CurveFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::utils::CTypedValue;
using mirova::utils::Guid;
using mirova::utils::mirova_ustring;
namespace archive_testing = mirova::serialization::testing;

// The generation is passed only when storing; it selects the format that is written, and its
// thousands are the major version recorded in the stream.
std::string StoreModel(CVellomarModel& model, int32_t generation) {
  return archive_testing::Store([&](CArchive& archive) { model.Serialize(archive, generation); });
}

// Loading passes 0 because the reader takes the version from the stream itself.
void LoadModel(const std::string& bytes, CVellomarModel& model) {
  archive_testing::Load(bytes, [&](CArchive& archive) { model.Serialize(archive, 0); });
}

// The archive exception's cause a load raises; -1 when it raises none.
int LoadCause(const std::string& bytes, CVellomarModel& model) {
  return archive_testing::CauseOf(bytes, [&](CArchive& archive) { model.Serialize(archive, 0); });
}

// A model whose own items all differ from a new model's.
struct FilledModel {
  // The setters run while the model records undo, as it is made with true. The GUID is kept beside
  // the model as well, so a test can still compare it after loading something else into this very
  // model.
  FilledModel() : model(true) {
    guid.Create();
    model.SetGuid(guid);
    model.filePath = u"/models/house.qdx";
    model.SetDescription(u"A small house");
    model.SetThumbnailFlag(false);
    auto* extra = new CAttributeNamed(u"Extra");
    extra->SetValue(u"Floors", CTypedValue(int32_t{2}));
    model.AddAttributeDictionary(extra);
    model.GetPIDManager()->SetNextId(5000);
    model.validated = true;
    model.SetBackgroundImage(new CBackgroundImage);
    model.photoImageMode = 2;
    model.SetMipmapping(false);
    model.nextSectionPlaneNumber = 9;
    model.GetCamera().SetLookAt(CPoint3d(10, 20, 30), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    model.GetPageList()->InsertPage(new CViewPage(u"Front"));
    model.GetShadowInfo()->SetDisplayShadowsQuiet(true);
  }

  CVellomarModel model;
  Guid guid;
};

// A model that has no attributes may have no container at all, which counts as not having the
// dictionary.
bool HasExtraDictionary(const CVellomarModel& model) {
  const CAttributeContainer* attributes = model.GetAttributeContainer();
  return attributes != nullptr && attributes->FindAttribute(EntityType::kAttributeNamed, u"Extra") != nullptr;
}

// Counts the notices of one name while it lives.
class NoticeCounter : public mirova::IObserver {
 public:
  // Registration lasts exactly as long as the object. The destructor has to take it back, or the
  // centre would keep a pointer to a dead observer.
  explicit NoticeCounter(const char* name) { CNotificationCenter::GetInstance().AddObserver(name, this); }
  ~NoticeCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

// Each row stores a filled model in one generation and loads it into a new one. An item the
// generation carries must come back, and one it does not carry must show the new model's default.
TEST(ModelSerializeTest, EachGenerationCarriesExactlyItsItems) {
  struct Case {
    int32_t generation;
    int32_t major;
    bool attributes, nextId, validated, background, photoSettings, sectionCounter;
  };
  // Read downwards, the rows show the format growing: 3000 has none of the six items, 6000 adds
  // the background image, and 18000 adds attributes, the next id, photo settings and the section
  // counter. The validated flag comes back only at 21000.
  const Case cases[] = {
      {3000, 3, false, false, false, false, false, false},
      {6000, 6, false, false, false, true, false, false},
      {18000, 18, true, true, false, true, true, true},  // validated is kept for files of this major only
      {20000, 20, true, true, false, true, true, true},
      {21000, 21, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    FilledModel source;
    const std::string bytes = StoreModel(source.model, c.generation);
    // The save generation is global state, so a store must leave it at its default and not at the
    // one just written.
    EXPECT_EQ(GetSaveFileVersion(), kDefaultSaveFileVersion);

    CVellomarModel loaded(true);
    LoadModel(bytes, loaded);
    EXPECT_EQ(loaded.loadStatus, CVellomarModel::kLoadRead);
    EXPECT_EQ(loaded.GetVersionInfo().GetMajor(), c.major);
    EXPECT_EQ(loaded.GetGuid(), source.guid);
    EXPECT_EQ(loaded.filePath, mirova_ustring(u"/models/house.qdx"));
    EXPECT_EQ(loaded.GetDescription(), mirova_ustring(u"A small house"));
    EXPECT_FALSE(loaded.GetThumbnailFlag());
    EXPECT_EQ(loaded.GetCamera().Eye, CPoint3d(10, 20, 30));
    EXPECT_EQ(HasExtraDictionary(loaded), c.attributes);
    // Compared as a lower bound, since loading may itself move the id counter beyond the stored
    // 5000. Where the file carries no counter, the value has to stay below it.
    EXPECT_EQ(loaded.GetPIDManager()->GetNextId() >= 5000, c.nextId);
    EXPECT_EQ(loaded.validated, c.validated);
    EXPECT_EQ(loaded.GetBackgroundImage() != nullptr, c.background);
    if (loaded.GetBackgroundImage() != nullptr) {
      // The loaded model must be the only holder of its image; a second reference would mean that
      // the read kept one and the image would never be freed.
      EXPECT_EQ(loaded.GetBackgroundImage()->GetReferenceCount(), 1);
    }
    // 2 was set in the source, and 0 is what a new model has when the file brings nothing.
    EXPECT_EQ(loaded.photoImageMode, c.photoSettings ? 2 : 0);
    EXPECT_FALSE(loaded.GetMipmapping());
    // The shadow settings' switch travels in the rendering settings.
    EXPECT_TRUE(loaded.GetShadowInfo()->GetDisplayShadows());
    EXPECT_EQ(loaded.nextSectionPlaneNumber, c.sectionCounter ? 9 : 1);
    // The oldest generation lists its scenes one object after another.
    if (c.generation == 3000) {
      EXPECT_EQ(loaded.GetPageList()->Count(), 1);
    }
    // The version map and the archive name are set only for the duration of a read. Anything left
    // over would affect the next one.
    EXPECT_EQ(GetCurrentVersionMap(), nullptr);
    EXPECT_TRUE(g_serializingArchiveName.empty());
  }
}

TEST(ModelSerializeTest, MipmappingSurvivesFromTheGenerationThatStoresIt) {
  for (int32_t generation : {6000, 7000, 21000}) {
    SCOPED_TRACE(generation);
    CVellomarModel source(true);
    source.SetMipmapping(true);
    CVellomarModel loaded(true);
    // The target starts with the opposite value, so true afterwards can only come from the file:
    // 7000 and 21000 bring it, 6000 does not.
    loaded.SetMipmapping(false);
    LoadModel(StoreModel(source, generation), loaded);
    EXPECT_EQ(loaded.GetMipmapping(), generation >= 7000);
  }
}

TEST(ModelSerializeTest, StoringGivesANewGuidOnceAndLeavesTheDefaultGeneration) {
  CVellomarModel model(true);
  ASSERT_TRUE(model.GetGuid().IsNull());
  // Set to something other than the default and other than the generation stored next, so the
  // check below shows that the store resets it and does not merely leave it alone.
  SetSaveFileVersion(8000);
  StoreModel(model, 13000);
  EXPECT_EQ(GetSaveFileVersion(), kDefaultSaveFileVersion);
  const Guid given = model.GetGuid();
  EXPECT_FALSE(given.IsNull());
  // The null GUID was replaced by the first store. This one must find it set and keep it, since
  // the GUID identifies the model across saves.
  StoreModel(model, 21000);
  EXPECT_EQ(model.GetGuid(), given);
  // Codes that name no generation are refused; those above the newest are the newest.
  for (int32_t unlisted : {0, 2000, 9000, 12000, 20500}) {
    SCOPED_TRACE(unlisted);
    // 20500 lies between two generations in use and is still refused, not rounded down to 20000.
    EXPECT_THROW(StoreModel(model, unlisted), mirova::mfc::CArchiveException);
  }
  CVellomarModel loaded(true);
  // 25000 is above the newest generation, so it is written in the newest format and loads with the
  // running program's major version.
  LoadModel(StoreModel(model, 25000), loaded);
  EXPECT_EQ(loaded.loadStatus, CVellomarModel::kLoadRead);
  EXPECT_EQ(loaded.GetVersionInfo().GetMajor(), CVersionInfo::kRunningMajor);
}

TEST(ModelSerializeTest, TheRoundTripSwitchWritesTheFixedTextAndTimeZero) {
  CVellomarModel model(true);
  model.filePath = u"/private/path.qdx";
  const mirova_ustring fixed(u"We should not see this in production code!");
  // Reads the leading items in the order they are stored: header, version, GUID, path and time.
  // The order cannot be changed, because each read begins where the last one ended. The rest of
  // the stream is left unread.
  auto pathAndTime = [&](const std::string& bytes) {
    mirova_ustring path;
    // Starts at -1 so that a time that was never read cannot pass for the expected 0.
    int32_t time = -1;
    archive_testing::Load(bytes, [&](CArchive& archive) {
      mirova_ustring header;
      CVersionInfo version;
      Guid guid;
      archive >> header;
      version.Serialize(archive);
      archive >> guid >> path >> time;
    });
    return std::make_pair(path, time);
  };
  FeatureSwitches::Reset();
  FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
  const auto switched = pathAndTime(StoreModel(model, 21000));
  // Reset before the checks, so that the second store runs without the switch and no later test
  // inherits it.
  FeatureSwitches::Reset();
  EXPECT_EQ(switched.first, fixed);
  EXPECT_EQ(switched.second, 0);
  const auto plain = pathAndTime(StoreModel(model, 21000));
  EXPECT_EQ(plain.first, mirova_ustring(u"/private/path.qdx"));
  EXPECT_NE(plain.second, 0);
}

TEST(ModelSerializeTest, DimensionsOfFilesWithoutDimensionStylesTakeTheModelStyle) {
  CVellomarModel source(true);
  {
    UndoRecordingSuspender off;
    source.GetRootComponent()->AddEntity(new CDimension);
  }
  // 5000 is read as a file without dimension styles and 6000 as one with them, so the same source
  // takes both paths.
  for (int32_t generation : {5000, 6000}) {
    SCOPED_TRACE(generation);
    CVellomarModel target(true);
    LoadModel(StoreModel(source, generation), target);
    CDimension* dimension = nullptr;
    target.GetRootComponent()->GetEntityList().ForEach([&](CDrawingElement* element) {
      // The callback has no way to stop the walk, so the null check keeps the first dimension
      // found. Elements of other types give null from the cast and are passed over.
      if (dimension == nullptr) dimension = dynamic_cast<CDimension*>(element);
    });
    ASSERT_NE(dimension, nullptr);
    // The old file leaves the dimension with a font of its own, which must be the same object as
    // the model style's font. From 6000 on it has none of its own.
    if (generation == 5000) {
      EXPECT_NE(dimension->GetOwnFont(), nullptr);
      EXPECT_EQ(dimension->GetOwnFont(), target.GetDimensionStyle()->GetFontIfAny());
    } else {
      EXPECT_EQ(dimension->GetOwnFont(), nullptr);
    }
  }
}

TEST(ModelSerializeTest, ATextStyleReadWithoutFontsGetsTheDefaultOne) {
  CVellomarModel source(true);
  // Both fonts are removed before storing, so the stream holds a text style without any and the
  // loaded style can only get one from the reader.
  source.GetTextStyle()->SetFont(nullptr, false);
  source.GetTextStyle()->SetScreenFont(nullptr, false);
  const std::string bytes = StoreModel(source, 21000);
  CVellomarModel target(true);
  LoadModel(bytes, target);
  CQdFont* font = target.GetTextStyle()->GetFontIfAny();
  ASSERT_NE(font, nullptr);
  // The screen font is the same object as the style's font, not a second default.
  EXPECT_EQ(target.GetTextStyle()->GetScreenFontIfAny(), font);
}

TEST(ModelSerializeTest, ScenesOfFilesWithoutHiddenObjectListsCollectThemFromTheDefinitions) {
  CVellomarModel source(true);
  {
    UndoRecordingSuspender off;
    // The hidden instance lies inside Door and not in the root, so a reader that looked only at
    // the root's own entities would miss it.
    CComponentDefinition* door = source.CreateDefinition(u"Door");
    CComponentInstance* hidden = source.CreateDefinition(u"Handle")->CreateInstance();
    door->AddEntity(hidden);
    hidden->SetHidden(true);
    // Nothing collects hidden objects in the source, so the scene's own list does not contain the
    // instance when it is stored.
    source.GetPageList()->InsertPage(new CViewPage(u"Scene", u"", PAGE_USE_HIDDEN_OBJECTS), -1);
  }
  for (int32_t generation : {3000, 21000}) {
    SCOPED_TRACE(generation);
    CVellomarModel target(true);
    LoadModel(StoreModel(source, generation), target);
    CComponentDefinition* door = target.GetRootComponent()->GetDefinitionList()->FindByName(u"Door");
    ASSERT_NE(door, nullptr);
    // Asserted because the checks below index the first entity and the first scene.
    ASSERT_EQ(door->Count(), 1);
    ASSERT_EQ(target.GetPageList()->Count(), 1);
    // At 3000 the reader builds the list from the definitions and finds the hidden instance. At
    // 21000 the file's own list counts, and as the instance is not in it, the scene does not
    // report it as hidden.
    EXPECT_EQ(target.GetPageList()->GetPage(0)->IsElementHidden(static_cast<CDrawingElement*>(door->GetAt(0))),
              generation == 3000);
  }
}

TEST(ModelSerializeTest, TheSectionCounterKeepsTheLargerValue) {
  CVellomarModel source(true);
  source.nextSectionPlaneNumber = 4;
  const std::string bytes = StoreModel(source, 21000);
  CVellomarModel ahead(true);
  ahead.nextSectionPlaneNumber = 12;
  // Stored 4 against a present 12 keeps 12, while the new model below starts at 1 and takes 4. The
  // counter never goes back, so a number already given to a plane is not given again.
  LoadModel(bytes, ahead);
  EXPECT_EQ(ahead.nextSectionPlaneNumber, 12);
  CVellomarModel behind(true);
  LoadModel(bytes, behind);
  EXPECT_EQ(behind.nextSectionPlaneNumber, 4);
}

TEST(ModelSerializeTest, AReadKeepsTheRadiusOfTheRootsLastArc) {
  // Declared first: the models let go of their elements before the fixture
  // erases what is left.
  topologytest::Curves parts;
  CVellomarModel arcs(true);
  {
    UndoRecordingSuspender off;
    parts.Circle(8, 7);
    // Added after the circle, so this is the arc whose radius, 3, the read has to find.
    parts.Arc(3, 90, 3);
    // Straight edges after the last arc do not hide it.
    parts.Straight();
    // The edges go in as the fixture lists them, and that order decides which arc is the last one.
    for (CEdge* edge : parts.edges) arcs.GetRootComponent()->Add(edge);
  }
  CVellomarModel plain(true);
  for (int32_t generation : {6000, 21000}) {
    SCOPED_TRACE(generation);
    CVellomarModel target(true);
    LoadModel(StoreModel(arcs, generation), target);
    EXPECT_NEAR(target.lastArcRadius, 3.0, 1e-9);
    // A file without arcs leaves no radius of an earlier one.
    CVellomarModel other(true);
    // A leftover value from earlier work. Loading a file without arcs must set it to 0, not leave
    // 5 standing.
    other.lastArcRadius = 5.0;
    LoadModel(StoreModel(plain, generation), other);
    EXPECT_EQ(other.lastArcRadius, 0.0);
  }
}

TEST(ModelSerializeTest, TheStylesChangeFlagAndWatermarksReadBackAsStored) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    CVellomarModel source(true);
    // Makes the source the active model until the end of this pass; the loop runs twice, and each
    // pass sets the scope anew for its own model.
    ActiveModelScope active(&source);
    mirova::imageutils::ImageRep image;
    image.Create(4, 3, mirova::imageutils::ImageRep::kRGB);
    auto* dib = new CDib;
    // Asserted, because without an image in the watermark the rest of the test would check nothing
    // useful.
    ASSERT_TRUE(dib->SetImage(&image, mirova::imageutils::kFormatPng, 85));
    auto* watermark = new CWatermark(u"Paper");
    watermark->SetImage(dib);
    source.GetWatermarkManager()->AddWatermark(watermark);
    CQdxStyleManager* styles = source.GetStyleManager();
    // Brings the selected style in line with the model's present settings, so that the flag starts
    // out false. It comes after the watermark, and the edge colour change then sets the flag in
    // the second pass only.
    styles->UpdateSelectedStyle();
    if (changed) source.GetRenderingOptions()->SetEdgeColorMode(2);
    // Checks the setup before storing: if the flag were already wrong here, the comparison after
    // the load would say nothing about the stream.
    ASSERT_EQ(styles->IsActiveChanged(), changed);

    CVellomarModel target(true);
    LoadModel(StoreModel(source, 21000), target);
    EXPECT_NE(target.GetWatermarkManager()->FindByName(u"Paper"), nullptr);
    EXPECT_EQ(target.GetStyleManager()->IsActiveChanged(), changed);
  }
}

// The stream of a header, a version record and, when given, the items up to
// and with a version map.
std::string CraftedStream(const mirova_ustring& header, const mirova_ustring& version, CVersionMap* map = nullptr) {
  // The version goes out as a plain text such as "{21.0.0}", which is the form the version record
  // is read from.
  return archive_testing::Store([&](CArchive& archive) {
    archive << header << version;
    // The shorter stream is enough for the exits that come before the GUID.
    if (map == nullptr) return;
    Guid guid;
    guid.Create();
    // Same order as in a real stream: GUID, path, time, then the map. The zero is the time.
    archive << guid << mirova_ustring(u"/crafted.qdx") << int32_t{0};
    archive.WriteObject(map);
  });
}

TEST(ModelSerializeTest, ForeignAndNewerStreamsEndWithTheirLoadStatus) {
  FilledModel target;
  const Guid before = target.guid;

  // A wrong header ends the read before anything is taken over, so the GUID, the path and the
  // version all keep their values.
  LoadModel(CraftedStream(u"Not a model", u"{21.0.0}"), target.model);
  EXPECT_EQ(target.model.loadStatus, CVellomarModel::kLoadNotAModel);
  EXPECT_EQ(target.model.GetGuid(), before);
  EXPECT_EQ(target.model.filePath, mirova_ustring(u"/models/house.qdx"));
  EXPECT_EQ(target.model.GetVersionInfo().GetMajor(), CVersionInfo::kRunningMajor);

  // A newer major version stops before the GUID.
  std::string newer = CraftedStream(kModelHeader, u"{22.0.0}");
  // Filler for a reader that fails to stop: it would take 16 of these bytes as the GUID, and the
  // comparison with the old one would show it.
  newer += std::string(64, '\x01');
  LoadModel(newer, target.model);
  EXPECT_EQ(target.model.loadStatus, CVellomarModel::kLoadNewerProgram);
  // The version has already been taken over when the read stops, so a caller can tell which
  // version wrote the file.
  EXPECT_EQ(target.model.GetVersionInfo().GetMajor(), 22);
  EXPECT_EQ(target.model.GetGuid(), before);

  // A map naming a class this program does not know.
  CVersionMap future;
  // 29 is the number the newest format has for this class, so only the second entry makes the map
  // unreadable for this program.
  future.AddEntry("CVellomarModel", 29);
  future.AddEntry("CFutureThing", 1);
  LoadModel(CraftedStream(kModelHeader, u"{21.0.0}", &future), target.model);
  EXPECT_EQ(target.model.loadStatus, CVellomarModel::kLoadNewerProgram);
  EXPECT_EQ(GetCurrentVersionMap(), nullptr);
  // The path comes before the map in the stream, so by the time the unknown class is found it has
  // already replaced the old one. This exit does not undo what was read before it.
  EXPECT_EQ(target.model.filePath, mirova_ustring(u"/crafted.qdx"));
}

TEST(ModelSerializeTest, DamagedStreamsRaiseAndPutEverythingBack) {
  FilledModel source;
  const std::string bytes = StoreModel(source.model, 21000);
  CVellomarModel bystander(true);
  // A model that is not part of the read is made active, so the checks can tell whether the reader
  // puts the active model back and does not leave its own target or null.
  ActiveModelScope active(&bystander);
  // Remembered so the state after each failed read is compared with what it was, not with an
  // assumed value.
  const bool recording = IsUndoRecording();
  // Cuts inside the header, the map, the parts and the last items.
  for (size_t keep : {size_t{5}, size_t{60}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 2}) {
    for (bool withUndo : {true, false}) {
      SCOPED_TRACE(::testing::Message() << keep << withUndo);
      CVellomarModel target(withUndo);
      // Each cut has to raise an archive exception, since -1 stands for none. The first one ends
      // inside the header, which takes 32 bytes: 3 for the mark, 1 for the length and 14
      // characters of 2 bytes.
      EXPECT_NE(LoadCause(bytes.substr(0, keep), target), -1);
      // A model without undo reads without scene notices, and only meanwhile.
      EXPECT_FALSE(SuppressPageNotifications(false));
      // These states are shared by the whole program or last beyond the call, so the reader has to
      // restore them on the way out through an exception as well as after a normal return.
      EXPECT_TRUE(g_serializingArchiveName.empty());
      EXPECT_EQ(IsUndoRecording(), recording);
      EXPECT_FALSE(target.entityNoticesSuppressed);
      EXPECT_EQ(g_activeModel, &bystander);
      EXPECT_EQ(GetCurrentVersionMap(), nullptr);
    }
  }
  // A whole read posts no entity notices either.
  CVellomarModel whole(true);
  // Made after the models, so that it counts only what the load below posts.
  NoticeCounter changes(kEntityChangedNotification);
  LoadModel(bytes, whole);
  EXPECT_EQ(whole.loadStatus, CVellomarModel::kLoadRead);
  EXPECT_EQ(g_activeModel, &bystander);
  EXPECT_EQ(changes.count, 0);
}

TEST(ModelSerializeTest, EmptyingAfterAReadLetsTheRootGoOfItsOwnColourMaterial) {
  // Older root records carry a colour, which becomes a material of the root's
  // own manager; emptying the model erases those materials.
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CComponent* root = model.GetRootComponent();
  // Setting a colour gives the root a material, which stands in here for what an older root record
  // leaves after a read.
  root->SetMaterialColor(mirova::utils::CColor(10, 20, 30, 255), false);
  ASSERT_NE(root->GetMaterial(), nullptr);
  // The root has to drop its material as part of the emptying. Otherwise it would go on pointing
  // at a material that has been erased.
  model.DeleteContents();
  EXPECT_EQ(root->GetMaterial(), nullptr);
}

TEST(ModelSerializeTest, AModelReferenceReadsAWholeModel) {
  FilledModel source;
  // The object form: a class record of the model, then its stream.
  const std::string bytes = archive_testing::Store([&](CArchive& archive) {
    archive.WriteClass(&CVellomarModel::classCVellomarModel);
    // The archive numbers classes and objects as they appear, and the reader gives a new object
    // its number before reading its contents. Entering the model here keeps both sides in step;
    // without it, later references back to stored objects would be off by one.
    archive.MapObject(&source.model);
    source.model.Serialize(archive, 21000);
  });
  CVellomarModel* read = nullptr;
  // The extraction creates the model from the class record, so no target is passed in.
  archive_testing::Load(bytes, [&](CArchive& archive) { archive >> read; });
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetGuid(), source.guid);
  // The reference from the read belongs to the test, which has to give it up.
  read->Release();
}

// Python reads the first items of stored streams with its own decoder.
TEST(ModelSerializeTest, AnIndependentReaderAgreesOnTheFirstItems) {
  FilledModel source;
  for (int32_t generation : {3000, 18000, 21000}) {
    SCOPED_TRACE(generation);
    const std::string bytes = StoreModel(source.model, generation);
    // The script gets the stream on its standard input. Texts start with a three byte mark and a
    // one byte length, which widens to two and then four bytes when it is full, followed by UTF-16
    // in little-endian order. The time is skipped with take(4). A new class record is the tag
    // 0xffff, a schema number, the name's length and the name. The map is a run of names and
    // numbers that ends with "End-Of-Version-Map".
    const auto output = mirova::testing::RunPython(R"(
import struct, sys, uuid
data = sys.stdin.buffer.read()
at = 0
def take(n):
    global at
    chunk = data[at:at + n]
    if len(chunk) != n: raise SystemExit('short')
    at += n
    return chunk
def text():
    assert take(1) == b'\xff' and struct.unpack('<H', take(2))[0] == 0xfffe
    n = take(1)[0]
    if n == 0xff:
        n = struct.unpack('<H', take(2))[0]
        if n == 0xffff: n = struct.unpack('<I', take(4))[0]
    return take(2 * n).decode('utf-16-le')
print('header', text())
print('version', text())
print('guid', uuid.UUID(bytes_le=take(16)))
print('path', text())
take(4)
tag, schema, length = struct.unpack('<HHH', take(6))
assert tag == 0xffff
print('class', take(length).decode('ascii'))
while True:
    name, number = text(), struct.unpack('<i', take(4))[0]
    if name == 'End-Of-Version-Map': break
    print('entry', name, number)
)",
                                                   bytes);
    // Fails when the script gave no result, for example because one of its assertions did not
    // hold.
    ASSERT_TRUE(output.has_value());
    std::istringstream lines(*output);
    std::string key, value, header, version, guid, className;
    std::map<std::string, int> entries;
    while (lines >> key) {
      if (key == "entry") {
        int number = 0;
        // Class names contain no spaces, so the name and its number can be read word by word.
        lines >> value >> number;
        entries[value] = number;
        continue;
      }
      // Takes the rest of the line, since a header such as "Vellomar Model" contains a space and
      // would be cut at it.
      std::getline(lines >> std::ws, value);
      if (key == "header") header = value;
      if (key == "version") version = value;
      if (key == "guid") guid = value;
      if (key == "class") className = value;
    }
    EXPECT_EQ(header, "Vellomar Model");
    // The newest generation carries the full running version, and an older one is built from its
    // code: 18000 gives "{18.0.1}" and 3000 gives "{3.0.1}".
    EXPECT_EQ(version, generation == 21000 ? "{21.1.332}" : "{" + std::to_string(generation / 1000) + ".0.1}");
    // The script reads the GUID's bytes in their mixed little-endian layout and prints it as text,
    // so this checks the byte order as well as the value.
    EXPECT_EQ(guid, source.model.GetGuid().ToUtf8String());
    EXPECT_EQ(className, "CVersionMap");
    const CVersionMap* map = CVersionMap::GetFormatMap(generation);
    // Copied into an ordered map so that the entries are compared by name and number, whatever
    // their order in the stream. A missing or extra entry fails the comparison too.
    std::map<std::string, int> expected(map->GetEntries().begin(), map->GetEntries().end());
    EXPECT_EQ(entries, expected);
    // Comes after the whole comparison because operator[] would insert a missing name with 0. The
    // fixed numbers also catch a change to the format table itself, which the comparison with that
    // table would not notice.
    EXPECT_EQ(entries["CVellomarModel"], generation == 3000 ? 10 : generation == 18000 ? 28 : 29);
  }
}

}  // namespace
