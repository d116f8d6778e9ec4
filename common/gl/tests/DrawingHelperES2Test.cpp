// The shader drawing helper on Mesa's llvmpipe: Begin/End blocks through the
// immediate cache, the matrix stacks against numpy's glOrtho and glFrustum,
// clip planes and the light fixed in eye space, and the stencil, blending,
// texture and read-back state as GL reports it.
#include "common/gl/drawing_helper_es2.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/fixed_function_state_es2.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/line_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using Rgba = std::array<int, 4>;

// Reading stops at the first token that isn't a number, so failed or cut-off script output gives a
// short vector rather than an error. Callers must therefore check the size before they index into
// the result.
std::vector<double> DrawingHelperES2Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v = 0; in >> v;) values.push_back(v);
  return values;
}

// Fits only state with a single value, because GL writes as many integers as the state has; the
// viewport dimensions, for example, need an array of two. A name that GL refuses leaves the result
// at 0 and an error pending.
GLint DrawingHelperES2Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Each test gets its own off-screen context, and with it fresh helper state. Vertices are given
// straight in clip coordinates, which works as long as the matrix stacks are still at identity; a
// test that changes a matrix and then draws a frame triangle has to load the identity first.
class DrawingHelperES2Test : public ::testing::Test {
 protected:
  // The centre of pixel x lies at (x + 0.5) / 16 - 1 in clip coordinates. The 16 in the Python
  // scripts is half of this size, and the pixel positions in the tests assume it too, so a new
  // size means changing them all.
  static constexpr int kSize = 32;

