// A drawing helper's matrices, lighting and fog loaded into a caller's own
// face, line and wide-line programs, and the near distance of the wide-line
// program taken from the projection.
#include "common/gl/load_program_state.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>

#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/line_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "testsupport/NullDrawingHelper.h"

namespace mirova::gl {
namespace {

// Answers the state getters from its fields.
class StateHelper : public mirova::testing::NullDrawingHelper {
 public:
  utils::CColor GetLightAmbient() const override { return lightAmbient; }
  utils::CColor GetLightDiffuse() const override { return lightDiffuse; }
  geometry::CUnitVector3d GetLightDirection() const override { return lightDirection; }
  utils::CColor GetSceneAmbient() const override { return sceneAmbient; }
  bool IsLightingEnabled() const override { return lighting; }
  bool IsLightEnabled() const override { return light; }
  // Any mode other than GL_PROJECTION is answered with the model-view matrix.
  void GetMatrix(uint32_t mode, double out[16]) const override {
    const geometry::CMatrix4x4& m = mode == GL_PROJECTION ? projection : modelView;
    for (int i = 0; i < 16; ++i) out[i] = m.a[i];
  }
  bool IsFogEnabled() const override { return fog; }
  utils::CColor GetFogColor() const override { return fogColor; }
  void GetFogRange(double* nearDistance, double* farDistance) const override {
    *nearDistance = fogNear;
    *farDistance = fogFar;
  }

  // The colour bytes are multiples of 51, so that they turn into short fractions of 255: 51 is
  // 0.2, 102 is 0.4 and 153 is 0.6.
  utils::CColor lightAmbient{51, 0, 0, 255};
  utils::CColor lightDiffuse{0, 102, 0, 255};
  utils::CColor sceneAmbient{0, 0, 153, 255};
  // Its length is 5, so the unit vector expected in the shader is (0, 0.6, 0.8).
  geometry::CUnitVector3d lightDirection{0, 3, 4};
  bool lighting = true;
  bool light = true;
  // Three different offsets, so that a transposed or shifted matrix shows: element 13 of the
  // column-major array must be the y offset, 2.
  geometry::CMatrix4x4 modelView = geometry::CMatrix4x4::Translation(1, 2, 3);
  geometry::CMatrix4x4 projection = geometry::CMatrix4x4::Frustum(-1, 1, -1, 1, 0.25, 100);
  bool fog = true;
  utils::CColor fogColor{255, 0, 51, 255};
  double fogNear = 2.5;
  double fogFar = 40;
};

class LoadProgramStateTest : public testing::OffScreenContextTest {
 protected:
  void SetUp() override {
    testing::OffScreenContextTest::SetUp();
    // A skip or a failed assertion in the base SetUp returns only from that function. Without this
    // check the programs would be compiled with no current context.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(face_.Compile()) << log_.Text();
    ASSERT_TRUE(line_.Compile()) << log_.Text();
    ASSERT_TRUE(saaw_.Compile()) << log_.Text();
  }
  // Reads a four-component uniform back as an array, which can be compared in one expectation.
  static std::array<float, 4> Floats(const Uniform4f& uniform) {
    std::array<float, 4> values{};
    uniform.Get(values.data());
    return values;
  }

