/*
 * Drives a notification centre that delivers a named post to the observers registered under that
 * name, in registration order. Recorders write their labels to a shared log, which shows who was
 * called, how often and in what order; their optional reactions change the centre from inside a
 * delivery. A removal made during a delivery is queued and its observer skipped until the
 * outermost post ends and drains the queue; outside a delivery it takes effect at once. Further
 * tests cover switching delivery off as a whole, letting single observers through and muting them.
 */
#include "common/utils/notification_center.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Writes its label to a shared log and then runs an optional reaction.
class Recorder : public mirova::IObserver {
 public:
  // Only a reference to the log is kept, so the log must outlive the recorder.
  Recorder(std::string label, Log& log) : label_(std::move(label)), log_(log) {}
  void OnNotification(const char* name, void* data) override {
    // The pointers are kept as they came, so that tests can compare identity; the text behind
    // lastName may be read only while the poster's buffer lives.
    lastName = name;
    lastData = data;
    log_.push_back(label_);
    // The label is logged before the reaction runs, so the calls caused by a nested post come
    // after it in the log.
    if (react) react(name);
  }
  std::function<void(const char*)> react;
  const char* lastName = nullptr;
  void* lastData = nullptr;

 private:
  std::string label_;
  Log& log_;
};

class NotificationCenterTest : public ::testing::Test {
 protected:
  // Has to stand above the recorders: they take a reference to it when built, and members are
  // destroyed in reverse order.
  Log log;
  CNotificationCenter centre;
  Recorder a{"A", log}, b{"B", log}, c{"C", log}, d{"D", log};

  // Clears the log first, so the returned copy holds the calls of this one post, nested ones
  // included. The data is null, so tests that check a payload call Post themselves.
  Log PostAndTake(const char* name) {
    log.clear();
    centre.Post(name, nullptr);
    return log;
  }
};

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderWithThePostersArguments) {
  // Registered as C, A, B, with another name in between, so that the expected order cannot come
  // from sorting the labels.
  centre.AddObserver("X", &c);
  centre.AddObserver("X", &a);
  centre.AddObserver("Y", &b);
  centre.AddObserver("X", &b);
  int payload = 7;
  static const char kName[] = "X";
  centre.Post(kName, &payload);
  EXPECT_EQ(log, (Log{"C", "A", "B"}));
  EXPECT_EQ(a.lastName, kName);  // the poster's pointer, not a stored copy
  EXPECT_EQ(a.lastData, &payload);

  log.clear();
  centre.PostViaNotify("Y", &payload);
  EXPECT_EQ(log, (Log{"B"}));
  EXPECT_EQ(b.lastData, &payload);

  EXPECT_EQ(PostAndTake("Nobody"), Log{});
}

TEST_F(NotificationCenterTest, NamesCompareAsTextNotAsAddresses) {
  // Two strings of equal text have separate buffers, so comparing pointers would miss the
  // observer.
  std::string first = "Page Notification";
  std::string second = "Page Notification";
  centre.AddObserver(first.c_str(), &a);
  centre.Post(second.c_str(), nullptr);
  EXPECT_EQ(log, Log{"A"});
  // A prefix is a different name.
  EXPECT_EQ(PostAndTake("Page"), Log{});
}

// Posts keep the last name's lookup: observers added and removed since, and
// another name in the same buffer, are still found.
TEST_F(NotificationCenterTest, ANameSeenBeforeFindsObserversAddedAndRemovedSince) {
  // This post finds nobody. Were that miss remembered past the next registration, A would not be
  // called.
  EXPECT_EQ(PostAndTake("X"), Log{});
  centre.AddObserver("X", &a);
  EXPECT_EQ(PostAndTake("X"), Log{"A"});
  centre.RemoveObserver("X", &a);  // the name goes with its last observer
  EXPECT_EQ(PostAndTake("X"), Log{});
  centre.AddObserver("X", &b);
  EXPECT_EQ(PostAndTake("X"), Log{"B"});
  centre.RemoveObserver(&b);
  centre.AddObserver("X", &c);
  EXPECT_EQ(PostAndTake("X"), Log{"C"});
  centre.AddObserver("Y", &d);
  char name[] = "X";
  EXPECT_EQ(PostAndTake(name), Log{"C"});
  // The buffer keeps its address while its text turns from X to Y, so a lookup remembered by
  // pointer alone would call C again.
  name[0] = 'Y';
  EXPECT_EQ(PostAndTake(name), Log{"D"});
}

