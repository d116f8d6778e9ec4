/*
 * Exercises a CMaterialManager taken from the root of a freshly built TestModel: unique naming,
 * lookup, import, the front material, bulk clearing, purging, archive reading and validity.
 * Materials come from the heap and are handed to the manager, which then answers for them by name,
 * index, colour or label. Where events matter, a MaterialNotices recorder is created after the
 * setup, or emptied with Take(), so that the expected codes cover only the calls under test. The
 * order of codes is part of the contract, since it shows which step a manager call performs first.
 */
#include "model/components/material_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/components/material.h"
#include "model/components/tests/MaterialNotices.h"
#include "model/components/texture.h"
#include "model/core/entity_iterator.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/topology/face_texture_mapping.h"

namespace {

using componenttest::MaterialNotices;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// Alpha is 255 because materials store their colour fully opaque, and the comparisons below
// include alpha.
const CColor kRed(255, 0, 0, 255);

// The material returned has no owner until a manager takes it.
CMaterial* Named(const char16_t* name) {
  auto* material = new CMaterial;
  material->SetName(name);
  return material;
}

// Names come in list order, so comparing the result checks the order as well as the spelling.
std::vector<std::string> Names(const CMaterialManager& manager) {
  std::vector<std::string> names;
  for (int i = 0; i < manager.Count(); ++i)
    names.push_back(manager.GetAt(i)->GetName().ToUtf8());
  return names;
}

TEST(MaterialManagerTest, NamesStayUniqueIgnoringCase) {
  TestModel m;
  CMaterialManager& manager = *m.root->GetMaterialManager();
  std::vector<CMaterial*> added;
  for (const char16_t* name : {u"Wood", u"Wood", u"Wood", u"wood2"}) added.push_back(Named(name));
  // Created after the names are set, because SetName posts a notice of its own.
  MaterialNotices notices;
  for (CMaterial* material : added) manager.AddMaterial(material);
  // The last material, wood2, clashes with the Wood2 just generated. Its trailing number is
  // dropped and counting restarts from the base: wood1 and wood2 are taken, so it becomes wood3
  // and keeps its own lower case.
  EXPECT_EQ(Names(manager), (std::vector<std::string>{"Wood", "Wood1", "Wood2", "wood3"}));
  // A free name gives a single 0. Each of the three clashing names is changed first, which posts
  // 2, and then added, which posts 0.
  EXPECT_EQ(notices.codes, (std::vector<int32_t>{0, 2, 0, 2, 0, 2, 0}));

  TestModel other;
  CMaterialManager& second = *other.root->GetMaterialManager();
  second.AddMaterial(Named(u"Wood"));
  second.AddMaterial(Named(u"wood"));
  EXPECT_EQ(Names(second), (std::vector<std::string>{"Wood", "wood1"}));

  struct Case {
    const char16_t* base;
    const char* unique;
  };
  // A free name comes back untouched and an empty one becomes "*". WOOD has 1 to 3 taken, so it
  // gets 4. Nothing is reserved by asking: Wood2 is offered the number 4 again right after WOOD
  // was.
  for (const Case& c : {Case{u"", "*"}, Case{u"Brick", "Brick"}, Case{u"WOOD", "WOOD4"}, Case{u"Wood2", "Wood4"},
                      Case{u"Wood7", "Wood7"}}) {
    EXPECT_EQ(manager.MakeUniqueName(c.base).ToUtf8(), c.unique);
  }
  // Once "*" is listed, an empty base has to count on from it.
  manager.AddMaterial(Named(u"*"));
  EXPECT_EQ(manager.MakeUniqueName(u"").ToUtf8(), "*1");

  CMaterial* wood = manager.FindByName(u"WOOD1");
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->GetName(), u"Wood1");
  // A taken name is refused by the material itself; a rename through the
  // manager makes it unique and keeps the index current.
  wood->SetName(u"wood");
  EXPECT_EQ(wood->GetName(), u"Wood1");
  EXPECT_TRUE(manager.RenameMaterial(wood, u"Oak"));
  EXPECT_EQ(manager.FindByName(u"oak"), wood);
  EXPECT_EQ(manager.FindByName(u"Wood1"), nullptr);
  // The rename to Oak freed Wood1, so asking for the taken name Wood leads back to it. The call
  // returns true even though the resulting name is not the one requested.
  EXPECT_TRUE(manager.RenameMaterial(wood, u"Wood"));
  EXPECT_EQ(wood->GetName(), u"Wood1");
  // Refused renames: an empty name, a material this manager does not list, and null.
  EXPECT_FALSE(manager.RenameMaterial(wood, u""));
  CMaterial loose;
  EXPECT_FALSE(manager.RenameMaterial(&loose, u"X"));
  EXPECT_FALSE(manager.RenameMaterial(nullptr, u"X"));
}

