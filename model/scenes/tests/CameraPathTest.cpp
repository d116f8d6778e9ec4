/*
 * Checks how a camera travels from one view to another: which curve CreatePathTo picks, where the
 * eye, direction and up vector stand along it, and how CCameraTransition turns it into timed
 * frames. Paths are sampled with a parameter running from 0 at the start camera to 1 at the end
 * camera, and the samples are compared with positions worked out by hand. ModelWithBox supplies an
 * active model where the helix centre depends on one. The transition tests feed made-up frame
 * times through FakeView, call NextFrame until it returns false, then examine the cameras and
 * redraw delays the view recorded.
 */
#include "model/scenes/camera_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <typeinfo>

#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/tests/TestView.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera_transition.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

constexpr double kCameraPathDeg = std::numbers::pi / 180.0;

CCamera Look(const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up = {0, 0, 1}) {
  return CCamera(eye, target, up);
}
double Dot(const CUnitVector3d& a, const CUnitVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Dist(const CPoint3d& a, const CPoint3d& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }
void CameraPathExpectPoint(const CPoint3d& p, const CPoint3d& q, double tol = 1e-9) {
  EXPECT_NEAR(p.x, q.x, tol);
  EXPECT_NEAR(p.y, q.y, tol);
  EXPECT_NEAR(p.z, q.z, tol);
}
void ExpectUnit(const CUnitVector3d& u, const CUnitVector3d& v, double tol = 1e-9) {
  EXPECT_NEAR(u.x, v.x, tol);
  EXPECT_NEAR(u.y, v.y, tol);
  EXPECT_NEAR(u.z, v.z, tol);
}
// Compares the exact dynamic type, so a class derived from CCameraPathHelical would count as not
// helical, and so does CCameraPathCubic.
bool IsHelical(const CCameraPath& path) { return typeid(path) == typeid(CCameraPathHelical); }

struct PathCase {
  const char* name;
  CCamera start;
  CCamera end;
  // The choice CreatePathTo is expected to make: true for CCameraPathHelical, false for any other
  // path type.
  bool helical;
};

std::vector<PathCase> PathCases() {
  return {
      {"same eye, turning", Look({0, -10, 0}, {0, 0, 0}), Look({0, -10, 0}, {10, -10, 0}), false},
      {"straight ahead", Look({0, -10, 0}, {0, 0, 0}), Look({0, -5, 0}, {1, 5, 0}), false},
      {"looking back at the start eye", Look({0, -10, 0}, {0, 0, 0}), Look({2, 10, 0}, {0, -10, 0}), true},
      {"backing away, end looks ahead", Look({0, 0, 0}, {0, -1, 0}), Look({0, 10, 0}, {2, 20, 0}), false},
      {"opposite directions on one line", Look({0, -10, 0}, {0, 0, 0}), Look({0, 10, 0}, {0, 0, 0}), true},
      {"side by side, facing each other", Look({0, -10, 0}, {5, -10, 0}), Look({0, 10, 0}, {-5, 10, 0}), true},
      {"upside down to each other", Look({0, -10, 0}, {0, 0, 0}), Look({10, 0, 0}, {0, 0, 0}, {0, 0, -1}), true},
  };
}

TEST(CameraPath, ChoiceAndExactEnds) {
  for (const PathCase& c : PathCases()) {
    SCOPED_TRACE(c.name);
    // CreatePathTo returns a raw pointer that the caller must delete.
    std::unique_ptr<CCameraPath> path(c.start.CreatePathTo(c.end));
    EXPECT_EQ(IsHelical(*path), c.helical);
    CCamera at0;
    CCamera at1;
    path->GetCamera(0.0, at0);
    path->GetCamera(1.0, at1);
    CameraPathExpectPoint(at0.Eye, c.start.Eye);
    // Directions are compared rather than targets, so a path may place the target at another
    // distance along the same line of sight.
    ExpectUnit(at0.GetDirection(), c.start.GetDirection());
    ExpectUnit(at0.Up, c.start.Up);
    CameraPathExpectPoint(at1.Eye, c.end.Eye);
    ExpectUnit(at1.GetDirection(), c.end.GetDirection());
    ExpectUnit(at1.Up, c.end.Up);
  }
}

TEST(CameraPath, SameEyeKeepsTheEyeAndTurnsTheDirection) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({0, -10, 0}, {10, -10, 0});
  std::unique_ptr<CCameraPath> path(a.CreatePathTo(b));
  CameraPathExpectPoint(path->GetEye(0.5), {0, -10, 0});
  // Half of the quarter turn from +y to +x. The constructor scales (1, 1, 0) to unit length,
  // giving about (0.707, 0.707, 0).
  ExpectUnit(path->GetDirection(0.5), CUnitVector3d(1, 1, 0));
}

