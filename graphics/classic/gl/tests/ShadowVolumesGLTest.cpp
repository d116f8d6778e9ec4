// Face shadows end to end on Mesa: boxes over a floor face lit by the sun at
// an angle, drawn by the classic renderer's frame with stencil volumes,
// against the pixels and stencil values numpy works out by casting rays.
#include <GL/glew.h>
#include <gtest/gtest.h>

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
#include "graphics/shadows/shadow_debug_menu.h"
#include "graphics/shadows/shadow_master.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// Renders boxes above a floor with stencil shadows and checks the result pixel by pixel against an
// independent calculation. AddBox and Look change the scene and also record it in boxes_, eye_ and
// target_. Describe turns those records into JSON, and Compare draws a frame, feeds the JSON to a
// Python script and tallies the differences in an Outcome. The scene and its description must
// therefore stay in step, or Compare reports errors the renderer did not make. Some tests skip the
// script and look at the stencil, the picture or the volume quads directly. The debug, zpp and
// offset switches are globals, which TearDown puts back.
struct ShadowVolumesGLBox {
  CPoint3d lo, hi;
};

// Outward faces of an axis-aligned box, listed in the holder.
void ShadowVolumesGLAddBox(CComponent* holder, const ShadowVolumesGLBox& box, CMaterial* material) {
  // Bit 0 of i picks x, bit 1 y and bit 2 z, so v[5] is (hi.x, lo.y, hi.z).
  CVertex* v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = new CVertex(CPoint3d((i & 1) ? box.hi.x : box.lo.x, (i & 2) ? box.hi.y : box.lo.y,
                                (i & 4) ? box.hi.z : box.lo.z));
  // In order: bottom, top, low y, high x, high y and low x. Each is wound counterclockwise as seen
  // from outside, so lo must be below hi on every axis for the faces to point outward.
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
  for (const auto& side : sides)
    operationstest::AddFace(holder, {v[side[0]], v[side[1]], v[side[2]], v[side[3]]})->SetMaterial(material);
}

class ShadowVolumesGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    model_.model.AddRef();
    material_ = new CMaterial;
    material_->SetName(u"Grey");
    material_->SetColor(CColor(200, 180, 160, 255));
    root_->GetMaterialManager()->AddMaterial(material_);
    // Counterclockwise from above, so the floor faces up. Its height, extent and colour are
    // written out again in Describe and have to be changed there too.
    CVertex* f[4] = {new CVertex(CPoint3d(-10, -10, 0.5)), new CVertex(CPoint3d(10, -10, 0.5)),
                     new CVertex(CPoint3d(10, 10, 0.5)), new CVertex(CPoint3d(-10, 10, 0.5))};
    operationstest::AddFace(root_, {f[0], f[1], f[2], f[3]})->SetMaterial(material_);
    CRenderingOptions& options = *model_.model.GetRenderingOptions();
    // Edges and axes would colour pixels that the description given to the script says nothing
    // about.
    options.SetEdgeDisplayMode(0);
    options.SetDisplayDesignAxes(false);
    CShadowInfo& shadows = *model_.model.GetShadowInfo();
    shadows.SetSunDirectionQuiet(CUnitVector3d(sun_.x, sun_.y, sun_.z));
    shadows.SetLightQuiet(60);
    shadows.SetDisplayOnAllFaces(true);
    shadows.SetDisplayShadows(true);

    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(&model_.model);
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
    Look(CPoint3d(6, -16, 14), CPoint3d(0, 0, 0.5));
    // The offset pushes volume sides seen edge-on behind the floor, which
    // speckles single pixels along the volumes' outlines; the exact
    // comparisons go without it.
    usePolygonOffset = false;
  }
  void TearDown() override {
    // These outlive the fixture, so they are reset even after a skipped or failed test; otherwise
    // the next test would start with this one's settings.
    debugVolumeFlags = 0;
    zppMode = 2;
    usePolygonOffset = true;
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  void Look(const CPoint3d& eye, const CPoint3d& target) {
    // Kept for Describe, so the script casts its rays from the camera the renderer uses. Moving
    // the camera in any other way would leave the two apart.
    eye_ = eye;
    target_ = target;
    renderer_->GetViewDefinition().SetCameraLookAt(eye_, target_, CUnitVector3d(0, 0, 1));
  }

  void AddBox(const ShadowVolumesGLBox& box) {
    // The box goes into the model for the renderer and into boxes_ for the script. Geometry placed
    // by other means needs its own entry in boxes_.
    ShadowVolumesGLAddBox(root_, box, material_);
    boxes_.push_back(box);
  }

  std::string Describe() const {
    std::ostringstream doc;
    doc.precision(17);
    auto point = [](const CPoint3d& p) {
      std::ostringstream out;
      // Precision belongs to each stream, so this inner one needs its own setting to keep doubles
      // exact.
      out.precision(17);
      out << "[" << p.x << "," << p.y << "," << p.z << "]";
      return out.str();
    };
    // Light and dark are read back from the model, but the sun comes from sun_. A test that gives
    // the model another sun direction can't use Compare. The up vector, field of view, colour and
    // floor are literals here.
    const CShadowInfo& shadows = *model_.model.GetShadowInfo();
    doc << "{\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"eye\":" << point(eye_)
        << ",\"target\":" << point(target_) << ",\"up\":[0,0,1],\"fov\":30,\"sun\":" << point(CPoint3d(sun_.x, sun_.y, sun_.z))
        << ",\"dark\":" << shadows.GetDark() << ",\"light\":" << shadows.GetLight()
        << ",\"colour\":[200,180,160],\"floor\":{\"z\":0.5,\"x0\":-10,\"x1\":10,\"y0\":-10,\"y1\":10},\"boxes\":[";
    for (size_t i = 0; i < boxes_.size(); ++i)
      doc << (i ? "," : "") << "[" << point(boxes_[i].lo) << "," << point(boxes_[i].hi) << "]";
    doc << "]}";
    return doc.str();
  }

  struct Outcome {
    // pixels counts the lines the script returned, not the whole frame, so callers check it to be
    // sure that enough was compared. shadowed counts stencil values above 127, the value that
    // marks unshadowed floor.
    int pixels = 0, shadowed = 0, wrongColour = 0, wrongStencil = 0;
  };

  // One frame against numpy: colours within 2 per channel, the floor's
  // stencil exact.
  Outcome Compare(bool report = true) {
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    std::unique_ptr<mirova::imageutils::ImageRep> image = renderer_->GetRenderedImage();
    std::vector<uint8_t> stencil(static_cast<size_t>(kWidth) * kHeight);
    // Rows without padding, as the lookup by y * kWidth + x below needs.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    Outcome outcome;
    if (image == nullptr) {
      // Compare returns a value, so it can't use the ASSERT macros, which return nothing. It
      // records the failure and hands back the zero counts; a caller's check for no wrong pixels
      // then passes, but the test has failed already.
      ADD_FAILURE() << "no image";
      return outcome;
    }
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    if (source == nullptr) {
      ADD_FAILURE() << "MIROVA_SOURCE_DIR is not set";
      return outcome;
    }
    const std::string script = std::string(source) + "/graphics/classic/gl/tests/shadow_volumes_expected.py";
    const auto expected =
        mirova::testing::RunPython("import runpy\nrunpy.run_path('" + script + "', run_name='__main__')\n", Describe());
    if (!expected.has_value()) {
      ADD_FAILURE() << "python3 with numpy is needed";
      return outcome;
    }
    std::istringstream lines(*expected);
    std::string kind;
    int x = 0, y = 0, r = 0, g = 0, b = 0, s = 0;
    // Seven fields per pixel; reading stops at the end or at the first line that doesn't parse, so
    // cut-off output shows up as a low pixel count.
    while (lines >> kind >> x >> y >> r >> g >> b >> s) {
      ++outcome.pixels;
      outcome.shadowed += s > 127;
      // The script counts y from the bottom, as glReadPixels does, and the image from the top. For
      // y = 0 the colour is in image row 119, while the stencil value is in the first row of the
      // buffer.
      const CColor c = image->GetPixelColor(x, kHeight - 1 - y);
      const bool colourOk =
          std::abs(c.GetRed() - r) <= 2 && std::abs(c.GetGreen() - g) <= 2 && std::abs(c.GetBlue() - b) <= 2;
      // The count goes up before report is looked at, so it is complete even when messages are
      // off. At most three pixels are reported.
      if (!colourOk && outcome.wrongColour++ < 3 && report)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << c.GetRed() << " " << c.GetGreen() << " "
                      << c.GetBlue() << ", expected " << r << " " << g << " " << b;
      const int st = stencil[static_cast<size_t>(y) * kWidth + x];
      // A negative s means that the script gives no stencil value for the pixel; its colour is
      // still compared.
      if (s >= 0 && st != s && outcome.wrongStencil++ < 3 && report)
        ADD_FAILURE() << "stencil at " << x << "," << y << " is " << st << ", expected " << s;
    }
    return outcome;
  }

  testentities::TestModel model_{false};
  // Taken from model_, which must be declared first so that it is already built.
  CComponent* root_ = model_.root;
  CMaterial* material_ = nullptr;
  std::vector<ShadowVolumesGLBox> boxes_;
  std::unique_ptr<ClassicRenderer> renderer_;
  CPoint3d eye_, target_;
  const CVector3d sun_{0.45, 0.3, 0.84};
  const CColor clear_{30, 60, 90, 255};
};