// A listed material is reused for a colour only while it has no texture, uses no transparency and
// is not hidden. The test spoils one candidate after another in these three ways, so each request
// has to create the next "*" name.
TEST(MaterialManagerTest, ColourMaterialsAreReusedWhenPlainOpaqueAndListed) {
  TestModel m;
  CMaterialManager& manager = *m.root->GetMaterialManager();
  CMaterial* red = manager.GetOrCreateColorMaterial(CColor(255, 0, 0, 10));
  EXPECT_EQ(red->GetName(), u"*");
  EXPECT_EQ(red->GetColor(), kRed);
  EXPECT_EQ(manager.GetOrCreateColorMaterial(kRed), red);  // alpha ignored

  // Each of these keeps the colour from matching: another material is made.
  red->SetTexture(new CTexture);
  CMaterial* second = manager.GetOrCreateColorMaterial(kRed);
  EXPECT_NE(second, red);
  EXPECT_EQ(second->GetName(), u"*1");
  second->SetUseTransparency(true);
  CMaterial* third = manager.GetOrCreateColorMaterial(kRed);
  EXPECT_NE(third, second);
  third->SetHidden(true);
  CMaterial* fourth = manager.GetOrCreateColorMaterial(kRed);
  EXPECT_NE(fourth, third);
  // Nothing was changed on the fourth material, so it is returned again instead of a fifth being
  // made.
  EXPECT_EQ(manager.GetOrCreateColorMaterial(kRed), fourth);
  EXPECT_EQ(Names(manager), (std::vector<std::string>{"*", "*1", "*2", "*3"}));

  // Moved away from 0.5 first, because that is the default transparency and would match at once.
  second->SetTransparency(0.2);
  EXPECT_EQ(manager.FindMatching(kRed, 0.5, 1, u"", 0, 0, false), nullptr);
  // Being 0.0004 off the value sought still counts as a match.
  second->SetTransparency(0.5004);
  EXPECT_EQ(manager.FindMatching(kRed, 0.5, 1, u"", 0, 0, false), second);
  EXPECT_EQ(manager.FindMatching(kRed, 0.5, 2, u"", 0, 0, false), nullptr);
  // With hidden materials allowed, the third is found before the fourth, which is just as plain
  // but stands later in the list. The first is passed over because it has a texture and no file
  // name was given.
  EXPECT_EQ(manager.FindMatching(kRed, 0, 0, u"", 0, 0, true), third);
  red->GetTexture()->SetFileName(u"T.PNG");
  // The file names match although they differ in case.
  EXPECT_EQ(manager.FindMatching(kRed, 0, 0, u"t.png", 1.0 / 12, 1.0 / 12, false), red);
}

