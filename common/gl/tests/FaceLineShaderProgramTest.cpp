// The face and line programs on Mesa's llvmpipe: lighting, texturing, the
// alpha test and the polygon stipple against what numpy computes for the
// same numbers, and clipping left out when asked.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/line_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/OffScreenDrawingTest.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// Draws a quad over a 64 by 64 offscreen window and compares the pixels read back with numbers
// worked out by a numpy script or written into the test. Face builds a program into face_ and
// makes it current; the test then sets uniforms, and DrawQuad clears, uploads them, draws and
// returns the image. Uniforms keep their values between draws, so later checks in a test build on
// earlier ones. Other tests only compile programs and ask GL for uniform and attribute locations,
// and the last one runs without the fixture, checking the attribute layout derived from a vertex
// cache.
constexpr int kFaceLineShaderProgramSize = 64;

using namespace testing;

class FaceLineShaderProgramTest : public testing::OffScreenDrawingTest {
 protected:
  FaceLineShaderProgramTest() : OffScreenDrawingTest(kFaceLineShaderProgramSize, kFaceLineShaderProgramSize) {}
  // Left to the destructor, face_ would outlive the base class's TearDown, because gtest destroys
  // the fixture afterwards. Resetting it here lets the program go first.
  void TearDown() override {
    face_.reset();
    OffScreenDrawingTest::TearDown();
  }

  // Clipping is chosen before Compile because the flag no longer changes once the program is
  // linked. The reference stays valid until the next call of Face or TearDown, both of which
  // replace face_. The checks are EXPECT since gtest's ASSERT macros need a function returning
  // void.
  FaceShaderProgram& Face(bool withClipping = true) {
    face_ = std::make_unique<FaceShaderProgram>();
    face_->SetWithClipping(withClipping);
    EXPECT_TRUE(face_->Compile()) << face_->GetInfoLog() << log_.Text();
    EXPECT_TRUE(face_->Use());
    return *face_;
  }

  // A viewport-filling quad in z = 0 with texture coordinates 0 to 1, the
  // colour and normal constant; the image read back.
  std::unique_ptr<imageutils::ImageRep> DrawQuad(ShaderProgram& program, std::array<float, 4> color,
                                                 std::array<float, 3> normal = {0, 0, 1}) {
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const float texCoords[] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    // With a buffer bound to GL_ARRAY_BUFFER the null pointer means offset 0 in that buffer, and
    // stride 0 means tightly packed. The pointer keeps referring to this buffer after the next
    // glBindBuffer, which only affects attribute 3.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(texCoords), texCoords, GL_STATIC_DRAW);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(3);
    // No array is enabled for attributes 1 and 2, so all four corners get these values: 1 is the
    // colour, 2 the normal.
    glVertexAttrib4fv(1, color.data());
    glVertexAttrib3fv(2, normal.data());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The caller must already have made the program current: glDrawArrays runs whichever program
    // is in use, not the one passed in.
    program.UploadUniforms();
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glFinish();
    glDisableVertexAttribArray(3);
    glDeleteBuffers(2, buffers);
    return std::unique_ptr<imageutils::ImageRep>(context_->ReadImage());
  }

  // The tolerance of 2 steps out of 255 absorbs rounding in the shader and framebuffer, and double
  // lets a test expect a half such as 178.5. The size check guards the indexing below; when it
  // fails it leaves this helper, not the calling test.
  static void ExpectNear(const std::array<int, 4>& got, const std::vector<double>& expected, const char* what) {
    ASSERT_EQ(expected.size(), 4u) << what;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 2) << what << " channel " << i;
  }

  std::unique_ptr<FaceShaderProgram> face_;
};

