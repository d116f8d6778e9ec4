#include "platform/display.h"

#include <gtest/gtest.h>

namespace mirova::platform {
namespace {

// Runs with the display of the test environment when there is one, and in a
// second run without any (see CMakeLists.txt): both must answer sensibly.
TEST(DisplayTest, AnswersWithOrWithoutADisplay) {
  int width = -1, height = -1;
  VirtualScreenSize(width, height);
  int primaryWidth = -1, primaryHeight = -1;
  PrimaryMonitorSize(primaryWidth, primaryHeight);
  EXPECT_EQ(MonitorAtPoint(-1000000, -1000000), nullptr);
  if (!HasDisplay()) {
    EXPECT_EQ(ScreenDpi(), 96);
    EXPECT_EQ(WindowDpi(nullptr), 96);
    EXPECT_EQ(MonitorCount(), 0);
    EXPECT_EQ(MonitorAtPoint(0, 0), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(primaryWidth, 0);
    EXPECT_EQ(primaryHeight, 0);
    EXPECT_EQ(WindowBackgroundColor(), 0xFFFFFFu);
    EXPECT_EQ(WindowTextColor(), 0u);
    return;
  }
  EXPECT_GE(ScreenDpi(), 72);
  EXPECT_EQ(WindowDpi(nullptr), ScreenDpi());
  EXPECT_GE(MonitorCount(), 1);
  EXPECT_NE(MonitorAtPoint(0, 0), nullptr);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_GT(primaryWidth, 0);
  EXPECT_GT(primaryHeight, 0);
  EXPECT_EQ(MonitorAtPoint(width + 10, 0), nullptr);
  // A readable theme: text stands apart from its background.
  EXPECT_NE(WindowBackgroundColor(), WindowTextColor());
}

}  // namespace
}  // namespace mirova::platform
