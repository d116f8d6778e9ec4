/*
 * Tests CDesignView from the drawing of a frame to its stacks, colours, filters and image output.
 * A recording renderer takes the place of real graphics: a draw leaves behind counted calls, the
 * parameters of its frame and a log of helper calls for the tests to inspect. Level of detail
 * depends on how long earlier frames took, so the renderer's callback moves a fake clock and makes
 * those times exact. Timers, settings, preferences and the current tool manager are shared beyond
 * a single view, so whatever a test changes there has to be put back.
 */
#include "viewer/view/design_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/image/image_rep.h"
#include "model/components/background_image.h"
#include "model/components/layer.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/camera_transition.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "graphics/classic/ground_and_sky.h"
#include "common/prefs/preferences.h"
#include "model/core/layer_manager.h"
#include "model/components/component.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_plane.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/clock.h"
#include "ui/framework/timer_service.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/tests/support/ScriptedTool.h"
#include "viewer/view/model_services.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/view_settings.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::FakeClock;
using mirova::mfc::TimerService;
using mirova::testing::NoticeLog;
using mirova::testing::RecordingDesignView;
using mirova::testing::RecordingRenderer;
using mirova::testing::ScriptedTool;
using mirova::testing::ToolLog;
using mirova::utils::CColor;

// OpenGL's values for the draw buffers and depth functions, in the form in which the helper
// records them.
constexpr uint32_t kFront = 0x0404;
constexpr uint32_t kBack = 0x0405;
constexpr uint32_t kLess = 0x0201;
constexpr uint32_t kLequal = 0x0203;
// Long enough to count as slow under the draw-time limit that the fixture's reset leaves in force.
constexpr double kSlowFrame = 0.3;
constexpr double kFastFrame = 0.05;

class DesignViewTest : public ::testing::Test {
 protected:
  // previous_ is the last member, so the service is already built when it becomes current. The
  // view is made in the body, after the settings are reset, because a view takes over settings and
  // preferences while it is being built.
  DesignViewTest() : previous_(TimerService::SetCurrent(&service)) {
    ViewSettings::Reset();
    view = std::make_unique<RecordingDesignView>();
    Renderer().definition.SetViewportSize(400, 300);
    Renderer().definition.SetCamera(CCamera(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)));
    UseNothingButFog();
    SetCurrentToolManager(&tools);
  }
  // The tool manager is withdrawn before its tools go, and the view goes before the remaining
  // timers are stopped. The earlier timer service must be current again before the members are
  // destroyed, or the global would point to a dead one.
  ~DesignViewTest() override {
    SetCurrentToolManager(nullptr);
    tools.Clear();
    view.reset();
    CQdxTimerCallback::StopAll();
    TimerService::SetCurrent(previous_);
    ViewSettings::Reset();
  }

  // Goes through view at each call because some tests replace the view; a reference kept across
  // that would dangle.
  RecordingRenderer& Renderer() { return view->renderer; }
  // Only fog counts as a feature in use, so one slow pair of frames takes
  // the level from 511 down to 7 (everything up to fog removed).
  void UseNothingButFog() {
    CRenderingOptions* options = model.GetRenderingOptions();
    options->SetRenderMode(2);
    options->SetTexture(false);
    options->SetDrawSilhouettes(false);
    options->SetExtendLines(false);
    options->SetJitterEdges(false);
    options->SetDrawDepthQue(false);
    options->SetDrawLineEnds(false);
    options->SetEdgeType(0);
    options->SetEdgeColorMode(0);
    options->SetDisplayFog(true);
    options->SetDisplayWatermarks(false);
    options->SetTransparencySort(0);
    model.GetShadowInfo()->SetDisplayShadowsQuiet(false);
  }
  // A frame that takes the seconds on the fake clock.
  void Frame(double seconds, bool present = true) {
    // The clock moves while the renderer is at work, so the view measures exactly this time: 0.3
    // becomes 300000 microseconds. A draw that does not reach the renderer takes no time at all.
    Renderer().onRender = [this, seconds] {
      clock.Advance(std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)));
    };
    view->Draw(present);
    // Removed again so that a later plain Draw costs no time.
    Renderer().onRender = nullptr;
  }
  // The tool is left to the manager, and no test deletes it. The pointer serves to adjust the tool
  // while it is on the stack and must not be used after Clear.
  ScriptedTool* Push(bool drawsOverlay) {
    auto* tool = new ScriptedTool(toolLog, "tool");
    tool->drawsOverlay = drawsOverlay;
    tools.PushTool(tool, 10508, true);
    return tool;
  }
  // The helper calls from the first of the name on.
  std::vector<std::string> HelperCallsFrom(const std::string& first) {
    // Calls before the first match are setup that the caller does not care about. The result is
    // empty when the name does not occur.
    std::vector<std::string> names;
    bool found = false;
    for (const auto& call : Renderer().helper.calls) {
      found = found || call.name == first;
      if (found) names.push_back(call.name);
    }
    return names;
  }

  // The declaration order matters: the service works on the clock and the tools write to toolLog,
  // so the users are declared later and destroyed earlier.
  FakeClock clock;
  TimerService service{clock};
  CVellomarModel model{true};
  // Made without a model, so that no model is active outside a draw. The frame test counts on
  // finding null again once the draw is over.
  ActiveModelScope active;
  ToolLog toolLog;
  CToolManager tools;
  std::unique_ptr<RecordingDesignView> view;

 private:
  TimerService* previous_;
};

// --- the frame ---------------------------------------------------------------------

TEST_F(DesignViewTest, WithoutAModelNothingIsRenderedOrPosted) {
  NoticeLog notices({"ViewRefreshNotification"});
  view->Draw(true);
  EXPECT_EQ(Renderer().Count("Render"), 0);
  EXPECT_EQ(Renderer().Count("SwapBuffers"), 0);
  EXPECT_TRUE(notices.notices.empty());
}

TEST_F(DesignViewTest, AFrameRendersOncePresentsOnRequestAndPostsOneRefreshAfterwards) {
  view->SetModel(&model);
  NoticeLog notices({"ViewRefreshNotification"});
  CVellomarModel* activeInside = nullptr;
  // Starts at -1 so that a 0 afterwards proves the callback ran and saw no notices.
  int nestedNotices = -1;
  // A redraw asked for inside the renderer is dropped, and nothing is told
  // while the renderer draws.
  Renderer().onRender = [&] {
    activeInside = g_activeModel;
    // If this draw were not dropped, it would call the renderer and so this callback again,
    // without end.
    view->Draw(true);
    nestedNotices = static_cast<int>(notices.notices.size());
  };
  view->Draw(false);
  EXPECT_EQ(activeInside, &model);
  EXPECT_EQ(nestedNotices, 0);
  EXPECT_EQ(Renderer().Count("Render"), 1);
  EXPECT_EQ(Renderer().Count("SwapBuffers"), 0);
  ASSERT_EQ(notices.Count("ViewRefreshNotification"), 1);
  // The payload is an untyped pointer to the interface, whose address may differ from that of the
  // whole object, hence the cast before comparing.
  EXPECT_EQ(notices.notices[0].payload, static_cast<IDesignView*>(view.get()));
  EXPECT_FALSE(view->IsDrawing());
  EXPECT_EQ(g_activeModel, nullptr);

  Renderer().onRender = nullptr;
  view->Draw(true);
  EXPECT_EQ(Renderer().Count("Render"), 2);
  EXPECT_EQ(Renderer().Count("SwapBuffers"), 1);
  EXPECT_EQ(notices.Count("ViewRefreshNotification"), 2);
  EXPECT_TRUE(Renderer().frames.back().activeToolRuns);
  EXPECT_EQ(Renderer().frames.back().mode, 1);
}

