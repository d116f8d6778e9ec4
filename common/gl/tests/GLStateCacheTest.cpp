// The state cache on Mesa's llvmpipe: the calls Apply makes for what changed
// and GL's state after it; the stipple textures, made once per key or mask,
// holding the pattern's texels, and deleted once.
#include "common/gl/gl_state_cache.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/tests/GLCallRecorder.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/typed_uniforms.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// Gives the tests read access to textures and to the context's own cache. The helpers bind
// textures directly, without telling the cache, and leave texture 0 bound on the active unit.
class GLStateCacheTest : public testing::GLWindowContextTest {
 protected:
  // With level set, the query reads the image at level 0, such as its width; otherwise it reads a
  // parameter of the texture object, such as a filter. The -1 survives if GL rejects the query.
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
    // The buffer has exactly width times height bytes. GL's default pack alignment of 4 would pad
    // rows whose width is not a multiple of 4 and write past its end, so it is set to 1 and then
    // put back.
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
  // Asking for the length does not make the texture. Before it exists the answer is the pattern's
  // 16 steps; afterwards it is 16 × factor 1 × width 3 = 48.
  EXPECT_EQ(Cache().GetLineStippleLength(dot, 1.0, 3.0), 16.0f) << "the pattern's own count until made";
  const GLuint texture = Cache().GetLineStippleTexture(dot, 1.0, 3.0);
  ASSERT_NE(texture, 0u);
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_EQ(Cache().GetLineStippleTexture(dot, 1.0, 3.0), texture);
  // A copy of the pattern finds the same texture, so the key is the pattern's value, not the
  // object's address.
  EXPECT_EQ(Cache().GetLineStippleTexture(LineStipplePattern(dot), 1.0, 3.0), texture);
  EXPECT_EQ(Cache().GetLineStippleLength(dot, 1.0, 3.0), 48.0f);
  // The 48 steps sit in 64 texels, the next power of two, so the texture's width cannot stand in
  // for the stipple length.
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WIDTH, true), 64);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_MIN_FILTER, false), GL_LINEAR);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WRAP_S, false), GL_REPEAT);

  // The width is part of the key: the same pattern at width 4 gets its own texture, with length 16
  // × 4 = 64.
  const GLuint wider = Cache().GetLineStippleTexture(dot, 1.0, 4.0);
  EXPECT_NE(wider, 0u);
  EXPECT_NE(wider, texture);
  EXPECT_EQ(Cache().GetLineStippleLength(dot, 1.0, 4.0), 64.0f);

  // Nothing left to draw: no texture, and nothing cached.
  EXPECT_EQ(Cache().GetLineStippleTexture(LineStipplePattern(0x8888), 1.0, 0.5), 0u);

  // Eight steps at factor and width 1 are their own texels.
  LineStipplePattern eight;
  // Bits are read from the lowest up: 1, 0, 1, 1, 1, 0, 0, 1, which gives the row of texels below.
  const uint8_t bits = 0b10011101;
  eight.SetBits(&bits, 8);
  const GLuint eightTexture = Cache().GetLineStippleTexture(eight, 1.0, 1.0);
  ASSERT_NE(eightTexture, 0u);
  const std::vector<int> row{255, 0, 255, 255, 255, 0, 0, 255};
  std::vector<int> expected = row;
  // The texture holds the eight steps twice, 16 texels in all, while the length stays at 8 for one
  // repeat.
  expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(Texels(eightTexture), expected);
  EXPECT_EQ(Cache().GetLineStippleLength(eight, 1.0, 1.0), 8.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateCacheTest, PolygonStippleTexturesUnpackTheMaskByAddress) {
  EXPECT_EQ(Cache().GetPolygonStippleTexture(nullptr), 0u);

  std::array<uint8_t, 128> mask{};
  // Since 73 is odd, the 128 bytes all differ, so swapped bytes or rows would show up in the
  // comparison.
  for (size_t k = 0; k < mask.size(); ++k) mask[k] = static_cast<uint8_t>((k * 73 + 29) % 256);
  const GLuint texture = Cache().GetPolygonStippleTexture(mask.data());
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WIDTH, true), 32);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_HEIGHT, true), 32);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_MAG_FILTER, false), GL_NEAREST);
  EXPECT_EQ(TextureInteger(texture, GL_TEXTURE_WRAP_T, false), GL_REPEAT);

  std::ostringstream input;
  // Without the int, the stream would write each byte as a character instead of a number.
  for (const uint8_t byte : mask) input << int(byte) << ' ';
  // unpackbits takes the highest bit first. The first byte is 29, or 00011101, so the first eight
  // texels are 0 0 0 255 255 255 0 255. The 128 bytes give 1024 texels, 32 rows of 32.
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
  // A mask of zeros is still a mask and gets a texture, unlike the null pointer above, which
  // yields 0.
  const std::array<uint8_t, 128> other{};
  const GLuint otherTexture = Cache().GetPolygonStippleTexture(other.data());
  EXPECT_NE(otherTexture, texture);
  EXPECT_EQ(Texels(otherTexture), std::vector<int>(32 * 32, 0));
}