TEST(MaterialManagerTest, IterationCountsAndImports) {
  TestModel m;
  CMaterialManager& manager = *m.root->GetMaterialManager();
  CMaterial* visible = Named(u"Visible");
  CMaterial* hidden = Named(u"Hidden");
  hidden->SetHidden(true);
  manager.AddMaterial(visible);
  manager.AddMaterial(hidden);
  EXPECT_EQ(manager.Count(), 2);
  // Count() includes hidden materials, while CountListed(false) leaves them out.
  EXPECT_EQ(manager.CountListed(false), 1);
  EXPECT_EQ(manager.CountListed(true), 2);
  // An index one past the end yields null.
  EXPECT_EQ(manager.GetAt(2), nullptr);
  for (bool withHidden : {false, true}) {
    // The caller owns the iterator, hence the unique_ptr.
    std::unique_ptr<IEntityIterator> it(withHidden ? manager.NewIteratorWithHidden() : manager.NewIterator());
    std::vector<CEntity*> seen;
    CEntity* entity = nullptr;
    while (it->Next(entity)) seen.push_back(entity);
    // The Next() call that fails also resets its argument; otherwise the last material would still
    // be in it.
    EXPECT_EQ(entity, nullptr);
    const std::vector<CEntity*> expected =
        withHidden ? std::vector<CEntity*>{visible, hidden} : std::vector<CEntity*>{visible};
    EXPECT_EQ(seen, expected);
  }
  // Hidden but still in the list, so it does not count as an orphan.
  EXPECT_TRUE(hidden->IsHiddenInManager());
  EXPECT_FALSE(hidden->IsHiddenOrphan());

  // Imports: the listed material itself, an equal one, or an added copy
  // under a free name.
  EXPECT_EQ(manager.ImportMaterial(visible, false), visible);
  // This material lives on the stack, so the manager may only ever list a copy of it.
  CMaterial foreign;
  foreign.SetName(u"Visible2");
  // Visible2 equals Visible because equality ignores the trailing number, so nothing is added.
  EXPECT_EQ(manager.ImportMaterial(&foreign, true), visible);
  EXPECT_EQ(manager.ImportCopy(&foreign), visible);
  // Another colour ends the equality. The name Visible2 is free in this manager, so the copy keeps
  // it.
  foreign.SetColor(kRed);
  CMaterial* copy = manager.ImportMaterial(&foreign, true);
  EXPECT_NE(copy, &foreign);
  EXPECT_EQ(copy->GetName(), u"Visible2");
  EXPECT_EQ(copy->GetColor(), kRed);
  CMaterial* again = manager.ImportCopy(&foreign);
  EXPECT_EQ(again, copy);
  foreign.SetColor(CColor(0, 255, 0, 255));
  CMaterial* renamed = manager.ImportMaterial(&foreign, false);
  // Visible2 now belongs to the red copy, so counting starts again from the base Visible, and 1 is
  // free.
  EXPECT_EQ(renamed->GetName(), u"Visible1");
  EXPECT_EQ(manager.FindEqual(&foreign), renamed);
  // The qualified call takes CEntity's own form of the name, bypassing virtual dispatch.
  EXPECT_EQ(manager.FindByEntityLabel(renamed->CEntity::GetDisplayName()), renamed);
  EXPECT_EQ(manager.FindByEntityLabel(u""), nullptr);
  EXPECT_EQ(manager.FindByName(u""), nullptr);
}

