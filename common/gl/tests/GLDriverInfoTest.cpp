/*
 * Tests the version parser on plain strings, which needs no GL context, and then the driver
 * information of a window context against what GL itself answers. The second test relies on its
 * fixture for a current context.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "common/gl/gl_driver_info.h"
#include "common/gl/tests/GLWindowContext.h"

namespace mirova::gl {
namespace {

TEST(ParseGLVersionTest, TakesTheLeadingNumbers) {
  struct Case {
    std::string text;
    bool parsed;
    int major;
    int minor;
  };
  // Two numbers joined by a dot are needed, so "4" fails, and a major number too big for an int
  // fails as well. The 100 KiB strings check that length alone changes nothing.
  const Case cases[] = {
      {"4.6.0 NVIDIA 472.12", true, 4, 6},
      {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
      {"2.1 Mesa 20.0", true, 2, 1},
      {"WebGL 2.0", true, 2, 0},
      {"  4.5", true, 4, 5},
      {"3.3\r\n(Core Profile)\nMesa", true, 3, 3},
      {"Version 4.5", false, 0, 0},
      {"OpenGL 4.5", false, 0, 0},
      {"", false, 0, 0},
      {"4", false, 0, 0},
      {"99999999999.1", false, 0, 0},
      {"4.6" + std::string(100 * 1024, 'x'), true, 4, 6},
      {std::string(100 * 1024, ' ') + "x", false, 0, 0},
  };
  // Both outputs start at -1, so a failed parse passes only if it writes zeros to them.
  for (const Case& c : cases) {
    int major = -1;
    int minor = -1;
    EXPECT_EQ(ParseGLVersion(c.text.c_str(), &major, &minor), c.parsed) << c.text.substr(0, 40);
    EXPECT_EQ(major, c.major) << c.text.substr(0, 40);
    EXPECT_EQ(minor, c.minor) << c.text.substr(0, 40);
  }
  EXPECT_FALSE(ParseGLVersion(nullptr, nullptr, nullptr));
}

using GLDriverInfoTest = testing::GLWindowContextTest;

TEST_F(GLDriverInfoTest, AgreesWithTheDriversOwnAnswers) {
  const GLDriverInfo& info = context_->GetDriverInfo();
  ASSERT_TRUE(info.gathered);
  GLint major = -1;
  // A query that GL rejects leaves its variable untouched, and -1 then cannot match a real answer.
  GLint minor = -1;
  GLint extensions = -1;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  EXPECT_EQ(info.versionMajor, major);
  EXPECT_EQ(info.versionMinor, minor);
  EXPECT_EQ(static_cast<GLint>(info.extensions.size()), extensions);
  EXPECT_TRUE(info.extensions.contains(utils::mirova_ustring("GL_ARB_compatibility")));
  EXPECT_EQ(info.vendor.ToUtf8(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
  EXPECT_EQ(info.renderer.ToUtf8(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  EXPECT_EQ(info.version.ToUtf8(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

}  // namespace
}  // namespace mirova::gl
