/*
 * Checks CLayer, the tag, through its names, scene rule, colour and material, snapshots, notices,
 * stored form, repair and erasing. Tags outside any manager are held by LooseLayer; tests that
 * need a manager, line styles or undo create a TestModel and get their tags from it. LayerNotices
 * records what is sent while it lives, and Take empties the record between steps. The storage
 * tests write under one generation scope and read under a matching version scope, so the two must
 * name the same generation.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/components/tests/LayerNotices.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"
#include "model/styles/custom_line_style.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ThrownException.h"

namespace {

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using testentities::LayerNotices;
using testentities::TestModel;


// Owns a tag made outside any manager.
struct LooseLayer {
  // The tag is created by its member initializer before this body runs, so it can be named at
  // once.
  explicit LooseLayer(const char16_t* name) { layer->SetName(name); }
  // Ends with Erase, which also erases the tag's material.
  ~LooseLayer() { layer->Erase(); }
  CLayer* operator->() const { return layer; }
  CLayer* layer = new CLayer;
};

TEST(LayerTest, TheDefaultTagIsKnownByItsWholeName) {
  struct Case {
    const char16_t* name;
    bool isDefault;
  };
  // The comparison is exact in case and length: neither LAYER0 nor a name that merely starts with
  // Layer0 counts as the default.
  const Case cases[] = {{u"Layer0", true},  {u"LAYER0", false}, {u"Layer", false},
                        {u"Layer00", false}, {u"Layer1", false}, {u"", false}};
  for (const Case& c : cases) {
    LooseLayer layer(c.name);
    EXPECT_EQ(layer->IsDefaultLayer(), c.isDefault) << mirova::utils::mirova_ustring(c.name).ToUtf8();
  }
}

TEST(LayerTest, DisplayNames) {
  LooseLayer base(u"Layer0");
  LooseLayer upper(u"LAYER0");
  EXPECT_TRUE(base->IsDefaultLayer());
  EXPECT_FALSE(upper->IsDefaultLayer());
  EXPECT_EQ(base->GetDisplayName().ToUtf8(), "Untagged");
  EXPECT_EQ(upper->GetDisplayName().ToUtf8(), "LAYER0");

  // The untagged name is static and shared by all tags, so it has to be set back before other
  // tests run. An empty text does that by restoring the standard name.
  CLayer::SetUntaggedName(u"Ohne Tag");
  EXPECT_EQ(base->GetDisplayName().ToUtf8(), "Ohne Tag");
  CLayer::SetUntaggedName(u"");
  EXPECT_EQ(CLayer::GetUntaggedName().ToUtf8(), "Untagged");

  // A translation table that gives "Untagged" no text: the internal name
  // shows. The table only grows, so this runs in a child process.
  EXPECT_EXIT(
      {
        mirova::testing::TempDir dir;
        mirova::testing::WriteFile(dir / "strings.txt", "\"Untagged\" = \"\"\n");
        mirova::utils::LoadStringTable(mirova_ustring((dir / "strings.txt").string()));
        CLayer::SetUntaggedName(u"");
        CLayer layer;
        layer.SetName(u"Layer0");
        std::exit(layer.GetDisplayName().ToUtf8() == "Layer0" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // A name needs at least one character that is not white space; a leading blank in front of other
  // text is accepted.
  const std::pair<const char16_t*, bool> names[] = {{u"", false}, {u" \t ", false}, {u" a", true}, {u"Wall", true}};
  for (const auto& [text, valid] : names) EXPECT_EQ(CLayer::IsValidTagName(text), valid) << mirova_ustring(text).ToUtf8();
}

TEST(LayerTest, SceneTestOverHiddenFlagAndBehaviour) {
  struct Case {
    int32_t behavior;
    bool hidden;
    bool existingScene;
    bool newScene;
  };
  // The existing-scene answer starts as "not hidden". For a new scene, 0x10 forces true and 0x20
  // forces false, with 0x10 winning when both are set; without either, the answer is the same as
  // for an existing scene. Bit 0x01 then inverts both results. Example 0x31 with hidden set: the
  // existing scene starts at false and inverts to true, the new scene is forced to true and
  // inverts to false.
  const Case cases[] = {
      {0x00, false, true, true},   {0x00, true, false, false}, {0x01, false, false, false},
      {0x01, true, true, true},    {0x10, false, true, true},  {0x10, true, false, true},
      {0x20, false, true, false},  {0x20, true, false, false}, {0x30, false, true, true},
      {0x30, true, false, true},   {0x31, false, false, false}, {0x31, true, true, false},
  };
  LooseLayer layer(u"T");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "behavior " << c.behavior << " hidden " << c.hidden);
    layer->SetBehavior(c.behavior);
    layer->SetHiddenFlag(c.hidden);
    EXPECT_EQ(layer->SceneTest(false), c.existingScene);
    EXPECT_EQ(layer->SceneTest(true), c.newScene);
  }
  layer->SetBehavior(0x01);
  layer->SetHiddenFlag(false);
  // With 0x01 set the meaning of the flag is reversed, so syncing turns it on, the value for which
  // the existing-scene test is true.
  layer->SyncHiddenToBehavior();
  EXPECT_TRUE(layer->GetHiddenFlag());
}

TEST(LayerTest, ColourNameAndUndoSnapshots) {
  TestModel m;
  LayerNotices notices;
  {
    LooseLayer loose(u"Loose");
    const CColor before = loose->GetMaterial()->GetColor();
    // A default-constructed colour is ignored and the material keeps what it had.
    loose->SetColor(CColor());
    EXPECT_EQ(loose->GetMaterial()->GetColor(), before);
    loose->SetColor(CColor(1, 2, 3, 255));
    EXPECT_EQ(loose->GetMaterial()->GetColor(), CColor(1, 2, 3, 255));
    // A tag outside any model changes its colour without a notice.
    EXPECT_EQ(notices.Take(), "");
    EXPECT_TRUE(loose->GetMaterial()->IsHidden());
    // The tag's material is hidden and takes its name from the tag, with "Layer_" in front;
    // renaming the tag renames it too.
    EXPECT_EQ(loose->GetMaterial()->GetName().ToUtf8(), "Layer_Loose");
  }

  CLayer* wall = m.Layers().CreateNamedLayer(u"Wall");
  // Throws away what creating the tag has sent, so the next check sees the colour change alone.
  notices.Take();
  wall->SetColor(CColor(9, 8, 7, 255));
  EXPECT_EQ(notices.Take(), "9:Wall");
  EXPECT_EQ(notices.lastModel, &m.model);
  wall->SetName(u"Brick");
  EXPECT_EQ(wall->GetMaterial()->GetName().ToUtf8(), "Layer_Brick");
  wall->SetUniqueName(u"layer0");
  // "layer0" clashes with the default tag "Layer0" because uniqueness ignores case, unlike
  // IsDefaultLayer. The first free number, 0, is appended and gives "layer00".
  EXPECT_EQ(wall->GetName().ToUtf8(), "layer00");

  // A snapshot shares the material; swapping exchanges the pointers back.
  auto* snapshot = static_cast<CLayer*>(wall->Clone());
  EXPECT_EQ(snapshot->GetMaterial(), wall->GetMaterial());
  CMaterial* own = wall->GetMaterial();
  CLayer* other = CLayer::Duplicate(*wall);
  // Unlike Clone, Duplicate gives the new tag a material of its own with the same colour.
  EXPECT_NE(other->GetMaterial(), own);
  EXPECT_EQ(other->GetMaterial()->GetColor(), CColor(9, 8, 7, 255));
  other->SetName(u"Other");
  snapshot->Swap(other);
  EXPECT_EQ(snapshot->GetName().ToUtf8(), "Other");
  EXPECT_NE(snapshot->GetMaterial(), own);
  snapshot->Swap(other);
  EXPECT_EQ(snapshot->GetMaterial(), own);
  // This covers everything since the colour change: both renames, Clone and Duplicate sent
  // nothing. Each swap sent one notice, with the name the snapshot held after the exchange.
  EXPECT_EQ(notices.Take(), "9:Other 9:layer00");
  // The snapshot is deleted and not erased, since it shares its material with wall, which goes on
  // using it. The duplicate owns its material and can be erased.
  delete snapshot;
  other->Erase();

  // The copy keeps its own name.
  LooseLayer copy(u"Copy");
  wall->SetBehavior(0x10);
  copy->CopyFrom(*wall);
  EXPECT_EQ(copy->GetName().ToUtf8(), "Copy");
  EXPECT_EQ(copy->GetBehavior(), 0x10);
  EXPECT_EQ(copy->GetMaterial()->GetColor(), CColor(9, 8, 7, 255));
  // The colour is copied into the material the target already has; the material pointer is not
  // shared.
  EXPECT_NE(copy->GetMaterial(), own);

  CCustomLineStyle* dash = m.model.GetLineStyleManager()->FindStyleByName(u"Dash");
  ASSERT_NE(dash, nullptr);
  wall->SetLineStyle(dash);
  wall->SetLineStyle(dash);
  // Two calls but one notice: setting the style that is already set reports nothing.
  EXPECT_EQ(notices.Take(), "12:layer00");
}

TEST(LayerTest, HidingInsideAManagerKeepsACurrentTagVisible) {
  TestModel m;
  CLayer* first = m.Layers().GetDefaultLayer();
  CLayer* wall = m.Layers().CreateNamedLayer(u"Wall");
  // Done before the recorder exists, so this change of the current tag is not in the trace.
  m.Layers().SetCurrentLayer(wall);
  LayerNotices notices;
  wall->SetHidden(true);
  EXPECT_TRUE(wall->GetHiddenFlag());
  EXPECT_EQ(m.Layers().GetCurrentLayer(), first);
  // A current tag cannot be hidden, so the default tag becomes current first (code 2) and only
  // then is Wall hidden (code 11).
  EXPECT_EQ(notices.Take(), "2:Layer0 11:Wall");
  // No other tag is visible: the current tag stays shown.
  first->SetHidden(true);
  // Wall is already hidden, which leaves no tag to take over as current. The request is dropped
  // silently.
  EXPECT_FALSE(first->GetHiddenFlag());
  EXPECT_EQ(notices.Take(), "");
}

// The stored name is the first archive string of a tag record: what Python
// reads from the bytes.
std::string FirstStoredString(const std::string& bytes) {
  // Reading the raw bytes outside the archive classes keeps a matching error in writer and reader
  // from going unnoticed. A string is the marker FF FE FF, one byte with the count of characters,
  // then two bytes for each, so "Wall" has count 4 and takes 8 bytes.
  const auto output = mirova::testing::RunPython(R"(
import struct, sys
data = sys.stdin.buffer.read()
at = data.index(b'\xff\xfe\xff') + 3
(length,) = struct.unpack_from('<B', data, at)
sys.stdout.write(data[at + 1:at + 1 + 2 * length].decode('utf-16-le'))
)",
                                                 bytes);
  // If Python fails, the returned text equals no expected name, and the comparison fails with a
  // readable message.
  return output.value_or("<python failed>");
}

TEST(LayerTest, LegacyNamesByGeneration) {
  struct Case {
    int32_t generation;
    const char16_t* name;
    const char* stored;
    const char* read;
  };
  // At generation 15000 the writer swaps current names for their older forms; at 16000 it stores
  // them as they are. The reader turns an old name into the current one in both cases.
  const Case cases[] = {
      {15000, u"Location Snapshot", "Pelmar Earth Snapshot", "Location Snapshot"},
      {15000, u"Location Terrain", "Pelmar Earth Terrain", "Location Terrain"},
      {16000, u"Location Snapshot", "Location Snapshot", "Location Snapshot"},
      // An old name a newer program kept is read as the current one.
      {16000, u"Pelmar Earth Terrain", "Pelmar Earth Terrain", "Location Terrain"},
      {21000, u"Wall", "Wall", "Wall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    LooseLayer layer(c.name);
    std::string bytes;
    {
      ScopedGeneration generation(c.generation);
      bytes = Store([&](CArchive& archive) { layer->Serialize(archive); });
    }
    // A round trip alone would not show the renaming, because reading reverses it, so the stored
    // text is checked by itself.
    EXPECT_EQ(FirstStoredString(bytes), c.stored);
    ScopedFormatVersions versions(c.generation);
    LooseLayer read(u"");
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetName().ToUtf8(), c.read);
  }
}

TEST(LayerTest, StoredFormByGeneration) {
  TestModel m;
  CCustomLineStyle* dash = m.model.GetLineStyleManager()->FindStyleByName(u"Dash dot");
  CLayer* wall = m.Layers().CreateNamedLayer(u"Wall");
  wall->SetBehavior(0x31);
  wall->SetHiddenFlag(true);
  wall->SetColor(CColor(10, 20, 30, 255));
  wall->SetLineStyle(dash);
  struct Case {
    int32_t generation;
    int32_t behavior;
    bool dashed;
  };
  // Each generation adds to the record: 3000 keeps neither behaviour nor line style, 4000 keeps
  // the behaviour, and 19000 keeps both. A field that was not stored reads back as 0 or null.
  for (const Case& c : {Case{3000, 0, false}, Case{4000, 0x31, false}, Case{19000, 0x31, true}}) {
    SCOPED_TRACE(c.generation);
    std::string bytes;
    {
      ScopedGeneration generation(c.generation);
      bytes = Store([&](CArchive& archive) { wall->Serialize(archive); });
    }
    ScopedFormatVersions versions(c.generation);
    LooseLayer read(u"");
    Load(bytes, [&](CArchive& archive) {
      read->Serialize(archive);
      // Nothing of the record is left over.
      uint8_t extra = 0;
      // Reading one more byte must throw. If the reader had stopped short of the record's end,
      // this read would succeed.
      EXPECT_NE(mirova::testing::ThrownCause<mirova::mfc::CArchiveException>([&] { archive >> extra; }), -1);
    });
    EXPECT_EQ(read->GetName().ToUtf8(), "Wall");
    EXPECT_TRUE(read->GetHiddenFlag());
    EXPECT_EQ(read->GetBehavior(), c.behavior);
    // An ASSERT, because the lines below use the style pointer and must not run when it is
    // missing.
    ASSERT_EQ(read->GetLineStyle() != nullptr, c.dashed);
    if (c.dashed) {
      EXPECT_EQ(read->GetLineStyle()->GetName().ToUtf8(), "Dash dot");
      // The style was read from the archive and does not belong to the model's manager, so the
      // test erases it.
      read->GetLineStyle()->Erase();
    }
  }
}

TEST(LayerTest, CraftedClassVersions) {
  ScopedGeneration generation(16000);
  LooseLayer source(u"Src");
  source->GetMaterial()->SetColor(CColor(5, 6, 7, 255));
  // Version 0: a colour and a material reference that is dropped.
  const std::string version0 = Store([&](CArchive& archive) {
    CEntity base;
    base.Serialize(archive);
    archive << mirova_ustring(u"Old") << uint8_t{1} << CColor(40, 50, 60, 255);
    archive.WriteObject(nullptr);
  });
  // Version 2: the material in place and the behaviour, no dash pattern.
  const std::string version2 = Store([&](CArchive& archive) {
    CEntity base;
    base.Serialize(archive);
    archive << mirova_ustring(u"Two") << uint8_t{0};
    source->GetMaterial()->Serialize(archive);
    archive << int32_t{0x20};
  });
  {
    // Only the version of CLayer is overridden; the entity base is still read as generation 16000
    // wrote it.
    ScopedFormatVersions versions(16000, {{"CLayer", 0}});
    LooseLayer read(u"");
    Load(version0, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetName().ToUtf8(), "Old");
    EXPECT_TRUE(read->GetHiddenFlag());
    // The stored colour ends up in the material the tag already owns.
    EXPECT_EQ(read->GetMaterial()->GetColor(), CColor(40, 50, 60, 255));
    // Version 0 has no behaviour field, so the value stays 0.
    EXPECT_EQ(read->GetBehavior(), 0);
  }
  {
    ScopedFormatVersions versions(16000, {{"CLayer", 2}});
    LooseLayer read(u"");
    Load(version2, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetName().ToUtf8(), "Two");
    EXPECT_EQ(read->GetBehavior(), 0x20);
    EXPECT_EQ(read->GetLineStyle(), nullptr);
  }
}

TEST(LayerTest, ChecksRepairBehaviourAndDashPatterns) {
  TestModel m;
  CLayer* wall = m.Layers().CreateNamedLayer(u"Wall");
  // 0x40 is outside the bits the check accepts, which gives it a second fault to find besides the
  // line style.
  wall->SetBehavior(0x40);
  // A pattern the model's manager does not hold, named like one it does.
  auto* stray = new CCustomLineStyle(1, u"Dash", CLineWidth(1.0), CLineStipple(), 1.0, CColor());
  wall->SetLineStyle(stray);
  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(wall->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  }
  // Report mode names both faults but changes neither value.
  EXPECT_EQ(wall->GetBehavior(), 0x40);
  EXPECT_EQ(wall->GetLineStyle(), stray);
  const std::string reported = ValidityLog::GetText().ToUtf8();
  EXPECT_NE(reported.find("Layer 'Wall' has an invalid reference to dash pattern"), std::string::npos);
  EXPECT_NE(reported.find("The behavior for CLayer ("), std::string::npos);
  EXPECT_EQ(reported.find("fixed"), std::string::npos);

  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(wall->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  }
  EXPECT_EQ(wall->GetBehavior(), 0);
  // Repair looks the style up by name in the model's manager and puts that one in place of the
  // stray; the bad behaviour falls back to 0.
  EXPECT_EQ(wall->GetLineStyle(), m.model.GetLineStyleManager()->FindStyleByName(u"Dash"));
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find(" - fixed\n"), std::string::npos);
  // Possible only now: until the repair, wall still pointed to the stray style.
  stray->Erase();

  ValidityLog::Clear();
  wall->SetBehavior(0x40);
  {
    ValidityContext context;
    // The check after loading returns valid and leaves the same behaviour value untouched that
    // repair mode resets.
    EXPECT_EQ(wall->CheckValidity(ValidityMode::kAfterLoad, &context), ValidityResult::kValid);
  }
  EXPECT_EQ(wall->GetBehavior(), 0x40);
}

TEST(LayerTest, ErasingLeavesTheFolder) {
  TestModel m(true);
  CLayer* wall = m.Layers().CreateNamedLayer(u"Wall");
  auto* folder = new CLayerGroup(u"Outside");
  m.Layers().AddFolderToRoot(folder, nullptr);
  folder->AddLayer(wall);
  CUndoManager* undo = m.model.GetUndoManager();
  undo->StartOperation(1, u"Erase");
  // Leaving the manager's list and erasing the tag are separate steps. Both sit in one operation,
  // so a single Undo brings back the list entry, the folder link and the material together.
  m.Layers().RemoveRecorded(wall);
  wall->Erase();
  EXPECT_EQ(folder->GetLayerCount(), 0);
  EXPECT_EQ(wall->GetFolder(), nullptr);
  // The material goes with its tag, and the undo below must revive both.
  EXPECT_TRUE(wall->GetMaterial()->IsErased());
  undo->CommitOperation();
  undo->Undo();
  EXPECT_FALSE(wall->IsErased());
  EXPECT_FALSE(wall->GetMaterial()->IsErased());
  // The link is checked from both ends, as tag and folder each know the other.
  EXPECT_EQ(wall->GetFolder(), folder);
  EXPECT_TRUE(folder->ContainsLayer(wall));
  EXPECT_TRUE(m.Layers().Contains(wall));
}

}  // namespace