// Builds CCameraPath directly, bypassing the choice in CreatePathTo, to look at its two separate
// rotations: one for the view direction and one for the up vector.
TEST(CameraPath, EqualDirectionsDoNotTurnAndOppositeOnesTurnAboutTheStartUp) {
  const CCameraPath same(Look({0, 0, 0}, {0, 1, 0}), Look({5, 0, 0}, {5, 1, 0}));
  EXPECT_FALSE(same.TurnsDirection);
  EXPECT_FALSE(same.TurnsUp);
  // The directions +y and -y have a zero cross product, which gives no axis to turn about. The
  // start up vector (0, 0, 1) serves instead, and half of the 180 degree turn takes +y to -x.
  const CCameraPath opposite(Look({0, 0, 0}, {0, 1, 0}), Look({5, 0, 0}, {5, -1, 0}));
  EXPECT_TRUE(opposite.TurnsDirection);
  ExpectUnit(opposite.DirectionAxis, {0, 0, 1});
  EXPECT_DOUBLE_EQ(opposite.DirectionAngle, std::numbers::pi);
  ExpectUnit(opposite.GetDirection(0.5), {-1, 0, 0});
  // Opposite ups roll about the start direction rather than flip at the end.
  const CCameraPath rolled(Look({0, 0, 0}, {0, 1, 0}), Look({5, 0, 0}, {5, 1, 0}, {0, 0, -1}));
  EXPECT_TRUE(rolled.TurnsUp);
  // A quarter turn about the start direction +y carries the up vector from +z to +x.
  ExpectUnit(rolled.GetUp(0.5), {1, 0, 0});
  ExpectUnit(rolled.GetUp(1.0), {0, 0, -1});
}

TEST(CameraPath, InterpolatesFieldOfViewThroughTheHalfAngleTangents) {
  CCamera a = Look({0, -10, 0}, {0, 0, 0});
  CCamera b = Look({1, -10, 0}, {1, 0, 0});
  a.FOV = 30.0;
  b.FOV = 60.0;
  a.Near = 1.0;
  b.Near = 3.0;
  a.AspectRatio = 1.0;
  b.AspectRatio = 2.0;
  b.Is2D = true;
  b.Scale2D = 3.0;
  a.FOVIsHeight = false;
  const CCameraPath path(a, b);
  CCamera mid;
  path.GetCamera(0.5, mid);
  // The tangents of the half angles are averaged, not the angles. For 30 and 60 degrees that is
  // (0.268 + 0.577) / 2 = 0.423, so the middle is about 45.8 degrees and not 45.
  EXPECT_NEAR(mid.FOV, 2.0 * std::atan((std::tan(15 * kCameraPathDeg) + std::tan(30 * kCameraPathDeg)) / 2.0) / kCameraPathDeg, 1e-9);
  EXPECT_DOUBLE_EQ(mid.Near, 2.0);
  EXPECT_DOUBLE_EQ(mid.AspectRatio, 1.5);
  // One 2D end is enough to make the middle camera 2D. The start camera is not 2D, yet its default
  // scale of 1 still enters the mean: (1 + 3) / 2 = 2.
  EXPECT_TRUE(mid.Is2D);
  EXPECT_DOUBLE_EQ(mid.Scale2D, 2.0);
  // The start measures its field across and the end measures it by height; half way the start's
  // choice still holds.
  EXPECT_FALSE(mid.FOVIsHeight);

  // A parallel end camera keeps its own angle; a missing aspect on either side.
  b.Perspective = false;
  b.AspectRatio = 0.0;
  CCamera parallel;
  CCameraPath(a, b).GetCamera(0.5, parallel);
  EXPECT_DOUBLE_EQ(parallel.FOV, 60.0);
  EXPECT_FALSE(parallel.Perspective);
  // An aspect of 0 means none is set, so it must not be averaged with a real one. When either side
  // is 0 the end camera's value is taken: 0 here, and 2 below where the start has none.
  EXPECT_EQ(parallel.AspectRatio, 0.0);
  a.AspectRatio = 0.0;
  b.AspectRatio = 2.0;
  CCameraPath(a, b).GetCamera(0.5, parallel);
  EXPECT_EQ(parallel.AspectRatio, 2.0);
}

