/*
 * Checks how a program is started under glibc malloc tunables for huge pages and how its
 * environment is put back afterwards. The launch extends GLIBC_TUNABLES and records the former
 * state in MIROVA_HUGE_PAGE_HEAP_FROM, which the started process reads to undo the change. The
 * tests that touch these variables change the test process itself, so they save GLIBC_TUNABLES
 * first and restore it at the end.
 */
#include "common/utils/huge_page_heap.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace mirova::utils {
namespace {

// Naming hugetlb, with any value, yields no text at all, while naming one of the limits only drops
// that limit from the additions. An unset and an empty variable both give the additions without a
// leading colon.
TEST(HugePageHeapTest, TheTunablesAreAddedAfterTheUsersOwnUnlessTheyNamedThem) {
  struct Case {
    const char* current;
    std::optional<std::string> expected;
  };
  const std::string ours =
      "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=67108864:"
      "glibc.malloc.arena_max=1";
  const Case cases[] = {
      {nullptr, ours},
      {"", ours},
      {"glibc.malloc.perturb=2", "glibc.malloc.perturb=2:" + ours},
      {"glibc.malloc.hugetlb=0", std::nullopt},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", std::nullopt},
      // A limit the user set stays theirs; the others are still added.
      {"glibc.malloc.trim_threshold=0",
       "glibc.malloc.trim_threshold=0:glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=4194304:"
       "glibc.malloc.arena_max=1"},
      {"glibc.malloc.arena_max=4",
       "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=4194304:"
       "glibc.malloc.trim_threshold=67108864"},
      // A longer name that merely starts the same is another tunable.
      {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:" + ours},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TunablesWithHugePages(c.current), c.expected) << (c.current != nullptr ? c.current : "(unset)");
}

// The process started again puts back what its parent had, set or unset.
TEST(HugePageHeapTest, TheEnvironmentIsPutBackAfterARestart) {
  const char* saved = std::getenv("GLIBC_TUNABLES");
  // The value is copied because the pointer from getenv may no longer be valid after setenv or
  // unsetenv.
  const std::optional<std::string> before = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;

  unsetenv("MIROVA_HUGE_PAGE_HEAP_FROM");
  EXPECT_FALSE(RestoreEnvironmentAfterRestart());

  setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
  // "-" records that the variable was unset; "+" is followed by the value it had.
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

// The launcher's program always hears that it was started so, tunable or
// not, so that it never starts itself again; a start that fails changes
// nothing.
TEST(HugePageHeapTest, TheLaunchedProgramIsToldItWasLaunched) {
  const char* saved = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> before = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv("GLIBC_TUNABLES");
  unsetenv("MIROVA_HUGE_PAGE_HEAP_FROM");

  char missing[] = "/nonexistent/program";
  char* missingArgv[] = {missing, nullptr};
  // The call returns only when the start fails. By then both variables are gone again and errno
  // still tells why.
  StartWithHugePageHeap(missing, missingArgv);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(std::getenv("GLIBC_TUNABLES"), nullptr);
  EXPECT_EQ(std::getenv("MIROVA_HUGE_PAGE_HEAP_FROM"), nullptr);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The standard output survives the start of the new program, so what env prints reaches the
    // pipe.
    dup2(out[1], 1);
    close(out[0]);
    char env[] = "/usr/bin/env";
    char* envArgv[] = {env, nullptr};
    StartWithHugePageHeap(env, envArgv);
    // Reached only if the start failed. _exit keeps the child from running on into the test
    // framework's own exit work, and 127 fails the status check below.
    _exit(127);
  }
  // The parent must close its writing end, or read would never see the end of the data.
  close(out[1]);
  // The leading newline lets the search below match a whole line even if the variable is printed
  // first.
  std::string heard = "\n";
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) heard.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
  // exit.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(heard.find("\nMIROVA_HUGE_PAGE_HEAP_FROM=-\n"), std::string::npos) << heard;

  if (before) setenv("GLIBC_TUNABLES", before->c_str(), 1);
}

}  // namespace
}  // namespace mirova::utils
