/*
 * Checks the display queries first with no backend, then with a fake one installed, and again
 * after its removal. The backend is state shared by the whole process, so the second test has to
 * take its own out again; ExpectDefaults serves both as the starting check and as proof of the
 * removal.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

namespace mirova::platform {
namespace {

// The address of marker stands for a known window, a monitor and a cursor, so a test can tell by
// pointer that an answer came from this object.
class FixedDisplay final : public DisplayBackend {
 public:
  int ScreenDpi() override { return 144; }
  int WindowDpi(void* window) override { return window == &marker ? 192 : 144; }
  void* MonitorAtPoint(int x, int y) override { return x >= 0 && y >= 0 ? &marker : nullptr; }
  int MonitorCount() override { return 2; }
  void VirtualScreenSize(int& width, int& height) override { width = 3840, height = 1080; }
  void PrimaryMonitorSize(int& width, int& height) override { width = 1920, height = 1080; }
  bool WindowBackgroundColor(std::uint32_t& colour) override { return colour = 0x303030, true; }
  // Returns false without writing a colour, which makes the caller fall back to its default.
  bool WindowTextColor(std::uint32_t&) override { return false; }
  void* CursorFromPixbuf(void*, int, int) override { return &marker; }
  int marker = 0;
};

void ExpectDefaults() {
  // Starting at -1 shows that the queries really write 0 rather than leave the variables alone.
  int width = -1, height = -1, primaryWidth = -1, primaryHeight = -1;
  VirtualScreenSize(width, height);
  PrimaryMonitorSize(primaryWidth, primaryHeight);
  int pixbuf = 0;
  EXPECT_FALSE(HasDisplay());
  EXPECT_EQ(ScreenDpi(), 96);
  EXPECT_EQ(WindowDpi(&pixbuf), 96);
  EXPECT_EQ(MonitorCount(), 0);
  EXPECT_EQ(MonitorAtPoint(0, 0), nullptr);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(primaryWidth, 0);
  EXPECT_EQ(primaryHeight, 0);
  EXPECT_EQ(WindowBackgroundColor(), 0xFFFFFFu);
  EXPECT_EQ(WindowTextColor(), 0u);
  EXPECT_EQ(CursorFromPixbuf(&pixbuf, 0, 0), nullptr);
}

TEST(DisplayTest, WithoutABackendEveryQueryAnswersItsDefault) { ExpectDefaults(); }

TEST(DisplayTest, QueriesReachTheInstalledBackendUntilItIsRemoved) {
  FixedDisplay display;
  ASSERT_EQ(SetDisplayBackend(&display), nullptr);
  EXPECT_TRUE(HasDisplay());
  EXPECT_EQ(ScreenDpi(), 144);
  EXPECT_EQ(WindowDpi(nullptr), 144);  // no window: the screen's
  EXPECT_EQ(WindowDpi(&display.marker), 192);
  EXPECT_EQ(MonitorCount(), 2);
  EXPECT_EQ(MonitorAtPoint(-1, 0), nullptr);
  EXPECT_EQ(MonitorAtPoint(5, 5), &display.marker);
  int width = 0, height = 0;
  VirtualScreenSize(width, height);
  EXPECT_EQ(width, 3840);
  PrimaryMonitorSize(width, height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_EQ(WindowBackgroundColor(), 0x303030u);
  EXPECT_EQ(WindowTextColor(), 0u);  // the backend has none: the default stays
  int pixbuf = 0;
  EXPECT_EQ(CursorFromPixbuf(&pixbuf, 1, 1), &display.marker);
  // The fake would return its marker even here, so null proves that a null pixbuf is turned away
  // before the backend is asked.
  EXPECT_EQ(CursorFromPixbuf(nullptr, 1, 1), nullptr);
  // The call hands back the backend it replaces. It must run before display goes out of scope, or
  // later queries would reach a dead object.
  EXPECT_EQ(SetDisplayBackend(nullptr), &display);
  ExpectDefaults();
}

}  // namespace
}  // namespace mirova::platform
