#include "ui/gtk/gdk_display.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "platform/display.h"

namespace mirova::gtk {
namespace {

// Runs with the test script's display, and again in a process without one
// (see CMakeLists.txt): both must answer sensibly.
TEST(GdkDisplayTest, AnswersFromTheDesktopOrKeepsTheDefaults) {
  if (!OpenGdkDisplay()) {
    EXPECT_FALSE(platform::HasDisplay());
    EXPECT_EQ(platform::ScreenDpi(), 96);
    EXPECT_EQ(platform::MonitorCount(), 0);
    EXPECT_EQ(platform::WindowBackgroundColor(), 0xFFFFFFu);
    return;
  }
  ASSERT_TRUE(platform::HasDisplay());
  EXPECT_GE(platform::ScreenDpi(), 72);
  EXPECT_EQ(platform::WindowDpi(nullptr), platform::ScreenDpi());
  EXPECT_GE(platform::MonitorCount(), 1);
  int width = 0, height = 0;
  platform::VirtualScreenSize(width, height);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_NE(platform::MonitorAtPoint(0, 0), nullptr);
  EXPECT_EQ(platform::MonitorAtPoint(width + 10, 0), nullptr);
  EXPECT_EQ(platform::MonitorAtPoint(-1000000, -1000000), nullptr);
  // A readable theme: text stands apart from its background.
  EXPECT_NE(platform::WindowBackgroundColor(), platform::WindowTextColor());

  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
  gdk_pixbuf_fill(pixbuf, 0x000000FF);
  void* cursor = platform::CursorFromPixbuf(pixbuf, 31, 31);
  EXPECT_NE(cursor, nullptr);
  if (cursor != nullptr) g_object_unref(cursor);
  g_object_unref(pixbuf);

  // The primary monitor in device pixels is the X server's screen, for a
  // screen of one monitor.
  int primaryWidth = 0, primaryHeight = 0;
  platform::PrimaryMonitorSize(primaryWidth, primaryHeight);
  EXPECT_GT(primaryWidth, 0);
  EXPECT_GT(primaryHeight, 0);
  std::FILE* pipe = platform::MonitorCount() == 1 ? popen("xdpyinfo 2>/dev/null", "r") : nullptr;
  if (pipe == nullptr) return;
  std::string output;
  char buffer[4096];
  while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  pclose(pipe);
  std::smatch match;
  if (std::regex_search(output, match, std::regex("dimensions:\\s+([0-9]+)x([0-9]+) pixels"))) {
    EXPECT_EQ(primaryWidth, std::stoi(match[1].str()));
    EXPECT_EQ(primaryHeight, std::stoi(match[2].str()));
  }
}

}  // namespace
}  // namespace mirova::gtk
