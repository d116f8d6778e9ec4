// The camera tools on a design view over the recording renderer: modes and
// cursors, the drags' camera motions against their formulas, the pan
// reference and its fallbacks, and the history change of each drag.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/notification_center.h"
#include "model/styles/style_manager.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/wnd.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/view/command.h"
#include "viewer/view/tests/support/RecordingMenuHelper.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/tests/support/RecordingStatusBar.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/viewer_hooks.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::testing::RecordingDesignView;
using WindowPoint = IDesignView::WindowPoint;

constexpr double kPi = 3.14159265358979323846;

// Gives each test a fresh model and a recording view of 400 by 300 pixels, so the centre is (200,
// 150) and the 300 in the expected formulas is the viewport height. The members are built in the
// order model, scope, view and destroyed in reverse, so the view goes before the model it shows.
class CameraToolTest : public ::testing::Test {
 protected:
  CameraToolTest() {
    Definition().SetViewportSize(400, 300);
    Look(CPoint3d(3, -20, 4), CPoint3d(0, 0, 0), true);
    view.SetModel(&model);
  }
  ~CameraToolTest() override {
    view.SetModel(nullptr);
    // The preferences outlive the fixture, so a swap left on by one test would change the modes in
    // the next.
    mirova::prefs::Get().SetBool(u"Preferences", u"SwapOrbitAndDolly", false);
  }
  CViewDefinition& Definition() { return view.renderer.definition; }
  const CCamera& Camera() { return Definition().GetCamera(); }
  // Replaces the whole camera, so a test that needs its own field of view or parallel height must
  // set it after this call.
  void Look(const CPoint3d& eye, const CPoint3d& target, bool perspective, CUnitVector3d up = {0, 0, 1}) {
    CCamera camera(eye, target, up);
    camera.Perspective = perspective;
    Definition().SetCamera(camera);
  }
  // The twelve edges of a box.
  void AddBox(const CPoint3d& low, const CPoint3d& high) {
    const double xs[2] = {low.x, high.x}, ys[2] = {low.y, high.y}, zs[2] = {low.z, high.z};
    // Bit 0 of the index selects x, bit 1 y and bit 2 z: corner 5 (binary 101) is high x, low y,
    // high z.
    auto corner = [&](int i) { return CPoint3d(xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1]); };
    // Each corner is joined to those that differ by one bit it has clear, so no edge comes twice:
    // corner 0 goes to 1, 2 and 4, corner 7 to none, twelve in total. The edges share no vertex
    // objects.
    for (int a = 0; a < 8; ++a)
      for (int bit = 1; bit < 8; bit <<= 1)
        if ((a & bit) == 0)
          model.GetRootComponent()->AddEntity(new CEdge(new CVertex(corner(a)), new CVertex(corner(a | bit))));
  }
  // A point that cannot be projected fails the test here, though the caller still goes on with the
  // default point.
  CPoint3d Screen(const CPoint3d& point) {
    CPoint3d screen;
    EXPECT_TRUE(Definition().WorldToScreen(point, screen));
    return screen;
  }
  // A whole drag of the tool with the left button.
  void Drag(CCameraTool& tool, WindowPoint from, WindowPoint to, int32_t flags = CCameraTool::kLeft) {
    tool.OnLButtonDown(flags, from, &view);
    tool.OnMouseMove(flags, to, &view);
    // The release carries the flags without the left button, as the button is already up when the
    // message comes.
    tool.OnLButtonUp(flags & ~CCameraTool::kLeft, to, &view);
  }

  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  RecordingDesignView view;
};

// The table shows two rules. Flag 4 or left with middle gives the alternative to the plain mode,
// and the swap preference exchanges the two. Over the walk tool, mode 2 takes the place of mode 0,
// so flags 0 with the swap give 1 and flag 4 gives 2. Flags 8 and 32 alone change nothing.
TEST_F(CameraToolTest, TheOrbitToolsModeAndCursorFollowTheFlagsTheSwapAndTheWalkTool) {
  struct Case {
    int32_t flags;
    bool swap;
    bool overWalk;
    int32_t mode;
  };
  const int32_t lm = CCameraTool::kLeft | CCameraTool::kMiddle;
  const Case cases[] = {
      {0, false, false, 0}, {4, false, false, 1}, {lm, false, false, 1}, {8, false, false, 0}, {32, false, false, 0},
      {0, true, false, 1},  {4, true, false, 0},  {lm, true, false, 0},  {8, true, false, 1},  {32, true, false, 1},
      {0, false, true, 2},  {4, false, true, 1},  {lm, false, true, 1},  {8, false, true, 2},  {0, true, true, 1},
      {4, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.swap << " " << c.overWalk);
    mirova::prefs::Get().SetBool(u"Preferences", u"SwapOrbitAndDolly", c.swap);
    CCameraOrbitTool tool(c.overWalk);
    tool.Activate();
    // The order matters: GetMode is the only call that receives the flags, so the cursor read next
    // is the one it requested.
    EXPECT_EQ(tool.GetMode(c.flags), c.mode);
    EXPECT_EQ(tool.GetRequestedCursorId(), CCameraTool::CursorForMode(c.mode));
    tool.Deactivate();
  }
  // Modes 4 and 5 share cursor 421, so that cursor alone does not tell them apart.
  const int32_t cursors[] = {419, 1003, 418, 420, 421, 421, 422};
  for (int mode = 0; mode < 7; ++mode) EXPECT_EQ(CCameraTool::CursorForMode(mode), cursors[mode]);
  // Other tools keep their kind whatever the flags.
  CCameraZoomTool zoom;
  EXPECT_EQ(zoom.GetMode(4), CCameraTool::kZoom);
}

