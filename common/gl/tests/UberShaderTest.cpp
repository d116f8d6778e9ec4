// The Uber program and the solid-colour program on Mesa's llvmpipe: a lit,
// textured, fogged and clipped triangle against numpy and the face program,
// the polygon stipple, the kept normal matrix and the constants of a cache
// that lacks a component.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/solid_color_shader.h"
#include "common/gl/tests/OffScreenDrawingTest.h"
#include "common/gl/uber_shader.h"
#include "common/gl/vertex_cache.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using namespace testing;

// Renders through the shader programs into an off-screen window and judges the pixels read back,
// or the uniform values held by GL. Configure and the tests store settings in a program,
// PrepareAttributes ties the Uber program to a vertex cache, and Draw then clears, uses the
// program, uploads the uniforms, draws and reads the frame. PrepareAttributes has to come before
// the Uber program's Draw. The face and solid programs draw a cache that already carries the
// helper from that call, so the order of the draws within a test matters.
class UberShaderTest : public testing::OffScreenDrawingTest {
 protected:
  // Lighting, the 2×2 texture on unit 0, fog and the clip plane x <= 0.5,
  // all under a model-view that scales, so that the normal matrix counts.
  static void Configure(FaceShaderProgram& program) {
    // Normals go through the inverse transpose, diag(1, 0.5, 2): (0.3, 0.4, 1) becomes (0.3, 0.2,
    // 2) before it is normalised. Using the model-view itself would give a different brightness.
    program.SetMatrix(GL_MODELVIEW, geometry::CMatrix4x4::Scaling(1, 2, 0.5).a);
    program.CurrentColor().Set(0.9f, 0.8f, 0.6f, 0.75f);
    program.lightingEnabled.Set(1);
    program.lightEnabled.Set(0, 1);
    // Already of unit length. With the transformed normal the cosine is 1.72 / 2.032 = 0.846, so
    // red light is 0.7 * 0.846 + 0.1 + 0.2 = 0.892, and times the colour's 0.9 about 0.80.
    program.lightDirection.Set(0.0f, 0.6f, 0.8f);
    program.lightDiffuse.Set(0.7f, 0.5f, 0.3f, 1.0f);
    program.lightAmbient.Set(0.1f, 0.1f, 0.2f, 1.0f);
    program.sceneAmbient.Set(0.2f, 0.1f, 0.1f, 1.0f);
    program.texture0Enabled.Set(1);
    program.FogEnabled().Set(1);
    program.FogColor().Set(0.0f, 0.0f, 1.0f, 1.0f);
    // The triangle lies at z = 0, where linear fog leaves (3 - 0) / (3 - -1) = 0.75 of the lit
    // colour and adds 0.25 of the blue fog.
    program.FogNear().Set(-1.0f);
    program.FogFar().Set(3.0f);
    // Coefficients of a*x + b*y + c*z + d, kept while the sum is not negative: x = 0.25 gives 0.25
    // and stays, x = 0.75 gives -0.25 and goes. The model-view leaves x unscaled, so the limit is
    // the same before and after it.
    const double plane[] = {-1, 0, 0, 0.5};
    program.SetClipPlane(0, plane);
    program.ClipPlaneEnabled().Set(0, 1);
  }

  // The lower-left half of the window once the model-view has scaled y by 2.
  static void FillTriangle(VertexCache& cache) {
    cache.Init(kVertexCacheNormals | kVertexCacheTextureCoordinates, GL_TRIANGLES, false);
    // Each row is x, y, s, t. Scaled by 2 the y values become -1 and 1, which makes the long edge
    // x + y = 0, the line the script tests against.
    const float corners[3][4] = {{-1, -0.5f, 0, 0}, {1, -0.5f, 1, 0}, {-1, 0.5f, 0, 1}};
    for (const auto& corner : corners) {
      cache.AddNormal(0.3f, 0.4f, 1.0f);
      cache.AddTextureCoordinate(corner + 2, 2);
      cache.AddPosition(corner[0], corner[1], 0);
    }
  }