TEST(MaterialManagerTest, FrontMaterialNoticesAndPlacement) {
  TestModel m;
  CMaterialManager& manager = *m.root->GetMaterialManager();
  CMaterial* listed = Named(u"Listed");
  manager.AddMaterial(listed);
  FaceTextureMapping placement;
  placement.SetMatrix(mirova::geometry::CMatrix3x3::Translation(1, 2), true);
  // Pins are set so that the check below can show them missing from the manager's placement, which
  // still compares equal to this one.
  placement.SetPins({mirova::TexturePin{}});

  MaterialNotices notices;
  manager.SetFrontMaterial(listed, &placement);
  ASSERT_NE(manager.GetFrontPlacement(), nullptr);
  EXPECT_TRUE(*manager.GetFrontPlacement() == placement);
  EXPECT_TRUE(manager.GetFrontPlacement()->GetPins().empty());
  EXPECT_EQ(manager.GetListedFrontMaterial(), listed);
  EXPECT_EQ(notices.Take(), std::vector<int32_t>{3});

  // Removing the front material clears it first.
  EXPECT_TRUE(manager.Remove(listed));
  // The 3 carries null, for the front material being cleared, and the 1 carries the removed
  // material.
  EXPECT_EQ(notices.codes, (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(notices.materials, (std::vector<CEntity*>{nullptr, listed}));
  EXPECT_EQ(manager.GetFrontMaterial(false), nullptr);
  EXPECT_EQ(manager.GetFrontPlacement(), nullptr);
  // Remove only detaches the material: it still exists, and the test goes on using it as an
  // unlisted one.
  EXPECT_EQ(listed->GetParent(), nullptr);
  EXPECT_FALSE(manager.Remove(listed));

  // A private front material is imported when a listed one is wanted, and
  // erased when it is dropped.
  listed->SetColor(kRed);
  // Discards what the removal and the colour change posted.
  notices.Take();
  manager.SetFrontMaterial(listed, nullptr);
  CMaterial* imported = manager.GetFrontMaterial(true);
  EXPECT_NE(imported, listed);
  EXPECT_TRUE(manager.Contains(imported));
  EXPECT_EQ(imported->GetColor(), kRed);
  // Setting the private material posts 3, adding its copy to the list posts 0, and making that
  // copy the front material posts 3 again.
  EXPECT_EQ(notices.Take(), (std::vector<int32_t>{3, 0, 3}));

  auto* priv = Named(u"Private");
  manager.SetFrontMaterial(priv, nullptr);
  // The front material is set, but it is not in the list, so the listed variant answers null.
  EXPECT_EQ(manager.GetListedFrontMaterial(), nullptr);
  EXPECT_EQ(GetFrontMaterialOfActiveModel(false), priv);
  manager.DropFrontMaterial();  // erases the private material
  EXPECT_EQ(manager.GetFrontMaterial(false), nullptr);
  // Only the copy imported earlier remains; the private material never entered the list.
  EXPECT_EQ(manager.Count(), 1);
}

TEST(MaterialManagerTest, WholeManagerOperations) {
  TestModel m;
  CMaterialManager& manager = *m.root->GetMaterialManager();
  CMaterial* a = Named(u"A");
  CMaterial* b = Named(u"B");
  manager.AddMaterial(a);
  manager.AddMaterial(b);
  manager.SetFrontMaterial(b, nullptr);

  // Another manager takes the same materials, and lets go of them again
  // without erasing them.
  CMaterialManager other;
  // Only pointers are copied: both managers now list the same objects, whose parent becomes the
  // new manager.
  other.CopyFrom(manager);
  EXPECT_EQ(Names(other), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(other.GetFrontMaterial(false), b);
  EXPECT_EQ(a->GetParent(), &other);
  other.Reset();
  EXPECT_EQ(other.Count(), 0);
  // The other list is empty by now, so this call has nothing to work on. The manager still lists
  // both materials, whose parent CopyFrom had switched.
  other.SetParentOfAll();
  manager.SetParentOfAll();
  EXPECT_TRUE(manager.Contains(a));

  MaterialNotices notices;
  manager.EraseAll();
  // One notice per material, and no separate 3 although B was the front material.
  EXPECT_EQ(notices.Take(), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_EQ(manager.FindByName(u"A"), nullptr);

  manager.AddMaterial(Named(u"C"));
  manager.SetFrontMaterial(Named(u"Private"), nullptr);
  notices.Take();
  // Unlike EraseAll, this posts a single 9 with a null material, however much was held, and the
  // private front material goes as well.
  manager.DeleteContents();
  EXPECT_EQ(notices.codes, std::vector<int32_t>{9});
  EXPECT_EQ(notices.materials, std::vector<CEntity*>{nullptr});
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_EQ(manager.GetFrontMaterial(false), nullptr);
  CMaterialManager loose;
  loose.DeleteContents();  // not a model's: no notice
  EXPECT_EQ(notices.codes.size(), 1u);
}

TEST(MaterialManagerTest, PurgeKeepsTheFrontMaterialAndIsOneUndoStep) {
  TestModel m(true);
  CUndoManager* undo = m.model.GetUndoManager();
  CMaterialManager& manager = *m.root->GetMaterialManager();
  CMaterial* used = Named(u"Used");
  CMaterial* front = Named(u"Front");
  CMaterial* unused = Named(u"Unused");
  CMaterial* hidden = Named(u"Hidden");
  hidden->SetHidden(true);
  for (CMaterial* material : {used, front, unused, hidden}) manager.AddMaterial(material);
  // The false argument raises the count without posting a notice.
  used->AddUse(false);
  manager.SetFrontMaterial(front, nullptr);
  // Front has no use count of its own; what protects it from the purge is being the front
  // material.
  EXPECT_EQ(manager.CountUsed(), 1);
  EXPECT_TRUE(manager.HasUnusedMaterials());

  // Both purges run inside one operation, so a single Undo has to bring back both materials.
  undo->StartOperation(1, u"Purge");
  // Takes only materials that are both hidden and unused, leaving Unused for the next call. Each
  // call returns the number removed.
  EXPECT_EQ(manager.PurgeUnusedHidden(), 1);
  EXPECT_EQ(Names(manager), (std::vector<std::string>{"Used", "Front", "Unused"}));
  EXPECT_EQ(manager.PurgeUnused(), 1);
  undo->CommitOperation();
  EXPECT_EQ(Names(manager), (std::vector<std::string>{"Used", "Front"}));
  // Front has no uses but is not reported as unused.
  EXPECT_FALSE(manager.HasUnusedMaterials());
  EXPECT_EQ(manager.FindByName(u"Unused"), nullptr);

  undo->Undo();
  EXPECT_EQ(manager.Count(), 4);
  // Undo restores the original objects, not copies, and the name lookup finds them again.
  EXPECT_EQ(manager.FindByName(u"unused"), unused);
  EXPECT_EQ(manager.FindByName(u"hidden"), hidden);
  EXPECT_FALSE(undo->CanUndo());

  manager.ResetUseCounts();
  EXPECT_EQ(manager.CountUsed(), 0);
}

TEST(MaterialManagerTest, ArchiveFormAndTheFrontMaterial) {
  TestModel m;
  // Governs what Store writes; ScopedFormatVersions sets the matching layout for Load.
  ScopedGeneration generation(21000);
  CMaterialManager& manager = *m.root->GetMaterialManager();
  CMaterial* a = Named(u"A");
  CMaterial* b = Named(u"B");
  manager.AddMaterial(a);
  manager.AddMaterial(b);
  manager.SetFrontMaterial(b, nullptr);
  const std::string bytes = Store([&](CArchive& archive) { manager.Serialize(archive); });
  {
    ScopedFormatVersions versions(21000);
    TestModel other;
    CMaterialManager& read = *other.root->GetMaterialManager();
    read.AddMaterial(Named(u"A"));  // already taken: the read one is renamed
    Load(bytes, [&](CArchive& archive) { read.Serialize(archive); });
    // Reading adds to the list already there instead of replacing it.
    EXPECT_EQ(Names(read), (std::vector<std::string>{"A", "A1", "B"}));
    ASSERT_NE(read.GetListedFrontMaterial(), nullptr);
    // The front material was written after the list, so it resolves to the B just read and not to
    // a second object.
    EXPECT_EQ(read.GetListedFrontMaterial()->GetName(), u"B");
  }

  // The front material as a back reference to an unlisted material: damage.
  {
    ScopedFormatVersions versions(21000);
    TestModel other;
    CMaterialManager& read = *other.root->GetMaterialManager();
    auto* stray = Named(u"Stray");
    // An unlisted material read first, then named again as the front one.
    const std::string damaged = Store([&](CArchive& archive) {
      // Once an object has been written, the archive stores only a reference for it, so the second
      // WriteObject below produces a back reference.
      archive.WriteObject(stray);
      CMaterialManager empty;
      // A manager record put together by hand: the entity part, a material count of zero, then the
      // front material.
      empty.CEntity::Serialize(archive);
      archive << int32_t{0};
      archive.WriteObject(stray);
    });
    CMaterial* first = nullptr;
    const int cause = CauseOf(damaged, [&](CArchive& archive) {
      // Consumes the leading object, so that the manager then meets a reference to a material it
      // does not list.
      archive >> first;
      read.Serialize(archive);
    });
    EXPECT_EQ(cause, CArchiveException::genericException);
    ASSERT_NE(first, nullptr);
    // The archive created this object and no manager took it, so the test has to erase it.
    first->Erase();

    // Read fresh, an unlisted front material is dropped.
    const std::string fresh = Store([&](CArchive& archive) {
      CMaterialManager empty;
      empty.CEntity::Serialize(archive);
      archive << int32_t{0};
      archive.WriteObject(stray);
    });
    Load(fresh, [&](CArchive& archive) { read.Serialize(archive); });
    EXPECT_EQ(read.GetFrontMaterial(false), nullptr);
    EXPECT_EQ(read.Count(), 0);

    // Class version 3 carries one more material, dropped the same way.
    const std::string extra = Store([&](CArchive& archive) {
      CMaterialManager empty;
      empty.CEntity::Serialize(archive);
      archive << int32_t{0};
      // No front material this time; the stray follows as the additional one.
      archive.WriteObject(nullptr);
      archive.WriteObject(stray);
    });
    // Overrides the version of this one class and leaves the others at what 21000 implies.
    ScopedFormatVersions three(21000, {{"CMaterialManager", 3}});
    // The appended Z is read after the manager. It arrives intact only if the manager consumed
    // exactly its own record, the extra material included.
    Load(extra + "Z", [&](CArchive& archive) {
      read.Serialize(archive);
      uint8_t marker = 0;
      archive >> marker;
      EXPECT_EQ(marker, 'Z');
    });
    EXPECT_EQ(read.Count(), 0);
    stray->Erase();
  }
}

TEST(MaterialManagerTest, ValidityOfThePlacement) {
  TestModel m;
  CMaterialManager& manager = *m.root->GetMaterialManager();
  manager.AddMaterial(Named(u"A"));
  FaceTextureMapping placement;
  // The vector has length 2 instead of 1, which is what the check objects to.
  placement.SetProjection(mirova::geometry::CVector3d(0, 0, 2), true);
  manager.SetFrontPlacement(&placement);
  for (int mode : {0, 2}) {
    // The log is shared between tests, so it is cleared before each pass and once more at the end.
    ValidityLog::Clear();
    ValidityContext context;
    // Mode 0 returns 2 and logs the placement; mode 2 returns 0 and logs no such text.
    EXPECT_EQ(manager.CheckValidity(mode, &context), mode == 2 ? 0 : 2);
    EXPECT_EQ(ValidityLog::GetText().ToUtf8().find("The texture info for") != std::string::npos, mode == 0);
  }
  ValidityLog::Clear();
}

}  // namespace