TEST_F(GLStateCacheTest, DestroyingTheCacheDeletesItsTextures) {
  // The test builds its own cache so that it can destroy it while the context, and the context's
  // cache, live on to answer glIsTexture.
  auto cache = std::make_unique<GLStateCache>(context_->GetCapabilities());
  const std::array<uint8_t, 128> mask{0x80};
  const GLuint polygon = cache->GetPolygonStippleTexture(mask.data());
  const GLuint line = cache->GetLineStippleTexture(LineStipplePattern(0x3333), 2.0, 1.0);
  // Only the width differs from the line above, so the cache holds two textures for one pattern
  // and has to delete both.
  const GLuint line2 = cache->GetLineStippleTexture(LineStipplePattern(0x3333), 2.0, 2.0);
  for (const GLuint texture : {polygon, line, line2}) EXPECT_TRUE(glIsTexture(texture));
  cache.reset();
  for (const GLuint texture : {polygon, line, line2}) EXPECT_FALSE(glIsTexture(texture));
}

// Releasing has to forget the names as well as delete the textures. GL may give a freed name to
// someone else, and a cache that still held it would hand out or delete a texture it does not own.
TEST_F(GLStateCacheTest, ReleasedStippleTexturesAreNeitherHandedOutNorDeletedAgain) {
  auto cache = std::make_unique<GLStateCache>(context_->GetCapabilities());
  const std::array<uint8_t, 128> mask{0x80};
  const LineStipplePattern dashed(0x3333);
  const GLuint polygon = cache->GetPolygonStippleTexture(mask.data());
  const GLuint line = cache->GetLineStippleTexture(dashed, 2.0, 1.0);
  // 16 steps × factor 2 × width 1 = 32; once the texture is released, the answer falls back to 16.
  EXPECT_EQ(cache->GetLineStippleLength(dashed, 2.0, 1.0), 32.0f);
  cache->ReleaseStippleTextures();
  EXPECT_FALSE(glIsTexture(polygon));
  EXPECT_FALSE(glIsTexture(line));
  EXPECT_EQ(cache->GetLineStippleLength(dashed, 2.0, 1.0), 16.0f) << "the length goes with its texture";

  // Others' textures under the freed names, as a driver that reuses names
  // would give them.
  const GLuint others[2] = {polygon, line};
  // Binding an unused name creates a texture under it in a compatibility context, which takes the
  // freed names on purpose.
  for (const GLuint other : others) glBindTexture(GL_TEXTURE_2D, other);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(glIsTexture(polygon));
  // The mask's address has not changed, so an entry left behind would return the old name here.
  // The new name must differ from both, as they are in use again.
  const GLuint fresh = cache->GetPolygonStippleTexture(mask.data());
  EXPECT_NE(fresh, others[0]);
  EXPECT_NE(fresh, others[1]);
  EXPECT_TRUE(glIsTexture(fresh));
  // The cache's destructor must delete the fresh texture and leave the two others alone.
  cache.reset();
  EXPECT_TRUE(glIsTexture(others[0]));
  EXPECT_TRUE(glIsTexture(others[1]));
  EXPECT_FALSE(glIsTexture(fresh));
  glDeleteTextures(2, others);
}

using testing::GLCall;
using testing::GLCallRecording;

