// Frames of the classic renderer on an off-screen context of the test
// display, read back from Mesa: what the clear left in colour, depth and
// stencil, and the state the frame leaves behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/frame_params.h"
#include "model/components/background_image.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// Each test starts from a new context, a new cube and a new renderer. Tests change the camera, the
// shadow info or the options, call Frame(), and then query GL directly, so they rely on the
// renderer's context still being current after Render returns.
class ClassicRendererGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    // The skip returns from SetUp at once and leaves renderer_ null, which is what TearDown checks
    // before it shuts anything down.
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr) << log_.Text();
    // The stencil tests expect values up to 127 and a write mask of 255, so fewer than eight bits
    // could not hold them.
    ASSERT_EQ(context->GetPixelFormatInfo()->stencilBits, 8);
    // The unit cube, its corners shared by its six faces.
    CVertex* v[8];
    // The bits of i are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so corner 5 is (1,
    // 0, 1). The face lists below use these numbers.
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    CComponent* root = model_.m.root;
    // Corners run counter-clockwise seen from outside. Here (0,1,0) cross (1,0,0) gives (0,0,-1),
    // which points out of the bottom; a reversed list would turn the face inside out.
    operationstest::AddFace(root, {v[0], v[2], v[3], v[1]});
    operationstest::AddFace(root, {v[4], v[5], v[7], v[6]});
    operationstest::AddFace(root, {v[0], v[1], v[5], v[4]});
    operationstest::AddFace(root, {v[1], v[3], v[7], v[5]});
    operationstest::AddFace(root, {v[3], v[2], v[6], v[7]});
    operationstest::AddFace(root, {v[2], v[0], v[4], v[6]});
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    // release() gives up the local hold; otherwise the context would be destroyed at the end of
    // SetUp while the renderer still uses it.
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(model_.get());
    renderer_->GetViewDefinition().SetCameraLookAt(CPoint3d(3, -4, 2), CPoint3d(0.5, 0.5, 0.5),
                                                   CUnitVector3d(0, 0, 1));
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      // The renderer goes before Terminate, since it works on a context made while WGLUtils was
      // up.
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
    model_->SetBackgroundImage(nullptr);
  }

  void Frame() {
    // Three different channel values, so a swapped channel shows up in the comparison.
    const mirova::utils::CColor clear(30, 60, 90, 255);
    renderer_->Render(FrameParams{}, nullptr, &clear, 0);
  }
  std::vector<GLubyte> Stencil() {
    // 0xEE is none of the values the tests expect (0, 5, 127), so a read that fails and leaves the
    // buffer alone cannot pass.
    std::vector<GLubyte> values(kWidth * kHeight, 0xEE);
    // Rows are packed without padding, which matches a buffer of kWidth * kHeight bytes at any
    // width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
    return values;
  }
  static bool All(const std::vector<GLubyte>& values, int expected) {
    for (GLubyte v : values)
      if (v != expected) return false;
    return true;
  }
  // Fills the stencil with a value of the test's own, through the helper so
  // that its cached state stays the driver's.
  void PresetStencil(int value) {
    mirova::gl::IDrawingHelper* helper = renderer_->GetDrawingHelper();
    // glClear obeys the stencil write mask. A frame can leave that mask at 0, as the x-ray case
    // expects, and the preset would then write nothing.
    helper->SetStencilMask(0xFF);
    helper->SetClearStencil(value);
    helper->Clear(GL_STENCIL_BUFFER_BIT);
    ASSERT_TRUE(All(Stencil(), value));
  }

  mirova::gl::testing::GraphicsLogCapture log_;
  testing::HeldModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
};

TEST_F(ClassicRendererGLTest, AFrameClearsToTheColourAndTheFarDepth) {
  // Looking away from the cube: nothing but the clear.
  renderer_->GetViewDefinition().SetCameraLookAt(CPoint3d(3, -4, 2), CPoint3d(6, -8, 4), CUnitVector3d(0, 0, 1));
  Frame();
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer_->GetRenderedImage();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetWidth(), kWidth);
  ASSERT_EQ(image->GetHeight(), kHeight);
  // Mismatches are counted and checked once, so a wrong clear gives one failure instead of 3072.
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const mirova::utils::CColor c = image->GetPixelColor(x, y);
      wrong += c.GetRed() != 30 || c.GetGreen() != 60 || c.GetBlue() != 90;
    }
  EXPECT_EQ(wrong, 0);

  // Starts at 0, so a failed read cannot look like the far depth of 1.
  std::vector<GLfloat> depth(kWidth * kHeight, 0.0f);
  glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  for (GLfloat d : depth) ASSERT_EQ(d, 1.0f);

  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, kWidth, kHeight}));
  // glClear skips the depth buffer while depth writes are off, so a frame that left them off could
  // spoil the next clear.
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_EQ(depthWrites, GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The counts cover the whole model even though the camera looks away and no face is in view.
  SceneStatistics statistics;
  renderer_->GetSceneStatistics(statistics);
  EXPECT_EQ(statistics.faces, 6);
  EXPECT_EQ(statistics.triangles, 24);  // twelve triangles, counted on both sides
  EXPECT_EQ(statistics.edges, 12);
  EXPECT_GE(statistics.components, 1);
}

