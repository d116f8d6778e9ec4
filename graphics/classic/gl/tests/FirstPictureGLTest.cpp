// The first picture end to end: a model built with the kernel (a wall with a
// hole, a coloured unit cube placed plain and turned) drawn by the classic
// renderer on Mesa, against the pixels numpy works out from the camera alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/scene_graph/frame_params.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// A wall in z = 0 with a hole, and a floating unit cube of one colour placed
// twice: moved, and turned about z.
struct FirstPictureModel : operationstest::Wall {
  FirstPictureModel() : Wall(false) {
    model.AddRef();
    Hole(2, 2, 5, 5);
    material = new CMaterial;
    material->SetName(u"Brick");
    material->SetColor(CColor(200, 80, 40, 255));
    root->GetMaterialManager()->AddMaterial(material);
    cube = CComponentDefinition::CreateNamed(u"Cube", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(cube);
    CVertex* v[8];
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    const std::vector<std::vector<int>> sides = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                 {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
    for (const auto& side : sides) {
      CFace* face = operationstest::AddFace(cube, {v[side[0]], v[side[1]], v[side[2]], v[side[3]]});
      face->SetMaterial(material);
      cubeFaces.push_back(face);
    }
    placements.push_back(operationstest::Move(6.5, 6.5, 1));
    placements.push_back(CTransform::Translation(CVector3d(7, 1.5, 0.5)) *
                         CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 0.5));
    for (const CTransform& placement : placements) Place(cube, root, placement);
  }

  CMaterial* material = nullptr;
  CComponentDefinition* cube = nullptr;
  std::vector<CFace*> cubeFaces;
  std::vector<CTransform> placements;
};

std::string FirstPicturePoint(const CPoint3d& p) {
  std::ostringstream out;
  out.precision(17);
  out << "[" << p.x << "," << p.y << "," << p.z << "]";
  return out.str();
}

std::string FirstPictureColour(CColor c) {
  return "[" + std::to_string(c.GetRed()) + "," + std::to_string(c.GetGreen()) + "," + std::to_string(c.GetBlue()) +
         "]";
}

std::vector<CPoint3d> FirstPictureLoop(const CLoop* loop, const CTransform& placement) {
  std::vector<CPoint3d> points(loop->GetEdgeUseCount());
  loop->CopyVertexPositions(points.data());
  for (CPoint3d& p : points) p = placement.TransformPoint(p);
  return points;
}

class FirstPictureGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(&model_.model);
    // The drawing axes would cross the faces; they have their own tests.
    model_.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
    renderer_->GetViewDefinition().SetCameraLookAt(eye_, target_, CUnitVector3d(0, 0, 1));
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  std::unique_ptr<mirova::imageutils::ImageRep> Frame() {
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    return renderer_->GetRenderedImage();
  }

  // The scene as numpy is given it: camera, light, every face on both sides
  // and every edge, in model coordinates.
  std::string Describe(bool perspective) {
    const CRenderingOptions& options = *model_.model.GetRenderingOptions();
    std::ostringstream doc;
    doc.precision(17);
    doc << "{\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"perspective\":" << (perspective ? "true" : "false")
        << ",\"eye\":" << FirstPicturePoint(eye_) << ",\"target\":" << FirstPicturePoint(target_)
        << ",\"up\":[0,0,1],\"fov\":30,\"height3d\":" << renderer_->GetViewDefinition().GetOrthoHeight()
        << ",\"sceneAmbient\":0.2,\"lightAmbient\":0.2,\"lightDiffuse\":0.8,\"polygons\":[";
    bool firstPolygon = true;
    std::string edges;
    auto addFace = [&](const CFace* face, const CTransform& placement, CColor front) {
      doc << (firstPolygon ? "" : ",") << "{\"outer\":[";
      firstPolygon = false;
      const std::vector<CPoint3d> outer = FirstPictureLoop(face->GetOuterLoop(), placement);
      for (size_t i = 0; i < outer.size(); ++i) doc << (i ? "," : "") << FirstPicturePoint(outer[i]);
      doc << "],\"holes\":[";
      for (int l = 1; l < face->GetLoopCount(); ++l) {
        const std::vector<CPoint3d> hole = FirstPictureLoop(face->GetLoopAt(l), placement);
        doc << (l > 1 ? "," : "") << "[";
        for (size_t i = 0; i < hole.size(); ++i) doc << (i ? "," : "") << FirstPicturePoint(hole[i]);
        doc << "]";
      }
      const CPoint3d n0 = placement.TransformPoint(CPoint3d(0, 0, 0));
      const CUnitVector3d normal = face->GetNormal();
      const CPoint3d n1 = placement.TransformPoint(CPoint3d(normal.x, normal.y, normal.z));
      doc << "],\"normal\":" << FirstPicturePoint(CPoint3d(n1.x - n0.x, n1.y - n0.y, n1.z - n0.z))
          << ",\"front\":" << FirstPictureColour(front) << ",\"back\":" << FirstPictureColour(options.GetFaceBackColor())
          << "}";
      for (int l = 0; l < face->GetLoopCount(); ++l) {
        const std::vector<CPoint3d> loop = FirstPictureLoop(face->GetLoopAt(l), placement);
        for (size_t i = 0; i < loop.size(); ++i)
          edges += std::string(edges.empty() ? "" : ",") + "[" + FirstPicturePoint(loop[i]) + "," +
                   FirstPicturePoint(loop[(i + 1) % loop.size()]) + "]";
      }
    };
    addFace(model_.face, CTransform(), options.GetFaceFrontColor());
    for (const CTransform& placement : model_.placements)
      for (const CFace* face : model_.cubeFaces) addFace(face, placement, model_.material->GetColor());
    doc << "],\"edges\":[" << edges << "]}";
    return doc.str();
  }

