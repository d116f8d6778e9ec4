// The classic renderer without a context, on a recording context, and its
// free functions: lighting, frame bounds and the colour behind the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/serialization/dib.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/scene.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/shadows/shadow_master.h"
#include "model/components/background_image.h"
#include "model/components/design_cs.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using testing::FrameRecordingHelper;
using testing::HeldModel;
using testing::LogStage;
using testing::RecordingContext;
using Call = mirova::testing::RecordingDrawingHelper::Call;

// No context is ever handed over, so each getter must answer from the renderer's own defaults.
TEST(ClassicRendererTest, WithoutAContextEverythingAnswersItsNeutralValue) {
  HeldModel model;
  ClassicRenderer renderer;
  EXPECT_FALSE(renderer.HasGLContext());
  EXPECT_FALSE(renderer.MakeCurrent());
  EXPECT_EQ(renderer.GetDrawingHelper(), nullptr);
  EXPECT_EQ(renderer.GetRenderedImage(), nullptr);
  EXPECT_FALSE(renderer.HasEightBitStencil());
  const PixelFormatConfig& format = renderer.GetPixelFormatInfo();
  // The fields are gathered as ints, so one comparison covers the lot; the two last, double
  // buffering and swap copy, read as 1 and 0.
  const int fields[] = {format.redBits,   format.greenBits, format.blueBits,     format.alphaBits, format.depthBits,
                        format.stencilBits, format.samples, format.doubleBuffer, format.swapCopy};
  EXPECT_EQ(std::vector<int>(std::begin(fields), std::end(fields)), (std::vector<int>{8, 8, 8, 8, 24, 8, 0, 1, 0}));
  EXPECT_TRUE(renderer.SupportsFastFeedback());
  EXPECT_TRUE(renderer.GetDrawModel());
  EXPECT_NE(renderer.GetShadowMaster(), nullptr);
  // The shadow master exists before a model does and simply has none yet.
  EXPECT_EQ(renderer.GetShadowMaster()->GetModel(), nullptr);
  EXPECT_EQ(renderer.GetItemBuffer()->width, 0);

  // With a model set but no context, these calls must return quietly, and no scene may come into
  // being.
  renderer.SetModel(model.get());
  const CColor clear(1, 2, 3, 255);
  renderer.Render(FrameParams{}, nullptr, &clear, 1);  // nothing to draw into
  renderer.SwapBuffers();
  renderer.ReleaseGraphicsResources();
  EXPECT_EQ(renderer.GetScene(), nullptr);
}

TEST(ClassicRendererTest, AModelSetTwiceTakesOneReferenceAndTheShadowMasterFollowsIt) {
  HeldModel first;
  HeldModel second;
  {
    ClassicRenderer renderer;
    const uint32_t held = first->GetRefCount();
    // Both models start from the same count, which lets the last check compare one with the other.
    ASSERT_EQ(second->GetRefCount(), held);
    renderer.SetModel(first.get());
    // Setting the same model again must not add a second reference, or the model would outlive its
    // last real holder.
    renderer.SetModel(first.get());
    EXPECT_EQ(first->GetRefCount(), held + 1);
    EXPECT_EQ(renderer.GetShadowMaster()->GetModel(), first.get());
    EXPECT_TRUE(renderer.GetShadowMaster()->IsAttached());

    renderer.SetModel(second.get());
    EXPECT_EQ(first->GetRefCount(), held);
    EXPECT_EQ(second->GetRefCount(), held + 1);
    EXPECT_EQ(renderer.GetModel(), second.get());

    renderer.SetModel(nullptr);
    EXPECT_EQ(second->GetRefCount(), held);
    EXPECT_FALSE(renderer.GetShadowMaster()->IsAttached());
    // Set once more so that the renderer still holds a reference when the block ends and its
    // destructor has one to give back.
    renderer.SetModel(second.get());
  }
  // The renderer's reference goes with it.
  EXPECT_EQ(second->GetRefCount(), first->GetRefCount());
}