  std::unique_ptr<imageutils::ImageRep> Draw(ShaderProgram& program, VertexCache& cache) {
    // Transparent black, the value the script expects wherever nothing is drawn.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Uniform uploads go to the program in use, so Use has to precede UploadUniforms.
    EXPECT_TRUE(program.Use());
    program.UploadUniforms();
    cache.DrawAll();
    return ReadFrame();
  }
};

TEST_F(UberShaderTest, LitTexturedFoggedClippedTriangleMatchesNumpyAndTheFaceProgram) {
  // GL takes the first row as the lower one: red and green below, blue and yellow above. Alpha is
  // multiplied too, so the green texel gives 0.75 * 200 = 150.
  const GLuint texture = Texture(GL_RGBA, 2, 2, {255, 0, 0, 255, 0, 255, 0, 200, 0, 0, 255, 255, 255, 255, 0, 128});
  VertexCache cache;
  FillTriangle(cache);

  UberShader uber;
  ASSERT_TRUE(uber.Compile()) << uber.GetInfoLog();
  Configure(uber);
  uber.PrepareAttributes(cache);
  const std::unique_ptr<imageutils::ImageRep> uberImage = Draw(uber, cache);

  FaceShaderProgram face;
  ASSERT_TRUE(face.Compile()) << face.GetInfoLog();
  Configure(face);
  const std::unique_ptr<imageutils::ImageRep> faceImage = Draw(face, cache);
  // Exact equality, unlike the comparison with numpy below: both programs got the same settings
  // and draw the same cache.
  EXPECT_TRUE(uberImage->Equals(*faceImage));

  // Per pixel, rows from the top; -1 where the centre lies too near an edge.
  const auto output = mirova::testing::RunPython(R"(
import numpy
W, H = 64, 48
tex = numpy.array([[[255, 0, 0, 255], [0, 255, 0, 200]], [[0, 0, 255, 255], [255, 255, 0, 128]]]) / 255
n = numpy.linalg.inv(numpy.diag([1.0, 2.0, 0.5])).T @ numpy.array([0.3, 0.4, 1.0])
n /= numpy.linalg.norm(n)
diffuse, ambient, scene = numpy.array([0.7, 0.5, 0.3]), numpy.array([0.1, 0.1, 0.2]), numpy.array([0.2, 0.1, 0.1])
light = diffuse * max(n @ numpy.array([0.0, 0.6, 0.8]), 0) + ambient + scene
lit = numpy.append(numpy.minimum(numpy.array([0.9, 0.8, 0.6]) * light, 1), 0.75)
fog = 3.0 / (3.0 - -1.0)
out = []
for row in range(H):
    y = (H - 1 - row + 0.5) / (H / 2) - 1
    for column in range(W):
        x = (column + 0.5) / (W / 2) - 1
        if abs(x + y) < 0.05 or abs(x - 0.5) < 0.01:
            out.append([-1] * 4)
            continue
        if x + y > 0 or x > 0.5:
            out.append([0, 0, 0, 0])
            continue
        s, t = (x + 1) / 2, (y + 1) / 2
        c = lit * tex[int(t * 2)][int(s * 2)]
        c[:3] = fog * c[:3] + (1 - fog) * numpy.array([0, 0, 1])
        out.append(list(numpy.rint(c * 255)))
print(' '.join(str(int(v)) for p in out for v in p))
)");
  ASSERT_TRUE(output.has_value());
  const std::vector<double> expected = Numbers(*output);
  // The script has its own 64 by 48 size; a window of another size would shift the indexing below,
  // and this stops it first.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kWidth * kHeight * 4));
  int compared = 0, wrong = 0;
  for (int row = 0; row < kHeight; ++row) {
    for (int column = 0; column < kWidth; ++column) {
      const double* want = &expected[static_cast<size_t>((row * kWidth + column) * 4)];
      if (want[0] < 0) continue;
      ++compared;
      const std::array<int, 4> got = Pixel(*uberImage, column, row);
      for (int i = 0; i < 4; ++i) {
        // Two steps of 255 leave room for shader precision and rounding to bytes.
        if (std::abs(got[i] - want[i]) > 2) {
          ADD_FAILURE_AT(__FILE__, __LINE__) << "pixel " << column << "," << row << " channel " << i << ": " << got[i]
                                             << " vs " << want[i];
          // Ends the test at the sixth wrong channel, so that a wholly wrong image does not flood
          // the log.
          if (++wrong > 5) return;
        }
      }
    }
  }
  // Pixels near an edge are skipped; at least 2305 of the 3072 must still have been compared.
  EXPECT_GT(compared, kWidth * kHeight * 3 / 4);
  glDeleteTextures(1, &texture);
}

