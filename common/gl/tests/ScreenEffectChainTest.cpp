// Screen-effect chains on Mesa's llvmpipe: passes over known frames against
// numpy, the texture units of copies and images, compile errors, parameters
// by exact name, and the state cache's binding after a run.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/screen_effect_chain.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/solid_color_shader.h"
#include "common/gl/tests/OffScreenDrawingTest.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using namespace testing;

// Dividing gl_FragCoord by the texture size puts each fragment on the centre of its own texel, so
// the pass reads every byte without blending in its neighbours. Alpha is inverted too.
constexpr const char* kInvert =
    "uniform sampler2D s_ColorTex;\n"
    "uniform vec2 u_ColorSize;\n"
    "void main()\n"
    "{\n"
    "    OUTPUT_FRAG_COLOR = vec4(1.0) - TEXTURE_2D(s_ColorTex, gl_FragCoord.xy / u_ColorSize);\n"
    "}\n";

// The tests put a known frame in place or draw one, run a chain over it with the fixture's state
// cache, and compare the frame with numpy's. PutFrame takes its rows from the bottom, as GL stores
// them, while ExpectFrame takes them from the top, as images are read.
class ScreenEffectChainTest : public testing::OffScreenDrawingTest {
 protected:
  // Rows of RGBA bytes from the bottom of the frame, blitted into it.
  void PutFrame(const std::vector<uint8_t>& rgba) {
    // The frame is not necessarily framebuffer 0, so its binding is remembered here, used as the
    // target of the blit and bound again for both reading and drawing afterwards.
    const uint32_t frame = GLStateCache::GetFramebufferBinding();
    GLuint texture = Texture(GL_RGBA, kWidth, kHeight, rgba);
    GLuint source = 0;
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame);
    // Source and target have the same size and the filter is nearest, so the bytes arrive
    // unchanged.
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glDeleteFramebuffers(1, &source);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
  }

  // Every pixel of the frame against numpy's, rows from the top.
  void ExpectFrame(const std::vector<double>& expected, int tolerance) {
    // A fatal failure here ends only this helper, which is enough to keep the loops from reading
    // past the end of a short list.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kWidth * kHeight * 4));
    const std::unique_ptr<imageutils::ImageRep> image = ReadFrame();
    // Stops the report once five channels are wrong. The count is looked at between pixels and not
    // between channels, so up to eight failures can appear.
    int wrong = 0;
    for (int row = 0; row < kHeight && wrong < 5; ++row) {
      for (int column = 0; column < kWidth && wrong < 5; ++column) {
        const std::array<int, 4> got = Pixel(*image, column, row);
        const double* want = &expected[static_cast<size_t>((row * kWidth + column) * 4)];
        for (int i = 0; i < 4; ++i) {
          if (std::abs(got[i] - want[i]) > tolerance) {
            ++wrong;
            ADD_FAILURE() << "pixel " << column << "," << row << " channel " << i << ": " << got[i] << " vs "
                          << want[i];
          }
        }
      }
    }
  }

  static std::string ColorOf(const std::string& sampler) {
    // Reads the middle of the texture, which for the 1 by 1 images used here is their only texel.
    return "TEXTURE_2D(" + sampler + ", vec2(0.5))";
  }
};

TEST_F(ScreenEffectChainTest, AnInvertPassGivesTheComplementOfEveryByte) {
  // The seed is fixed, so each run uses the same frame. The complement is printed with its rows
  // reversed, because the frame goes in from the bottom and is compared from the top.
  const auto output = mirova::testing::RunPython(R"(
import numpy
W, H = 64, 48
frame = numpy.random.default_rng(7).integers(0, 256, size=(H, W, 4))
print(' '.join(str(v) for v in frame.flatten()))
print(' '.join(str(v) for v in (255 - frame)[::-1].flatten()))
)");
  ASSERT_TRUE(output.has_value());
  const std::vector<double> numbers = Numbers(*output);
  const size_t count = static_cast<size_t>(kWidth * kHeight * 4);
  // Each of the two frames has 64 * 48 * 4 = 12288 numbers: the first half is the input and the
  // second the expected result.
  ASSERT_EQ(numbers.size(), 2 * count);
  PutFrame(std::vector<uint8_t>(numbers.begin(), numbers.begin() + static_cast<ptrdiff_t>(count)));

  ScreenEffectChain chain;
  std::string errors;
  ASSERT_TRUE(chain.AddSimplePass(kInvert, errors)) << errors;
  chain.Render(StateCache());
  // No tolerance is needed: a byte v is read as v / 255, and 1 - v / 255 is stored as exactly 255
  // - v.
  ExpectFrame({numbers.begin() + static_cast<ptrdiff_t>(count), numbers.end()}, 0);
}