TEST_F(DesignViewTest, TheQuickPathNeedsAnOverlayToolAndASlowFullDetailFrameAndRestoresTheHelperInOrder) {
  view->SetModel(&model);
  // With reduction off, frames stay at full detail however slow they are, which is the state the
  // quick path asks for.
  view->SetLevelOfDetailEnabled(false);
  Frame(kSlowFrame);
  ASSERT_TRUE(view->IsRedrawSlow());

  // A tool without an overlay: the full path.
  Push(false);
  // Requested flags last for one redraw, so both the full path here and the quick path below must
  // leave 0.
  view->SetRedrawDetailFlags(3);
  Frame(kSlowFrame);
  EXPECT_EQ(Renderer().Count("Render"), 2);
  EXPECT_EQ(view->GetRedrawDetailFlags(), 0);

  Push(true);
  view->SetRedrawDetailFlags(97);
  Renderer().helper.calls.clear();
  const int swaps = Renderer().Count("SwapBuffers");
  // The renderer is not called, so the clock stands still and the last measured frame remains the
  // slow one. That keeps the next frame on the quick path too.
  Frame(kSlowFrame, false);
  EXPECT_EQ(Renderer().Count("Render"), 2) << "nothing to refresh: the picture stays";
  EXPECT_EQ(Renderer().Count("SwapBuffers"), swaps + 1) << "the quick path presents whatever present says";
  EXPECT_EQ(view->GetRedrawDetailFlags(), 0);
  // The state is undone in the reverse of the order in which it was set, with Finish in between
  // while the front buffer is still selected.
  const std::vector<std::string> expected = {"SetDrawBuffer", "SetDepthMask", "SetDepthFunc", "Finish",
                                             "SetDepthFunc",  "SetDepthMask", "SetDrawBuffer"};
  EXPECT_EQ(HelperCallsFrom("SetDrawBuffer"), expected);
  const auto buffers = Renderer().helper.Named("SetDrawBuffer");
  const auto functions = Renderer().helper.Named("SetDepthFunc");
  ASSERT_EQ(buffers.size(), 2u);
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(buffers[0].args[0], kFront);
  EXPECT_EQ(buffers[1].args[0], kBack);
  // This depth function also accepts fragments at the depth already stored, so an overlay lying
  // exactly on the drawn model is not rejected.
  EXPECT_EQ(functions[0].args[0], kLequal);
  EXPECT_EQ(functions[1].args[0], kLess);
  EXPECT_TRUE(Renderer().helper.depthMask);

  // A refresh asked for by a tool renders once without the tool's stage.
  view->GetViewDefinition()->SetRefreshFlag(true);
  // The quick path renders the picture anew this time, so the count goes from 2 to 3, but it keeps
  // the tool's stage out. The flag is used up by the one frame.
  Frame(kSlowFrame);
  EXPECT_EQ(Renderer().Count("Render"), 3);
  EXPECT_FALSE(Renderer().frames.back().activeToolRuns);
  EXPECT_FALSE(view->GetViewDefinition()->GetRefreshFlag());

  // Fast frames never take the quick path.
  ViewSettings::SetMaxDrawTime(1.0);
  Frame(kFastFrame);
  EXPECT_EQ(Renderer().Count("Render"), 4);
  EXPECT_TRUE(Renderer().frames.back().activeToolRuns);
}

TEST_F(DesignViewTest, AReducedFrameArmsTheFullDetailTimerForTheLastFullFrameClampedAndItsTickRedrawsAtFullDetail) {
  struct Case {
    double seconds;
    bool lod;
    bool armed;
    uint32_t interval;
  };
  // A full frame of 0.3 seconds is raised to the lower bound of 1000 ms, and one of 7 seconds is
  // cut to the upper bound of 5000 ms. Without level of detail nothing is reduced and no timer is
  // needed.
  const Case cases[] = {{kSlowFrame, true, true, 1000}, {7.0, true, true, 5000}, {7.0, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // Each case needs a view without frame times from the case before.
    view = std::make_unique<RecordingDesignView>();
    Renderer().definition.SetViewportSize(400, 300);
    view->SetModel(&model);
    view->SetLevelOfDetailEnabled(c.lod);
    // The first three frames are drawn at full detail; the fourth is the first that can be
    // reduced.
    for (int frame = 0; frame < 4; ++frame) Frame(c.seconds);
    EXPECT_EQ(view->IsFullDetail(), !c.armed);
    EXPECT_EQ(Renderer().frames.back().params.detailMask, c.armed ? 7 : 511);
    EXPECT_EQ(view->GetLODTimer()->IsArmed(), c.armed);
    EXPECT_EQ(view->GetLODTimer()->IsRunning(), c.armed);
    if (!c.armed) continue;
    EXPECT_EQ(view->GetLODTimer()->GetInterval(), c.interval);

    // Moving the clock does not fire the timer by itself; the tick happens inside RunDue.
    clock.Advance(std::chrono::milliseconds(c.interval));
    service.RunDue();
    EXPECT_FALSE(view->GetLODTimer()->IsArmed());
    // The tick does not draw. It leaves a request for full detail and invalidates the view once,
    // and the next frame uses the request up.
    EXPECT_EQ(view->GetRedrawDetailFlags(), 511);
    EXPECT_EQ(view->invalidations, 1);
    Frame(kFastFrame);
    EXPECT_EQ(Renderer().frames.back().params.detailMask, 511);
    EXPECT_EQ(view->GetRedrawDetailFlags(), 0);
  }
}

TEST_F(DesignViewTest, AFullFrameStopsAnArmedTimerAndAnimationsStartTheirTimer) {
  view->SetModel(&model);
  // The fourth frame is reduced and arms the timer that the full frame below has to stop.
  for (int frame = 0; frame < 4; ++frame) Frame(kSlowFrame);
  ASSERT_TRUE(view->GetLODTimer()->IsRunning());
  // The redraw asked for full detail: no timer after it.
  view->SetRedrawDetailFlags(511);
  Frame(kSlowFrame);
  EXPECT_FALSE(view->GetLODTimer()->IsRunning());
  EXPECT_EQ(view->animationTimerStarts, 0);

  // One second is long enough to start a transition instead of a jump. Setting the camera does not
  // start the animation timer; the next frame does.
  view->SetCamera(CCamera(CPoint3d(5, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)), 1.0);
  Frame(kFastFrame);
  EXPECT_EQ(view->animationTimerStarts, 1);
  view->PauseAnimation(true);
  // The transition is still there, but a paused one must not have its timer started again.
  Frame(kFastFrame);
  EXPECT_EQ(view->animationTimerStarts, 1);
}

TEST_F(DesignViewTest, SlowFramesLowerDetailUntilOnlyTheBaseIsLeftAndThenCullByTheReduction) {
  view->SetModel(&model);
  // With fog gone as well, the first step down skips 7 and lands on 3.
  model.GetRenderingOptions()->SetDisplayFog(false);
  for (int frame = 0; frame < 8; ++frame) Frame(kSlowFrame);
  // At mask 1 there is no detail left to remove, so the size below which components are dropped
  // grows instead, by 15 with each further slow frame: 15, 30, 45.
  struct Expected {
    int mask;
    float culling;
  };
  // No history for three frames; then 511 → 3 → 1, then the reduction grows.
  const Expected expected[] = {{511, 0}, {511, 0}, {511, 0}, {3, 0}, {1, 0}, {1, 15}, {1, 30}, {1, 45}};
  // Stops here when the counts differ, since the loop indexes both lists together.
  ASSERT_EQ(Renderer().frames.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Renderer().frames[i].params.detailMask, expected[i].mask);
    EXPECT_FLOAT_EQ(Renderer().frames[i].params.minComponentPixels, expected[i].culling);
  }
  // A change of the options starts the detail afresh at the next frame.
  model.GetRenderingOptions()->SetDisplayFog(true);
  Frame(kSlowFrame);
  EXPECT_EQ(Renderer().frames.back().params.detailMask, 511);
}

