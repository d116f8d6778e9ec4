// The state cache's stipple textures on Mesa's llvmpipe: made once per key
// or mask, holding the pattern's texels, and deleted with the cache.
#include "common/gl/gl_state_cache.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

class GLStateCacheTest : public testing::GLWindowContextTest {
 protected:
  static GLint TextureInteger(GLuint texture, GLenum name, bool level) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = -1;
    if (level) {
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    } else {
      glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
  }

  // The red channel of level 0, tight rows.
  static std::vector<int> Texels(GLuint texture) {
    const GLint width = TextureInteger(texture, GL_TEXTURE_WIDTH, true);
    const GLint height = TextureInteger(texture, GL_TEXTURE_HEIGHT, true);
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height));
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return std::vector<int>(bytes.begin(), bytes.end());
  }

  GLStateCache& Cache() { return *context_->GetStateCache(); }
};

TEST_F(GLStateCacheTest, LineStippleTexturesAreMadeOncePerPatternFactorAndWidth) {
  const LineStipplePattern solid(LineStipplePattern::kSolid);
  EXPECT_EQ(Cache().GetLineStippleTexture(solid, 1.0, 1.0), 0u);
  EXPECT_EQ(Cache().GetLineStippleLength(solid, 1.0, 1.0), 16.0f) << "nothing stored for it";

  const LineStipplePattern dot(0x0001);
  EXPECT_EQ(Cache().GetLineStippleLength(dot, 1.0, 3.0), 16.0f) << "the pattern's own count until made";
  const GLuint texture = Cache().GetLineStippleTexture(dot, 1.0, 3.0);
  ASSERT_NE(texture, 0u);
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_EQ(Cache().GetLineStippleTexture(dot, 1.0, 3.0), texture);
  EXPECT_EQ(Cache().GetLineStippleTexture(LineStipplePattern(dot), 1.0, 3.0), texture);
  EXPECT_EQ(Cache().GetLineStippleLength(dot, 1.0, 3.0), 48.0f);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WIDTH, true), 64);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_MIN_FILTER, false), GL_LINEAR);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WRAP_S, false), GL_REPEAT);

  const GLuint wider = Cache().GetLineStippleTexture(dot, 1.0, 4.0);
  EXPECT_NE(wider, 0u);
  EXPECT_NE(wider, texture);
  EXPECT_EQ(Cache().GetLineStippleLength(dot, 1.0, 4.0), 64.0f);

  // Nothing left to draw: no texture, and nothing cached.
  EXPECT_EQ(Cache().GetLineStippleTexture(LineStipplePattern(0x8888), 1.0, 0.5), 0u);

  // Eight steps at factor and width 1 are their own texels.
  LineStipplePattern eight;
  const uint8_t bits = 0b10011101;
  eight.SetBits(&bits, 8);
  const GLuint eightTexture = Cache().GetLineStippleTexture(eight, 1.0, 1.0);
  ASSERT_NE(eightTexture, 0u);
  const std::vector<int> row{255, 0, 255, 255, 255, 0, 0, 255};
  std::vector<int> expected = row;
  expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(Texels(eightTexture), expected);
  EXPECT_EQ(Cache().GetLineStippleLength(eight, 1.0, 1.0), 8.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateCacheTest, PolygonStippleTexturesUnpackTheMaskByAddress) {
  EXPECT_EQ(Cache().GetPolygonStippleTexture(nullptr), 0u);

  std::array<uint8_t, 128> mask{};
  for (size_t k = 0; k < mask.size(); ++k) mask[k] = static_cast<uint8_t>((k * 73 + 29) % 256);
  const GLuint texture = Cache().GetPolygonStippleTexture(mask.data());
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WIDTH, true), 32);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_HEIGHT, true), 32);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_MAG_FILTER, false), GL_NEAREST);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WRAP_T, false), GL_REPEAT);

  std::ostringstream input;
  for (const uint8_t byte : mask) input << int(byte) << ' ';
  const auto output = mirova::testing::RunPython(R"(
import sys, numpy
mask = numpy.array(sys.stdin.read().split(), dtype=numpy.uint8)
print(' '.join(str(v) for v in numpy.unpackbits(mask).astype(int) * 255))
)",
                                                 input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream values(*output);
  std::vector<int> expected;
  for (int value = 0; values >> value;) expected.push_back(value);
  const std::vector<int> texels = Texels(texture);
  EXPECT_EQ(texels, expected);

  // The address is the key: a mask changed in place keeps its texture.
  mask.fill(0xFF);
  EXPECT_EQ(Cache().GetPolygonStippleTexture(mask.data()), texture);
  EXPECT_EQ(Texels(texture), texels);
  const std::array<uint8_t, 128> other{};
  const GLuint otherTexture = Cache().GetPolygonStippleTexture(other.data());
  EXPECT_NE(otherTexture, texture);
  EXPECT_EQ(Texels(otherTexture), std::vector<int>(32 * 32, 0));
}

TEST_F(GLStateCacheTest, DestroyingTheCacheDeletesItsTextures) {
  auto cache = std::make_unique<GLStateCache>(context_->GetCapabilities());
  const std::array<uint8_t, 128> mask{0x80};
  const GLuint polygon = cache->GetPolygonStippleTexture(mask.data());
  const GLuint line = cache->GetLineStippleTexture(LineStipplePattern(0x3333), 2.0, 1.0);
  const GLuint line2 = cache->GetLineStippleTexture(LineStipplePattern(0x3333), 2.0, 2.0);
  for (const GLuint texture : {polygon, line, line2}) EXPECT_TRUE(glIsTexture(texture));
  cache.reset();
  for (const GLuint texture : {polygon, line, line2}) EXPECT_FALSE(glIsTexture(texture));
}

}  // namespace
}  // namespace mirova::gl
