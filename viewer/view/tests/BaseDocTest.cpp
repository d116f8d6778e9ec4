/*
 * Checks how a document reacts to what happens to its model: activation, the end of operations,
 * erased elements, changed options and deleted contents. A test starts from the small model the
 * fixture builds, makes a change through the model, the undo manager or the document itself, and
 * then reads the selection, the tools, the normal tables, the notices or the count of view
 * updates. The active model and tool manager are global state, so tests that move them to another
 * document set them back before that document goes away.
 */
#include "viewer/view/base_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/thumbnail.h"
#include "model/core/active_model.h"
#include "model/core/selection_set.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/smooth_normal_table.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "viewer/view/tests/support/FakeDesignView.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/view/tests/support/RecordingStatusBar.h"
#include "viewer/view/tests/support/ScriptedTool.h"
#include "viewer/view/viewer_hooks.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::testing::FakeDesignView;
using mirova::testing::NoticeLog;
using mirova::testing::RecordingStatusBar;
using mirova::testing::ScriptedTool;
using mirova::testing::ToolLog;

// Replaces the view update with a count, so a test can tell how often the document asked for one
// without having any views.
class CountingDoc : public CBaseDoc {
 public:
  void UpdateViews() override { ++updates; }
  int updates = 0;
};

// Keeps the codes in the order they arrive, which shows both how many notices came and of which
// kind.
class SelectionCounter : public ISSListener {
 public:
  void OnSelectionChanged(CSelectionSet*, int code, CEntity*) override { codes.push_back(code); }
  std::vector<int> codes;
};

// A document whose model holds a definition placed once in the root, with
// an edge inside, and two definitions nobody places: one empty, one with an
// edge. Bounds are computed and the normal tables built.
class BaseDocTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }
  // Separate from SetUp because a table test calls it again for each case. The new document is
  // constructed before the assignment destroys the old one, and every raw pointer below is set
  // anew, so none is left pointing into the old model.
  void Build() {
    owned = std::make_unique<CountingDoc>();
    doc = owned.get();
    doc->OnModelActivated();
    // Covers the rest of Build, so that the first operation of a test does not start with the
    // fixture's own changes.
    UndoRecordingSuspender off;
    root = model().GetRootComponent();
    placed = Define(u"Placed");
    edge = Edge(placed);
    instance = new CComponentInstance;
    root->AddEntity(instance);
    placed->AddInstance(instance);
    empty = Define(u"Empty");
    // Ordinary components are kept by the purge; groups are not.
    unused = Define(u"Unused", DefinitionKind::kGroup);
    Edge(unused);
    placed->SetThumbnail(new CThumbnail(CCamera(), new CDib));
    // The bounds have to be valid at the start, or a test could not see an operation invalidate
    // them.
    root->GetFreshBounds();
    placed->GetFreshBounds();
    // The flags are set by hand; a cleared built flag later shows that an operation discarded the
    // table.
    root->GetExtraRecord()->built = true;
    placed->GetExtraRecord()->built = true;
    placed->GetExtraRecord()->rebuildAlways = true;
  }
  // Hooks installed by a test capture its local view and counters by reference, so they must not
  // stay for the next test.
  void TearDown() override { ViewerHooks::Reset(); }

  CVellomarModel& model() { return doc->GetModel(); }
  CUndoManager& undo() { return *model().GetUndoManager(); }
  CComponentDefinition* Define(const char16_t* name, int32_t kind = DefinitionKind::kComponent) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    root->GetDefinitionList()->Add(definition);
    return definition;
  }
  CEdge* Edge(CComponent* holder) {
    auto* line = new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)));
    holder->AddEntity(line);
    return line;
  }
  // Compares addresses only and never follows the given pointer, so it can also be asked about a
  // definition that has been erased.
  bool Listed(CComponentDefinition* definition) {
    for (CComponentDefinition* listed : root->GetDefinitionList()->GetDefinitions())
      if (listed == definition) return true;
    return false;
  }
  // An operation that changes the edge inside the placed definition.
  void TouchPlaced(int32_t code = 1) {
    // The operation is left open: the caller has to end it with a commit or an abort.
    undo().StartOperation(code, u"Touch");
    // Flipping the flag, rather than setting it, makes every call a real change, also when the
    // same edge is touched again.
    edge->SetHidden(!edge->IsHiddenFlagSet());
  }

  // Declared before the document, hence destroyed after it.
  RecordingStatusBar statusBar;
  std::unique_ptr<CountingDoc> owned;
  CountingDoc* doc = nullptr;
  CComponent* root = nullptr;
  CComponentDefinition* placed = nullptr;
  CComponentDefinition* empty = nullptr;
  CComponentDefinition* unused = nullptr;
  CComponentInstance* instance = nullptr;
  CEdge* edge = nullptr;
};

