/*
 * Tests the pieces a validity run is made of: the text log, the context that remembers results and
 * id holders, the replaceable user interface, and the check an entity makes of itself. That check
 * answers from the context if a result is stored there; otherwise it tests the entity's ids,
 * writes messages to the log and returns a number that is higher for worse findings. Mode 0
 * reports, 1 repairs and 2 is the check after loading. The log and the interface pointer are
 * global, so the fixture resets both after a test.
 */
#include "model/core/validity_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/entity.h"
#include "model/core/pid_manager.h"
#include "model/core/tests/TestEntities.h"

namespace {

using mirova::utils::mirova_ustring;
using testentities::IdEntity;
using testentities::NotificationTrace;

std::string LogText() { return ValidityLog::GetText().ToUtf8(); }

std::string Name(const CEntity& entity) { return entity.GetDisplayName().ToUtf8(); }

// Builds the expected message at run time because the address is not known before. The fixed text
// has 58 characters; with 16 hex digits and two ints of up to 11 characters it comes to at most
// 96, so the buffer does not cut it off.
std::string AddressLine(const CEntity& entity, int runtimeId, int erased) {
  char line[160];
  std::snprintf(line, sizeof line, "The entity at address %llx has an invalid id (%d)  destroyed (%d)\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&entity)), runtimeId, erased);
  return line;
}

class ValidityTest : public ::testing::Test {
 protected:
  void SetUp() override { ValidityLog::Clear(); }
  void TearDown() override {
    ValidityLog::Clear();
    // A test may have installed an interface from its own stack, which is gone by now, so the one
    // found at the start has to be put back.
    CheckValidity::SetUI(defaultUI);
  }
  // Read while the fixture is constructed, before a test body can replace it.
  CheckValidity::UI* defaultUI = CheckValidity::GetUI();
};

// Filling the buffer exactly already counts as reaching the capacity. With an initial capacity of
// 100, 99 characters leave it unchanged and the 100th raises it to at least 10100.
TEST_F(ValidityTest, LogCapacityGrowsByTenThousandBeforeAnAppendReachesIt) {
  const size_t initial = ValidityLog::GetText().capacity();
  ValidityLog::AppendText(mirova_ustring(initial - 1, u'a'));
  EXPECT_EQ(ValidityLog::GetText().capacity(), initial);  // one place left: not reached
  ValidityLog::AppendText(u"b");
  const size_t raised = ValidityLog::GetText().capacity();
  EXPECT_GE(raised, initial + 10000);
  // A short append within the new room must not grow the buffer again. Its text starts at index
  // initial, because initial - 1 characters and the single b precede it.
  ValidityLog::Append(u"%s=%d\n", mirova_ustring(u"n"), 7);
  EXPECT_EQ(ValidityLog::GetText().substr(initial), mirova_ustring(u"n=7\n"));
  EXPECT_EQ(ValidityLog::GetText().capacity(), raised);
  ValidityLog::Clear();
  EXPECT_FALSE(ValidityLog::HasText());
}

TEST_F(ValidityTest, ContextRemembersResultsAndTheFirstHolderOfEachId) {
  ValidityContext context;
  IdEntity first, second;
  first.SetPersistentId(5);
  second.SetPersistentId(5);
  EXPECT_TRUE(ValidityNumbering::RegisterPersistentId(&context, &first));
  // Registering the same entity again is no conflict. Only another entity with that id is refused,
  // and the first holder stays on record.
  EXPECT_TRUE(ValidityNumbering::RegisterPersistentId(&context, &first));
  EXPECT_FALSE(ValidityNumbering::RegisterPersistentId(&context, &second));
  EXPECT_EQ(context.idOwners.at(5), &first);

  int result = -1;
  EXPECT_FALSE(ValidityNumbering::Lookup(&context, &first, result));
  EXPECT_EQ(ValidityNumbering::Report(&first, 1, &context), 1);
  ValidityNumbering::SetResult(&context, &first, 2);
  ASSERT_TRUE(ValidityNumbering::Lookup(&context, &first, result));
  EXPECT_EQ(result, 2);
  // Without a context there is nowhere to store the result, but it is still passed through to the
  // caller.
  EXPECT_EQ(ValidityNumbering::Report(&second, 3, nullptr), 3);
  ValidityNumbering::Clear(&context);
  EXPECT_TRUE(context.results.empty() && context.idOwners.empty());

  // The higher result wins, whichever side it is on.
  EXPECT_EQ(CombineValidityResults(1, 3), 3);
  EXPECT_EQ(CombineValidityResults(2, 0), 2);
}

// Runtime ids start again with each model, so two live entities may share
// one: each keeps its own result whether it sits in the run's slot for that
// id or beside it, through erasing and storing again; entities numbered
// after the run's room was made are kept too.
TEST_F(ValidityTest, ResultsOfEntitiesSharingARuntimeIdStayApart) {
  // Resetting before each of the two constructions gives both entities the same number; the
  // assertion below secures that premise.
  ResetEntityNumbering();
  IdEntity first;
  ResetEntityNumbering();
  IdEntity second;
  ASSERT_EQ(first.GetRuntimeId(), second.GetRuntimeId());
  ValidityContext context;
  context.results.reserve(4);
  IdEntity later;
  // second is stored first, so first arrives when their common id is already taken.
  for (const auto& [entity, stored] : {std::pair<CEntity*, int>{&second, 3}, {&first, 1}, {&later, 2}})
    context.results.set(entity, stored);
  EXPECT_EQ(context.results.size(), 3u);
  int result = -1;
  ASSERT_TRUE(ValidityNumbering::Lookup(&context, &first, result));
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(ValidityNumbering::Lookup(&context, &second, result));
  EXPECT_EQ(result, 3);
  ASSERT_TRUE(ValidityNumbering::Lookup(&context, &later, result));
  EXPECT_EQ(result, 2);

  for (CEntity* gone : {static_cast<CEntity*>(&second), static_cast<CEntity*>(&first)}) {
    // The repeated erase must find nothing; in the first round it would otherwise take away the
    // entry of the other entity with the same id.
    EXPECT_EQ(context.results.erase(gone), 1u);
    EXPECT_EQ(context.results.erase(gone), 0u);
    EXPECT_EQ(context.results.count(gone), 0u);
  }
  EXPECT_EQ(context.results.count(&later), 1u);
  EXPECT_EQ(context.results.size(), 1u);
  // A stored 0 is a real entry and differs from having none. second shares the id and must still
  // be unknown afterwards.
  ValidityNumbering::SetResult(&context, &first, 0);
  ASSERT_TRUE(ValidityNumbering::Lookup(&context, &first, result));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ValidityNumbering::Lookup(&context, &second, result));
  ValidityNumbering::Clear(&context);
  EXPECT_TRUE(context.results.empty());
  EXPECT_FALSE(ValidityNumbering::Lookup(&context, &first, result));
}

// A slot holds results 0 to 3 beside its owner's address; any other value
// goes beside the slot and comes back into it, and each reads back as
// stored through changes, erasing and storing again.
TEST_F(ValidityTest, ResultsOutsideTheSlotsRangeReadBackAsStored) {
  ResetEntityNumbering();
  IdEntity owner;
  ValidityContext context;
  context.results.reserve(2);
  // The values cross the slot's range in both directions: 2 fits, 7 and -1 go beside it, 3 and 0
  // come back, and 42 leaves again.
  const int sequence[] = {2, 7, -1, 3, 0, 42};
  for (const int stored : sequence) {
    ValidityNumbering::SetResult(&context, &owner, stored);
    // This value is not in the sequence, so a lookup that wrote nothing would be noticed; -1 would
    // hide that for the third entry.
    int result = -5;
    ASSERT_TRUE(ValidityNumbering::Lookup(&context, &owner, result)) << stored;
    EXPECT_EQ(result, stored);
    // Moving between the slot and the place beside it must not leave the old entry behind.
    EXPECT_EQ(context.results.size(), 1u) << stored;
  }
  // The last value, 42, is held beside the slot, so the erase has to reach there too.
  EXPECT_EQ(context.results.erase(&owner), 1u);
  EXPECT_EQ(context.results.count(&owner), 0u);
  EXPECT_TRUE(context.results.empty());
  ValidityNumbering::SetResult(&context, &owner, 9);
  EXPECT_EQ(context.results.at(&owner), 9);
  ValidityNumbering::SetResult(&context, &owner, 1);
  EXPECT_EQ(context.results.at(&owner), 1);
  EXPECT_EQ(context.results.size(), 1u);
}

// Keeps title and text joined by a bar, and leaves Ask to the base class.
class RecordingUI : public CheckValidity::UI {
 public:
  void ShowResults(const mirova_ustring& title, const mirova_ustring& text) override {
    shown.push_back(title.ToUtf8() + "|" + text.ToUtf8());
  }
  std::vector<std::string> shown;
};

TEST_F(ValidityTest, UserInterfaceHookDefaultsAndResults) {
  const CheckValidity::Settings settings;
  EXPECT_TRUE(settings.enabled && settings.repair && settings.endOnFatal);
  EXPECT_FALSE(settings.notifyAfterFix || settings.checkAfterEachOperation);
  // Answers of the interface in place by default. For kind 2, the question about a fatal result, a
  // run takes 1 as acceptance and 2 as refusal.
  EXPECT_EQ(CheckValidity::Ask(1, true), 2);
  EXPECT_EQ(CheckValidity::Ask(2, false), 1);
  EXPECT_EQ(CheckValidity::Ask(3, false), 2);

  RecordingUI ui;
  CheckValidity::SetUI(&ui);
  CheckValidity::ShowResults(u"Loaded.");
  ValidityLog::AppendText(u"Entity X is missing a persistent id - fixed\n");
  CheckValidity::ShowResults(u"Loaded.");
  ASSERT_EQ(ui.shown.size(), 2u);
  // The log decides what follows the given text: a fixed sentence when it is empty, its own
  // content otherwise.
  EXPECT_EQ(ui.shown[0], "Validity Check|Loaded.\nNo problems found.\n");
  EXPECT_EQ(ui.shown[1], "Validity Check|Loaded.\nEntity X is missing a persistent id - fixed\n");
  EXPECT_TRUE(ValidityLog::HasText());  // showing keeps the log

  // The replaced interface is handed back. With none installed Ask still has an answer, and
  // ShowResults reaches nobody.
  EXPECT_EQ(CheckValidity::SetUI(nullptr), &ui);
  EXPECT_EQ(CheckValidity::Ask(2, true), 2);
  CheckValidity::ShowResults(u"Loaded.");
  EXPECT_EQ(ui.shown.size(), 2u);
}

// One entity checked alone, or after a first holder of its id when `other`
// is set. Messages are compared byte for byte.
TEST_F(ValidityTest, EntityCheckReportsAndRepairsByMode) {
  // The expected log is a function because name and address are known only once the entity exists.
  // newId says that the check must give out a fresh persistent id.
  struct Case {
    const char* name;
    int mode;
    uint64_t id;
    bool unnumbered;
    bool erased;
    bool duplicate;
    int result;
    std::function<std::string(const CEntity&)> log;
    bool newId;
  };
  const auto missing = [](const CEntity& e) { return "Entity " + Name(e) + " is missing a persistent id"; };
  const auto outOfRange = [](const CEntity& e) { return "Entity " + Name(e) + " has an out of range persistent id"; };
  const auto duplicated = [](const CEntity& e) { return "Entity " + Name(e) + " has a duplicated persistent id"; };
  // The next id is 10, so 3 and 4 are in range while 10 and 11 are not. A bad runtime id gives 2
  // even in repair mode, since it is not fixed, and passes in the check after loading.
  const Case cases[] = {
      {"valid", 0, 3, false, false, false, 0, [](const CEntity&) { return std::string(); }, false},
      {"missing, report", 0, 0, false, false, false, 1, missing, false},
      {"missing, repair", 1, 0, false, false, false, 0, [&](const CEntity& e) { return missing(e) + " - fixed\n"; }, true},
      {"missing, after load", 2, 0, false, false, false, 1, missing, false},
      {"out of range, report", 0, 10, false, false, false, 1, outOfRange, false},
      {"out of range, repair", 1, 11, false, false, false, 0,
       [&](const CEntity& e) { return outOfRange(e) + " - fixed\n"; }, true},
      {"duplicated, report", 0, 4, false, false, true, 1, duplicated, false},
      {"duplicated, repair", 1, 4, false, false, true, 0,
       [&](const CEntity& e) { return duplicated(e) + " - fixed\n"; }, true},
      {"no runtime id, report", 0, 3, true, false, false, 2,
       [](const CEntity& e) { return AddressLine(e, 0, 0); }, false},
      {"no runtime id, repair", 1, 3, true, false, false, 2,
       [](const CEntity& e) { return AddressLine(e, 0, 0); }, false},
      {"no runtime id, after load", 2, 3, true, false, false, 0, [](const CEntity&) { return std::string(); }, false},
      {"erased", 0, 3, false, true, false, 2,
       [](const CEntity& e) { return AddressLine(e, e.GetRuntimeId(), 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValidityLog::Clear();
    CPIDManager manager(nullptr);
    manager.SetNextId(10);
    ValidityContext context{&manager, {}, {}};
    IdEntity holder;
    // holder has the same id in all cases, but it counts as a rival only once its own check has
    // registered it in the context.
    holder.SetPersistentId(c.id);
    if (c.duplicate) {
      EXPECT_EQ(holder.CheckValidity(c.mode, &context), 0);
    }
    std::unique_ptr<IdEntity> entity;
    {
      // With true the entity is built without a number and keeps runtime id 0.
      EntityNumberingGuard guard(c.unnumbered);
      entity = std::make_unique<IdEntity>();
    }
    entity->SetPersistentId(c.id);
    if (c.erased) entity->MarkErased();
    // Listening starts after the ids are set, so the trace holds only a change made by the check.
    NotificationTrace changes{{kPersistentIdChangedNotification}};

    EXPECT_EQ(entity->CheckValidity(c.mode, &context), c.result);
    EXPECT_EQ(LogText(), c.log(*entity));
    EXPECT_EQ(changes.Take(), c.newId ? "PersistentIdChanged" : "");
    // A repair takes the manager's next id, so the duplicated 4, for example, becomes 10.
    EXPECT_EQ(entity->GetPersistentId(), c.newId ? 10u : c.id);
    int stored = -1;
    // Only results other than 0 are stored; an entity that passed or was repaired has no entry.
    EXPECT_EQ(ValidityNumbering::Lookup(&context, entity.get(), stored), c.result != 0);
    if (c.newId) {
      // The new id is registered as well, so the context would recognize another entity that
      // carries it.
      EXPECT_EQ(context.idOwners.at(10), entity.get());
    }
  }
}

TEST_F(ValidityTest, AStoredResultIsAnsweredWithoutCheckingAgain) {
  ValidityContext context;
  IdEntity entity;  // no id: a fresh check would log
  ValidityNumbering::SetResult(&context, &entity, 2);
  // A fresh check would return 1 for the missing id, so the 2 can only come from the context.
  EXPECT_EQ(entity.CheckValidity(0, &context), 2);
  EXPECT_FALSE(ValidityLog::HasText());
  EXPECT_EQ(entity.CheckValidity(0, nullptr), 0);  // ids are only checked within a run
}

}  // namespace