  void SetUp() override {
    // A skip or failed assertion here keeps the test body from running, but googletest still calls
    // TearDown, which therefore has to cope with a null context_.
    if (!testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
    context_ = CreateOffScreenGLContext(kSize, kSize, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context_, nullptr) << log_.Text();
    // The pointer is borrowed from the context and must not be used after context_ is reset. The
    // cast yields null if the context made another kind of helper, which the next assertion turns
    // into a failure of the setup.
    helper_ = dynamic_cast<DrawingHelperES2*>(context_->GetDrawingHelper());
    ASSERT_NE(helper_, nullptr);
    helper_->SetViewport(0, 0, kSize, kSize);
    helper_->SetClearColor(utils::CColor(0, 0, 0, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    // The context has to go while the window system layer is still initialised, so this comes
    // before Terminate.
    context_.reset();
    // These two settings are static and would outlive the fixture, so they are put back for
    // whichever test runs next in the same process.
    FixedFunctionStateES2::SetUseWideLines(true);
    FixedFunctionStateES2::SetAntiAliasWideLines(false);
    WGLUtils::Terminate();
  }

  // Window coordinates, bottom row 0.
  static Rgba Pixel(int x, int y) {
    glFinish();
    // If GL refuses the read, the pixel stays all zero. Its alpha of 0 then fails the whole-pixel
    // comparisons, which expect 255 there, so a failed read can't pass for black.
    GLubyte rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }
  // A triangle over the whole frame, its corners at (-1, -1), (3, -1), (-1, 3).
  void FrameTriangle(const utils::CColor* colors = nullptr) {
    // The long edge runs along x + y = 2 and touches the frame only at its corner (1, 1), so one
    // triangle covers every pixel centre without an inner edge. The block is left open on purpose:
    // the caller can look at the immediate cache first and must then call End to draw.
    const double corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
    helper_->Begin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
      // With no colours passed, Color is not called inside the block, so the current colour
      // applies to the whole triangle.
      if (colors != nullptr) helper_->Color(colors[i]);
      helper_->Vertex(corners[i][0], corners[i][1]);
    }
  }
  // The colour numpy interpolates over the frame triangle for the pixel
  // centres, one row of four bytes per pixel.
  static std::vector<Rgba> Interpolated(const std::string& colors, const std::vector<std::array<int, 2>>& pixels) {
    // The pixels go to the script one per line on standard input, and the results come back in the
    // same order.
    std::string input;
    for (const auto& p : pixels) input += std::to_string(p[0]) + " " + std::to_string(p[1]) + "\n";
    // The colours are pasted into the script as a numpy literal. For each pixel it solves for the
    // three corner weights that sum to 1 and give the pixel centre, then mixes the colours with
    // them. With red, green and blue corners, pixel (0, 0) has its centre at -0.96875 on both
    // axes, weights of 0.984375, 0.0078125 and 0.0078125, and so the colour (251, 2, 2, 255).
    const auto output = mirova::testing::RunPython(R"(
import sys
import numpy
colors = numpy.array()" + colors + R"() / 255.0
corners = numpy.array([[-1.0, -1.0], [3.0, -1.0], [-1.0, 3.0]])
for line in sys.stdin:
    x, y = (float(v) for v in line.split())
    p = numpy.array([(x + 0.5) / 16 - 1, (y + 0.5) / 16 - 1])
    a = numpy.array([corners[:, 0], corners[:, 1], [1, 1, 1]])
    w = numpy.linalg.solve(a, numpy.append(p, 1))
    print(' '.join(str(int(v)) for v in numpy.rint((w @ colors) * 255)))
)",
                                                   input);
    std::vector<Rgba> expected;
    // A script that couldn't run gives an empty result, which the caller catches by comparing the
    // number of colours with the number of pixels.
    if (!output) return expected;
    const std::vector<double> values = DrawingHelperES2Numbers(*output);
    // The bound drops an incomplete group of four at the end instead of reading past the values.
    for (size_t i = 0; i + 3 < values.size(); i += 4)
      expected.push_back({int(values[i]), int(values[i + 1]), int(values[i + 2]), int(values[i + 3])});
    return expected;
  }
  static void ExpectNear(const Rgba& actual, const Rgba& expected, const std::string& what) {
    // One step of tolerance per channel absorbs the different rounding of the rasteriser and
    // numpy. The check doesn't abort, so one wrong pixel reports all its channels.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1) << what << " channel " << i;
  }

  // Built with the fixture, before SetUp runs, so it already captures what is logged while the
  // context is created.
  testing::GraphicsLogCapture log_;
  std::unique_ptr<OffScreenGLContext> context_;
  DrawingHelperES2* helper_ = nullptr;
};

// The factor is back at 1 before the values are checked, so the 2.0s can only have been taken when
// the second helper was constructed. The early reset also keeps the global factor from leaking
// into later tests if a check fails.
TEST_F(DrawingHelperES2Test, ANewHelperFollowsTheDisplayScale) {
  EXPECT_STREQ(helper_->GetTypeName(), "kDrawingHelperES2");
  EXPECT_EQ(helper_->GetGLContext(), context_.get());
  utils::SetDpiScaleFactor(2);
  DrawingHelperES2 scaled(*context_);
  utils::SetDpiScaleFactor(1);
  EXPECT_EQ(scaled.GetLineWidth(), 2.0);
  EXPECT_EQ(scaled.GetLineStippleFactor(), 2.0);
  EXPECT_EQ(scaled.GetPolygonStippleScale(), 2.0);
}

TEST_F(DrawingHelperES2Test, OneColourBeforeBeginColoursTheBlockWithoutPerVertexColours) {
  helper_->Color(utils::CColor(255, 128, 0, 255));
  FrameTriangle();
  // The block is still open here, so the cache can be inspected with its vertices in place, before
  // End draws them. Three positions and no colours show that a single colour is not copied to each
  // vertex.
  ASSERT_NE(helper_->GetImmediateCache(), nullptr);
  EXPECT_EQ(helper_->GetImmediateCache()->GetPositionCount(), 3u);
  EXPECT_EQ(helper_->GetImmediateCache()->GetColorCount(), 0u);
  helper_->End();
  for (const auto& p : {std::array<int, 2>{0, 0}, {31, 0}, {0, 31}, {16, 16}})
    EXPECT_EQ(Pixel(p[0], p[1]), (Rgba{255, 128, 0, 255})) << p[0] << " " << p[1];
}

TEST_F(DrawingHelperES2Test, ColoursInsideTheBlockAreInterpolatedPerVertex) {
  const std::vector<std::array<int, 2>> pixels = {{0, 0}, {30, 1}, {1, 30}, {16, 16}, {9, 21}};
  struct Case {
    const char* name;
    const char* numpyColors;
    // Chooses the hand-written block below instead of FrameTriangle, because the first Color call
    // inside the block must come after a vertex.
    bool colorAfterFirstVertex;
  };
  // A colour first given after the first vertex leaves that vertex the
  // colour that was current for it.
  const Case cases[] = {
      {"one colour per vertex", "[[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255]]", false},
      {"colour after the first vertex", "[[255, 0, 0, 255], [0, 255, 0, 255], [0, 255, 0, 255]]", true},
  };
  for (const Case& c : cases) {
    // Without this clear, the second case could pass on pixels left by the first.
    helper_->Clear(GL_COLOR_BUFFER_BIT);
    const std::vector<Rgba> expected = Interpolated(c.numpyColors, pixels);
    ASSERT_EQ(expected.size(), pixels.size()) << c.name;
    if (c.colorAfterFirstVertex) {
      // The colours here and in the other branch must agree with the numpy text in the table. This
      // block should give red, green, green: the first vertex keeps the colour set before Begin,
      // and the third takes over the second's.
      helper_->Color(utils::CColor(255, 0, 0, 255));
      helper_->Begin(GL_TRIANGLES);
      helper_->Vertex(-1.0, -1.0);
      helper_->Color(utils::CColor(0, 255, 0, 255));
      helper_->Vertex(3.0, -1.0);
      helper_->Vertex(-1.0, 3.0);
    } else {
      const utils::CColor colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
      FrameTriangle(colors);
    }
    // All three vertices have a colour even in the case with one Color call inside the block. The
    // first vertex, recorded before that call, has had its colour filled in afterwards.
    EXPECT_EQ(helper_->GetImmediateCache()->GetColorCount(), 3u) << c.name;
    helper_->End();
    for (size_t i = 0; i < pixels.size(); ++i)
      ExpectNear(Pixel(pixels[i][0], pixels[i][1]), expected[i], std::string(c.name) + " at pixel " + std::to_string(i));
  }
}

TEST_F(DrawingHelperES2Test, ATextureCoordinateFirstGivenAfterAVertexLeavesThatVertexItsEarlierValue) {
  // Set outside the block, so it is merely the current value. It has to be written into the first
  // vertex later, once a second coordinate shows that the block needs them per vertex.
  helper_->TexCoord(0.25, 0.5);
  helper_->Begin(GL_TRIANGLES);
  helper_->Vertex(0.0, 0.0);
  helper_->TexCoord(0.75, 1.0);
  helper_->Vertex(1.0, 0.0);
  const VertexCache& cache = *helper_->GetImmediateCache();
  ASSERT_EQ(cache.GetTextureCoordinateCount(), 2u);
  const float* data = cache.GetData().data();
  const auto offset = static_cast<size_t>(cache.GetTextureCoordinateOffset());
  // A coordinate given as two numbers is stored as three, with 1 as the last.
  EXPECT_EQ((std::array<float, 3>{data[offset], data[offset + 1], data[offset + 2]}),
            (std::array<float, 3>{0.25f, 0.5f, 1.0f}));
  // Vertex data is interleaved and the stride counts floats, so the coordinate of vertex i starts
  // at i * stride + offset.
  const size_t second = cache.GetStride() + offset;
  EXPECT_EQ((std::array<float, 3>{data[second], data[second + 1], data[second + 2]}),
            (std::array<float, 3>{0.75f, 1.0f, 1.0f}));
  // Two vertices make no triangle, so closing the block draws nothing; the test is only about the
  // recorded data.
  helper_->End();
}

TEST_F(DrawingHelperES2Test, ABlockOfAnUndrawnModeDrawsNothingAndLeavesNothingForTheNext) {
  constexpr GLenum kQuads = 7;
  helper_->Color(utils::CColor(255, 255, 255, 255));
  // Its fourth to sixth vertices would make a triangle over the top half.
  const double quads[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 0.1}, {3, 0.1}, {-1, 3}, {0, 0}, {0, 0}};
  helper_->Begin(kQuads);
  for (const auto& v : quads) helper_->Vertex(v[0], v[1]);
  helper_->End();
  EXPECT_EQ(Pixel(16, 16), (Rgba{0, 0, 0, 255}));
  // End must empty the cache even for a mode it doesn't draw, or the eight vertices would be drawn
  // together with the next block.
  EXPECT_EQ(helper_->GetImmediateCache()->GetVertexCount(), 0u);

