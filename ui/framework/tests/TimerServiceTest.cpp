/*
 * Checks window timers and thread timers by advancing the recording backend's clock instead of
 * waiting. Callbacks write what fired into vectors reached through global pointers, which are set
 * before timers run and cleared at the end of the test. The tests then compare the exact order and
 * number of calls.
 */
#include "ui/framework/timer_service.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/framework/recording_backend.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {
namespace {

using std::chrono::milliseconds;

// Null outside a test: SetUp points it at the fixture's list, so a TimerWindow may only fire
// between SetUp and TearDown.
std::vector<std::string>* g_fired = nullptr;

class TimerWindow : public CWnd {
 public:
  std::string name;
  bool killFirst = false;  // kills its timer 1 inside the first callback
  void OnTimer(UINT_PTR id) override {
    g_fired->push_back(name + ":" + std::to_string(id));
    if (killFirst) KillTimer(id);
  }
};

class TimerServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { g_fired = &fired; }
  void TearDown() override { g_fired = nullptr; }
  RecordingBackend backend;
  std::vector<std::string> fired;
};

TEST_F(TimerServiceTest, RepeatingTimerFiresOncePerIntervalUntilKilled) {
  TimerWindow w;
  w.name = "w";
  ASSERT_TRUE(w.Create(u"", WS_VISIBLE, {0, 0, 10, 10}, nullptr, 0));
  EXPECT_EQ(w.SetTimer(123, 100), 123u);
  backend.Advance(milliseconds(99));
  EXPECT_TRUE(fired.empty());
  // 99 + 251 = 350 ms in all, which passes the due times 100, 200 and 300: three calls.
  backend.Advance(milliseconds(251));
  EXPECT_EQ(fired, (std::vector<std::string>{"w:123", "w:123", "w:123"}));
  EXPECT_TRUE(w.KillTimer(123));
  // Answers false because the first kill already removed it; 77 was never set.
  EXPECT_FALSE(w.KillTimer(123));
  EXPECT_FALSE(w.KillTimer(77));
  backend.Advance(milliseconds(500));
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerServiceTest, TimerKilledInItsCallbackFiresOnceAndSettingAgainReplaces) {
  TimerWindow oneShot;
  oneShot.name = "once";
  oneShot.killFirst = true;
  ASSERT_TRUE(oneShot.Create(u"", 0, {}, nullptr, 0));
  oneShot.SetTimer(1, 50);
  // Long enough for twenty intervals of 50 ms, so a kill that came too late would show as extra
  // entries.
  backend.Advance(milliseconds(1000));
  EXPECT_EQ(fired, (std::vector<std::string>{"once:1"}));

  TimerWindow replaced;
  replaced.name = "r";
  ASSERT_TRUE(replaced.Create(u"", 0, {}, nullptr, 0));
  replaced.SetTimer(5, 100);
  backend.Advance(milliseconds(60));
  replaced.SetTimer(5, 100);  // restarts: now due 100 ms from here
  // 120 ms after the first SetTimer but only 60 after the second; the one entry is still "once:1".
  backend.Advance(milliseconds(60));
  EXPECT_EQ(fired.size(), 1u);
  backend.Advance(milliseconds(40));
  EXPECT_EQ(fired.back(), "r:5");
  // One, because the second SetTimer replaced timer 5 and the one-shot is already gone.
  EXPECT_EQ(backend.Timers().Count(), 1u);
  replaced.DestroyWindow();
  EXPECT_EQ(backend.Timers().Count(), 0u);  // a destroyed window's timers go with it
}

TEST_F(TimerServiceTest, TimersDueTogetherFireInStartOrder) {
  TimerWindow a, b;
  a.name = "a";
  b.name = "b";
  ASSERT_TRUE(a.Create(u"", 0, {}, nullptr, 0));
  ASSERT_TRUE(b.Create(u"", 0, {}, nullptr, 0));
  // Started before a's timer with the same due time, which is why b:2 comes before a:9.
  b.SetTimer(2, 100);
  a.SetTimer(9, 100);
  b.SetTimer(1, 40);
  // Moves the clock without running timers. b's timer 1 was due at 40 and 80 ms, yet fires once.
  backend.Clock().Advance(milliseconds(100));  // both late: one message each, due order then start order
  EXPECT_EQ(backend.Timers().RunDue(), 3);
  EXPECT_EQ(fired, (std::vector<std::string>{"b:1", "b:2", "a:9"}));
}

std::vector<UINT_PTR>* g_threadFired = nullptr;
void ThreadProc(HWND window, uint32_t message, UINT_PTR id, uint32_t) {
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(message, WM_TIMER);
  g_threadFired->push_back(id);
  // A thread timer belongs to no window, so it is killed with a null window and its id alone.
  KillTimer(nullptr, id);
}

TEST_F(TimerServiceTest, ThreadTimersHaveFreshNonZeroIdsAndRunTheirProcedure) {
  std::vector<UINT_PTR> threadFired;
  g_threadFired = &threadFired;
  std::set<UINT_PTR> ids;
  for (int i = 0; i < 50; ++i) {
    // With a null window the id 0 passed in is not used; the returned one identifies the timer.
    const UINT_PTR id = SetTimer(nullptr, 0, 20, &ThreadProc);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(ids.insert(id).second);
  }
  backend.Advance(milliseconds(100));
  EXPECT_EQ(threadFired.size(), 50u);  // each killed itself after one call
  EXPECT_EQ(std::set<UINT_PTR>(threadFired.begin(), threadFired.end()), ids);
  EXPECT_EQ(backend.Timers().Count(), 0u);
  // The vector is a local of this test, so the global must not keep pointing at it.
  g_threadFired = nullptr;
}

TEST_F(TimerServiceTest, PerformanceCounterReadsTheSameClock) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  backend.Advance(milliseconds(250));
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  // Multiplies before dividing so that the integer division does not lose the fraction of a
  // second.
  EXPECT_EQ((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 250);
}

}  // namespace
}  // namespace mirova::mfc