TEST_F(DesignViewTest, ForcedFlagsComeFromTheRedrawOrElseTheActiveToolForTheirFrameOnly) {
  view->SetModel(&model);
  for (int frame = 0; frame < 4; ++frame) Frame(kSlowFrame);
  ScriptedTool* tool = Push(false);
  // The level falls from 7 to 3 at the next frame and the tool's bit is added to it: 3 | 64 = 67.
  tool->requiredLOD = 64;
  Frame(kSlowFrame);
  // The tool still asks for 64, but flags set for the redraw take its place and are not added to
  // it: the mask is 1 | 32 = 33, not 97.
  view->SetRedrawDetailFlags(32);
  Frame(kSlowFrame);
  tools.Clear();
  Frame(kSlowFrame);
  // Every slow pair lowers the level: 7 (down to fog), 3, 1, and 1 stays.
  const int expected[] = {7, 3 | 64, 1 | 32, 1};
  ASSERT_EQ(Renderer().frames.size(), 7u);
  // The first three frames carry no reduction, so the comparison starts at index 3.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Renderer().frames[3 + i].params.detailMask, expected[i]) << i;
}

TEST_F(DesignViewTest, TheFrameParametersFollowTheScalesTheRegionAndTheEdgeFlag) {
  struct Case {
    double pixel, output, a, b, c;
    bool region;
    int edgeType;
    bool onscreenEdge;
    bool edgeFlag;
  };
  // The negative scale in the second case has to arrive unchanged. The last two differ in what the
  // view was built with: edge type 1 clears the flag unless the view was made with onscreenEdge,
  // while edge type 0 sets it regardless.
  const Case cases[] = {
      {1.0, 1.0, 1.0, 1.0, 1.0, false, 0, false, true},
      {2.0, 3.0, -1.5, 0.5, 4.0, true, 0, false, true},
      {1.0, 1.0, 1.0, 1.0, 1.0, false, 1, false, false},
      {1.0, 1.0, 1.0, 1.0, 1.0, true, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel + 10 * c.edgeType + 100 * c.region);
    view = std::make_unique<RecordingDesignView>(c.onscreenEdge);
    Renderer().definition.SetViewportSize(400, 300);
    view->SetModel(&model);
    model.GetRenderingOptions()->SetEdgeType(c.edgeType);
    view->SetPixelScale(c.pixel);
    view->SetOutputScale(c.output);
    view->SetRenderScaleA(c.a);
    view->SetRenderScaleB(c.b);
    view->SetRenderScaleC(c.c);
    view->SetScreenMetrics({120.0f, 110.0f, 1.25f});
    // The order is xmin, xmax, ymin, ymax, not corner by corner.
    const double tile[4] = {10, 200, 20, 150};
    // Calls Render directly, so the 7 can be followed to minGroupPixels below.
    view->Render(true, 1, 7, c.region ? tile : nullptr);
    ASSERT_EQ(Renderer().frames.size(), 1u);
    const vellomar::graphics::FrameParams& p = Renderer().frames[0].params;
    EXPECT_EQ(p.detailMask, 511);
    EXPECT_EQ(p.minComponentPixels, 0.0f);
    EXPECT_EQ(p.faceMode, 2);
    EXPECT_EQ(p.hasRegion, c.region);
    EXPECT_EQ(p.viewportWidth, 400);
    EXPECT_EQ(p.viewportHeight, 300);
    // Without a region the box is inverted, with its minimum at 1e30 and its maximum at -1e30,
    // which marks it as empty.
    EXPECT_EQ(p.region.xmin, c.region ? 10 : 1e30);
    EXPECT_EQ(p.region.xmax, c.region ? 200 : -1e30);
    EXPECT_EQ(p.region.ymin, c.region ? 20 : 1e30);
    EXPECT_EQ(p.region.ymax, c.region ? 150 : -1e30);
    EXPECT_EQ(p.edgeStyleFlag, c.edgeFlag);
    EXPECT_EQ(p.pixelScale, c.pixel);
    EXPECT_EQ(p.lineWidth, c.output);
    EXPECT_EQ(p.lineStippleFactor, c.a);
    EXPECT_EQ(p.polygonStippleScale, c.b);
    EXPECT_EQ(p.viewScale, c.c);
    EXPECT_EQ(p.dpiX, 120.0f);
    EXPECT_EQ(p.dpiY, 110.0f);
    EXPECT_EQ(p.dpiScale, 1.25f);
    EXPECT_EQ(p.minGroupPixels, 7);
    EXPECT_EQ(Renderer().frames[0].background, vellomar::graphics::GetSkyOrBackgroundColor(*model.GetRenderingOptions()));
    const IModelView::ScaleRecord record = view->GetScaleRecord();
    EXPECT_EQ(record.values[0], c.pixel);
    EXPECT_EQ(record.values[4], c.c);
  }
}