// Presses the middle button twice with a release between them, so the second answer comes from the
// second press and its right-button flag, not from a state left by the first.
TEST_F(CameraToolTest, AMiddlePressAllowsTheButtonCombinationOnlyWithoutOtherButtons) {
  CCameraOrbitTool tool;
  tool.OnMButtonDown(CCameraTool::kMiddle, {200, 150}, &view);
  EXPECT_TRUE(tool.IsButtonCombinationAllowed());
  tool.OnMButtonUp(0, {200, 150}, &view);
  tool.OnMButtonDown(CCameraTool::kMiddle | CCameraTool::kRight, {200, 150}, &view);
  EXPECT_FALSE(tool.IsButtonCombinationAllowed());
  // Left and middle then orbit instead of panning.
  EXPECT_EQ(tool.GetMode(CCameraTool::kLeft | CCameraTool::kMiddle), CCameraTool::kOrbit);
  tool.OnMButtonUp(0, {200, 150}, &view);
}

TEST_F(CameraToolTest, OrbitingStraightDownTurnsOnlyWithVerticalDrags) {
  // Up is y here because the default z would be parallel to the view direction and leave the
  // camera without a defined roll.
  Look(CPoint3d(0, 0, 20), CPoint3d(0, 0, 0), true, CUnitVector3d(0, 1, 0));
  CCameraOrbitTool tool;
  const CCamera before = Camera();
  Drag(tool, {200, 150}, {260, 150});
  EXPECT_TRUE(Camera().Eye.IsEqual(before.Eye, 1e-9));
  // A vertical drag of 30 pixels turns by 30 / 300 * pi / 2 about the right
  // axis through the pivot (the target of an empty model).
  Drag(tool, {200, 150}, {200, 120});
  const double angle = 30.0 / 300.0 * kPi / 2.0;
  EXPECT_TRUE(tool.GetPivot().IsEqual(CPoint3d(0, 0, 0), 1e-9));
  // A turn about the pivot keeps the eye's distance, so any change from 20 would mean that the
  // drag also zoomed or panned.
  EXPECT_NEAR(Camera().Eye.Distance(CPoint3d(0, 0, 0)), 20.0, 1e-9);
  const CUnitVector3d direction = Camera().GetDirection();
  // Looking straight down the direction is (0, 0, -1), so acos(-z) is the tilt away from it: 0
  // before the drag and 0.1 * pi / 2, about 0.157 radians or 9 degrees, after it.
  EXPECT_NEAR(std::acos(-direction.z), angle, 1e-9);
}

TEST_F(CameraToolTest, PanningKeepsThePickedPointUnderTheCursor) {
  AddBox(CPoint3d(-2, -1, -1), CPoint3d(2, 1, 2));
  // The constant seed repeats the same path on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> step(-40, 40);
  for (const bool perspective : {true, false}) {
    SCOPED_TRACE(perspective);
    Look(CPoint3d(3, -20, 4), CPoint3d(0, 0, 0), perspective);
    CCameraDollyTool tool;
    // Press on the front bottom edge.
    const CPoint3d onEdge = Screen(CPoint3d(0.5, -1, -1));
    // Mouse positions are whole pixels, so the press can miss the projected edge by up to half a
    // pixel on each axis.
    WindowPoint at{static_cast<int>(std::lround(onEdge.x)), static_cast<int>(std::lround(onEdge.y))};
    tool.OnLButtonDown(CCameraTool::kLeft, at, &view);
    const WindowPoint press = at;
    // The picked point lies within the aperture of the pressed pixel; from
    // there it follows the cursor exactly.
    const CPoint3d reference = tool.GetPanReference();
    // The reference need not project exactly onto the pressed pixel. Keeping its own start
    // position lets the loop compare displacements and still ask for 1e-6.
    const CPoint3d start = Screen(reference);
    EXPECT_NEAR(start.x, press.x, 6.0);
    for (int k = 0; k < 10; ++k) {
      // The steps add up, so the cursor wanders; it is not limited to 40 pixels from the press.
      at = WindowPoint{at.x + step(random), at.y + step(random)};
      tool.OnMouseMove(CCameraTool::kLeft, at, &view);
      const CPoint3d screen = Screen(reference);
      // Both sides are measured from the press, not from the previous move, so small errors of
      // single steps would add up and show.
      EXPECT_NEAR(screen.x - start.x, at.x - press.x, 1e-6) << k;
      EXPECT_NEAR(screen.y - start.y, at.y - press.y, 1e-6) << k;
    }
    tool.OnLButtonUp(0, at, &view);
  }
}