TEST(ClassicRendererTest, WithoutAModelAFrameDrawsNothingAndNoItemBufferIsNeeded) {
  // Declared before the renderer, because the renderer deletes the context and the context has a
  // pointer to these counts.
  RecordingContext::Counts counts;
  ClassicRenderer renderer;
  auto* context = new RecordingContext(&counts, 8);
  renderer.SetGLContext(context);
  // Attaching already records the default drawing state; dropping it leaves just what the frame
  // itself would add.
  context->Helper().Clear();
  const CColor clear(1, 2, 3, 255);
  renderer.Render(FrameParams{}, nullptr, &clear, 1);
  EXPECT_TRUE(context->Helper().calls.empty());
  EXPECT_FALSE(renderer.NeedsItemBuffer(0xFF));
  EXPECT_EQ(renderer.GetScene(), nullptr);
}

// The renderer with a model, a camera, a small viewport and three logging view stages, but no
// context yet. A test attaches one itself, so it can choose the stencil depth or look at the calls
// that attaching makes.
class ClassicRendererFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_.SetViewStages(&annotations_, &activeTool_, &modelServices_);
    renderer_.SetModel(model_.get());
    renderer_.GetViewDefinition().SetCameraLookAt(CPoint3d(3, -10, 5), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    renderer_.GetViewDefinition().SetViewportSize(64, 48);
  }

  // Gives a new context to the renderer, which owns it from then on; context_ is a borrowed
  // pointer and must not be used after the renderer has let the context go. The calls made by
  // attaching are cleared, so a test sees only what follows.
  RecordingContext& Attach(int stencilBits = 8) {
    context_ = new RecordingContext(&counts_, stencilBits);
    renderer_.SetGLContext(context_);
    Helper().Clear();
    return *context_;
  }
  // Valid only once a context has been attached, since context_ starts out null.
  FrameRecordingHelper& Helper() { return context_->Helper(); }
  void Frame(const FrameParams& params = FrameParams{}) { renderer_.Render(params, nullptr, &clear_, 0); }

  // The calls of these names only, in order.
  std::vector<Call> Only(std::initializer_list<const char*> names) const {
    std::vector<Call> found;
    for (const Call& call : context_->Helper().calls)
      if (std::find(names.begin(), names.end(), call.name) != names.end()) found.push_back(call);
    return found;
  }
  // The sixteen entries in stored order, to be compared with a recorded LoadMatrix after its
  // leading matrix mode is skipped.
  std::vector<double> ViewMatrix() const {
    mirova::geometry::CMatrix4x4 view;
    renderer_.GetViewDefinition().GetViewMatrix(view);
    return std::vector<double>(view.a, view.a + 16);
  }
  CRenderingOptions& Options() { return *model_->GetRenderingOptions(); }
  CShadowInfo& Shadows() { return *model_->GetShadowInfo(); }

  HeldModel model_;
  RecordingContext::Counts counts_;
  std::vector<std::string> log_;
  LogStage annotations_{"annotations", &log_};
  LogStage activeTool_{"activeTool", &log_};
  LogStage modelServices_{"modelServices", &log_};
  CColor clear_{10, 20, 30, 255};
  RecordingContext* context_ = nullptr;
  // Declared last so that it is destroyed first, while the stages, the counts and the model it
  // points to still exist.
  ClassicRenderer renderer_;
};

