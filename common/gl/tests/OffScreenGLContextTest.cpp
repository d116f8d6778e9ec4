// The colour-depth and pixel-format helpers of off-screen read-back.
#include "common/gl/offscreen_gl_context.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "common/gl/tests/GraphicsLogCapture.h"

namespace mirova::gl {
namespace {

// Checks helpers that work on plain numbers, so no GL context is made. A colour depth is split
// evenly with green taking the remainder, as 16 gives 5, 6, 5 and 32 gives 10, 12, 10. The other
// tests cover the warning for unexpected depths and the properties of pixel formats.
TEST(OffScreenGLContextTest, SplitColorBits) {
  struct Case {
    int32_t bits, red, green, blue;
  };
  const Case cases[] = {{0, 0, 0, 0}, {15, 5, 5, 5}, {16, 5, 6, 5}, {24, 8, 8, 8}, {32, 10, 12, 10}};
  for (const Case& c : cases) {
    // Preset to -1 so that a depth of 0 must really write its zeros.
    int32_t red = -1, green = -1, blue = -1;
    SplitColorBits(c.bits, red, green, blue);
    EXPECT_EQ(red, c.red) << c.bits;
    EXPECT_EQ(green, c.green) << c.bits;
    EXPECT_EQ(blue, c.blue) << c.bits;
  }
}

TEST(OffScreenGLContextTest, CheckColorBitsWarnsOutsideFifteenSixteenAndTwentyFour) {
  testing::GraphicsLogCapture log;
  struct Case {
    int32_t bits;
    bool warns;
  };
  const Case cases[] = {{15, false}, {16, false}, {24, false}, {32, true}, {0, true}, {-8, true}};
  for (const Case& c : cases) {
    // Emptied for each depth, so that the counts below belong to this call alone.
    log.Clear();
    CheckColorBits(c.bits);
    const std::string line = "CheckColorBits() encountered unexpected color depth: " + std::to_string(c.bits) + "\n";
    EXPECT_EQ(log.Count(line), c.warns ? 1 : 0) << log.Text();
    // Counting the bare name as well catches a warning worded differently from the expected line.
    EXPECT_EQ(log.Count("CheckColorBits"), c.warns ? 1 : 0);
  }
}

TEST(OffScreenGLContextTest, PixelFormats) {
  struct Case {
    uint32_t format;
    int32_t bytes;
    bool bgr;
  };
  // A size of 0 bytes marks a format as unsupported, and the support check must agree with it.
  const Case cases[] = {{GL_RGB, 3, false}, {GL_BGR, 3, true},  {GL_RGBA, 4, false},
                        {GL_BGRA, 4, true}, {GL_RED, 0, false}, {GL_LUMINANCE, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(BytesPerPixelOfFormat(c.format), c.bytes) << c.format;
    EXPECT_EQ(IsSupportedPixelFormat(c.format), c.bytes != 0) << c.format;
    EXPECT_EQ(IsBgrPixelFormat(c.format), c.bgr) << c.format;
  }
}

}  // namespace
}  // namespace mirova::gl