// Goes through the sources of the reference in turn: an edge under the cursor, an edge found by a
// wider search, the box centre projected on the pick ray, and last the camera's target.
TEST_F(CameraToolTest, ThePanReferenceWidensFallsBackToTheBoxCentreAndNeverLiesBehind) {
  AddBox(CPoint3d(-2, -1, -1), CPoint3d(2, 1, 2));
  Look(CPoint3d(0, -20, 0.5), CPoint3d(0, 0, 0.5), true);
  CCameraDollyTool tool;
  // On the box's left edge (x = -2): found at once.
  CPoint3d edge = Screen(CPoint3d(-2, -1, 0.5));
  tool.PickPanReference({static_cast<int>(std::lround(edge.x)), static_cast<int>(std::lround(edge.y))}, &view);
  // The expected x is -2, with 0.05 allowed because the cursor was rounded to a pixel.
  EXPECT_NEAR(tool.GetPanReference().x, -2.0, 0.05);
  // 20 pixels left of it: found by a wider aperture, on the same edge.
  tool.PickPanReference({static_cast<int>(std::lround(edge.x)) - 20, static_cast<int>(std::lround(edge.y))}, &view);
  EXPECT_NEAR(tool.GetPanReference().x, -2.0, 0.05);
  // The y of -1 shows that the front edge was found; the box's back edge at the same x has y = 1.
  EXPECT_NEAR(tool.GetPanReference().y, -1.0, 0.05);

  // Without a model: the origin (the empty box's centre) on the pick ray.
  view.SetModel(nullptr);
  tool.PickPanReference({300, 40}, &view);
  const mirova::geometry::CLine3d ray = view.GetPickRay(300, 40);
  // The reference is not the origin itself but the nearest point to it on the ray through pixel
  // (300, 40), so it still lies under the cursor.
  EXPECT_TRUE(tool.GetPanReference().IsEqual(ray.ProjectPoint(CPoint3d(0, 0, 0)), 1e-9));
  // Looking away from it: the target.
  Look(CPoint3d(0, 20, 0), CPoint3d(0, 40, 0), true);
  tool.PickPanReference({200, 150}, &view);
  EXPECT_TRUE(tool.GetPanReference().IsEqual(CPoint3d(0, 40, 0), 1e-9));
  view.SetModel(&model);
}

TEST_F(CameraToolTest, TurnAndZoomStepsFollowTheirFormulas) {
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), true);
  CCameraPanTool turn;
  Drag(turn, {200, 150}, {260, 150});
  // 60 pixels right turn the target about up through the eye by
  // 60 / 300 * pi / 4 (to the right: the direction gains +x).
  const double angle = 60.0 / 300.0 * kPi / 4.0;
  EXPECT_TRUE(Camera().Eye.IsEqual(CPoint3d(0, -20, 0), 1e-12));
  // The direction starts as (0, 1, 0), so after the turn its x is the sine of the angle: 0.2 * pi
  // / 4 is about 0.157 radians, giving about 0.156.
  EXPECT_NEAR(Camera().GetDirection().x, std::sin(angle), 1e-9);

  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), false);
  // The height must be set after Look, which has just replaced the camera.
  Definition().SetHeight(10.0);
  CCameraZoomTool zoom;
  Drag(zoom, {200, 150}, {200, 180});
  // Dragging down zooms out: 30 of 300 pixels is a tenth, doubled by the formula to 0.2, so the
  // height grows from 10 to 12.
  EXPECT_NEAR(Definition().GetOrthoHeight(), 10.0 * (1.0 + 30.0 / 300.0 * 2.0), 1e-9);
}