TEST_F(ClassicRendererFrameTest, AContextGetsTheDefaultDrawingStateAndAFrameSetsItsStateInOrder) {
  // Attached by hand, because Attach would clear the very calls checked next.
  context_ = new RecordingContext(&counts_, 8);
  renderer_.SetGLContext(context_);
  EXPECT_EQ(Helper().Names(), (std::vector<std::string>{"SetLightEnabled", "SetDepthTestEnabled", "SetDepthFunc",
                                                        "SetTextureReplaceMode"}));
  // 513 is GL_LESS.
  EXPECT_EQ(Helper().calls[2].args, std::vector<double>{513});
  Helper().Clear();

  Frame();
  const std::vector<std::string> expected = {
      "SetBlendEnabled", "SetBlendFunc", "SetAlphaFunc", "SetDepthTestEnabled", "SetDepthMask",
      "SetStencilTestEnabled", "SetStencilFunc", "SetStencilMask", "SetTexturingEnabled", "SetLineStipple",
      "SetPolygonStipple", "LoadIdentity", "LoadMatrix", "LoadMatrix",
      // the camera light
      "LoadIdentity", "SetLightDirection", "SetLightAmbient", "SetLightDiffuse", "SetSceneAmbient",
      "SetViewport", "LoadMatrix", "LoadMatrix", "SetClearColor", "Clear",
      // the stage tree's frame state, put back in reverse
      "SetLineWidth", "SetLineWidthScale", "SetLineStippleFactor", "SetPolygonStippleScale",
      "SetPolygonStippleScale", "SetLineStippleFactor", "SetLineWidthScale", "SetLineWidth"};
  // A fatal check, since the lines below index into the calls and would read past the end of a
  // shorter list.
  ASSERT_EQ(Helper().Names(), expected);
  const auto& c = Helper().calls;
  EXPECT_EQ(c[0].args, std::vector<double>{0});
  EXPECT_EQ(c[1].args, (std::vector<double>{770, 771}));
  EXPECT_EQ(c[2].args, (std::vector<double>{0, 0}));
  EXPECT_EQ(c[6].args, (std::vector<double>{519, 0, 4294967295.0}));
  EXPECT_EQ(c[7].args, std::vector<double>{0});
  EXPECT_EQ(c[9].args, std::vector<double>{0xFFFF});
  EXPECT_EQ(c[10].args, std::vector<double>{0});
  EXPECT_EQ(c[11].args, std::vector<double>{5890});
  EXPECT_EQ(c[12].args[0], 5889);
  // The first argument is the matrix mode, so the comparison starts at the second.
  EXPECT_EQ(std::vector<double>(c[13].args.begin() + 1, c[13].args.end()), ViewMatrix());
  EXPECT_EQ(c[19].args, (std::vector<double>{0, 0, 64, 48}));
  // The matrices are loaded a second time after the lighting, now model-view (5888) before
  // projection (5889).
  EXPECT_EQ(c[20].args[0], 5888);
  EXPECT_EQ(c[21].args[0], 5889);
  EXPECT_EQ(c[22].args, (std::vector<double>{10, 20, 30, 255}));
  // 0x4100 joins the colour bit 0x4000 and the depth bit 0x100; the stencil is left alone in a
  // plain frame.
  EXPECT_EQ(c[23].args, std::vector<double>{0x4100});
  EXPECT_NE(renderer_.GetScene(), nullptr);
  // The stages run in this order although SetViewStages takes the active tool before the model
  // services.
  EXPECT_EQ(log_, (std::vector<std::string>{"annotations", "modelServices", "activeTool"}));
}

