// The walk tool on a design view over the recording renderer: speeds and
// step times, walls, steps and ledges of faces built in code, the eye
// height in the value box and typed, and the press-point cross.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "common/geometry/plane3d.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "ui/framework/clock.h"
#include "ui/framework/timer_service.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/tests/support/RecordingStatusBar.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using WalkPoint = IDesignView::WindowPoint;

constexpr double kEye = 60.0;  // the eye's height over the floor
// About 19.98, the most the eye may rise or drop in one tick of the step and ledge test below.
constexpr double kStep = kEye * 0.333;

// Keeps the lines and tips the tool hands to the view.
class WalkView : public mirova::testing::RecordingDesignView {
 public:
  // Appends the segment instead of drawing it, so a test can check a cross by its end points after
  // Draw.
  void DrawLine(const CPoint3d& start, const CPoint3d& end) override { lines.push_back({start, end}); }
  void ShowTip(WalkPoint point, const mirova::utils::mirova_ustring& text, int /*kind*/) override {
    tips.push_back(text);
    tipPoint = point;
  }
  struct Line {
    CPoint3d start, end;
  };
  std::vector<Line> lines;
  std::vector<mirova::utils::mirova_ustring> tips;
  WalkPoint tipPoint;
};

// Drives the walk tool by hand: a fake clock gives the frame times, StepAnimation stands in for
// the timer's ticks, and the camera in the renderer's definition is read back after each step.
// Each test starts with the eye 60 over a 2000 by 2000 floor, looking along +y with z up.
class CameraWalkToolTest : public ::testing::Test {
 protected:
  CameraWalkToolTest() {
    // SetCurrent hands back the service it replaces, which the destructor puts back.
    previousTimers = mirova::mfc::TimerService::SetCurrent(&timers);
    // Drag speeds are fractions of this size: 30 pixels up is 30 / 300 = 0.1 forward, and 100
    // pixels to the right is 100 / 400 = 0.25 sideways.
    Definition().SetViewportSize(400, 300);
    view.SetModel(&model);
    // The floor.
    Quad({-1000, -1000, 0}, {1000, -1000, 0}, {1000, 1000, 0}, {-1000, 1000, 0});
    Look(CPoint3d(0, 0, kEye), CPoint3d(0, 100, kEye));
  }
  ~CameraWalkToolTest() override {
    // The body runs before any member is destroyed, so the view lets go of the tool and the model,
    // and the timer service is no longer current, while all of them still exist.
    view.SetAnimation(nullptr);
    view.SetModel(nullptr);
    mirova::mfc::TimerService::SetCurrent(previousTimers);
  }
  CViewDefinition& Definition() { return view.renderer.definition; }
  const CCamera& Camera() { return Definition().GetCamera(); }
  void Look(const CPoint3d& eye, const CPoint3d& target, bool perspective = true) {
    CCamera camera(eye, target, CUnitVector3d(0, 0, 1));
    camera.Perspective = perspective;
    Definition().SetCamera(camera);
  }
  // A face over four corners in order.
  void Quad(const CPoint3d& a, const CPoint3d& b, const CPoint3d& c, const CPoint3d& d) {
    // Corner i starts edge i and the last edge runs from corner 3 back to corner 0, so the ring is
    // closed. The plane comes from the first three corners, so these must not lie on one line and
    // the fourth must lie in their plane.
    CVertex* v[4] = {new CVertex(a), new CVertex(b), new CVertex(c), new CVertex(d)};
    CEdge* ring[4];
    for (int i = 0; i < 4; ++i) model.GetRootComponent()->AddEntity(ring[i] = new CEdge(v[i], v[(i + 1) % 4]));
    model.GetRootComponent()->AddEntity(new CFace(4, ring, CPlane3d(a, b, c)));
  }
  // A block across the walk from y0 to y1 with its top at z: riser and top.
  void Block(double y0, double y1, double z) {
    Quad({-1000, y0, 0}, {1000, y0, 0}, {1000, y0, z}, {-1000, y0, z});
    Quad({-1000, y0, z}, {1000, y0, z}, {1000, y1, z}, {-1000, y1, z});
  }
  // Attaches and activates the tool on first use only. Activation measures the eye height, so a
  // test that wants another camera or ground has to set it up before its first call of Tool() or
  // Press().
  CCameraWalkTool& Tool() {
    if (!tool.GetOwnView()) {
      tool.SetView(&view);
      tool.Activate();
    }
    return tool;
  }
  // Holds the left button with the mouse `up` pixels above the press point.
  void Press(int up, int32_t flags = CCameraTool::kLeft) {
    // The press is at the centre of the 400 by 300 viewport. The move that follows sets the
    // forward speed: an `up` of 30 gives 2 * 0.001 + 0.1 = 0.102.
    Tool().OnLButtonDown(flags, {200, 150}, &view);
    Tool().OnMouseMove(flags, {200, 150 - up}, &view);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      // The clock moves before the step, so the step sees 50 ms gone since the one before.
      clock.Advance(std::chrono::milliseconds(50));
      view.StepAnimation();
    }
  }

  // The order of these members matters: the timer service takes the clock, the scope takes the
  // model, and the tool comes last so that it is destroyed before the view it points to.
  mirova::mfc::FakeClock clock;
  mirova::mfc::TimerService timers{clock};
  mirova::mfc::TimerService* previousTimers = nullptr;
  mirova::testing::RecordingStatusBar bar;
  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  WalkView view;
  CCameraWalkTool tool;
};