TEST_F(ShadowVolumesGLTest, FloorAndBoxesDarkenWhereTheSunRayMeetsABoxByEveryMethod) {
  AddBox({CPoint3d(-2, -2, 2), CPoint3d(0, 0, 3.5)});
  // Lower and beside the first: partly in its shadow, casting its own.
  AddBox({CPoint3d(-5.5, -4.5, 0.8), CPoint3d(-3.5, -2.5, 1.6)});
  for (const int method : {1, 2, 3}) {
    SCOPED_TRACE("method " + std::to_string(method));
    renderer_->GetShadowMaster()->SetVolumeDrawingMethod(method);
    const Outcome o = Compare();
    EXPECT_GT(o.pixels, 5000);
    EXPECT_GT(o.shadowed, 200);
    EXPECT_EQ(o.wrongColour, 0);
    EXPECT_EQ(o.wrongStencil, 0);
  }
  // With the offset, as frames are drawn by default: only stray pixels.
  usePolygonOffset = true;
  // Still with method 3 from the last round. Reporting is off because stray pixels are expected
  // and a message would fail the test. The limit is an integer division: 5000 pixels would allow
  // at most 9 wrong ones.
  const Outcome o = Compare(false);
  EXPECT_LT(o.wrongStencil, o.pixels / 500);
}

TEST_F(ShadowVolumesGLTest, AMirroredInstanceCastsTheSameShadow) {
  CComponentDefinition* cube = CComponentDefinition::CreateNamed(u"Cube", DefinitionKind::kComponent);
  root_->GetDefinitionList()->Add(cube);
  // The faces go into the definition, not the root, so the box appears only through the instance
  // below.
  ShadowVolumesGLAddBox(cube, {CPoint3d(-1, -1, 0), CPoint3d(1, 1, 1.5)}, material_);
  // Mirrored in x about its own middle: the same box, its faces wound the
  // other way.
  auto* instance = new CComponentInstance;
  root_->AddEntity(instance);
  cube->AddInstance(instance);
  // The scaling acts first: the corner (-1, -1, 0) becomes (1, -1, 0) and then (0, -2, 2), and (1,
  // 1, 1.5) becomes (-2, 0, 3.5). That is the box entered by hand below; AddBox would have drawn a
  // second, unmirrored one.
  instance->SetTransform(CTransform::Translation(CVector3d(-1, -1, 2)) * CTransform::Scaling(-1, 1, 1));
  boxes_.push_back({CPoint3d(-2, -2, 2), CPoint3d(0, 0, 3.5)});
  for (const int method : {1, 3}) {
    SCOPED_TRACE("method " + std::to_string(method));
    renderer_->GetShadowMaster()->SetVolumeDrawingMethod(method);
    const Outcome o = Compare();
    EXPECT_GT(o.shadowed, 100);
    EXPECT_EQ(o.wrongColour, 0);
    EXPECT_EQ(o.wrongStencil, 0);
  }
}

TEST_F(ShadowVolumesGLTest, AnEyeInsideAVolumeNeedsTheZpassPlusCorrection) {
  AddBox({CPoint3d(-2, -2, 2), CPoint3d(0, 0, 3.5)});
  // Under the box, inside its shadow column, looking across the floor.
  Look(CPoint3d(-1.6, -1.6, 1.3), CPoint3d(-8, -6, 0.5));
  struct Case {
    int mode;
    bool right;
  };
  // Mode 0 has to give wrong stencil values, which proves that this view needs the correction. Its
  // mismatches are not reported, since each message would fail the test.
  for (const Case c : {Case{2, true}, Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    zppMode = c.mode;
    const Outcome o = Compare(c.right);
    EXPECT_GT(o.pixels, 3000);
    if (c.right) {
      EXPECT_EQ(o.wrongColour, 0);
      EXPECT_EQ(o.wrongStencil, 0);
    } else {
      EXPECT_GT(o.wrongStencil, 0);
    }
  }
}

TEST_F(ShadowVolumesGLTest, DebugVolumesTintTheFrameAndLeaveTheNextOneAsBefore) {
  AddBox({CPoint3d(-2, -2, 2), CPoint3d(0, 0, 3.5)});
  auto frame = [&] {
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    return renderer_->GetRenderedImage();
  };
  // Counts exact differences with no tolerance, so a result of 0 means identical pictures.
  auto differing = [](const mirova::imageutils::ImageRep& a, const mirova::imageutils::ImageRep& b) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += a.GetPixelColor(x, y) != b.GetPixelColor(x, y);
    return n;
  };
  const auto plain = frame();
  ASSERT_NE(plain, nullptr);
  for (const int flags : {1, 2, 3}) {
    SCOPED_TRACE(flags);
    debugVolumeFlags = flags;
    const auto tinted = frame();
    ASSERT_NE(tinted, nullptr);
    EXPECT_GT(differing(*plain, *tinted), 100);
  }
  debugVolumeFlags = 0;
  const auto again = frame();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(differing(*plain, *again), 0);
  // Compare draws one more frame, so the stencil too has to be free of traces from the debug
  // frames.
  EXPECT_EQ(Compare().wrongStencil, 0);
}