TEST_F(BaseDocTest, ActivationMakesTheModelToolsAndServicesCurrent) {
  NoticeLog notices{kModelSwitchedNotification, kToolNotification, kModelActivatedNotification};
  CountingDoc other;
  CToolManager* before = GetToolManager();
  ASSERT_EQ(before, &doc->GetToolManager());
  // Drops whatever the construction of the second document posted, so that the four notices
  // counted below come from the activation alone.
  notices.notices.clear();
  other.OnModelActivated();
  // The switch makes the other manager current at once (its own observer),
  // and activation says so once more.
  ASSERT_EQ(notices.notices.size(), 4u);
  EXPECT_EQ(notices.notices[0].name, kModelSwitchedNotification);
  // These are the notices at 1 and 2, between the model switch at 0 and the activation at 3.
  EXPECT_EQ(notices.ToolReasons(), (std::vector<int>{1, 1}));
  EXPECT_EQ(notices.notices[3].name, kModelActivatedNotification);
  EXPECT_EQ(notices.notices[3].payload, &other.GetModel());
  EXPECT_EQ(g_activeModel, &other.GetModel());
  EXPECT_EQ(GetToolManager(), &other.GetToolManager());
  EXPECT_EQ(ModelServicesRegistry::GetCurrent(), &other.GetModelServices());
  EXPECT_TRUE(other.GetModel().GetUndoManager()->HasListener(&other.GetToolManager()));
  EXPECT_TRUE(other.GetModel().GetUndoManager()->HasListener(&other));
  // The other document is destroyed when the test returns, so the fixture's document has to be
  // current again before that.
  doc->OnModelActivated();
}