// Opposite views on one line swing around the midpoint, looking at it all the way.
TEST(CameraPathHelical, OppositeViewsCircleTheMidpointFacingIt) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({0, 10, 0}, {0, 0, 0});
  const CCameraPathHelical path(a, b);
  ASSERT_TRUE(path.HasHelix);
  EXPECT_FALSE(path.DirectionFollowsHelix);
  EXPECT_EQ(path.TwistAngle, 0.0);
  CameraPathExpectPoint(path.Center, {0, 0, 0});
  // Steps of 0.125 are exact in binary, so the loop reaches 1.0 itself and both ends are tested.
  for (double x = 0.0; x <= 1.0; x += 0.125) {
    SCOPED_TRACE(x);
    // With the start eye at y = -10, the sweep angle is acos(-y / 10): 0 at the start, 90 degrees
    // at y = 0 and 180 at y = 10. The clamp keeps a rounding error just past 1 from turning acos
    // into NaN.
    const CPoint3d eye = path.GetEye(x);
    EXPECT_NEAR(Dist(eye, {0, 0, 0}), 10.0, 1e-9);
    EXPECT_NEAR(eye.z, 0.0, 1e-9);
    // The angle swept from the start eye grows evenly.
    EXPECT_NEAR(std::acos(std::clamp(-eye.y / 10.0, -1.0, 1.0)), x * std::numbers::pi, 1e-9);
    ExpectUnit(path.GetDirection(x), CUnitVector3d(eye, {0, 0, 0}));
  }
}

// An active model whose root holds one edge across the box from low to high.
struct ModelWithBox {
  ModelWithBox(const CPoint3d& low, const CPoint3d& high) {
    CVertex* from = edge.Vertex(low.x, low.y, low.z);
    model.GetRootComponent()->AddEntity(edge.Edge(from, edge.Vertex(high.x, high.y, high.z)));
  }
  // A destructor's body runs before its members are destroyed, so Detach acts while the model, the
  // scope and the edge still exist.
  ~ModelWithBox() { model.GetRootComponent()->Detach(true); }
  // Must be declared before scope, which takes its address. Members are destroyed in reverse
  // order, so the scope ends while the model is still there.
  CVellomarModel model{false};
  ActiveModelScope scope{&model};
  topologytest::Topology edge;
};

// With the model in front of both cameras, opposite views swing round the
// midpoint of the model centre's projections on the two view lines.
TEST(CameraPathHelical, OppositeViewsCircleTheModelCentre) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({4, 20, 0}, {4, 0, 0});
  // Without an active model the centre is the midpoint of the eyes: (0, -10, 0) and (4, 20, 0)
  // give (2, 5, 0). This check has to come before m is built, because m makes its model active
  // until the test ends.
  CameraPathExpectPoint(CCameraPathHelical(a, b).Center, {2, 5, 0});
  ModelWithBox m({0.5, 0.5, 2}, {1.5, 1.5, 4});
  const CCameraPathHelical path(a, b);
  // The box centre (1, 1, 3) projects to (0, 1, 0) on the start view line and to (4, 1, 0) on the
  // end one, and their midpoint is (2, 1, 0).
  CameraPathExpectPoint(path.Center, {2, 1, 0});
  EXPECT_EQ(path.TwistAngle, 0.0);
  // This centre is about 11.2 from the start eye and 19.1 from the end eye, so the radius has to
  // change on the way for the path to finish on b.
  CameraPathExpectPoint(path.GetEye(1.0), b.Eye);
}