TEST_F(ShadowVolumesGLTest, ALightTiltedForOneFrameLeavesTheVolumesAsTheSunCastsThem) {
  AddBox({CPoint3d(-2, -2, 2), CPoint3d(0, 0, 3.5)});
  // The sun straight up and a level view from under the box: the light runs
  // across the view, so the frame tilts it, and puts the volumes back.
  model_.model.GetShadowInfo()->SetSunDirectionQuiet(CUnitVector3d(0, 0, 1));
  Look(CPoint3d(-1, -1, 1.2), CPoint3d(-9, -7, 1.2));
  // The second frame would start from tilted volumes if the first had left them that way.
  for (int frame = 0; frame < 2; ++frame) {
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    const ShadowVertexArrayQuadsAsTris& sides = renderer_->GetShadowMaster()->GetVolumesBuilder().pass2Sides;
    // Without this, an empty set of sides would pass the loop unchecked.
    ASSERT_GT(sides.GetQuadCount(), 0u);
    for (size_t i = 0; i < sides.GetQuadCount(); ++i) {
      CPoint3d u0, l0, l1, u1;
      sides.GetQuad(i, u0, l0, l1, u1);
      // Under a vertical sun the sides drop straight down, so each lower corner shares x and y
      // with the upper one. A tilt left in place would shift the lower corners sideways.
      EXPECT_FLOAT_EQ(l0.x, u0.x);
      EXPECT_FLOAT_EQ(l0.y, u0.y);
      EXPECT_FLOAT_EQ(l1.x, u1.x);
      EXPECT_FLOAT_EQ(l1.y, u1.y);
    }
  }
}

TEST_F(ShadowVolumesGLTest, TheCPUFacingMethodLeavesCameraFacingComponentsOut) {
  CComponentDefinition* tree = CComponentDefinition::CreateNamed(u"Tree", DefinitionKind::kComponent);
  root_->GetDefinitionList()->Add(tree);
  // This flag alone sets the tree apart from an ordinary box instance.
  tree->GetBehavior()->SetAlwaysFaceCamera(true);
  ShadowVolumesGLAddBox(tree, {CPoint3d(-1, -1, 0), CPoint3d(1, 1, 1.5)}, material_);
  auto* instance = new CComponentInstance;
  root_->AddEntity(instance);
  tree->AddInstance(instance);
  instance->SetTransform(CTransform::Translation(CVector3d(-1, -1, 2)));
  auto shadowPixels = [&](int method) {
    renderer_->GetShadowMaster()->SetVolumeDrawingMethod(method);
    renderer_->Render(FrameParams{}, nullptr, &clear_, 0);
    renderer_->GetRenderedImage();
    std::vector<uint8_t> stencil(static_cast<size_t>(kWidth) * kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    int n = 0;
    // Counts values on both sides of 127, unlike the shadowed count in Compare, which takes only
    // those above it.
    for (uint8_t v : stencil) n += v != 127;
    return n;
  };
  // The floor's own open volume marks the background alike in every method.
  const int byFacing = shadowPixels(3);
  EXPECT_GT(shadowPixels(1), byFacing + 200);
  EXPECT_EQ(shadowPixels(2), shadowPixels(1));
  instance->SetHidden(true);
  renderer_->GetShadowMaster()->InvalidateAll();
  // With the tree hidden, method 1 has to fall back to exactly the count of method 3, so the tree
  // accounts for the whole difference seen above.
  EXPECT_EQ(shadowPixels(1), byFacing);
}

}  // namespace
}  // namespace vellomar::graphics