TEST_F(BaseDocTest, OperationEndsFollowTheirFlags) {
  struct Case {
    const char* label;
    int32_t flags;
    bool abort;
    bool boundsInvalid;
    bool thumbnailDropped;
    bool definitionRenewed;
    bool emptyErased;
    bool unusedErased;
    int loadedNotices;
    int updates;
  };
  // The rows differ from the plain commit by what their flag adds or holds back. With 0x10 alone
  // the empty definition still goes and only the unplaced one with an edge stays; adding 0x08
  // keeps both. An abort invalidates the bounds without 0x01 and leaves the definitions alone.
  // 0x80 adds one notice to either ending: 1 becomes 2 for a commit, 0 becomes 1 for an abort.
  const Case cases[] = {
      {"plain commit", 0, false, false, false, true, true, true, 1, 0},
      {"0x01 bounds", 0x01, false, true, false, true, true, true, 1, 0},
      {"0x02 views", 0x02, false, false, false, true, true, true, 1, 1},
      {"0x04 keeps definitions", 0x04, false, false, false, false, true, true, 1, 0},
      {"0x08 no tidying", 0x08 | 0x10, false, false, false, true, false, false, 1, 0},
      {"0x10 no purge", 0x10, false, false, false, true, true, false, 1, 0},
      {"0x40 thumbnails", 0x40, false, false, true, true, true, true, 1, 0},
      {"0x80 posts twice", 0x80, false, false, false, true, true, true, 2, 0},
      {"abort invalidates", 0, true, true, false, false, false, false, 0, 0},
      {"abort with 0x80", 0x80, true, true, false, false, false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Build();
    // Taken as a copy before the operation, to be compared with the definition's identifier
    // afterwards.
    const mirova::utils::Guid guid = placed->GetGuid();
    // Created after Build, so notices from building the model are not counted.
    NoticeLog loaded{kLoadedComponentsChangedNotification};
    TouchPlaced();
    if (c.abort)
      undo().Abort(c.flags);
    else
      undo().CommitOperation(c.flags);
    EXPECT_EQ(!root->AreBoundsValid(), c.boundsInvalid);
    EXPECT_EQ(placed->GetThumbnail()->GetDib() == nullptr, c.thumbnailDropped);
    // A renewed definition shows it twice, by its modified mark and by a new identifier; the two
    // must agree in each row.
    EXPECT_EQ(placed->IsModified(), c.definitionRenewed);
    EXPECT_EQ(!(placed->GetGuid() == guid), c.definitionRenewed);
    EXPECT_EQ(!Listed(empty), c.emptyErased);
    EXPECT_EQ(!Listed(unused), c.unusedErased);
    // The definition with an instance in the root survives every combination of flags.
    EXPECT_TRUE(Listed(placed));
    EXPECT_EQ(loaded.Count(kLoadedComponentsChangedNotification), c.loadedNotices);
    EXPECT_EQ(doc->updates, c.updates);
    // The touched definition's normal table is rebuilt on next use.
    EXPECT_FALSE(placed->GetExtraRecord()->built);
    EXPECT_TRUE(placed->GetExtraRecord()->rebuildAlways);
  }
}

TEST_F(BaseDocTest, OperationsEightyNineAndNinetyThreeLeaveTheActiveNormalTableAlone) {
  struct Case {
    int32_t code;
    bool kept;
  };
  for (const Case& c : {Case{89, true}, Case{93, true}, Case{1, false}}) {
    SCOPED_TRACE(c.code);
    // The rounds share one fixture, so the root's record is put back to a known state before each
    // of them.
    root->GetExtraRecord()->built = true;
    root->GetExtraRecord()->rebuildAlways = false;
    // Two blank normals are enough to tell a table that was left alone, size 2, from one that was
    // emptied, size 0.
    root->GetExtraRecord()->normals.assign(2, {});
    TouchPlaced(c.code);
    // For an ordinary operation the flag is up only while it runs: it is set here and expected to
    // be down again after the commit.
    EXPECT_EQ(root->GetExtraRecord()->rebuildAlways, !c.kept) << "at the start";
    // These flags hold back renewing, erasing and purging definitions, so the next round meets the
    // same model.
    undo().CommitOperation(0x10 | 0x08 | 0x04);
    EXPECT_EQ(root->GetExtraRecord()->built, c.kept);
    EXPECT_EQ(root->GetExtraRecord()->normals.size(), c.kept ? 2u : 0u);
    EXPECT_FALSE(root->GetExtraRecord()->rebuildAlways);
  }
}

TEST_F(BaseDocTest, AnOperationThatTouchedNothingStillPostsAndReleasesTheSelection) {
  struct Case {
    const char* label;
    int32_t flags;
    int loadedNotices;
  };
  // Kept empty, a commit ends as kind 0; dropped, as kind 4.
  const Case cases[] = {{"kept empty", CUndoManager::kKeepEmpty, 1}, {"dropped", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SelectionCounter listener;
    model().GetSelectionSet()->AddListener(&listener);
    NoticeLog loaded{kLoadedComponentsChangedNotification};
    undo().StartOperation(1, u"Nothing");
    model().GetSelectionSet()->Add(edge);
    model().GetSelectionSet()->Add(instance);
    EXPECT_TRUE(listener.codes.empty()) << "held while the operation runs";
    // The operation changed the selection but no element, so the flag alone decides whether it
    // ends as a kept or a dropped one.
    undo().CommitOperation(c.flags);
    // Two additions arrive as a single notice, sent once the operation has ended.
    EXPECT_EQ(listener.codes, (std::vector<int>{3}));
    EXPECT_EQ(loaded.Count(kLoadedComponentsChangedNotification), c.loadedNotices);
    EXPECT_TRUE(root->AreBoundsValid());
    // The listener lives only for this round and must be taken off before it goes out of scope;
    // the selection is emptied so that the next round's additions are new ones.
    model().GetSelectionSet()->RemoveListener(&listener);
    model().GetSelectionSet()->Clear(true);
  }
}

TEST_F(BaseDocTest, AnAbortMarksTheSelectionAgain) {
  model().GetSelectionSet()->Add(edge);
  TouchPlaced();
  // Clears the mark behind the selection's back: the edge is still in the set, and the abort has
  // to bring the mark back from there.
  edge->SetSelectedBit(false);
  undo().Abort();
  EXPECT_TRUE(edge->IsSelected());
}

TEST_F(BaseDocTest, ErasedAndRemovedElementsLeaveTheSelection) {
  CSelectionSet* selection = model().GetSelectionSet();
  CEdge* loose = Edge(root);
  selection->Add(edge);
  selection->Add(loose);
  // Calls the handler directly, without erasing anything, so the edge can still be examined
  // afterwards.
  doc->OnEntityErased(edge);
  EXPECT_FALSE(selection->Contains(edge));
  EXPECT_FALSE(edge->IsSelected());
  // Removed from something that is no component: it stays.
  doc->OnEntityRemoved(loose, root->GetDefinitionList());
  EXPECT_TRUE(selection->Contains(loose));
  // The same call with a component as the former holder does take the edge out.
  doc->OnEntityRemoved(loose, root);
  EXPECT_FALSE(selection->Contains(loose));

  selection->Add(loose);
  // A change of the edited component empties the whole selection, and it is the only step of this
  // test that updates the views.
  doc->OnComponentEditChanged(&model(), instance, true);
  EXPECT_TRUE(selection->IsEmpty());
  EXPECT_FALSE(loose->IsSelected());
  EXPECT_EQ(doc->updates, 1);
}

TEST_F(BaseDocTest, ColorByLayerPopsOnlyTheColorByLayerTool) {
  ToolLog log;
  CRenderingOptions* options = model().GetRenderingOptions();
  CToolManager& tools = doc->GetToolManager();
  tools.PushTool(new ScriptedTool(log, "below"), 1, false);
  tools.PushTool(new ScriptedTool(log, "layer"), CBaseDoc::kColorByLayerToolId, false);
  // Switched off first, whatever the option started as, so that switching it on below is a real
  // change.
  options->SetDisplayColorByLayer(false);
  EXPECT_TRUE(tools.IsActiveTool(CBaseDoc::kColorByLayerToolId));
  options->SetDisplayColorByLayer(true);
  EXPECT_TRUE(tools.IsActiveTool(1));
  // Turning it off pops nothing; on again with another tool on top neither.
  tools.PushTool(new ScriptedTool(log, "layer2"), CBaseDoc::kColorByLayerToolId, false);
  options->SetDisplayColorByLayer(false);
  EXPECT_TRUE(tools.IsActiveTool(CBaseDoc::kColorByLayerToolId));
  tools.PushTool(new ScriptedTool(log, "other"), 5, false);
  options->SetDisplayColorByLayer(true);
  EXPECT_TRUE(tools.IsActiveTool(5));
  tools.Clear();
}

TEST_F(BaseDocTest, AnotherModelsSwitchLeavesTheCurrentManagerAlone) {
  CountingDoc other;
  // This model belongs to no document, so making it active leaves the tool manager where it was.
  CVellomarModel loose(true);
  ASSERT_EQ(GetToolManager(), &doc->GetToolManager());
  SetActiveModel(&loose);
  EXPECT_EQ(GetToolManager(), &doc->GetToolManager());
  // The other document's model becomes active: its manager follows.
  SetActiveModel(&other.GetModel());
  EXPECT_EQ(GetToolManager(), &other.GetToolManager());
  // Both local models are about to be destroyed, so the fixture's model is made active again
  // first.
  SetActiveModel(&model());
  EXPECT_EQ(GetToolManager(), &doc->GetToolManager());
}

TEST_F(BaseDocTest, MipmapChangesResetTheActiveViewAndRefreshEveryView) {
  FakeDesignView view;
  int refreshes = 0;
  // The third hook supplies the active view and the fourth refreshes all views; the first two stay
  // empty.
  ViewerHooks::Install({{}, {}, [&] { return static_cast<IDesignView*>(&view); }, [&] { ++refreshes; }});
  // Negating the current value guarantees a change from either starting state.
  model().SetMipmapping(!model().GetMipmapping());
  EXPECT_EQ(view.graphicsResets, 1);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(BaseDocTest, DeleteContentsEmptiesToolsSelectionAndModel) {
  ToolLog log;
  FakeDesignView view;
  // Only the active view is supplied here; the refresh hook stays empty.
  ViewerHooks::Install({{}, {}, [&] { return static_cast<IDesignView*>(&view); }, {}});
  NoticeLog notices{kToolNotification};
  doc->GetToolManager().PushTool(new ScriptedTool(log, "t"), 1, false);
  model().GetSelectionSet()->Add(edge);
  doc->DeleteContents();
  EXPECT_EQ(doc->GetToolManager().GetToolCount(), 0);
  // The log also holds the notice of the push above, so only the last reason is compared.
  EXPECT_EQ(notices.ToolReasons().back(), 2);
  EXPECT_TRUE(model().GetSelectionSet()->IsEmpty());
  EXPECT_EQ(view.graphicsResets, 1);
  // The root is asked for again instead of using the fixture's pointer, which the deletion might
  // have left behind.
  EXPECT_EQ(model().GetRootComponent()->Count(), 0);
  // The removed tool waits in the graveyard and logs as it goes: it must go
  // while its log still lives.
  doc->GetToolManager().EmptyGraveyard();
}

TEST_F(BaseDocTest, SectionTogglesFlipTheirSettingsAndUpdateTheViews) {
  CRenderingOptions* options = model().GetRenderingOptions();
  const int32_t sections = options->GetSectionDisplayMode();
  const bool filled = options->GetSectionCutFilled();
  doc->ToggleSectionPlanes();
  // The exclusive or flips one bit and keeps the others, so the second toggle below must leave the
  // first one's result in place.
  EXPECT_EQ(options->GetSectionDisplayMode(), sections ^ kSectionDisplayPlanes);
  doc->ToggleSectionCuts();
  EXPECT_EQ(options->GetSectionDisplayMode(), sections ^ kSectionDisplayPlanes ^ kSectionDisplayCuts);
  doc->ToggleSectionFill();
  EXPECT_EQ(options->GetSectionCutFilled(), !filled);
  // One update for each of the three toggles.
  EXPECT_EQ(doc->updates, 3);
}

}  // namespace
