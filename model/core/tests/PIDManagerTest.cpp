/*
 * Checks how persistent ids are handed out, put on entities, written as dotted paths, resolved
 * back to entities and repaired after a load. The manager holds the counter that the assigning
 * calls draw from, so the numbers expected in a test depend on the calls before them. PathModel
 * supplies nested definitions whose ids its constructor assigns, and ChangeRecorder collects the
 * change notices sent while it exists. The load tests spoil or note ids first, then let
 * ReconcileIds or FinishLoad put them right.
 */
#include "model/core/pid_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/serialization/tagged_archive_reader.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/core/active_model.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "testsupport/ThreadsScope.h"

namespace {

using mirova::testing::ThreadsScope;
using mirova::utils::mirova_ustring;
using testentities::IdEntity;
using testentities::ValueEntity;

constexpr uint64_t kMaxId = std::numeric_limits<uint64_t>::max();

// Registers itself for its lifetime; the destructor has to unregister so that the notification
// center keeps no pointer to a dead observer.
class ChangeRecorder : public mirova::IObserver {
 public:
  ChangeRecorder() { CNotificationCenter::GetInstance().AddObserver(kPersistentIdChangedNotification, this); }
  ~ChangeRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override { changes.push_back(*static_cast<PersistentIdChange*>(data)); }
  std::vector<PersistentIdChange> changes;
};

TEST(PIDManagerTest, IdsCountFromOneAndStopAtZeroForEverAtTheMaximum) {
  CPIDManager manager(nullptr);
  EXPECT_EQ(manager.TakeNextId(), 1u);
  EXPECT_EQ(manager.TakeNextId(), 2u);
  EXPECT_EQ(manager.TakeNextId(), 3u);
  // The counter starts at max - 1, which is handed out and moves it to max. The next two calls
  // give 0 and leave the counter where it is, so it does not wrap round to ids already used.
  manager.SetNextId(kMaxId - 1);
  EXPECT_EQ(manager.TakeNextId(), kMaxId - 1);
  EXPECT_EQ(manager.TakeNextId(), 0u);
  EXPECT_EQ(manager.TakeNextId(), 0u);
  EXPECT_EQ(manager.GetNextId(), kMaxId);

  // Requests add up: the three pass flags together read 7, and the pending next id stays 40
  // although 12 and 0 are asked for later. Reset drops both along with the counter.
  manager.RequestPass(CPIDManager::kFillIn, 40);
  manager.RequestPass(CPIDManager::kLineStyles, 12);
  manager.RequestPass(CPIDManager::kReassignAll, 0);
  EXPECT_EQ(manager.GetPendingPasses(), 7);
  EXPECT_EQ(manager.GetPendingNextId(), 40u);
  manager.Reset();
  EXPECT_EQ(manager.GetNextId(), 1u);
  EXPECT_EQ(manager.GetPendingPasses(), 0);
  EXPECT_EQ(manager.GetPendingNextId(), 0u);
}

TEST(PIDManagerTest, AssignOnlyFillsMissingIdsReassignAlwaysAnnounces) {
  CVellomarModel model(false);
  CPIDManager& manager = *model.GetPIDManager();
  manager.Reset();  // past the ids the model's own parts took
  ChangeRecorder recorder;
  IdEntity entity;
  ValueEntity noIds;

  // The entity takes 1 without a notice. The next calls fail because an id is already there, the
  // entity keeps none, or there is no entity.
  EXPECT_TRUE(manager.AssignPersistentId(&entity));
  EXPECT_EQ(entity.GetPersistentId(), 1u);
  EXPECT_FALSE(manager.AssignPersistentId(&entity));
  EXPECT_FALSE(manager.AssignPersistentId(&noIds));
  EXPECT_FALSE(manager.AssignPersistentId(nullptr));
  EXPECT_EQ(entity.GetPersistentId(), 1u);
  EXPECT_TRUE(recorder.changes.empty());

  // Reassigning replaces the id already there, 1 by 2, and its notice carries both numbers.
  // Forcing further down also replaces, 2 by 3, but sends no notice.
  EXPECT_TRUE(manager.ReassignPersistentId(&entity));
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].oldId, 1u);
  EXPECT_EQ(recorder.changes[0].newId, 2u);
  EXPECT_EQ(recorder.changes[0].model, &model);
  EXPECT_FALSE(manager.ReassignPersistentId(&noIds));

  manager.ForceAssignPersistentId(&entity);
  EXPECT_EQ(entity.GetPersistentId(), 3u);
  EXPECT_EQ(recorder.changes.size(), 1u);
  manager.ForceAssignPersistentId(&noIds);
  EXPECT_EQ(noIds.GetPersistentId(), 0u);

  // Through the entity: only with a model that has a manager.
  IdEntity owned(0, &model), free;
  // Getting 4 here also shows that the forced call on noIds used up no number, since the counter
  // stood at 4 after the entity took 3.
  owned.RegisterPersistentId();
  free.RegisterPersistentId();
  EXPECT_EQ(owned.GetPersistentId(), 4u);
  EXPECT_EQ(free.GetPersistentId(), 0u);
}