TEST_F(FaceLineShaderProgramTest, AllProgramsCompile) {
  FaceShaderProgram face;
  FaceShaderProgram faceWithoutClipping;
  faceWithoutClipping.SetWithClipping(false);
  LineShaderProgram line;
  SaawShaderProgram saaw;
  EXPECT_TRUE(saaw.Compile()) << saaw.GetInfoLog();
  EXPECT_TRUE(face.Compile()) << face.GetInfoLog();
  EXPECT_TRUE(faceWithoutClipping.Compile()) << faceWithoutClipping.GetInfoLog();
  EXPECT_TRUE(line.Compile()) << line.GetInfoLog();
  // Linked: the flag stays.
  face.SetWithClipping(false);
  EXPECT_TRUE(face.IsWithClipping());
  // Here the flag was cleared before Compile, so it took effect.
  EXPECT_FALSE(faceWithoutClipping.IsWithClipping());
  // Only the two alpha uniforms of the line program are in its text.
  EXPECT_NE(line.alphaFunc.location(), -1);
  EXPECT_NE(line.alphaRefValue.location(), -1);
  // GL answers -1 for a name that is not an active uniform of the program.
  EXPECT_EQ(glGetUniformLocation(line.GetProgramId(), "u_LineStippleEnabled"), -1);
}

// Every variant links with the attributes its text reads where the vertex
// helpers put them, and says nothing about attributes it left out.
TEST_F(FaceLineShaderProgramTest, EveryFaceVariantBindsOnlyWhatItReads) {
  // Each bit of the counter is one switch: variant 5 is binary 101, so clipping on, texturing off
  // and flat colour on.
  for (int variant = 0; variant < 8; ++variant) {
    const bool clipping = (variant & 1) != 0;
    const bool textured = (variant & 2) != 0;
    const bool flat = (variant & 4) != 0;
    SCOPED_TRACE(::testing::Message() << "clipping " << clipping << " textured " << textured << " flat " << flat);
    FaceShaderProgram face;
    face.SetWithClipping(clipping);
    face.SetWithTextureAndFog(textured);
    face.SetFlatColor(flat);
    ::testing::internal::CaptureStderr();
    const bool compiled = face.Compile();
    // Ends the capture before the first ASSERT can leave the test, since gtest allows only one
    // stderr capture at a time.
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(compiled) << face.GetInfoLog();
    EXPECT_EQ(trace, "");
    EXPECT_EQ(glGetAttribLocation(face.GetProgramId(), "a_Normal"), 2);
    // An attribute the program doesn't read has location -1, so the untextured variants must not
    // report 3.
    EXPECT_EQ(glGetAttribLocation(face.GetProgramId(), "a_TexCoord0"), textured ? 3 : -1);
  }
}

TEST_F(FaceLineShaderProgramTest, LightingMatchesNumpy) {
  FaceShaderProgram& face = Face();
  // A model-view that rotates about z and scales: the normal matrix must
  // undo the scale for the light to come out as numpy says.
  geometry::CMatrix4x4 modelView = geometry::CMatrix4x4::Scaling(1, 2, 0.5);
  // The inverse transpose of this scale is diag(1, 0.5, 2), which turns the normal (0.3, 0.4, 1)
  // into (0.3, 0.2, 2) before it is normalised. The quad is stretched to twice its height as well,
  // but still covers the pixel that is read.
  face.SetMatrix(GL_MODELVIEW, modelView.a);
  face.lightingEnabled.Set(1);
  face.lightEnabled.Set(0, 1);
  face.lightDirection.Set(0.0f, 0.6f, 0.8f);
  face.lightDiffuse.Set(0.7f, 0.5f, 0.3f, 1.0f);
  face.lightAmbient.Set(0.1f, 0.1f, 0.2f, 1.0f);
  face.sceneAmbient.Set(0.2f, 0.1f, 0.1f, 1.0f);
  const std::array<float, 4> color = {0.9f, 0.8f, 0.6f, 0.75f};
  const std::array<float, 3> normal = {0.3f, 0.4f, 1.0f};

  // For red, the normalised normal meets the light at about 0.846, so the light sum is 0.7 * 0.846
  // + 0.1 + 0.2 = 0.892; times 0.9 that gives 205 of 255. Alpha passes through unlit: 0.75 becomes
  // 191.
  const auto output = mirova::testing::RunPython(R"(
import numpy
mv = numpy.diag([1.0, 2.0, 0.5])
normal_matrix = numpy.linalg.inv(mv).T
color = numpy.array([0.9, 0.8, 0.6, 0.75])
light_dir = numpy.array([0.0, 0.6, 0.8])
diffuse = numpy.array([0.7, 0.5, 0.3, 1.0])
ambient = numpy.array([0.1, 0.1, 0.2, 1.0])
scene = numpy.array([0.2, 0.1, 0.1, 1.0])
n = normal_matrix @ numpy.array([0.3, 0.4, 1.0])
n /= numpy.linalg.norm(n)
c = diffuse * max(n @ light_dir, 0) + ambient + scene
lit = numpy.append(numpy.minimum(color[:3] * c[:3], 1), color[3])
unlit = numpy.append(color[:3] * scene[:3], color[3])
for v in (lit, unlit):
    print(' '.join(str(x) for x in numpy.rint(v * 255)))
)");
  ASSERT_TRUE(output.has_value());
  const std::vector<double> values = Numbers(*output);
  ASSERT_EQ(values.size(), 8u);
  ExpectNear(Pixel(*DrawQuad(face, color, normal), 32, 32), {values.begin(), values.begin() + 4}, "light on");
  // Lighting itself stays on, so only the scene ambient remains and red falls to 0.9 * 0.2, or 46.
  // The light's own ambient goes with the light.
  face.lightEnabled.Set(0, 0);
  ExpectNear(Pixel(*DrawQuad(face, color, normal), 32, 32), {values.begin() + 4, values.end()}, "light off");
}