TEST_F(CameraWalkToolTest, SpeedsFollowTheDragOrTheKeysAndRunQuadruplesThem) {
  struct Case {
    bool drag;
    WalkPoint last;
    int32_t arrows;  // keys 37..40 held
    bool run;
    double forward, sideways;
  };
  // The cubic term makes long drags speed up more than in proportion: 0.1 gives 0.102, while 0.25
  // gives 0.28125. It is odd, so a drag down gives the same speed backwards: -0.2 gives -0.216.
  auto curve = [](double x) { return 2 * x * x * x + x; };
  const Case cases[] = {
      {true, {200, 150}, 0, false, 0.0, 0.0},
      {true, {200, 120}, 0, false, curve(0.1), 0.0},
      {true, {300, 210}, 0, false, curve(-0.2), curve(0.25)},
      {true, {200, 120}, 0, true, 4 * curve(0.1), 0.0},
      {false, {0, 0}, 38, false, 0.4, 0.0},
      {false, {0, 0}, 40, false, -0.4, 0.0},
      {false, {0, 0}, 37, true, 0.0, -2.0},
      {false, {0, 0}, 39, false, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last.x << "," << c.last.y << " keys " << c.arrows << " run " << c.run);
    CCameraWalkTool walk;
    walk.SetView(&view);
    // Key 17 is Ctrl. It goes down before the drag or the arrow, and the factor of 4 shows in
    // either: 0.102 becomes 0.408 and the sideways -0.5 becomes -2.0.
    if (c.run) walk.OnKeyDown(17, 1, 0, &view);
    if (c.drag) {
      walk.OnLButtonDown(CCameraTool::kLeft, {200, 150}, &view);
      walk.OnMouseMove(CCameraTool::kLeft, c.last, &view);
    } else {
      walk.OnKeyDown(c.arrows, 1, 0, &view);
    }
    EXPECT_DOUBLE_EQ(walk.GetForwardSpeed(), c.forward);
    EXPECT_DOUBLE_EQ(walk.GetSidewaysSpeed(), c.sideways);
    // A walking tool is the view's animation, so this local one is stopped before it goes out of
    // scope.
    walk.StopWalking();
  }
  // Both arrows of a pair cancel.
  CCameraWalkTool walk;
  walk.SetView(&view);
  walk.OnKeyDown(38, 1, 0, &view);
  walk.OnKeyDown(40, 1, 0, &view);
  EXPECT_EQ(walk.GetForwardSpeed(), 0.0);
  walk.StopWalking();
}