TEST(PIDManagerTest, IdTexts) {
  IdEntity entity;
  ValueEntity noIds;
  EXPECT_EQ(CPIDManager::GetIdText(&entity), mirova_ustring());
  entity.SetPersistentId(kMaxId);
  EXPECT_EQ(CPIDManager::GetIdText(&entity), mirova_ustring(u"18446744073709551615"));
  entity.SetPersistentId(1024);
  EXPECT_EQ(CPIDManager::GetIdText(&entity), mirova_ustring(u"1024"));
  EXPECT_EQ(CPIDManager::GetIdText(&noIds), mirova_ustring());
  EXPECT_EQ(CPIDManager::GetIdText(nullptr), mirova_ustring());
}

TEST(PIDManagerTest, IdPathValidity) {
  struct Case {
    const char16_t* text;
    bool valid;
  };
  // Steps must be ASCII digits with one dot between them, and no step may come twice: 12.3.12
  // fails on its second 12. Repeats are not judged by numeric value, as 007.7 passes while 7.7
  // does not.
  const Case cases[] = {
      {u"12", true},         {u"12.345", true},  {u"1.2.3", true},     {u"", false},
      {u".12", false},       {u"12.", false},    {u"12..3", false},    {u".", false},
      {u"12.a3", false},     {u"12.-3", false},  {u"12. 3", false},    {u"12.3.12", false},
      {u"7.7", false},       {u"007.7", true},   {u"\u0663", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.text).ToUtf8());
    EXPECT_EQ(CPIDManager::IsValidIdPath(c.text), c.valid);
  }
}

// The root holds an instance `outer` of `outerDef`, which holds an instance
// `inner` of `innerDef`, which holds an edge between two vertices; one
// definition no instance places holds a plain element.
struct PathModel {
  // An instance is given to its definition before it is added to the component that places it, and
  // ids are assigned last, when the whole structure can be walked.
  PathModel() : model(false), scope(&model) {
    UndoRecordingSuspender off;
    CComponent* root = model.GetRootComponent();
    for (CComponentDefinition* definition : {outerDef, innerDef, unplaced})
      root->GetDefinitionList()->Add(definition);
    outerDef->AddInstance(outer);
    innerDef->AddInstance(inner);
    root->AddEntity(outer);
    outerDef->AddEntity(inner);
    innerDef->AddEntity(edge);
    unplaced->AddEntity(loose);
    model.GetPIDManager()->AssignAllIds();
  }
  ~PathModel() {
    // The vertices were added to no container above, so the fixture erases them itself, while the
    // model still exists and is active.
    start->Erase();
    end->Erase();
  }
  std::string Id(const CEntity* entity) const { return CPIDManager::GetIdText(entity).ToUtf8(); }

  // Declaration order matters here: the scope comes after the model it points to, so it ends
  // first, and the parts below are created while the model is the active one.
  CVellomarModel model;
  ActiveModelScope scope;
  CComponentDefinition* outerDef = new CComponentDefinition;
  CComponentDefinition* innerDef = new CComponentDefinition;
  CComponentDefinition* unplaced = new CComponentDefinition;
  CComponentInstance* outer = new CComponentInstance;
  CComponentInstance* inner = new CComponentInstance;
  CVertex* start = new CVertex;
  CVertex* end = new CVertex;
  CEdge* edge = new CEdge(start, end);
  CDrawingElement* loose = new CDrawingElement;
};