// Gives each test a new cache with line width limits fixed at 10 for solid and 4 for stippled
// lines, so the expected calls do not depend on the driver's limits.
class GLStateCacheApplyTest : public GLStateCacheTest {
 protected:
  void SetUp() override {
    GLStateCacheTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the context is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The overrides are static and outlive the test, hence the reset in TearDown. They are set
    // before Initialize so that they are in force when it runs.
    PlatformCapabilitiesAndWorkarounds::SetMaxSolidLineWidthOverride(10.0f);
    PlatformCapabilitiesAndWorkarounds::SetMaxStippledLineWidthOverride(4.0f);
    auto capabilities = std::make_shared<PlatformCapabilitiesAndWorkarounds>();
    ASSERT_TRUE(capabilities->Initialize(context_->GetDriverInfo()));
    cache_ = std::make_unique<GLStateCache>(capabilities);
  }
  void TearDown() override {
    // The cache's destructor deletes textures, so it must run before the base class takes down the
    // context.
    cache_.reset();
    PlatformCapabilitiesAndWorkarounds::ResetOverrides();
    GLStateCacheTest::TearDown();
  }

  std::unique_ptr<GLStateCache> cache_;
};

TEST_F(GLStateCacheApplyTest, FirstApplySendsEveryStateInOrderAndTheSecondNothing) {
  {
    GLCallRecording recording;
    cache_->Apply();
    // The order matters, since the vectors are compared element by element. Unit 2 is made active
    // only for its own bind and unit 0 is restored after it. glCullFace is missing because culling
    // is off, and the depth mask and clear color because their setters call GL directly.
    const std::vector<GLCall> expected = {
        {"glUseProgram", {0}},
        {"glLineWidth", {1}},
        {"glDisable", {GL_DEPTH_TEST}},
        {"glDepthFunc", {GL_LESS}},
        {"glDisable", {GL_BLEND}},
        {"glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {"glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_ADD}},
        {"glDisable", {GL_POLYGON_OFFSET_FILL}},
        {"glPolygonOffset", {0, 0}},
        {"glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL}},
        {"glDisable", {GL_CULL_FACE}},
        {"glFrontFace", {GL_CCW}},
        {"glBindTexture", {GL_TEXTURE_2D, 0}},
        {"glActiveTexture", {GL_TEXTURE2}},
        {"glBindTexture", {GL_TEXTURE_2D, 0}},
        {"glActiveTexture", {GL_TEXTURE0}},
        {"glEnable", {GL_MULTISAMPLE}},
        {"glViewport", {0, 0, 0, 0}},
    };
    EXPECT_EQ(recording.Calls(), expected);
    recording.Clear();
    cache_->Apply();
    EXPECT_EQ(recording.Calls(), std::vector<GLCall>{});
  }
  EXPECT_EQ(cache_->GetDirtyBits(), 0u);
}