// Checks the first and the later step times through the distance walked, which is diagonal * time
// / 4 * speed.
TEST_F(CameraWalkToolTest, TheStepTimeIsTheLastFrameAfterTheFirstStepElseTheAverageElseASixteenth) {
  Press(30);
  EXPECT_EQ(view.GetAnimation(), &Tool());
  const double y0 = Camera().Eye.y;
  // The first step: the view has no frame times yet.
  Frames(1);
  EXPECT_EQ(Tool().GetStepTime(&view), 0.0625);
  // The floor alone gives a diagonal of about 2828.4, so the first step is 2828.4 * 0.0625 / 4 *
  // 0.102, about 4.51.
  const double diagonal = model.GetRootComponent()->GetFreshBounds().GetDiagonal();
  const double speed = 2 * 0.001 + 0.1;
  EXPECT_NEAR(Camera().Eye.y - y0, diagonal * 0.0625 / 4 * speed, 1e-9);
  // Later steps use the measured 50 ms; the interval fills up to 1/16 s.
  const double y1 = Camera().Eye.y;
  // This step is shorter than the first, about 3.61, because the measured 0.05 s replaces the
  // assumed 0.0625 s.
  Frames(1);
  EXPECT_NEAR(Tool().GetLastFrameTime(), 0.05, 1e-12);
  EXPECT_NEAR(Camera().Eye.y - y1, diagonal * 0.05 / 4 * speed, 1e-9);
  // What is left of the sixteenth after a 50 ms frame: 0.0625 - 0.05 = 0.0125 s.
  EXPECT_NEAR(view.GetAnimationInterval(), 0.0125, 1e-12);
  EXPECT_EQ(Camera().Eye.z, kEye);
  Tool().OnLButtonUp(0, {200, 120}, &view);
  EXPECT_FALSE(Tool().IsWalking());
  EXPECT_EQ(view.GetAnimation(), nullptr);
}

// A key released before any tick must still move the camera, so the release takes the step itself;
// once a tick has stepped, the release must not add another.
TEST_F(CameraWalkToolTest, ATapBeforeTheFirstTickTakesOneStepAndAHeldKeyWalksOn) {
  // The mouse moved since the last press, as it has in any real use.
  Tool().OnMouseMove(0, {200, 100}, &view);
  const double diagonal = model.GetRootComponent()->GetFreshBounds().GetDiagonal();
  // An arrow key walks forward at 0.4, so this is about 2828.4 * 0.0625 / 4 * 0.4 = 17.68.
  const double firstStep = diagonal * 0.0625 / 4 * 0.4;
  const double y0 = Camera().Eye.y;
  Tool().OnKeyDown(38, 1, 0, &view);
  Tool().OnKeyUp(38, 1, 0, &view);
  EXPECT_NEAR(Camera().Eye.y - y0, firstStep, 1e-9);
  EXPECT_EQ(Camera().Eye.z, kEye);
  EXPECT_FALSE(Tool().IsWalking());
  EXPECT_EQ(view.GetAnimation(), nullptr);
  EXPECT_EQ(Tool().GetArrowKeys(), 0);

  // Held over three ticks: three steps, and the release adds none.
  const double y1 = Camera().Eye.y;
  Tool().OnKeyDown(38, 1, 0, &view);
  Frames(3);
  const double held = Camera().Eye.y - y1;
  // Each new walk starts again with the assumed sixteenth and then uses the measured time: 17.68 +
  // 2 * 14.14, about 45.96.
  EXPECT_NEAR(held, firstStep + 2 * diagonal * 0.05 / 4 * 0.4, 1e-9);
  Tool().OnKeyUp(38, 1, 0, &view);
  EXPECT_NEAR(Camera().Eye.y - y1, held, 1e-12);
  EXPECT_FALSE(Tool().IsWalking());

  // A tapped Left turns by one step; a Shift released alone takes none.
  const CCamera before = Camera();
  Tool().OnKeyDown(37, 1, 0, &view);
  Tool().OnKeyUp(37, 1, 0, &view);
  EXPECT_FALSE(Camera().Target.IsEqual(before.Target, 1e-9));
  const CCamera turned = Camera();
  // Key 16 is Shift. With no arrow down there is no step owed, so its release must leave the
  // camera alone.
  Tool().OnKeyDown(16, 1, 0, &view);
  Tool().OnKeyUp(16, 1, 0, &view);
  EXPECT_TRUE(Camera().Target.IsEqual(turned.Target, 1e-12));
  EXPECT_TRUE(Camera().Eye.IsEqual(turned.Eye, 1e-12));
}

