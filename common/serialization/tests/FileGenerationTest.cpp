/*
 * Checks the file generation codes: the process-wide code in force, the IsVersionAtLeast
 * predicates and the list of known generations. The predicates are compared with a table over
 * listed, unlisted and extreme codes, since they are not plain comparisons below 21000. The code
 * in force is shared state, so the test that changes it puts the default back.
 */
#include "common/serialization/file_generation.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Outside any write the generation in force is 20000, not the newest; this
// must hold before any test has set it.
const int32_t kCodeAtStart = GetSaveFileVersion();

TEST(FileGeneration, TwentyThousandIsInForceOutsideAnyWrite) {
  EXPECT_EQ(kCodeAtStart, 20000);
  SetSaveFileVersion(5000);
  EXPECT_EQ(GetSaveFileVersion(), 5000);
  // Restores the shared value, so tests that run later see the default again.
  SetSaveFileVersion(kDefaultSaveFileVersion);
  EXPECT_EQ(GetSaveFileVersion(), 20000);
}

TEST(FileGeneration, EachPredicateAnswersForTheListedGenerationsFromItsOwnOn) {
  struct Predicate {
    const char* name;
    bool (*test)(int32_t);
    std::set<int32_t> trueBelow21000;  // the listed codes it accepts; 21000 and above always
  };
  const std::set<int32_t> from13 = {13000, 14000, 15000, 16000, 17000, 18000, 19000, 20000};
  // Adds the codes from 13000 to 20000 to the given ones; the set is passed by value, so the
  // caller's is untouched.
  auto join = [&](std::set<int32_t> codes) {
    codes.insert(from13.begin(), from13.end());
    return codes;
  };
  // The listed codes from first on: 19000 gives 19000 and 20000.
  auto tail = [&](int32_t first) {
    std::set<int32_t> codes;
    for (int32_t code : from13) {
      if (code >= first) codes.insert(code);
    }
    return codes;
  };
  const Predicate predicates[] = {
      {"3", IsVersionAtLeast3, join({3000, 4000, 5000, 6000, 7000, 8000})},
      {"4", IsVersionAtLeast4, join({4000, 5000, 6000, 7000, 8000})},
      {"5", IsVersionAtLeast5, join({5000, 6000, 7000, 8000})},
      {"6", IsVersionAtLeast6, join({6000, 7000, 8000})},
      {"7", IsVersionAtLeast7, join({7000, 8000})},
      {"8", IsVersionAtLeast8, join({8000})},
      {"13", IsVersionAtLeast13, tail(13000)},
      {"14", IsVersionAtLeast14, tail(14000)},
      {"15", IsVersionAtLeast15, tail(15000)},
      {"16", IsVersionAtLeast16, tail(16000)},
      {"17", IsVersionAtLeast17, tail(17000)},
      {"18", IsVersionAtLeast18, tail(18000)},
      {"19", IsVersionAtLeast19, tail(19000)},
      {"20", IsVersionAtLeast20, tail(20000)},
      {"21", IsVersionAtLeast21, {}},
  };
  std::vector<int32_t> codes;
  for (int32_t code = 0; code <= 30000; code += 1000) {
    codes.push_back(code);
  }
  // Codes between the listed ones, and far beyond.
  for (int32_t code : {-1000, 2999, 3001, 8500, 12999, 13001, 20500, 20999, 21001, 2147483647}) {
    codes.push_back(code);
  }
  for (const Predicate& p : predicates) {
    for (int32_t code : codes) {
      // From 21000 on any code counts, listed or not, so 21001 is accepted. Below that only listed
      // codes do: 8500 and 20500 are refused even by IsVersionAtLeast3.
      const bool expected = code >= 21000 || p.trueBelow21000.count(code) != 0;
      EXPECT_EQ(p.test(code), expected) << "IsVersionAtLeast" << p.name << "(" << code << ")";
    }
  }
}

TEST(FileGeneration, KnowsTheFifteenGenerations) {
  int listed = 0;
  // Steps of 500 also try the codes halfway between the thousands. The fifteen are 3000 to 8000,
  // 13000 to 20000 and 21000.
  for (int32_t code = -1000; code <= 40000; code += 500) {
    listed += IsFileGeneration(code) ? 1 : 0;
  }
  EXPECT_EQ(listed, 15);
  EXPECT_TRUE(IsFileGeneration(3000));
  EXPECT_TRUE(IsFileGeneration(21000));
  EXPECT_FALSE(IsFileGeneration(9000));
  EXPECT_FALSE(IsFileGeneration(22000));
}

}  // namespace
