/*
 * Checks the record of who worked on a model: a dictionary on the root component with parallel
 * arrays of user ids and nicknames, and similar dictionaries on component definitions.
 * ContributorModel supplies a model, makes it the active one and exposes its manager, while
 * EventTrace collects the notifications the manager posts. The tests add users or report finished
 * operations, then look at the result through the manager's queries, the raw dictionary and the
 * recorded events. Some plant dictionaries by hand to show how uneven or non-text arrays are
 * handled.
 */
#include "model/core/contributor_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/serialization/version_info.h"
#include "common/utils/notification_center.h"
#include "common/utils/typed_value.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/db_listener.h"
#include "model/core/vellomar_model.h"

namespace {

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// The events posted while it lives, as digits.
struct EventTrace : mirova::IObserver {
  EventTrace() { CNotificationCenter::GetInstance().AddObserver(kContributorNotification, this); }
  // The notification centre is a single shared instance that outlives the trace, so the observer
  // has to be taken out here; a later post would otherwise reach a destroyed object.
  ~EventTrace() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // Event numbers are appended without a separator, so an add followed by the removal of the last
  // modifier reads "03".
  void OnNotification(const char*, void* data) override {
    events += std::to_string(static_cast<ContributorNotificationPayload*>(data)->event);
  }
  // Hands over the digits and leaves the string empty, so the next check sees just what was posted
  // since this call.
  std::string Take() { return std::exchange(events, {}); }
  std::string events;
};

// The comma goes in front of a name once there is text before it, giving "Bob,Ann" and an empty
// string for an empty list.
std::string Join(const std::vector<mirova_ustring>& names) {
  std::string text;
  for (const mirova_ustring& name : names) text += (text.empty() ? "" : ",") + name.ToUtf8();
  return text;
}

// Wraps the values into one array value; despite the name, the elements may be numbers, which the
// test of file-made arrays relies on.
CTypedValue Strings(std::vector<CTypedValue> values) { return CTypedValue(values); }

struct ContributorModel {
  ContributorModel() : model(false), scope(&model), manager(*model.GetContributorManager()) {}
  std::string ModelNicknames() const {
    std::vector<mirova_ustring> names;
    manager.GetModelNicknames(&names);
    return Join(names);
  }
  std::string AllNicknames() const {
    std::vector<mirova_ustring> names;
    manager.GetAllNicknames(&names);
    return Join(names);
  }
  // Kind 1 makes a group, which the queries over definitions pass by. The definition joins the
  // root's list in call order, and the definition walk later follows that order.
  CComponentDefinition* Definition(const char16_t* name, int32_t kind = 0) {
    auto* definition = new CComponentDefinition;
    definition->SetName(name);
    definition->SetKind(kind);
    model.GetRootComponent()->GetDefinitionList()->Add(definition);
    return definition;
  }

