/*
 * Runs timer callbacks on a fake clock and a timer service of the fixture's own, so time passes
 * when a test calls Tick, which advances the clock and then runs the timers that are due. The
 * callbacks write their ticks and stops to a shared log from which the tests read the order. The
 * registry of callbacks and the current service are global, so the fixture installs its service on
 * construction and puts the previous one back at the end.
 */
#include "viewer/view/qdx_timer_callback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ui/framework/clock.h"
#include "ui/framework/timer_service.h"

namespace {

using namespace std::chrono_literals;
using mirova::mfc::FakeClock;
using mirova::mfc::TimerService;

class CountingCallback : public CQdxTimerCallback {
 public:
  CountingCallback(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnTimer() override {
    ++ticks;
    log_.push_back(name_ + ".timer");
    // Has to stay the last statement, since no member may be touched after it. It also requires an
    // instance made with new.
    if (deleteOnTimer) delete this;
  }
  void OnStopped() override { log_.push_back(name_ + ".stopped"); }

  int ticks = 0;
  bool deleteOnTimer = false;

 private:
  // Held by reference, so the log must outlive the callback.
  std::vector<std::string>& log_;
  std::string name_;
};

class QdxTimerCallbackTest : public ::testing::Test {
 protected:
  // previous_ is declared last, so clock and service already exist when the service is installed.
  QdxTimerCallbackTest() : previous_(TimerService::SetCurrent(&service)) {}
  ~QdxTimerCallbackTest() override {
    // Comes before the swap, while the service that holds the timers is still current.
    CQdxTimerCallback::StopAll();
    TimerService::SetCurrent(previous_);
  }
  void Tick(std::chrono::milliseconds by) {
    clock.Advance(by);
    service.RunDue();
  }

  FakeClock clock;
  TimerService service{clock};
  std::vector<std::string> log;

 private:
  TimerService* previous_;
};

TEST_F(QdxTimerCallbackTest, AOneShotCallbackStopsAfterItsFirstCall) {
  CountingCallback once(log, "once");
  CountingCallback repeating(log, "repeating");
  once.Start(100, false);
  repeating.Start(100, true);
  EXPECT_EQ(CQdxTimerCallback::Find(once.GetTimerId()), &once);
  EXPECT_EQ(CQdxTimerCallback::Find(0), nullptr);

  Tick(100ms);
  Tick(100ms);
  Tick(100ms);
  EXPECT_EQ(once.ticks, 1);
  EXPECT_FALSE(once.IsRunning());
  EXPECT_EQ(repeating.ticks, 3);
  EXPECT_TRUE(repeating.IsRunning());
  EXPECT_EQ(service.Count(), 1u);
  EXPECT_EQ(CQdxTimerCallback::GetRegisteredCount(), 1);
  EXPECT_EQ(log[0], "once.timer");
  // The stop follows the one-shot's own tick directly, ahead of the repeating callback's first
  // tick.
  EXPECT_EQ(log[1], "once.stopped");
}

TEST_F(QdxTimerCallbackTest, ACallbackThatDeletesItselfIsNotTouchedAgain) {
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat ? "repeating" : "one-shot");
    auto* gone = new CountingCallback(log, "gone");
    gone->deleteOnTimer = true;
    gone->Start(50, repeat);
    log.clear();
    Tick(50ms);
    // There is no "gone.stopped" even for the one-shot, because OnStopped would run on a deleted
    // object.
    EXPECT_EQ(log, (std::vector<std::string>{"gone.timer"}));
    EXPECT_EQ(CQdxTimerCallback::GetRegisteredCount(), 0);
    // The platform timer outlived its callback; the next tick kills it.
    EXPECT_EQ(service.Count(), 1u);
    Tick(50ms);
    EXPECT_EQ(service.Count(), 0u);
    EXPECT_EQ(log.size(), 1u);
  }
}

TEST_F(QdxTimerCallbackTest, StopAllStopsFromTheLastStartedToTheFirst) {
  CountingCallback a(log, "a");
  CountingCallback b(log, "b");
  CountingCallback c(log, "c");
  a.Start(10, true);
  b.Start(10, true);
  c.Start(10, false);
  // Stopping and restarting b moves it to the end, so the start order is a, c, b.
  b.Stop();
  b.Start(10, true);
  log.clear();
  CQdxTimerCallback::StopAll();
  EXPECT_EQ(log, (std::vector<std::string>{"b.stopped", "c.stopped", "a.stopped"}));
  EXPECT_EQ(service.Count(), 0u);
  EXPECT_EQ(CQdxTimerCallback::GetRegisteredCount(), 0);
  Tick(10ms);
  EXPECT_EQ(a.ticks + b.ticks + c.ticks, 0);
}

TEST_F(QdxTimerCallbackTest, AStoppedCallbackIsToldAndCanStartAgain) {
  CountingCallback callback(log, "x");
  callback.Start(20, true);
  callback.Stop();
  EXPECT_EQ(log, (std::vector<std::string>{"x.stopped"}));
  EXPECT_EQ(service.Count(), 0u);
  callback.Start(20, false);
  Tick(20ms);
  EXPECT_EQ(callback.ticks, 1);
  // The interval can still be read after the one-shot has stopped.
  EXPECT_EQ(callback.GetInterval(), 20u);
}

}  // namespace