// Counts what the services stage hands it, with the tag on top at the time.
class LayerSeeingService : public ModelService {
 public:
  // Keeps a reference to the test's list, so the list has to live longer than the service. The
  // test declares it before the registry for that reason.
  explicit LayerSeeingService(std::vector<CLayer*>& seen) : seen_(seen) {}
  void Draw(IDesignView* view) override { seen_.push_back(view->GetCurrentLayer()); }

 private:
  std::vector<CLayer*>& seen_;
};

// Where the helper's model-view matrix takes a local point.
CPoint3d ThroughModelView(const RecordingRenderer& renderer, CPoint3d point) {
  double w = 1.0;
  // Changes the point and w in place. Dividing by w afterwards also gives the right point should
  // the matrix hold a projection.
  renderer.helper.modelView.back().TransformPoint4(point, w);
  return CPoint3d(point.x / w, point.y / w, point.z / w);
}

TEST_F(DesignViewTest, AnAppliedTransformMovesTheHelpersModelViewAlongTheWholeStackAndItsPopPutsItBack) {
  using mirova::geometry::CTransform;
  const mirova::geometry::CMatrix4x4 world = mirova::geometry::CMatrix4x4::Translation(0, 0, -10);
  // Puts one known matrix at the bottom, so that a z of -10 in the results shows it still takes
  // part.
  Renderer().helper.modelView = {world};
  // An instance entered on the way moves the stack but not the helper.
  view->PushTransform(CTransform::Translation(mirova::geometry::CVector3d(5, 0, 0)));
  EXPECT_EQ(ThroughModelView(Renderer(), CPoint3d(1, 0, 0)), CPoint3d(1, 0, -10));
  // Applying this entry brings in the whole stack, including the move that was held back: x = 1 is
  // doubled to 2 and then moved by 5 to 7.
  view->PushTransform(CTransform::Scaling(2, 2, 2), true);
  EXPECT_EQ(ThroughModelView(Renderer(), CPoint3d(1, 0, 0)), CPoint3d(7, 0, -10));
  // The newest entry acts first: (1, 0, 0) goes to (1, 1, 0), is doubled to (2, 2, 0), then moved
  // to (7, 2, 0) and by the bottom matrix to (7, 2, -10).
  view->PushTransform(CTransform::Translation(mirova::geometry::CVector3d(0, 1, 0)), true);
  EXPECT_EQ(ThroughModelView(Renderer(), CPoint3d(1, 0, 0)), CPoint3d(7, 2, -10));
  view->PopTransform(true);
  EXPECT_EQ(ThroughModelView(Renderer(), CPoint3d(1, 0, 0)), CPoint3d(7, 0, -10));
  view->PopTransform(true);
  // Each pop has to pass the same flag as its push. With one too many applied, the helper's stack
  // would not end at a single matrix.
  view->PopTransform();
  EXPECT_EQ(Renderer().helper.modelView.size(), 1u);
  EXPECT_EQ(ThroughModelView(Renderer(), CPoint3d(1, 0, 0)), CPoint3d(1, 0, -10));
  EXPECT_FALSE(view->HasTransform());
}

TEST_F(DesignViewTest, TheStagesDrawServicesUnderTheDefaultTagAndNeverATool) {
  view->SetModel(&model);
  // By default the recording renderer just notes the frame; this makes it run the view's stages
  // too.
  Renderer().runStages = true;
  std::vector<CLayer*> seen;
  ModelServicesRegistry services;
  ModelServicesRegistry::SetCurrent(&services);
  services.Add(u"seeing", new LayerSeeingService(seen));
  Push(true);
  // Pushing the tool may have logged events of its own; what matters is what the frame adds.
  toolLog.events.clear();
  // Switched on beforehand so that the stages have something to turn off.
  Renderer().helper.xorMode = true;
  Frame(kFastFrame);
  // The registry is a local object, so it has to be withdrawn before the test ends, and before an
  // assertion can leave the test early.
  ModelServicesRegistry::SetCurrent(nullptr);

  ASSERT_EQ(seen.size(), 1u);
  CLayerManager* layers = model.GetRootComponent()->GetLayerManager();
  // A model without a layer manager has no default layer, and null is then the expected answer.
  EXPECT_EQ(seen[0], layers != nullptr ? layers->GetDefaultLayer() : nullptr);
  EXPECT_EQ(view->GetCurrentLayer(), nullptr) << "popped again";
  EXPECT_EQ(view->GetDrawState(), 0);
  EXPECT_TRUE(toolLog.Of("tool.Draw").empty()) << "no view draws a tool overlay";
  EXPECT_TRUE(Renderer().frames.back().activeToolRuns);
  // The annotations draw with XOR off; the reset after the frame turns it off too.
  const auto xors = Renderer().helper.Named("SetXORMode");
  ASSERT_FALSE(xors.empty());
  EXPECT_EQ(xors.front().args[0], 0.0);
}

TEST_F(DesignViewTest, WithoutADrawingHelperRenderDoesNothing) {
  view->SetModel(&model);
  Renderer().withHelper = false;
  view->Draw(true);
  EXPECT_EQ(Renderer().Count("Render"), 0);
}

// --- model, device and construction ----------------------------------------------

TEST_F(DesignViewTest, TheViewIsBuiltFromThePreferencesAndHandsItsStagesToTheRenderer) {
  EXPECT_EQ(view->GetPixelScale(), 1.0);
  EXPECT_EQ(view->GetRenderScaleB(), 1.0);
  EXPECT_TRUE(view->IsLevelOfDetailEnabled());
  EXPECT_EQ(Renderer().stages[1], &view->GetActiveToolStage());
  EXPECT_NE(Renderer().stages[0], nullptr);
  EXPECT_NE(Renderer().stages[2], nullptr);
  EXPECT_EQ(view->GetColor(), CDesignView::GetDefaultDrawingColor());

  // Both values are set before the second view is built, because they are read during
  // construction.
  ViewSettings::SetFaceShadowsDrawingMethod(2);
  mirova::prefs::Get().SetBool(u"LODPreferences", u"LODEnabled", false);
  RecordingDesignView other;
  // The preferences are shared with other tests, so this one is put back at once. The new view has
  // already taken over false and keeps it.
  mirova::prefs::Get().SetBool(u"LODPreferences", u"LODEnabled", true);
  EXPECT_FALSE(other.IsLevelOfDetailEnabled());
  EXPECT_EQ(other.renderer.shadowMaster->GetVolumeDrawingMethod(), 2);
}