  helper_->Begin(GL_TRIANGLES);
  helper_->Vertex(-1.0, -1.0);
  helper_->Vertex(0.0, -1.0);
  helper_->Vertex(-1.0, 0.0);
  helper_->End();
  // The small triangle is bounded by x + y = -1. Pixel (2, 2) has its centre at -0.84375 on both
  // axes, a sum of -1.6875, and so lies inside.
  EXPECT_EQ(Pixel(2, 2), (Rgba{255, 255, 255, 255}));
  // The centre is at about (0.03, 0.78), inside the triangle that the fourth to sixth vertices of
  // the earlier block would form. White here would mean that old vertices were still in the cache.
  EXPECT_EQ(Pixel(16, 28), (Rgba{0, 0, 0, 255}));
  // End outside a block does nothing.
  helper_->End();
}

// The count is read while the block is open. The table brackets the length tolerance: 1.0004 still
// counts as unit length and 1.001 does not. The 0.6 and 0.8 case has length 1 without lying on an
// axis, and lines record no normal even when it is of unit length.
TEST_F(DrawingHelperES2Test, NormalsAreRecordedOnlyWhenOfUnitLengthAndForFaces) {
  struct Case {
    double x, y, z;
    GLenum mode;
    size_t normals;
  };
  const Case cases[] = {
      {0, 0, 2, GL_TRIANGLES, 0},      {0, 0, 1, GL_TRIANGLES, 3},      {0, 0.6, 0.8, GL_TRIANGLE_FAN, 3},
      {0, 0, 1.0004, GL_TRIANGLES, 3}, {0, 0, 1.001, GL_TRIANGLES, 0}, {0, 0, 1, GL_LINES, 0},
  };
  for (const Case& c : cases) {
    helper_->SetNormal(c.x, c.y, c.z);
    helper_->Begin(c.mode);
    for (int i = 0; i < 3; ++i) helper_->Vertex(i, 0);
    EXPECT_EQ(helper_->GetImmediateCache()->GetNormalCount(), c.normals) << c.x << " " << c.y << " " << c.z;
    helper_->End();
  }
}

TEST_F(DrawingHelperES2Test, TheCurrentNormalReachesTheShaderAsGiven) {
  // Not of unit length, so not recorded: the block is lit with the normal
  // as the constant attribute, which the shader normalises.
  helper_->SetLightingEnabled(true);
  helper_->SetLightEnabled(true);
  helper_->SetLightDiffuse(utils::CColor(255, 255, 255, 255));
  // With both ambient colours black, only the diffuse term is left, so a face turned away from the
  // light comes out fully black.
  helper_->SetLightAmbient(utils::CColor(0, 0, 0, 255));
  helper_->SetSceneAmbient(utils::CColor(0, 0, 0, 255));
  helper_->SetLightDirection(geometry::CVector3d(0, 0, 1));
  helper_->Color(utils::CColor(255, 255, 255, 255));
  // The lit pass runs first and nothing is cleared in between. If the second pass failed to draw,
  // the pixel would keep 255 where 0 is expected.
  for (const double z : {2.0, -2.0}) {
    helper_->SetNormal(geometry::CVector3d(0, 0, z));
    FrameTriangle();
    helper_->End();
    const int lit = z > 0 ? 255 : 0;
    EXPECT_EQ(Pixel(16, 16), (Rgba{lit, lit, lit, 255})) << z;
  }
}