// A click in the view (to give it the keys) leaves the mouse on its press
// point; the keys walk from there all the same, with their modifiers.
TEST_F(CameraWalkToolTest, ArrowKeysAfterAClickInPlaceWalkWithCtrlShiftAndAlt) {
  const WalkPoint click{200, 150};
  Tool().OnLButtonDown(CCameraTool::kLeft, click, &view);
  Tool().OnLButtonUp(0, click, &view);
  const double diagonal = model.GetRootComponent()->GetFreshBounds().GetDiagonal();
  // Two ticks of a key held with the modifier key held around it.
  auto hold = [&](int32_t arrow, int32_t modifier) {
    // Every call starts from the same camera, so the results can be compared with the origin and
    // with each other.
    Look(CPoint3d(0, 0, kEye), CPoint3d(0, 100, kEye));
    if (modifier != 0) Tool().OnKeyDown(modifier, 1, 0, &view);
    Tool().OnKeyDown(arrow, 1, 0, &view);
    Frames(2);
    Tool().OnKeyUp(arrow, 1, 0, &view);
    if (modifier != 0) Tool().OnKeyUp(modifier, 1, 0, &view);
    EXPECT_FALSE(Tool().IsWalking());
    return Camera();
  };
  // Two ticks, the first at 0.0625 s and the second at 0.05 s: 2828.4 * 0.1125 / 4 * 0.4, about
  // 31.8.
  const double walked = diagonal * (0.0625 + 0.05) / 4 * 0.4;
  const CCamera up = hold(38, 0);
  EXPECT_NEAR(up.Eye.y, walked, 1e-9);
  EXPECT_EQ(up.Eye.z, kEye);
  EXPECT_NEAR(hold(38, 17).Eye.y, 4 * walked, 1e-9);  // Ctrl runs
  const CCamera left = hold(37, 0);
  // Without a modifier the side arrows turn on the spot: the target swings round while the eye
  // stays.
  EXPECT_TRUE(left.Eye.IsEqual(CPoint3d(0, 0, kEye), 1e-12));
  EXPECT_LT(left.Target.x, -1.0);  // turned to the left
  const CCamera rising = hold(38, 16);  // Shift moves up
  EXPECT_NEAR(rising.Eye.z - kEye, diagonal * (0.0625 + 0.05) / 4 * 0.4, 1e-9);
  EXPECT_NEAR(rising.Eye.y, 0.0, 1e-9);

  // A wall just ahead stops the walk; Alt held over the keys goes through.
  Quad({-1000, 20, 0}, {1000, 20, 0}, {1000, 20, 300}, {-1000, 20, 300});
  // Free steps here would be about 17.8 and then 14.2, so without the wall at y = 20 the eye would
  // be past it on the second tick.
  Look(CPoint3d(0, 0, kEye), CPoint3d(0, 100, kEye));
  Tool().OnKeyDown(38, 1, 0, &view);
  Frames(40);
  Tool().OnKeyUp(38, 1, 0, &view);
  EXPECT_LT(Camera().Eye.y, 20.0);
  // Key 18 is Alt. It goes on from where the wall stopped the eye, as the camera is not reset in
  // between.
  Tool().OnKeyDown(18, 1, 0, &view);
  Tool().OnKeyDown(38, 1, 0, &view);
  Frames(40);
  Tool().OnKeyUp(38, 1, 0, &view);
  Tool().OnKeyUp(18, 1, 0, &view);
  EXPECT_GT(Camera().Eye.y, 20.0);
  // The release of key 18 must clear the flag, or later walks would go on passing through walls.
  EXPECT_EQ(Tool().GetMouseFlags() & CCameraTool::kAlt, 0);
}

// While the button is held the drag decides, and a drag of zero length gives zero speed. Arrows
// pressed during it add nothing, unlike after the button is released, when they walk from the
// press point.
TEST_F(CameraWalkToolTest, WithTheMouseAtThePressPointNothingMoves) {
  const CCamera before = Camera();
  Press(0);
  Frames(3);
  EXPECT_TRUE(Camera().Eye.IsEqual(before.Eye, 1e-12));
  // Arrows held too: the forward step and the turn need the mouse moved.
  Tool().OnKeyDown(38, 1, 0, &view);
  Tool().OnKeyDown(39, 1, 0, &view);
  Frames(3);
  EXPECT_TRUE(Camera().Eye.IsEqual(before.Eye, 1e-12));
  EXPECT_TRUE(Camera().Target.IsEqual(before.Target, 1e-12));
}