TEST(PIDManagerTest, AssignAllIdsGoesFromUnplacedDefinitionsToTheRootAndThePartsInOrder) {
  // Must stand before the model, because PathModel's constructor assigns the ids and thereby sends
  // the notices counted below.
  ChangeRecorder recorder;
  PathModel m;
  // Expected order of rising ids. An instance gets its id before the definition it places, and
  // that definition's contents follow; the first line style and the first layer come last.
  const CEntity* order[] = {m.unplaced,
                            m.loose,
                            m.outer,
                            m.outerDef,
                            m.inner,
                            m.innerDef,
                            m.edge,
                            m.model.GetLineStyleManager()->GetAt(0),
                            m.model.GetRootComponent()->GetLayerManager()->GetAt(0)};
  for (size_t index = 1; index < std::size(order); ++index)
    EXPECT_LT(order[index - 1]->GetPersistentId(), order[index]->GetPersistentId()) << index;
  // Only the definitions that instances place are announced.
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_EQ(recorder.changes[0].newId, m.outerDef->GetPersistentId());
  EXPECT_EQ(recorder.changes[1].newId, m.innerDef->GetPersistentId());
}

TEST(PIDManagerTest, FindByIdPathWalksIntoDefinitionsAndThroughEdges) {
  PathModel m;
  m.model.GetPIDManager()->ForceAssignPersistentId(m.start);
  m.model.GetPIDManager()->ForceAssignPersistentId(m.end);
  const CPIDManager& manager = *m.model.GetPIDManager();
  const std::string outer = m.Id(m.outer), inner = m.Id(m.inner), edge = m.Id(m.edge), end = m.Id(m.end);

  CInstancePath path;
  EXPECT_EQ(manager.FindByIdPath(mirova_ustring((outer + "." + inner + "." + edge).c_str()), &path), 0);
  EXPECT_EQ(path.GetInstanceCount(), 2);
  EXPECT_EQ(path.GetLeaf(), m.edge);
  EXPECT_EQ(CPIDManager::GetIdPathText(&path).ToUtf8(), outer + "." + inner + "." + edge);
  mirova_ustring checked;
  EXPECT_EQ(CPIDManager::GetCheckedIdPathText(&path, checked), 0);
  EXPECT_EQ(checked.ToUtf8(), outer + "." + inner + "." + edge);

  // An edge is matched through its end vertex.
  CInstancePath throughEdge;
  EXPECT_EQ(manager.FindByIdPath(mirova_ustring((outer + "." + inner + "." + end).c_str()), &throughEdge), 0);
  EXPECT_EQ(throughEdge.GetLeaf(), m.end);

  // The expected count is that of the instances left in the path after the search. A malformed
  // text gives -4, a first step that matches nothing -3, and a later one -1 with the instances
  // found so far kept. The empty text gives -3, although IsValidIdPath refuses it.
  struct Case {
    std::string text;
    int32_t result;
    int instances;
  };
  const Case cases[] = {
      {"", -3, 0},
      {outer + ".." + inner, -4, 0},
      {outer + "." + outer, -4, 0},
      {"999999", -3, 0},
      {outer + ".999999", -1, 1},
      // The unplaced definition's element lies on no path from the root.
      {m.Id(m.loose), -3, 0},
  };
  for (const Case& c : cases) {
    CInstancePath partial;
    EXPECT_EQ(manager.FindByIdPath(mirova_ustring(c.text.c_str()), &partial), c.result) << c.text;
    EXPECT_EQ(partial.GetInstanceCount(), c.instances) << c.text;
  }
  CPIDManager orphan(nullptr);
  EXPECT_EQ(orphan.FindByIdPath(mirova_ustring(outer.c_str()), &path), -4);
}

TEST(PIDManagerTest, IdPathTexts) {
  PathModel m;
  CInstancePath one;
  one.PushInstance(m.outer);
  EXPECT_EQ(CPIDManager::GetIdPathText(&one).ToUtf8(), m.Id(m.outer));
  CInstancePath leafOnly;
  leafOnly.Push(m.loose);
  EXPECT_EQ(CPIDManager::GetIdPathText(&leafOnly).ToUtf8(), m.Id(m.loose));
  CInstancePath empty;
  EXPECT_EQ(CPIDManager::GetIdPathText(&empty), u"");
  EXPECT_EQ(CPIDManager::GetIdPathText(nullptr), u"");
  mirova_ustring text = u"unchanged";
  EXPECT_EQ(CPIDManager::GetCheckedIdPathText(&empty, text), -4);
  EXPECT_EQ(CPIDManager::GetCheckedIdPathText(nullptr, text), -4);
  // A path whose second instance is not inside the first is malformed.
  CInstancePath crooked;
  crooked.PushInstance(m.inner);
  crooked.PushInstance(m.outer);
  EXPECT_EQ(CPIDManager::GetCheckedIdPathText(&crooked, text), -4);
  // An instance without a definition is not placed; one without an id
  // gives no text.
  auto* bare = new CComponentInstance;
  CInstancePath nameless;
  nameless.PushInstance(bare);
  EXPECT_EQ(CPIDManager::GetCheckedIdPathText(&nameless, text), -4);
  auto* definition = new CComponentDefinition;
  // From here the instance has a definition and a place in the root. The path already points to it
  // and need not be rebuilt, so the result moves from -4 to -2 once the id is the one thing
  // lacking.
  m.model.GetRootComponent()->GetDefinitionList()->Add(definition);
  definition->AddInstance(bare);
  m.model.GetRootComponent()->AddEntity(bare);
  bare->SetPersistentId(0);  // adding gave it one
  EXPECT_EQ(CPIDManager::GetCheckedIdPathText(&nameless, text), -2);
  EXPECT_EQ(text, u"unchanged");
}

