// The shared transform, clip and fog state of the model programs on Mesa's
// llvmpipe: planes carried to eye space, the lazy combined matrix, and the
// clipping and fog the shared pieces give a program's fragments.
#include "common/gl/transform_clip_fog_shader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/tests/GLCallRecorder.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// The least program the base allows: position, clip distances, fog depth.
class MinimalProgram : public TransformClipFogShader {
 public:
  // Both strings hold just a main(); the uniforms, attributes, varyings and helper functions they
  // name have to come from what the base's Build puts around them. ComputeFog is used in two
  // forms: in the vertex stage it turns the eye position into a depth, in the fragment stage it
  // blends the colour by that depth.
  bool Build() {
    return TransformClipFogShader::Build(
        "void main()\n"
        "{\n"
        "    vec4 eye = u_ModelViewMatrix * vec4(a_Vertex, 1.0);\n"
        "    gl_Position = u_ModelViewProjectionMatrix * vec4(a_Vertex, 1.0);\n"
        "    ComputeClipDistances(eye);\n"
        "    v_Color = a_Color;\n"
        "    v_FogDepth = ComputeFog(eye);\n"
        "}\n",
        "void main()\n"
        "{\n"
        "    if (PerformClipping())\n"
        "        discard;\n"
        "    vec4 color = v_Color;\n"
        "    if (u_FogEnabled)\n"
        "        color = ComputeFog(v_FogDepth, u_FogNear, u_FogFar, u_FogColor, color);\n"
        "    OUTPUT_FRAG_COLOR = color;\n"
        "}\n");
  }
};

// Gives each test a compiled program already in use on an off-screen context. Tests set state
// through program_, then either upload and read the uniforms back or draw a quad and inspect its
// pixels.
class TransformClipFogShaderTest : public testing::OffScreenContextTest {
 protected:
  void SetUp() override {
    OffScreenContextTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before any GL object is made.
    if (IsSkipped() || HasFatalFailure()) return;
    program_ = std::make_unique<MinimalProgram>();
    ASSERT_TRUE(program_->Build()) << program_->GetInfoLog() << log_.Text();
    ASSERT_TRUE(program_->Use());
  }
  void TearDown() override {
    // program_ is still null when SetUp stopped early. Otherwise the program is released and
    // destroyed before the base TearDown runs, while its context is still there.
    if (program_) ShaderProgram::Unuse();
    program_.reset();
    OffScreenContextTest::TearDown();
  }

  // Reads the plane from the GL program object, not from program_, so a test calls UploadUniforms
  // first to see what it has set.
  std::array<float, 4> UploadedPlane(int index) {
    const std::string name = "u_ClipPlane[" + std::to_string(index) + "]";
    std::array<float, 4> plane{};
    glGetUniformfv(program_->GetProgramId(), glGetUniformLocation(program_->GetProgramId(), name.c_str()),
                   plane.data());
    return plane;
  }

