/*
 * Checks a pixel format's text form, bit sums and pattern matching on plain values, without a GL
 * context.
 */
#include "common/gl/pixel_format_config.h"

#include <gtest/gtest.h>

namespace mirova::gl {
namespace {

TEST(PixelFormatConfigTest, DefaultIsTheDefaultRequestAndReadsAsText) {
  const PixelFormatConfig config;
  EXPECT_EQ(config.ToString().ToUtf8(), "DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:0 FF:0");
  EXPECT_EQ(config.GetColorBitsSum(), 24);
  EXPECT_EQ(config.GetColorAndAlphaBitsSum(), 32);
  // The eighth value is double buffering and the ninth FF, so 0 and 1 here read as SGL and FF:1.
  const PixelFormatConfig single{10, 10, 10, 2, 0, 0, 4, 0, 1};
  EXPECT_EQ(single.ToString().ToUtf8(), "SGL RGBA:10-10-10-2 Depth:0 Stencil:0 MSAA:4 FF:1");
}

TEST(PixelFormatConfigTest, PatternFieldsOfMinusOneMatchAnything) {
  const PixelFormatConfig format{8, 8, 8, 8, 24, 8, 4, 1, 1};
  struct Case {
    PixelFormatConfig pattern;
    bool matches;
  };
  // Only -1 is a wildcard. 0 is compared like any other value, so a pattern with 0 samples rejects
  // the 4-sample format, and alpha 0 rejects alpha 8.
  const Case cases[] = {
      {format, true},
      {{-1, -1, -1, -1, -1, -1, -1, -1, -1}, true},
      {{-1, -1, -1, -1, -1, -1, 4, -1, 1}, true},
      {{-1, -1, -1, -1, -1, -1, 0, -1, -1}, false},
      {{-1, -1, -1, -1, -1, -1, -1, -1, 0}, false},
      {{8, 8, 8, 0, -1, -1, -1, -1, -1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(format.MatchesPattern(c.pattern), c.matches) << c.pattern.ToString().ToUtf8();
  EXPECT_FALSE(format == PixelFormatConfig());
  EXPECT_TRUE(format == format);
}

}  // namespace
}  // namespace mirova::gl