TEST_F(CameraToolTest, TheFieldOfViewKeepsTheFramingClampsAndSkipsTinyChanges) {
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), true);
  CCameraFOVTool tool;
  tool.PickPanReference({200, 150}, &view);
  // The expected eye motion below uses the distance 20 from eye to reference, so the test stops
  // here if the reference is anywhere else.
  ASSERT_TRUE(tool.GetPanReference().IsEqual(CPoint3d(0, 0, 0), 1e-9));
  // Read before the change, as the formula needs the angle that the framing was made with.
  const double old = Camera().FOV;
  ASSERT_TRUE(tool.SetFieldOfViewKeepingFraming(&view, 60.0));
  EXPECT_DOUBLE_EQ(Camera().FOV, 60.0);
  const double d = 20.0;
  // FOV * pi / 360 is half the angle in radians. The visible half height at the reference, d *
  // tan(old / 2), must stay the same, so the eye moves to a new distance. From 30 degrees, for
  // example, it would be 20 * 0.268 / 0.577, about 9.28, a move of about 10.72 towards the target.
  const double move = d - std::tan(old * kPi / 360.0) * d / std::tan(60.0 * kPi / 360.0);
  EXPECT_NEAR(Camera().Eye.y, -20.0 + move, 1e-9);
  // A change of 0.0005 degrees counts as none, so the call reports false and the caller need not
  // redraw.
  EXPECT_FALSE(tool.SetFieldOfViewKeepingFraming(&view, 60.0005));
  tool.SetFieldOfViewKeepingFraming(&view, 500.0);
  EXPECT_DOUBLE_EQ(Camera().FOV, 120.0);
  tool.SetFieldOfViewKeepingFraming(&view, 0.2);
  EXPECT_DOUBLE_EQ(Camera().FOV, 1.0);
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), false);
  // A parallel camera has no field of view to keep, so the call reports false.
  EXPECT_FALSE(tool.SetFieldOfViewKeepingFraming(&view, 40.0));
}

TEST_F(CameraToolTest, EachDragIsOneHistoryChangeOfTheToolsKind) {
  struct Case {
    CCameraTool* tool;
    int32_t kind;
  };
  CCameraOrbitTool orbit;
  CCameraDollyTool pan;
  CCameraZoomTool zoom;
  for (const Case& c : {Case{&orbit, 1}, Case{&pan, 2}, Case{&zoom, 3}}) {
    // Emptying the history before each tool makes the size of 1 below count this drag alone,
    // though it consists of a press, a move and a release.
    view.ClearCameraHistory();
    Drag(*c.tool, {200, 150}, {230, 170});
    const auto& history = view.GetDelegate()->GetHistory();
    // An assertion that stops the test, because back() on an empty history would be undefined.
    ASSERT_EQ(history.size(), 1u) << c.kind;
    EXPECT_EQ(history.back().kind, c.kind);
    EXPECT_FALSE(c.tool->IsDragging());
  }
  // The autopan switch is off only while a drag runs.
  EXPECT_TRUE(view.IsAutopanEnabled());
}

TEST_F(CameraToolTest, ReleasingTheButtonEndsTheMouseCapture) {
  mirova::mfc::RecordingBackend backend;
  mirova::mfc::CWnd window;
  ASSERT_TRUE(window.Create(u"", 0, {0, 0, 400, 300}, nullptr, 1));
  CCameraOrbitTool orbit;
  CCameraWalkTool walk;
  // The casts give both list elements one type, which the loop needs to deduce the list.
  for (CCameraTool* tool : {static_cast<CCameraTool*>(&orbit), static_cast<CCameraTool*>(&walk)}) {
    tool->OnLButtonDown(CCameraTool::kLeft, {200, 150}, &view);
    window.SetCapture();  // what the window view does when asked to capture
    tool->OnLButtonUp(0, {210, 150}, &view);
    // Checked after each tool, so the walk tool's release has to end a capture of its own and
    // cannot pass on the orbit tool's.
    EXPECT_EQ(mirova::mfc::CWnd::GetCapture(), nullptr);
  }
  window.DestroyWindow();
}

TEST_F(CameraToolTest, ADoubleClickBringsThePointToTheCentre) {
  AddBox(CPoint3d(-2, -1, -1), CPoint3d(2, 1, 2));
  CCameraOrbitTool tool;
  const CPoint3d edge = Screen(CPoint3d(-2, -1, 0.5));
  tool.OnLButtonDblClk(CCameraTool::kLeft, {static_cast<int>(std::lround(edge.x)), static_cast<int>(std::lround(edge.y))},
                       &view);
  // The picked point lies within a pixel of the clicked one.
  const CPoint3d screen = Screen(tool.GetPanReference());
  // (200, 150) is the centre of the 400 by 300 viewport. The reference is projected with the
  // camera as it is after the double click.
  EXPECT_NEAR(screen.x, 200.0, 1.0);
  EXPECT_NEAR(screen.y, 150.0, 1.0);
}