TEST_F(GLStateCacheApplyTest, ChangesSendWhatTheyShould) {
  // Static, so that the lambdas can use it without a capture and its address stays valid while the
  // cache holds it.
  static const uint8_t kMask[128] = {};
  struct Case {
    const char* name;
    std::function<void(GLStateCache&)> change;
    std::vector<GLCall> calls;
  };
  // The rows share one cache and build on each other, so their order counts. Width 20 is cut to
  // 10; scale 3 then asks for 60 and is cut to 10 again; the dashed pattern swaps the limit for 4.
  // A negative texture handle binds its absolute value, so -7 binds 7.
  const std::vector<Case> cases = {
      {"width over the solid limit", [](GLStateCache& c) { c.SetLineWidth(20); }, {{"glLineWidth", {10}}}},
      {"scaled width", [](GLStateCache& c) { c.SetLineWidthScale(3); }, {{"glLineWidth", {10}}}},
      {"dashed stipple takes the stippled limit", [](GLStateCache& c) { c.SetLineStipple(LineStipplePattern(0x0F0F)); },
       {{"glLineWidth", {4}}}},
      {"unsupported blend factor", [](GLStateCache& c) { c.SetBlendFuncSeparate(GL_DST_ALPHA, GL_ONE, GL_ONE, GL_ZERO); },
       {{"glBlendFuncSeparate", {GL_ZERO, GL_ONE, GL_ONE, GL_ZERO}}}},
      {"points filled", [](GLStateCache& c) { c.SetPolygonMode(GL_POINT); },
       {{"glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL}}}},
      {"outline", [](GLStateCache& c) { c.SetPolygonMode(GL_LINE); }, {{"glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE}}}},
      {"alpha-only handle", [](GLStateCache& c) { c.SetTexture0(-7); }, {{"glBindTexture", {GL_TEXTURE_2D, 7}}}},
      {"culling", [](GLStateCache& c) { c.SetCullFace(GL_BACK); }, {{"glEnable", {GL_CULL_FACE}}, {"glCullFace", {GL_BACK}}}},
      {"offset unchanged still sent", [](GLStateCache& c) { c.SetPolygonOffset(0, 0); }, {{"glPolygonOffset", {0, 0}}}},
      {"same values twice send nothing",
       [](GLStateCache& c) {
         // Each value comes from the cache itself, so the row holds whatever the earlier rows have
         // left there.
         c.SetDepthFunc(c.GetDepthFunc());
         c.SetBlendEnabled(c.IsBlendEnabled());
         c.SetLineWidth(c.GetLineWidth());
         c.SetCullFace(c.GetCullFace());
         c.SetLineStipple(c.GetLineStipple());
         c.SetTexture0(c.GetTexture0());
       },
       {}},
      {"states only the shaders read",
       [](GLStateCache& c) {
         // These setters lead to no GL call, yet the dirty bits must still be clear after Apply,
         // as the loop checks for every row.
         c.SetAlphaFunc(GL_GREATER, 0.5f);
         c.SetTexturingEnabled(true);
         c.SetPolygonStipple(kMask);
         c.SetLineStippleFactor(3);
         c.SetPolygonStippleScale(2);
       },
       {}},
  };
  for (const Case& c : cases) {
    // This sends what is still pending, above all the full set from a new cache, before recording
    // starts. The record then holds only what the row's change causes.
    cache_->Apply();
    GLCallRecording recording;
    c.change(*cache_);
    cache_->Apply();
    EXPECT_EQ(recording.Calls(), c.calls) << c.name;
    EXPECT_EQ(cache_->GetDirtyBits(), 0u) << c.name;
  }
}

TEST_F(GLStateCacheApplyTest, SettersMarkOnlyChangesExceptOffsetAndAlphaTest) {
  cache_->Apply();
  cache_->SetDepthFunc(GL_LEQUAL);
  EXPECT_EQ(cache_->GetDirtyBits(), GLStateCache::kDepthFuncBit);
  cache_->Apply();
  cache_->SetDepthFunc(GL_LEQUAL);
  // 1 and 0 are the values a new cache starts with, so setting them again marks nothing.
  cache_->SetLineWidth(1.0);
  cache_->SetTexture0(0);
  EXPECT_EQ(cache_->GetDirtyBits(), 0u);
  cache_->SetLineWidth(0.1);  // no float holds it: marks every time
  cache_->Apply();
  cache_->SetLineWidth(0.1);
  EXPECT_EQ(cache_->GetDirtyBits(), GLStateCache::kLineWidthBit);
  cache_->Apply();
  // The offset is already 0, 0, and its bit is set all the same.
  cache_->SetPolygonOffset(0, 0);
  cache_->SetAlphaFunc(0, 0);
  EXPECT_EQ(cache_->GetDirtyBits(), GLStateCache::kPolygonOffsetBit | GLStateCache::kAlphaFuncBit);
  cache_->SetLineStipple(LineStipplePattern(0x00FF));
  EXPECT_TRUE(cache_->GetDirtyBits() & GLStateCache::kLineStippleBit);
  // A new stipple marks the width scale too, because the pattern decides whether the solid or the
  // stippled width limit applies.
  EXPECT_TRUE(cache_->GetDirtyBits() & GLStateCache::kLineWidthScaleBit);

  // The immediate ones reach GL in the setter.
  cache_->Apply();
  GLCallRecording recording;
  // The second call changes nothing and must not reach GL, so the record below has a single
  // glDepthMask.
  cache_->SetDepthMask(false);
  cache_->SetDepthMask(false);
  cache_->SetViewport(1, 2, 3, 4);
  cache_->SetClearColor(utils::CColor(255, 0, 51, 255));
  // The channels are divided by 255, and 51 / 255 = 0.2. The expected value is written 0.2f
  // because the recorder widens a float to double, and that differs from the double 0.2.
  EXPECT_EQ(recording.Calls(), (std::vector<GLCall>{{"glDepthMask", {0}},
                                                   {"glViewport", {1, 2, 3, 4}},
                                                   {"glClearColor", {1, 0, 0.2f, 1}}}));
  // The clear color sets no dirty bit, unlike the depth mask and the viewport, which set theirs
  // even though GL already has the value.
  EXPECT_EQ(cache_->GetDirtyBits(), GLStateCache::kDepthMaskBit | GLStateCache::kViewportBit);
  // Turns depth writes back on in GL; with the mask off, clearing the depth buffer would have no
  // effect.
  cache_->SetDepthMask(true);
}

// Sets values that differ from the starting ones, so that a state Apply failed to send would show
// when GL is asked directly.
TEST_F(GLStateCacheApplyTest, GLHoldsTheCachedStatesAfterApply) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // glGenTextures only reserves a name; the first bind creates the texture.
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindTexture(GL_TEXTURE_2D, 0);
  cache_->SetLineWidth(3);
  cache_->SetDepthTestEnabled(true);
  cache_->SetDepthFunc(GL_GEQUAL);
  cache_->SetBlendEnabled(true);
  cache_->SetBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_DST_COLOR, GL_ZERO, GL_SRC_ALPHA);
  cache_->SetBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
  cache_->SetPolygonOffsetFillEnabled(true);
  cache_->SetPolygonOffset(1.5f, 2.0f);
  cache_->SetPolygonMode(GL_LINE);
  cache_->SetCullFace(GL_FRONT);
  cache_->SetFrontFace(GL_CW);
  // The negative handle and the plain one on the next line name the same texture, so both units
  // must report it.
  cache_->SetTexture0(-static_cast<int32_t>(texture));
  cache_->SetTexture2(texture);
  cache_->SetMultisampleEnabled(false);
  cache_->SetViewport(2, 3, 40, 30);
  cache_->Apply();

  // Some queries return several values, four for GL_VIEWPORT, so the array must have room for them
  // whichever index is wanted.
  const auto integer = [](GLenum name, int index = 0) {
    GLint values[4] = {};
    glGetIntegerv(name, values);
    return values[index];
  };
  const auto real = [](GLenum name, int index = 0) {
    GLfloat values[4] = {};
    glGetFloatv(name, values);
    return values[index];
  };
  EXPECT_EQ(real(GL_LINE_WIDTH), 3.0f);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_GEQUAL);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE);
  EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_DST_COLOR);
  EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ZERO);
  EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_SRC_ALPHA);
  EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
  EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), GL_MAX);
  EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 1.5f);
  EXPECT_EQ(real(GL_POLYGON_OFFSET_UNITS), 2.0f);
  EXPECT_EQ(integer(GL_POLYGON_MODE), GL_LINE);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);
  EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
  // Apply has bound a texture on unit 2 by now, and must have gone back to unit 0.
  EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), texture);
  glActiveTexture(GL_TEXTURE2);
  EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), texture);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
  EXPECT_EQ(integer(GL_VIEWPORT, 0), 2);
  EXPECT_EQ(integer(GL_VIEWPORT, 3), 30);

  // Back to the defaults for the context's next user.
  cache_.reset();
  // A new cache counts every state as changed, so a single Apply resets them all. Its viewport
  // starts as 0, 0, 0, 0, which is why the window's size is set first.
  GLStateCache defaults(context_->GetCapabilities());
  defaults.SetViewport(0, 0, kWidth, kHeight);
  defaults.Apply();
  glDeleteTextures(1, &texture);
}