TEST_F(FaceLineShaderProgramTest, TexturesModulateOrReplaceAndTheAlphaTestDiscards) {
  FaceShaderProgram& face = Face();
  const GLuint rgba = Texture(GL_RGBA, 1, 1, {200, 100, 50, 128});
  const GLuint alphaOnly = Texture(GL_RED, 1, 1, {64});
  const std::array<float, 4> color = {0.5f, 1.0f, 0.25f, 1.0f};
  face.texture0Enabled.Set(1);
  struct Case {
    const char* name;
    GLuint texture;
    int alphaOnlyFlag;
    int modulate;
  };
  // The rows must keep the order of cases below. For the alpha-only texture, modulate scales all
  // four channels by red, while replace keeps the quad's colour and takes red as its alpha.
  const auto output = mirova::testing::RunPython(R"(
import numpy
color = numpy.array([0.5, 1.0, 0.25, 1.0])
rgba = numpy.array([200, 100, 50, 128]) / 255
red = 64 / 255
rows = [rgba * color, rgba, red * color, numpy.append(color[:3], red)]
for v in rows:
    print(' '.join(str(x) for x in numpy.rint(v * 255)))
)");
  ASSERT_TRUE(output.has_value());
  const std::vector<double> values = Numbers(*output);
  ASSERT_EQ(values.size(), 16u);
  const Case cases[] = {{"modulate", rgba, 0, 1}, {"replace", rgba, 0, 0},
                        {"alpha-only modulate", alphaOnly, 1, 1}, {"alpha-only replace", alphaOnly, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    glBindTexture(GL_TEXTURE_2D, cases[i].texture);
    face.texture0AlphaOnly.Set(cases[i].alphaOnlyFlag);
    face.textureEnvMode.Set(cases[i].modulate);
    // Case i owns the four values from 4 * i on, so case 2 reads values 8 to 11.
    ExpectNear(Pixel(*DrawQuad(face, color), 10, 50), {values.begin() + 4 * i, values.begin() + 4 * i + 4},
               cases[i].name);
  }
  // Alpha 64/255 against GL_GREATER 0.5 is discarded; against 0.2 kept.
  face.alphaFunc.Set(static_cast<int32_t>(GL_GREATER));
  face.alphaRefValue.Set(0.5f);
  // A discarded fragment leaves the clear colour, which is zero in all four channels.
  EXPECT_EQ(Pixel(*DrawQuad(face, color), 10, 50), (std::array<int, 4>{0, 0, 0, 0}));
  face.alphaRefValue.Set(0.2f);
  EXPECT_EQ(Pixel(*DrawQuad(face, color), 10, 50)[3], 64);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &rgba);
  glDeleteTextures(1, &alphaOnly);
}

