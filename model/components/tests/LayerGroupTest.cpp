/*
 * Checks CLayerGroup, the folder that holds tags (CLayer) and further folders, through its tree
 * shape, hiding, notices, text dump, snapshots, undo, stored form and repair. The tests build
 * their folders with Tree, change them, and compare getters or the text from DumpOf with what is
 * expected. FolderNotices listens on the shared notification center from its construction on, so a
 * test creates it only after the setup whose notices should not count. Tests that undo pass true
 * to Tree and wrap their changes in StartOperation and CommitOperation.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/notification_center.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/layer_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// "code:folder name" of each "Layer Group Changed" while it lives.
class FolderNotices : public mirova::IObserver {
 public:
  // The center is a singleton that outlives the test, so the destructor must unregister; otherwise
  // a later notice would reach a destroyed observer.
  FolderNotices() { CNotificationCenter::GetInstance().AddObserver(kLayerGroupChangedNotification, this); }
  ~FolderNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    const auto* payload = static_cast<LayerGroupChangedPayload*>(data);
    if (!trace.empty()) trace += ' ';
    // The name is read when the notice arrives, so a folder renamed by a swap shows up under its
    // new name.
    trace += std::to_string(payload->code) + ":" + static_cast<CLayerGroup*>(payload->entity)->GetName().ToUtf8();
  }
  // Hands over the text and empties it in one step, so each call covers only the notices since the
  // call before.
  std::string Take() { return std::exchange(trace, {}); }
  std::string trace;
};

// A model with tags A, B, C and the tree
//   Outer (A) > Middle (B) > Inner (C), and Side at the top level.
struct Tree {
  // Folders are attached from the top down: Outer is under the root before Middle goes into it,
  // and Middle is in place before Inner follows. Each tag then joins a folder that is already part
  // of the model.
  explicit Tree(bool withUndo = false) : m(withUndo) {
    a = m.Layers().CreateNamedLayer(u"A");
    b = m.Layers().CreateNamedLayer(u"B");
    c = m.Layers().CreateNamedLayer(u"C");
    CPIDManager* ids = m.model.GetPIDManager();
    m.Layers().AddFolderToRoot(outer, ids);
    m.Layers().AddFolderToRoot(side, ids);
    outer->MoveFolderInto(middle, ids);
    middle->MoveFolderInto(inner, ids);
    outer->AddLayer(a);
    middle->AddLayer(b);
    inner->AddLayer(c);
  }
  CLayerGroup* Root() const { return m.Layers().GetRootFolder(); }

  TestModel m;
  CLayer* a;
  CLayer* b;
  CLayer* c;
  // These initializers run after m is built and before the constructor body, so the folders exist
  // but hang nowhere until the body attaches them.
  CLayerGroup* outer = new CLayerGroup(u"Outer");
  CLayerGroup* middle = new CLayerGroup(u"Middle");
  CLayerGroup* inner = new CLayerGroup(u"Inner");
  CLayerGroup* side = new CLayerGroup(u"Side");
};

// Each level indents by two spaces, "+ " marks a folder, and a folder's own tags come before its
// subfolders. Comparing this text checks names, order and nesting at once.
std::string DumpOf(const CLayerGroup* folder) {
  std::ostringstream out;
  folder->Dump(out);
  return out.str();
}

TEST(LayerGroupTest, TreeShapeAndTags) {
  Tree t;
  EXPECT_TRUE(t.Root()->IsRootFolder());
  EXPECT_FALSE(t.Root()->TakesPersistentId());
  EXPECT_TRUE(t.outer->TakesPersistentId());
  EXPECT_EQ(t.inner->GetModel(), &t.m.model);
  EXPECT_EQ(t.inner->GetParent(), t.middle);
  // The general parent and the parent folder are asked for separately, and both must name Middle
  // after a move.
  EXPECT_EQ(t.inner->GetParentFolder(), t.middle);
  std::vector<CLayer*> collected;
  t.outer->CollectLayers(collected);
  // Collection descends through all levels: the tag of Outer first, then that of Middle, then that
  // of Inner.
  EXPECT_EQ(collected, (std::vector<CLayer*>{t.a, t.b, t.c}));

  // The default tag is never listed; a tag of another folder moves.
  EXPECT_FALSE(t.side->AddLayer(t.m.Layers().GetDefaultLayer()));
  EXPECT_FALSE(t.side->AddLayer(nullptr));
  // False means nothing changed, here because B is already in Middle. The next call returns true
  // because B leaves Middle for Side.
  EXPECT_FALSE(t.middle->AddLayer(t.b));
  EXPECT_TRUE(t.side->AddLayer(t.b));
  EXPECT_FALSE(t.middle->ContainsLayer(t.b));
  EXPECT_EQ(t.b->GetFolder(), t.side);
  EXPECT_TRUE(t.side->RemoveLayer(t.b));
  EXPECT_FALSE(t.side->RemoveLayer(t.b));
  EXPECT_EQ(t.b->GetFolder(), nullptr);
  // Middle has lost its only tag but still holds Inner, and a subfolder alone keeps a folder from
  // being empty.
  EXPECT_FALSE(t.middle->IsEmptyFolder());
  EXPECT_TRUE(t.side->IsEmptyFolder());

  // A folder cannot move into itself, its own child list or below itself.
  EXPECT_FALSE(t.outer->MoveFolderInto(t.outer, nullptr));
  EXPECT_FALSE(t.outer->MoveFolderInto(t.middle, nullptr));
  // Outer is two levels above Inner, so this move would close a cycle in the tree.
  EXPECT_FALSE(t.inner->MoveFolderInto(t.outer, nullptr));

  // An empty name is replaced by a default at construction, while SetName refuses it and keeps the
  // old name.
  EXPECT_EQ(CLayerGroup(u"").GetName().ToUtf8(), "Tag Folder");
  EXPECT_FALSE(t.side->SetName(u""));
  EXPECT_EQ(t.side->GetName().ToUtf8(), "Side");
}

TEST(LayerGroupTest, HiddenFolderHidesEverythingBelowIt) {
  Tree t;
  t.outer->SetHidden(true);
  // IsHidden takes the folders above into account, whereas GetHiddenFlag gives only the object's
  // own flag. C is hidden through Inner, Middle and Outer although its own flag stays false.
  EXPECT_TRUE(t.c->IsHidden());
  EXPECT_TRUE(t.b->IsHidden());
  EXPECT_FALSE(t.c->GetHiddenFlag());
  EXPECT_FALSE(t.inner->GetHiddenFlag());
  EXPECT_TRUE(t.inner->IsHidden());
  EXPECT_FALSE(t.side->IsHidden());
  EXPECT_FALSE(t.m.Layers().GetDefaultLayer()->IsHidden());

  // A scene acts on the folders whose test fails.
  struct Case {
    bool hidden, newSceneHidden, existing, forNew;
  };
  // For an existing scene the test is true when the folder is not hidden. For a new scene it is
  // true when both flags are equal: hidden and newSceneHidden both true give false for the
  // existing scene and true for the new one.
  for (const Case& c : {Case{false, false, true, true}, Case{true, false, false, false},
                        Case{false, true, true, false}, Case{true, true, false, true}}) {
    t.side->SetHidden(c.hidden);
    t.side->SetNewSceneHidden(c.newSceneHidden);
    EXPECT_EQ(t.side->SceneTest(false), c.existing);
    EXPECT_EQ(t.side->SceneTest(true), c.forNew);
  }
}

TEST(LayerGroupTest, NoticesLeaveOutTheRootFolder) {
  Tree t;
  FolderNotices notices;
  auto* loose = new CLayerGroup(u"Loose");
  t.side->MoveFolderInto(loose, nullptr);
  t.outer->MoveFolderInto(loose, nullptr);
  // Code 0 comes when a folder enters another, code 1 when it leaves one. The first move yields 0
  // alone, the second 1 and then 0.
  EXPECT_EQ(notices.Take(), "0:Loose 1:Loose 0:Loose");
  t.outer->Swap(t.side);
  t.outer->Swap(t.side);
  // Only the folder that Swap is called on reports. After the first swap Outer carries the name
  // Side, and the second gives it back its own.
  EXPECT_EQ(notices.Take(), "4:Side 4:Outer");
  // The folder the manager owns changes without a notice.
  CEntity* snapshot = t.Root()->Clone();
  // Swapping twice returns the root's own contents to it before the snapshot is deleted.
  t.Root()->Swap(snapshot);
  t.Root()->Swap(snapshot);
  delete snapshot;
  EXPECT_EQ(notices.Take(), "");
}

TEST(LayerGroupTest, DumpOfATwoLevelTree) {
  Tree t;
  t.side->AddLayer(t.m.Layers().CreateNamedLayer(u"D"));
  EXPECT_EQ(DumpOf(t.outer), "+ Outer\n  A\n  + Middle\n    B\n    + Inner\n      C\n");
  std::ostringstream manager;
  t.m.Layers().DumpLayers(manager);
  // The root prints no line of its own, so Outer and Side start at the margin. The default tag is
  // in no folder and appears under its display name.
  EXPECT_EQ(manager.str(),
            "\n------------\nLayer groups\n------------\n+ Outer\n  A\n  + Middle\n    B\n    + Inner\n      C\n"
            "+ Side\n  D\n\n-----------------\nUngrouped layers\n-----------------\nUntagged\n");
}

TEST(LayerGroupTest, CloneSwapAndErase) {
  Tree t(true);
  auto* snapshot = static_cast<CLayerGroup*>(t.outer->Clone());
  // A snapshot takes over the tags and the parent folder but not the subfolders.
  EXPECT_EQ(snapshot->GetFolderCount(), 0);
  EXPECT_EQ(snapshot->GetLayers(), (std::vector<CLayer*>{t.a}));
  EXPECT_EQ(snapshot->GetParentFolder(), t.Root());
  snapshot->SetName(u"Renamed");
  t.outer->Swap(snapshot);
  EXPECT_EQ(t.outer->GetName().ToUtf8(), "Renamed");
  // Swap exchanges the name but leaves Middle where it is, so code that restores folders through
  // Swap cannot rely on it to restore subfolders.
  EXPECT_EQ(t.outer->GetFolderCount(), 1);
  EXPECT_EQ(snapshot->GetFolderCount(), 0);
  t.outer->Swap(snapshot);
  delete snapshot;

  CUndoManager* undo = t.m.model.GetUndoManager();
  undo->StartOperation(1, u"Erase");
  // Erasing goes down through the subfolders but spares the tags, which only lose their folder and
  // stay with the manager.
  t.outer->Erase();
  EXPECT_TRUE(t.outer->IsErased());
  EXPECT_TRUE(t.middle->IsErased());
  EXPECT_TRUE(t.inner->IsErased());
  EXPECT_EQ(t.Root()->GetFolderCount(), 1);
  for (CLayer* layer : {t.a, t.b, t.c}) {
    EXPECT_FALSE(layer->IsErased());
    EXPECT_EQ(layer->GetFolder(), nullptr);
    EXPECT_TRUE(t.m.Layers().Contains(layer));
  }
  undo->CommitOperation();
  undo->Undo();
  EXPECT_FALSE(t.middle->IsErased());
  EXPECT_EQ(DumpOf(t.outer), "+ Outer\n  A\n  + Middle\n    B\n    + Inner\n      C\n");
  EXPECT_EQ(t.outer->GetParentFolder(), t.Root());
  // The dump proves that the folders list their tags again; this checks the link from the tag back
  // to its folder.
  EXPECT_EQ(t.c->GetFolder(), t.inner);
}

TEST(LayerGroupTest, MoveUndoneRestoresTheTree) {
  Tree t(true);
  CUndoManager* undo = t.m.model.GetUndoManager();
  const std::string before = DumpOf(t.Root());
  undo->StartOperation(1, u"Move");
  EXPECT_TRUE(t.side->MoveFolderInto(t.middle, t.m.model.GetPIDManager()));
  undo->CommitOperation();
  EXPECT_EQ(DumpOf(t.side), "+ Side\n  + Middle\n    B\n    + Inner\n      C\n");
  EXPECT_EQ(t.outer->GetFolderCount(), 0);
  EXPECT_FALSE(t.b->IsHidden());
  // Hiding the new ancestor shows that C now follows Side and no longer Outer. The flag is reset
  // before the undo.
  t.side->SetHidden(true);
  EXPECT_TRUE(t.c->IsHidden());
  t.side->SetHidden(false);
  undo->Undo();
  EXPECT_EQ(DumpOf(t.Root()), before);
  EXPECT_EQ(t.middle->GetParentFolder(), t.outer);
  EXPECT_EQ(t.middle->GetParent(), t.outer);
  undo->Redo();
  EXPECT_EQ(t.middle->GetParentFolder(), t.side);
}

TEST(LayerGroupTest, StoredFormByGeneration) {
  // The new-scene flag survives only at 21000, while the hidden flag of Middle comes back at both
  // generations.
  for (int32_t generation : {20000, 21000}) {
    SCOPED_TRACE(generation);
    Tree t;
    t.outer->SetNewSceneHidden(true);
    t.middle->SetHidden(true);
    std::string bytes;
    {
      // This scope sets the generation for writing and ends before the scope for reading begins.
      ScopedGeneration scope(generation);
      bytes = Store([&](CArchive& archive) { archive.WriteObject(t.outer); });
    }
    ScopedFormatVersions versions(generation);
    CLayerGroup* read = nullptr;
    Load(bytes, [&](CArchive& archive) { archive >> read; });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(DumpOf(read), "+ Outer\n  A\n  + Middle\n    B\n    + Inner\n      C\n");
    EXPECT_EQ(read->GetNewSceneHidden(), generation == 21000);
    EXPECT_TRUE(read->GetFolder(0)->GetHiddenFlag());
    EXPECT_EQ(read->GetFolder(0)->GetParentFolder(), read);
    std::vector<CLayer*> tags;
    read->CollectLayers(tags);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[2]->GetFolder(), read->GetFolder(0)->GetFolder(0));
    // Erasing the folder lets its tags go without erasing them, so they are collected beforehand
    // and erased one by one.
    read->Erase();
    for (CLayer* tag : tags) tag->Erase();
  }
}

TEST(LayerGroupTest, CraftedRecords) {
  ScopedGeneration generation(21000);
  // Null references are skipped; the same folder listed twice is kept once.
  CLayerGroup child(u"Child");
  // Writes a folder record by hand: the entity base, the name, a count of 3 with three folder
  // references, a count of 1 with one tag reference, then the hidden and new-scene flags.
  const std::string listed = Store([&](CArchive& archive) {
    CEntity base;
    base.Serialize(archive);
    archive << mirova_ustring(u"Top") << int32_t{3};
    archive.WriteObject(nullptr);
    archive.WriteObject(&child);
    archive.WriteObject(&child);
    archive << int32_t{1};
    archive.WriteObject(nullptr);
    archive << uint8_t{1} << uint8_t{1};
  });
  {
    ScopedFormatVersions versions(21000);
    auto* read = new CLayerGroup;
    // Serialize is called directly because the record was written without the object header that
    // WriteObject adds.
    Load(listed, [&](CArchive& archive) { read->Serialize(archive); });
    // Of the three references one is null and two name the same child, which leaves 1.
    EXPECT_EQ(read->GetFolderCount(), 1);
    EXPECT_EQ(read->GetLayerCount(), 0);
    EXPECT_TRUE(read->GetHiddenFlag());
    EXPECT_TRUE(read->GetNewSceneHidden());
    read->Erase();
  }
  // The bytes are the same as above and only the class version differs, so the exception comes
  // from the version check.
  for (int version : {0, 4}) {
    ScopedFormatVersions versions(21000, {{"CLayerGroup", version}});
    auto* read = new CLayerGroup;
    EXPECT_EQ(CauseOf(listed, [&](CArchive& archive) { read->Serialize(archive); }),
              CArchiveException::genericException);
    read->Erase();
  }
}

TEST(LayerGroupTest, ChecksAndRepairs) {
  Tree t;
  // The log is shared by the whole process, so text from earlier checks must go first.
  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(t.Root()->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kValid);
  }
  EXPECT_FALSE(ValidityLog::HasText());

  // A tag nobody owns listed in a folder.
  auto* parentless = new CLayer;
  parentless->SetName(u"Lost");
  t.inner->AddLayer(parentless);
  {
    ValidityContext context;
    // Report mode finds the stray tag but leaves it in the folder, as the ContainsLayer check
    // below confirms.
    EXPECT_EQ(t.Root()->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  }
  EXPECT_EQ(ValidityLog::GetText().ToUtf8(), "Invalid tag Lost in tag folder Inner");
  EXPECT_TRUE(t.inner->ContainsLayer(parentless));
  ValidityLog::Clear();
  {
    ValidityContext context;
    // Repair takes the stray tag out of Inner, keeps C, and returns valid because nothing wrong
    // remains.
    EXPECT_EQ(t.Root()->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  }
  EXPECT_EQ(ValidityLog::GetText().ToUtf8(), "Invalid tag Lost in tag folder Inner - fixed\n");
  EXPECT_EQ(t.inner->GetLayers(), (std::vector<CLayer*>{t.c}));

  // A folder without a parent folder below the root is corrupt.
  auto* loose = new CLayerGroup(u"Loose");
  ValidityLog::Clear();
  {
    ValidityContext context;
    // Even repair mode answers fatal here: a missing parent folder is not something the check
    // mends.
    EXPECT_EQ(loose->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kFatal);
  }
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("Invalid parent tag folder reference in CLayerGroup ("),
            std::string::npos);
  loose->Erase();
}

}  // namespace