  // Members are built in declaration order, and the scope and the manager reference both need a
  // finished model, so it has to come first. Destruction runs the other way, so the scope ends
  // while the model still exists.
  CVellomarModel model;
  ActiveModelScope scope;
  CContributorManager& manager;
};

TEST(ContributorManagerTest, TheModelRecordStepByStep) {
  enum Action { kAdd, kCommit, kUndo, kRedo, kAbort, kDiscard, kSave };
  struct Step {
    Action action;
    const char16_t* id;
    const char16_t* nickname;
    const char* nicknames;  // most recent first
    const char* events;
    int pending;
  };
  // The steps share one model, so each starts from the state left by the one before. The pending
  // count goes up on commit and redo and down on undo, but not below 0; abort and discard leave it
  // alone. Event 4 marks the count leaving or reaching 0: commits take it 0, 1, 2 and post once,
  // and two undos take it 2, 1, 0 and post once more.
  const Step steps[] = {
      // A first contributor: added, then the (absent) last modifier removed.
      {kAdd, u"a", u"Ann", "Ann", "03", 0},
      // The same user again: nothing added, the last modifier removed.
      {kAdd, u"a", u"Ann", "Ann", "3", 0},
      {kAdd, u"b", u"Bob", "Bob,Ann", "03", 0},
      // An earlier user moves to the end.
      {kAdd, u"a", u"Ann", "Ann,Bob", "03", 0},
      {kCommit, nullptr, nullptr, "Ann,Bob", "4", 1},
      {kCommit, nullptr, nullptr, "Ann,Bob", "", 2},
      {kAbort, nullptr, nullptr, "Ann,Bob", "", 2},
      {kDiscard, nullptr, nullptr, "Ann,Bob", "", 2},
      {kUndo, nullptr, nullptr, "Ann,Bob", "", 1},
      {kUndo, nullptr, nullptr, "Ann,Bob", "4", 0},
      {kUndo, nullptr, nullptr, "Ann,Bob", "", 0},
      {kSave, u"Cid", nullptr, "Ann,Bob", "", 0},
      {kRedo, nullptr, nullptr, "Ann,Bob", "4", 1},
      {kSave, u"Cid", nullptr, "Ann,Bob", "2", 1},
      // Adding resets the pending edits and the last modifier.
      {kAdd, u"c", u"Cid", "Cid,Ann,Bob", "03", 0},
  };
  ContributorModel m;
  EventTrace trace;
  int index = 0;
  for (const Step& step : steps) {
    switch (step.action) {
      case kAdd: EXPECT_TRUE(m.manager.AddModelContributor(step.id, step.nickname)); break;
      case kCommit: m.manager.OnOperationEnd(kOperationCommit, 1, 0); break;
      case kUndo: m.manager.OnOperationEnd(kOperationUndo, 1, 0); break;
      case kRedo: m.manager.OnOperationEnd(kOperationRedo, 1, 0); break;
      case kAbort: m.manager.OnOperationEnd(kOperationAbort, 1, 0); break;
      case kDiscard: m.manager.OnOperationEnd(kOperationDiscarded, 1, 0); break;
      // A save is recorded only while edits are pending: with 0 pending nothing is posted, with 1
      // pending event 2 follows. The count itself stays as it was.
      case kSave: m.manager.SetLastModifiedByIfPending(step.id); break;
    }
    EXPECT_EQ(m.ModelNicknames(), step.nicknames) << "step " << index;
    EXPECT_EQ(trace.Take(), step.events) << "step " << index;
    EXPECT_EQ(m.manager.GetPendingEdits(), step.pending) << "step " << index;
    ++index;
  }
  EXPECT_EQ(m.manager.CountModelContributors(), 3);
  // The index runs over the stored order, oldest first, opposite to the nickname list: the record
  // holds Bob, Ann, Cid. An index past the end, here 3, gives an empty string.
  EXPECT_EQ(m.manager.GetModelNicknameAt(0), u"Bob");
  EXPECT_EQ(m.manager.GetModelNicknameAt(3), u"");
  EXPECT_EQ(m.manager.GetLastModelUserId(), u"c");
  EXPECT_TRUE(m.manager.IsModelContributor(u"b"));
  EXPECT_FALSE(m.manager.IsModelContributor(u"z"));
  EXPECT_TRUE(m.manager.HasContributors());
  EXPECT_EQ(m.model.GetModelProperty(u"Contributors"), u"");  // no properties dictionary yet

  // The model's "Contributors" property follows once there is one.
  m.model.GetOrCreateModelProperties();
  // The property is written newest first with " }, " between the names.
  m.manager.PublishContributors();
  mirova_ustring name, description, tags, contributors;
  bool dynamic = false, live = false, classified = false;
  m.model.GetAttributeContainer()->GetModelProperties(name, description, tags, dynamic, live, classified,
                                                      contributors);
  EXPECT_EQ(contributors, u"Cid }, Ann }, Bob");

  // Disabled, nothing changes and the queries answer empty.
  EXPECT_TRUE(m.manager.SetEnabled(false));
  EXPECT_FALSE(m.manager.AddModelContributor(u"d", u"Dee"));
  EXPECT_EQ(m.ModelNicknames(), "");
  // The count still reads the three stored users while the manager is disabled, which shows that
  // the record survived.
  EXPECT_EQ(m.manager.CountModelContributors(), 3);
  m.manager.SetEnabled(true);
  m.manager.ClearContributors();
  // Publishing, switching off and on, and the refused add posted nothing, so the single digit
  // comes from the clearing.
  EXPECT_EQ(trace.Take(), "1");
  EXPECT_EQ(m.manager.CountModelContributors(), 0);
}

TEST(ContributorManagerTest, ArraysOfDifferentLengthsAreLeftAlone) {
  ContributorModel m;
  m.manager.AddModelContributor(u"a", u"Ann");
  CAttributeNamed* record = FindContributorDictionary(m.model.GetRootComponent());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetSystemFlag(), 1u);
  EXPECT_EQ(record->GetValue(u"VersionKey").GetInt(), 1000);
  // The record now has one id against two nicknames. With no reliable pairing left, the add is
  // refused without an event, and the count stays at 1, the number of ids.
  record->SetValue(u"NicknamesKey", Strings({CTypedValue(u"Ann"), CTypedValue(u"Extra")}));
  EventTrace trace;
  EXPECT_FALSE(m.manager.AddModelContributor(u"b", u"Bob"));
  EXPECT_EQ(trace.Take(), "");
  EXPECT_EQ(m.manager.CountModelContributors(), 1);
}