TEST_F(FaceLineShaderProgramTest, PolygonStippleRepeatsItsMaskAtTheScale) {
  FaceShaderProgram& face = Face();
  // A checker of 4 by 4 blocks, rows from the bottom of the window.
  std::array<uint8_t, 128> mask{};
  // Each mask row is 4 bytes, one bit per pixel. Rows 0 to 3 set the left half of every byte, rows
  // 4 to 7 the right half, and so on.
  for (int row = 0; row < 32; ++row)
    for (int byte = 0; byte < 4; ++byte) mask[row * 4 + byte] = ((row / 4) % 2 == 0) ? 0xF0 : 0x0F;
  GLStateCache cache(context_->GetCapabilities());
  cache.SetPolygonStipple(mask.data());
  cache.SetViewport(0, 0, kFaceLineShaderProgramSize, kFaceLineShaderProgramSize);
  for (const int scale : {1, 2}) {
    cache.SetPolygonStippleScale(scale);
    ASSERT_TRUE(cache.BindPolygonStipple(face));
    cache.Apply();
    // The draw uses the current program, so the face program is put in use afresh after the cache
    // has been applied.
    ShaderProgram::Unuse();
    ASSERT_TRUE(face.Use());
    const std::unique_ptr<imageutils::ImageRep> image = DrawQuad(face, {1, 1, 1, 1});
    int wrong = 0;
    for (int y = 0; y < kFaceLineShaderProgramSize; ++y) {
      for (int x = 0; x < kFaceLineShaderProgramSize; ++x) {
        // The image's row 0 is the window's top.
        const int windowY = kFaceLineShaderProgramSize - 1 - y;
        const int maskRow = (windowY / scale) % 32;
        const int maskColumn = (x / scale) % 32;
        // The highest bit of a byte is its leftmost pixel. At scale 2, x = 9 in the bottom row
        // gives column 4 and a shift of 3; 0xF0 has that bit clear, so the pixel must be black.
        const bool set = (mask[maskRow * 4 + maskColumn / 8] >> (7 - maskColumn % 8)) & 1;
        // Mismatches are counted so that a failure reports one number instead of up to 4096 lines.
        wrong += (Pixel(*image, x, y)[0] == 255) != set;
      }
    }
    EXPECT_EQ(wrong, 0) << "scale " << scale;
  }
  glActiveTexture(GL_TEXTURE0);
}