TEST_F(DrawingHelperES2Test, GeneratedTextureCoordinatesFollowThePlanes) {
  // Each coordinate is the product of its plane with the vertex (x, y, z, 1). For (3, 4, 5) these
  // planes give s = 3 and t = 4; the stored third component is 1.
  const double sPlane[] = {1, 0, 0, 0};
  const double tPlane[] = {0, 1, 0, 0};
  helper_->EnableTexGen(sPlane, tPlane);
  helper_->Begin(GL_TRIANGLES);
  helper_->Vertex(3.0, 4.0, 5.0);
  const VertexCache& cache = *helper_->GetImmediateCache();
  const auto offset = static_cast<size_t>(cache.GetTextureCoordinateOffset());
  const float* st = cache.GetData().data() + offset;
  EXPECT_EQ((std::array<float, 3>{st[0], st[1], st[2]}), (std::array<float, 3>{3, 4, 1}));
  EXPECT_EQ(cache.GetTextureCoordinateKind(), kTextureCoordinatesCompleted);
  helper_->End();

  // Through a 32-texel gradient, s running from 0 to 1 over the frame: each
  // column shows its own texel.
  imageutils::ImageRep gradient;
  gradient.Create(kSize, 1, imageutils::ImageRep::kRGB);
  // The red value is eight times the texel index, from 0 to 248, so a column's colour tells which
  // texel it sampled.
  for (int i = 0; i < kSize; ++i) gradient.SetPixelColor(i, 0, utils::CColor(i * 8, 0, 0, 255));
  const int texture = helper_->CreateTexture(&gradient, false, false, false);
  ASSERT_GT(texture, 0);
  // s = 0.5 * x + 0.5 puts every pixel centre on a texel centre. Column 5 has x = -0.65625 and s =
  // 0.171875, which is 5.5 texels, so it shows texel 5 with a red of 40. Hitting the centres keeps
  // the comparison exact, without a tolerance. The t plane is constant at 0.5, the middle of the
  // single row.
  const double sFrame[] = {0.5, 0, 0, 0.5};
  const double tFrame[] = {0, 0, 0, 0.5};
  // The planes have to be set before the vertices are given, because the coordinates are worked
  // out as each vertex is recorded.
  helper_->EnableTexGen(sFrame, tFrame);
  helper_->SetTexturingEnabled(true);
  helper_->BindTexture(texture);
  helper_->Color(utils::CColor(255, 255, 255, 255));
  FrameTriangle();
  helper_->End();
  helper_->DisableTexGen();
  const auto output = mirova::testing::RunPython(R"(
import numpy
x = numpy.arange(32)
s = ((x + 0.5) / 16 - 1) * 0.5 + 0.5
print(' '.join(str(int(v)) for v in numpy.floor(s * 32) * 8))
)");
  ASSERT_TRUE(output.has_value());
  const std::vector<double> expected = DrawingHelperES2Numbers(*output);
  ASSERT_EQ(expected.size(), size_t{kSize});
  for (int x = 0; x < kSize; ++x) EXPECT_EQ(Pixel(x, 5)[0], int(expected[x])) << "column " << x;
  helper_->DeleteTexture(texture);
}

// The stacks against numpy's glOrtho and glFrustum, column-major.
TEST_F(DrawingHelperES2Test, MatricesMatchNumpy) {
  const auto output = mirova::testing::RunPython(R"(
import numpy
def ortho(l, r, b, t, n, f):
    m = numpy.identity(4)
    m[0, 0], m[1, 1], m[2, 2] = 2 / (r - l), 2 / (t - b), -2 / (f - n)
    m[0, 3], m[1, 3], m[2, 3] = -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n)
    return m
def frustum(l, r, b, t, n, f):
    m = numpy.zeros((4, 4))
    m[0, 0], m[1, 1] = 2 * n / (r - l), 2 * n / (t - b)
    m[0, 2], m[1, 2], m[2, 2], m[3, 2] = (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1
    m[2, 3] = -2 * f * n / (f - n)
    return m
def translate(x, y, z):
    m = numpy.identity(4)
    m[:3, 3] = [x, y, z]
    return m
rows = [
    ortho(-2, 3, -1, 4, 0.5, 10),
    ortho(0, 32, 0, 32, -1, 1),
    frustum(-1, 1, -1, 1, 1, 100),
    frustum(-0.3, 0.5, -0.2, 0.4, 0.1, 50),
    translate(1, 2, 3) @ numpy.diag([2, 3, 4, 1]) @ frustum(-0.3, 0.5, -0.2, 0.4, 0.1, 50),
]
for m in rows:
    print(' '.join(repr(v) for v in m.flatten(order='F')))
)");
  ASSERT_TRUE(output.has_value());
  const std::vector<double> values = DrawingHelperES2Numbers(*output);
  // The script prints one line of 16 values per case, in the order of the table below. Row i
  // belongs to case i, so a case added to one list needs its row in the other.
  ASSERT_EQ(values.size(), 5u * 16);
  struct Case {
    const char* name;
    GLenum mode;
    // A plain function pointer is enough because the lambdas capture nothing; the helper and the
    // mode are passed in.
    void (*apply)(DrawingHelperES2&, GLenum);
  };
  const Case cases[] = {
      // The translation before it is gone: SetOrtho replaces the top.
      {"ortho after a translation", GL_PROJECTION,
       [](DrawingHelperES2& h, GLenum m) {
         h.Translate(m, 5, 6, 7);
         h.SetOrtho(m, -2, 3, -1, 4, 0.5, 10);
       }},
      {"window ortho", GL_MODELVIEW, [](DrawingHelperES2& h, GLenum m) { h.SetOrtho(m, 0, 32, 0, 32, -1, 1); }},
      {"frustum", GL_PROJECTION, [](DrawingHelperES2& h, GLenum m) { h.SetFrustum(m, -1, 1, -1, 1, 1, 100); }},
      {"off-centre frustum", GL_TEXTURE,
       [](DrawingHelperES2& h, GLenum m) { h.SetFrustum(m, -0.3, 0.5, -0.2, 0.4, 0.1, 50); }},
      {"translate, scale, multiply", 0x1234,
       [](DrawingHelperES2& h, GLenum m) {
         // This mode falls on the model-view stack, which still holds the matrix of the window
         // ortho case. Without the reset, the product would start from that.
         h.LoadIdentity(m);
         // Each call multiplies the top from the right, so the result is translation times scale
         // times frustum, the same order as in the script's last row.
         h.Translate(m, 1, 2, 3);
         h.Scale(m, 2, 3, 4);
         h.MultMatrix(m, geometry::CMatrix4x4::Frustum(-0.3, 0.5, -0.2, 0.4, 0.1, 50));
       }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].apply(*helper_, cases[i].mode);
    double matrix[16];
    helper_->GetMatrix(cases[i].mode, matrix);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(matrix[k], values[16 * i + k], 1e-12) << cases[i].name << " " << k;
  }
  // Any mode but the projection and texture ones is the model-view stack.
  double modelView[16];
  helper_->GetMatrix(GL_MODELVIEW, modelView);
  // Element 14 is row 2 of the last column. The product just built has about -0.80 there, while
  // the window ortho case has 0, so a separate stack for the unknown mode would show up here.
  EXPECT_NEAR(modelView[14], values[16 * 4 + 14], 1e-12);
}