// A model that fits both views pulls the helix centre onto the start view
// line, level with the model centre.
TEST(CameraPathHelical, CrossingViewsSwingRoundAModelThatFits) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({10, 0, 0}, {0, 0, 0});
  ModelWithBox m({0.4, 0.4, -0.1}, {0.6, 0.6, 0.1});
  CCameraPathHelical path(a, b);
  // The view lines cross at the origin and the box centre is (0.5, 0.5, 0). Projecting that centre
  // on the start view line, the y axis, gives (0, 0.5, 0).
  CameraPathExpectPoint(path.Center, {0, 0.5, 0});
  // Too big to fit: back to the crossing of the view lines.
  ModelWithBox big({0.4, 0.4, -20}, {0.6, 0.6, 20});
  // The box is now 40 tall, while a 30 degree field shows only about 5.4 at a distance of 10.
  CameraPathExpectPoint(CCameraPathHelical(a, b).Center, {0, 0, 0});
}

// The eye keeps the radius, angle and height of the path's own frame, seen
// from the outside by projecting on that frame.
TEST(CameraPathHelical, CrossingViewsFollowTheHelix) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({10, 0, 4}, {0, 0, 4});
  std::unique_ptr<CCameraPath> chosen(a.CreatePathTo(b));
  ASSERT_TRUE(IsHelical(*chosen));
  // The cast relies on the assertion above, which leaves the test if the path has another type.
  const auto& path = static_cast<const CCameraPathHelical&>(*chosen);
  EXPECT_TRUE(path.DirectionFollowsHelix);
  ExpectUnit(path.AxisZ, {0, 0, 1});
  for (double x = 0.0; x <= 1.0; x += 0.125) {
    SCOPED_TRACE(x);
    const CPoint3d eye = path.GetEye(x);
    // The lines of sight cross above the origin: radius 10, a quarter turn
    // from -y to +x, the height rising evenly to 4.
    EXPECT_NEAR(std::hypot(eye.x, eye.y), 10.0, 1e-9);
    EXPECT_NEAR(eye.z, 4.0 * x, 1e-9);
    // The angle runs from -90 degrees to 0 and so stays clear of the jump of atan2 at 180 degrees;
    // the values can be compared without unwrapping.
    EXPECT_NEAR(std::atan2(eye.y, eye.x), -std::numbers::pi / 2 + x * std::numbers::pi / 2, 1e-9);
    // Still looking at the axis.
    const CUnitVector3d d = path.GetDirection(x);
    EXPECT_NEAR(d.z, 0.0, 1e-9);
    // The line of sight points at the axis at the eye's own height, so the view stays level while
    // the camera climbs.
    ExpectUnit(d, CUnitVector3d(eye, {0, 0, eye.z}));
  }
}

TEST(CameraPathCubic, EndsTangentToTheViews) {
  const CCamera a = Look({0, 0, 0}, {0, 1, 0});
  const CCamera b = Look({10, 10, 0}, {11, 10, 0});
  const CCameraPathCubic path(a, b);
  EXPECT_FALSE(path.Reversed);
  CameraPathExpectPoint(path.GetEye(0.0), a.Eye);
  CameraPathExpectPoint(path.GetEye(1.0), b.Eye);
  ExpectUnit(path.GetDirection(0.0), {0, 1, 0});
  ExpectUnit(path.GetDirection(1.0), {1, 0, 0});
  // Symmetric controls: the middle lies on the diagonal.
  const CPoint3d mid = path.GetEye(0.5);
  // Reflecting in the line x + y = 10 swaps the two ends and their tangents. The middle falls on
  // that line if the control points lie equally far from their ends.
  EXPECT_NEAR(mid.x, 10.0 - mid.y, 1e-9);

  // Backing away: the curve runs backward but the camera still looks ahead.
  const CCameraPathCubic back(Look({0, 0, 0}, {0, 1, 0}), Look({0, -10, 0}, {0, -9, 0}));
  // The end eye lies behind the start, so the curve's tangent is -y while both cameras look along
  // +y. Reversed flips the tangent to recover the view direction.
  EXPECT_TRUE(back.Reversed);
  ExpectUnit(back.GetDirection(0.5), {0, 1, 0});
  CameraPathExpectPoint(back.GetEye(0.5), {0, -5, 0});
}