TEST_F(NotificationCenterTest, DuplicatesAreCalledTwiceAndRemovedTogether) {
  centre.AddObserver("X", &a);
  centre.AddObserver("X", &b);
  centre.AddObserver("X", &a);
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B", "A"}));
  // One call takes out both of A's entries, the one before B and the one after it.
  centre.RemoveObserver("X", &a);
  EXPECT_EQ(PostAndTake("X"), Log{"B"});
}

TEST_F(NotificationCenterTest, RemovalsOutsideADeliveryAreImmediate) {
  centre.AddObserver("X", &a);
  centre.AddObserver("Y", &a);
  centre.AddObserver("X", &b);
  centre.RemoveObserver("Y", &a);  // one name only
  EXPECT_EQ(PostAndTake("Y"), Log{});
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B"}));
  centre.RemoveObserver(&a);
  EXPECT_EQ(PostAndTake("X"), Log{"B"});
  centre.RemoveObserver(&c);           // never registered
  centre.RemoveObserver("Nobody", &b);  // unknown name
  EXPECT_EQ(PostAndTake("X"), Log{"B"});
}

TEST_F(NotificationCenterTest, RemovingAllNamesForgetsMuteAndAllow) {
  centre.AddObserver("X", &a);
  // Were the mute kept once A has no registration left, A would stay silent after it is registered
  // again.
  centre.Mute(&a);
  centre.RemoveObserver(&a);
  centre.AddObserver("X", &a);
  EXPECT_EQ(PostAndTake("X"), Log{"A"});
}

TEST_F(NotificationCenterTest, ObserverRemovingItselfIsSkippedUntilTheOutermostPostEnds) {
  centre.AddObserver("X", &a);
  centre.AddObserver("X", &b);
  centre.AddObserver("Y", &a);
  centre.AddObserver("Y", &c);
  // This cannot recurse without end: A is queued for removal before the nested post of X, which
  // therefore passes over it.
  a.react = [&](const char*) {
    centre.RemoveObserver(&a);
    EXPECT_TRUE(centre.IsPendingRemoval("X", &a));
    centre.Post("X", nullptr);  // nested: A is skipped already
    centre.Post("Y", nullptr);
  };
  // The outer post logs A, the nested X logs B, the nested Y logs C, and then the outer post goes
  // on to its own B.
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B", "C", "B"}));
  EXPECT_FALSE(centre.IsPendingRemoval("X", &a));
  a.react = nullptr;
  EXPECT_EQ(PostAndTake("X"), Log{"B"});
  EXPECT_EQ(PostAndTake("Y"), Log{"C"});
}

TEST_F(NotificationCenterTest, EarlierObserverRemovingALaterOneSkipsIt) {
  struct Case {
    const char* what;
    std::function<void(CNotificationCenter&, mirova::IObserver*)> remove;
  };
  const Case cases[] = {
      {"from all names", [](CNotificationCenter& n, mirova::IObserver* o) { n.RemoveObserver(o); }},
      {"from the name", [](CNotificationCenter& n, mirova::IObserver* o) { n.RemoveObserver("X", o); }},
  };
  // Both forms of removal must act alike, so each runs on a centre, log and recorders of its own.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    CNotificationCenter local;
    Log seen;
    Recorder first{"A", seen}, second{"B", seen}, third{"C", seen};
    local.AddObserver("X", &first);
    local.AddObserver("X", &second);
    local.AddObserver("X", &third);
    first.react = [&](const char*) { test.remove(local, &second); };
    local.Post("X", nullptr);
    EXPECT_EQ(seen, (Log{"A", "C"}));
    seen.clear();
    // The second post looks at the drained list: B must be gone, not just skipped once.
    first.react = nullptr;
    local.Post("X", nullptr);
    EXPECT_EQ(seen, (Log{"A", "C"}));
  }
}