TEST_F(DesignViewTest, AViewGoingAwayStopsItsArmedTimer) {
  // Counted against a baseline, since timers of other objects may be registered as well.
  const int registered = CQdxTimerCallback::GetRegisteredCount();
  view->SetModel(&model);
  for (int frame = 0; frame < 4; ++frame) Frame(kSlowFrame);
  ASSERT_TRUE(view->GetLODTimer()->IsRunning());
  EXPECT_EQ(CQdxTimerCallback::GetRegisteredCount(), registered + 1);
  // A timer left registered would later call into a view that no longer exists.
  view.reset();
  EXPECT_EQ(CQdxTimerCallback::GetRegisteredCount(), registered);
}

TEST_F(DesignViewTest, SetModelHandsTheModelOnOnceAndResetsGraphicsWithALiveContext) {
  NoticeLog notices({"ResetOpenGLNotification"});
  view->SetModel(&model);
  // The same model a second time changes nothing: it is neither handed on nor announced again.
  view->SetModel(&model);
  EXPECT_EQ(Renderer().Count("SetModel"), 1);
  EXPECT_EQ(Renderer().model, &model);
  EXPECT_EQ(notices.Count("ResetOpenGLNotification"), 1);
  // Without a live context there are no graphics to reset, so the model is taken away with no
  // second notice.
  Renderer().hasContext = false;
  view->SetModel(nullptr);
  EXPECT_EQ(Renderer().model, nullptr);
  EXPECT_EQ(notices.Count("ResetOpenGLNotification"), 1);
}

TEST_F(DesignViewTest, ARendererWithoutFastFeedbackSwitchesItOff) {
  EXPECT_TRUE(view->AttachRenderDevice(nullptr));
  EXPECT_TRUE(ViewSettings::GetUseFastFeedback());
  // The setting follows the renderer's ability. AttachSurface is still called in this case, which
  // makes two calls in total.
  Renderer().fastFeedback = false;
  EXPECT_FALSE(view->AttachRenderDevice(nullptr));
  EXPECT_FALSE(ViewSettings::GetUseFastFeedback());
  EXPECT_EQ(Renderer().Count("AttachSurface"), 2);
}

// --- rows -----------------------------------------------------------------------------