// Copying into the base class keeps the two end cameras but not the helix. The middle is therefore
// the plain midpoint of the eyes, (5, -5, 2), where the helix would pass at radius 10, near (7.07,
// -7.07, 2).
TEST(CameraPath, CopyOfAnyPathIsStraight) {
  const CCameraPathHelical helix(Look({0, -10, 0}, {0, 0, 0}), Look({10, 0, 4}, {0, 0, 4}));
  const CCameraPath copy(helix);
  CameraPathExpectPoint(copy.GetEye(0.5), {5, -5, 2});
  CCamera end;
  copy.GetCamera(1.0, end);
  ExpectUnit(end.GetDirection(), helix.EndCamera.GetDirection());
}

// Random camera pairs: every camera on the way is usable and the eye moves
// without jumps.
TEST(CameraPath, RandomPairsGiveValidContinuousCameras) {
  // The fixed seed repeats the same pairs on each run with one standard library, so the traced
  // pair number is enough to find a failing case again.
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  const auto point = [&] { return CPoint3d(coordinate(random), coordinate(random), coordinate(random)); };
  constexpr int kSteps = 200;
  for (int pair = 0; pair < 300; ++pair) {
    SCOPED_TRACE(pair);
    const CPoint3d eyeA = point();
    const CPoint3d eyeB = point();
    const CUnitVector3d dA(eyeA, point());
    const CUnitVector3d dB(eyeB, point());
    // A cross product with the view direction is perpendicular to it, so the random up vectors
    // start out usable and the constructor has nothing to straighten.
    CCamera start(eyeA, dA, CUnitVector3d(dA.Cross(CUnitVector3d(point() - CPoint3d()))));
    CCamera end(eyeB, dB, CUnitVector3d(dB.Cross(CUnitVector3d(point() - CPoint3d()))));
    // Start fields range from 20 to 69 degrees, while the end keeps the default 30.
    start.FOV = 20.0 + pair % 50;
    std::unique_ptr<CCameraPath> path(start.CreatePathTo(end));
    std::vector<double> steps;
    CPoint3d previous = path->GetEye(0.0);
    for (int i = 0; i <= kSteps; ++i) {
      const double x = static_cast<double>(i) / kSteps;
      CCamera camera;
      path->GetCamera(x, camera);
      ASSERT_TRUE(camera.Eye.IsValid() && camera.Target.IsValid());
      ASSERT_TRUE(std::isfinite(camera.FOV) && camera.FOV > 0.0 && camera.FOV < 180.0);
      ASSERT_NEAR(Dot(camera.Up, camera.Up), 1.0, 1e-9);
      CTransform view;
      // GetViewTransform returns the eye to target distance, or -1 when the up vector is parallel
      // to the view.
      ASSERT_GE(camera.GetViewTransform(view, true), 0.0) << "up parallel to the view at x = " << x;
      steps.push_back(Dist(previous, camera.Eye));
      previous = camera.Eye;
    }
    double total = 0.0;
    for (double s : steps) total += s;
    // No step may exceed twenty times the average one, which leaves room for uneven speed but
    // catches a jump. The small constant covers paths whose eye hardly moves.
    for (double s : steps) ASSERT_LE(s, 20.0 * total / kSteps + 1e-9);
  }
}

// Scripted frame times; records what the transition asks of the view.
class FakeView : public testentities::TestView {
 public:
  FakeView(double average, double last) : average_(average), last_(last) {}
  void SetCamera(const CCamera& camera, double animationTime) override {
    cameras.push_back(camera);
    // The transition sends each intermediate camera itself, so it must not ask the view to animate
    // as well.
    EXPECT_EQ(animationTime, 0.0);
  }
  double GetAverageFrameTime() override { return average_; }
  double GetLastFrameTime() override { return last_; }
  void ScheduleRedraw(double seconds) override { delays.push_back(seconds); }
  std::vector<CCamera> cameras;
  std::vector<double> delays;

 private:
  double average_;
  double last_;
};

// Counts the calls for which NextFrame returns true. An animation that never ends is stopped at
// 1001, which fails the caller's comparison instead of hanging the test.
int RunToEnd(IAnimation& animation, IDesignView& view) {
  int frames = 0;
  while (animation.NextFrame(&view)) {
    if (++frames > 1000) break;
  }
  return frames;
}