  FaceShaderProgram face_;
  LineShaderProgram line_;
  SaawShaderProgram saaw_;
  StateHelper helper_;
};

// One helper is loaded into all three programs, and the matrices and fog are read back through
// their common base class. The lighting uniforms are read from the face program alone.
TEST_F(LoadProgramStateTest, MatricesAndFogReachAllThreeLightingOnlyTheFace) {
  LoadFaceProgramState(helper_, face_);
  LoadLineProgramState(helper_, line_);
  LoadSaawProgramState(helper_, saaw_);
  // The casts give the list a single element type; pointers to three different classes would not
  // deduce one.
  for (TransformClipFogShader* program : {static_cast<TransformClipFogShader*>(&face_),
                                          static_cast<TransformClipFogShader*>(&line_),
                                          static_cast<TransformClipFogShader*>(&saaw_)}) {
    float modelView[16], projection[16];
    program->GetMatrix(GL_MODELVIEW, modelView);
    program->GetMatrix(GL_PROJECTION, projection);
    EXPECT_EQ(modelView[13], 2.0f);
    // The helper answers in double and the program hands back floats, so the expected value is
    // narrowed first.
    EXPECT_FLOAT_EQ(projection[14], static_cast<float>(helper_.projection.a[14]));
    EXPECT_EQ(program->FogEnabled().Get(), 1);
    EXPECT_EQ(Floats(program->FogColor()), (std::array<float, 4>{1, 0, 0.2f, 1}));
    EXPECT_EQ(program->FogNear().Get(), 2.5f);
    EXPECT_EQ(program->FogFar().Get(), 40.0f);
  }
  EXPECT_EQ(face_.lightingEnabled.Get(), 1);
  // This uniform is an array read by index, and Get returns a pointer to the element; light 0 is
  // the one the helper's flag reaches.
  EXPECT_EQ(*face_.lightEnabled.Get(0), 1);
  EXPECT_EQ(Floats(face_.lightAmbient), (std::array<float, 4>{0.2f, 0, 0, 1}));
  EXPECT_EQ(Floats(face_.lightDiffuse), (std::array<float, 4>{0, 0.4f, 0, 1}));
  EXPECT_EQ(Floats(face_.sceneAmbient), (std::array<float, 4>{0, 0, 0.6f, 1}));
  float direction[3];
  face_.lightDirection.Get(direction);
  EXPECT_FLOAT_EQ(direction[1], 0.6f);
  EXPECT_FLOAT_EQ(direction[2], 0.8f);
}

TEST_F(LoadProgramStateTest, FogOffLeavesTheFogColourAndRangeAlone) {
  helper_.fog = false;
  helper_.lighting = false;
  helper_.light = false;
  // A value that differs from the helper's 2.5, set before loading: finding 7 afterwards shows
  // that the load did not write the range while fog was off.
  line_.FogNear().Set(7.0f);
  LoadFaceProgramState(helper_, face_);
  LoadLineProgramState(helper_, line_);
  EXPECT_EQ(face_.FogEnabled().Get(), 0);
  EXPECT_EQ(line_.FogEnabled().Get(), 0);
  EXPECT_EQ(line_.FogNear().Get(), 7.0f);
  // The helper's fog colour would read back as (1, 0, 0.2, 1). White is what the freshly compiled
  // program holds, so the colour was not written either.
  EXPECT_EQ(Floats(face_.FogColor()), (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(face_.lightingEnabled.Get(), 0);
  EXPECT_EQ(*face_.lightEnabled.Get(0), 0);
}

// The near distance is not handed over separately; the helper offers only the matrix, so it must
// be worked out from that. Each expected value is the fifth argument of Ortho or Frustum. The case
// of -3 has its near plane behind the eye, so the sign must survive, and the last frustum is
// off-centre, which must not affect the result.
TEST_F(LoadProgramStateTest, NearDistanceOfOrthographicAndPerspectiveProjections) {
  struct Case {
    geometry::CMatrix4x4 projection;
    float nearDistance;
  };
  const Case cases[] = {
      {geometry::CMatrix4x4::Ortho(-2, 2, -1, 1, 0.5, 10), 0.5f},
      {geometry::CMatrix4x4::Ortho(-2, 2, -1, 1, -3, 3), -3.0f},
      {geometry::CMatrix4x4::Frustum(-1, 1, -1, 1, 0.25, 100), 0.25f},
      {geometry::CMatrix4x4::Frustum(-0.1, 0.3, -0.2, 0.2, 7, 9), 7.0f},
  };
  // The same program is loaded again for each case, so a distance left over from the previous
  // projection would fail the next one.
  for (const Case& c : cases) {
    helper_.projection = c.projection;
    LoadSaawProgramState(helper_, saaw_);
    EXPECT_NEAR(saaw_.zNear.Get(), c.nearDistance, 1e-5f) << c.nearDistance;
  }
}

}  // namespace
}  // namespace mirova::gl