TEST_F(NotificationCenterTest, ObserverAddedDuringADeliveryIsCalledInTheSamePass) {
  centre.AddObserver("X", &a);
  centre.AddObserver("X", &b);
  // B is the last entry when A adds D, so D is reached only if the pass has not fixed its end
  // beforehand.
  a.react = [&](const char*) {
    centre.AddObserver("X", &d);
    a.react = nullptr;
  };
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B", "D"}));
}

TEST_F(NotificationCenterTest, RegisteringAgainCancelsAQueuedRemoval) {
  // Removed from all names, then registered under another name: the removal
  // is cancelled altogether.
  centre.AddObserver("X", &a);
  // D has a name to itself, so that a post of Z can make changes during a delivery without calling
  // A or B.
  centre.AddObserver("Z", &d);
  centre.AddObserver("X", &b);
  a.react = [&](const char*) {
    centre.RemoveObserver(&b);
    centre.AddObserver("Y", &b);
    a.react = nullptr;
  };
  // B comes after A in this same pass, so the cancelled removal must already have stopped hiding
  // it.
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B"}));
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B"}));
  EXPECT_EQ(PostAndTake("Y"), Log{"B"});

  // Removed from X, then registered under X again: old entry plus new one.
  d.react = [&](const char*) {
    centre.RemoveObserver("X", &b);
    centre.AddObserver("X", &b);
    d.react = nullptr;
  };
  centre.Post("Z", nullptr);
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B", "B"}));

  // Registering under another name does not cancel a one-name removal.
  d.react = [&](const char*) {
    // The queued removal concerns X alone and still stands after A joins Y: X keeps its two B
    // entries, and Y, which had B, gains A behind it.
    centre.RemoveObserver("X", &a);
    centre.AddObserver("Y", &a);
    d.react = nullptr;
  };
  centre.Post("Z", nullptr);
  EXPECT_EQ(PostAndTake("X"), (Log{"B", "B"}));
  EXPECT_EQ(PostAndTake("Y"), (Log{"B", "A"}));
}

TEST_F(NotificationCenterTest, QueuedOneNameRemovalKeepsItsOwnCopyOfTheName) {
  centre.AddObserver("Transient", &a);
  centre.AddObserver("Other", &b);
  b.react = [&](const char*) {
    // This string ends with the reaction, before the post of Other drains the queue, so a stored
    // pointer would no longer be valid by then.
    std::string name = "Transient";
    centre.RemoveObserver(name.c_str(), &a);
    name.assign(name.size(), '#');  // the caller's text changes before the drain
  };
  centre.Post("Other", nullptr);
  EXPECT_EQ(PostAndTake("Transient"), Log{});
}

TEST_F(NotificationCenterTest, DisableAllowAndMute) {
  centre.AddObserver("X", &a);
  centre.AddObserver("X", &b);
  centre.AddObserver("X", &c);

  centre.DisableAll();
  EXPECT_EQ(PostAndTake("X"), Log{});
  centre.Allow(&b);
  // Allowing null must neither fail nor let anyone but B through.
  centre.Allow(nullptr);
  EXPECT_EQ(PostAndTake("X"), Log{"B"});
  centre.Mute(&b);  // muting matters only while delivery is on
  EXPECT_EQ(PostAndTake("X"), Log{"B"});

  centre.EnableAll();  // forgets the allowed set
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B", "C"}));
  centre.Mute(&b);
  centre.Mute(nullptr);
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "C"}));
  EXPECT_FALSE(centre.IsObserverActive(&b));
  centre.DisableAll();  // forgets the muted set
  centre.EnableAll();
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "B", "C"}));
}