TEST_F(CameraToolTest, TheFactoryMakesEachToolOfItsId) {
  struct Case {
    int id;
    int32_t kind;
    int32_t navigation;
  };
  // Each row holds command id, tool kind and navigation kind. The last two are separate
  // numberings: id 10509 has kind 4 but navigation 3.
  const Case cases[] = {{10508, 0, 1}, {10523, 1, 2}, {10525, 2, 7}, {10520, 3, 6},
                        {10509, 4, 3}, {21494, 5, 5}, {10526, 6, 0}};
  for (const Case& c : cases) {
    CTool* made = MakeCameraTool(c.id);
    auto* tool = dynamic_cast<CCameraTool*>(made);
    ASSERT_NE(tool, nullptr) << c.id;
    EXPECT_EQ(tool->GetKind(), c.kind);
    EXPECT_EQ(tool->GetNavigationKind(), c.navigation);
    EXPECT_FALSE(tool->GetPromptText().empty());
    EXPECT_TRUE(tool->PopsOnCancel());
    // The factory hands over a new object, and no tool manager takes it here, so the test deletes
    // it.
    delete made;
  }
  // An id without a camera tool gives null, so callers must check before they use the result.
  EXPECT_EQ(MakeCameraTool(10600), nullptr);
  RegisterCameraTools();
  EXPECT_EQ(CDesignView::GetCameraToolFactory(), &MakeCameraTool);
  // The factory is static state of CDesignView and would otherwise stay set for the tests that
  // follow.
  CDesignView::SetCameraToolFactory(nullptr);
}

TEST_F(CameraToolTest, ShiftDuringAnOrbitPansFromTheCurrentPointWithoutAJump) {
  AddBox(CPoint3d(-2, -1, -1), CPoint3d(2, 1, 2));
  CCameraOrbitTool tool;
  tool.OnLButtonDown(CCameraTool::kLeft, {200, 150}, &view);
  tool.OnMouseMove(CCameraTool::kLeft, {220, 140}, &view);
  EXPECT_EQ(tool.GetCurrentMode(), CCameraTool::kOrbit);
  // Taken after the orbit step, so the comparisons below see only what the Shift move does.
  const CCamera before = Camera();
  // The first Shift move starts panning at this point: its reference is
  // picked here, and the camera moves only by the pan of this one step.
  tool.OnMouseMove(CCameraTool::kLeft | CCameraTool::kShift, {221, 140}, &view);
  EXPECT_EQ(tool.GetCurrentMode(), CCameraTool::kPan);
  EXPECT_EQ(tool.GetRequestedCursorId(), 1003);
  EXPECT_NEAR(Camera().GetDirection().x, before.GetDirection().x, 1e-12);
  // From the press at (200, 150) the cursor is 21 pixels away in x, but only 1 from the last move.
  // The small limit catches a pan that starts from the press.
  EXPECT_LT(Camera().Eye.Distance(before.Eye), 0.2);
  tool.OnLButtonUp(0, {221, 140}, &view);
}

TEST_F(CameraToolTest, TheTrackballTurnsInTheViewPlaneOutsideItsCircleAndSkipsTinySteps) {
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), true);
  CCameraOrbitTool tool;
  // Ctrl: the free trackball about the pivot (the target here).
  // The bottom corners lie outside the circle: z = 0 for both, so the axis
  // is the view direction and the camera rolls about it.
  tool.OnLButtonDown(CCameraTool::kLeft | CCameraTool::kCtrl, {0, 299}, &view);
  EXPECT_GT(tool.GetTrackballRadius(), 0.0);
  const CCamera before = Camera();
  tool.OnMouseMove(CCameraTool::kLeft | CCameraTool::kCtrl, {399, 299}, &view);
  EXPECT_TRUE(Camera().Eye.IsEqual(before.Eye, 1e-9));
  EXPECT_TRUE(Camera().Target.IsEqual(before.Target, 1e-9));
  // With eye and target unmoved, a changed up vector is what shows the roll.
  EXPECT_GT(std::fabs(Camera().Up.x - before.Up.x), 0.1);
  // A one-pixel move at the centre of the circle makes no step.
  tool.OnMouseMove(CCameraTool::kLeft | CCameraTool::kCtrl, {200, 150}, &view);
  const CCamera atCentre = Camera();
  tool.OnMouseMove(CCameraTool::kLeft | CCameraTool::kCtrl, {200, 150}, &view);
  EXPECT_TRUE(Camera().Eye.IsEqual(atCentre.Eye, 1e-12));
  tool.OnLButtonUp(0, {200, 150}, &view);
}