TEST_F(ScreenEffectChainTest, DepthBecomesGreyThenTheOriginalColourIsMixedIn) {
  // A red quad tilted in depth, z = x / 2, over blue.
  SolidColorShader solid;
  ASSERT_TRUE(solid.Compile()) << solid.GetInfoLog();
  geometry::CMatrix4x4 tilt;
  // The matrix is column-major, so a[2] carries x into z and a[0] narrows the quad to x within
  // 0.75. Its window depth runs from 0.25 at the left to 0.75 at the right, and a margin of 8
  // columns on each side keeps blue and depth 1.
  tilt.a[2] = 0.5;
  tilt.a[0] = 0.75;
  solid.modelViewMatrix.Set(tilt.a);
  QuadVertexAttribHelper quad(-1, 1, -1, 1, 0);
  quad.Build();
  StateCache().SetDepthTestEnabled(true);
  StateCache().SetShaderProgram(&solid);
  // Apply makes the program current and the depth test real in GL; the clear, the upload of
  // uniforms and the draw that follow depend on it.
  StateCache().Apply();
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  solid.UploadUniforms();
  quad.DrawAll();

  ScreenEffectChain chain;
  // The first three flags ask for copies of the colour, the original colour and the depth. This
  // pass takes only the depth and replaces the colour with it.
  ASSERT_TRUE(chain.AddPass(
      "uniform sampler2D s_DepthTex;\n"
      "uniform vec2 u_DepthSize;\n"
      "void main()\n"
      "{\n"
      "    float d = TEXTURE_2D(s_DepthTex, gl_FragCoord.xy / u_DepthSize).r;\n"
      "    OUTPUT_FRAG_COLOR = vec4(d, d, d, 1.0);\n"
      "}\n",
      false, false, true, false, false, false));
  // The second pass sees two different colours: the grey left by the first pass, and the frame as
  // it was before the chain ran.
  ASSERT_TRUE(chain.AddPass(
      "uniform sampler2D s_ColorTex;\n"
      "uniform vec2 u_ColorSize;\n"
      "uniform sampler2D s_OriginalColorTex;\n"
      "uniform vec2 u_OriginalColorSize;\n"
      "void main()\n"
      "{\n"
      "    vec4 now = TEXTURE_2D(s_ColorTex, gl_FragCoord.xy / u_ColorSize);\n"
      "    vec4 before = TEXTURE_2D(s_OriginalColorTex, gl_FragCoord.xy / u_OriginalColorSize);\n"
      "    OUTPUT_FRAG_COLOR = mix(now, before, 0.5);\n"
      "}\n",
      true, true, false, false, false, false));
  EXPECT_TRUE(chain.NeedsDepth());
  EXPECT_TRUE(chain.NeedsOriginalColor());
  std::string errors;
  // AddPass only stores the text, so each pass is compiled by its index before the chain is
  // rendered.
  ASSERT_TRUE(chain.CompilePass(errors, 0)) << errors;
  ASSERT_TRUE(chain.CompilePass(errors, 1)) << errors;
  // Neither text above uses the projection or the view, so setting them must not alter the
  // picture.
  const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  chain.SetProjection(projection, 1, 10);
  chain.SetView(projection);
  chain.Render(StateCache());
  // The passes draw with a program of their own, yet afterwards the cache has to report the
  // caller's depth test, depth mask and program.
  EXPECT_TRUE(StateCache().IsDepthTestEnabled());
  EXPECT_TRUE(StateCache().GetDepthMask());
  EXPECT_EQ(StateCache().GetShaderProgram(), &solid);

  // The grey is rounded to a byte before it is mixed, because the second pass reads it back from
  // an 8-bit frame. Depth changes only with x, so all rows are equal.
  const auto output = mirova::testing::RunPython(R"(
import numpy
W, H = 64, 48
out = []
for row in range(H):
    for column in range(W):
        x = (column + 0.5) / (W / 2) - 1
        inside = abs(x) < 0.75
        depth = (x / 0.75 * 0.5 + 1) / 2 if inside else 1.0
        grey = numpy.rint(depth * 255) / 255
        before = numpy.array([1, 0, 0, 1] if inside else [0, 0, 1, 1])
        out.append(numpy.rint((0.5 * numpy.array([grey, grey, grey, 1]) + 0.5 * before) * 255))
print(' '.join(str(int(v)) for p in out for v in p))
)");
  ASSERT_TRUE(output.has_value());
  // Mixing by halves gives values such as 127.5 in the blue margin, which may round either way,
  // hence the tolerance of 1.
  ExpectFrame(Numbers(*output), 1);
}

