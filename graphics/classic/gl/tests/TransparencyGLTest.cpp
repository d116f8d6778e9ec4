// Transparent faces through the classic renderer on Mesa: blended in
// recording order, or peeled into five depth layers, against numpy's
// compositing of the same colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/render_model.h"
#include "graphics/classic/root_render_stages.h"
#include "graphics/classic/transparency_helper.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/matrix_state.h"
#include "common/geometry/plane3d.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

// Seen from z = 20 down the z axis in a parallel view 10 units high.
struct TransparencyLayer {
  CColor color;
  double alpha;
  double z;
  double x0, x1;
};

struct TransparencyModel : testentities::TestModel {
  TransparencyModel() : TestModel(false) { model.AddRef(); }

  // A quad facing +z over x0..x1, y -3..3; its material listed in creation order.
  void AddQuad(CColor color, double alpha, double z, double x0, double x1, double y = 3) {
    auto* material = new CMaterial;
    material->SetName(u"M" + mirova::utils::mirova_ustring(1, static_cast<char16_t>(u'A' + materials++)));
    material->SetColor(color);
    if (alpha < 1) {
      material->SetUseTransparency(true);
      material->SetTransparency(1 - alpha);
    }
    root->GetMaterialManager()->AddMaterial(material);
    operationstest::AddFace(root, {new CVertex(CPoint3d(x0, -y, z)), new CVertex(CPoint3d(x1, -y, z)),
                                   new CVertex(CPoint3d(x1, y, z)), new CVertex(CPoint3d(x0, y, z))})
        ->SetMaterial(material);
  }
  int materials = 0;
};

struct FailingPeel : SceneGraphTransparencyHelper {
  bool PrepareLayers(int32_t, int32_t, int32_t) override { return false; }
  static std::unique_ptr<SceneGraphTransparencyHelper> Make() { return std::make_unique<FailingPeel>(); }
};

class TransparencyGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;
  static constexpr double kEye = 20;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    // The opaque ground every layer lies over.
    model_.AddQuad(background_, 1, 0, -4, 4, 4);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(&model_.model);
    CViewDefinition& view = renderer_->GetViewDefinition();
    view.SetCameraLookAt(CPoint3d(0, 0, kEye), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
    view.SetViewportSize(kWidth, kHeight);
    view.SetPerspective(false);
    view.SetHeight(10);
    view.SetNearFar(1, 100, true);
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  void Add(const TransparencyLayer& layer) {
    model_.AddQuad(layer.color, layer.alpha, layer.z, layer.x0, layer.x1);
    layers_.push_back(layer);
  }

  std::unique_ptr<mirova::imageutils::ImageRep> Frame(int sort) {
    model_.model.GetRenderingOptions()->SetTransparencySort(sort);
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    return renderer_->GetRenderedImage();
  }

  // The pixel over the model point (x, 0).
  CColor At(const mirova::imageutils::ImageRep& image, double x) {
    MatrixState matrices;
    matrices.InitFromViewDefinition(renderer_->GetViewDefinition());
    const CPoint3d window = matrices.ModelToWindow(CPoint3d(x, 0, 0));
    return image.GetPixelColor(static_cast<int>(window.x), kHeight - 1 - static_cast<int>(window.y));
  }

  // numpy's colour at x of the layers that cover it.
  std::vector<int> Expected(const char* mode, double x) {
    std::ostringstream line;
    // The renderer's grey light: scene and light ambient 0.2 each, diffuse 0.8.
    line << mode << " 5 1.2 " << kEye << " " << background_.GetRed() << " " << background_.GetGreen() << " "
         << background_.GetBlue();
    for (const TransparencyLayer& l : layers_)
      if (l.x0 < x && x < l.x1)
        line << " " << l.color.GetRed() << " " << l.color.GetGreen() << " " << l.color.GetBlue() << " " << l.alpha
             << " " << kEye - l.z;
    const auto out = mirova::testing::RunPython(
        "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
            "/graphics/classic/gl/tests/transparency_expected.py', run_name='__main__')\n",
        line.str() + "\n");
    EXPECT_TRUE(out.has_value()) << "python3 with numpy is needed";
    std::istringstream in(out.value_or(""));
    std::vector<int> rgb(3);
    in >> rgb[0] >> rgb[1] >> rgb[2];
    return rgb;
  }

  void ExpectColour(CColor actual, const std::vector<int>& rgb) {
    EXPECT_NEAR(actual.GetRed(), rgb[0], 4);
    EXPECT_NEAR(actual.GetGreen(), rgb[1], 4);
    EXPECT_NEAR(actual.GetBlue(), rgb[2], 4);
  }

  TransparencyRenderStage& Stage() { return renderer_->GetRootStages()->GetRenderModel().GetTransparency(); }

  TransparencyModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  CColor background_{40, 40, 200, 255};
  CColor clear_{255, 255, 255, 255};
  std::vector<TransparencyLayer> layers_;
};