TEST_F(FaceLineShaderProgramTest, WithoutClippingNothingIsDiscardedAndASingularModelViewKeepsTheNormalMatrix) {
  FaceShaderProgram& face = Face(false);
  // At z = 0 the plane equation gives -100.
  const double plane[] = {0, 0, 1, -100};  // everything on its negative side
  face.SetClipPlane(0, plane);
  face.ClipPlaneEnabled().Set(0, 1);
  EXPECT_EQ(Pixel(*DrawQuad(face, {0, 1, 0, 1}), 5, 5), (std::array<int, 4>{0, 255, 0, 255}));

  // Destroys the first program, so the reference face must not be used from here on.
  face_ = nullptr;
  FaceShaderProgram& clipped = Face(true);
  clipped.SetClipPlane(0, plane);
  clipped.ClipPlaneEnabled().Set(0, 1);
  // The same plane now removes the whole quad and leaves the clear colour.
  EXPECT_EQ(Pixel(*DrawQuad(clipped, {0, 1, 0, 1}), 5, 5), (std::array<int, 4>{0, 0, 0, 0}));

  clipped.SetMatrix(GL_MODELVIEW, geometry::CMatrix4x4::Scaling(2, 4, 8).a);
  clipped.UpdateNormalMatrix();
  std::array<float, 9> scaled{};
  clipped.normalMatrix.Get(scaled.data());
  // Reciprocals of powers of two are exact in float, so the arrays can be compared for equality.
  EXPECT_EQ(scaled, (std::array<float, 9>{0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}));
  clipped.SetMatrix(GL_MODELVIEW, geometry::CMatrix4x4::Scaling(0, 0, 0).a);
  // A zero scale has no inverse; the upload must then leave the previous normal matrix in place.
  clipped.UploadUniforms();
  std::array<float, 9> kept{};
  clipped.normalMatrix.Get(kept.data());
  EXPECT_EQ(kept, scaled);
  // The texture mode reaches the texture matrix, not the base.
  const double texture[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  clipped.SetMatrix(GL_TEXTURE, texture);
  std::array<float, 16> got{};
  clipped.GetMatrix(GL_TEXTURE, got.data());
  EXPECT_EQ(got[0], 2.0f);
  clipped.GetMatrix(GL_MODELVIEW, got.data());
  // The model-view still holds the zero scale, so a 2 here would mean the texture matrix had
  // landed in it.
  EXPECT_EQ(got[0], 0.0f);
}

TEST_F(FaceLineShaderProgramTest, LineProgramDrawsColourWithAlphaTestAndFog) {
  LineShaderProgram line;
  ASSERT_TRUE(line.Compile()) << line.GetInfoLog();
  ASSERT_TRUE(line.Use());
  EXPECT_EQ(Pixel(*DrawQuad(line, {0.2f, 0.4f, 0.6f, 0.8f}), 32, 32), (std::array<int, 4>{51, 102, 153, 204}));
  line.alphaFunc.Set(static_cast<int32_t>(GL_LESS));
  line.alphaRefValue.Set(0.5f);
  EXPECT_EQ(Pixel(*DrawQuad(line, {0.2f, 0.4f, 0.6f, 0.8f}), 32, 32), (std::array<int, 4>{0, 0, 0, 0}));
  // Switches the alpha test off; with GL_LESS still set, alpha 0.8 would be discarded again.
  line.alphaFunc.Set(0);
  line.FogEnabled().Set(1);
  line.FogNear().Set(-1.0f);
  line.FogFar().Set(1.0f);
  // Depth 0 is half way: half fog (white), half colour.
  ExpectNear(Pixel(*DrawQuad(line, {0.2f, 0.4f, 0.6f, 0.8f}), 32, 32), {153, 178.5, 204, 204}, "fog");
  // The program is a local, so it is taken out of use before it is destroyed at the end of the
  // scope.
  ShaderProgram::Unuse();
}

TEST(FaceAndLineVertexAttribHelperTest, ArraysForWrittenComponentsConstantsForTheRest) {
  // Normals and colours in the format, but only normals written.
  VertexCache cache;
  cache.Init(kVertexCacheNormals | kVertexCacheColors, GL_TRIANGLES, false);
  cache.AddNormal(0, 0, 1);
  cache.AddPosition(1, 2, 3);
  const FaceVertexAttribHelper face(cache);
  // The cache counts its stride and offsets in floats; the helper holds bytes, hence the factor 4.
  const int32_t stride = static_cast<int32_t>(cache.GetStride() * 4);
  EXPECT_FALSE(face.position.IsConstant());
  EXPECT_EQ(face.position.arrayOffset, cache.GetPositionOffset() * 4);
  EXPECT_EQ(face.position.arrayStride, stride);
  EXPECT_FALSE(face.normal.IsConstant());
  EXPECT_EQ(face.normal.arrayOffset, cache.GetNormalOffset() * 4);
  EXPECT_TRUE(face.color.IsConstant()) << "in the format but never written";
  EXPECT_TRUE(face.textureCoordinate.IsConstant());
  std::vector<uint32_t> locations;
  for (const VertexAttributeBase* attribute : face.GetAttributes()) locations.push_back(attribute->index);
  // Position, colour, normal and texture coordinate, the same numbering DrawQuad uses.
  EXPECT_EQ(locations, (std::vector<uint32_t>{0, 1, 2, 3}));

  const LineVertexAttribHelper line(cache);
  EXPECT_FALSE(line.position.IsConstant());
  EXPECT_TRUE(line.color.IsConstant());
  EXPECT_EQ(line.GetAttributes().size(), 2u);
}

}  // namespace
}  // namespace mirova::gl