TEST_F(ScreenEffectChainTest, CopiesTakeTheLowUnitsAndImagesTheirOwnAbove) {
  struct Case {
    const char* name;
    bool color, original, depth;
    std::array<int, 3> units;  // -1 where the copy is not made
  };
  // The copies that are made are numbered from unit 3 without gaps, so the depth gets 4 when there
  // is no original and 5 when there is one. The images start at 6 in every case, however many
  // copies there are.
  const Case cases[] = {
      {"colour and depth", true, false, true, {3, -1, 4}},
      {"all three", true, true, true, {3, 4, 5}},
      {"original alone", false, true, false, {-1, 3, -1}},
  };
  imageutils::ImageRep first;
  first.CreateFilled(1, 1, utils::CColor(255, 0, 0, 255));
  imageutils::ImageRep second;
  second.CreateFilled(1, 1, utils::CColor(0, 255, 0, 255));
  for (const Case& c : cases) {
    ScreenEffectChain chain;
    // The left half shows the first image, the right half the second.
    ASSERT_TRUE(chain.AddPass("uniform sampler2D s_FirstTex;\n"
                              "uniform sampler2D s_SecondTex;\n"
                              "void main()\n"
                              "{\n"
                              "    OUTPUT_FRAG_COLOR = gl_FragCoord.x < 32.0 ? " +
                                  ColorOf("s_FirstTex") + " : " + ColorOf("s_SecondTex") +
                                  ";\n"
                                  "}\n",
                              c.color, c.original, c.depth, false, false, false));
    // The chain makes two uniforms out of the bare name: the sampler s_FirstTex and the size
    // u_FirstSize, both looked up below.
    ASSERT_TRUE(chain.AddTextureParameter("First", &first, 0));
    ASSERT_TRUE(chain.AddTextureParameter("Second", &second, 0));
    std::string errors;
    ASSERT_TRUE(chain.CompilePass(errors, 0)) << errors;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    chain.Render(StateCache());

    ScreenEffectShaderProgram& pass = *chain.GetPass(0);
    // The text declares none of the samplers for the copies, so this reads the units the pass
    // holds for them and not what GL reports.
    const std::array<int, 3> units = {c.color ? pass.colorTex.Get() : -1,
                                      c.original ? pass.originalColorTex.Get() : -1,
                                      c.depth ? pass.depthTex.Get() : -1};
    EXPECT_EQ(units, c.units) << c.name;
    std::vector<int> imageUnits;
    for (const auto& texture : chain.GetTextures()) imageUnits.push_back(texture->unit);
    EXPECT_EQ(imageUnits, (std::vector<int>{6, 7})) << c.name;
    EXPECT_EQ(static_cast<Uniform1i*>(pass.FindParameter("s_SecondTex"))->Get(), 7) << c.name;
    float size[2];
    static_cast<Uniform2f*>(pass.FindParameter("u_FirstSize"))->Get(size);
    EXPECT_EQ(size[0], 1.0f);

    const std::unique_ptr<imageutils::ImageRep> image = ReadFrame();
    // Column 10 lies left of the split at x = 32 and column 50 right of it. Two swapped units
    // would swap the colours.
    EXPECT_EQ(Pixel(*image, 10, 20), (std::array<int, 4>{255, 0, 0, 255})) << c.name;
    EXPECT_EQ(Pixel(*image, 50, 20), (std::array<int, 4>{0, 255, 0, 255})) << c.name;
  }
}

