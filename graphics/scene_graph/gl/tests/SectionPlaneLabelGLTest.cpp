// The label texture of a section plane dies with its node, on an off-screen
// context on the test display.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "common/geometry/plane3d.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/texture_utils.h"
#include "graphics/scene_graph/section_plane_builder.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "model/core/tests/TestModel.h"
#include "model/styles/section_plane.h"

namespace vellomar::graphics {
namespace {

using SectionPlaneLabelGLTest = mirova::gl::testing::OffScreenContextTest;

TEST_F(SectionPlaneLabelGLTest, TheLabelTextureGoesWithItsNode) {
  testentities::TestModel m;
  auto* plane = new CSectionPlane;
  plane->SetSymbol(u"A");
  m.root->AddEntity(plane);

  // Made the way the label packet makes it on first use.
  auto node = std::make_unique<SectionPlaneNode>(nullptr, plane, SectionPlaneProperty{});
  SectionPlaneBuilder::BuildDisplayData(node.get());
  SectionPlaneDisplayData* data = node->GetDisplayData();
  ASSERT_NE(data, nullptr);
  const GLuint texture = mirova::gl::CreateTextureFromImage(data->labelImage.get(), false, true, false);
  ASSERT_NE(texture, 0u);
  data->labelTexture = texture;
  ASSERT_TRUE(glIsTexture(texture));
  // A node moved elsewhere takes the texture along; the emptied one frees nothing.
  SectionPlaneNode moved = std::move(*node);
  node.reset();
  EXPECT_TRUE(glIsTexture(texture));
  { SectionPlaneNode gone = std::move(moved); }
  EXPECT_FALSE(glIsTexture(texture));

  // A node never drawn deletes nothing: a texture made meanwhile survives it.
  GLuint bystander = 0;
  glGenTextures(1, &bystander);
  glBindTexture(GL_TEXTURE_2D, bystander);
  ASSERT_TRUE(glIsTexture(bystander));
  {
    SectionPlaneNode undrawn(nullptr, plane, SectionPlaneProperty{});
    SectionPlaneBuilder::BuildDisplayData(&undrawn);
    ASSERT_EQ(undrawn.GetDisplayData()->labelTexture, 0u);
  }
  EXPECT_TRUE(glIsTexture(bystander));
  glDeleteTextures(1, &bystander);
}

}  // namespace
}  // namespace vellomar::graphics