TEST(ContributorManagerTest, DefinitionsAddTheirUsersOnceInNameOrder) {
  ContributorModel m;
  m.manager.AddModelContributor(u"a", u"Ann");
  CComponentDefinition* zebra = m.Definition(u"zebra");
  CComponentDefinition* group = m.Definition(u"group", 1);
  CComponentDefinition* plain = m.Definition(u"plain");
  CComponentDefinition* apple = m.Definition(u"Apple");
  EXPECT_TRUE(m.manager.AddEntityContributor(u"z", u"Zed", zebra));
  // Here a known user id arrives with a new nickname on a definition. The later checks use this to
  // show that users are matched by id.
  EXPECT_TRUE(m.manager.AddEntityContributor(u"a", u"Ann again", zebra));
  EXPECT_TRUE(m.manager.AddEntityContributor(u"g", u"Gus", group));
  EXPECT_TRUE(m.manager.AddEntityContributor(u"p", u"Pia", apple));
  EXPECT_TRUE(m.manager.AddEntityContributor(u"z", u"Zed", apple));
  EXPECT_TRUE(m.model.AddEntityContributor(u"z", u"Zed", apple));  // the last already: unchanged
  CVellomarModel other(false);
  EXPECT_FALSE(other.AddEntityContributor(u"x", u"Xi", apple));  // not its entity

  std::vector<mirova_ustring> names;
  m.manager.GetDefinitionNicknames(&names);
  // Definitions are taken by name, Apple before zebra, and their users newest first. Apple gives
  // Zed and Pia; zebra gives Ann again, and its Zed is already in the list.
  EXPECT_EQ(Join(names), "Zed,Pia,Ann again");
  // A user of the model record is not repeated; the group is not visited.
  EXPECT_EQ(m.AllNicknames(), "Ann,Zed,Pia");
  // Two definitions count, zebra and Apple: the group is left out although it has a user, and
  // plain has none.
  EXPECT_EQ(m.manager.CountContributedDefinitions(), 2);
  std::vector<mirova_ustring> ids;
  CopyEntityUserIds(zebra, ids);
  EXPECT_EQ(Join(ids), "a,z");

  // The walk: Next first settles on the first; after IsDone it moves on.
  ContributedDefinitionIterator walk(&m.model);
  walk.Next();
  // The walk follows the order of the definition list, so zebra comes first here, unlike in the
  // nickname query. The group between zebra and Apple is skipped.
  EXPECT_EQ(walk.Current(), zebra);
  EXPECT_EQ(walk.GetNicknameCount(), 2);
  EXPECT_EQ(walk.GetNickname(0), u"Ann again");
  EXPECT_EQ(walk.GetNickname(2), u"");
  EXPECT_FALSE(walk.IsDone());
  walk.Next();
  EXPECT_EQ(walk.Current(), apple);
  walk.Next();
  EXPECT_TRUE(walk.IsDone());
  // Past the end the walk answers null and a count of 0.
  EXPECT_EQ(walk.Current(), nullptr);
  EXPECT_EQ(walk.GetNicknameCount(), 0);
  (void)plain;
}

