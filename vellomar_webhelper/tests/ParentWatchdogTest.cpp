/*
 * Tests the watchdog against real processes. One test forks a child that watches a separate sleep
 * program and reads from the child's exit status whether the watchdog ended it. The other covers
 * unusable process ids, from text and environment, and a clean stop of a running watch.
 */
#include "vellomar_webhelper/parent_watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testsupport/TestSupport.h"

extern char** environ;

namespace mirova::webhelper {
namespace {

using namespace std::chrono_literals;

// The exit status of `child`, waiting up to `seconds`; -1 while it runs.
int WaitForExit(pid_t child, int seconds) {
  // A hundred polls of 10 ms make one second. A child ended by a signal gives 1000, which no exit
  // status (0 to 255) can equal.
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

TEST(ParentWatchdogTest, EndsTheProcessOnlyOnceItsParentHasGone) {
  pid_t parent = 0;
  char sleepProgram[] = "sleep";
  char duration[] = "30";
  char* arguments[] = {sleepProgram, duration, nullptr};
  ASSERT_EQ(posix_spawnp(&parent, "sleep", nullptr, nullptr, arguments, environ), 0);

  // The sleep program is the child's sibling, not its real parent; the watchdog needs only its id.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ParentWatchdog watchdog;
    // Status 3 sets a failed start apart from the watchdog's 255.
    if (!watchdog.Start(parent, 50ms)) _exit(3);
    // Longer than the 1 and 10 second waits below together, so the child does not leave by itself
    // while they run.
    std::this_thread::sleep_for(20s);
    _exit(0);
  }
  // Several periods pass while the parent lives.
  EXPECT_EQ(WaitForExit(child, 1), -1);
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  EXPECT_EQ(WaitForExit(child, 10), 255);
}

TEST(ParentWatchdogTest, NothingToWatch) {
  // atol gives 0 for text without a number and -5 for "-5"; Start refuses both.
  for (const char* text : {"0", "abc", "", "-5"}) EXPECT_LE(ParentWatchdog::ReadParentPid(text), 0) << text;
  EXPECT_EQ(ParentWatchdog::ReadParentPid(nullptr), 0);
  EXPECT_EQ(ParentWatchdog::ReadParentPid("1234x"), 1234);

  ParentWatchdog watchdog;
  {
    mirova::testing::ScopedEnvironment missing(ParentWatchdog::kParentProcessVariable, nullptr);
    EXPECT_FALSE(watchdog.StartFromEnvironment(50ms));
  }
  {
    mirova::testing::ScopedEnvironment zero(ParentWatchdog::kParentProcessVariable, "0");
    EXPECT_FALSE(watchdog.StartFromEnvironment(50ms));
  }
  {
    mirova::testing::ScopedEnvironment text(ParentWatchdog::kParentProcessVariable, "abc");
    EXPECT_FALSE(watchdog.StartFromEnvironment(50ms));
  }
  // A process that has already ended and been reaped cannot be opened.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  EXPECT_FALSE(watchdog.Start(gone, 50ms));
  EXPECT_FALSE(watchdog.IsWatching());

  // The test's own process can be watched and the watch stopped.
  {
    ParentWatchdog self;
    EXPECT_TRUE(self.Start(getpid(), 10ms));
    // Time for several checks at 10 ms; the scope's end then stops and joins the thread.
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace
}  // namespace mirova::webhelper
