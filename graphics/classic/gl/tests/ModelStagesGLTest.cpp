// The opaque and edge stages on Mesa: which face program a frame's queues
// choose, and dashes of a lines packet whose stipple factor is doubled.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/face_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/thin_line_shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/gl/vertex_attrib_helper.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/serialization/dib.h"
#include "graphics/classic/background_image_drawing.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/shape_builders.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/components/background_image.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;

// The colours of an RGBA frame, as 0xBBGGRR.
std::set<uint32_t> ColoursOf(const std::vector<GLubyte>& rgba) {
  std::set<uint32_t> colours;
  for (size_t at = 0; at + 3 < rgba.size(); at += 4) colours.insert(rgba[at] | rgba[at + 1] << 8 | rgba[at + 2] << 16);
  return colours;
}

// How many bytes of two frames differ (all of the longer one's extra bytes).
size_t DifferingBytes(const std::vector<GLubyte>& a, const std::vector<GLubyte>& b) {
  size_t differing = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
  for (size_t at = 0; at < std::min(a.size(), b.size()); ++at) differing += a[at] != b[at] ? 1 : 0;
  return differing;
}

class ModelStagesGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 32;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(model_.get());
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
    const mirova::utils::CColor clear(255, 255, 255, 255);
    renderer_->Render(FrameParams{}, nullptr, &clear, 0);
    helper_ = renderer_->GetDrawingHelper();
    ASSERT_NE(helper_, nullptr);
    context_.model = model_.get();
    context_.drawingHelper = helper_;
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  // Window pixels: x right, y up, one unit a pixel.
  void PixelSpace() {
    helper_->LoadIdentity(5888);
    helper_->LoadIdentity(5889);
    helper_->SetOrtho(5889, 0, kWidth, 0, kHeight, -1, 1);
    helper_->SetViewport(0, 0, kWidth, kHeight);
  }

  // A fan of lit triangles about a point ten units in front of the eye,
  // tilted every way, neighbours sharing their rim corners; each triangle
  // with its own normal, or, `smooth`, with a normal of its own at each
  // corner.
  static std::unique_ptr<mirova::gl::VertexCache> LitFan(bool smooth) {
    auto fan = std::make_unique<mirova::gl::VertexCache>();
    fan->Init(mirova::gl::kVertexCacheNormals, mirova::gl::kTriangles, false);
    for (int i = 0; i < 24; ++i) {
      const double a = i * 0.2618, b = (i + 1) * 0.2618;
      const CPoint3d corners[3] = {CPoint3d(0.2, 0.05, -10 + 0.5 * std::sin(5 * a)),
                                   CPoint3d(4 * std::cos(a), std::sin(a), -10 + 2 * std::sin(3 * a)),
                                   CPoint3d(4 * std::cos(b), std::sin(b), -10 + 2 * std::sin(3 * b))};
      mirova::geometry::CVector3d normal = (corners[1] - corners[0]) * (corners[2] - corners[0]);
      normal.Normalize();
      for (int k = 0; k < 3; ++k) {
        mirova::geometry::CVector3d n = normal;
        if (smooth) {
          n = n + mirova::geometry::CVector3d(0.2 * k, -0.1 * k, 0);
          n.Normalize();
        }
        fan->AddNormal(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
        fan->AddPosition(static_cast<float>(corners[k].x), static_cast<float>(corners[k].y),
                         static_cast<float>(corners[k].z));
      }
    }
    return fan;
  }

  // A dense wavy mesh in flat triangles, most smaller than a pixel, seen in
  // perspective past the view's sides and in part behind the eye; column by
  // column, `columns` by `rows` quads.
  static constexpr int kDenseColumns = 400, kDenseRows = 120;
  static std::unique_ptr<mirova::gl::VertexCache> DenseWavyMesh(int columns = kDenseColumns, int rows = kDenseRows) {
    auto mesh = std::make_unique<mirova::gl::VertexCache>();
    mesh->Init(mirova::gl::kVertexCacheNormals, mirova::gl::kTriangles, false);
    mesh->Reserve(6 * static_cast<size_t>(columns) * static_cast<size_t>(rows));
    const auto at = [&](int i, int j) {
      const double x = -7.0 + 16.0 * i / columns, y = -0.3 + 1.8 * j / rows;
      return CPoint3d(x, y, -6.0 + 0.8 * x + 0.3 * std::sin(7 * x + 3 * y));
    };
    for (int i = 0; i < columns; ++i) {
      for (int j = 0; j < rows; ++j) {
        const CPoint3d quad[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
        static constexpr std::array<std::array<int, 3>, 2> kHalves = {{{0, 1, 2}, {0, 2, 3}}};
        for (const std::array<int, 3>& corners : kHalves) {
          mirova::geometry::CVector3d normal =
              (quad[corners[1]] - quad[corners[0]]) * (quad[corners[2]] - quad[corners[0]]);
          normal.Normalize();
          for (int k = 0; k < 3; ++k) {
            const CPoint3d& p = quad[corners[k]];
            mesh->AddNormal(static_cast<float>(normal.x), static_cast<float>(normal.y), static_cast<float>(normal.z));
            mesh->AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
          }
        }
      }
    }
    return mesh;
  }

  // The opaque stage's picture of both sides of `faces`, and of a textured
  // side of `textured` when given: lit, in perspective, over white.
  std::vector<GLubyte> OpaqueFrame(RenderOpaqueStage& stage, RenderPacketSink& sink, mirova::gl::VertexCache& faces,
                                   mirova::gl::VertexCache* textured = nullptr, bool lit = true) {
    for (const uint32_t front : {2305u, 2304u}) {
      auto* side = new (sink.GetPool(), FaceSideRenderPacket::kPoolIndex) FaceSideRenderPacket();
      side->SetSharedGeometry(&faces);
      side->lightingEnabled = lit;
      side->frontFace = front;
      side->color = front == 2305u ? mirova::utils::CColor(200, 180, 120, 255) : mirova::utils::CColor(90, 90, 160, 255);
      sink.Submit(PacketQueue::kOpaqueFaces, side);
    }
    if (textured != nullptr) {
      auto* side = new (sink.GetPool(), FaceSideRenderPacket::kPoolIndex) FaceSideRenderPacket();
      side->SetSharedGeometry(textured);
      side->texture = 1;
      sink.Submit(PacketQueue::kOpaqueFaces, side);
    }
    return PerspectiveFrame(stage, true);
  }

  // The stage's picture over white, depth tested, through
  // glFrustum(-0.4, 0.4, -0.1, 0.1, 1, 100), the view's 4:1; with a light
  // from the upper right when `lit`.
  std::vector<GLubyte> PerspectiveFrame(RenderStage& stage, bool lit) {
    helper_->SetClearColor(mirova::utils::CColor(255, 255, 255, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    helper_->SetDepthTestEnabled(true);
    helper_->SetViewport(0, 0, kWidth, kHeight);
    helper_->LoadIdentity(5888);
    if (lit) {
      helper_->SetLightEnabled(true);
      helper_->SetLightDirection(mirova::geometry::CVector3d(0.3, 0.5, 0.8));
    }
    const double n = 1, f = 100;
    const double projection[16] = {n / 0.4, 0, 0, 0, 0, n / 0.1, 0, 0, 0, 0, -(f + n) / (f - n), -1,
                                   0, 0, -2 * f * n / (f - n), 0};
    helper_->LoadMatrix(5889, projection);
    stage.Render(context_);
    glFinish();
    std::vector<GLubyte> pixels(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  testing::HeldModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  mirova::gl::IDrawingHelper* helper_ = nullptr;
  RenderContext context_;
};

TEST_F(ModelStagesGLTest, ClipPlanesInAQueueChooseTheClippingProgramForTheVariantThatPlaysIt) {
  model_->GetShadowInfo()->SetDisplayShadowsQuiet(true);
  model_->GetShadowInfo()->SetDisplayOnAllFacesQuiet(true);
  auto square = std::make_unique<mirova::gl::VertexCache>();
  BuildTexturedRectangle(*square, CPoint3d(0, 0, 0), CPoint3d(1, 1, 0), false);
  const double plane[4] = {0, 0, 1, 0};
  struct Case {
    const char* name;
    bool shadows;
    bool clipInShadowedQueue;
    bool fullClips;
    bool noShadowClips;
  };
  const Case cases[] = {
      {"clip planes in queue 1 only, with shadows", true, true, true, false},
      {"no clip planes", true, false, false, false},
      {"clip planes in queue 1 only, without shadows", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_->GetShadowInfo()->SetDisplayShadowsQuiet(c.shadows);
    RenderOpaqueStage stage;
    RenderPacketSink sink;
    stage.SetContext(&sink);
    auto* face = new (sink.GetPool(), FaceSideRenderPacket::kPoolIndex) FaceSideRenderPacket();
    face->SetSharedGeometry(square.get());
    sink.Submit(PacketQueue::kOpaqueFaces, face);
    if (c.clipInShadowedQueue) {
      sink.Submit(PacketQueue::kShadowedFaces, new PushClipPlanePacket(0, plane));
      sink.Submit(PacketQueue::kShadowedFaces, face);
    }
    stage.Render(context_);
    EXPECT_EQ(stage.GetFullShadows().GetProgram() == &stage.GetClippingProgram(), c.fullClips);
    EXPECT_EQ(stage.GetNoShadow().GetProgram() == &stage.GetClippingProgram(), c.noShadowClips);
    // Queue 0 is played and cleared; queue 1 is the shadow path's alone
    // (the display-list stage leaves it empty in frames without shadows).
    EXPECT_EQ(sink.GetQueue(PacketQueue::kOpaqueFaces).GetCount(), 0u);
    if (c.shadows) {
      EXPECT_EQ(sink.GetQueue(PacketQueue::kShadowedFaces).GetCount(), 0u);
    }
    EXPECT_TRUE(stage.GetPlainProgram().IsLinked() || stage.GetClippingProgram().IsLinked() ||
                stage.GetUntexturedProgram().IsLinked());
    EXPECT_FALSE(stage.GetPlainProgram().IsWithClipping());
    stage.ReleaseResources();
  }
}

// Opaque faces without a texture or fog go to the program without them, and
// a queue that also holds a textured side to the one with them: the faces
// come out pixel for pixel the same, lit, in perspective and depth tested.
TEST_F(ModelStagesGLTest, UntexturedFacesDrawnWithoutTheTextureProgramMatchItPixelForPixel) {
  const std::unique_ptr<mirova::gl::VertexCache> fan = LitFan(false);
  // Out of sight.
  auto square = std::make_unique<mirova::gl::VertexCache>();
  BuildTexturedRectangle(*square, CPoint3d(100, 100, -10), CPoint3d(101, 101, -10), false);
  RenderOpaqueStage stage;
  RenderPacketSink sink;
  stage.SetContext(&sink);
  const std::vector<GLubyte> textured = OpaqueFrame(stage, sink, *fan, square.get());
  EXPECT_EQ(stage.GetNoShadow().GetProgram(), &stage.GetPlainProgram());
  const std::vector<GLubyte> untextured = OpaqueFrame(stage, sink, *fan);
  EXPECT_EQ(stage.GetNoShadow().GetProgram(), &stage.GetUntexturedProgram());
  const std::set<uint32_t> colours = ColoursOf(textured);
  EXPECT_GT(colours.size(), 8u) << "shades of lit faces";
  EXPECT_TRUE(textured == untextured) << "the program without texture or fog draws other pixels";
  stage.ReleaseResources();
}

// While the camera moves (detail bit 4 clear), faces whose triangles each
// carry one normal go through their shared corners with a flat colour: the
// same pixels as at full detail from fewer corners. Triangles with a normal
// to each corner, and frames at full detail, keep the interpolating program.
TEST_F(ModelStagesGLTest, FlatFacesWhileTheCameraMovesGoThroughTheirSharedCornersWithTheSamePixels) {
  struct Case {
    const char* name;
    bool smooth;
    int32_t detailMask;
    bool flat;
  };
  const Case cases[] = {
      {"flat triangles at full detail", false, 511, false},
      {"flat triangles while moving", false, 3, true},
      {"smooth triangles while moving", true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<mirova::gl::VertexCache> fan = LitFan(c.smooth);
    RenderOpaqueStage stage;
    RenderPacketSink sink;
    stage.SetContext(&sink);
    const std::vector<GLubyte> full = OpaqueFrame(stage, sink, *fan);
    context_.params.detailMask = c.detailMask;
    const std::vector<GLubyte> moving = OpaqueFrame(stage, sink, *fan);
    context_.params.detailMask = -1;
    EXPECT_EQ(stage.GetNoShadow().GetProgram(), c.flat ? &stage.GetFlatProgram() : &stage.GetUntexturedProgram());
    const auto* helper = dynamic_cast<const mirova::gl::FaceVertexAttribHelper*>(fan->GetHelper());
    ASSERT_NE(helper, nullptr);
    // 24 triangles: each owns its own centre corner, and 25 rim corners are shared.
    EXPECT_EQ(helper->GetFlatVertexCount(), c.flat ? 49u : 0u);
    EXPECT_EQ(DifferingBytes(full, moving), 0u);
    stage.ReleaseResources();
  }
}

// Faces drawn from their caches' own records, as on a renderer that runs on
// the processor, give the pixels and depths that a buffer of the records
// gives: at full detail, a mesh large enough to be sent piece by piece too,
// and through the shared corners while the camera moves, for a mesh whose
// sifted triangles are sent in flushed batches too.
TEST_F(ModelStagesGLTest, FacesDrawnFromClientMemoryMatchFacesDrawnFromABufferPixelForPixel) {
  // A piece is some 164 columns' triangles; several pieces' ends are in sight.
  constexpr int kPiecesColumns = 1400, kPiecesRows = 200;
  static_assert(2 * kPiecesColumns * kPiecesRows > mirova::gl::FaceVertexAttribHelper::kLeastTrianglesInPieces);
  struct Case {
    const char* name;
    bool dense;
    bool smooth;
    int32_t detailMask;
  };
  const Case cases[] = {
      {"flat triangles at full detail", false, false, -1},
      {"flat triangles while moving", false, false, 3},
      {"smooth triangles while moving", false, true, 3},
      {"a mesh sent in pieces at full detail", true, false, -1},
      {"a mesh sent in batches while moving", true, false, 3},
  };
  const auto frame = [&](const Case& c, bool fromClientMemory, std::vector<float>& depth) {
    const std::unique_ptr<mirova::gl::VertexCache> fan =
        c.dense ? DenseWavyMesh(kPiecesColumns, kPiecesRows) : LitFan(c.smooth);
    RenderOpaqueStage stage;
    RenderPacketSink sink;
    stage.SetContext(&sink);
    mirova::gl::SetFacesFromClientMemory(fromClientMemory);
    context_.params.detailMask = c.detailMask;
    const std::vector<GLubyte> pixels = OpaqueFrame(stage, sink, *fan);
    context_.params.detailMask = -1;
    mirova::gl::SetFacesFromClientMemory(false);
    depth.resize(kWidth * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    stage.ReleaseResources();
    return pixels;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> bufferDepth, memoryDepth;
    const std::vector<GLubyte> buffer = frame(c, false, bufferDepth);
    const std::vector<GLubyte> memory = frame(c, true, memoryDepth);
    const std::set<uint32_t> colours = ColoursOf(buffer);
    EXPECT_GT(colours.size(), 8u) << "shades of lit faces";
    EXPECT_TRUE(buffer == memory);
    EXPECT_TRUE(bufferDepth == memoryDepth);
  }
}

// A dense wavy mesh in flat triangles, most smaller than a pixel, seen in
// perspective past the view's sides and in part behind the eye: while the
// camera moves the flat draw leaves out the triangles that hold no pixel
// centre, and the picture stays the same, pixel for pixel and in depth.
// Unlit, so that each side has one colour and any pixel a left-out
// triangle should have lit shows as the background or as another depth.
TEST_F(ModelStagesGLTest, DenseFlatFacesWhileTheCameraMovesLeaveOutOnlyTrianglesThatLightNoPixel) {
  const std::unique_ptr<mirova::gl::VertexCache> mesh = DenseWavyMesh();
  RenderOpaqueStage stage;
  RenderPacketSink sink;
  stage.SetContext(&sink);
  const auto depths = [] {
    std::vector<float> depth(kWidth * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
  };
  const std::vector<GLubyte> full = OpaqueFrame(stage, sink, *mesh, nullptr, false);
  const std::vector<float> fullDepth = depths();
  context_.params.detailMask = 3;
  const std::vector<GLubyte> moving = OpaqueFrame(stage, sink, *mesh, nullptr, false);
  const std::vector<float> movingDepth = depths();
  context_.params.detailMask = -1;
  ASSERT_EQ(stage.GetNoShadow().GetProgram(), &stage.GetFlatProgram());
  const auto* helper = dynamic_cast<const mirova::gl::FaceVertexAttribHelper*>(mesh->GetHelper());
  ASSERT_NE(helper, nullptr);
  const size_t triangles = 2 * kDenseColumns * kDenseRows;
  EXPECT_GT(helper->GetSiftedIndexCount(), 0u);
  EXPECT_LT(helper->GetSiftedIndexCount(), 3 * triangles / 4) << "most triangles light no pixel";
  const std::set<uint32_t> colours = ColoursOf(full);
  EXPECT_GE(colours.size(), 2u) << "faces and the background";
  EXPECT_EQ(DifferingBytes(full, moving), 0u);
  // The shared corners turn a triangle's corners, which moves its depth
  // plane in the last bits; a pixel left unlit would stand at the far plane.
  float farthest = 0.0f;
  for (size_t i = 0; i < fullDepth.size(); ++i) farthest = std::max(farthest, std::fabs(fullDepth[i] - movingDepth[i]));
  EXPECT_LT(farthest, 1e-5f);
  stage.ReleaseResources();
}

// At full detail, faces drawn from their caches' own records leave out the
// triangles of a dense mesh that hold no pixel centre, and keep the others'
// corners as the records order them: every pixel and every depth is the
// whole draw's from a buffer, exactly, lit and unlit, for a mesh in one
// piece and one sifted a piece at a time beside the driver.
TEST_F(ModelStagesGLTest, DenseFacesAtFullDetailLeaveOutOnlyTrianglesThatLightNoPixel) {
  struct Case {
    const char* name;
    int columns;
    int rows;
    bool lit;
  };
  const Case cases[] = {
      {"one piece, unlit", kDenseColumns, kDenseRows, false},
      {"one piece, lit", kDenseColumns, kDenseRows, true},
      {"several pieces, lit", 1400, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t sifted = 0;
    const auto frame = [&](bool fromClientMemory, std::vector<float>& depth) {
      // A cache of its own each time: its helper takes the switch as it is made.
      const std::unique_ptr<mirova::gl::VertexCache> copy = DenseWavyMesh(c.columns, c.rows);
      RenderOpaqueStage stage;
      RenderPacketSink sink;
      stage.SetContext(&sink);
      mirova::gl::SetFacesFromClientMemory(fromClientMemory);
      const std::vector<GLubyte> pixels = OpaqueFrame(stage, sink, *copy, nullptr, c.lit);
      mirova::gl::SetFacesFromClientMemory(false);
      EXPECT_EQ(stage.GetNoShadow().GetProgram(), &stage.GetUntexturedProgram());
      depth.resize(kWidth * kHeight);
      glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
      const auto* helper = dynamic_cast<const mirova::gl::FaceVertexAttribHelper*>(copy->GetHelper());
      if (fromClientMemory && helper != nullptr) sifted = helper->GetSiftedIndexCount();
      stage.ReleaseResources();
      return pixels;
    };
    std::vector<float> bufferDepth, memoryDepth;
    const std::vector<GLubyte> buffer = frame(false, bufferDepth);
    const std::vector<GLubyte> memory = frame(true, memoryDepth);
    const size_t triangles = 2 * static_cast<size_t>(c.columns) * c.rows;
    EXPECT_GT(sifted, 0u);
    EXPECT_LT(sifted, 3 * triangles / 4) << "most triangles light no pixel";
    const std::set<uint32_t> colours = ColoursOf(buffer);
    EXPECT_GE(colours.size(), c.lit ? 8u : 2u);
    EXPECT_EQ(DifferingBytes(buffer, memory), 0u);
    EXPECT_TRUE(bufferDepth == memoryDepth);
  }
}

// Solid edges whose packets each have one colour go to the plain wide-line
// program's flat-coloured variant: the same pixels, colours and depths as the
// interpolating variant, which the same edges take when their colour is
// given at every end. A wavy mesh's edges in perspective, some shorter than
// a pixel, in three colours, depth tested against each other.
TEST_F(ModelStagesGLTest, EdgesOfOneColourTakeItFlatWithTheSamePixelsAndDepths) {
  const mirova::utils::CColor colours[] = {mirova::utils::CColor(30, 60, 200, 255), mirova::utils::CColor(0, 0, 0, 255),
                                           mirova::utils::CColor(250, 128, 7, 255)};
  const auto at = [](int i, int j) {
    const double x = -7.0 + 16.0 * i / 90, y = -0.3 + 1.8 * j / 25;
    return CPoint3d(x, y, -6.0 + 0.8 * x + 0.3 * std::sin(7 * x + 3 * y));
  };
  // The mesh's edges of direction `d`, with `colour` at each end when `ends`.
  const auto edges = [&](int d, bool ends, const mirova::utils::CColor& colour) {
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    cache->Init(ends ? mirova::gl::kVertexCacheColors : 0u, mirova::gl::kLines, false);
    for (int i = 0; i < 90; ++i)
      for (int j = 0; j < 25; ++j)
        for (const CPoint3d& p : {at(i, j), d == 0 ? at(i + 1, j) : d == 1 ? at(i, j + 1) : at(i + 1, j + 1)}) {
          if (ends) cache->AddColor(colour.GetRedF(), colour.GetGreenF(), colour.GetBlueF(), colour.GetAlphaF());
          cache->AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
        }
    return cache;
  };
  const auto frame = [&](bool ends, std::vector<float>& depth, bool& flat) {
    std::vector<std::unique_ptr<mirova::gl::VertexCache>> caches;
    EdgesRenderStage stage;
    RenderPacketSink sink;
    stage.SetContext(&sink);
    for (int d = 0; d < 3; ++d) {
      caches.push_back(edges(d, ends, colours[d]));
      auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
      lines->SetSharedGeometry(caches.back().get());
      lines->color = colours[d];
      lines->width = d == 2 ? 2.0 : 1.0;
      sink.Submit(PacketQueue::kEdges, lines);
    }
    const std::vector<GLubyte> pixels = PerspectiveFrame(stage, false);
    depth.resize(kWidth * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    flat = stage.GetPlainFlatProgram().IsLinked() && !stage.GetPlainProgram().IsLinked();
    EXPECT_FALSE(stage.GetProgram().IsLinked()) << "solid edges without fog or clip planes draw plain";
    stage.ReleaseResources();
    return pixels;
  };
  std::vector<float> flatDepth, smoothDepth;
  bool flat = false, smoothFlat = true;
  const std::vector<GLubyte> one = frame(false, flatDepth, flat);
  const std::vector<GLubyte> ends = frame(true, smoothDepth, smoothFlat);
  EXPECT_TRUE(flat) << "edges of one colour each";
  EXPECT_FALSE(smoothFlat) << "edges with colours at their ends";
  const std::set<uint32_t> seen = ColoursOf(one);
  EXPECT_EQ(seen.size(), 4u) << "the three colours and the background";
  EXPECT_EQ(DifferingBytes(one, ends), 0u);
  EXPECT_TRUE(flatDepth == smoothDepth);
}

// A full-detail frame's edges drawn from the display list's own caches (in
// client memory, as the edge drawers make them each frame) send only the
// triangles that may light a pixel: of a quad shorter than a pixel, often
// just one. Over the dense wavy mesh's faces, its edges one pixel and two
// pixels wide (most far shorter than a pixel, those near the eye longer)
// come out pixel for pixel and depth for depth as when every quad is drawn
// whole from a buffer.
TEST_F(ModelStagesGLTest, DenseEdgesAtFullDetailLeaveOutOnlyTrianglesThatLightNoPixel) {
  constexpr int kColumns = 1400, kRows = 200;
  const auto at = [&](int i, int j) {
    const double x = -7.0 + 16.0 * i / kColumns, y = -0.3 + 1.8 * j / kRows;
    return CPoint3d(x, y, -6.0 + 0.8 * x + 0.3 * std::sin(7 * x + 3 * y));
  };
  // The mesh's edges along the rows and the columns, or its diagonals.
  const auto edges = [&](bool diagonals, bool fromClientMemory) {
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    cache->Init(0, mirova::gl::kLines, fromClientMemory);
    cache->Reserve((diagonals ? 2 : 4) * static_cast<size_t>(kColumns) * kRows);
    const auto add = [&](const CPoint3d& p) {
      cache->AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    };
    for (int i = 0; i < kColumns; ++i)
      for (int j = 0; j < kRows; ++j) {
        add(at(i, j));
        add(at(i + 1, j + (diagonals ? 1 : 0)));
        if (diagonals) continue;
        add(at(i, j));
        add(at(i, j + 1));
      }
    return cache;
  };
  const std::unique_ptr<mirova::gl::VertexCache> faces = DenseWavyMesh(kColumns, kRows);
  const mirova::utils::CColor black(0, 0, 0, 255), blue(30, 60, 200, 255);
  size_t quads = 0, triangles = 0;
  const auto frame = [&](bool fromClientMemory, std::vector<float>& depth) {
    const std::unique_ptr<mirova::gl::VertexCache> sides = edges(false, fromClientMemory);
    const std::unique_ptr<mirova::gl::VertexCache> diagonals = edges(true, fromClientMemory);
    RenderOpaqueStage opaque;
    EdgesRenderStage stage;
    RenderPacketSink sink;
    opaque.SetContext(&sink);
    stage.SetContext(&sink);
    for (mirova::gl::VertexCache* cache : {sides.get(), diagonals.get()}) {
      auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
      lines->SetSharedGeometry(cache);
      lines->color = cache == sides.get() ? black : blue;
      lines->width = cache == sides.get() ? 1.0 : 2.0;
      sink.Submit(PacketQueue::kEdges, lines);
    }
    OpaqueFrame(opaque, sink, *faces, nullptr, true);
    stage.Render(context_);
    glFinish();
    std::vector<GLubyte> pixels(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    depth.resize(kWidth * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    if (fromClientMemory) {
      quads = sides->GetSaawAttribHelper()->GetSiftedSegmentCount();
      triangles = sides->GetSaawAttribHelper()->GetSiftedTriangleCount();
    }
    opaque.ReleaseResources();
    stage.ReleaseResources();
    return pixels;
  };
  std::vector<float> bufferDepth, memoryDepth;
  const std::vector<GLubyte> buffer = frame(false, bufferDepth);
  const std::vector<GLubyte> memory = frame(true, memoryDepth);
  const size_t segments = 3 * static_cast<size_t>(kColumns) * kRows;
  EXPECT_GT(quads, 0u);
  EXPECT_LT(quads, segments / 2) << "most quads light no pixel";
  EXPECT_LT(triangles, 2 * quads - quads / 16) << "quads shorter than a pixel light it with one triangle";
  const std::set<uint32_t> colours = ColoursOf(buffer);
  EXPECT_TRUE(colours.count(0) != 0 && colours.count(blue.GetRed() | blue.GetGreen() << 8 | blue.GetBlue() << 16) != 0)
      << "both packets show";
  EXPECT_EQ(DifferingBytes(buffer, memory), 0u);
  size_t depthsDiffering = 0;
  for (size_t i = 0; i < bufferDepth.size(); ++i) depthsDiffering += bufferDepth[i] != memoryDepth[i] ? 1 : 0;
  EXPECT_EQ(depthsDiffering, 0u);
}

TEST_F(ModelStagesGLTest, AStippleFactorScaleOfTwoDoublesTheDashesOnScreen) {
  auto segment = std::make_unique<mirova::gl::VertexCache>();
  BuildSegment(*segment, CPoint3d(0, 16.5, 0), CPoint3d(kWidth, 16.5, 0), false);
  auto dashesFor = [&](double scale) {
    EdgesRenderStage stage;
    RenderPacketSink sink;
    stage.SetContext(&sink);
    auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
    lines->SetSharedGeometry(segment.get());
    lines->color = mirova::utils::CColor(0, 0, 0, 255);
    lines->width = 1.0;
    lines->stipple = mirova::gl::LineStipplePattern(0x00FF);
    lines->stippleFactorScale = scale;
    sink.Submit(PacketQueue::kEdges, lines);
    helper_->SetClearColor(mirova::utils::CColor(255, 255, 255, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    helper_->SetDepthTestEnabled(false);
    PixelSpace();
    stage.Render(context_);
    glFinish();
    std::vector<GLubyte> row(kWidth * 4);
    glReadPixels(0, 16, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    // Runs of dark pixels along the row.
    int runs = 0;
    bool dark = false;
    for (int x = 0; x < kWidth; ++x) {
      const bool now = row[x * 4] < 128;
      if (now && !dark) ++runs;
      dark = now;
    }
    stage.ReleaseResources();
    return runs;
  };
  const int single = dashesFor(1.0);
  const int doubled = dashesFor(2.0);
  ASSERT_GT(single, 2);
  // Dashes twice as long: half as many along the same row, give or take the ends.
  EXPECT_NEAR(doubled * 2, single, 1);
}

// A frame without detail bit 4 (the camera moving) draws a solid edge three
// pixels wide as one pixel a column, and a dashed one as a full frame does.
TEST_F(ModelStagesGLTest, AFrameWithoutTheBaseFeatureBitDrawsSolidEdgesOnePixelWideAndDashesAsBefore) {
  auto slope = std::make_unique<mirova::gl::VertexCache>();
  BuildSegment(*slope, CPoint3d(0, 4, 0), CPoint3d(kWidth, 12, 0), false);
  auto dashes = std::make_unique<mirova::gl::VertexCache>();
  BuildSegment(*dashes, CPoint3d(0, 24.5, 0), CPoint3d(kWidth, 24.5, 0), false);
  EdgesRenderStage stage;
  RenderPacketSink sink;
  stage.SetContext(&sink);
  // Dark pixels per column, and the dashed row.
  struct Frame {
    std::vector<int> darkPerColumn;
    std::vector<bool> dashedRow;
  };
  auto frame = [&](int32_t detailMask) {
    for (mirova::gl::VertexCache* cache : {slope.get(), dashes.get()}) {
      auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
      lines->SetSharedGeometry(cache);
      lines->color = mirova::utils::CColor(0, 0, 0, 255);
      lines->width = 3.0;
      if (cache == dashes.get()) lines->stipple = mirova::gl::LineStipplePattern(0x00FF);
      sink.Submit(PacketQueue::kEdges, lines);
    }
    helper_->SetClearColor(mirova::utils::CColor(255, 255, 255, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    helper_->SetDepthTestEnabled(false);
    PixelSpace();
    RenderContext context = context_;
    context.params.detailMask = detailMask;
    stage.Render(context);
    glFinish();
    std::vector<GLubyte> pixels(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Frame out{std::vector<int>(kWidth, 0), {}};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool dark = pixels[(y * kWidth + x) * 4] < 128;
        if (y < 20) out.darkPerColumn[x] += dark ? 1 : 0;
        if (y == 24) out.dashedRow.push_back(dark);
      }
    EXPECT_EQ(sink.GetQueue(PacketQueue::kEdges).GetCount(), 0u);
    return out;
  };
  const Frame full = frame(-1);
  EXPECT_FALSE(stage.GetPlainThinProgram().IsLinked());
  const Frame fullAgain = frame(511);
  const Frame moving = frame(0x1FB);
  // No fog or clip plane: the variant without them draws.
  EXPECT_TRUE(stage.GetPlainThinProgram().IsLinked());
  EXPECT_FALSE(stage.GetThinProgram().IsLinked());
  for (int x = 8; x < kWidth - 8; ++x) {
    EXPECT_EQ(full.darkPerColumn[x], 3) << x;
    EXPECT_EQ(moving.darkPerColumn[x], 1) << x;
  }
  EXPECT_EQ(fullAgain.darkPerColumn, full.darkPerColumn);
  EXPECT_EQ(fullAgain.dashedRow, full.dashedRow);
  EXPECT_EQ(moving.dashedRow, full.dashedRow);
  EXPECT_GT(std::count(full.dashedRow.begin(), full.dashedRow.end(), true), kWidth / 4);
  // Bit 4 back: wide again.
  EXPECT_EQ(frame(0x5).darkPerColumn, full.darkPerColumn);
  // Fog on: the thin program that has it.
  helper_->SetFogEnabled(true);
  frame(0x1FB);
  helper_->SetFogEnabled(false);
  EXPECT_TRUE(stage.GetThinProgram().IsLinked());
  stage.ReleaseResources();
}

// A queue of solid lines goes to the plain wide-line program, and one that
// also holds a dashed packet to the full one: the solid lines come out pixel
// for pixel the same, at every slope, one to three pixels wide, in
// perspective and depth tested, one of them reaching behind the eye.
TEST_F(ModelStagesGLTest, SolidEdgesDrawnByThePlainProgramMatchTheFullProgramPixelForPixel) {
  // Spokes about a point ten units in front of the eye, their far ends at
  // varying depth, in three caches of widths 1, 2.5 and 3.
  std::vector<std::unique_ptr<mirova::gl::VertexCache>> spokes;
  for (int set = 0; set < 3; ++set) {
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    cache->Init(0, mirova::gl::kLines, false);
    for (int i = set; i < 60; i += 3) {
      const double angle = i * 0.1047 + 0.013;
      const double length = 0.6 + 0.05 * (i % 7);
      cache->AddPosition(0.3f * static_cast<float>(set), 0.1f, -10.0f);
      cache->AddPosition(static_cast<float>(4.0 * length * std::cos(angle)),
                         static_cast<float>(length * std::sin(angle)),
                         static_cast<float>(-10.0 + 3.0 * std::sin(3 * angle)));
    }
    if (set == 0) {
      cache->AddPosition(0.5f, 0.2f, -4.0f);
      cache->AddPosition(0.2f, 0.05f, 3.0f);
    }
    spokes.push_back(std::move(cache));
  }
  // Drawn only where it is out of sight.
  auto dashes = std::make_unique<mirova::gl::VertexCache>();
  BuildSegment(*dashes, CPoint3d(100, 0, -10), CPoint3d(200, 0, -10), false);
  EdgesRenderStage stage;
  RenderPacketSink sink;
  stage.SetContext(&sink);
  auto frame = [&](bool withDashes) {
    const double widths[] = {1.0, 2.5, 3.0};
    const mirova::utils::CColor colors[] = {mirova::utils::CColor(0, 0, 0, 255), mirova::utils::CColor(200, 0, 0, 255),
                                            mirova::utils::CColor(0, 0, 180, 255)};
    for (size_t set = 0; set < spokes.size(); ++set) {
      auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
      lines->SetSharedGeometry(spokes[set].get());
      lines->color = colors[set];
      lines->width = widths[set];
      sink.Submit(PacketQueue::kEdges, lines);
    }
    if (withDashes) {
      auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
      lines->SetSharedGeometry(dashes.get());
      lines->stipple = mirova::gl::LineStipplePattern(0x00FF);
      sink.Submit(PacketQueue::kEdges, lines);
    }
    return PerspectiveFrame(stage, false);
  };
  const std::vector<GLubyte> full = frame(true);
  EXPECT_FALSE(stage.GetPlainFlatProgram().IsLinked());
  // Each packet has one colour: the plain program's flat-coloured variant.
  const std::vector<GLubyte> plain = frame(false);
  EXPECT_TRUE(stage.GetPlainFlatProgram().IsLinked());
  size_t drawn = 0;
  for (size_t at = 0; at < full.size(); at += 4) drawn += full[at + 1] < 128 ? 1 : 0;
  EXPECT_GT(drawn, static_cast<size_t>(kWidth * kHeight / 10));
  EXPECT_TRUE(full == plain) << "the plain program's pixels differ";
  stage.ReleaseResources();
}

TEST_F(ModelStagesGLTest, ATexturedSideRepeatsOncePerTextureSizeWithTRunningDown) {
  // Red, green over blue, white: the first row is the picture's top.
  const GLubyte texels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  const double repeatWidth = 32, repeatHeight = 16;

  // The whole image, texture coordinates in model units.
  auto face = std::make_unique<mirova::gl::VertexCache>();
  face->Init(mirova::gl::kVertexCacheNormals | mirova::gl::kVertexCacheTextureCoordinates, mirova::gl::kTriangleFan,
             false);
  const float corners[4][2] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
  for (const auto& corner : corners) {
    face->AddNormal(0, 0, 1);
    const float st[3] = {corner[0], corner[1], 1};
    face->AddTextureCoordinate(st, 3);
    face->AddPosition(corner[0], corner[1], 0);
  }
  RenderOpaqueStage stage;
  RenderPacketSink sink;
  stage.SetContext(&sink);
  auto* side = new (sink.GetPool(), FaceSideRenderPacket::kPoolIndex) FaceSideRenderPacket();
  side->SetSharedGeometry(face.get());
  side->lightingEnabled = false;
  side->alphaFunc = GL_ALWAYS;
  side->color = mirova::utils::CColor(255, 255, 255, 255);
  side->texture = static_cast<int>(texture);
  side->textureWidth = repeatWidth;
  side->textureHeight = repeatHeight;
  sink.Submit(PacketQueue::kOpaqueFaces, side);
  helper_->SetClearColor(mirova::utils::CColor(0, 0, 0, 255));
  helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  PixelSpace();
  stage.Render(context_);
  glFinish();
  std::vector<GLubyte> pixels(kWidth * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  stage.ReleaseResources();
  glDeleteTextures(1, &texture);

  std::ostringstream input;
  input << kWidth << ' ' << kHeight << ' ' << repeatWidth << ' ' << repeatHeight << " 2 2";
  for (const auto& row : texels)
    for (const auto& texel : row) input << ' ' << int(texel[0]) << ' ' << int(texel[1]) << ' ' << int(texel[2]);
  const auto expected = mirova::testing::RunPython(
      "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
          "/graphics/classic/gl/tests/textured_side_expected.py', run_name='__main__')\n",
      input.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream values(*expected);
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int k = 0; k < 3; ++k) {
        int want = -1;
        values >> want;
        const int got = pixels[static_cast<size_t>((y * kWidth + x) * 4 + k)];
        if (std::abs(got - want) > 3 && ++wrong <= 5)
          ADD_FAILURE() << x << "," << y << "[" << k << "] " << got << " " << want;
      }
  EXPECT_EQ(wrong, 0);
}

// A 200 x 100 photo fitted to a view four times as wide as high, and a
// photo of no size, which draws nothing.
TEST_F(ModelStagesGLTest, APhotoLiesUnderItsRedOutlineAndAPhotoOfNoSizeDrawsNothing) {
  CViewDefinition view;
  view.SetViewportSize(kWidth, kHeight);
  const int photoColor[3] = {50, 150, 200};
  for (const int photoWidth : {200, 0}) {
    SCOPED_TRACE(photoWidth);
    const int photoHeight = photoWidth / 2;
    CBackgroundImage photo;
    if (photoWidth > 0) {
      auto* dib = new CDib;
      std::vector<uint8_t> pixels(static_cast<size_t>(photoWidth * photoHeight) * 4);
      for (size_t i = 0; i < pixels.size(); i += 4) {
        // Blue, green, red, alpha.
        pixels[i] = static_cast<uint8_t>(photoColor[2]);
        pixels[i + 1] = static_cast<uint8_t>(photoColor[1]);
        pixels[i + 2] = static_cast<uint8_t>(photoColor[0]);
        pixels[i + 3] = 255;
      }
      dib->CreateFromPixels(photoWidth, photoHeight, 32, 0, pixels.data());
      photo.SetDib(dib);
    }
    helper_->SetClearColor(mirova::utils::CColor(255, 255, 255, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    helper_->SetViewport(0, 0, kWidth, kHeight);
    DrawBackgroundImage(photo, mirova::utils::CColor(0, 0, 0, 255), *helper_, view);
    glFinish();
    std::vector<GLubyte> image(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.data());

    std::ostringstream input;
    input << kWidth << ' ' << kHeight << ' ' << photoWidth << ' ' << photoHeight << ' ' << photoColor[0] << ' '
          << photoColor[1] << ' ' << photoColor[2] << " 255 255 255 2";
    const auto expected = mirova::testing::RunPython(
        "import runpy\nrunpy.run_path('" + std::string(std::getenv("MIROVA_SOURCE_DIR")) +
            "/graphics/classic/gl/tests/photo_expected.py', run_name='__main__')\n",
        input.str());
    ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
    std::istringstream values(*expected);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < 3; ++k) {
          int want = -1;
          values >> want;
          const int got = image[static_cast<size_t>((y * kWidth + x) * 4 + k)];
          if (std::abs(got - want) > 3 && ++wrong <= 5)
            ADD_FAILURE() << x << "," << y << "[" << k << "] " << got << " " << want;
        }
    EXPECT_EQ(wrong, 0);
  }
}

// Inside glBegin the driver refuses to create programs: the build fails the
// way a broken driver's would.
TEST_F(ModelStagesGLTest, AProgramThatFailsToBuildDropsTheQueueLogsOnceAndIsRetriedNextFrame) {
  mirova::gl::testing::GraphicsLogCapture log;
  auto segment = std::make_unique<mirova::gl::VertexCache>();
  BuildSegment(*segment, CPoint3d(0, 16.5, 0), CPoint3d(kWidth, 16.5, 0), false);
  EdgesRenderStage stage;
  RenderPacketSink sink;
  stage.SetContext(&sink);
  auto frame = [&](bool refuse) {
    auto* lines = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
    lines->SetSharedGeometry(segment.get());
    lines->color = mirova::utils::CColor(0, 0, 0, 255);
    lines->width = 1.0;
    sink.Submit(PacketQueue::kEdges, lines);
    helper_->SetClearColor(mirova::utils::CColor(255, 255, 255, 255));
    helper_->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    helper_->SetDepthTestEnabled(false);
    PixelSpace();
    if (refuse) glBegin(GL_LINES);
    stage.Render(context_);
    if (refuse) glEnd();
    while (glGetError() != GL_NO_ERROR) {
    }
    glFinish();
    std::vector<GLubyte> row(kWidth * 4);
    glReadPixels(0, 16, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    int dark = 0;
    for (int x = 0; x < kWidth; ++x) dark += row[x * 4] < 128 ? 1 : 0;
    return dark;
  };
  const std::string line = "EdgesRenderStage: its shader program did not build";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame(true), 0);
    EXPECT_FALSE(stage.GetProgram().IsLinked());
    EXPECT_EQ(sink.GetQueue(PacketQueue::kEdges).GetCount(), 0u);
    EXPECT_EQ(log.Count(line), 1) << log.Text();
  }
  // The next frame that can build it draws, with the plain program alone:
  // the full one is not built for a solid line it does not draw.
  EXPECT_GT(frame(false), kWidth / 2);
  EXPECT_TRUE(stage.GetPlainFlatProgram().IsLinked());
  EXPECT_FALSE(stage.GetProgram().IsLinked());
  EXPECT_EQ(sink.GetQueue(PacketQueue::kEdges).GetCount(), 0u);
  EXPECT_EQ(log.Count(line), 1);
  stage.ReleaseResources();
}

}  // namespace
}  // namespace vellomar::graphics
