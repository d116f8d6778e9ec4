/*
 * Checks the reserve of memory below 4 GiB in both states of its process-wide switch: off, where
 * reserving and releasing leave everything alone, and on, where only low blocks are kept and a
 * release empties the lists.
 */
#include "common/utils/low_address_reserve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

namespace {

bool BelowFourGiB(const void* address) { return reinterpret_cast<std::uintptr_t>(address) < 0x100000000ull; }

TEST(LowAddressReserveTest, OffByDefaultTouchesNothing) {
  LowAddressReserve reserve;
  int marker = 0;
  reserve.memoryBlocks.push_back(&marker);  // would be freed by a release that ran
  ::testing::internal::CaptureStderr();
  ReserveLowAddressSpace(reserve);
  ReleaseLowAddressSpace(reserve);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(reserve.memoryBlocks.size(), 1u);
  EXPECT_TRUE(reserve.regions.empty());
}

TEST(LowAddressReserveTest, OnKeepsOnlyLowPiecesAndGivesThemBack) {
  // The switch outlives the test, so it is toggled back at the end. The checks between are
  // EXPECTs, because a failed ASSERT would return early and leave it on for later tests.
  ToggleLowAddressReserve();
  LowAddressReserve reserve;
  ::testing::internal::CaptureStderr();
  ReserveLowAddressSpace(reserve);
  const std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(Reserved \d+\.\d{3} MB \(\d+ vallocs,\d+ heap allocs\) of low-memory\.\n)")))
      << line;
  for (const auto& region : reserve.regions) EXPECT_TRUE(BelowFourGiB(region.base));
  for (void* block : reserve.heapBlocks) EXPECT_TRUE(BelowFourGiB(block));
  for (void* block : reserve.memoryBlocks) EXPECT_TRUE(BelowFourGiB(block));
  ReleaseLowAddressSpace(reserve);
  EXPECT_TRUE(reserve.regions.empty());
  EXPECT_TRUE(reserve.heapBlocks.empty());
  EXPECT_TRUE(reserve.memoryBlocks.empty());
  ToggleLowAddressReserve();
}

}  // namespace