TEST_F(NotificationCenterTest, DisabledPostWithoutAllowedObserversLeavesTheDepthAlone) {
  // Were the depth raised, the removal below would be queued and never run.
  centre.AddObserver("X", &a);
  centre.DisableAll();
  centre.Post("X", nullptr);
  centre.RemoveObserver(&a);
  EXPECT_FALSE(centre.IsPendingRemoval("X", &a));
  // Delivery goes on again before the last check, since silence while it is off would say nothing
  // about the removal.
  centre.EnableAll();
  EXPECT_EQ(PostAndTake("X"), Log{});
}

TEST_F(NotificationCenterTest, SwitchesMadeByAnEarlierObserverApplyToLaterOnes) {
  centre.AddObserver("X", &a);
  centre.AddObserver("X", &b);
  centre.AddObserver("X", &c);
  // The switch has to be looked at before each observer and not once a post, as B and C are still
  // to come when A turns delivery off.
  a.react = [&](const char*) { centre.DisableAll(); };
  EXPECT_EQ(PostAndTake("X"), Log{"A"});

  centre.EnableAll();
  a.react = [&](const char*) {
    centre.DisableAll();
    centre.Allow(&c);
  };
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "C"}));

  // Turns delivery on and forgets that C was allowed, so that the mute alone decides who is left
  // out.
  centre.EnableAll();
  a.react = [&](const char*) { centre.Mute(&b); };
  EXPECT_EQ(PostAndTake("X"), (Log{"A", "C"}));
}

TEST_F(NotificationCenterTest, ExceptionFromAnObserverStillDrainsTheQueues) {
  centre.AddObserver("X", &a);
  centre.AddObserver("X", &b);
  a.react = [&](const char*) {
    centre.RemoveObserver(&b);
    throw std::runtime_error("observer failed");
  };
  // The exception passes through Post to the caller, so the depth and the queues have to be
  // settled while the stack unwinds, not only at a normal end.
  EXPECT_THROW(centre.Post("X", nullptr), std::runtime_error);
  a.react = nullptr;
  EXPECT_EQ(PostAndTake("X"), Log{"A"});
}

TEST_F(NotificationCenterTest, NullObserversAndNamesAreHarmless) {
  // The null entry stands before A, so a delivery has to get past it without a call to reach A.
  centre.AddObserver("X", nullptr);
  centre.AddObserver("X", &a);
  centre.AddObserver(nullptr, &b);
  centre.Post(nullptr, nullptr);
  EXPECT_EQ(PostAndTake("X"), Log{"A"});
  centre.RemoveObserver("X", nullptr);
  EXPECT_EQ(PostAndTake("X"), Log{"A"});
}

TEST(NotificationCenterScopedDisable, NestedGuardsRestoreDeliveryOnlyAtTheOuterEnd) {
  // The guards name no centre and act on this shared instance, so a local centre would not do
  // here.
  CNotificationCenter& centre = CNotificationCenter::GetInstance();
  EXPECT_EQ(&centre, &CNotificationCenter::GetInstance());
  Log log;
  Recorder a{"A", log}, b{"B", log};
  centre.AddObserver("ScopedDisableTest", &a);
  centre.AddObserver("ScopedDisableTest", &b);
  {
    CNotificationCenter::ScopedDisable outer;
    centre.Allow(&b);
    {
      // Delivery is already off here. The inner guard must keep B allowed and must not turn
      // delivery on when it ends.
      CNotificationCenter::ScopedDisable inner;
      centre.Post("ScopedDisableTest", nullptr);
    }
    centre.Post("ScopedDisableTest", nullptr);  // still off, B still allowed
    EXPECT_FALSE(centre.IsObserverActive(&a));
  }
  centre.Post("ScopedDisableTest", nullptr);
  // One B comes from inside the inner guard and one from after it; A and B follow once the outer
  // guard has ended.
  EXPECT_EQ(log, (Log{"B", "B", "A", "B"}));
  // The shared centre outlives these local recorders and would otherwise keep pointers to
  // destroyed objects.
  centre.RemoveObserver(&a);
  centre.RemoveObserver(&b);
}

}  // namespace