TEST(ContributorManagerTest, FileMadeArraysHoldingNumbersAreReadSafely) {
  ContributorModel m;
  auto* record = new CAttributeNamed(mirova_ustring(kContributorsDictionary));
  // The number 7 stands where a user id should be. It is not turned into text, so asking for "7"
  // finds nobody, and its nickname Seven is dropped with it although that one is text.
  record->SetValue(u"UserIdsKey", Strings({CTypedValue(int32_t{7}), CTypedValue(u"a")}));
  record->SetValue(u"NicknamesKey", Strings({CTypedValue(u"Seven"), CTypedValue(u"Ann")}));
  m.model.GetRootComponent()->AddAttribute(record);
  CComponentDefinition* definition = m.Definition(u"d");
  auto* own = new CAttributeNamed(mirova_ustring(kContributorsDictionary));
  // Of these three pairs only x with Xi is text on both sides: the second has a number as id, the
  // third a number as nickname.
  own->SetValue(u"UserIdsKey", Strings({CTypedValue(u"x"), CTypedValue(int32_t{3}), CTypedValue(u"y")}));
  own->SetValue(u"NicknamesKey", Strings({CTypedValue(u"Xi"), CTypedValue(u"Three"), CTypedValue(int32_t{9})}));
  definition->AddAttribute(own);

  EXPECT_TRUE(m.manager.IsModelContributor(u"a"));
  EXPECT_FALSE(m.manager.IsModelContributor(u"7"));
  EXPECT_EQ(m.ModelNicknames(), "Ann");
  // Entries that are no text are passed over, ids and nicknames alike.
  EXPECT_EQ(m.AllNicknames(), "Ann,Xi");
  ContributedDefinitionIterator walk(&m.model);
  // No Next is needed before reading the first definition. Index 0 is the newest entry, whose
  // nickname is the number 9 and reads as empty; index 2 is the oldest, Xi. The positions
  // therefore still count the entries that are no text.
  EXPECT_EQ(walk.GetNickname(0), u"");
  EXPECT_EQ(walk.GetNickname(2), u"Xi");
  // Adding drops the non-text entries.
  EXPECT_TRUE(m.manager.AddModelContributor(u"b", u"Bob"));
  EXPECT_EQ(m.ModelNicknames(), "Bob,Ann");
}

TEST(ContributorManagerTest, LoadingAnOldFileGivesAnEmptyLastModifier) {
  ContributorModel m;
  // The version stamped on the model is what makes UpdateContributors treat it as an old file and
  // create the record.
  m.model.GetVersionInfo() = CVersionInfo(6, 0, 1);
  EventTrace trace;
  // Leaves one pending edit, so that the 0 checked below shows a reset. The event it posts is
  // taken away before the update.
  m.manager.OnOperationEnd(kOperationCommit, 1, 0);
  trace.Take();
  m.model.UpdateContributors();
  CAttributeNamed* record = FindContributorDictionary(m.model.GetRootComponent());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetSystemFlag(), 1u);
  EXPECT_EQ(record->GetValue(u"VersionKey").GetInt(), 1000);
  // The kind is checked besides the text, so that a stored empty string is told apart from a value
  // that is not there.
  EXPECT_EQ(record->GetValue(u"LastModifiedByKey").GetKind(), CTypedValue::kString);
  EXPECT_EQ(record->GetValue(u"LastModifiedByKey").GetString(), u"");
  EXPECT_EQ(trace.Take(), "2");
  EXPECT_EQ(m.manager.GetPendingEdits(), 0);
  // An empty last modifier matches any user, whereas a model without a record, as below, matches
  // nobody.
  EXPECT_TRUE(m.manager.IsLastModifier(u"anyone"));

  // A newer file leaves the record as it is.
  ContributorModel newer;
  newer.model.UpdateContributors();
  EXPECT_EQ(FindContributorDictionary(newer.model.GetRootComponent()), nullptr);
  EXPECT_FALSE(newer.manager.IsLastModifier(u"anyone"));
}

}  // namespace
