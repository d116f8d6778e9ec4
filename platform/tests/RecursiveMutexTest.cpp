/*
 * Checks that a RecursiveMutex counts its owner's locks, refuses an unlock by others, and passes
 * on when its owner's thread ends.
 */
#include "platform/recursive_mutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace mirova::platform {
namespace {

TEST(RecursiveMutexTest, OwnerMayReenterAndOnlyTheOwnerUnlocks) {
  RecursiveMutex mutex;
  ASSERT_TRUE(mutex.IsValid());
  EXPECT_FALSE(mutex.Unlock());
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock());
  // Starts as true so that only a refused unlock makes it false; the join lets it be read without
  // a race.
  bool otherUnlocked = true;
  std::thread([&] { otherUnlocked = mutex.Unlock(); }).join();
  EXPECT_FALSE(otherUnlocked);
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.Unlock());
}

TEST(RecursiveMutexTest, PassesToTheNextThreadWhenItsOwnerEndsHoldingIt) {
  RecursiveMutex mutex;
  // The thread ends without unlocking, and the next Lock must succeed rather than block.
  std::thread([&] { ASSERT_TRUE(mutex.Lock()); }).join();
  EXPECT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.Unlock());
  // Still usable afterwards.
  EXPECT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.Unlock());
}

}  // namespace
}  // namespace mirova::platform