TEST_F(DrawingHelperES2Test, PushAndPopKeepTheDepthAndTheBottomMatrixStays) {
  FixedFunctionStateES2& state = *helper_->GetFixedFunctionState();
  helper_->LoadMatrix(GL_PROJECTION, geometry::CMatrix4x4::Translation(1, 0, 0).a);
  // Applying clears the stale flag, so the check after the pushes measures the pushes alone.
  state.ApplyMatrices();
  helper_->PushMatrix(GL_PROJECTION);
  helper_->PushMatrix(GL_PROJECTION);
  EXPECT_FALSE(state.AreMatricesStale()) << "a push leaves the top as it was";
  EXPECT_EQ(helper_->GetMatrixStackDepth(GL_PROJECTION), 3u);
  EXPECT_EQ(helper_->GetMatrixStackDepth(GL_MODELVIEW), 1u);
  // Changes only the copy on top; the pop that follows has to throw this shift away.
  helper_->Translate(GL_PROJECTION, 0, 2, 0);
  helper_->PopMatrix(GL_PROJECTION);
  EXPECT_TRUE(state.AreMatricesStale());
  helper_->PopMatrix(GL_PROJECTION);
  EXPECT_EQ(helper_->GetMatrixStackDepth(GL_PROJECTION), 1u);

  // The bottom one stays, and the call is logged once.
  log_.Clear();
  helper_->PopMatrix(GL_PROJECTION);
  EXPECT_EQ(helper_->GetMatrixStackDepth(GL_PROJECTION), 1u);
  double top[16];
  helper_->GetMatrix(GL_PROJECTION, top);
  // Elements 12 and 13 are the x and y translation. The 1 comes from the matrix loaded at the
  // start, and the 0 shows that the shift by 2 went with its pushed copy.
  EXPECT_EQ(top[12], 1.0);
  EXPECT_EQ(top[13], 0.0);
  EXPECT_EQ(log_.Count("PopMatrix"), 1) << log_.Text();

  // The texture stack marks only its own flag.
  state.ApplyMatrices();
  // Both flags are cleared first, so what is stale afterwards comes from the push and pop on the
  // texture stack.
  state.ApplyTextureMatrix();
  helper_->PushMatrix(GL_TEXTURE);
  helper_->PopMatrix(GL_TEXTURE);
  EXPECT_TRUE(state.IsTextureMatrixStale());
  EXPECT_FALSE(state.AreMatricesStale());
}

TEST_F(DrawingHelperES2Test, AClipPlaneIsFixedUnderTheModelViewOfItsTime) {
  // x_model >= 0 under a shift of 0.5: x_eye >= 0.5, or from column 24 on.
  helper_->Translate(GL_MODELVIEW, 0.5, 0, 0);
  const double plane[] = {1, 0, 0, 0};
  // The plane is turned into eye space at this call. Under the shift, (1, 0, 0, 0) becomes (1, 0,
  // 0, -0.5). Column 23 has its centre at 0.46875 and is cut off, while column 24 at 0.53125
  // stays.
  helper_->SetClipPlane(0, plane);
  helper_->SetClipPlaneEnabled(0, true);
  // Undoes the shift so that the triangle covers the whole frame again. A plane worked out only
  // when drawing would now cut at x = 0 and keep the columns from 16 on.
  helper_->LoadIdentity(GL_MODELVIEW);
  double stored[4];
  helper_->GetClipPlane(0, stored);
  // The getter returns the plane as it was passed in, not its eye-space form.
  EXPECT_EQ((std::array<double, 4>{stored[0], stored[1], stored[2], stored[3]}), (std::array<double, 4>{1, 0, 0, 0}));
  EXPECT_TRUE(helper_->IsClipPlaneEnabled(0));
  helper_->Color(utils::CColor(255, 255, 255, 255));
  FrameTriangle();
  helper_->End();
  const auto output = mirova::testing::RunPython(R"(
import numpy
eye_plane = numpy.array([1.0, 0, 0, 0]) @ numpy.linalg.inv(numpy.array(
    [[1, 0, 0, 0.5], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1.0]]))
x = (numpy.arange(32) + 0.5) / 16 - 1
print(' '.join('255' if v >= 0 else '0' for v in eye_plane[0] * x + eye_plane[3]))
)");
  ASSERT_TRUE(output.has_value());
  const std::vector<double> expected = DrawingHelperES2Numbers(*output);
  ASSERT_EQ(expected.size(), size_t{kSize});
  for (int x = 0; x < kSize; ++x) EXPECT_EQ(Pixel(x, 3)[0], int(expected[x])) << "column " << x;
}