TEST_F(ScreenEffectChainTest, EmptyAndBrokenTextsFailAndParametersNeedTheirExactName) {
  ScreenEffectChain chain;
  std::string errors;
  // An empty text is refused before a pass is added, which is why the count is still 0 and index 0
  // cannot be compiled.
  EXPECT_FALSE(chain.AddPass("", true, false, false, false, false, false));
  EXPECT_FALSE(chain.AddSimplePass("", errors));
  EXPECT_EQ(chain.GetPassCount(), 0);
  EXPECT_FALSE(chain.CompilePass(errors, 0)) << "no such pass";

  // Unlike an empty text, one that does not compile leaves its pass in the chain, so its log can
  // still be read from GetPass(0).
  EXPECT_FALSE(chain.AddSimplePass("void main()\n{\n    this is not glsl;\n}\n", errors));
  EXPECT_FALSE(chain.GetPass(0)->GetInfoLog().empty());
  EXPECT_NE(errors.find(chain.GetPass(0)->GetInfoLog()), std::string::npos) << errors;
  EXPECT_NE(errors.find("    1: #version"), std::string::npos) << errors;
  EXPECT_NE(errors.find("   13:     this is not glsl;"), std::string::npos) << errors;

  // Parameters can be added to a pass that failed to compile, and the lookups below need no
  // working shader.
  ASSERT_TRUE(chain.AddFloatParameter("u_Gain", 0.5f, 0));
  ASSERT_TRUE(chain.AddIntParameter("u_Steps", 3, 0));
  ASSERT_TRUE(chain.AddColorParameter("u_Tint", utils::CColor(255, 0, 0, 255), 0));
  EXPECT_FALSE(chain.AddIntParameter("u_Other", 1, 1)) << "no such pass";
  struct Case {
    const char* name;
    bool found;
  };
  // A longer name, a shorter one and one in another case must all miss, so that neither a match on
  // a prefix nor one that ignores case would pass.
  for (const Case& c : {Case{"u_Gain", true}, Case{"u_Gainx", false}, Case{"u_Gai", false}, Case{"u_gain", false}}) {
    EXPECT_EQ(chain.SetFloatParameter(c.name, 2.0f, 0), c.found) << c.name;
  }
  EXPECT_EQ(static_cast<Uniform1f*>(chain.GetPass(0)->FindParameter("u_Gain"))->Get(), 2.0f);
  EXPECT_FALSE(chain.SetIntParameter("u_Gain", 1, 0)) << "a float parameter is no int";
  EXPECT_TRUE(chain.SetIntParameter("u_Steps", 4, 0));
  EXPECT_FALSE(chain.SetColorParameter("u_Tint ", utils::CColor(0, 0, 0, 255), 0));
  float tint[4];
  static_cast<Uniform4f*>(chain.GetPass(0)->FindParameter("u_Tint"))->Get(tint);
  // Red is still the 1.0 made from 255. Had the name with the trailing space been accepted, black
  // would have made it 0.
  EXPECT_EQ(tint[0], 1.0f);
  chain.Clear();
  EXPECT_EQ(chain.GetPassCount(), 0);
}

TEST_F(ScreenEffectChainTest, AfterARunTheStateCacheTextureIsStillBound) {
  // The texture is unbound again after it is made, so the binding the test relies on can come only
  // from the state cache.
  const GLuint texture = Texture(GL_RGBA, 1, 1, {0, 200, 100, 255});
  glBindTexture(GL_TEXTURE_2D, 0);
  FaceShaderProgram face;
  ASSERT_TRUE(face.Compile()) << face.GetInfoLog();
  face.texture0Enabled.Set(1);
  VertexCache cache;
  cache.Init(kVertexCacheTextureCoordinates, GL_TRIANGLE_STRIP, false);
  // The strip goes bottom left, bottom right, top left, top right and covers the whole frame. All
  // four corners share one texture coordinate, so every pixel gets the same colour.
  for (const float y : {-1.0f, 1.0f}) {
    for (const float x : {-1.0f, 1.0f}) {
      const float st[] = {0.5f, 0.5f};
      cache.AddTextureCoordinate(st, 2);
      cache.AddPosition(x, y, 0);
    }
  }
  // The helper is built once the vertices are in the cache. These carry no colours, so it gets a
  // constant white, which leaves the texture's colour as it is, and is then handed over to the
  // cache.
  auto helper = std::make_unique<FaceVertexAttribHelper>(cache);
  helper->Build();
  const float white[] = {1, 1, 1, 1};
  helper->color.SetConstant(white);
  cache.SetHelper(std::move(helper));

  StateCache().SetTexturingEnabled(true);
  StateCache().SetTexture0(static_cast<int32_t>(texture));
  StateCache().SetShaderProgram(&face);
  // After this GL and the cache agree on the bound texture, which is the state the chain has to
  // bring back.
  StateCache().Apply();
  ScreenEffectChain chain;
  std::string errors;
  // With all the copies switched on, the chain has textures of its own to bind during the run.
  ASSERT_TRUE(chain.AddPass(kInvert, true, true, true, true, false, false));
  ASSERT_TRUE(chain.CompilePass(errors, 0)) << errors;
  chain.Render(StateCache());

  // The cache believes its texture is still bound, so it binds nothing.
  StateCache().SetTexture0(static_cast<int32_t>(texture));
  StateCache().Apply();
  face.UploadUniforms();
  cache.DrawAll();
  // The face is drawn over the inverted frame. Any other texture left bound by the chain would
  // show here in place of these bytes.
  EXPECT_EQ(Pixel(*ReadFrame(), 30, 30), (std::array<int, 4>{0, 200, 100, 255}));
  // The state cache holds a bare pointer to the program and the id of the texture, so both are
  // cleared before the program goes out of scope and the texture is deleted.
  StateCache().SetShaderProgram(nullptr);
  StateCache().SetTexture0(0);
  StateCache().Apply();
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace mirova::gl