TEST_F(UberShaderTest, ACheckerStippleDiscardsWhereTheMaskHasNoRed) {
  // 32 rows of 32 bits, four bytes to a row. Bands of four rows alternate between 0xF0 and 0x0F,
  // which gives squares of 4 by 4 pixels.
  std::array<uint8_t, 128> mask{};
  for (int row = 0; row < 32; ++row)
    for (int byte = 0; byte < 4; ++byte) mask[row * 4 + byte] = ((row / 4) % 2 == 0) ? 0xF0 : 0x0F;
  UberShader uber;
  ASSERT_TRUE(uber.Compile()) << uber.GetInfoLog();
  uber.CurrentColor().Set(1.0f, 1.0f, 1.0f, 1.0f);
  // The mask is set and bound to the program before Apply, and all of it precedes the draw that
  // reads it.
  StateCache().SetPolygonStipple(mask.data());
  ASSERT_TRUE(StateCache().BindPolygonStipple(uber));
  StateCache().Apply();
  VertexCache cache;
  cache.Init(0, GL_TRIANGLE_STRIP, false);
  for (const float corner : {-1.0f, 1.0f})
    for (const float other : {-1.0f, 1.0f}) cache.AddPosition(other, corner, 0);
  uber.PrepareAttributes(cache);
  const std::unique_ptr<imageutils::ImageRep> image = Draw(uber, cache);
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The image counts rows from the top, the mask from the bottom of the window: y = 47 is mask
      // row 0, and y = 0 is 47 % 32 = 15.
      const int maskRow = (kHeight - 1 - y) % 32;
      // The highest bit is the leftmost pixel, so in a 0xF0 row x = 0 to 3 are drawn and x = 4 to
      // 7 discarded.
      const bool set = (mask[maskRow * 4 + (x % 32) / 8] >> (7 - x % 8)) & 1;
      wrong += (Pixel(*image, x, y)[0] == 255) != set;
    }
  }
  EXPECT_EQ(wrong, 0);
  StateCache().SetTexture2(0);
  StateCache().Apply();
}

