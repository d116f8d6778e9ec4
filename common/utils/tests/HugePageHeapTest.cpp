#include "common/utils/huge_page_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace mirova::utils {
namespace {

TEST(HugePageHeapTest, TheTunableIsAddedAfterTheUsersOwnUnlessTheyNamedIt) {
  struct Case {
    const char* current;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=0", std::nullopt},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", std::nullopt},
      // A longer name that merely starts the same is another tunable.
      {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TunablesWithHugePages(c.current), c.expected) << (c.current != nullptr ? c.current : "(unset)");
}

// The process started again puts back what its parent had, set or unset.
TEST(HugePageHeapTest, TheEnvironmentIsPutBackAfterARestart) {
  const char* saved = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> before = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;

  unsetenv("MIROVA_HUGE_PAGE_HEAP_FROM");
  EXPECT_FALSE(RestoreEnvironmentAfterRestart());

  setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
  setenv("MIROVA_HUGE_PAGE_HEAP_FROM", "-", 1);
  EXPECT_TRUE(RestoreEnvironmentAfterRestart());
  EXPECT_EQ(std::getenv("GLIBC_TUNABLES"), nullptr);
  EXPECT_EQ(std::getenv("MIROVA_HUGE_PAGE_HEAP_FROM"), nullptr);

  setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", 1);
  setenv("MIROVA_HUGE_PAGE_HEAP_FROM", "+glibc.malloc.arena_max=2", 1);
  EXPECT_TRUE(RestoreEnvironmentAfterRestart());
  EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.arena_max=2");

  if (before) setenv("GLIBC_TUNABLES", before->c_str(), 1);
  else unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace mirova::utils