TEST_F(ClassicRendererGLTest, TheStencilStartsWhereShadowsOrThePhotoExpectIt) {
  CShadowInfo& shadows = *model_->GetShadowInfo();
  CRenderingOptions& options = *model_->GetRenderingOptions();
  shadows.SetDisplayShadowsQuiet(true);
  shadows.SetDisplayOnAllFacesQuiet(true);
  ASSERT_TRUE(renderer_->HasEightBitStencil());
  // Looking away from the cube, so that only the clear touches the stencil
  // (the photo's stencil pass marks the faces in front of the photo).
  renderer_->GetViewDefinition().SetCameraLookAt(CPoint3d(3, -4, 2), CPoint3d(6, -8, 4), CUnitVector3d(0, 0, 1));
  struct Case {
    const char* name;
    bool photo;
    bool xray;
    int stencil;
    GLint writeMask;
  };
  // Face shadows stay switched on in all three cases, so the last two show that the photo and
  // x-ray take precedence. The preset of 5 differs from 127 and 0, which tells a cleared stencil
  // from an untouched one.
  const Case cases[] = {
      {"face shadows", false, false, 127, 255},
      {"matched photo", true, false, 0, 255},
      {"x-ray keeps the stencil", false, true, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_->SetBackgroundImage(c.photo ? new CBackgroundImage : nullptr);
    options.SetPhotomatchDrawOverlay(true);
    options.SetModelTransparency(c.xray);
    PresetStencil(5);
    Frame();
    EXPECT_TRUE(All(Stencil(), c.stencil));
    GLint writeMask = -1;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
    // Only the low eight bits matter for this buffer: a mask of all ones reads back as -1, and -1
    // & 0xFF is 255.
    EXPECT_EQ(writeMask & 0xFF, c.writeMask);
  }
}

TEST_F(ClassicRendererGLTest, AtNightFacesShowOnlyTheSceneAmbientAndBySunlightTheLitPass) {
  CShadowInfo& shadows = *model_->GetShadowInfo();
  shadows.SetDisplayShadowsQuiet(true);
  shadows.SetDisplayOnAllFacesQuiet(true);
  auto centre = [&](double sunZ) {
    // Keeps the vector at unit length: 0.6 and 0.8 square to 1 in sum, so the horizontal part has
    // length side and side² + sunZ² is 1.
    const double side = std::sqrt(1 - sunZ * sunZ);
    shadows.SetSunDirectionQuiet(CUnitVector3d(side * 0.6, -side * 0.8, sunZ));
    Frame();
    std::unique_ptr<mirova::imageutils::ImageRep> image = renderer_->GetRenderedImage();
    return image->GetPixelColor(kWidth / 2, kHeight / 2);
  };
  // The two suns differ by 0.0001 in height, far too little to change the shading by itself. The
  // jump in brightness comes from the limit between them, with 0.001 already counting as day.
  const mirova::utils::CColor night = centre(0.0009);
  const mirova::utils::CColor day = centre(0.001);
  // No light at night: the default face colour times the scene ambient 0.2.
  const mirova::utils::CColor face = model_->GetRenderingOptions()->GetFaceFrontColor();
  EXPECT_NEAR(night.GetRed(), face.GetRed() * 0.2, 3);
  EXPECT_NEAR(night.GetGreen(), face.GetGreen() * 0.2, 3);
  // The centre pixel lies on the y = 0 face, whose normal (0, -1, 0) has a dot product of about
  // 0.8 with the sun direction, so the lit pass adds clearly more than the tolerance of 3.
  EXPECT_GT(day.GetRed(), night.GetRed() + 10);
}

}  // namespace
}  // namespace vellomar::graphics

namespace vellomar::graphics {
namespace {

TEST_F(ClassicRendererGLTest, OffScreenOutputAndTheWholeImageStep) {
  struct Case {
    int width, height, bytesPerPixel, rowBytes;
    bool accepted;
  };
  // A row needs 64 * 4 = 256 bytes, so 255 is refused, while 0 is accepted as a row size. Two
  // bytes per pixel are refused although 128 bytes would hold the row.
  const Case cases[] = {{64, 48, 4, 256, true}, {64, 48, 3, 0, true},   {64, 48, 4, 255, false},
                        {0, 48, 4, 0, false},   {64, 48, 2, 128, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.bytesPerPixel << " " << c.rowBytes);
    EXPECT_EQ(renderer_->PrepareOffScreen(c.width, c.height, c.bytesPerPixel, c.rowBytes), c.accepted);
  }
  // The last three calls were refused, and the renderer is still ready after them.
  EXPECT_TRUE(renderer_->IsReadyToRender());
  CViewDefinition& view = renderer_->GetViewDefinition();
  // Checked beforehand, so that the fixed planes seen below can only come from the whole-image
  // step.
  ASSERT_FALSE(view.IsNearFarFixed());
  ASSERT_TRUE(renderer_->BeginWholeImage(511));
  renderer_->EndWholeImage();
  EXPECT_TRUE(view.IsNearFarFixed()) << "the planes hold for every tile";
  double l, r, b, t, nearPlane, farPlane;
  view.GetFrustum(l, r, b, t, nearPlane, farPlane);
  // The cube spans eye distances of about 4.3 to 6.2.
  EXPECT_LT(nearPlane, 4.4);
  EXPECT_GT(farPlane, 6.1);
  // Without a context or a model each of these calls must return false and not fail in some harder
  // way.
  ClassicRenderer bare;
  EXPECT_FALSE(bare.PrepareOffScreen(64, 48, 4, 0));
  EXPECT_FALSE(bare.IsReadyToRender());
  EXPECT_FALSE(bare.BeginWholeImage(511));
}

}  // namespace
}  // namespace vellomar::graphics