TEST_F(DrawingHelperES2Test, ALightDirectionIsFixedUnderTheModelViewOfItsTime) {
  // Rotated by 60 degrees about x when set; the face faces +z afterwards.
  const double c = 0.5, s = std::sqrt(3.0) / 2;
  // Column-major: the third column, (0, -s, c), is where the z axis ends up, and thus the
  // eye-space direction expected below.
  const double rotation[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  helper_->LoadMatrix(GL_MODELVIEW, rotation);
  helper_->SetLightDirection(geometry::CVector3d(0, 0, 1));
  // If the direction were transformed only when drawing, it would now point straight at the face
  // and light it with 255 instead of about half of that.
  helper_->LoadIdentity(GL_MODELVIEW);
  const geometry::CUnitVector3d direction = helper_->GetLightDirection();
  EXPECT_NEAR(direction.y, -s, 1e-6);
  EXPECT_NEAR(direction.z, c, 1e-6);
  helper_->SetLightingEnabled(true);
  helper_->SetLightEnabled(true);
  helper_->SetLightDiffuse(utils::CColor(255, 255, 255, 255));
  helper_->SetLightAmbient(utils::CColor(0, 0, 0, 255));
  helper_->SetSceneAmbient(utils::CColor(0, 0, 0, 255));
  helper_->SetNormal(0, 0, 1);
  helper_->Color(utils::CColor(255, 255, 255, 255));
  FrameTriangle();
  helper_->End();
  const auto output = mirova::testing::RunPython(R"(
import numpy
a = numpy.radians(60)
r = numpy.array([[1, 0, 0], [0, numpy.cos(a), -numpy.sin(a)], [0, numpy.sin(a), numpy.cos(a)]])
light = r @ numpy.array([0, 0, 1.0])
print(int(numpy.rint(max(light @ numpy.array([0, 0, 1.0]), 0) * 255)))
)");
  ASSERT_TRUE(output.has_value());
  const int expected = std::stoi(*output);
  // Half of 255 is 127.5, right between two byte values, so either rounding has to be accepted.
  ExpectNear(Pixel(16, 16), {expected, expected, expected, 255}, "lit");
}

TEST_F(DrawingHelperES2Test, StencilOperationsAndFunctionAsGLSeesThem) {
  // The helper takes its arguments as stencil fail, pass, depth fail, whereas glStencilOp puts the
  // depth-fail operation second. The queries below pin down that the pass operation ends up as the
  // depth-pass one, for the back face as well.
  helper_->SetStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_PASS_DEPTH_PASS), GL_INCR_WRAP);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_KEEP);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_INCR_WRAP);
  GLenum fail = 0, pass = 0, depthFail = 0;
  helper_->GetStencilOp(&fail, &pass, &depthFail);
  EXPECT_EQ((std::array<GLenum, 3>{fail, pass, depthFail}), (std::array<GLenum, 3>{GL_KEEP, GL_INCR_WRAP, GL_KEEP}));

  // GL_INVERT is not among the operations sent: GL gets GL_KEEP, the helper keeps GL_INVERT.
  helper_->SetStencilOp(GL_KEEP, GL_INVERT, GL_KEEP);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_PASS_DEPTH_PASS), GL_KEEP);
  helper_->GetStencilOpSeparate(GL_BACK, &fail, &pass, &depthFail);
  EXPECT_EQ(pass, GLenum{GL_INVERT});

  // A triple read back goes to the separate setter in the same order.
  helper_->SetStencilOpSeparate(GL_FRONT, GL_REPLACE, GL_DECR_WRAP, GL_INCR);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_FAIL), GL_REPLACE);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR_WRAP);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR);
  helper_->GetStencilOpSeparate(GL_FRONT, &fail, &pass, &depthFail);
  EXPECT_EQ((std::array<GLenum, 3>{fail, pass, depthFail}), (std::array<GLenum, 3>{GL_REPLACE, GL_DECR_WRAP, GL_INCR}));
  helper_->GetStencilOpSeparate(GL_BACK, &fail, &pass, &depthFail);
  // Setting the front face alone leaves the back one with the operation from the earlier call for
  // both faces.
  EXPECT_EQ(pass, GLenum{GL_INVERT});
  // Both faces at once: both triples follow GL.
  helper_->SetStencilOpSeparate(GL_FRONT_AND_BACK, GL_ZERO, GL_KEEP, GL_KEEP);
  helper_->GetStencilOp(&fail, &pass, &depthFail);
  EXPECT_EQ(fail, GLenum{GL_ZERO});
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_FAIL), GL_ZERO);

  helper_->SetStencilFunc(GL_LESS, 1, 1);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_FUNC), GL_LESS);
  // An unknown function is sent to GL as GL_ALWAYS, while the getter still returns the value that
  // was asked for.
  helper_->SetStencilFunc(0x1234, 1, 1);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_FUNC), GL_ALWAYS);
  GLenum func = 0;
  int reference = 0;
  GLuint mask = 0;
  helper_->GetStencilFunc(&func, &reference, &mask);
  EXPECT_EQ(func, 0x1234u);

  helper_->SetStencilTestEnabled(true);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  helper_->SetStencilMask(0xF0);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_WRITEMASK), 0xF0);
  // Had an unsupported value such as 0x1234 been passed on to GL, an invalid-enum error would be
  // pending here.
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

