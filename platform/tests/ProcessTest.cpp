/*
 * Starts a generated shell script through SpawnDetached and compares the arguments it recorded
 * with those passed. The child is not waited for directly; a marker file tells when its record is
 * complete.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "testsupport/TestSupport.h"

namespace mirova::platform {
namespace {

// Waits (briefly, in small steps) for a file that a child process writes.
std::optional<std::string> AwaitFile(const std::filesystem::path& path) {
  // Gives up after 1000 steps of 5 ms, about five seconds. The script touches the .done file only
  // after its output is closed, so the record is never read half written.
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path.string() + ".done")) return testing::ReadFile(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

TEST(ProcessTest, PassesEveryArgumentUnchangedWithoutAShell) {
  testing::TempDir dir;
  const auto script = dir / "record.sh";
  const auto record = dir / "argv";
  ASSERT_TRUE(testing::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                             record.string() + "'\ntouch '" + record.string() + ".done'\n"));
  // The script is started as a program by its own path, so it needs the execute bit.
  chmod(script.c_str(), 0700);

  // If a shell parsed this argument, the $(touch ...) part would create the file whose absence is
  // checked at the end.
  const std::string tricky = "a \"b\" $(touch " + (dir / "injected").string() + "); c";
  ASSERT_TRUE(SpawnDetached({script.string(), tricky, "*", ""}));
  EXPECT_EQ(AwaitFile(record), tricky + "\n*\n\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
}

TEST(ProcessTest, ReportsProgramsThatCannotStart) {
  EXPECT_FALSE(SpawnDetached({}));
  EXPECT_FALSE(SpawnDetached({""}));
  EXPECT_FALSE(SpawnDetached({"/nonexistent/program"}));
  EXPECT_FALSE(SpawnDetached({"no-such-program-on-the-path-xyz"}));
}

}  // namespace
}  // namespace mirova::platform