TEST_F(GLStateCacheApplyTest, PolygonStippleBindsItsTextureAndRoundedScale) {
  Uniform1i enabled;
  Uniform1f scale;
  // With no mask set, the result is false and the shader's switch is 0.
  EXPECT_FALSE(cache_->BindPolygonStipple(enabled, scale));
  EXPECT_EQ(enabled.Get(), 0);

  static const uint8_t kMask[128] = {0xAA};
  cache_->SetPolygonStipple(kMask);
  // The scale is rounded to a whole number and kept at 1 or more: 0.4 rounds to 0 and becomes 1,
  // -2 becomes 1, and 2.5 goes up to 3.
  for (const auto& [stippleScale, expected] :
       std::vector<std::pair<double, float>>{{0.4, 1}, {2.5, 3}, {-2, 1}, {1.49, 1}}) {
    cache_->SetPolygonStippleScale(stippleScale);
    EXPECT_TRUE(cache_->BindPolygonStipple(enabled, scale));
    EXPECT_EQ(enabled.Get(), 1);
    EXPECT_EQ(scale.Get(), expected) << stippleScale;
  }
  // Binding puts the stipple texture into the cache's texture 2, under the same name a direct
  // request for this mask returns.
  EXPECT_EQ(cache_->GetTexture2(), cache_->GetPolygonStippleTexture(kMask));
  EXPECT_NE(cache_->GetTexture2(), 0u);
}

}  // namespace
}  // namespace mirova::gl
