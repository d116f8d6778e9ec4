/*
 * Compares trace output with exact text captured from the error stream, then checks the trace file
 * on disk. The file test points TMPDIR at a scratch folder only while it asks for the path, and
 * the later traces still have to land there.
 */
#include "common/utils/debug_trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

namespace fs = std::filesystem;

TEST(DebugTraceTest, TraceGoesToTheErrorStream) {
  ::testing::internal::CaptureStderr();
  DebugTrace(u"program_id %d attribute %s bound to -1\n", 7, u"pos");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "program_id 7 attribute pos bound to -1\n");

  std::ostringstream out;
  // Here %s takes UTF-16 text and %S a narrow string. The format has no newline, so the stream
  // variant ends the line itself.
  DebugTraceToStream(out, u"%d-%s-%S", 3, u"x", "y");
  EXPECT_EQ(out.str(), "3-x-y\n");
  // Text that looks like a format reaches the trace as it stands.
  ::testing::internal::CaptureStderr();
  DebugTraceText(u"100%d");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "100%d");

  auto& pending = GetPendingTraceLines();
  pending.emplace_back(u"held");
  EXPECT_EQ(&pending, &GetPendingTraceLines());
  EXPECT_EQ(GetPendingTraceLines().back(), mirova_ustring(u"held"));
  // The list is one object shared by later callers, so the test leaves it empty.
  pending.clear();
}

TEST(DebugTraceTest, TraceFileIsPerUserPrivateAndNeverALink) {
  mirova::testing::TempDir dir;
  const char* oldTmp = getenv("TMPDIR");
  const std::string saved = oldTmp ? oldTmp : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  const std::string path = GetDebugTraceFilePath().ToUtf8();
  // TMPDIR goes back before anything is written, yet the traces below are expected at path: once
  // asked for, the path must stay fixed.
  if (oldTmp) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  ASSERT_EQ(path, (dir / ("debug-" + std::to_string(geteuid()) + ".log")).string());

  // What an earlier process left is dropped by the first trace.
  ASSERT_TRUE(mirova::testing::WriteFile(path, "earlier run\n"));
  ::testing::internal::CaptureStderr();
  DebugTraceToFile(u"one %d\n", 1);
  DebugTraceToFile(u"two\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "one 1\ntwo\n");
  EXPECT_EQ(mirova::testing::ReadFile(path), "one 1\ntwo\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted at the trace path is not followed.
  fs::remove(path);
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "victim", "untouched"));
  fs::create_symlink(dir / "victim", path);
  ::testing::internal::CaptureStderr();
  DebugTraceToFile(u"three\n");
  // Refusing the link costs only the file output; the line still reaches the error stream.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "three\n");
  EXPECT_EQ(mirova::testing::ReadFile(dir / "victim"), "untouched");
}

}  // namespace
}  // namespace mirova::utils