TEST(CameraTransition, FrameCountFollowsTheViewSpeed) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({10, 0, 4}, {0, 0, 4});
  struct Case {
    double duration, average;
    int frames;
  };
  // The counts follow duration divided by average frame time, with at most 16 frames a second and
  // at least one frame: 1 / 0.05 would be 20 but is held to 16, 1 / 0.5 is 2, 2 / 0.1 is 20, and
  // 0.01 seconds still gets one. An average of 0 also gives 16 a second.
  for (const Case& c : {Case{1.0, 0.05, 16}, Case{1.0, 0.5, 2}, Case{1.0, 0.0, 16}, Case{0.01, 0.05, 1},
                        Case{2.0, 0.1, 20}}) {
    SCOPED_TRACE(c.average);
    CCameraTransition transition(a, b, c.duration);
    FakeView view(c.average, 0.05);
    EXPECT_EQ(RunToEnd(transition, view), c.frames);
    EXPECT_EQ(transition.FrameTotal, c.frames);
    ASSERT_EQ(view.cameras.size(), static_cast<size_t>(c.frames));
    const CCamera& last = view.cameras.back();
    // Compared exactly, without a tolerance: the last frame must land on the end camera with no
    // rounding left over from the interpolation.
    EXPECT_EQ(last.Eye.x, b.Eye.x);
    EXPECT_EQ(last.Eye.y, b.Eye.y);
    EXPECT_EQ(last.Eye.z, b.Eye.z);
    EXPECT_EQ(last.Target.x, b.Target.x);
    EXPECT_EQ(last.Up.z, b.Up.z);
    EXPECT_FALSE(transition.NextFrame(&view));
  }
}

TEST(CameraTransition, StepsAlongThePathAndPacesTheRedraws) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({0, 10, 0}, {0, 0, 0});
  CCameraTransition transition(a, b, 0.25);  // four frames
  FakeView fast(0.01, 0.05);
  EXPECT_EQ(RunToEnd(transition, fast), 4);
  // Frames are numbered from 0 but the first is already a step along the path: with four frames
  // they stand at 1/4, 2/4, 3/4 and 1.
  CameraPathExpectPoint(fast.cameras[1].Eye, {10, 0, 0});  // half way round the helix
  ASSERT_EQ(fast.delays.size(), 4u);
  EXPECT_EQ(fast.delays[0], 0.0);
  // At 16 frames a second each frame has 0.0625 seconds. The last one took 0.05, so 0.0125 is left
  // to wait.
  for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(fast.delays[i], 0.0125, 1e-12);

  CCameraTransition slowTransition(a, b, 0.25);
  FakeView slow(0.01, 0.1);
  RunToEnd(slowTransition, slow);
  // A frame of 0.1 seconds has already overrun its 0.0625, so the delay is 0 and never negative.
  for (double delay : slow.delays) EXPECT_EQ(delay, 0.0);
}

TEST(CameraTransition, FinishEndsAndCopiesRunStraight) {
  const CCamera a = Look({0, -10, 0}, {0, 0, 0});
  const CCamera b = Look({0, 10, 0}, {0, 0, 0});
  CCameraTransition transition(a, b, 1.0);
  FakeView view(0.05, 0.05);
  ASSERT_TRUE(transition.NextFrame(&view));
  CCameraTransition copy(transition);
  ASSERT_NE(copy.Path, nullptr);
  // The copied transition holds a path of its own, made through the base class copy, so it goes on
  // in a straight line. Its frame counters carry over from the original after one step.
  EXPECT_EQ(typeid(*copy.Path), typeid(CCameraPath));
  EXPECT_EQ(copy.FrameIndex, 1);
  EXPECT_EQ(copy.FrameTotal, 16);
  transition.Pause(true);
  transition.Stop();
  EXPECT_FALSE(transition.NextFrame(&view));
  IAnimation* released = new CCameraTransition(a, b, 1.0);
  // Release takes the place of delete for an animation created with new; the pointer must not be
  // used afterwards.
  released->Release();
}

}  // namespace
