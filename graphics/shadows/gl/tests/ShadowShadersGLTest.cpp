#include <GL/glew.h>
#include <gtest/gtest.h>

#include "common/gl/tests/OffScreenDrawingTest.h"
#include "graphics/shadows/shadow_shaders.h"
#include "graphics/shadows/shadow_vertex_array.h"
#include "graphics/shadows/shadow_vertex_attrib_helper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;

class ShadowShadersGLTest : public mirova::gl::testing::OffScreenDrawingTest {
 protected:
  // A square over the whole view at depth z, through the program.
  std::array<int, 4> DrawSquare(ShadowShader& shader, double z) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ShadowVertexArrayTriangles square;
    square.AddTriangle(CPoint3d(-1, -1, z), CPoint3d(1, -1, z), CPoint3d(1, 1, z));
    square.AddTriangle(CPoint3d(-1, -1, z), CPoint3d(1, 1, z), CPoint3d(-1, 1, z));
    EXPECT_TRUE(shader.Use());
    shader.UploadUniforms();
    square.EnsureAttribHelper(GL_TRIANGLES);
    square.GetAttribHelper()->DrawAll();
    auto image = ReadFrame();
    return mirova::gl::testing::Pixel(*image, kWidth / 2, kHeight / 2);
  }
};

TEST_F(ShadowShadersGLTest, AFreshProgramDrawsOpaqueRed) {
  ShadowVolumesShader volumes;
  ASSERT_TRUE(volumes.IsUsable());
  EXPECT_EQ(DrawSquare(volumes, 0.0), (std::array<int, 4>{255, 0, 0, 255}));
  ShadowGroundShader ground;
  ASSERT_TRUE(ground.IsUsable());
  EXPECT_EQ(DrawSquare(ground, 0.0), (std::array<int, 4>{255, 0, 0, 255}));
  // Released, the next use builds it again.
  volumes.Release();
  EXPECT_TRUE(volumes.IsUsable());
}

// With a projective model-view (w = 0.25) the fog depth is -z / w = 2, half
// way between near 0 and far 4; without the division it would be 0.5.
TEST_F(ShadowShadersGLTest, FogUsesTheTrueEyeDepthUnderAProjectiveModelView) {
  ShadowGroundShader ground;
  ASSERT_TRUE(ground.IsUsable());
  const float projective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f};
  ground.modelView.Set(projective);
  ground.fogEnabled.Set(1);
  ground.fogColor.Set(0.0f, 0.0f, 1.0f, 1.0f);
  ground.fogNear.Set(0.0f);
  ground.fogFar.Set(4.0f);
  ground.constantColor.Set(1.0f, 0.0f, 0.0f, 0.6f);
  const std::array<int, 4> half = DrawSquare(ground, -0.5);
  EXPECT_NEAR(half[0], 128, 2);
  EXPECT_NEAR(half[2], 128, 2);
  // At the far distance: the fog's colour with the constant colour's alpha.
  ground.fogFar.Set(2.0f);
  const std::array<int, 4> far = DrawSquare(ground, -0.5);
  EXPECT_NEAR(far[0], 0, 1);
  EXPECT_NEAR(far[2], 255, 1);
  EXPECT_NEAR(far[3], 153, 1);
}

}  // namespace
}  // namespace vellomar::graphics