// A load where every part read its own id, but for one edit: only the ids a
// repeat, a missing id or a part of the model's own below the file's ids
// leave are moved; the rest keep theirs, and the next id lands above all.
// With seven threads the parts are looked at in shares, the repeat's two
// holders in different ones. The ids are noted one by one, or read through
// a reader's table as a model body's are, where the first twin may have
// been forgotten by the reader before the second took its id.
TEST(PIDManagerTest, ReconcilingMovesOnlyRepeatedMissingOrOutrankedIds) {
  enum class Edit { kNone, kRepeat, kRepeatAfterForget, kMissing, kOwnBelowRead, kOwnAboveRead, kOwnRepeatAboveRead };
  struct Case {
    const char* name;
    Edit edit;
    size_t changed;
  };
  const Case cases[] = {
      {"sound", Edit::kNone, 0},
      {"a repeated id read later", Edit::kRepeat, 1},
      {"a repeated id read again after it was forgotten", Edit::kRepeatAfterForget, 1},
      {"a part without an id", Edit::kMissing, 1},
      {"a part of the model's own below an id read", Edit::kOwnBelowRead, 1},
      {"a part of the model's own above every id read", Edit::kOwnAboveRead, 0},
      {"two parts of the model's own sharing an id above every id read", Edit::kOwnRepeatAboveRead, 1},
  };
  // Seven edits, two thread counts and two ways of noting make 28 runs, each on a fresh model
  // because the edits and the reconciling change ids.
  for (const Case& c : cases) for (const size_t threads : {1, 7}) for (const bool table : {false, true}) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(threads);
    SCOPED_TRACE(table ? "through a table" : "noted");
    const ThreadsScope scope(threads);
    PathModel m;
    CPIDManager& manager = *m.model.GetPIDManager();
    manager.ReconcileIds(nullptr);  // the vertices take theirs
    std::vector<CEntity*> carriers = manager.CollectIdCarriers();
    CEntity* highest = *std::max_element(carriers.begin(), carriers.end(), [](CEntity* a, CEntity* b) {
      return a->GetPersistentId() < b->GetPersistentId();
    });
    // Carriers listed here are not noted as read and so stand for parts the model made itself. The
    // outer instance has ids read above its own, so it has to move.
    std::vector<CEntity*> unread;
    if (c.edit == Edit::kOwnBelowRead) unread = {m.outer};
    if (c.edit == Edit::kOwnAboveRead) unread = {highest};
    // A vertex met through its edge and an element of a definition placed nowhere.
    if (c.edit == Edit::kOwnRepeatAboveRead) {
      unread = {m.end, m.loose};
      // With a highest id of 30 both parts get 35: higher than anything read, so only the clash
      // between the two forces a move.
      const uint64_t above = highest->GetPersistentId() + 5;
      for (CEntity* entity : unread) entity->SetPersistentId(above);
    }
    const bool repeat = c.edit == Edit::kRepeat || c.edit == Edit::kRepeatAfterForget;
    if (repeat) m.edge->SetPersistentId(m.outer->GetPersistentId());
    if (c.edit == Edit::kMissing) m.loose->SetPersistentId(0);
    std::vector<uint64_t> before;
    for (CEntity* entity : carriers) before.push_back(entity->GetPersistentId());

    ValidityLog::Clear();
    // Put back to the start so that the check against GetNextId below passes only if ReconcileIds
    // itself lifts the counter over the ids in use.
    manager.SetNextId(1);
    PersistentIdsRead read;
    {
      // The reader and its table live just for the noting and are gone before ReconcileIds runs.
      // The table holder is declared after the reader it refers to and therefore ends first.
      mirova::tagged_archive::TaggedArchiveReader reader(std::vector<uint8_t>(4096, 0));
      std::optional<PersistentIdsRead::TableKept> kept;
      if (table) kept.emplace(reader);
      for (CEntity* entity : carriers) {
        const uint64_t id = entity->GetPersistentId();
        if (id == 0 || std::find(unread.begin(), unread.end(), entity) != unread.end()) continue;
        if (!table) {
          PersistentIdsRead::Note(entity, id);
          continue;
        }
        // Worked out before the id is mapped. In the forgetting case the first twin maps the
        // shared id, is noted, and the id is forgotten; the second finds it forgotten and maps it
        // anew. In a plain repeat the second finds the id still mapped and is noted without a
        // mapping of its own.
        const bool first = !reader.IsMappedID(id) && !reader.IsForgottenID(id);
        if (!reader.IsMappedID(id)) reader.AddObjectID(id, entity);
        PersistentIdsRead::Note(entity, id, &reader);
        if (first && c.edit == Edit::kRepeatAfterForget && id == m.outer->GetPersistentId()) reader.ForgetObjectID(id);
      }
    }
    EXPECT_EQ(manager.ReconcileIds(&read), c.changed);
    size_t order = 0;
    EXPECT_FALSE(read.Find(carriers.front(), carriers.front()->GetPersistentId(), order)) << "the notes are spent";
    EXPECT_EQ(ValidityLog::GetText().ToUtf8().find("duplicated persistent id") != std::string::npos,
              repeat);
    ValidityLog::Clear();

    // A part that lacked an id was recorded with 0, so its new id counts as changed, not kept.
    size_t kept = 0;
    std::unordered_set<uint64_t> ids;
    for (size_t index = 0; index < carriers.size(); ++index) {
      const uint64_t id = carriers[index]->GetPersistentId();
      EXPECT_NE(id, 0u);
      EXPECT_LT(id, manager.GetNextId());
      EXPECT_TRUE(ids.insert(id).second) << id;
      if (id == before[index]) ++kept;
    }
    EXPECT_EQ(kept, carriers.size() - c.changed);
    // The one moved: the twin read later, the part without an id, the
    // outranked part, the later of the model's own twins.
    if (c.changed != 0) {
      const auto at = [&](CEntity* entity) { return std::find(carriers.begin(), carriers.end(), entity) - carriers.begin(); };
      // Stands for the outranked part and for a repeat where the outer instance comes later than
      // the edge among the carriers; the other cases replace it below.
      CEntity* moved = m.outer;
      if (c.edit == Edit::kMissing) moved = m.loose;
      if (repeat && at(m.edge) > at(m.outer)) moved = m.edge;
      if (c.edit == Edit::kOwnRepeatAboveRead) moved = at(m.end) > at(m.loose) ? static_cast<CEntity*>(m.end) : m.loose;
      EXPECT_NE(moved->GetPersistentId(), before[static_cast<size_t>(at(moved))]);
    }
  }
}