TEST_F(CameraToolTest, EscapePopsACameraToolAndTheOneBelowResumes) {
  CToolManager manager;
  manager.SetModel(&model);
  auto* orbit = new CCameraOrbitTool;
  manager.PushTool(orbit, CCameraOrbitTool::kId, false);
  manager.PushTool(new CCameraZoomTool, CCameraZoomTool::kId, false);
  // Pushing the zoom tool suspends the orbit tool, which loses its registration while it stays on
  // the stack.
  EXPECT_FALSE(orbit->IsRegistered());
  manager.OnCancel(0, &view);
  // The same object comes back, not a new tool of the same id, so the state of the tool below
  // survives.
  EXPECT_EQ(manager.GetActiveTool(), orbit);
  EXPECT_TRUE(orbit->IsRegistered());
}

// Camera commands push their tools as the view's commands do, Escape pops
// them; after every step the stack, the prompt, the value box and (after a
// pop) the cursor are those of the tool on top.
TEST_F(CameraToolTest, AfterEveryCameraCommandAndEscapeTheStatusBarIsTheTopTools) {
  mirova::testing::RecordingStatusBar bar;
  ViewerHooks::Functions hooks;
  hooks.getActiveView = [this] { return static_cast<IDesignView*>(&view); };
  ViewerHooks::Install(std::move(hooks));
  CToolManager manager;
  manager.SetModel(&model);
  const std::string orbit = "Drag to orbit. Shift = Pan, Ctrl = suspend gravity.";
  const std::string pan = "Drag in direction to pan";
  const std::string zoom = "Drag cursor to zoom.  Up is in, down is out. Shift to change Field of View.";
  const std::string fov = "Drag mouse or enter field of view.";
  const std::string window = "Drag window area to zoom to";
  const std::string walk =
      "Click and drag to walk.  Ctrl = run, Shift = move vertically or sideways, Alt = disable collision detection";
  // None of the commands in the table has the id 0, so it can stand for the Escape key.
  constexpr int32_t kEscape = 0;
  constexpr int32_t kAnyCursor = -1;
  struct Step {
    int32_t command;
    std::vector<int32_t> stack;
    std::string prompt;
    std::string valueLabel;  // empty: the value box is off
    int32_t cursor;
  };
  // Each row gives the state expected after its step, and builds on the rows before it, so rows
  // cannot be moved alone. The same tool pushed twice is stacked twice, and Escape on an empty
  // stack does nothing. The "Field of View" labels need the display preference at 0; otherwise the
  // zoom tools show "Focal Length".
  const Step steps[] = {
      {CCameraOrbitTool::kId, {10508}, orbit, "", kAnyCursor},
      {CCameraDollyTool::kId, {10508, 10523}, pan, "", kAnyCursor},
      {kEscape, {10508}, orbit, "", 419},
      {CCameraOrbitTool::kId, {10508, 10508}, orbit, "", kAnyCursor},
      {kEscape, {10508}, orbit, "", 419},
      {kEscape, {}, "", "", kAnyCursor},
      {kEscape, {}, "", "", kAnyCursor},
      {CCameraZoomTool::kId, {10509}, zoom, "Field of View", kAnyCursor},
      {CCameraOrbitTool::kId, {10509, 10508}, orbit, "", kAnyCursor},
      {kEscape, {10509}, zoom, "Field of View", 421},
      {CCameraWalkTool::kId, {10509, 10520}, walk, "Eye Height", kAnyCursor},
      {CCameraDollyTool::kId, {10509, 10520, 10523}, pan, "", kAnyCursor},
      {kEscape, {10509, 10520}, walk, "Eye Height", 420},
      {kEscape, {10509}, zoom, "Field of View", 421},
      {kEscape, {}, "", "", kAnyCursor},
      {CCameraFOVTool::kId, {21494}, fov, "Field of View", kAnyCursor},
      {CCameraZoomWindowTool::kId, {21494, 10526}, window, "", kAnyCursor},
      {kEscape, {21494}, fov, "Field of View", 421},
      {CCameraPanTool::kId, {21494, 10525}, "Drag in direction to turn camera", "Eye Height", kAnyCursor},
      {kEscape, {21494}, fov, "Field of View", 421},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    if (step.command == kEscape) manager.OnCancel(0, &view);
    else manager.PushTool(MakeCameraTool(step.command), step.command, true);
    std::vector<int32_t> stack;
    // Read from index 0 up, so the bottom tool comes first and the active one last, as in the
    // table.
    for (int i = 0; i < manager.GetToolCount(); ++i) stack.push_back(manager.GetTool(i)->GetId());
    EXPECT_EQ(stack, step.stack);
    EXPECT_EQ(bar.Pane(StatusBar::kPromptPane).ToUtf8(), step.prompt);
    // The empty label serves as the expected "off", so one column checks both the label and the
    // switch.
    EXPECT_EQ(bar.valueEnabled, !step.valueLabel.empty());
    EXPECT_EQ(bar.Pane(StatusBar::kValueLabelPane).ToUtf8(), step.valueLabel);
    // After a push no cursor is compared. After a pop the tool that resumes must have asked for
    // its own again, for example 420 for the walk tool.
    if (step.cursor != kAnyCursor) {
      EXPECT_EQ(manager.GetActiveTool()->GetRequestedCursorId(), step.cursor);
    }
  }
  // The tools go while the hooks still supply a view. The hooks go next, as their function
  // captures this fixture.
  manager.Clear();
  ViewerHooks::Reset();
}