TEST_F(CameraWalkToolTest, WallsStopTheWalkShortOfThemUnlessAltIsHeld) {
  // A wall across the walk at y = 200.
  Quad({-1000, 200, 0}, {1000, 200, 0}, {1000, 200, 300}, {-1000, 200, 300});
  // A drag of 100 / 300 gives a speed of about 0.407, or some 14.5 a tick, so 200 ticks would
  // carry the eye far beyond the wall if nothing stopped it.
  Press(100);
  Frames(200);
  // The eye halts a little more than the near plane's distance from the wall, so the near plane
  // does not cut through the face.
  const double e = 1.1 * Definition().GetNearPlane();
  EXPECT_NEAR(Camera().Eye.y, 200 - e, 1e-6);
  EXPECT_EQ(Camera().Eye.z, kEye);
  EXPECT_EQ(Tool().GetRequestedCursorId(), CCameraWalkTool::kBlockedCursor);
  Tool().OnLButtonUp(0, {200, 50}, &view);

  // This press starts from the halted position, with Alt coming in the mouse flags and not as a
  // key.
  Press(100, CCameraTool::kLeft | CCameraTool::kAlt);
  Frames(20);
  EXPECT_GT(Camera().Eye.y, 200.0);
}

// Each case walks over its own small model, since the fixture's floor at z = 0 would run on under
// the blocks and platforms. The height is checked after every tick, not just at the end.
TEST_F(CameraWalkToolTest, LowStepsAreClimbedHighOnesBlockAndLedgesAreLeftAStepAtATime) {
  struct Case {
    const char* name;
    double height;  // of the block ahead; negative: standing on a platform
    bool blocks;
  };
  // Against the limit of 0.333 of the eye height, 19.98, a step of 18 is climbed and one of 24
  // blocks. The ledge drops 54, which takes at least three ticks at that limit.
  const Case cases[] = {{"0.3 step", 0.3 * kEye, false}, {"0.4 step", 0.4 * kEye, true}, {"ledge", -0.9 * kEye, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVellomarModel own(true);
    ActiveModelScope ownScope(&own);
    // The view is given back to the fixture's model at the end of each round, before this one is
    // destroyed.
    view.SetModel(&own);
    auto quad = [&](CPoint3d a, CPoint3d b, CPoint3d cc, CPoint3d d) {
      CVertex* v[4] = {new CVertex(a), new CVertex(b), new CVertex(cc), new CVertex(d)};
      CEdge* ring[4];
      for (int i = 0; i < 4; ++i) own.GetRootComponent()->AddEntity(ring[i] = new CEdge(v[i], v[(i + 1) % 4]));
      own.GetRootComponent()->AddEntity(new CFace(4, ring, CPlane3d(a, b, cc)));
    };
    double startZ = kEye, endZ = kEye;
    if (c.height > 0) {
      quad({-1000, -1000, 0}, {1000, -1000, 0}, {1000, 100, 0}, {-1000, 100, 0});
      quad({-1000, 100, 0}, {1000, 100, 0}, {1000, 100, c.height}, {-1000, 100, c.height});
      quad({-1000, 100, c.height}, {1000, 100, c.height}, {1000, 1000, c.height}, {-1000, 1000, c.height});
      endZ = kEye + c.height;
    } else {
      // The platform ends at y = 100, where the lower floor begins. The eye starts at 54 + 60 =
      // 114 and has to come down to 60.
      const double top = -c.height;
      quad({-1000, -1000, top}, {1000, -1000, top}, {1000, 100, top}, {-1000, 100, top});
      quad({-1000, 100, 0}, {1000, 100, 0}, {1000, 1000, 0}, {-1000, 1000, 0});
      startZ = kEye + top;
    }
    Look(CPoint3d(0, 0, startZ), CPoint3d(0, 100, startZ));
    CCameraWalkTool walk;
    walk.SetView(&view);
    walk.Activate();
    // Measured from the face under the eye and not from z = 0: on the platform that is 114 - 54 =
    // 60.
    EXPECT_NEAR(walk.GetEyeHeight(), kEye, 1e-9);
    walk.OnLButtonDown(CCameraTool::kLeft, {200, 150}, &view);
    walk.OnMouseMove(CCameraTool::kLeft, {200, 100}, &view);
    double z = Camera().Eye.z;
    // A drag of 50 / 300 moves about 6.2 a tick, so 100 ticks cover some 620, past the edge at y =
    // 100 but short of the end of the ground at y = 1000.
    for (int i = 0; i < 100; ++i) {
      clock.Advance(std::chrono::milliseconds(50));
      view.StepAnimation();
      // Compares with the height after the tick before, so a climb or drop made in one jump fails
      // here even if the final height is right.
      EXPECT_LE(std::fabs(Camera().Eye.z - z), kStep + 1e-9);
      z = Camera().Eye.z;
    }
    if (c.blocks) {
      EXPECT_NEAR(Camera().Eye.y, 100 - 1.1 * Definition().GetNearPlane(), 1e-6);
      EXPECT_EQ(Camera().Eye.z, kEye);
    } else {
      EXPECT_GT(Camera().Eye.y, 150.0);
      EXPECT_NEAR(Camera().Eye.z, endZ, 1e-9);
    }
    walk.OnLButtonUp(0, {200, 100}, &view);
    walk.Deactivate();
    view.SetModel(&model);
  }
}

// At 50 degrees below the horizon the eye must move along the full view direction, about (0,
// 0.643, -0.766), and so sink towards the floor instead of keeping its 60.
TEST_F(CameraWalkToolTest, LookingSteeplyDownWalksAlongTheViewWithoutGroundFollowing) {
  const double down = 50.0 * 3.14159265358979323846 / 180.0;
  Look(CPoint3d(0, 0, kEye), CPoint3d(0, 100 * std::cos(down), kEye - 100 * std::sin(down)));
  const CUnitVector3d direction = Camera().GetDirection();
  Press(30);
  Frames(3);
  const CVector3d moved = Camera().Eye - CPoint3d(0, 0, kEye);
  const double length = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z);
  // Stops the test when the eye has hardly moved, as the divisions by the length below would then
  // mean nothing.
  ASSERT_GT(length, 1.0);
  EXPECT_NEAR(moved.x / length, direction.x, 1e-9);
  EXPECT_NEAR(moved.y / length, direction.y, 1e-9);
  EXPECT_NEAR(moved.z / length, direction.z, 1e-9);
}