// The sun lights the frame when it is asked for in all shading, or when shadows are on and the
// render mode is not 0; otherwise the light goes with the camera. The sun's levels follow the
// settings made below: dark 40 gives 0.40 * 255 = 102 for ambient, light 60 gives 0.60 * 255 = 153
// for diffuse. Render mode 1 replaces them with full ambient and no diffuse.
TEST_F(ClassicRendererFrameTest, LightingFollowsTheCameraOrTheSun) {
  struct Case {
    const char* name;
    bool shadows;
    bool sunForAll;
    int renderMode;
    bool cameraLight;
    double scene, ambient, diffuse;  // grey levels 0..255
  };
  const Case cases[] = {
      {"camera", false, false, 2, true, 51, 51, 204},
      {"sun with shadows", true, false, 2, false, 51, 102, 153},
      {"shadows but render mode 0", true, false, 0, true, 51, 51, 204},
      {"sun for all shading", false, true, 0, false, 51, 102, 153},
      {"render mode 1 under the sun", true, false, 1, false, 0, 255, 0},
  };
  Attach();
  // Already of unit length (0.36 + 0.64 = 1), so the same numbers can be expected back.
  Shadows().SetSunDirectionQuiet(CUnitVector3d(0.6, 0.0, 0.8));
  Shadows().SetDarkQuiet(40);
  Shadows().SetLightQuiet(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shadows().SetDisplayShadowsQuiet(c.shadows);
    Shadows().SetUseSunForAllShadingQuiet(c.sunForAll);
    Options().SetRenderMode(c.renderMode);
    Helper().Clear();
    Frame();
    // The model-view loaded last before the light decides its space.
    std::vector<Call> calls = Only({"LoadIdentity", "LoadMatrix", "SetLightDirection"});
    // Loads into other matrix modes are taken out, which leaves the last model-view load directly
    // before the light. Light calls are kept by name, before their first argument is looked at as
    // a mode.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const Call& k) { return k.name != "SetLightDirection" && k.args[0] != 5888; }),
                calls.end());
    auto light = std::find_if(calls.begin(), calls.end(), [](const Call& k) { return k.name == "SetLightDirection"; });
    ASSERT_NE(light, calls.end());
    // Without a load before it there would be no element for light - 1 to read.
    ASSERT_NE(light, calls.begin());
    const Call& before = *(light - 1);
    if (c.cameraLight) {
      // OpenGL transforms a light's direction by the model-view current at the call, so under the
      // identity (0, 0, 1) stays fixed to the camera. Under the view matrix the sun's direction is
      // taken in model space.
      EXPECT_EQ(before.name, "LoadIdentity");
      EXPECT_EQ(before.args, std::vector<double>{5888});
      EXPECT_EQ(light->args, (std::vector<double>{0, 0, 1}));
    } else {
      EXPECT_EQ(before.name, "LoadMatrix");
      EXPECT_EQ(std::vector<double>(before.args.begin() + 1, before.args.end()), ViewMatrix());
      EXPECT_NEAR(light->args[0], 0.6, 1e-12);
      EXPECT_NEAR(light->args[2], 0.8, 1e-12);
    }
    const std::vector<Call> levels = Only({"SetLightAmbient", "SetLightDiffuse", "SetSceneAmbient"});
    // Three calls in all also shows that the light is set up once a frame.
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].args, (std::vector<double>{c.ambient, c.ambient, c.ambient, 255}));
    EXPECT_EQ(levels[1].args, (std::vector<double>{c.diffuse, c.diffuse, c.diffuse, 255}));
    EXPECT_EQ(levels[2].args, (std::vector<double>{c.scene, c.scene, c.scene, 255}));
  }
}

