/*
 * A back reference map records which entities refer to a target, and NotifyReferrers calls
 * OnReferenceEvent on each of them in order of registration. Referrer logs those calls in the
 * shared string g_calls and can run an action that changes the map in the middle of a
 * notification. Scene supplies a map with entities and empties the log, so the tests compare the
 * order of calls and the registrations left over. Further tests cover the iterators, the free
 * functions that work on the active model, and CheckAttachments.
 */
#include "model/core/back_reference_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/core/active_model.h"
#include "model/core/entity_set.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"

namespace {

using testentities::ValueEntity;

std::string g_calls;

// Writes "<value>:<code>" for each call and then runs its action.
class Referrer : public ValueEntity {
 public:
  explicit Referrer(int value) : ValueEntity(value) {}
  // The call is logged before the action runs, so calls caused by the action appear after their
  // cause, as in "1:2 3:4 2:2 3:2 ".
  void OnReferenceEvent(int code, CEntity* referenced, void* data) override {
    g_calls += std::to_string(GetValue()) + ":" + std::to_string(code) + " ";
    if (action) action(referenced, data);
  }
  std::function<void(CEntity*, void*)> action;
};

// A map with two targets and three referrers.
struct Scene {
  Scene() { g_calls.clear(); }
  // Counts registrations, so a referrer added twice counts twice. A target without an entry gives
  // 0.
  size_t Count(CEntity* of) const {
    const CBackReferenceMap::Entry* entry = map.FindEntry(of);
    return entry != nullptr ? entry->referrers.size() : 0;
  }
  CBackReferenceMap map;
  ValueEntity target{0}, other{9};
  Referrer a{1}, b{2}, c{3};
};

class BackReferenceTest : public ::testing::Test, public Scene {};

TEST_F(BackReferenceTest, EachRegistrationIsOneCallAndOneRemovalRemovesOne) {
  map.AddBackReference(&target, &a);
  map.AddBackReference(&target, &b);
  map.AddBackReference(&target, &a);
  map.NotifyReferrers(&target, 7, nullptr);
  EXPECT_EQ(g_calls, "1:7 2:7 1:7 ");
  // Of the two registrations of a, the earlier one goes: "1:7 2:7 1:7 " becomes "2:7 1:7 ".
  map.RemoveBackReference(&target, &a);
  g_calls.clear();
  map.NotifyReferrers(&target, 7, nullptr);
  EXPECT_EQ(g_calls, "2:7 1:7 ");

  // True although c was never registered: the second argument must not be null, but it need not be
  // one of the target's referrers.
  EXPECT_TRUE(map.HasReferences(&target, &c));
  EXPECT_FALSE(map.HasReferences(&target, nullptr));
  EXPECT_FALSE(map.HasReferences(nullptr, &c));
  EXPECT_FALSE(map.HasReferences(&other, &c));
  map.RemoveBackReference(&target, &b);
  map.RemoveBackReference(&target, &a);
  // Removing the last referrer also drops the target's entry, instead of leaving an empty one.
  EXPECT_EQ(map.FindEntry(&target), nullptr);

  map.SetEnabled(false);
  map.AddBackReference(&target, &a);
  EXPECT_EQ(map.FindEntry(&target), nullptr);
  map.SetEnabled(true);
  map.AddBackReference(&target, &a);
  // Switching the map off blocks removals as well as additions, so the registration made just
  // before survives.
  map.SetEnabled(false);
  map.RemoveBackReference(&target, &a);
  EXPECT_EQ(Count(&target), 1u);
}

// What referrers do to the map while they are called.
TEST_F(BackReferenceTest, ChangesDuringANotification) {
  struct Case {
    const char* name;
    int kind;
    std::function<void(Scene&)> arrange;
    const char* calls;
    size_t left;
  };
  // A referrer removed before its turn is not called, and removing one never makes the walk skip
  // another. Additions to the target being notified, and nested notifications of it, have no
  // effect. A different target can be notified from within, and its calls come in between.
  const Case cases[] = {
      {"a referrer removes itself", 2,
       [](Scene& t) {
         t.b.action = [&t](CEntity*, void*) { t.map.RemoveBackReference(&t.target, &t.b); };
       },
       "1:2 2:2 3:2 ", 2},
      {"a referrer removes a later one", 2,
       [](Scene& t) {
         t.a.action = [&t](CEntity*, void*) { t.map.RemoveBackReference(&t.target, &t.c); };
       },
       "1:2 2:2 ", 2},
      {"every referrer removes itself", 2,
       [](Scene& t) {
         for (Referrer* r : {&t.a, &t.b, &t.c})
           r->action = [&t, r](CEntity*, void*) { t.map.RemoveBackReference(&t.target, r); };
       },
       "1:2 2:2 3:2 ", 0},
      {"kind 0 protects the list as well", 0,
       [](Scene& t) {
         t.a.action = [&t](CEntity*, void*) { t.map.RemoveAllBackReferences(&t.target); };
       },
       "1:0 ", 0},
      {"an addition is dropped", 2,
       [](Scene& t) {
         t.a.action = [&t](CEntity*, void*) { t.map.AddBackReference(&t.target, &t.a); };
       },
       "1:2 2:2 3:2 ", 3},
      {"a nested notification of the target does nothing", 2,
       [](Scene& t) {
         t.b.action = [&t](CEntity*, void*) { t.map.NotifyReferrers(&t.target, 5, nullptr); };
       },
       "1:2 2:2 3:2 ", 3},
      {"a referrer of another target is told in between", 2,
       [](Scene& t) {
         t.map.AddBackReference(&t.other, &t.c);
         t.a.action = [&t](CEntity*, void*) { t.map.NotifyReferrers(&t.other, 4, nullptr); };
       },
       "1:2 3:4 2:2 3:2 ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case also clears g_calls, so no calls carry over.
    Scene t;
    for (Referrer* r : {&t.a, &t.b, &t.c}) t.map.AddBackReference(&t.target, r);
    c.arrange(t);
    t.map.NotifyReferrers(&t.target, c.kind, nullptr);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(t.Count(&t.target), c.left);
    EXPECT_EQ(t.map.HasReferences(&t.target, &t.a), c.left != 0);
  }
}

class EvenValues : public IEntityFilter {
 public:
  bool Accept(CEntity* entity) override { return static_cast<ValueEntity*>(entity)->GetValue() % 2 == 0; }
};

TEST_F(BackReferenceTest, Iterators) {
  EXPECT_EQ(map.NewIterator(&target), nullptr);
  map.AddBackReference(&target, &b);
  map.AddBackReference(&target, &a);
  map.AddBackReference(&other, &c);
  std::unique_ptr<IEntityIterator> referrers(map.NewIterator(&target));
  ASSERT_NE(referrers, nullptr);
  std::string seen;
  for (int pass = 0; pass < 2; ++pass) {
    referrers->Reset();
    for (CEntity* e = nullptr; referrers->Next(e);) seen += std::to_string(static_cast<ValueEntity*>(e)->GetValue());
  }
  // The referrers come in order of registration, 2 before 1, and Reset starts the second pass from
  // the beginning.
  EXPECT_EQ(seen, "2121");

  EvenValues even;
  for (IEntityFilter* filter : {static_cast<IEntityFilter*>(nullptr), static_cast<IEntityFilter*>(&even)}) {
    std::unique_ptr<IEntityIterator> targets(map.NewMatchIterator(filter));
    int count = 0;
    bool sawTarget = false;
    for (CEntity* e = nullptr; targets->Next(e); ++count) sawTarget |= e == &target;
    // Without a filter both targets are found. The even filter keeps the target with value 0 and
    // drops the other, whose value is 9.
    EXPECT_EQ(count, filter == nullptr ? 2 : 1);
    EXPECT_TRUE(sawTarget);
  }
}

// The free operations go to the active model's map; erasing a target tells
// its referrers with event 2 and collecting it for erasure takes them along.
TEST(BackReferenceModelTest, EraseAndCollectReachTheReferrersOfTheActiveModel) {
  g_calls.clear();
  auto* target = new ValueEntity(0);
  Referrer referrer(1);
  AddBackReference(target, &referrer);  // no active model: nothing
  {
    CVellomarModel model(false);
    // Declared after the model, so the scope ends before the model is destroyed.
    ActiveModelScope active(&model);
    AddBackReference(target, &referrer);
    EXPECT_TRUE(model.GetBackReferenceMap()->HasReferences(target, &referrer));
    CEntitySet set;
    EXPECT_TRUE(target->CollectForErase(&set));
    EXPECT_TRUE(set.Contains(&referrer));
    NotifyReferrers(target, 6, nullptr);
    // Set only after event 6, so the referrer unregisters itself during the erase and not before.
    referrer.action = [&referrer](CEntity* referenced, void*) { RemoveBackReference(referenced, &referrer); };
    UndoRecordingSuspender off;
    target->Erase();
    EXPECT_EQ(g_calls, "1:6 1:2 ");
    EXPECT_EQ(model.GetBackReferenceMap()->FindEntry(target), nullptr);
  }
}

// Accepts every target and counts the questions.
class CountingDimension : public CDimension {
 public:
  // The counter is mutable because this override is const.
  bool ReferencesEntity(CEntity*) const override {
    ++asked;
    return true;
  }
  mutable int asked = 0;
};

TEST(BackReferenceMapTest, CheckAttachmentsVisitsEveryReferrer) {
  CBackReferenceMap map;
  ValueEntity first;
  ValueEntity second;
  CText attached;
  attached.SetLeaderAnchor(AnchorPoint(&first, nullptr), true);
  CText refusing;  // its anchor is elsewhere
  CountingDimension dimension;
  ValueEntity bystander;
  map.AddBackReference(&first, &attached);
  map.AddBackReference(&first, &dimension);
  map.AddBackReference(&second, &refusing);
  map.AddBackReference(&second, &dimension);
  map.AddBackReference(&second, &bystander);
  EXPECT_FALSE(map.CheckAttachments());
  // Asked once for each target, although a refusal came before it under the second one: the check
  // does not stop at the first refusal.
  EXPECT_EQ(dimension.asked, 2);

  map.RemoveBackReference(&second, &refusing);
  // The bystander is still registered here, so a plain ValueEntity does not count as a refusal.
  EXPECT_TRUE(map.CheckAttachments());
  // A plain dimension accepts nothing.
  CDimension plain;
  map.AddBackReference(&first, &plain);
  EXPECT_FALSE(map.CheckAttachments());
}

}  // namespace