// The camera kind is checked on a mouse press only: the press shows the tip and starts neither a
// drag nor a walk, while a key makes the tool the view's animation as usual.
TEST_F(CameraWalkToolTest, AnOrthographicPressShowsTheTipButArrowKeysStillWalk) {
  Look(CPoint3d(0, 0, kEye), CPoint3d(0, 100, kEye), false);
  Tool().OnMouseMove(0, {120, 80}, &view);
  Tool().OnLButtonDown(CCameraTool::kLeft, {120, 80}, &view);
  ASSERT_EQ(view.tips.size(), 1u);
  EXPECT_EQ(view.tips[0], mirova::utils::mirova_ustring("The walk tool is only active\nin a perspective view."));
  EXPECT_EQ(view.tipPoint.x, 120);
  EXPECT_FALSE(Tool().IsWalking());
  EXPECT_FALSE(Tool().IsDragging());
  Tool().OnKeyDown(38, 1, 0, &view);
  EXPECT_EQ(view.GetAnimation(), &Tool());
  Tool().OnKeyUp(38, 1, 0, &view);
  EXPECT_EQ(view.GetAnimation(), nullptr);
}

TEST_F(CameraWalkToolTest, DeactivationSuspensionAndShiftKeys) {
  Tool().OnKeyDown(16, 1, 0, &view);
  EXPECT_EQ(Tool().GetMouseFlags() & CCameraTool::kShift, CCameraTool::kShift);
  Tool().OnKeyUp(16, 1, 0, &view);
  EXPECT_EQ(Tool().GetMouseFlags() & CCameraTool::kShift, 0);
  // The arrow is still down, so a walk is running when the tool is suspended and there is an
  // animation to take away.
  Tool().OnKeyDown(37, 1, 0, &view);
  Tool().Suspend();
  EXPECT_EQ(view.GetAnimation(), nullptr);
  EXPECT_FALSE(Tool().IsRegistered());
  Tool().Resume();
  Press(20);
  Tool().Deactivate();
  EXPECT_FALSE(Tool().IsWalking());
  EXPECT_EQ(view.GetAnimation(), nullptr);
}