// The photo's clear value 0 wins over the shadows' 127 when both are on. X-ray mode and a stencil
// of four bits each drop the stencil clear even though face shadows are asked for. Where the
// stencil is cleared, its mask must be opened to 255 first: the frame set the mask to 0 earlier,
// and a GL clear writes only the bits the mask lets through. 0x4500 is 0x4100 with the stencil bit
// 0x400 added.
TEST_F(ClassicRendererFrameTest, TheClearSetsUpTheStencilForShadowsOrTheMatchedPhoto) {
  struct Case {
    const char* name;
    int stencilBits;
    bool photo;
    bool faceShadows;
    bool xray;
    std::vector<Call> expected;
  };
  const Case cases[] = {
      {"matched photo", 8, true, true, false,
       {{"SetClearStencil", {0}}, {"SetStencilMask", {255}}, {"Clear", {0x4500}}}},
      {"face shadows", 8, false, true, false,
       {{"SetClearStencil", {127}}, {"SetStencilMask", {255}}, {"Clear", {0x4500}}}},
      {"x-ray", 8, false, true, true, {{"Clear", {0x4100}}}},
      {"4-bit stencil", 4, false, true, false, {{"Clear", {0x4100}}}},
      {"plain", 8, false, false, false, {{"Clear", {0x4100}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(c.stencilBits);
    EXPECT_EQ(renderer_.HasEightBitStencil(), c.stencilBits == 8);
    auto* photo = c.photo ? new CBackgroundImage : nullptr;
    // Null in the later cases takes away the photo that the first one set.
    model_->SetBackgroundImage(photo);
    Options().SetPhotomatchDrawOverlay(true);
    Shadows().SetDisplayShadowsQuiet(c.faceShadows);
    Shadows().SetDisplayOnAllFacesQuiet(true);
    Options().SetModelTransparency(c.xray);
    Frame();
    // From the clear colour on; the frame's first SetStencilMask(0) comes before.
    std::vector<Call> calls = Only({"SetClearColor", "SetClearStencil", "SetStencilMask", "Clear"});
    auto from = std::find_if(calls.begin(), calls.end(), [](const Call& k) { return k.name == "SetClearColor"; });
    ASSERT_NE(from, calls.end());
    // Starts one past the clear colour, which every case has in common.
    std::vector<Call> got(from + 1, calls.end());
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name);
      EXPECT_EQ(got[i].args, c.expected[i].args);
    }
  }
  model_->SetBackgroundImage(nullptr);
}

// The annotations stage is missing from the log, so it belongs to the model group, while the other
// two run without it. The model stage's time stays exactly zero because it never starts.
TEST_F(ClassicRendererFrameTest, WithoutDrawingTheModelOnlyTheViewStagesOutsideTheModelGroupRun) {
  Attach();
  renderer_.SetDrawModel(false);
  Frame();
  EXPECT_EQ(log_, (std::vector<std::string>{"modelServices", "activeTool"}));
  FrameStatistics statistics;
  renderer_.GetFrameStatistics(statistics);
  EXPECT_EQ(statistics.stageSeconds[StageEntry::kRenderModel], 0.0);
}

// A negative factor is divided by the line width with its sign turned: -2 at width 4 gives 0.5,
// and -3 at width 1.5 gives 2. A positive one is used as it is, whatever the width.
TEST_F(ClassicRendererFrameTest, TheStippleFactorIsRelativeWhenNegativeAndRestoredAfterEveryFrame) {
  struct Case {
    double factor;
    double width;
    double expected;
  };
  const Case cases[] = {{-2, 4, 0.5}, {-3, 1.5, 2}, {1.25, 4, 1.25}};
  Attach();
  for (const Case& c : cases) {
    double seen = 0;
    // Reads the factor from inside the frame, as it is back at its old value once Frame returns.
    // The lambda refers to a local of this loop pass, so it has to be replaced before another
    // frame runs after the loop.
    modelServices_.onRender = [&](const RenderContext& context) {
      seen = context.drawingHelper->GetLineStippleFactor();
    };
    FrameParams params;
    params.lineStippleFactor = c.factor;
    params.lineWidth = c.width;
    Frame(params);
    EXPECT_EQ(seen, c.expected);
    // 7 is what the helper had before the frame, as are the 3, 2 and 5 checked at the end.
    EXPECT_EQ(Helper().stippleFactor, 7.0);
  }

  // A view stage that throws: the exception leaves the frame, the state is back.
  modelServices_.onRender = [](const RenderContext& context) {
    // A width that nobody else sets, so finding 3 again proves that the stage's own change was
    // undone too.
    context.drawingHelper->SetLineWidth(99);
    throw std::runtime_error("tool failed");
  };
  FrameParams params;
  params.lineStippleFactor = -2;
  params.lineWidth = 4;
  EXPECT_THROW(Frame(params), std::runtime_error);
  EXPECT_EQ(Helper().stippleFactor, 7.0);
  EXPECT_EQ(Helper().lineWidth, 3.0);
  EXPECT_EQ(Helper().lineWidthScale, 2.0);
  EXPECT_EQ(Helper().polygonStippleScale, 5.0);
}

// GL objects can only be freed with their context current, so the activation has to come before
// the scene goes. The single entry in the list also shows that the context is activated just once.
TEST_F(ClassicRendererFrameTest, ANewModelActivatesTheContextWhileTheOldSceneStillExists) {
  Attach();
  Frame();
  ASSERT_NE(renderer_.GetScene(), nullptr);
  std::vector<bool> sceneAtActivation;
  context_->onActivate = [&] { sceneAtActivation.push_back(renderer_.GetScene() != nullptr); };
  HeldModel other;
  renderer_.SetModel(other.get());
  EXPECT_EQ(sceneAtActivation, std::vector<bool>{true});
  EXPECT_EQ(renderer_.GetScene(), nullptr);
  // The callback refers to a local vector, and the renderer outlives this test body, so it must be
  // removed here.
  context_->onActivate = nullptr;
  // Makes the renderer let go of the local model before that goes out of scope.
  renderer_.SetModel(model_.get());
}

// Deletion throws after it has been counted, and the exception must end in the trace instead of
// reaching the caller. Comparing the whole captured text shows that it is written once.
TEST_F(ClassicRendererFrameTest, AThrowingContextDeletionIsTracedOnceAndDeletesOnce) {
  Attach();
  Frame();
  context_->throwOnDestroy = true;
  ::testing::internal::CaptureStderr();
  renderer_.SetGLContext(nullptr);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(trace, "ClassicRenderer::ClearGLContext failed!\n");
  EXPECT_EQ(counts_.destructions, 1);
  EXPECT_FALSE(renderer_.HasGLContext());
  EXPECT_EQ(renderer_.GetScene(), nullptr);
  // A further release must find no context left; a pointer kept after the failed deletion would be
  // deleted a second time.
  renderer_.ReleaseGraphicsResources();
  EXPECT_EQ(counts_.destructions, 1);
}

TEST_F(ClassicRendererFrameTest, TheSameContextHandedAgainIsKept) {
  RecordingContext& context = Attach();
  renderer_.SetGLContext(&context);
  EXPECT_EQ(counts_.destructions, 0);
  EXPECT_EQ(renderer_.GetGLContext(), &context);
  // Attach cleared the earlier calls, so this one comes from the second handover: the same context
  // is kept but gets its default drawing state again.
  EXPECT_EQ(context.Helper().Names().front(), "SetLightEnabled");
}

// --- free functions ------------------------------------------------------------

struct FrameBoundsModel {
  // The cube is a single edge along its diagonal, from (0, 0, 0) to (1, 1, 1), which is enough to
  // give unit bounds.
  explicit FrameBoundsModel(bool withCube) {
    if (withCube)
      m.m.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 1, 1))));
  }
  // Runs ComputeFrameBounds with an empty box as its second argument and returns the combined box;
  // the shadow box is handed out only when a pointer is given.
  CBoundingBox3d Combined(int detailMask, CBoundingBox3d* shadow = nullptr) {
    CBoundingBox3d combined, shadowBox;
    ComputeFrameBounds(m.get(), CBoundingBox3d(), detailMask, combined, shadowBox);
    if (shadow != nullptr) *shadow = shadowBox;
    return combined;
  }
  HeldModel m;
};