  // Every expected pixel against the image, within 3 per channel.
  void Compare(const mirova::imageutils::ImageRep& image, bool perspective) {
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string script = std::string(source) + "/graphics/classic/gl/tests/first_picture_expected.py";
    const auto expected = mirova::testing::RunPython(
        "import runpy\nrunpy.run_path('" + script + "', run_name='__main__')\n", Describe(perspective));
    ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
    const CColor edge = model_.model.GetRenderingOptions()->GetForegroundColor();
    auto pixel = [&](int x, int y) { return image.GetPixelColor(x, kHeight - 1 - y); };
    auto near = [](CColor c, int r, int g, int b) {
      return std::abs(c.GetRed() - r) <= 3 && std::abs(c.GetGreen() - g) <= 3 && std::abs(c.GetBlue() - b) <= 3;
    };
    std::istringstream lines(*expected);
    std::string kind;
    int faces = 0, background = 0, edges = 0, wrongFaces = 0, wrongBackground = 0, missedEdges = 0;
    while (lines >> kind) {
      int x = 0, y = 0;
      lines >> x >> y;
      if (kind == "I") {
        int r = 0, g = 0, b = 0;
        lines >> r >> g >> b;
        ++faces;
        if (!near(pixel(x, y), r, g, b)) {
          if (wrongFaces++ < 5) ADD_FAILURE() << "face pixel " << x << "," << y << " is " << std::hex
                                             << pixel(x, y).GetPacked() << std::dec << ", expected " << r << " " << g
                                             << " " << b;
        }
      } else if (kind == "B") {
        ++background;
        if (!near(pixel(x, y), clear_.GetRed(), clear_.GetGreen(), clear_.GetBlue())) ++wrongBackground;
      } else {
        ++edges;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx)
            found = near(pixel(x + dx, y + dy), edge.GetRed(), edge.GetGreen(), edge.GetBlue());
        missedEdges += !found;
      }
    }
    EXPECT_GT(faces, 2000);
    EXPECT_GT(background, 2000);
    EXPECT_GT(edges, 20);
    EXPECT_EQ(wrongFaces, 0);
    EXPECT_EQ(wrongBackground, 0);
    EXPECT_EQ(missedEdges, 0);
  }

  FirstPictureModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  const CPoint3d eye_{4, -9, 13};
  const CPoint3d target_{5, 5, 0};
  const CColor clear_{30, 60, 90, 255};
};

TEST_F(FirstPictureGLTest, FacesEdgesAndBackgroundLandWhereTheCameraPutsThemInPerspectiveAndParallel) {
  for (const bool perspective : {true, false}) {
    SCOPED_TRACE(perspective ? "perspective" : "parallel");
    renderer_->GetViewDefinition().SetPerspective(perspective);
    auto first = Frame();
    ASSERT_NE(first, nullptr);
    Compare(*first, perspective);
    // The next frame records and plays the queues again: the same picture.
    auto second = Frame();
    ASSERT_NE(second, nullptr);
    int different = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) different += first->GetPixelColor(x, y) != second->GetPixelColor(x, y);
    EXPECT_EQ(different, 0);
  }
}

}  // namespace
}  // namespace vellomar::graphics