TEST_F(DesignViewTest, SetCameraMovesAtOnceUpToATenthOfASecondAndElseStartsATransition) {
  view->SetModel(&model);
  const CCamera first(CPoint3d(3, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  view->SetCamera(first, 0.1);
  EXPECT_EQ(view->GetAnimation(), nullptr);
  EXPECT_TRUE(view->GetViewDefinition()->GetCamera().IsEqual(first));

  const CCamera second(CPoint3d(-3, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  view->SetCamera(second, 0.11);
  auto* transition = dynamic_cast<CCameraTransition*>(view->GetAnimation());
  ASSERT_NE(transition, nullptr);
  // A transition starts from the camera the view has at that moment, here the one that the first
  // call set at once.
  EXPECT_TRUE(transition->StartCamera.IsEqual(first));
  EXPECT_TRUE(transition->EndCamera.IsEqual(second));
  EXPECT_GT(transition->FrameTotal, 0) << "asked for its first frame";
  EXPECT_TRUE(view->IsAnimating());
}

TEST_F(DesignViewTest, ZoomFieldOfViewStaysBetweenOneAnd120Degrees) {
  struct Case {
    double factor;
    bool changed;
    double fov;
  };
  // The angle is multiplied by one plus the factor. From 30 degrees, 0.5 gives 45; 5.0 would give
  // 180 and is held at 120; -0.99 would give 0.3 and is held at 1. A factor of 0 reports no
  // change.
  const Case cases[] = {{0.0, false, 30.0}, {5.0, true, 120.0}, {-0.99, true, 1.0}, {0.5, true, 45.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    view->GetViewDefinition()->SetFOV(30.0);
    EXPECT_EQ(view->ZoomFieldOfView(c.factor), c.changed);
    EXPECT_NEAR(view->GetViewDefinition()->GetCamera().FOV, c.fov, 1e-9);
  }
  view->GetViewDefinition()->SetPerspective(false);
  // Without perspective a factor of 0 also reports a change, so the result cannot be read there as
  // saying that the angle moved.
  EXPECT_TRUE(view->ZoomFieldOfView(0.0));
}

TEST_F(DesignViewTest, TheImagePanAndZoomCountAsModifiedOnlyOverAPhotoAwayFromItsFit) {
  view->SetModel(&model);
  EXPECT_FALSE(view->IsImagePanZoomModified(true)) << "no photo";
  auto* photo = new CBackgroundImage;
  photo->AddReference();
  model.SetBackgroundImage(photo);
  double zoom = 0, x = 0, y = 0;
  // The fit depends on the shape of the viewport, here 400 by 300, and yields the zoom and centre
  // that the last three cases start from.
  photo->GetViewExtents(400.0 / 300.0, zoom, x, y);
  struct Case {
    bool imageMode;
    double scale, cx, cy;
    bool plain;
    bool modified;
  };
  // With plain set, the comparison is with scale 1 and centre 0, and otherwise with the photo's
  // fit. The scale has some slack, as 1.0009 still passes for 1, while a centre 0.001 away already
  // counts as moved. Outside image mode nothing counts.
  const Case cases[] = {
      {false, 2.0, 0.0, 0.0, true, false},      {true, 1.0, 0.0, 0.0, true, false},
      {true, 1.0, 0.0, 0.001, true, true},      {true, 1.0009, 0.0, 0.0, true, false},
      {true, zoom, x, y, false, false},         {true, zoom + 0.5, x, y, false, true},
      {true, zoom, x + 0.25, y, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale + c.cx + c.cy);
    view->GetViewDefinition()->SetImagePanZoom(c.imageMode, c.scale, c.cx, c.cy);
    EXPECT_EQ(view->IsImagePanZoomModified(c.plain), c.modified);
  }
  model.SetBackgroundImage(nullptr);
  photo->DropReference();
}

TEST_F(DesignViewTest, ColoursByTypeAndByLineFollowTheAxesAndTheAccents) {
  view->SetModel(&model);
  const CColor foreground = view->GetForegroundColor();
  const struct {
    int type;
    CColor color;
  } types[] = {{1, CColor::GetAccentRed(1.0)},     {2, CColor::GetAccentGreen(1.0)},
               {3, CColor::GetAccentBlue(1.0)},    {7, CColor::GetAccentMagenta(1.0)},
               {10, CColor::GetAccentMagenta(1.0)}, {0, foreground},
               {4, foreground},                     {11, foreground}};
  for (const auto& c : types) EXPECT_EQ(view->GetColorForType(c.type), c.color) << c.type;

  const struct {
    CPoint3d start, end;
    CColor color;
  } lines[] = {{{0, 0, 0}, {-5, 0, 0}, CColor::GetAccentRed(1.0)},
               {{1, 1, 1}, {1, 9, 1}, CColor::GetAccentGreen(1.0)},
               {{2, 0, 0}, {2, 0, 3}, CColor::GetAccentBlue(1.0)},
               {{0, 0, 0}, {1, 1, 0}, foreground},
               {{0, 0, 0}, {1, 0.1, 0}, foreground},
               {{0, 0, 0}, {1, 0.01, 0}, CColor::GetAccentRed(1.0)}};
  // The sign of the direction does not matter, and a slight slant is forgiven: (1, 0.01) is about
  // 0.6 degrees off the axis and gets its colour, (1, 0.1) is nearly 6 degrees off and does not.
  for (const auto& c : lines) EXPECT_EQ(view->GetColorForLine(c.start, c.end), c.color);
  // In a frame turned a quarter about z, a local x segment runs along y.
  view->PushTransform(mirova::geometry::CTransform::Rotation(CPoint3d(0, 0, 0), mirova::geometry::CVector3d(0, 0, 1),
                                                             std::acos(0.0)));
  EXPECT_EQ(view->GetColorForLine({0, 0, 0}, {4, 0, 0}), CColor::GetAccentGreen(1.0));
  view->PopTransform();
}

TEST_F(DesignViewTest, TheColourBehindTheModelIsTheSkyOnlyWhileTheSkyIsDrawn) {
  view->SetModel(&model);
  CRenderingOptions* options = model.GetRenderingOptions();
  options->SetBackgroundColor(CColor(1, 2, 3, 255));
  options->SetSkyColor(CColor(200, 210, 220, 255));
  options->SetDrawHorizon(true);
  EXPECT_EQ(view->GetHorizonBackgroundColor(), CColor(200, 210, 220, 255));
  options->SetDrawHorizon(false);
  EXPECT_EQ(view->GetHorizonBackgroundColor(), CColor(1, 2, 3, 255));
  EXPECT_EQ(view->GetBackgroundColor(), CColor(1, 2, 3, 255));
}

TEST_F(DesignViewTest, ColourZeroIsIgnoredAndThePolygonOffsetPopsToTheRecordBelowOrTheDefault) {
  view->SetColor(CColor(10, 20, 30, 255));
  // A default colour is colour zero. It means that no colour was given, so the one in use stays.
  view->SetColor(CColor());
  EXPECT_EQ(view->GetColor(), CColor(10, 20, 30, 255));
  EXPECT_EQ(Renderer().helper.color, CColor(10, 20, 30, 255));

  auto& helper = Renderer().helper;
  view->PushPolygonOffset(true, 1.0f, 2.0f);
  view->PushPolygonOffset(false, 3.0f, 4.0f);
  EXPECT_FALSE(helper.offsetFill);
  EXPECT_EQ(helper.offsetFactor, 3.0f);
  view->PopPolygonOffset();
  // The pop has to send the older record to the helper again, as the helper holds just one offset
  // at a time.
  EXPECT_TRUE(helper.offsetFill);
  EXPECT_EQ(helper.offsetFactor, 1.0f);
  EXPECT_EQ(helper.offsetUnits, 2.0f);
  view->PopPolygonOffset();
  EXPECT_FALSE(helper.offsetFill);
  EXPECT_EQ(helper.offsetFactor, 0.0f);
  EXPECT_EQ(helper.offsetUnits, 0.0f);
  view->PopPolygonOffset();  // an empty stack stays at the default
  EXPECT_FALSE(helper.offsetFill);
}

TEST_F(DesignViewTest, AStyledLineScalesTheDashesByItsWidthOnlyWhileItIsDrawn) {
  struct Case {
    double width;
    std::vector<double> factors;
  };
  // A width of 0 leaves the dashes as they are rather than dividing by it.
  const Case cases[] = {{2.0, {0.5, 1.0}}, {0.0, {1.0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto& helper = Renderer().helper;
    helper.calls.clear();
    view->DrawStyledLine(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CColor(255, 0, 0, 255), c.width,
                         mirova::gl::LineStipplePattern(0x00FF));
    std::vector<double> factors;
    for (const auto& call : helper.Named("SetLineStippleFactor")) factors.push_back(call.args[0]);
    // A width of 2 sets the factor to 1 / 2 = 0.5 for the line and back to 1 after it. A width of
    // 0 skips the first step, so the reset is the one call logged.
    EXPECT_EQ(factors, c.factors);
    EXPECT_EQ(helper.Named("Vertex").size(), 2u);
    EXPECT_EQ(helper.stipple.GetBits16(), 0xFFFF) << "the pattern is restored";
    // Unlike the pattern, the colour is not restored and stays as the view's colour after the
    // call.
    EXPECT_EQ(view->GetColor(), CColor(255, 0, 0, 255));
  }
}

TEST_F(DesignViewTest, LinesAreTrimmedByTheSectionPlanesAndDroppedWhenNothingRemains) {
  auto& helper = Renderer().helper;
  // Takes the logged vertices and empties the log, so each check sees just the lines drawn since
  // the one before.
  auto vertices = [&] {
    std::vector<CPoint3d> points;
    for (const auto& call : helper.Named("Vertex")) points.emplace_back(call.args[0], call.args[1], call.args[2]);
    helper.calls.clear();
    return points;
  };
  view->DrawLine(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  EXPECT_EQ(vertices().size(), 2u) << "no plane: as given";

  CSectionPlane plane;
  // This is the plane x = 0.5, which cuts the line from x = 0 to x = 1 in the middle.
  plane.SetPlane(mirova::geometry::CPlane3d(1, 0, 0, -0.5));
  view->PushSectionPlane(&plane);
  view->DrawLine(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  const std::vector<CPoint3d> crossing = vertices();
  ASSERT_EQ(crossing.size(), 2u);
  // Which half survives depends on the side the plane keeps, so the test accepts the cut at either
  // end.
  EXPECT_TRUE(std::fabs(crossing[0].x - 0.5) < 1e-9 || std::fabs(crossing[1].x - 0.5) < 1e-9);
  // Of two segments on either side of the plane, one is cut away whole.
  view->DrawLine(CPoint3d(0, 1, 0), CPoint3d(0.25, 1, 0));
  view->DrawLine(CPoint3d(0.75, 1, 0), CPoint3d(1, 1, 0));
  // Two segments would make four vertices. Two are left whichever side is kept, because one
  // segment lies wholly at x below 0.5 and the other wholly above it.
  EXPECT_EQ(vertices().size(), 2u);
  EXPECT_EQ(helper.Named("Begin").size(), 0u);
  view->PopSectionPlane();
}

TEST_F(DesignViewTest, FilterPushesBuildTheirKindOfVolume) {
  using namespace mirova::geometry;
  view->PushWindowFilter(10.0, 10.0, 50.0, 40.0);
  EXPECT_NE(dynamic_cast<CGeomFilterInsideVolume*>(view->GetFilter()), nullptr);
  view->PopFilter();
  // The corners are given from the lower right to the upper left, so the filter must not depend on
  // their order.
  view->PushCrossingFilter(IDesignView::WindowPoint{50, 40}, IDesignView::WindowPoint{10, 10});
  EXPECT_NE(dynamic_cast<CGeomFilterCrossingVolume*>(view->GetFilter()), nullptr);
  view->PopFilter();
  // A pick is a small crossing volume around the pixel, so touching it is enough and an entity
  // need not lie wholly inside.
  view->PushPickFilter(100, 100, 3);
  EXPECT_NE(dynamic_cast<CGeomFilterCrossingVolume*>(view->GetFilter()), nullptr);
  view->PopFilter();
  view->PushSelectAllFilter();
  EXPECT_NE(dynamic_cast<CGeomFilterSelectAll*>(view->GetFilter()), nullptr);
  view->PopFilter();
  // The window filter keeps what lies inside the pixels' volume only: the
  // target at the middle of the viewport is inside the middle pixels.
  view->PushWindowFilter(190.0, 140.0, 210.0, 160.0);
  EXPECT_TRUE(view->GetFilter()->TestPoint(CPoint3d(0, 0, 0)));
  // The camera looks at the origin, which appears at pixel (200, 150). A point three units to the
  // side falls well outside the 20 pixel window.
  EXPECT_FALSE(view->GetFilter()->TestPoint(CPoint3d(3, 0, 0)));
  view->ClearFilters();
  EXPECT_EQ(view->GetFilterDepth(), 0);
}

TEST_F(DesignViewTest, CommitCameraCopiesTheCameraIntoTheModelAndSetsTheEye) {
  view->SetModel(&model);
  view->CommitCamera();
  EXPECT_TRUE(model.GetCamera().IsEqual(view->GetViewDefinition()->GetCamera()));
  EXPECT_EQ(view->GetEyePoint(), CPoint3d(0, -10, 0));
  // From the eye at y = -10 to the target at the origin the view looks along +y.
  EXPECT_NEAR(view->GetViewDirection().y, 1.0, 1e-12);
}

TEST_F(DesignViewTest, ExtraBoundsHoldTheActiveToolsBounds) {
  view->SetModel(&model);
  // A minimum above the maximum is how an empty box shows itself; without an active tool there is
  // nothing to add.
  EXPECT_GT(view->GetExtraBounds().xmin, view->GetExtraBounds().xmax) << "empty";
  ScriptedTool* tool = Push(false);
  tool->bounds.Add(CPoint3d(1, 2, 3));
  tool->bounds.Add(CPoint3d(4, 5, 6));
  const mirova::geometry::CBoundingBox3d bounds = view->GetExtraBounds();
  EXPECT_EQ(bounds.xmin, 1);
  EXPECT_EQ(bounds.zmax, 6);
}

TEST_F(DesignViewTest, AnAnnotationComponentNeedsASceneToRootAndNullReturnsToTheModel) {
  view->SetModel(&model);
  EXPECT_FALSE(view->SetAnnotationComponent(model.GetRootComponent())) << "the recording renderer has no scene";
  EXPECT_EQ(view->GetAnnotationComponent(), nullptr);
  // Giving back null needs no scene, so it succeeds even with this renderer.
  EXPECT_TRUE(view->SetAnnotationComponent(nullptr));
}

TEST_F(DesignViewTest, ResettingTheViewStateDropsTheAnimationQuietlyTheStatisticsAndTheScene) {
  view->SetModel(&model);
  Frame(kSlowFrame);
  Frame(kSlowFrame);
  // Both frames took 0.3 seconds, so that is their average; the reset has to bring it back to 0.
  EXPECT_NEAR(view->GetAverageFrameTime(), kSlowFrame, 1e-6);
  view->SetCamera(CCamera(CPoint3d(5, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)), 1.0);
  ASSERT_NE(view->GetAnimation(), nullptr);
  // Created after the transition has started, so notices from its start are not counted, just
  // those the reset might cause.
  NoticeLog notices({"ResetOpenGLNotification", "Animation Notification"});
  view->ResetViewState();
  EXPECT_EQ(view->GetAnimation(), nullptr);
  EXPECT_EQ(view->GetAverageFrameTime(), 0.0);
  EXPECT_EQ(notices.Count("ResetOpenGLNotification"), 1);
  EXPECT_EQ(notices.Count("Animation Notification"), 0);
  // The scene of the old contents goes; the next frame builds the new one.
  EXPECT_EQ(Renderer().Count("ReleaseScene"), 1);
}

TEST_F(DesignViewTest, TwoPointPerspectiveNeedsALevelLookWithoutAPhoto) {
  struct Case {
    CPoint3d eye;
    bool imageMode;
    bool canSet, is;
  };
  const Case cases[] = {{{0, -10, 0}, true, true, true},
                        {{0, -10, 0}, false, true, false},
                        {{0, 0, 10}, true, false, false},
                        {{0, -10, 5}, true, true, false}};
  view->SetModel(&model);
  // Setting needs a look that is not straight up or down, so the tilted eye at z = 5 still allows
  // it. Being in two-point perspective also needs image mode and a level look, which just the
  // first case has.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye.z);
    Renderer().definition.SetCamera(CCamera(c.eye, CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)));
    // The look is straight down here, and an up vector along z would be parallel to it and define
    // no orientation, so y takes its place.
    if (c.eye.z == 10)
      Renderer().definition.SetCamera(CCamera(c.eye, CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0)));
    Renderer().definition.SetImagePanZoom(c.imageMode, 1.0, 0.0, 0.0);
    EXPECT_EQ(view->CanSetTwoPointPerspective(), c.canSet);
    EXPECT_EQ(view->IsTwoPointPerspective(), c.is);
  }
  auto* photo = new CBackgroundImage;
  photo->AddReference();
  model.SetBackgroundImage(photo);
  // The camera of the last case could still be set, so it is the photo that turns this answer to
  // false.
  EXPECT_FALSE(view->CanSetTwoPointPerspective());
  EXPECT_FALSE(view->IsTwoPointPerspective());
  model.SetBackgroundImage(nullptr);
  photo->DropReference();
}

TEST_F(DesignViewTest, ATagWithoutALineStyleRepeatsTheOneBelow) {
  // Tags go by Erase, which takes their colour materials with them.
  using Tag = std::unique_ptr<CLayer, void (*)(CLayer*)>;
  const auto erase = [](CLayer* tag) { tag->Erase(); };
  // Declared before the tags so that it is destroyed after them, since one of them points to it.
  CCustomLineStyle dashes;
  Tag dashed(new CLayer, erase);
  Tag plain(new CLayer, erase);
  dashed->SetLineStyle(&dashes);
  // With no tag below it, a tag without a style has nothing to repeat, so the answer is null.
  view->PushLayer(plain.get());
  EXPECT_EQ(view->GetCurrentLineStyle(), nullptr);
  view->PushLayer(dashed.get());
  view->PushLayer(plain.get());
  EXPECT_EQ(view->GetCurrentLayer(), plain.get());
  // The top tag has no style of its own, so the search goes down to the dashed one. The current
  // layer is still the top tag.
  EXPECT_EQ(view->GetCurrentLineStyle(), &dashes);
  view->PopLayer();
  view->PopLayer();
  EXPECT_EQ(view->GetCurrentLineStyle(), nullptr);
  view->PopLayer();
  view->PopLayer();  // nothing left: no effect
  EXPECT_EQ(view->GetCurrentLayer(), nullptr);
}

// An entity that reports whatever type it is given, so that rules going by the type number can be
// tested without building real groups or images.
class TypedEntity : public CEntity {
 public:
  explicit TypedEntity(int type) : type_(type) {}
  int GetType() const override { return type_; }

 private:
  int type_;
};

TEST_F(DesignViewTest, TheEditContextHidesByDrawStateAndNeverInstancesGroupsOrImages) {
  view->SetModel(&model);
  CRenderingOptions* options = model.GetRenderingOptions();
  struct Case {
    int type;
    int state;
    bool inactiveHidden, instanceHidden;
    bool hidden;
  };
  const int kEdge = 2;
  const Case cases[] = {
      {kEdge, 0, true, true, false}, {kEdge, 1, true, true, false}, {kEdge, 2, false, true, true},
      {kEdge, 2, true, false, false}, {kEdge, 3, true, false, true}, {kEdge, 3, false, true, false},
      {5, 3, true, true, false},     {20, 3, true, true, false},    {21, 2, true, true, false},
  };
  // State 2 obeys instanceHidden and state 3 obeys inactiveHidden; neither looks at the other
  // option. States 0 and 1 hide nothing even with both options on, and the types 5, 20 and 21 stay
  // visible where an edge would be hidden.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.state);
    options->SetInactiveHidden(c.inactiveHidden);
    options->SetInstanceHidden(c.instanceHidden);
    TypedEntity entity(c.type);
    view->PushDrawState(c.state);
    EXPECT_EQ(view->IsHiddenByEditContext(&entity), c.hidden);
    view->PopDrawState();
  }
  EXPECT_EQ(view->GetDrawState(), 0);
}

TEST_F(DesignViewTest, TextBoundsMoveLeftByHalfOrAllOfTheirWidth) {
  TextRenderer::FontDescription font;
  font.faceName = u"Tahoma";
  font.height = 12;
  const mirova::utils::IntRect left = view->GetTextBounds(CPoint3d(100, 50, 0), u"Front", font, 0);
  const int width = left.right - left.left;
  ASSERT_GT(width, 0) << "no font could draw the text";
  EXPECT_EQ(left.left, 100);
  EXPECT_EQ(left.top, 50);
  EXPECT_GT(left.bottom, 50);
  // The last argument is the alignment: 0 starts at the point, 1 centres on it and 2 ends there.
  // The half is a whole number rounded down, so a width of 31 would move the box by 15 to 85.
  EXPECT_EQ(view->GetTextBounds(CPoint3d(100, 50, 0), u"Front", font, 1).left, 100 - width / 2);
  const mirova::utils::IntRect right = view->GetTextBounds(CPoint3d(100, 50, 0), u"Front", font, 2);
  EXPECT_EQ(right.left, 100 - width);
  EXPECT_EQ(right.right, 100);
}

TEST_F(DesignViewTest, RenderIntoImageReadsTheFrontBufferAndRestoresThePackState) {
  mirova::imageutils::ImageRep image;
  image.Create(4, 3, mirova::imageutils::ImageRep::kRGBA);
  view->RenderIntoImage(image);
  const auto& helper = Renderer().helper;
  const auto reads = helper.Named("ReadPixels");
  ASSERT_EQ(reads.size(), 1u);
  // The read starts at 0, 0 and covers the image's own 4 by 3 pixels, not the viewport's 400 by
  // 300.
  EXPECT_EQ(reads[0].args, (std::vector<double>{0x0404, 0, 0, 4, 3, 0x80E1, 0x1401}));
  const auto alignments = helper.Named("SetPackAlignment");
  ASSERT_EQ(alignments.size(), 2u);
  // An alignment of 1 packs the rows with no padding between them. The second call puts back the 4
  // that was there before, and the row length of 7 and both skips must survive as well.
  EXPECT_EQ(alignments[0].args[0], 1);
  EXPECT_EQ(helper.packAlignment, 4);
  EXPECT_EQ(helper.packRowLength, 7);
  EXPECT_TRUE(helper.packSkipRows);
  EXPECT_TRUE(helper.packSkipPixels);
}

TEST_F(DesignViewTest, ExportImageWritesAViewportSizedPictureOfTheFrontBuffer) {
  mirova::testing::TempDir folder;
  const std::string path = (folder / "view.png").string();
  EXPECT_TRUE(view->ExportImage(mirova::utils::mirova_ustring(path.c_str()), 0));
  // Reading the file back shows that a real picture was written, with its size taken from the
  // viewport.
  mirova::imageutils::ImageRep written;
  ASSERT_TRUE(written.LoadFromFile(mirova::utils::mirova_ustring(path.c_str())));
  EXPECT_EQ(written.GetWidth(), 400);
  EXPECT_EQ(written.GetHeight(), 300);
  ASSERT_EQ(Renderer().helper.Named("ReadPixels").size(), 1u);

  Renderer().definition.SetViewportSize(0, 0);
  // A viewport without area gives no picture to write, so the export reports failure.
  EXPECT_FALSE(view->ExportImage(mirova::utils::mirova_ustring((folder / "none.png").string().c_str()), 0));
}

TEST_F(DesignViewTest, TheViewNameIsDrawnOnlyWhenShownAndNamed) {
  view->SetModel(&model);
  struct Case {
    bool shown;
    CPoint3d eye;
    bool drawn;
  };
  // Moves the eye by 10 times the tangent of one degree, about 0.17, which tilts the look one
  // degree from straight down. That is already too far for the view to have a name.
  const double off = std::tan(std::acos(-1.0) / 180.0) * 10.0;
  const Case cases[] = {{true, {0, 0, 10}, true}, {false, {0, 0, 10}, false}, {true, {off, 0, 10}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn);
    model.GetRenderingOptions()->SetShowViewName(c.shown);
    Renderer().definition.SetCamera(CCamera(c.eye, CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0)));
    Renderer().helper.calls.clear();
    view->Render(true, 1, 2);
    // Drawing the name shows up as a Translate or a blend call, and either is taken as proof. The
    // log is cleared before the render, so neither can come from an earlier case.
    EXPECT_EQ(!Renderer().helper.Named("Translate").empty() || !Renderer().helper.Named("SetBlendEnabled").empty(),
              c.drawn);
    EXPECT_FALSE(Renderer().helper.blend) << "blending is restored";
  }
}

}  // namespace
