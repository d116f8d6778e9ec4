/*
 * Checks how a listener list behaves when listeners change it while it is calling them, and that
 * notifications arrive at the matching listener operations. Removals take effect at once for
 * listeners not yet called, while additions wait for the end of the outermost dispatch. Named
 * listeners write their names into a shared trace and can run one action in the middle of a
 * dispatch; Fixture dispatches and reports who is registered. Further tests cover a listener
 * destroyed by another and a listener that throws.
 */
#include "model/core/db_listener_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/core/db_listener.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/vellomar_model.h"

namespace {

using testentities::ValueEntity;

// Writes its name on each change event and runs its action on the first.
struct Named : CDBListener {
  Named(std::string name, std::string* trace) : name(std::move(name)), trace(trace) {}
  void OnEntityChanged(CEntity*) override {
    *trace += name;
    // The action is taken out before it runs. A nested dispatch started by the action reaches this
    // listener again, and without the exchange it would start the action once more without end.
    if (action) std::exchange(action, nullptr)();
  }
  std::string name;
  std::string* trace;
  std::function<void()> action;
};

struct Fixture {
  CDBListenerList list;
  std::string trace;
  Named a{"a", &trace};
  Named b{"b", &trace};
  Named c{"c", &trace};
  ValueEntity entity;