TEST(PIDManagerTest, FinishLoadRunsThePassesALoadAskedFor) {
  CVellomarModel model(false);
  ActiveModelScope scope(&model);
  CPIDManager& manager = *model.GetPIDManager();
  CEntity* firstStyle = model.GetLineStyleManager()->GetAt(0);
  CEntity* tag = model.GetRootComponent()->GetLayerManager()->GetAt(0);
  manager.FinishLoad();  // nothing asked
  const uint64_t styleId = firstStyle->GetPersistentId();

  tag->SetPersistentId(0);
  // The line styles are renumbered from 100, so twelve of them take 100 to 111 and filling in the
  // emptied tag continues at 112. The pending requests are cleared once they have run.
  manager.RequestPass(CPIDManager::kLineStyles | CPIDManager::kFillIn, 100);
  manager.FinishLoad();
  EXPECT_EQ(firstStyle->GetPersistentId(), 100u);
  EXPECT_EQ(tag->GetPersistentId(), 112u);  // after the twelve patterns
  EXPECT_EQ(manager.GetPendingPasses(), 0);
  EXPECT_EQ(manager.GetPendingNextId(), 0u);

  // A full reassignment runs alone.
  manager.RequestPass(CPIDManager::kReassignAll | CPIDManager::kLineStyles, 0);
  manager.FinishLoad();
  EXPECT_GT(firstStyle->GetPersistentId(), 112u);
  EXPECT_NE(firstStyle->GetPersistentId(), styleId);
  EXPECT_GT(tag->GetPersistentId(), firstStyle->GetPersistentId());
}

}  // namespace