TEST_F(UberShaderTest, ASingularModelViewKeepsAndResendsTheNormalMatrixWhileTheTextureMatrixLeavesItAlone) {
  UberShader uber;
  ASSERT_TRUE(uber.Compile()) << uber.GetInfoLog();
  ASSERT_TRUE(uber.Use());
  const GLint location = glGetUniformLocation(uber.GetProgramId(), "u_NormalMatrix");
  // A location of -1 would mean that the linked program does not use the uniform, and the reads
  // below would prove nothing.
  ASSERT_NE(location, -1);
  const auto inGL = [&] {
    std::array<float, 9> values{};
    glGetUniformfv(uber.GetProgramId(), location, values.data());
    return values;
  };
  // Inverse transpose of the scaling (2, 4, 8). Powers of two are exact in float, so plain
  // equality works.
  const std::array<float, 9> scaled = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f};
  // Written straight to GL, past the program's own copy. Whether the nines survive the next
  // UploadUniforms shows if the matrix was sent.
  const std::array<float, 9> scribbled = {9, 9, 9, 9, 9, 9, 9, 9, 9};

  uber.SetMatrix(GL_MODELVIEW, geometry::CMatrix4x4::Scaling(2, 4, 8).a);
  uber.UploadUniforms();
  EXPECT_EQ(inGL(), scaled);

  glUniformMatrix3fv(location, 1, GL_FALSE, scribbled.data());
  // A scale of 0 has no inverse, so no new normal matrix can be derived. The last good one stays
  // and still counts as changed.
  uber.SetMatrix(GL_MODELVIEW, geometry::CMatrix4x4::Scaling(0, 1, 1).a);
  uber.UploadUniforms();
  EXPECT_EQ(inGL(), scaled) << "kept, and sent again";

  glUniformMatrix3fv(location, 1, GL_FALSE, scribbled.data());
  const double texture[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  uber.SetMatrix(GL_TEXTURE, texture);
  uber.UploadUniforms();
  EXPECT_EQ(inGL(), scribbled) << "the texture matrix does not touch the normal matrix";
  std::array<float, 16> got{};
  uber.GetMatrix(GL_TEXTURE, got.data());
  EXPECT_EQ(got[0], 2.0f);
  // A marker value: if GetMatrix wrote anything for GL_COLOR, the 7 would be gone.
  got.fill(7.0f);
  uber.GetMatrix(GL_COLOR, got.data());
  EXPECT_EQ(got[0], 7.0f) << "another mode leaves the output as it is";
}

TEST_F(UberShaderTest, ACacheWithoutNormalsIsLitWithTheCurrentNormalAndTheSolidProgramDrawsRed) {
  UberShader uber;
  ASSERT_TRUE(uber.Compile()) << uber.GetInfoLog();
  uber.CurrentColor().Set(1.0f, 1.0f, 1.0f, 1.0f);
  uber.lightingEnabled.Set(1);
  uber.lightEnabled.Set(0, 1);
  uber.lightDirection.Set(0.0f, 0.0f, 1.0f);
  uber.lightDiffuse.Set(1.0f, 1.0f, 1.0f, 1.0f);
  // Without scene ambient, a normal at right angles to the light can come out fully black, as the
  // last case expects.
  uber.sceneAmbient.Set(0.0f, 0.0f, 0.0f, 1.0f);
  VertexCache cache;
  cache.Init(0, GL_TRIANGLE_STRIP, false);
  for (const float y : {-1.0f, 1.0f})
    for (const float x : {-1.0f, 1.0f}) cache.AddPosition(x, y, 0);

  struct Case {
    std::array<float, 3> normal;
    int grey;
  };
  // Diffuse light is the cosine between the normal and the light.
  for (const Case& c : {Case{{0, 0, 1}, 255}, Case{{0, 0.6f, 0.8f}, 204}, Case{{0, 1, 0}, 0}}) {
    // Cache and helper stay the same between passes, so a constant left over from the pass before
    // would show up as the wrong grey. The middle case has cosine 0.8, and 0.8 * 255 = 204.
    uber.currentNormal.Set(c.normal.data());
    const UberVertexAttribHelper* helper = uber.PrepareAttributes(cache);
    ASSERT_TRUE(helper->normal.IsConstant());
    const std::array<int, 4> got = Pixel(*Draw(uber, cache), 20, 20);
    EXPECT_NEAR(got[0], c.grey, 1) << c.normal[1];
    EXPECT_EQ(got[3], 255);
  }
  // The helper made on the first draw is kept.
  EXPECT_EQ(uber.PrepareAttributes(cache), cache.GetHelper());

  // Uses the cache as the Uber program left it. Red despite the white set above shows that the
  // solid program takes its colour from neither the cache nor the other program.
  SolidColorShader solid;
  ASSERT_TRUE(solid.Compile()) << solid.GetInfoLog();
  EXPECT_EQ(Pixel(*Draw(solid, cache), 5, 40), (std::array<int, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace mirova::gl