// Keeps the items of each popup before it is shown (and destroyed).
class KeepingMenuHelper : public mirova::testing::RecordingMenuHelper {
 public:
  bool TrackPopupMenu(CVellomarMenu* menu, int x, int y, IDesignView* view) override {
    // The items are copied before the base call, since the menu may be gone afterwards. A menu of
    // another type is shown but not kept.
    if (auto* recording = dynamic_cast<mirova::testing::RecordingMenu*>(menu)) shown.push_back(recording->Items());
    return RecordingMenuHelper::TrackPopupMenu(menu, x, y, view);
  }
  std::vector<std::vector<mirova::testing::RecordedMenuItem>> shown;
};

TEST_F(CameraToolTest, TheCameraMenuSwitchesToolsThroughTheStack) {
  KeepingMenuHelper menus;
  CToolManager manager;
  manager.SetModel(&model);
  // The chosen menu command has to find the stack to switch, and this sets the global manager for
  // it; it is cleared at the end because the manager is a local.
  SetCurrentToolManager(&manager);
  auto* orbit = new CCameraOrbitTool;
  manager.PushTool(orbit, CCameraOrbitTool::kId, false);
  // The third command item is "&Pan".
  menus.choice = 2;
  // The choice counts commands from 0 without separators: "E&xit" is 0, "&Orbit" 1 and "&Pan" 2.
  // In the full list below the separator moves "&Pan" to index 3.
  EXPECT_TRUE(orbit->ShowContextMenu(CCameraTool::kRight, {50, 60}, &view));
  ASSERT_EQ(menus.shown.size(), 1u);
  std::vector<std::string> texts;
  std::vector<int32_t> flags;
  for (const auto& item : menus.shown[0]) {
    texts.push_back(item.kind == mirova::testing::RecordedMenuItem::kSeparator ? "-" : item.text.ToUtf8());
    flags.push_back(item.flags);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"E&xit", "-", "&Orbit", "&Pan", "&Look Around", "W&alk", "&Zoom", "-",
                                             "Zoom &Window", "Zoom &Extents"}));
  // Index 2 is "&Orbit", the active tool, whose item is marked with 8; the item of "&Pan", not yet
  // active, has no flags.
  EXPECT_EQ(flags[2], 8);
  EXPECT_EQ(flags[3], 0);
  EXPECT_EQ(manager.GetActiveToolId(), CCameraDollyTool::kId);
  EXPECT_NE(dynamic_cast<CCameraDollyTool*>(manager.GetActiveTool()), nullptr);

  // Switched off, the right press is left to the view's own menu.
  mirova::prefs::Get().SetBool(u"Tools", u"CameraContextMenu", false);
  EXPECT_FALSE(manager.GetActiveTool()->ShowContextMenu(CCameraTool::kRight, {50, 60}, &view));
  // Still one popup: the refused press returned false without showing a menu.
  EXPECT_EQ(menus.shown.size(), 1u);
  // Set back because the preferences are shared with the other tests.
  mirova::prefs::Get().SetBool(u"Tools", u"CameraContextMenu", true);
  // The closed menu's commands go at the next idle time, as in the program.
  CommandQueue::RunPending();
  manager.Clear();
  SetCurrentToolManager(nullptr);
}