TEST_F(DrawingHelperES2Test, XORModeChangesBlendingOnceAndLeavingItRestoresTheUsualBlending) {
  GLStateCache& cache = *context_->GetStateCache();
  helper_->SetBlendFunc(GL_ONE, GL_ONE);
  helper_->SetXORMode(true);
  GLenum source = 0, destination = 0;
  helper_->GetBlendFunc(&source, &destination);
  // With these factors the result is source * (1 - destination), so drawing in white inverts what
  // is already there.
  EXPECT_EQ((std::array<GLenum, 2>{source, destination}), (std::array<GLenum, 2>{GL_ONE_MINUS_DST_COLOR, GL_ZERO}));
  EXPECT_TRUE(helper_->IsBlendEnabled());
  // A second switch on changes nothing, even what was changed meanwhile.
  helper_->SetBlendFunc(GL_DST_COLOR, GL_ZERO);
  helper_->SetXORMode(true);
  helper_->GetBlendFunc(&source, &destination);
  EXPECT_EQ(source, GLenum{GL_DST_COLOR});
  // Leaving the mode doesn't bring back the GL_ONE pair set at the start. It switches blending off
  // and sets the usual alpha factors, with a source factor of GL_ONE for the alpha channel.
  helper_->SetXORMode(false);
  EXPECT_FALSE(helper_->IsXORMode());
  // The state cache has to be applied before GL is queried; the checks above asked the helper
  // instead.
  cache.Apply();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(DrawingHelperES2Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
  EXPECT_EQ(DrawingHelperES2Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(DrawingHelperES2Integer(GL_BLEND_SRC_ALPHA), GL_ONE);
  EXPECT_EQ(DrawingHelperES2Integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(DrawingHelperES2Test, DeletingTheBoundTextureUnbindsItInTheStateCache) {
  imageutils::ImageRep image;
  image.Create(2, 2, imageutils::ImageRep::kGrey);
  // The sign is part of the helper's texture number: this alpha-only texture gets a negative one,
  // and its GL name is the absolute value. Code that hands such a number to GL has to drop the
  // sign, as the last check does.
  const int alphaOnly = helper_->CreateTexture(&image, false, true, true);
  ASSERT_LT(alphaOnly, 0);
  image.Create(2, 2, imageutils::ImageRep::kRGB);
  const int other = helper_->CreateTexture(&image, false, true, true);
  helper_->BindTexture(alphaOnly);
  helper_->DeleteTexture(other);
  EXPECT_EQ(helper_->GetTexture(), alphaOnly) << "another texture's deletion leaves the binding";
  helper_->DeleteTexture(alphaOnly);
  EXPECT_EQ(helper_->GetTexture(), 0);
  EXPECT_FALSE(glIsTexture(static_cast<GLuint>(-alphaOnly)));
}

TEST_F(DrawingHelperES2Test, DriverStateReadAtInitAndSetThrough) {
  EXPECT_EQ(helper_->GetMaxTextureSize(), DrawingHelperES2Integer(GL_MAX_TEXTURE_SIZE));
  EXPECT_EQ(helper_->GetMaxRenderbufferSize(), DrawingHelperES2Integer(GL_MAX_RENDERBUFFER_SIZE));
  // This state has two values, too many for the single-integer query helper.
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  int width = 0, height = 0;
  helper_->GetMaxViewportDims(&width, &height);
  EXPECT_EQ((std::array<int, 2>{width, height}), (std::array<int, 2>{dims[0], dims[1]}));
  EXPECT_GT(width, 0);
  EXPECT_EQ(helper_->GetPointSize(), 1.0);
  EXPECT_EQ(helper_->GetDrawBuffer(), GLenum{GL_BACK});
  // Off screen there is no front buffer to switch to.
  helper_->SetDrawBuffer(GL_FRONT);
  // The request is dropped altogether off screen, so the getter stays at GL_BACK as well.
  EXPECT_EQ(helper_->GetDrawBuffer(), GLenum{GL_BACK});

  helper_->SetColorMask(true, false, true, false);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ((std::array<int, 4>{mask[0], mask[1], mask[2], mask[3]}), (std::array<int, 4>{1, 0, 1, 0}));
  helper_->SetClearStencil(5);
  EXPECT_EQ(DrawingHelperES2Integer(GL_STENCIL_CLEAR_VALUE), 5);
  EXPECT_EQ(helper_->GetClearStencil(), 5);
  helper_->SetPointSize(3);
  GLfloat pointSize = 0;
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  EXPECT_EQ(pointSize, 3.0f);
  helper_->SetPackAlignment(1);
  helper_->SetPackRowLength(7);
  // The skip settings are switches here; GL sees true as a skip of one.
  helper_->SetPackSkipRows(true);
  helper_->SetPackSkipPixels(true);
  EXPECT_EQ(helper_->GetPackAlignment(), 1);
  EXPECT_EQ(helper_->GetPackRowLength(), 7);
  EXPECT_TRUE(helper_->GetPackSkipRows());
  EXPECT_EQ(DrawingHelperES2Integer(GL_PACK_SKIP_PIXELS), 1);
  // Back to GL's defaults: no skips, a row length of 0, meaning the width of the read, and an
  // alignment of 4.
  helper_->SetPackSkipRows(false);
  helper_->SetPackSkipPixels(false);
  helper_->SetPackRowLength(0);
  helper_->SetPackAlignment(4);
  EXPECT_FALSE(helper_->GetPackSkipPixels());
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

TEST_F(DrawingHelperES2Test, AHelperWhoseResourcesWentIsDestroyedCleanly) {
  helper_->Begin(GL_TRIANGLES);
  helper_->Vertex(0.0, 0.0);
  helper_->End();
  helper_->ReleaseResources();
  EXPECT_EQ(helper_->GetFixedFunctionState()->GetFaceProgram(), nullptr);
  EXPECT_EQ(context_->GetStateCache()->GetShaderProgram(), nullptr);
  // Makes the helper the current one, so that destroying its context also has to clear the global
  // pointer, which would otherwise dangle.
  SetDrawingHelper(helper_);
  // From here on helper_ is dangling and must not be touched. TearDown resets the context once
  // more, which does nothing on an empty pointer.
  context_.reset();
  EXPECT_EQ(GetDrawingHelper(), nullptr);
}

TEST_F(DrawingHelperES2Test, ReadPixelsReadsAttachmentZeroAndRestoresTheReadBuffer) {
  helper_->SetClearColor(utils::CColor(10, 20, 30, 255));
  helper_->Clear(GL_COLOR_BUFFER_BIT);
  // With no read buffer selected, a plain read of the colours would fail. The helper has to select
  // the attachment itself and then put GL_NONE back.
  glReadBuffer(GL_NONE);
  GLubyte pixel[4] = {0, 0, 0, 0};
  helper_->ReadPixels(0, 3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::array<int, 4>{10, 20, 30, 255}));
  EXPECT_EQ(DrawingHelperES2Integer(GL_READ_BUFFER), GL_NONE);
  EXPECT_EQ(helper_->GetError(), GLenum{GL_NO_ERROR});
  // An unknown type is sent as 0: GL refuses and writes nothing.
  GLubyte untouched[4] = {7, 7, 7, 7};
  helper_->ReadPixels(0, 3, 3, 1, 1, GL_RGBA, GL_SHORT, untouched);
  // The buffer starts with 7s, so any write by the refused read would show.
  EXPECT_EQ(untouched[0], 7);
  EXPECT_EQ(helper_->GetError(), GLenum{GL_INVALID_ENUM});
}

TEST_F(DrawingHelperES2Test, ErrorsOtherThanTheFourNamedOnesComeBackAsInvalidOperation) {
  glEnable(0x1234);
  EXPECT_EQ(helper_->GetError(), GLenum{GL_INVALID_ENUM});
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  // An off-screen context may draw into a framebuffer of its own, so the binding is saved and
  // restored rather than set to 0.
  const GLint previous = DrawingHelperES2Integer(GL_FRAMEBUFFER_BINDING);
  // The new framebuffer has no attachments, which makes it incomplete and any clear on it an
  // error.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glClear(GL_COLOR_BUFFER_BIT);  // incomplete: GL_INVALID_FRAMEBUFFER_OPERATION
  EXPECT_EQ(helper_->GetError(), GLenum{GL_INVALID_OPERATION});
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &framebuffer);
  EXPECT_EQ(helper_->GetError(), GLenum{GL_NO_ERROR});
}

TEST_F(DrawingHelperES2Test, LineBlocksDrawWithTheProgramOfTheLineDrawMode) {
  FixedFunctionStateES2& state = *helper_->GetFixedFunctionState();
  GLStateCache& cache = *context_->GetStateCache();
  struct Case {
    GLenum mode;
    int lineDrawMode;
    // Borrowed from the fixed-function state and compared by address only.
    ShaderProgram* expected;
  };
  // Lines use one program in draw modes 1 and 3 and another in mode 2. Points stay with the line
  // program even in mode 3, and triangles use the face program whatever the line draw mode.
  const Case cases[] = {
      {GL_LINES, 1, state.GetSaawProgram()}, {GL_LINES, 2, state.GetLineProgram()},
      {GL_LINE_STRIP, 3, state.GetSaawProgram()}, {GL_POINTS, 3, state.GetLineProgram()},
      {GL_TRIANGLE_STRIP, 2, state.GetFaceProgram()},
  };
  for (const Case& c : cases) {
    // Clears the cached program, so that one left by the previous case can't satisfy the check.
    cache.SetShaderProgram(nullptr);
    helper_->SetLineDrawMode(c.lineDrawMode);
    EXPECT_EQ(helper_->GetLineDrawMode(), c.lineDrawMode);
    helper_->Begin(c.mode);
    helper_->Vertex(-0.5, -0.5);
    helper_->Vertex(0.5, 0.5);
    // Completes the triangle for the strip case. For GL_LINES it is an unpaired third vertex,
    // which GL ignores.
    helper_->Vertex(0.5, -0.5);
    helper_->End();
    EXPECT_EQ(cache.GetShaderProgram(), c.expected) << "mode " << c.mode << " line draw mode " << c.lineDrawMode;
  }
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

TEST_F(DrawingHelperES2Test, ACacheDrawnAsTrianglesKeepsItsFaceHelperAndRefusesMoreVertices) {
  // The cache is local to the test body and so is destroyed before TearDown drops the context it
  // was drawn with.
  VertexCache cache;
  cache.Init(0, GL_TRIANGLES, false);
  cache.AddPosition(-1, -1, 0);
  cache.AddPosition(1, -1, 0);
  cache.AddPosition(0, 1, 0);
  helper_->Color(utils::CColor(0, 255, 0, 255));
  // The first draw builds the attribute helper for the cache, and from then on its vertex data is
  // fixed.
  helper_->DrawVertexCache(&cache);
  EXPECT_EQ(Pixel(16, 8), (Rgba{0, 255, 0, 255}));
  ASSERT_NE(dynamic_cast<FaceVertexAttribHelper*>(cache.GetHelper()), nullptr);
  log_.Clear();
  cache.AddPosition(1, 1, 0);
  EXPECT_EQ(log_.Count("Can't add additional data after a VAH has been constructed.\n"), 1);
  // The late vertex is logged and dropped, so the cache still matches what its helper was built
  // from.
  EXPECT_EQ(cache.GetVertexCount(), 3u);
  helper_->DrawVertexCache(&cache, 0, 3);
  EXPECT_NE(dynamic_cast<FaceVertexAttribHelper*>(cache.GetHelper()), nullptr);
  // A null cache is accepted; the test only requires that the call returns.
  helper_->DrawVertexCache(nullptr);
}

// A window's context is double-buffered: the draw buffer follows the helper.
class DrawingHelperES2WindowTest : public testing::GLWindowContextTest {};

TEST_F(DrawingHelperES2WindowTest, DrawBufferOfADoubleBufferedContext) {
  auto* helper = dynamic_cast<DrawingHelperES2*>(context_->GetDrawingHelper());
  ASSERT_NE(helper, nullptr);
  // GL's own starting value is checked first, so the switch to the front buffer below is a real
  // change.
  EXPECT_EQ(static_cast<GLenum>(DrawingHelperES2Integer(GL_DRAW_BUFFER)), GLenum{GL_BACK});
  helper->SetDrawBuffer(GL_FRONT);
  EXPECT_EQ(helper->GetDrawBuffer(), GLenum{GL_FRONT});
  EXPECT_EQ(static_cast<GLenum>(DrawingHelperES2Integer(GL_DRAW_BUFFER)), GLenum{GL_FRONT});
  // Anything else draws to the back buffer.
  helper->SetDrawBuffer(GL_FRONT_AND_BACK);
  // The getter returns the requested value even when GL was given another, so the helper and GL
  // can differ here.
  EXPECT_EQ(helper->GetDrawBuffer(), GLenum{GL_FRONT_AND_BACK});
  EXPECT_EQ(static_cast<GLenum>(DrawingHelperES2Integer(GL_DRAW_BUFFER)), GLenum{GL_BACK});
}

}  // namespace
}  // namespace mirova::gl