  // The bar closes a round, so "ab|b|" reads as a and b in the first and b alone in the second.
  void Dispatch() {
    list.NotifyEntityEvent(kEntityChanged, &entity, nullptr);
    trace += "|";
  }
  // Tells membership, not order or number: a listener registered twice still shows once.
  std::string Members() { return std::string(list.Contains(&a) ? "a" : "") + (list.Contains(&b) ? "b" : "") + (list.Contains(&c) ? "c" : ""); }
};

TEST(DBListenerListTest, ChangesDuringADispatchWaitForItsEnd) {
  struct Case {
    const char* name;
    // Runs after a and b have been registered in that order; c starts outside the list.
    std::function<void(Fixture&)> arrange;
    const char* trace;    // two dispatches, each ended by "|"
    const char* members;  // afterwards
  };
  const Case cases[] = {
      {"a removes itself; the others are still called",
       [](Fixture& f) { f.a.action = [&f] { f.list.Remove(&f.a); }; }, "ab|b|", "b"},
      {"a removes b, which comes later: b is skipped at once",
       [](Fixture& f) { f.a.action = [&f] { f.list.Remove(&f.b); }; }, "a|a|", "a"},
      {"b removes a, which came earlier: a was called already",
       [](Fixture& f) { f.b.action = [&f] { f.list.Remove(&f.a); }; }, "ab|b|", "b"},
      {"a adds c: c is first called by the next dispatch",
       [](Fixture& f) { f.a.action = [&f] { f.list.Add(&f.c); }; }, "ab|abc|", "abc"},
      {"a removes then adds c: the removal wins",
       [](Fixture& f) { f.a.action = [&f] { f.list.Remove(&f.c), f.list.Add(&f.c); }; }, "ab|ab|", "ab"},
      {"a adds then removes b: the removal wins",
       [](Fixture& f) { f.a.action = [&f] { f.list.Add(&f.b), f.list.Remove(&f.b); }; }, "a|a|", "a"},
      {"a registered twice is called twice", [](Fixture& f) { f.list.Add(&f.a); }, "aba|aba|", "ab"},
      {"b removes a registered twice: one removal takes both, the second at once",
       [](Fixture& f) {
         // The list is now a, b, a. The first a is called, b then removes both entries, and the a
         // at the end is skipped, giving "ab|"; the next round finds b alone.
         f.list.Add(&f.a);
         f.b.action = [&f] { f.list.Remove(&f.a); };
       },
       "ab|b|", "b"},
      {"a clears the list: nobody else is called",
       [](Fixture& f) { f.a.action = [&f] { f.list.Clear(); }; }, "a||", ""},
      {"a starts a nested dispatch that removes b: applied when the outer one ends",
       [](Fixture& f) {
         // The outer call writes a, the nested dispatch calls a again and skips b, and "+" shows
         // that b is still a member at that point: the end of an inner dispatch does not apply the
         // removal. The outer dispatch then skips b as well and drops it at its end.
         f.a.action = [&f] {
           f.list.Remove(&f.b);
           f.list.NotifyEntityEvent(kEntityChanged, &f.entity, nullptr);
           f.trace += f.list.Contains(&f.b) ? "+" : "-";
         };
       },
       "aa+|a|", "a"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Fixture f;
    f.list.Add(&f.a);
    f.list.Add(&f.b);
    test.arrange(f);
    f.Dispatch();
    f.Dispatch();
    EXPECT_EQ(f.trace, test.trace);
    EXPECT_EQ(f.Members(), test.members);
  }
}

TEST(DBListenerListTest, AListenerDestroyedByAnotherInTheSameDispatchIsNotCalled) {
  CDBListenerList list;
  std::string trace;
  // Removes itself from the list when it dies, as listeners do.
  struct SelfRemoving : Named {
    SelfRemoving(CDBListenerList& list, std::string* trace) : Named("v", trace), list(list) { list.Add(this); }
    // Runs in the middle of the dispatch here, so the list has to accept a removal then and must
    // not use the pointer afterwards.
    ~SelfRemoving() override { list.Remove(this); }
    CDBListenerList& list;
  };
  Named killer("k", &trace);
  // The killer is registered before the victim, so it is called first and the victim is gone
  // before its turn.
  list.Add(&killer);
  auto* victim = new SelfRemoving(list, &trace);
  // An action runs once, so the second dispatch does not delete the victim again.
  killer.action = [victim] { delete victim; };
  ValueEntity entity;
  list.NotifyEntityEvent(kEntityChanged, &entity, nullptr);
  list.NotifyEntityEvent(kEntityChanged, &entity, nullptr);
  // One k for either dispatch and no v.
  EXPECT_EQ(trace, "kk");
}

TEST(DBListenerListTest, EntityEventsReachTheirOperations) {
  CDBListenerList list;
  testentities::TraceListener listener;
  list.Add(nullptr);  // null entries are passed over
  list.Add(&listener);
  ValueEntity entity;
  const std::string id = std::to_string(entity.GetRuntimeId());
  CVellomarModel model(false);
  // Events 0 to 4 map, in order, to created, changed, erased, added and removed.
  for (int32_t event = 0; event <= 4; ++event) list.NotifyEntityEvent(event, &entity, nullptr);
  list.NotifyEntityEvent(kModelReset, &model, nullptr);
  list.NotifyEntityEvent(kModelReset, &entity, nullptr);  // not a model
  list.NotifyEntityEvent(6, &entity, nullptr);
  list.NotifyOperationStart(2, 7);
  list.NotifyOperationEnd(3, 7, 0x100);
  list.NotifyComponentEditChanged(&model, nullptr, true);
  list.NotifyModelDeleted(&model);
  // The three entity event calls after the loop leave two resets in the trace. The flags 0x100
  // print as 256.
  EXPECT_EQ(listener.Take(), "created(" + id + ") changed(" + id + ") erased(" + id + ") added(" + id + ") removed(" +
                                 id + ") reset reset start(2,7) end(3,7,256) edit(1) deleted");
}

TEST(DBListenerListTest, AThrowingListenerStillEndsTheDispatch) {
  CDBListenerList list;
  std::string trace;
  Named a("a", &trace);
  Named b("b", &trace);
  list.Add(&a);
  // The addition is still waiting when the exception leaves the listener, so it can reach the list
  // only if the end of the dispatch is handled during unwinding as well.
  a.action = [&] {
    list.Add(&b);
    throw std::runtime_error("listener failed");
  };
  ValueEntity entity;
  // The list does not swallow the exception; it reaches the caller, with the list idle again and b
  // registered.
  EXPECT_THROW(list.NotifyEntityEvent(kEntityChanged, &entity, nullptr), std::runtime_error);
  EXPECT_FALSE(list.IsDispatching());
  EXPECT_TRUE(list.Contains(&b));
}

}  // namespace
