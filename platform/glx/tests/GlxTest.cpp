// The GLX layer on a real X server: what it keeps of GLX's answers belongs to one display.
#include "platform/glx/glx.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Last: X's macros (Status, None) would reach into the headers above.
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace mirova::platform::glx {
namespace {

TEST(GlxTest, VersionAndExtensionsAreThoseOfTheDisplayHandedIn) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') GTEST_SKIP() << "needs an X display";
  Display* first = XOpenDisplay(nullptr);
  Display* second = XOpenDisplay(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  UseDisplay(first);
  const char* firstExtensions = QueryExtensionsString();
  ASSERT_NE(firstExtensions, nullptr);
  EXPECT_EQ(firstExtensions, glXQueryExtensionsString(first, DefaultScreen(first)));
  EXPECT_EQ(QueryExtensionsString(), firstExtensions);
  int major = 0, minor = 0, givenMajor = 0, givenMinor = 0;
  ASSERT_TRUE(QueryVersion(major, minor));
  ASSERT_TRUE(glXQueryVersion(first, &givenMajor, &givenMinor));
  EXPECT_EQ(major, givenMajor);
  EXPECT_EQ(minor, givenMinor);

  // The second display's GLX has answers of its own.
  UseDisplay(second);
  const char* secondExtensions = QueryExtensionsString();
  EXPECT_NE(secondExtensions, firstExtensions);
  EXPECT_EQ(secondExtensions, glXQueryExtensionsString(second, DefaultScreen(second)));
  EXPECT_TRUE(QueryVersion(major, minor));
  EXPECT_EQ(major, givenMajor);
  XCloseDisplay(first);
}

}  // namespace
}  // namespace mirova::platform::glx