// With Shift the upward drag lifts the eye instead of moving it forward. The eye height follows,
// so the tool does not pull the eye back to the old 60.
TEST_F(CameraWalkToolTest, ShiftMovesAlongTheRightAndUpAxesAndMeasuresTheEyeHeightAgain) {
  Press(30, CCameraTool::kLeft | CCameraTool::kShift);
  Frames(1);
  const double diagonal = model.GetRootComponent()->GetFreshBounds().GetDiagonal();
  // The same length as a first forward step, about 4.51, which puts the eye at about 64.51.
  const double rise = diagonal * 0.0625 / 4 * (2 * 0.001 + 0.1);
  EXPECT_NEAR(Camera().Eye.z, kEye + rise, 1e-9);
  EXPECT_NEAR(Camera().Eye.y, 0.0, 1e-9);
  EXPECT_NEAR(Tool().GetEyeHeight(), kEye + rise, 1e-9);
}

// No frame is stepped, so the camera is still where it was at the press and the cross can be
// checked against the press pixel.
TEST_F(CameraWalkToolTest, ThePressPointCrossReachesEightScaledPixelsEachWay) {
  Press(30);
  Tool().Draw(&view);
  ASSERT_EQ(view.lines.size(), 2u);
  EXPECT_TRUE(Tool().IsCrossDrawn());
  const CUnitVector3d direction = Camera().GetDirection();
  for (const WalkView::Line& line : view.lines) {
    // Both lines are centred on the press point, so the midpoint of each is where the press
    // pixel's ray meets the cross.
    const CPoint3d mid((line.start.x + line.end.x) / 2, (line.start.y + line.end.y) / 2, (line.start.z + line.end.z) / 2);
    // Just beyond the near plane, on the press pixel's ray.
    const CVector3d fromEye = mid - Camera().Eye;
    EXPECT_NEAR(fromEye.x * direction.x + fromEye.y * direction.y + fromEye.z * direction.z,
                Definition().GetNearPlane() + 0.001, 1e-9);
    CPoint3d screen;
    ASSERT_TRUE(Definition().WorldToScreen(mid, screen));
    EXPECT_NEAR(screen.x, 200, 1e-6);
    // The length is measured in model units at the cross's own depth, which keeps it at 16 scaled
    // pixels on screen.
    EXPECT_NEAR(line.start.Distance(line.end), 2 * view.ScaledPixelsToModel(8, mid), 1e-9);
  }
  const CVector3d a = view.lines[0].end - view.lines[0].start;
  const CVector3d b = view.lines[1].end - view.lines[1].start;
  // The lines are at right angles, and the first is the horizontal one.
  EXPECT_NEAR(a.x * b.x + a.y * b.y + a.z * b.z, 0.0, 1e-9);
  EXPECT_NEAR(a.z, 0.0, 1e-9);
  Tool().OnLButtonUp(0, {200, 120}, &view);
  Tool().Deactivate();
  EXPECT_FALSE(Tool().IsCrossDrawn());
}

// --- eye height -----------------------------------------------------------------------

TEST_F(CameraWalkToolTest, TheEyeHeightIsShownOnChangesBeyondTheToleranceOrWhenForced) {
  CCameraPanTool look;
  look.SetView(&view);
  look.Activate();
  EXPECT_TRUE(bar.valueEnabled);
  EXPECT_EQ(bar.Pane(StatusBar::kValueLabelPane), mirova::utils::mirova_ustring("Eye Height"));
  const mirova::utils::mirova_ustring shown = bar.Pane(StatusBar::kValuePane);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(look.GetShownEyeHeight(), kEye);
  // A marker the tool would never write: while it is still there, the box has not been rewritten.
  bar.panes[StatusBar::kValuePane] = u"-";
  Look(CPoint3d(0, 0, kEye + 1e-9), CPoint3d(0, 100, kEye));
  look.OnCameraChanged(&view);
  EXPECT_EQ(bar.Pane(StatusBar::kValuePane), mirova::utils::mirova_ustring(u"-"));
  Look(CPoint3d(0, 0, kEye + 10), CPoint3d(0, 100, kEye));
  look.OnCameraChanged(&view);
  EXPECT_NE(bar.Pane(StatusBar::kValuePane), mirova::utils::mirova_ustring(u"-"));
  look.Deactivate();
  EXPECT_FALSE(bar.valueEnabled);
}