// The expected values go in pairs, minimum then maximum, for x, y and z.
void ExpectFrameBox(const CBoundingBox3d& box, const std::vector<double>& expected) {
  const std::vector<double> got = {box.xmin, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
}

TEST(ComputeFrameBoundsTest, SectionPlanesGrowTheBoxByAFifthOfItsDiagonal) {
  FrameBoundsModel model(true);
  ExpectFrameBox(model.Combined(0x1FF), {0, 1, 0, 1, 0, 1});
  auto* plane = new CSectionPlane;
  plane->SetPlane(mirova::geometry::CPlane3d(CPoint3d(0, 0, 0.5), CUnitVector3d(0, 0, 1)));
  model.m.m.root->AddEntity(plane);
  // The unit cube's diagonal is the root of 3, so each side moves out by about 0.346 and the box
  // runs from -0.346 to 1.346.
  const double g = std::sqrt(3.0) / 5;
  ExpectFrameBox(model.Combined(0x1FF), {-g, 1 + g, -g, 1 + g, -g, 1 + g});
}

// The result is a box of one point, never an empty one: the axes' origin while the axes are shown,
// and (0, 0, 0) once they are hidden.
TEST(ComputeFrameBoundsTest, AnEmptyModelHoldsTheAxesOriginOrTheOrigin) {
  FrameBoundsModel model(false);
  model.m->GetDesignAxes()->SetOrigin(CPoint3d(5, 6, 7));
  ExpectFrameBox(model.Combined(0x1FF), {5, 5, 6, 6, 7, 7});
  model.m->GetRenderingOptions()->SetDisplayDesignAxes(false);
  ExpectFrameBox(model.Combined(0x1FF), {0, 0, 0, 0, 0, 0});
}

TEST(ComputeFrameBoundsTest, TheShadowReachesTheGroundAwayFromTheSun) {
  FrameBoundsModel model(true);
  CShadowInfo& shadows = *model.m->GetShadowInfo();
  shadows.SetDisplayShadowsQuiet(true);
  CBoundingBox3d shadow;

  // Barely above the horizon: no shadow box at all.
  shadows.SetSunDirectionQuiet(CUnitVector3d(0, 1, 0.0005));
  ExpectFrameBox(model.Combined(0x20, &shadow), {0, 1, 0, 1, 0, 1});
  // A minimum above the maximum marks the box as empty, and the combined box stays the bare cube.
  EXPECT_GT(shadow.xmin, shadow.xmax);

  // A low sun, worked by hand: s = (0, 1, 0.05) / |.|, so s.z^2 / s.y^2 is
  // 0.0025 and the ray is (0, -s.y, -0.1 s.y^2). It starts at the top corner
  // away from the sun, (1.001, 0, 1) (x pushed outward by 0.1 %, y is 0), and
  // drops one unit of z over 10 / s.y units of y.
  const CUnitVector3d sun(0, 1, 0.05);
  shadows.SetSunDirectionQuiet(sun);
  // About -10.01, since sun.y is slightly below 1 after normalising.
  const double reach = -10.0 / sun.y;
  // The combined box takes in both the cube, up to z = 1, and the long shadow, while the shadow
  // box itself lies flat at z = 0.
  ExpectFrameBox(model.Combined(0x20, &shadow), {0, 1.001, reach, 1, 0, 1});
  ExpectFrameBox(shadow, {0, 1.001, reach, 1, 0, 0});

  // Without the shadow detail bits, or with render mode 0, no shadow box.
  ExpectFrameBox(model.Combined(0x1F), {0, 1, 0, 1, 0, 1});
  model.m->GetRenderingOptions()->SetRenderMode(0);
  ExpectFrameBox(model.Combined(0x40), {0, 1, 0, 1, 0, 1});
}

// The ray against the sun moves 0.5 in -x and -y for each unit it falls, so from (0, 0, 1) it
// lands at (-0.5, -0.5, 0). Together with the cube's footprint that gives -0.5 to 1 on both axes.
TEST(ComputeFrameBoundsTest, AHighSunFollowsItsOwnDirection) {
  FrameBoundsModel model(true);
  CShadowInfo& shadows = *model.m->GetShadowInfo();
  shadows.SetDisplayShadowsQuiet(true);
  // The corner away from a sun in +x +y is (0, 0, 1), pushed out by 0.1 % of 0.
  shadows.SetSunDirectionQuiet(CUnitVector3d(1, 1, 2));
  CBoundingBox3d shadow;
  model.Combined(0x40, &shadow);
  ExpectFrameBox(shadow, {-0.5, 1, -0.5, 1, 0, 0});
}

// The fog colour needs three things: fog on, its own colour chosen, and a stored colour that is
// not a default CColor. Failing one of them the background colour answers, and a default CColor
// there gives way to the options' default background.
TEST(GetFogOrBackgroundColorTest, FogColourOnlyWhenFogIsShownWithoutTheBackgroundColour) {
  const CColor background(1, 2, 3, 255), fog(9, 8, 7, 255);
  struct Case {
    bool fogOn;
    bool useBackground;
    CColor storedFog;
    CColor storedBackground;
    CColor expected;
  };
  const Case cases[] = {
      {true, false, fog, background, fog},
      {true, false, CColor(), background, background},
      {true, true, fog, background, background},
      {false, false, fog, background, background},
      {true, false, CColor(), CColor(), CRenderingOptions::GetDefaultBackgroundColor()},
      {false, false, fog, CColor(), CRenderingOptions::GetDefaultBackgroundColor()},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so no setting carries over from the one before.
    CRenderingOptions options;
    options.SetDisplayFog(c.fogOn);
    options.SetFogUseBkColor(c.useBackground);
    options.SetFogColor(c.storedFog);
    options.SetBackgroundColor(c.storedBackground);
    EXPECT_EQ(GetFogOrBackgroundColor(options).GetPacked(), c.expected.GetPacked());
  }
}

}  // namespace
}  // namespace vellomar::graphics