TEST_F(CameraToolTest, WalkingForwardKeepsTheHeightUnlessLookingSteeplyDown) {
  struct Case {
    double downDegrees;
    bool keepsHeight;
  };
  for (const Case& c : {Case{30.0, true}, Case{60.0, false}}) {
    SCOPED_TRACE(c.downDegrees);
    const double a = c.downDegrees * kPi / 180.0;
    // The target lies 10 units from the eye along a direction tilted down by the angle a, so a
    // appears directly in the expected motion.
    Look(CPoint3d(0, -20, 10), CPoint3d(0, -20 + 10 * std::cos(a), 10 - 10 * std::sin(a)), true);
    // The walk motion of a drag (the walk tool itself walks by frames).
    CCameraTool tool(CCameraTool::kWalk);
    tool.OnLButtonDown(CCameraTool::kLeft, {200, 150}, &view);
    // Nothing to pick: the pan reference is the target.
    const double reach = Camera().Eye.Distance(tool.GetPanReference());
    const CPoint3d eye = Camera().Eye;
    tool.OnMouseMove(CCameraTool::kLeft, {200, 120}, &view);
    tool.OnLButtonUp(0, {200, 120}, &view);
    // 30 of the 300 pixels walk a tenth of the distance to the reference.
    const double step = reach * 30.0 / 300.0;
    // At 30 degrees down the whole step goes along y and the height stays. At 60 degrees the eye
    // follows the view direction: it drops by about 0.866 of the step and advances by 0.5 of it.
    if (c.keepsHeight) {
      EXPECT_NEAR(Camera().Eye.z, eye.z, 1e-9);
      EXPECT_NEAR(Camera().Eye.y - eye.y, step, 1e-9);
    } else {
      EXPECT_NEAR(Camera().Eye.z - eye.z, -step * std::sin(a), 1e-9);
      EXPECT_NEAR(Camera().Eye.y - eye.y, step * std::cos(a), 1e-9);
    }
  }
  // A parallel camera does not walk.
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), false);
  CCameraWalkTool tool;
  Drag(tool, {200, 150}, {200, 120});
  EXPECT_TRUE(Camera().Eye.IsEqual(CPoint3d(0, -20, 0), 1e-12));
}

// Counts the camera-change calls it gets.
class CountingOrbitTool : public CCameraOrbitTool {
 public:
  // The base handler is not called, so a notice has no effect but the count and the stored view.
  void OnCameraChanged(IDesignView* view) override {
    ++changes;
    lastView = view;
  }
  int changes = 0;
  IDesignView* lastView = nullptr;
};

TEST_F(CameraToolTest, AnimationNoticesReachTheToolWhileItIsActiveAndNotSuspended) {
  CountingOrbitTool tool;
  // The notice carries the view, which the tool must pass on unchanged to OnCameraChanged.
  AnimationNotice notice{1, nullptr, &view};
  // Posted before Activate: creating a tool is not enough to receive notices.
  CNotificationCenter::GetInstance().Post(kAnimationNotification, &notice);
  EXPECT_EQ(tool.changes, 0);
  tool.Activate();
  CNotificationCenter::GetInstance().Post(kAnimationNotification, &notice);
  EXPECT_EQ(tool.changes, 1);
  EXPECT_EQ(tool.lastView, &view);
  tool.Suspend();
  CNotificationCenter::GetInstance().Post(kAnimationNotification, &notice);
  // A suspended tool misses the notice for good: after Resume the count rises by one for the new
  // post, not by two.
  EXPECT_EQ(tool.changes, 1);
  tool.Resume();
  CNotificationCenter::GetInstance().Post(kAnimationNotification, &notice);
  EXPECT_EQ(tool.changes, 2);
  tool.Deactivate();
  CNotificationCenter::GetInstance().Post(kAnimationNotification, &notice);
  EXPECT_EQ(tool.changes, 2);
}

TEST_F(CameraToolTest, TwoPointPerspectiveBringsThePanToolThroughTheFactory) {
  // The view has no pan tool of its own to push, so it depends on the factory registered here.
  RegisterCameraTools();
  CToolManager manager;
  manager.SetModel(&model);
  SetCurrentToolManager(&manager);
  Look(CPoint3d(0, -20, 3), CPoint3d(0, 0, 0), true);
  manager.PushTool(new CCameraOrbitTool, CCameraOrbitTool::kId, false);
  view.ToggleTwoPointPerspective();
  EXPECT_TRUE(view.IsTwoPointPerspective());
  EXPECT_EQ(manager.GetActiveToolId(), CCameraDollyTool::kId);
  // The id is only the number given with the push; the cast shows that the object really is the
  // pan tool.
  EXPECT_NE(dynamic_cast<CCameraDollyTool*>(manager.GetActiveTool()), nullptr);
  // Toggled off, only the projection changes.
  view.ToggleTwoPointPerspective();
  EXPECT_FALSE(view.IsTwoPointPerspective());
  // Switching the projection back does not pop the pan tool, so the orbit tool stays below it.
  EXPECT_EQ(manager.GetActiveToolId(), CCameraDollyTool::kId);
  // The stack is emptied while its manager is still the current one; then the two global settings
  // are cleared for later tests.
  manager.Clear();
  SetCurrentToolManager(nullptr);
  CDesignView::SetCameraToolFactory(nullptr);
}

}  // namespace
