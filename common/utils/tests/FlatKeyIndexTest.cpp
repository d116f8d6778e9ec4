// The flat index against an ordered map under long runs of inserts, updates
// and erases, with keys spaced as object addresses are and keys that share
// their home slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <type_traits>
#include <vector>

#include "common/utils/flat_key_index.h"

namespace {

// Integers are hashed whole, addresses by their 4 KiB block and the place in
// it: both kinds of key go through the same run.
template <class Key>
void CompareWithOrderedMap(uint64_t stride) {
  FlatKeyIndex<Key> index;
  std::map<Key, size_t> expected;
  std::mt19937_64 random(5);
  auto key = [&](uint64_t n) {
    const uint64_t bits = 0x10000 + n * stride;
    if constexpr (std::is_pointer_v<Key>) {
      return reinterpret_cast<Key>(static_cast<uintptr_t>(bits));
    } else {
      return static_cast<Key>(bits);
    }
  };
  for (int step = 0; step < 60000; ++step) {
    // Growing for the first half, shrinking in the second.
    const int roll = static_cast<int>(random() % 10);
    const Key k = key(random() % 5000);
    if (roll < (step < 30000 ? 6 : 2)) {
      EXPECT_EQ(index.Insert(k, step), expected.emplace(k, step).second);
    } else if (roll < 8) {
      size_t value = 0;
      const auto found = expected.find(k);
      ASSERT_EQ(index.Erase(k, value), found != expected.end());
      if (found != expected.end()) {
        EXPECT_EQ(value, found->second);
        expected.erase(found);
      }
    } else {
      index.Set(k, step);
      expected[k] = step;
    }
    ASSERT_EQ(index.Size(), expected.size());
  }
  for (uint64_t n = 0; n < 5000; ++n) {
    size_t value = 0;
    const auto found = expected.find(key(n));
    ASSERT_EQ(index.Contains(key(n)), found != expected.end()) << n;
    if (found != expected.end()) {
      EXPECT_TRUE(index.Erase(key(n), value));
      EXPECT_EQ(value, found->second);
    }
  }
  EXPECT_TRUE(index.Empty());
}

TEST(FlatKeyIndexTest, AnswersAsAnOrderedMapThroughGrowthAndShrinking) {
  struct Case {
    const char* name;
    uint64_t stride;  // between neighbouring keys
  };
  const Case cases[] = {{"object addresses", 112}, {"pages", 4096}, {"dense", 1}, {"one apart in the top bits", 1ULL << 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompareWithOrderedMap<uint64_t>(c.stride);
    CompareWithOrderedMap<const char*>(c.stride);
  }
}

TEST(FlatKeyIndexTest, NullAndZeroAreKeysLikeAnyOther) {
  FlatKeyIndex<const int*> pointers;
  int object = 0;
  EXPECT_TRUE(pointers.Insert(nullptr, 4));
  EXPECT_TRUE(pointers.Insert(&object, 5));
  EXPECT_FALSE(pointers.Insert(nullptr, 6));
  size_t value = 9;
  EXPECT_TRUE(pointers.Erase(nullptr, value));
  EXPECT_EQ(value, 4u);
  EXPECT_TRUE(pointers.Contains(&object));
  FlatKeyIndex<int> numbers;
  numbers.Set(0, 0);
  EXPECT_TRUE(numbers.Contains(0));
  numbers.Clear();
  EXPECT_FALSE(numbers.Contains(0));
  EXPECT_TRUE(numbers.Insert(0, 1));
}

}  // namespace
