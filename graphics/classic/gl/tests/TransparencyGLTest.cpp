// Transparent faces through the classic renderer on Mesa: blended in
// recording order, or peeled into five depth layers, against numpy's
// compositing of the same colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_model.h"
#include "graphics/classic/root_render_stages.h"
#include "graphics/classic/transparency_helper.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/render_packet.h"
#include "common/gl/saaw_shader_program.h"
#include "common/geometry/plane3d.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"
#include "graphics/classic/section_plane_packets.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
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

// Counts the line-program draws it gets.
struct CountedLinePacket : RenderPacket {
  explicit CountedLinePacket(int& draws) : draws(draws) {}
  void Draw(mirova::gl::IDrawingHelper&) override {}
  void DrawWithProgram(mirova::gl::GLStateCache&, mirova::gl::ShaderProgram& program) override {
    if (dynamic_cast<mirova::gl::SaawShaderProgram*>(&program) != nullptr) ++draws;
  }
  int& draws;
};

// What the state cache says of depth writes whenever it is drawn.
struct DepthWriteProbe : RenderPacket {
  explicit DepthWriteProbe(std::vector<bool>& seen) : seen(seen) {}
  void Draw(mirova::gl::IDrawingHelper&) override {}
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram&) override {
    seen.push_back(cache.GetDepthMask());
  }
  std::vector<bool>& seen;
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

  // The pixel over the model point (x, y, 0), moved by whole pixels.
  CColor At(const mirova::imageutils::ImageRep& image, double x, double y = 0, int dx = 0, int dy = 0) {
    MatrixState matrices;
    matrices.InitFromViewDefinition(renderer_->GetViewDefinition());
    const CPoint3d window = matrices.ModelToWindow(CPoint3d(x, y, 0));
    return image.GetPixelColor(static_cast<int>(window.x) + dx, kHeight - 1 - static_cast<int>(window.y) + dy);
  }

  // The active section plane z = 0.5, keeping what lies below it.
  void AddActivePlane() {
    auto* plane = new CSectionPlane;
    plane->SetPlane(mirova::geometry::CPlane3d(0, 0, -1, 0.5));
    model_.root->AddEntity(plane);
    model_.root->SetActiveSectionPlane(plane);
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

TEST_F(TransparencyGLTest, AFailedPeelWritesNoDepthForFacesMarkedForIt) {
  // Marked for the peel, every face would write depth: blended instead, the
  // plane's face and the nearer quad would hide the quads drawn after them.
  Stage().SetPeelHelperFactory(&FailingPeel::Make);
  Add({CColor(255, 0, 0, 255), 0.5, 0.4, -3, 3});
  Add({CColor(0, 255, 0, 255), 0.5, 0.2, -3, 3});
  // The plane's face comes after the faces of its component.
  AddActivePlane();
  const CColor fill = model_.model.GetRenderingOptions()->GetSectionPlaneFillColor();
  const auto dim = [](int channel) { return static_cast<int>(channel * 0.4 / 1.2 + 0.5); };
  layers_.push_back({CColor(dim(fill.GetRed()), dim(fill.GetGreen()), dim(fill.GetBlue()), 255), fill.GetAlphaF(),
                     0.5, -4, 4});
  const auto image = Frame(2);
  ASSERT_NE(image, nullptr);
  ExpectColour(At(*image, 0), Expected("recorded", 0));
}

TEST_F(TransparencyGLTest, AnActiveSectionPlaneCutsAndItsFaceBlendsOverTheRest) {
  // Above the plane, so cut away.
  model_.AddQuad(CColor(255, 0, 0, 255), 1, 1, 1, 3);
  AddActivePlane();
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

TEST_F(TransparencyGLTest, UnderPeelingThePlaneOutlineAndFaceAreDrawnWithTheLayers) {
  // The ground spans -4..4; the outline runs a tenth of the mean side, 0.8,
  // further out, over the white clear colour.
  AddActivePlane();
  const CColor outline = model_.model.GetRenderingOptions()->GetSectionActiveColor();
  const auto image = Frame(2);
  ASSERT_NE(image, nullptr);
  const struct {
    double x, y;
    bool vertical;
  } sides[] = {{-4.8, 0, true}, {4.8, 0, true}, {-2.9, -4.8, false}, {2.9, 4.8, false}};
  for (const auto& side : sides) {
    SCOPED_TRACE(::testing::Message() << side.x << ", " << side.y);
    // The nearest pixel across the line to the outline colour.
    int best = 1 << 30;
    for (int step = -2; step <= 2; ++step) {
      const CColor c = At(*image, side.x, side.y, side.vertical ? step : 0, side.vertical ? 0 : step);
      best = std::min(best, std::abs(c.GetRed() - outline.GetRed()) + std::abs(c.GetGreen() - outline.GetGreen()) +
                                std::abs(c.GetBlue() - outline.GetBlue()));
    }
    EXPECT_LT(best, 60);
  }
  // Between the ground and the outline the plane's face greys the clear
  // colour: a face peeled without depth would not show at all.
  const CColor between = At(*image, -4.4);
  EXPECT_LT(between.GetRed(), 240);
  EXPECT_GT(between.GetRed(), 150);
}

TEST_F(TransparencyGLTest, AQueuedEdgeIsPeeledWithTheFacesAndConsumed) {
  Add({CColor(255, 0, 0, 255), 0.5, 1, -3, 3});
  // One frame builds the stage's programs and leaves the context current.
  ASSERT_NE(Frame(2), nullptr);
  RenderContext context;
  context.model = &model_.model;
  context.drawingHelper = renderer_->GetDrawingHelper();
  context.viewDefinition = &renderer_->GetViewDefinition();
  RenderPacketSink& sink = renderer_->GetRootStages()->GetSink();
  const struct {
    const char* name;
    bool failingPeel;
    int draws;
  } cases[] = {{"peeled: once a layer", false, 5}, {"failed peel: once, unsorted", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failingPeel) {
      Stage().ReleaseResources();
      Stage().SetPeelHelperFactory(&FailingPeel::Make);
    }
    int edgeDraws = 0, lineDraws = 0;
    sink.GetQueue(PacketQueue::kEdges).Append(new CountedLinePacket(edgeDraws));
    sink.GetQueue(PacketQueue::kLines).Append(new CountedLinePacket(lineDraws));
    ASSERT_TRUE(Stage().ShouldRender(context));
    Stage().Render(context);
    EXPECT_EQ(edgeDraws, c.draws);
    EXPECT_EQ(lineDraws, c.draws);
    EXPECT_EQ(sink.GetQueue(PacketQueue::kEdges).GetCount(), 0u);
    EXPECT_EQ(sink.GetQueue(PacketQueue::kLines).GetCount(), 0u);
  }
}

TEST_F(TransparencyGLTest, DepthWritesFollowWhatTheFrameDoes) {
  Add({CColor(255, 0, 0, 255), 0.5, 1, -3, 3});
  ASSERT_NE(Frame(2), nullptr);
  RenderContext context;
  context.model = &model_.model;
  context.drawingHelper = renderer_->GetDrawingHelper();
  context.viewDefinition = &renderer_->GetViewDefinition();
  RenderPacketSink& sink = renderer_->GetRootStages()->GetSink();
  SectionPlaneDisplayData data;
  data.Build(mirova::geometry::CBoundingBox3d(-1, 1, -1, 1, 0, 0), mirova::geometry::CBoundingBox2d(-1, 1, -1, 1),
             mirova::geometry::CTransform(), u"", false);
  const struct {
    const char* name;
    bool failingPeel;
    // Seen after the plane's face, and by the edges and lines after a face
    // that writes no depth.
    std::vector<bool> afterPlane, byLines;
  } cases[] = {
      // A layer keeps its nearest fragments only through depth writes.
      {"peeled", false, std::vector<bool>(5, true), std::vector<bool>(5, true)},
      // Blended, a face that wrote depth would hide those drawn after it.
      {"failed peel", true, {false}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failingPeel) {
      Stage().ReleaseResources();
      Stage().SetPeelHelperFactory(&FailingPeel::Make);
    }
    std::vector<bool> afterPlane, byEdges, byLines;
    RenderPacketQueue& faces = sink.GetQueue(PacketQueue::kTransparentFaces);
    auto* plane = new SectionPlaneFaceRenderPacket(&data, -1);
    plane->SetSharedGeometry(&data.face);
    plane->depthMask = false;
    plane->depthPeeled = true;
    faces.Append(plane);
    faces.Append(new DepthWriteProbe(afterPlane));
    auto* unwritten = new FaceSideRenderPacket();
    unwritten->SetSharedGeometry(&data.face);
    unwritten->depthMask = false;
    faces.Append(unwritten);
    sink.GetQueue(PacketQueue::kEdges).Append(new DepthWriteProbe(byEdges));
    sink.GetQueue(PacketQueue::kLines).Append(new DepthWriteProbe(byLines));
    Stage().Render(context);
    EXPECT_EQ(afterPlane, c.afterPlane);
    if (!c.failingPeel) {
      EXPECT_EQ(byEdges, c.byLines);
      EXPECT_EQ(byLines, c.byLines);
    }
    EXPECT_EQ(faces.GetCount(), 0u);
  }
}

}  // namespace
}  // namespace vellomar::graphics
