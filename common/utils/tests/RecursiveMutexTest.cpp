/*
 * Checks that the mutex can be locked again by its owner, keeps other threads out until each lock
 * is matched by an unlock, and may be destroyed while held.
 */
#include "common/utils/recursive_mutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace mirova::utils {
namespace {

TEST(WinMutexTest, SerialisesThreadsAndIsReentrant) {
  CWinMutex mutex;
  EXPECT_FALSE(mutex.Unlock()) << "nothing to release before the first lock";
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.Unlock());

  int counter = 0;
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i) {
      ASSERT_TRUE(mutex.Lock());
      ++counter;
      mutex.Unlock();
    }
  });
  // Still held once here: the other thread cannot count until it is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The plain int can be read here because this thread still holds the mutex that guards it.
  EXPECT_EQ(counter, 0);
  EXPECT_TRUE(mutex.Unlock());
  other.join();
  EXPECT_EQ(counter, 1000);
}

TEST(WinMutexTest, DestroyingAHeldMutexIsSafe) {
  auto mutex = std::make_unique<CWinMutex>();
  ASSERT_TRUE(mutex->Lock());
  ASSERT_TRUE(mutex->Lock());
  mutex.reset();
  CWinMutex created;
  // Create does not take the lock, so there is nothing to release.
  created.Create();
  EXPECT_FALSE(created.Unlock());
}

}  // namespace
}  // namespace mirova::utils