// The text is read in the model's length format and unit, and the eye then moves to that height in
// an animation of its own.
TEST_F(CameraWalkToolTest, ATypedEyeHeightAnimatesTheEyeThereInTheModelsUnits) {
  struct Case {
    const char* text;
    int32_t format, unit;
    double inches;
  };
  // Model lengths are in inches: 5'6" is 5 * 12 + 6 = 66, and 1.7 m is 1700 / 25.4, about 66.93.
  const Case cases[] = {{"5'6\"", 1, 0, 66.0}, {"1.7m", 0, 4, 1700.0 / 25.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    model.GetUnitsOptions()->SetLengthFormat(c.format);
    model.GetUnitsOptions()->SetLengthUnit(c.unit);
    Look(CPoint3d(0, 0, kEye), CPoint3d(0, 100, kEye + 10));
    const CUnitVector3d direction = Camera().GetDirection();
    CCameraPanTool look;
    look.SetView(&view);
    look.Activate();
    look.OnTypedValue(mirova::utils::mirova_ustring(c.text));
    EXPECT_EQ(look.GetPreviousEyeHeight(), kEye);
    ASSERT_NE(view.GetAnimation(), nullptr);
    // Stepped once at once: on its way.
    EXPECT_GT(Camera().Eye.z, kEye);
    // The bound of 100 keeps an animation that does not end from hanging the test; the check after
    // the loop then reports it.
    for (int i = 0; i < 100 && view.GetAnimation() != nullptr; ++i) view.StepAnimation();
    EXPECT_EQ(view.GetAnimation(), nullptr);
    EXPECT_NEAR(Camera().Eye.z, c.inches, 1e-9);
    // The view direction must not tilt, so the target has to rise with the eye; with a fixed
    // target the view would turn downwards.
    const CUnitVector3d after = Camera().GetDirection();
    EXPECT_NEAR(after.x, direction.x, 1e-9);
    EXPECT_NEAR(after.y, direction.y, 1e-9);
    EXPECT_NEAR(after.z, direction.z, 1e-9);
    look.Deactivate();
  }
  CCameraPanTool look;
  look.SetView(&view);
  look.Activate();
  const CCamera before = Camera();
  // Text that is not a length starts no animation and leaves the eye exactly where it was, hence
  // the tolerance of zero.
  look.OnTypedValue(u"abc");
  EXPECT_EQ(view.GetAnimation(), nullptr);
  EXPECT_TRUE(Camera().Eye.IsEqual(before.Eye, 0.0));
  look.Deactivate();
}

TEST_F(CameraWalkToolTest, ATypedWalkEyeHeightIsOverTheGround) {
  // A second floor 20 above the first. The eye at 80 stands on this one, so a typed 30 must give
  // 20 + 30 = 50 and not 30.
  Quad({-1000, -1000, 20}, {1000, -1000, 20}, {1000, 1000, 20}, {-1000, 1000, 20});
  Look(CPoint3d(0, 0, 80), CPoint3d(0, 100, 80));
  Tool().OnTypedValue(u"30");
  for (int i = 0; i < 100 && view.GetAnimation() != nullptr; ++i) view.StepAnimation();
  EXPECT_NEAR(Camera().Eye.z, 50.0, 1e-9);
  EXPECT_EQ(Tool().GetEyeHeight(), 30.0);
  // Typed while walking: the eye's animation takes the view's slot, and
  // the next arrow key walks again.
  Tool().OnKeyDown(38, 1, 0, &view);
  Tool().OnTypedValue(u"40");
  EXPECT_NE(view.GetAnimation(), &Tool());
  Tool().OnKeyDown(37, 1, 0, &view);
  EXPECT_EQ(view.GetAnimation(), &Tool());
}

}  // namespace
