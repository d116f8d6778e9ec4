// Render-to-texture targets on Mesa's llvmpipe: completeness, the bindings
// they leave, reading back what was drawn, and what a release deletes.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "common/geometry/matrix4x4.h"
#include "common/gl/render_to_texture.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/solid_color_shader.h"
#include "common/gl/tests/OffScreenDrawingTest.h"

namespace mirova::gl {
namespace {

using namespace testing;

using RenderToTextureTest = testing::OffScreenDrawingTest;

// Leaves texture 0 bound rather than the previous one, so callers that check bindings must bind
// theirs again. A result of -1 means the query wrote nothing.
GLint TextureLevelParameter(GLuint texture, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint value = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

TEST_F(RenderToTextureTest, TargetsCompleteAndLeaveFramebufferZeroAndTheEarlierTextureBound) {
  // Stays bound while the target is created, so the binding check below shows that Create() puts
  // back what it found instead of leaving 0.
  const GLuint earlier = Texture(GL_RGBA, 1, 1, {1, 2, 3, 4});
  RenderToTextureFBOColorAndDepth target;
  ASSERT_TRUE(target.Create(kWidth, kHeight)) << log_.Text();
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(earlier));
  EXPECT_NE(target.framebuffer, 0u);
  EXPECT_EQ(target.width, kWidth);
  EXPECT_EQ(target.color.height, kHeight);
  EXPECT_EQ(TextureLevelParameter(target.depth.texture, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT32F);
  EXPECT_EQ(TextureLevelParameter(target.color.texture, GL_TEXTURE_WIDTH), kWidth);

  // A target over another's depth texture completes as well.
  glBindTexture(GL_TEXTURE_2D, earlier);
  RenderToTextureFBOColorAndDepth sharing;
  ASSERT_TRUE(sharing.CreateWithDepthTexture(kWidth, kHeight, target.depth.texture));
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(earlier));
  // The field stays 0 for a borrowed texture; it holds only a depth texture that the target made
  // itself and has to delete.
  EXPECT_EQ(sharing.depth.texture, 0u);
  glDeleteTextures(1, &earlier);
}

TEST_F(RenderToTextureTest, AnIncompleteTargetIsLoggedAndKeptForRelease) {
  RenderToTextureFBOColorAndDepth target;
  // A colour texture of no size cannot be attached.
  EXPECT_FALSE(target.Create(0, 0));
  EXPECT_EQ(log_.Count("Could not create framebuffers.\n"), 1);
  // A failed Create() still leaves GL objects behind, so the caller has to call Release() after a
  // false result too.
  EXPECT_NE(target.framebuffer, 0u);
  // Copied first, because a name that Release() had set to 0 would make the glIsTexture() check
  // pass without proving any deletion.
  const GLuint color = target.color.texture;
  target.Release();
  EXPECT_EQ(target.framebuffer, 0u);
  EXPECT_FALSE(glIsTexture(color));
}

TEST_F(RenderToTextureTest, DrawnContentComesBackTopRowFirst) {
  RenderToTextureFBOColorAndDepth target;
  ASSERT_TRUE(target.Create(kWidth, kHeight));
  SolidColorShader solid;
  ASSERT_TRUE(solid.Compile()) << solid.GetInfoLog();
  // The upper half of the target.
  geometry::CMatrix4x4 upper = geometry::CMatrix4x4::Translation(0, 0.5, 0);
  // Element 5 is the y scale. With the translation of 0.5, a quad y of -1 becomes 0 and a y of 1
  // stays 1, which covers the upper half.
  upper.a[5] = 0.5;
  solid.modelViewMatrix.Set(upper.a);
  QuadVertexAttribHelper quad(-1, 1, -1, 1, 0);
  quad.Build();

  // Needed because Create() leaves framebuffer 0 bound; the clear and the draw would otherwise
  // miss the target.
  target.Bind();
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ASSERT_TRUE(solid.Use());
  solid.UploadUniforms();
  quad.DrawAll();
  // The caller owns the returned image, hence the unique_ptr.
  const std::unique_ptr<imageutils::ImageRep> image(target.ReadImage());
  UnbindFramebuffer();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), kWidth);
  EXPECT_EQ(image->GetHeight(), kHeight);
  // GL reads rows from the bottom up. Row 2 shows the red quad and row kHeight - 3 the blue clear
  // colour only if the image was flipped; unflipped, the two would swap.
  EXPECT_EQ(Pixel(*image, 10, 2), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(*image, 10, kHeight - 3), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST_F(RenderToTextureTest, ReleaseKeepsABorrowedDepthTextureAndIsHarmlessAgainOrWithoutObjects) {
  RenderToTextureFBOColorAndDepth never;
  never.Release();
  EXPECT_EQ(never.framebuffer, 0u);

  RenderToTextureFBOColorAndDepth owner;
  ASSERT_TRUE(owner.Create(kWidth, kHeight));
  const GLuint depth = owner.depth.texture;
  {
    // The inner scope destroys the borrower before the depth texture is checked, so its destructor
    // is covered as well as its two Release() calls.
    RenderToTextureFBOColorAndDepth borrower;
    ASSERT_TRUE(borrower.CreateWithDepthTexture(kWidth, kHeight, depth));
    const GLuint color = borrower.color.texture;
    borrower.Release();
    EXPECT_FALSE(glIsTexture(color));
    EXPECT_EQ(borrower.framebuffer, 0u);
    EXPECT_EQ(borrower.width, 0);
    borrower.Release();
  }
  EXPECT_TRUE(glIsTexture(depth)) << "the borrowed depth texture outlives the borrower";
  // The owner deletes the texture and sets its own field to 0, which is why the name was copied
  // into depth beforehand.
  owner.Release();
  EXPECT_FALSE(glIsTexture(depth));
  EXPECT_EQ(owner.depth.texture, 0u);
  owner.Release();
}

}  // namespace
}  // namespace mirova::gl
