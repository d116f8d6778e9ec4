#include "common/serialization/trace_output.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Every test leaves the switches and files as it found them.
class TraceOutputTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TraceCloseFiles();
    TraceQuietOff();
  }
  mirova::testing::TempDir dir;
};

TEST_F(TraceOutputTest, WritesFormattedTextToTheErrorStreamUnlessQuiet) {
  CaptureStderr();
  EXPECT_EQ(TraceF("%d%% of %s\n", 50, "it"), 1);
  EXPECT_EQ(GetCapturedStderr(), "50% of it\n");

  TraceQuietOn();
  CaptureStderr();
  EXPECT_EQ(TraceF("hidden"), 0);
  EXPECT_EQ(TraceF2("hidden"), 0);
  EXPECT_EQ(TraceNothing("%d", 1), 0);
  EXPECT_EQ(GetCapturedStderr(), "");

  TraceQuietOff();
  CaptureStderr();
  TraceNothing("never %s", "shown");
  TraceF2("second");
  EXPECT_EQ(GetCapturedStderr(), "second");
}

TEST_F(TraceOutputTest, FilesGetTheTextAsFormattedAndCutAt2047Bytes) {
  const auto first = dir / "trace.txt";
  const auto second = dir / "trace2.txt";
  ASSERT_TRUE(mirova::testing::WriteFile(first, "old;"));
  ASSERT_TRUE(mirova::testing::WriteFile(second, "old;"));
  ASSERT_TRUE(TraceOpenFile(first.c_str()));
  ASSERT_TRUE(TraceOpenFile2(second.c_str()));
  EXPECT_FALSE(TraceOpenFile(nullptr));  // a null name keeps the open file

  TraceQuietOn();
  const std::string long_text(3000, 'x');
  EXPECT_EQ(TraceF("%s", long_text.c_str()), 0);  // the flush's result
  EXPECT_EQ(TraceF("%s", "100%d"), 0);            // the text is data, not a format
  TraceF2("two %d", 2);
  TraceCloseFiles();

  EXPECT_EQ(mirova::testing::ReadFile(first), "old;" + std::string(2047, 'x') + "100%d");
  EXPECT_EQ(mirova::testing::ReadFile(second), "two 2");  // the second file starts afresh
}

}  // namespace