TEST_F(TransparencyGLTest, UnsortedBlendsInRecordingOrder) {
  // The farther quad recorded last: recording order, not depth, decides.
  Add({CColor(0, 255, 0, 255), 0.4, 2, -3, 3});
  Add({CColor(255, 0, 0, 255), 0.5, 1, -3, 3});
  const auto zero = Frame(0);
  const auto one = Frame(1);
  ASSERT_NE(zero, nullptr);
  ASSERT_NE(one, nullptr);
  ExpectColour(At(*zero, 0), Expected("recorded", 0));
  EXPECT_EQ(At(*zero, 0), At(*one, 0));
  EXPECT_EQ(At(*zero, -1.5), At(*one, -1.5));
  EXPECT_EQ(Stage().GetPeelHelper(), nullptr);
}

TEST_F(TransparencyGLTest, PeelingKeepsTheFiveNearestAndHidesWhatLiesBehindOpaque) {
  const CColor colours[7] = {CColor(255, 0, 0, 255),   CColor(0, 255, 0, 255), CColor(0, 0, 255, 255),
                             CColor(255, 255, 0, 255), CColor(0, 255, 255, 255), CColor(255, 0, 255, 255),
                             CColor(128, 128, 128, 255)};
  // Recorded nearest first, so that the blended order would differ.
  for (int i = 0; i < 7; ++i) Add({colours[i], 0.5, 7.0 - i, -3, -0.5});
  Add({CColor(255, 255, 0, 255), 0.5, -1, 0.5, 3});
  const auto image = Frame(2);
  ASSERT_NE(image, nullptr);
  ExpectColour(At(*image, -1.75), Expected("peeled", -1.75));
  ExpectColour(At(*image, 1.75), Expected("peeled", 1.75));

  // The layer targets follow the viewport and stay while it does.
  SceneGraphTransparencyHelper* peel = Stage().GetPeelHelper();
  ASSERT_NE(peel, nullptr);
  ASSERT_EQ(peel->layers.size(), 5u);
  EXPECT_EQ(peel->width, kWidth);
  const uint32_t texture = peel->layers[0]->color.texture;
  Frame(2);
  EXPECT_EQ(peel->layers[0]->color.texture, texture);
  renderer_->GetViewDefinition().SetViewportSize(160, 120);
  Frame(2);
  EXPECT_EQ(peel->width, 160);
  EXPECT_EQ(peel->height, 120);
}

TEST_F(TransparencyGLTest, AFailedPeelFallsBackToBlending) {
  Stage().SetPeelHelperFactory(&FailingPeel::Make);
  for (int i = 0; i < 3; ++i) Add({CColor(255 * (i == 0), 255 * (i == 1), 255 * (i == 2), 255), 0.5, 1.0 + i, -3, 3});
  const auto image = Frame(2);
  ASSERT_NE(image, nullptr);
  // Nothing vanishes: the faces come out blended in recording order.
  ExpectColour(At(*image, 0), Expected("recorded", 0));
}

TEST_F(TransparencyGLTest, AnActiveSectionPlaneCutsAndItsFaceBlendsOverTheRest) {
  // Above the plane, so cut away.
  model_.AddQuad(CColor(255, 0, 0, 255), 1, 1, 1, 3);
  auto* plane = new CSectionPlane;
  plane->SetPlane(mirova::geometry::CPlane3d(0, 0, -1, 0.5));  // keeps z <= 0.5
  model_.root->AddEntity(plane);
  model_.root->SetActiveSectionPlane(plane);
  // The plane's face points to the kept side, away from the eye: only the
  // ambient 0.4 of the 1.2 lights it.
  const CColor fill = model_.model.GetRenderingOptions()->GetSectionPlaneFillColor();
  const auto dim = [](int channel) { return static_cast<int>(channel * 0.4 / 1.2 + 0.5); };
  layers_.push_back({CColor(dim(fill.GetRed()), dim(fill.GetGreen()), dim(fill.GetBlue()), 255), fill.GetAlphaF(),
                     0.5, -4, 4});
  const auto image = Frame(0);
  ASSERT_NE(image, nullptr);
  // The plane's lit face over the ground, where the red quad was cut away too.
  for (double x : {-2.0, 2.0}) {
    SCOPED_TRACE(x);
    ExpectColour(At(*image, x), Expected("recorded", x));
  }
}

}  // namespace
}  // namespace vellomar::graphics
