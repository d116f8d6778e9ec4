/*
 * Checks the manager of a model's tags: naming, palette colours, the current tag, folders,
 * purging, archive formats and validity repair. Names are compared without regard to case, and a
 * clash is either refused or settled with a number, depending on the call. Much of the rest guards
 * the current tag, which moves to another visible tag before its own is hidden or removed.
 * LayerNotices records what is sent along the way, and its strings pin the order as well as the
 * content. The load tests write the manager's fields by hand to imitate older class versions, then
 * read them into a fresh model.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/notification_center.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/components/tests/LayerNotices.h"
#include "model/core/drawing_element.h"
#include "model/core/layer_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using testentities::LayerNotices;
using testentities::TestModel;


// Lists the stored names in the manager's order, so comparisons also check positions. The default
// tag appears as "Layer0" here, not under its display name "Untagged".
std::vector<std::string> Names(const CLayerManager& layers) {
  std::vector<std::string> names;
  for (int index = 0; index < layers.Count(); ++index)
    names.push_back(static_cast<CLayer*>(layers.GetAt(static_cast<unsigned>(index)))->GetName().ToUtf8());
  return names;
}

// The layer belongs to no manager yet, so its name can clash with others until Add settles it. The
// caller hands it over or erases it.
CLayer* NewLayer(const char16_t* name, bool hidden = false) {
  auto* layer = new CLayer;
  layer->SetName(name);
  layer->SetHidden(hidden);
  return layer;
}

TEST(LayerManagerTest, NewTagsTakeThePaletteInTurn) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  ASSERT_EQ(layers.Count(), 1);
  EXPECT_EQ(layers.GetCurrentLayer(), layers.GetDefaultLayer());
  EXPECT_EQ(layers.GetDefaultLayer()->GetMaterial()->GetColor(), CColor(255, 84, 84, 255));
  CLayer* last = nullptr;
  // The default tag holds the first colour and T1 to T58 take the following ones. T57 gets the
  // last colour before the turn ends, and T58 is back at the first, since 58 mod 58 = 0.
  for (int index = 1; index < 59; ++index) {
    mirova_ustring name;
    name.Format(u"T%d", index);
    last = layers.CreateNamedLayer(name);
    ASSERT_NE(last, nullptr);
    if (index == 13) {
      EXPECT_EQ(last->GetMaterial()->GetColor(), CColor(0, 0, 204, 255));
    }
    if (index == 57) {
      EXPECT_EQ(last->GetMaterial()->GetColor(), CColor(255, 0, 119, 255));
    }
  }
  EXPECT_EQ(last->GetMaterial()->GetColor(), CColor(255, 84, 84, 255));
  EXPECT_EQ(layers.GetCurrentLayer(), layers.GetDefaultLayer());
  // Unlike Add, which numbers a clashing name, CreateNamedLayer refuses it: "t1" equals "T1" when
  // case is ignored.
  EXPECT_EQ(layers.CreateNamedLayer(u"t1"), nullptr);
}

TEST(LayerManagerTest, NamesAndLookups) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  layers.Add(NewLayer(u"Wall"));
  layers.Add(NewLayer(u"wall"));
  layers.Add(NewLayer(u"WALL"));
  // "wall" clashes with "Wall" and becomes "wall0". "WALL" clashes too, and "WALL0" is then taken
  // by "wall0", so it ends as "WALL1".
  EXPECT_EQ(Names(layers), (std::vector<std::string>{"Layer0", "Wall", "wall0", "WALL1"}));
  EXPECT_EQ(layers.UniqueName(u"Layer").ToUtf8(), "Layer");
  layers.Add(NewLayer(u"Layer"));
  // "Layer0" counts as taken once any tag exists.
  EXPECT_EQ(layers.UniqueName(u"Layer").ToUtf8(), "Layer1");
  // Numbers 0 and 1 are taken by "wall0" and "WALL1", whatever their case, so 2 is the first free
  // one.
  EXPECT_EQ(layers.NextNumberedName(u"Wall").ToUtf8(), "Wall2");

  EXPECT_EQ(layers.FindLayerByName(u"layer0"), layers.GetDefaultLayer());
  // The default tag is found by its stored name and by its display name alike.
  EXPECT_EQ(layers.FindLayerByName(u"untagged"), layers.GetDefaultLayer());
  EXPECT_EQ(layers.GetDefaultLayer()->GetDisplayName().ToUtf8(), "Untagged");
  EXPECT_EQ(layers.FindLayerByName(u"WALL0"), layers.GetAt(2));
  EXPECT_EQ(layers.FindLayerByName(u"none"), nullptr);
  // The material's name is "Layer_" plus the tag's name, and it followed the change from "wall" to
  // "wall0".
  EXPECT_TRUE(layers.IsMaterialNameUsed(u"Layer_wall0"));

  std::ostringstream dump;
  layers.DumpLayers(dump);
  EXPECT_EQ(dump.str(), "\n-----------------\nUngrouped layers\n-----------------\nUntagged\nWall\nwall0\nWALL1\nLayer\n");
}

TEST(LayerManagerTest, Renaming) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  CLayer* wall = layers.CreateNamedLayer(u"Wall");
  layers.CreateNamedLayer(u"Roof");
  layers.SetCurrentLayer(wall);
  // Created after the current tag is set, so that change is not in the record.
  LayerNotices notices;
  EXPECT_FALSE(layers.RenameLayer(layers.GetDefaultLayer(), u"Base"));
  EXPECT_FALSE(layers.RenameLayer(nullptr, u"Base"));
  EXPECT_FALSE(layers.RenameLayer(wall, u"roof"));
  // The only tag this name matches is the one being renamed, so a change of case alone is allowed.
  EXPECT_TRUE(layers.RenameLayer(wall, u"WALL"));
  EXPECT_EQ(wall->GetName().ToUtf8(), "WALL");
  EXPECT_EQ(wall->GetMaterial()->GetName().ToUtf8(), "Layer_WALL");
  EXPECT_EQ(notices.Take(), "8:WALL 2:WALL");
}

TEST(LayerManagerTest, CurrentTagStaysVisible) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  CLayer* first = layers.GetDefaultLayer();
  CLayer* wall = layers.CreateNamedLayer(u"Wall");
  EXPECT_TRUE(layers.SetCurrentLayer(wall));
  LayerNotices notices;
  EXPECT_TRUE(layers.SetLayerHidden(wall, true));
  EXPECT_EQ(layers.GetCurrentLayer(), first);
  EXPECT_TRUE(wall->GetHiddenFlag());
  // The current tag moves to the default one first and only then is the old one hidden, so no
  // observer meets a hidden current tag.
  EXPECT_EQ(notices.Take(), "2:Layer0 11:Wall");
  // No other tag is visible: hiding the current one is refused.
  EXPECT_FALSE(layers.SetLayerHidden(first, true));
  EXPECT_FALSE(first->GetHiddenFlag());
  EXPECT_EQ(notices.Take(), "");

  // A hidden folder takes the current tag's place away too.
  EXPECT_TRUE(layers.SetLayerHidden(wall, false));
  layers.SetCurrentLayer(wall);
  auto* folder = new CLayerGroup;
  EXPECT_TRUE(layers.AddFolderToRoot(folder, nullptr));
  EXPECT_TRUE(layers.IsTopLevelFolder(folder));
  folder->AddLayer(wall);
  layers.SetFolderHidden(folder, true, false);
  EXPECT_EQ(layers.GetCurrentLayer(), first);
  // The tag's own flag was cleared above, so the hiding comes through the folder.
  EXPECT_TRUE(wall->IsHidden());
}

TEST(LayerManagerTest, RemovingTheCurrentTag) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  CLayer* first = layers.GetDefaultLayer();
  CLayer* wall = layers.CreateNamedLayer(u"Wall");
  layers.SetCurrentLayer(wall);
  LayerNotices notices;
  EXPECT_TRUE(layers.RemoveAndEraseLayer(wall));
  EXPECT_EQ(layers.GetCurrentLayer(), first);
  // As with hiding, the current tag is replaced before the old one goes.
  EXPECT_EQ(notices.Take(), "2:Layer0 1:Wall");
  EXPECT_FALSE(layers.RemoveAndEraseLayer(first));
  // RemoveAndEraseLayer refuses the default tag, but plain Remove takes it out and leaves no
  // current tag. Remove does not free it, hence the Erase at the end.
  EXPECT_TRUE(layers.Remove(first));
  EXPECT_EQ(layers.GetCurrentLayer(), nullptr);
  EXPECT_EQ(notices.Take(), "2:- 1:Layer0");
  first->Erase();
}

TEST(LayerManagerTest, PurgesAndResets) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  CLayer* used = layers.CreateNamedLayer(u"Used");
  layers.CreateNamedLayer(u"Unused");
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  element->SetLayer(used);
  // Only "Unused" goes. The default tag is kept although no element uses it.
  EXPECT_EQ(layers.PurgeUnusedLayers(&m.model), 1);
  EXPECT_EQ(Names(layers), (std::vector<std::string>{"Layer0", "Used"}));

  auto* outer = new CLayerGroup;
  auto* inner = new CLayerGroup;
  auto* kept = new CLayerGroup;
  layers.AddFolderToRoot(outer, nullptr);
  layers.AddFolderToRoot(kept, nullptr);
  outer->MoveFolderInto(inner, nullptr);
  kept->AddLayer(used);
  std::vector<CLayerGroup*> erased;
  EXPECT_EQ(layers.PurgeEmptyFolders(&erased), 2);
  // The inner folder goes first, which leaves the outer one empty and due for removal in the same
  // call. The pointers are compared as addresses only, as the folders are already erased.
  EXPECT_EQ(erased, (std::vector<CLayerGroup*>{inner, outer}));
  EXPECT_EQ(layers.GetFolderCount(), 1);

  layers.GetDefaultLayer()->SetColor(CColor(1, 2, 3, 255));
  layers.ResetToDefaultOnly();
  EXPECT_EQ(layers.Count(), 1);
  EXPECT_EQ(layers.GetDefaultLayer()->GetMaterial()->GetColor(), CColor(255, 84, 84, 255));
  // The reset took this tag out of the manager without freeing it. The folder and the element
  // still refer to it, so both let go before it is erased.
  kept->RemoveLayer(used);
  element->SetLayer(nullptr);
  used->Erase();

  // Clear removes even the default tag but leaves a root folder; the default tag returns only when
  // asked for below.
  layers.Clear();
  EXPECT_EQ(layers.Count(), 0);
  EXPECT_EQ(layers.GetCurrentLayer(), nullptr);
  EXPECT_NE(layers.GetRootFolder(), nullptr);
  layers.EnsureDefaultLayerWhenEmpty();
  EXPECT_EQ(Names(layers), (std::vector<std::string>{"Layer0"}));
}

// The manager's fields are crafted around tags our writer stores (tags read
// at class version 2 under an entity version without persistent ids).
struct LoadCase {
  const char* name;
  // The class version of CLayerManager to imitate; it decides which fields are written.
  int version;
  std::vector<std::pair<const char16_t*, bool>> tags;  // name, hidden
  int current;                                         // index, -1 none
  std::vector<std::string> names;
  std::string currentName;
};

// Stores the tags and the fields around them in the layout of the given version, loads the bytes
// into the model's manager and checks names, current tag and folders.
void RunLoad(const LoadCase& c) {
  SCOPED_TRACE(c.name);
  TestModel m;
  ScopedGeneration generation(16000);
  std::vector<CLayer*> written;
  for (const auto& [name, hidden] : c.tags) written.push_back(NewLayer(name, hidden));
  const std::string bytes = Store([&](CArchive& archive) {
    if (c.version != 0) archive.WriteObject(nullptr);
    archive << static_cast<int32_t>(written.size());
    for (CLayer* layer : written) archive.WriteObject(layer);
    if (c.version > 2) {
      // From version 3 on the current tag is stored as an object. It was already written in the
      // list, so the archive refers back to it and loading yields the same tag, not a second one.
      archive.WriteObject(written[static_cast<size_t>(c.current)]);
      if (c.version == 6) {
        auto* folder = new CLayerGroup;
        folder->SetName(u"Old");
        // The folder holds a tag, so a load that failed to skip the old folders would show up in
        // the GetFolder check at the end.
        folder->AddLayer(written.back());
        archive << int32_t{1};
        archive.WriteObject(folder);
        folder->Erase();
      }
      if (c.version > 6) {
        auto* root = new CLayerGroup;
        // Serialize writes the folder's contents alone, without the class information WriteObject
        // would put before them.
        root->Serialize(archive);
        root->Erase();
      }
    } else {
      // Older versions name the current tag instead. For version 1 that is "Default", which must
      // still lead to the tag after it is renamed "Layer0".
      archive << written[static_cast<size_t>(c.current)]->GetName();
    }
  });
  for (CLayer* layer : written) layer->Erase();
  // Set only after storing, so these versions steer the reading; the tags were written under the
  // generation set above.
  ScopedClassVersions versions(
      {{"CEntity", 3}, {"CLayer", 2}, {"CLayerGroup", 2}, {"CMaterial", 12}, {"CLayerManager", c.version}});
  CLayerManager& layers = m.Layers();
  try {
    Load(bytes, [&](CArchive& archive) { layers.Serialize(archive); });
  } catch (CArchiveException* e) {
    // The exception is thrown by pointer and must be released with Delete. FAIL then leaves this
    // helper only, and the remaining cases still run.
    e->Delete();
    FAIL() << "archive exception";
  }
  EXPECT_EQ(Names(layers), c.names);
  ASSERT_NE(layers.GetCurrentLayer(), nullptr);
  EXPECT_EQ(layers.GetCurrentLayer()->GetName().ToUtf8(), c.currentName);
  // A current tag stored as hidden is made visible on loading, as in the case where "Wall" is
  // hidden and current.
  EXPECT_FALSE(layers.GetCurrentLayer()->GetHiddenFlag());
  for (int index = 0; index < layers.Count(); ++index)
    EXPECT_EQ(static_cast<CLayer*>(layers.GetAt(static_cast<unsigned>(index)))->GetFolder(), nullptr);
}

TEST(LayerManagerTest, LoadsByClassVersion) {
  // "Untagged" is the default tag's display name, so another tag holding it becomes "Untagged0".
  // Of "Wall" and "WALL" the later one is numbered, giving "WALL0".
  const LoadCase cases[] = {
      {"old default name", 1, {{u"Default", false}, {u"Wall", false}}, 0, {"Layer0", "Wall"}, "Layer0"},
      {"untagged renamed", 4, {{u"Layer0", false}, {u"Untagged", false}}, 1, {"Layer0", "Untagged0"}, "Untagged0"},
      {"folders skipped", 6, {{u"Layer0", false}, {u"Wall", false}}, 1, {"Layer0", "Wall"}, "Wall"},
      {"current tag hidden", 7, {{u"Layer0", false}, {u"Wall", true}}, 1, {"Layer0", "Wall"}, "Wall"},
      {"duplicate names", 7, {{u"Layer0", false}, {u"Wall", false}, {u"WALL", false}}, 2,
       {"Layer0", "Wall", "WALL0"}, "WALL0"},
  };
  for (const LoadCase& c : cases) RunLoad(c);
}

TEST(LayerManagerTest, DamagedCountsAreRefused) {
  TestModel m;
  ScopedClassVersions versions({{"CEntity", 3}, {"CLayerManager", 7}});
  CLayerManager& layers = m.Layers();
  // The length is passed because the text would otherwise end at its first zero byte. After the
  // two bytes of the null object comes the count, here -1.
  EXPECT_EQ(CauseOf(std::string("\0\0\xFF\xFF\xFF\xFF", 6), [&](CArchive& archive) { layers.Serialize(archive); }),
            CArchiveException::genericException);
  // Here the count is 1, but a null object stands where the tag should be.
  EXPECT_EQ(CauseOf(std::string("\0\0\x01\0\0\0\0\0", 8), [&](CArchive& archive) { layers.Serialize(archive); }),
            CArchiveException::genericException);
}

TEST(LayerManagerTest, StoredFormReadsBack) {
  for (int32_t generation : {16000, 20000}) {
    SCOPED_TRACE(generation);
    TestModel m;
    ScopedGeneration scope(generation);
    mirova::serialization::testing::ScopedFormatVersions versions(generation);
    CLayerManager& layers = m.Layers();
    CLayer* wall = layers.CreateNamedLayer(u"Wall");
    layers.SetCurrentLayer(wall);
    const std::string bytes = Store([&](CArchive& archive) { layers.Serialize(archive); });
    // A manager outside any model, so what it holds can only come from the bytes. The test erases
    // it itself.
    auto* read = new CLayerManager;
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(Names(*read), (std::vector<std::string>{"Layer0", "Wall"}));
    EXPECT_EQ(static_cast<CLayer*>(read->GetCurrentLayer())->GetName().ToUtf8(), "Wall");
    read->Erase();
  }
}

TEST(LayerManagerTest, ValidityRepairs) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  for (int i = 0; i < layers.Count(); ++i) static_cast<CLayer*>(layers.GetAt(0))->SetPersistentId(7);
  layers.SetPersistentId(8);
  CLayer* first = layers.GetDefaultLayer();
  // Taking the only tag out clears the current tag, and adding it back does not set it again. This
  // is the state the check must find and repair.
  layers.Remove(first);
  layers.Add(first);
  ASSERT_EQ(layers.GetCurrentLayer(), nullptr);
  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(layers.CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  }
  {
    ValidityContext context;
    EXPECT_EQ(layers.CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  }
  EXPECT_EQ(layers.GetCurrentLayer(), first);
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("The current tag for CLayerManager"), std::string::npos);

  // A snapshot has no root folder.
  auto* copy = static_cast<CLayerManager*>(layers.Clone());
  // The snapshot gets id 9, apart from the 8 its original holds.
  copy->SetPersistentId(9);
  copy->Renumber();
  EXPECT_EQ(copy->GetRootFolder(), nullptr);
  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(copy->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  }
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("Root tag folder for CLayerManager"), std::string::npos);
  EXPECT_NE(copy->GetRootFolder(), nullptr);
  ValidityLog::Clear();
  // The repair made this folder for the snapshot, and the test erases it before deleting the
  // snapshot itself.
  copy->GetRootFolder()->Erase();
  delete copy;
}

}  // namespace