  // A red quad from -extent to extent with z going from leftZ to rightZ
  // across, drawn with the program; the image read back.
  std::unique_ptr<imageutils::ImageRep> DrawQuad(float leftZ, float rightZ, float extent = 1) {
    const float e = extent;
    // The corners go round the quad for the triangle fan. Both left corners carry leftZ and both
    // right ones rightZ, so z changes linearly along x and is constant down a column.
    const float vertices[] = {-e, -e, leftZ, e, -e, rightZ, e, e, rightZ, -e, e, leftZ};
    const float colors[] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    GLuint vao = 0;
    GLuint buffers[2] = {};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    // The pointer call captures the buffer bound at that moment, so positions are described before
    // the colour buffer is bound. Attribute 0 feeds a_Vertex and attribute 1 a_Color.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(colors), colors, GL_STATIC_DRAW);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Matrices, planes and fog values set by the test reach the shader here, so this has to come
    // before the draw.
    program_->UploadUniforms();
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glFinish();
    glBindVertexArray(0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    return std::unique_ptr<imageutils::ImageRep>(context_->ReadImage());
  }

  std::unique_ptr<MinimalProgram> program_;
};

TEST_F(TransformClipFogShaderTest, PlanesAreFixedInEyeSpaceWithTheModelViewOfTheirCall) {
  const geometry::CMatrix4x4 translate = geometry::CMatrix4x4::Translation(0, 0, -5);
  program_->SetMatrix(GL_MODELVIEW, translate.a);
  const double plane[] = {0, 0, 1, 0};
  program_->SetClipPlane(2, plane);
  program_->UploadUniforms();
  // The translation makes eye z equal object z - 5, so the object plane z = 0 becomes z + 5 = 0 in
  // eye space, hence the 5.
  EXPECT_EQ(UploadedPlane(2), (std::array<float, 4>{0, 0, 1, 5}));

  // A later model-view leaves the plane where it was.
  const geometry::CMatrix4x4 scale = geometry::CMatrix4x4::Scaling(2, 2, 2);
  program_->SetMatrix(GL_MODELVIEW, scale.a);
  program_->UploadUniforms();
  EXPECT_EQ(UploadedPlane(2), (std::array<float, 4>{0, 0, 1, 5}));
  // Set again, it follows the new one.
  program_->SetClipPlane(2, plane);
  program_->UploadUniforms();
  // Scaling by 2 makes object z half of eye z, so the normal becomes 0.5; the plane is not
  // normalised again.
  EXPECT_EQ(UploadedPlane(2), (std::array<float, 4>{0, 0, 0.5f, 0}));
}

TEST_F(TransformClipFogShaderTest, CombinedMatrixIsComputedAndUploadedOncePerChange) {
  program_->UploadUniforms();
  const geometry::CMatrix4x4 projection = geometry::CMatrix4x4::Ortho(-2, 2, -1, 1, 1, 10);
  const geometry::CMatrix4x4 modelView = geometry::CMatrix4x4::Translation(1, 0, -3);
  program_->SetMatrix(GL_MODELVIEW, modelView.a);
  // Flushes the model-view on its own, so that the projection is the one change pending when the
  // recording starts.
  program_->UploadUniforms();
  program_->SetMatrix(GL_PROJECTION, projection.a);
  {
    testing::GLCallRecording recording;
    // The first upload sends the combined matrix and the second finds nothing changed, so exactly
    // one call is expected.
    program_->UploadUniforms();
    program_->UploadUniforms();
    const GLint location =
        glGetUniformLocation(program_->GetProgramId(), "u_ModelViewProjectionMatrix");
    EXPECT_EQ(recording.Calls("glUniformMatrix4fv"),
              (std::vector<testing::GLCall>{{"glUniformMatrix4fv", {double(location), 1}}}));
  }
  geometry::CMatrix4x4 expected;
  // Projection times model-view, in that order, as the shader multiplies the vertex from the
  // right.
  projection.Multiply(expected, modelView);
  std::array<float, 16> uploaded{};
  glGetUniformfv(program_->GetProgramId(),
                 glGetUniformLocation(program_->GetProgramId(), "u_ModelViewProjectionMatrix"), uploaded.data());
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(uploaded[i], float(expected.a[i])) << i;

  std::array<float, 16> got{};
  program_->GetMatrix(GL_PROJECTION, got.data());
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], float(projection.a[i])) << i;
  std::array<float, 16> untouched;
  // Sevens are a marker: asking for a mode the program does not hold must leave the caller's array
  // as it was.
  untouched.fill(7.0f);
  program_->GetMatrix(GL_TEXTURE, untouched.data());
  EXPECT_EQ(untouched, (std::array<float, 16>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
  // Another mode sets nothing either.
  const double other[16] = {};
  program_->SetMatrix(GL_TEXTURE, other);
  program_->GetMatrix(GL_PROJECTION, got.data());
  // Had the zero matrix been stored as the projection, this element would be 0 instead of 2 / (2 -
  // -2) = 0.5.
  EXPECT_FLOAT_EQ(got[0], float(projection.a[0]));
}

TEST_F(TransformClipFogShaderTest, ClipPlaneKeepsItsPositiveSideAndNoEnableDiscardsNothing) {
  // Starts at -1 so that a query that writes nothing is not taken for 0.
  GLint enabled = -1;
  const GLint location = glGetUniformLocation(program_->GetProgramId(), "u_ClipPlanesEnabled");
  const auto redColumns = [](const imageutils::ImageRep& image) {
    std::vector<int> columns;
    for (int x = 0; x < kWidth; ++x) columns.push_back(image.GetPixelColor(x, kHeight / 2).GetRed() > 128);
    return columns;
  };
  std::unique_ptr<imageutils::ImageRep> image = DrawQuad(0, 0);
  glGetUniformiv(program_->GetProgramId(), location, &enabled);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(redColumns(*image), std::vector<int>(kWidth, 1));

  // x ≥ 0.3 in object space under a model-view that shifts by -0.5: numpy
  // says which pixel centres lie on the kept side.
  const geometry::CMatrix4x4 shift = geometry::CMatrix4x4::Translation(-0.5, 0, 0);
  program_->SetMatrix(GL_MODELVIEW, shift.a);
  const double plane[] = {1, 0, 0, -0.3};
  program_->SetClipPlane(4, plane);
  program_->ClipPlaneEnabled().Set(4, 1);
  // Extent 2 keeps the window covered after the shift: the quad spans -2.5 to 1.5, whereas extent
  // 1 would end at 0.5 and leave the right columns black without any clipping.
  image = DrawQuad(0, 0, 2);
  glGetUniformiv(program_->GetProgramId(), location, &enabled);
  // The value is 1 although the plane has index 4, so the uniform is neither an index nor a bit
  // mask.
  EXPECT_EQ(enabled, 1);
  // In eye space the kept side is x + 0.2 >= 0. Of the eight centres -0.125 is the first that
  // passes, so columns 3 to 7 stay red. The script's w has to equal kWidth, or the vectors differ
  // in length.
  const auto output = mirova::testing::RunPython(R"(
import numpy
w = 8
centres = (numpy.arange(w) + 0.5) / w * 2 - 1          # window x of each pixel centre in eye space
objects = centres + 0.5                                 # back through the shift
print(' '.join(str(int(v)) for v in (objects - 0.3 >= 0)))
)");
  ASSERT_TRUE(output.has_value());
  std::istringstream values(*output);
  std::vector<int> expected;
  for (int value = 0; values >> value;) expected.push_back(value);
  EXPECT_EQ(redColumns(*image), expected);
}

TEST_F(TransformClipFogShaderTest, FogBlendsLinearlyOverTheEyeDepth) {
  // Eye depth runs from 1 at the left edge to 9 at the right; fog from 2 to 8
  // towards white.
  program_->SetMatrix(GL_PROJECTION, geometry::CMatrix4x4::Ortho(-1, 1, -1, 1, 0.5, 10).a);
  program_->FogEnabled().Set(1);
  program_->FogNear().Set(2.0f);
  program_->FogFar().Set(8.0f);
  // With the model-view left alone, eye depth is -z. The fog colour is not set either, so the
  // white in the expected values rests on the program's initial one.
  const std::unique_ptr<imageutils::ImageRep> image = DrawQuad(-1, -9);
  // Column 0 has depth 1.5, nearer than the fog, so green is 0. Column 2 has depth 3.5, f = 4.5 /
  // 6 = 0.75 and green 64. Column 7, at 8.5, is past the far end and gives 255.
  const auto output = mirova::testing::RunPython(R"(
import numpy
w, near, far = 8, 2.0, 8.0
x = (numpy.arange(w) + 0.5) / w * 2 - 1
depth = 1 + (x + 1) / 2 * 8
f = numpy.clip((far - depth) / (far - near), 0, 1)
green = (1 - f) * 255                                   # red quad mixed towards white fog
print(' '.join(str(int(numpy.rint(v))) for v in green))
)");
  ASSERT_TRUE(output.has_value());
  std::istringstream values(*output);
  for (int x = 0; x < kWidth; ++x) {
    int expected = -1;
    values >> expected;
    const utils::CColor pixel = image->GetPixelColor(x, kHeight / 2);
    // Two steps of slack absorb interpolation and 8-bit rounding. Red stays at 255 throughout
    // because the quad and the fog both have it full.
    EXPECT_NEAR(pixel.GetGreen(), expected, 2) << x;
    EXPECT_EQ(pixel.GetRed(), 255) << x;
  }
}

}  // namespace
}  // namespace mirova::gl
