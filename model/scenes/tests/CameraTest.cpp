/*
 * Pins down CCamera on its own: defaults, repair of unusable views, lens arithmetic, 2D pan and
 * zoom, comparison, validity, movement and the view transform. Many tests are tables of cases,
 * each run on a fresh default camera. Writing a field directly stores the value as it is, whereas
 * SetLookAt, copying, assignment and Transform straighten the up vector, so the tests set fields
 * by hand when they need a broken or oblique camera. MovingTheCamera takes one camera through a
 * chain of calls, so its later expected values rest on the earlier ones.
 */
#include "model/scenes/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/geometry/transform.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Radians per degree, rounded to 15 digits; the comparisons that use it therefore carry a
// tolerance.
constexpr double kDeg = 0.0174532925199433;

void ExpectPoint(const CPoint3d& p, double x, double y, double z, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

void CameraExpectUnit(const CUnitVector3d& u, double x, double y, double z, double tol = 1e-9) {
  EXPECT_NEAR(u.x, x, tol);
  EXPECT_NEAR(u.y, y, tol);
  EXPECT_NEAR(u.z, z, tol);
}

TEST(Camera, DefaultsAndType) {
  const CCamera camera;
  ExpectPoint(camera.Eye, 0, 0, 1);
  ExpectPoint(camera.Target, 0, 0, 0);
  CameraExpectUnit(camera.Up, 0, 1, 0);
  EXPECT_EQ(camera.Near, 0.1);
  EXPECT_EQ(camera.Far, 2.0);
  EXPECT_TRUE(camera.Perspective);
  EXPECT_EQ(camera.FOV, 30.0);
  // The default height is not tied to the field of view: 30 degrees at distance 1 would show about
  // 0.54. The constructors that take a view do compute it.
  EXPECT_EQ(camera.Height, 1.0);
  EXPECT_EQ(camera.AspectRatio, 0.0);
  EXPECT_TRUE(camera.FOVIsHeight);
  EXPECT_FALSE(camera.FixedFOV);
  EXPECT_TRUE(camera.Description.empty());
  EXPECT_FALSE(camera.Is2D);
  EXPECT_EQ(camera.Scale2D, 1.0);
  EXPECT_EQ(camera.GetType(), 45);
  // The high bit is MFC's VERSIONABLE_SCHEMA flag, which lets Serialize accept records of other
  // schema numbers; the number below it is 5.
  EXPECT_EQ(CCamera::classCCamera.m_wSchema, 0x80000005u);
  EXPECT_TRUE(camera.IsValid());
}

TEST(Camera, SetLookAtRepairsDegenerateInput) {
  struct Case {
    const char* what;
    CPoint3d eye, target;
    CUnitVector3d up;
    CPoint3d expectedTarget;
    CUnitVector3d expectedUp;
  };
  // An up vector parallel to the view is replaced by the z axis, or by the y axis when the view
  // itself runs along z. In the second case the target is 10 away but a tenth of the eye's
  // distance from the origin is 100, so it moves from 990 to 900.
  const Case cases[] = {
      // The target sits on the eye: pushed out along the old offset (0, 0, 1),
      // then to a tenth of that point's distance from the origin, along the
      // direction asked for.
      {"target within tolerance of the eye", {0, 0, 0}, {0.0005, 0, 0}, {0, 1, 0}, {0.1, 0, 0}, {0, 1, 0}},
      {"target closer than a tenth of the distance from the origin", {1000, 0, 0}, {990, 0, 0}, {0, 1, 0},
       {900, 0, 0}, {0, 1, 0}},
      {"up along the view direction", {0, 0, 0}, {10, 0, 0}, {1, 0, 0}, {10, 0, 0}, {0, 0, 1}},
      {"up against the view direction", {0, 5, 0}, {0, -5, 0}, {0, 1, 0}, {0, -5, 0}, {0, 0, 1}},
      {"looking down the z axis with up along it", {0, 0, 10}, {0, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0}},
      {"oblique up is straightened", {0, 0, 10}, {0, 0, 0}, {0, 1, 1}, {0, 0, 0}, {0, 1, 0}},
      {"perpendicular up stays", {0, 0, 10}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0.7071067811865476, 0.7071067811865476, 0}},
      // Exactly coincident points: the push of the tenth rule has no
      // direction and the target ends on the eye; the up vector stays.
      {"exactly coincident points", {5, 0, 0}, {5, 0, 0}, {1, 0, 0}, {5, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a new camera, because the repair of a target on the eye uses the offset the
    // camera had before the call.
    CCamera camera;
    camera.SetLookAt(c.eye, c.target, c.up);
    ExpectPoint(camera.Eye, c.eye.x, c.eye.y, c.eye.z);
    ExpectPoint(camera.Target, c.expectedTarget.x, c.expectedTarget.y, c.expectedTarget.z, 1e-6);
    CameraExpectUnit(camera.Up, c.expectedUp.x, c.expectedUp.y, c.expectedUp.z);
  }
}

// Normalize returns true when it had nothing to repair. Unlike SetLookAt it leaves an oblique up
// vector alone and replaces just one that is zero or parallel to the view.
TEST(Camera, NormalizeRepairsWhatTheViewCannotUse) {
  struct Case {
    const char* what;
    CPoint3d eye, target;
    CUnitVector3d up;
    bool untouched;
    CPoint3d expectedEye, expectedTarget;
    CUnitVector3d expectedUp;
  };
  // A target on the eye is moved one unit along -z, or along +y if the up vector already lies on
  // the z axis. A number that is not finite in either point resets both to the defaults, so the
  // good eye (1, 2, 3) is given up along with the infinite target.
  const Case cases[] = {
      {"healthy, with an oblique up that is kept", {0, 0, 10}, {0, 0, 0}, {0, 0.6, 0.8}, true, {0, 0, 10},
       {0, 0, 0}, {0, 0.6, 0.8}},
      {"coincident eye and target", {3, 4, 5}, {3, 4, 5}, {0, 1, 0}, false, {3, 4, 5}, {3, 4, 4}, {0, 1, 0}},
      {"coincident, up along -z", {3, 4, 5}, {3, 4, 5}, {0, 0, -1}, false, {3, 4, 5}, {3, 5, 5}, {0, 0, -1}},
      {"up parallel to the view", {0, 0, 0}, {0, 10, 0}, {0, 1, 0}, false, {0, 0, 0}, {0, 10, 0}, {0, 0, 1}},
      {"NaN eye", {kNaN, 0, 0}, {0, 0, 0}, {0, 1, 0}, false, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}},
      {"infinite target", {1, 2, 3}, {std::numeric_limits<double>::infinity(), 0, 0}, {0, 1, 0}, false, {0, 0, 1},
       {0, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCamera camera;
    // The fields are written one by one because SetLookAt would repair them before Normalize could
    // see them.
    camera.Eye = c.eye;
    camera.Target = c.target;
    camera.Up = c.up;
    EXPECT_EQ(camera.Normalize(), c.untouched);
    ExpectPoint(camera.Eye, c.expectedEye.x, c.expectedEye.y, c.expectedEye.z);
    ExpectPoint(camera.Target, c.expectedTarget.x, c.expectedTarget.y, c.expectedTarget.z);
    CameraExpectUnit(camera.Up, c.expectedUp.x, c.expectedUp.y, c.expectedUp.z);
    EXPECT_TRUE(camera.Normalize()) << "a second pass finds nothing";
  }
  // A zero up vector.
  CCamera camera;
  // FromRaw stores the components without scaling them to unit length, which is how a zero vector
  // can get in.
  camera.Up = CUnitVector3d::FromRaw(0, 0, 0);
  EXPECT_FALSE(camera.Normalize());
  CameraExpectUnit(camera.Up, 0, 1, 0);
}

TEST(Camera, ConstructorsAndCopies) {
  const CCamera looking(CPoint3d(0, 0, 10), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  // The height is what the 30 degree field shows at the target: 2 * tan(15) * 10, about 5.36.
  EXPECT_NEAR(looking.Height, 2 * std::tan(15 * kDeg) * 10, 1e-12);
  const CCamera along(CPoint3d(1, 0, 0), CUnitVector3d(0, 0, -1), CUnitVector3d(0, 1, 0));
  // Given a direction instead of a target, the constructor puts the target one unit along it, so
  // the height here is a tenth of the one above.
  ExpectPoint(along.Target, 1, 0, -1);
  EXPECT_NEAR(along.Height, 2 * std::tan(15 * kDeg), 1e-12);

  CCamera raw;
  raw.Eye = CPoint3d(0, 0, 10);
  // Oblique on purpose, with a z part along the view. Straightening drops that part and rescales
  // (0, 0.6, 0) to (0, 1, 0), which tells the straightening copies from CopyRaw.
  raw.Up = CUnitVector3d(0, 0.6, 0.8);
  raw.Description = u"view";
  raw.ReservedPoint = CPoint3d(1, 2, 3);
  raw.SetImagePanZoom(true, 2, 0.5, -0.5);
  const CCamera copied(raw);  // through SetLookAt: the up is straightened
  CameraExpectUnit(copied.Up, 0, 1, 0);
  EXPECT_EQ(copied.Description, u"view");
  ExpectPoint(copied.ReservedPoint, 1, 2, 3);
  EXPECT_TRUE(copied.Is2D);
  EXPECT_EQ(copied.XCenter2D, 0.5);
  CCamera assigned;
  assigned = raw;
  CameraExpectUnit(assigned.Up, 0, 1, 0);
  CCamera exact;
  exact.CopyRaw(raw);
  // CopyRaw is the way to duplicate a camera without altering its up vector.
  CameraExpectUnit(exact.Up, 0, 0.6, 0.8);
  EXPECT_EQ(exact.YCenter2D, -0.5);
}

TEST(Camera, FieldOfViewAndFocalLength) {
  CCamera camera;
  // With no aspect of its own and a field measured by height, the camera gives the same vertical
  // angle for any viewport.
  for (double aspect : {0.5, 1.0, 2.0}) {
    EXPECT_DOUBLE_EQ(camera.GetFovForAspect(aspect), 30.0);
  }
  // A fixed aspect wider than the viewport keeps the image's full width.
  camera.AspectRatio = 2.0;
  // The image is twice as wide as the viewport, so the vertical field must open by that ratio: the
  // half angle tangent goes from 0.268 to 0.536, giving about 56.4 degrees. A viewport of aspect 3
  // already holds the full width, and the angle stays 30.
  EXPECT_NEAR(camera.GetFovForAspect(1.0), 2 * std::atan(std::tan(15 * kDeg) * 2) / kDeg, 1e-9);
  EXPECT_DOUBLE_EQ(camera.GetFovForAspect(3.0), 30.0);
  // A horizontal field.
  camera.AspectRatio = 0.0;
  camera.FOVIsHeight = false;
  // A horizontal field becomes vertical by dividing the half angle tangent by the aspect. If the
  // camera has an aspect too, the smaller of the two divides: 1.5 for a viewport of 2, and 1 for a
  // viewport of 1, which gives back 30 degrees.
  EXPECT_NEAR(camera.GetFovForAspect(2.0), 2 * std::atan(std::tan(15 * kDeg) / 2) / kDeg, 1e-9);
  camera.AspectRatio = 1.5;
  EXPECT_NEAR(camera.GetFovForAspect(2.0), 2 * std::atan(std::tan(15 * kDeg) / 1.5) / kDeg, 1e-9);
  EXPECT_NEAR(camera.GetFovForAspect(1.0), 2 * std::atan(std::tan(15 * kDeg) / 1.0) / kDeg, 1e-9);

  CCamera lens;
  // Half of the default 36 wide frame, divided by the tangent of half the field.
  EXPECT_NEAR(lens.GetFocalLength(), 18 / std::tan(15 * kDeg), 1e-9);
  EXPECT_NEAR(lens.GetFocalLength(), 67.18, 0.01);
  // The two limits map onto each other without a division by zero: focal length 0 is a field of
  // 180 degrees, and 180 degrees is focal length 0.
  EXPECT_EQ(lens.FovFromFocalLength(0), 180.0);
  EXPECT_EQ(lens.FocalLengthFromFov(180), 0.0);
  EXPECT_NEAR(lens.FovFromFocalLength(lens.FocalLengthFromFov(40)), 40, 1e-9);
  lens.ImageWidth = 24;
  EXPECT_NEAR(lens.GetFocalLength(), 12 / std::tan(15 * kDeg), 1e-9);
  lens.ImageWidth = 0.05;  // below 0.1: the 36 wide frame
  EXPECT_NEAR(lens.GetFocalLength(), 18 / std::tan(15 * kDeg), 1e-9);
  lens.SetFocalLength(18);
  // The width of 0.05 is still set, so the 36 wide frame applies: 18 / 18 = 1, a half angle of 45
  // degrees.
  EXPECT_NEAR(lens.FOV, 90, 1e-9);
  lens.Perspective = false;
  // A parallel camera has no real focal length and reports this fixed value whatever its field.
  EXPECT_EQ(lens.GetFocalLength(), 1000.0);
  lens.SetFocalLength(50);  // ignored while parallel
  EXPECT_NEAR(lens.FOV, 90, 1e-9);
}

TEST(Camera, ImagePanAndZoom) {
  CCamera camera;
  camera.ZoomImageAbout(0.5, 0.5, 1);
  EXPECT_EQ(camera.Scale2D, 2.0);
  // A picture coordinate p appears at Scale2D * p + centre. The point 0.5 stays in place under the
  // zoom, since 2 * 0.5 - 0.5 = 0.5.
  EXPECT_EQ(camera.XCenter2D, -0.5);
  EXPECT_EQ(camera.YCenter2D, -0.5);
  camera.PanImage(0.25, -0.5);
  // The pan is multiplied by the current scale of 2: x goes from -0.5 by 0.5 to 0, and y from -0.5
  // by -1 to -1.5.
  EXPECT_EQ(camera.XCenter2D, 0.0);
  EXPECT_EQ(camera.YCenter2D, -1.5);
  camera.ZoomImageToPoint(0.5, 1, 0.5);
  // The scale goes from 2 to 1, and the centre ends on the last two arguments instead of being
  // shifted from its old place.
  EXPECT_EQ(camera.Scale2D, 1.0);
  EXPECT_EQ(camera.XCenter2D, 1.0);
  EXPECT_EQ(camera.YCenter2D, 0.5);

  CCamera identity;
  EXPECT_FALSE(identity.HasIdentityImageTransform());  // only an active pan and zoom counts
  identity.SetImagePanZoom(true, 1.0005, 0.0005, -0.0005);
  // Deviations of 0.0005 still count as identity, while the centre of 0.01 set below does not.
  EXPECT_TRUE(identity.HasIdentityImageTransform());
  identity.Set2DCenter(0.01, 0);
  EXPECT_FALSE(identity.HasIdentityImageTransform());
  CCamera other;
  other.CopyImagePanZoom(identity);
  EXPECT_TRUE(other.Is2D);
  EXPECT_EQ(other.XCenter2D, 0.01);
}

TEST(Camera, IsEqualComparesWhatChangesThePicture) {
  struct Case {
    const char* what;
    // The table's lambdas capture nothing, so each converts to a plain function pointer that edits
    // one default camera.
    void (*change)(CCamera&);
    bool equal;
  };
  // Values that do not affect the current picture are ignored: the height while in perspective,
  // and the 2D values while Is2D is off. Points 0.0005 apart are equal, points 0.002 apart are
  // not.
  const Case cases[] = {
      {"nothing", [](CCamera&) {}, true},
      {"eye within tolerance", [](CCamera& c) { c.Eye.x += 0.0005; }, true},
      {"eye moved", [](CCamera& c) { c.Eye.x += 0.002; }, false},
      {"target moved", [](CCamera& c) { c.Target.y += 0.002; }, false},
      {"up turned", [](CCamera& c) { c.Up = CUnitVector3d(0.01, 1, 0); }, false},
      {"projection", [](CCamera& c) { c.Perspective = false; }, false},
      {"field measured across", [](CCamera& c) { c.FOVIsHeight = false; }, false},
      {"aspect", [](CCamera& c) { c.AspectRatio = 1.5; }, false},
      {"field of view", [](CCamera& c) { c.FOV = 31; }, false},
      {"height of a perspective camera", [](CCamera& c) { c.Height = 5; }, true},
      {"near and far", [](CCamera& c) { c.Near = 5; c.Far = 7; }, true},
      {"fixed field flag", [](CCamera& c) { c.FixedFOV = true; }, true},
      {"reserved point", [](CCamera& c) { c.ReservedPoint = CPoint3d(1, 1, 1); }, true},
      {"description", [](CCamera& c) { c.Description = u"x"; }, true},
      {"image width", [](CCamera& c) { c.ImageWidth = 24; }, true},
      {"2D values while 2D is off", [](CCamera& c) { c.Scale2D = 3; c.XCenter2D = 1; }, true},
      {"2D switched on", [](CCamera& c) { c.Is2D = true; }, false},
  };
  for (const Case& c : cases) {
    CCamera changed;
    c.change(changed);
    EXPECT_EQ(CCamera().IsEqual(changed), c.equal) << c.what;
  }
  // Parallel cameras compare their heights, and 2D cameras their pan and zoom.
  CCamera parallel;
  parallel.Perspective = false;
  CCamera taller = parallel;
  taller.Height = 2;
  // The same difference in height that is ignored in perspective matters here, because the height
  // sets the scale of a parallel view.
  EXPECT_FALSE(parallel.IsEqual(taller));
  CCamera panned;
  panned.SetImagePanZoom(true, 1, 0, 0);
  CCamera pannedMore = panned;
  pannedMore.YCenter2D = 0.01;
  EXPECT_FALSE(panned.IsEqual(pannedMore));
}

TEST(Camera, IsValidChecksEveryStoredNumber) {
  struct Case {
    const char* what;
    void (*change)(CCamera&);
  };
  // Each case spoils one field of a valid camera, so a check missing from IsValid shows up under
  // its own name. Infinity is refused as well as NaN.
  const Case cases[] = {
      {"eye", [](CCamera& c) { c.Eye.z = kNaN; }},
      {"target", [](CCamera& c) { c.Target.x = kNaN; }},
      {"reserved point", [](CCamera& c) { c.ReservedPoint.y = kNaN; }},
      {"up", [](CCamera& c) { c.Up = CUnitVector3d::FromRaw(kNaN, 0, 1); }},
      {"near", [](CCamera& c) { c.Near = kNaN; }},
      {"far", [](CCamera& c) { c.Far = std::numeric_limits<double>::infinity(); }},
      {"field of view", [](CCamera& c) { c.FOV = kNaN; }},
      {"height", [](CCamera& c) { c.Height = kNaN; }},
      {"aspect", [](CCamera& c) { c.AspectRatio = kNaN; }},
      {"image width", [](CCamera& c) { c.ImageWidth = kNaN; }},
  };
  for (const Case& c : cases) {
    CCamera camera;
    c.change(camera);
    EXPECT_FALSE(camera.IsValid()) << c.what;
  }
  CCamera unchecked;
  unchecked.Scale2D = kNaN;  // the 2D values are not checked
  EXPECT_TRUE(unchecked.IsValid());
}

TEST(Camera, MovingTheCamera) {
  CCamera camera(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));

  camera.SetTargetDistance(4);
  // The eye stays and the target moves along the line of sight, from 10 units away to 4.
  ExpectPoint(camera.Target, 0, -6, 0);
  CCamera coincident;
  coincident.Target = coincident.Eye;
  coincident.SetTargetDistance(4);  // no direction to scale: nothing changes
  ExpectPoint(coincident.Target, 0, 0, 1);

  // No target is passed, so the distance set above is reused: (1, 1, 1) plus 4 along +x is (5, 1,
  // 1).
  camera.SetEyeDirection(CPoint3d(1, 1, 1), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 0, 1));
  ExpectPoint(camera.Target, 5, 1, 1);  // the distance 4 is kept

  camera.SetEyeDirection(CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, 1), 0.5, 20, false, 45, 3);
  ExpectPoint(camera.Target, 0, 4, 0);
  EXPECT_FALSE(camera.Perspective);
  EXPECT_EQ(camera.FOV, 45.0);
  EXPECT_EQ(camera.Height, 3.0);
  camera.FixedFOV = true;
  camera.Set(CPoint3d(0, 0, 5), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0), 1, 9, true, 50, 2);
  // Set clears FixedFOV even though the flag is not among its arguments.
  EXPECT_FALSE(camera.FixedFOV);
  EXPECT_EQ(camera.Near, 1.0);
  EXPECT_EQ(camera.Far, 9.0);

  // Turning parallel keeps the visible height at the target.
  camera.SetPerspective(false);
  // The distance is 5 and the field 50 degrees, so the height becomes 5 * 2 * tan(25), about 4.66,
  // replacing the 2 given to Set.
  EXPECT_NEAR(camera.Height, 5 * 2 * std::tan(25 * kDeg), 1e-12);
  camera.Height = 7;
  // The camera is already parallel, so this call must not compute the height again. Going back to
  // perspective leaves the 7 alone too.
  camera.SetPerspective(false);
  camera.SetPerspective(true);
  EXPECT_EQ(camera.Height, 7.0);

  camera.Scale(2, CPoint3d(0, 0, 1));
  // Distances from the fixed point z = 1 double: the eye goes from 5 to 1 + 2 * 4 = 9 and the
  // target from 0 to 1 - 2 = -1.
  ExpectPoint(camera.Eye, 0, 0, 9);
  ExpectPoint(camera.Target, 0, 0, -1);
  camera.Scale(0.0005);  // within the tolerance of zero: ignored
  ExpectPoint(camera.Eye, 0, 0, 9);
  camera.Transform(CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), 90 * kDeg));
  // A quarter turn about x takes +z to -y and +y to +z, so the eye, the target and the up vector
  // all turn together.
  ExpectPoint(camera.Eye, 0, -9, 0);
  ExpectPoint(camera.Target, 0, 1, 0);
  CameraExpectUnit(camera.Up, 0, 0, 1);

  // A stretch leaves the up vector oblique; it is made perpendicular again.
  CCamera tilted(CPoint3d(0, 0, 0), CPoint3d(10, 0, 10), CUnitVector3d(-1, 0, 1));
  tilted.Transform(CTransform::Scaling(1, 1, 3));
  // Stretched by 3 in z, the view runs along (10, 0, 30) and the up vector along (-1, 0, 3), whose
  // dot product is 80, not 0. The view has no y part, so the x and z terms make up the whole
  // product.
  EXPECT_NEAR(tilted.GetDirection().x * tilted.Up.x + tilted.GetDirection().z * tilted.Up.z, 0, 1e-12);
  tilted.Up = CUnitVector3d(0, 1, 1);
  tilted.OrthogonalizeUp();
  EXPECT_NEAR(tilted.Up.x * tilted.GetDirection().x + tilted.Up.z * tilted.GetDirection().z, 0, 1e-12);
}

TEST(Camera, ViewTransformMovesTheEyeToTheOrigin) {
  CCamera camera(CPoint3d(10, 0, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  CTransform view;
  // The return value is the distance from eye to target. In view space the camera looks down -z,
  // so the target lands at z = -10.
  EXPECT_NEAR(camera.GetViewTransform(view, true), 10, 1e-12);
  ExpectPoint(view.TransformPoint(camera.Eye), 0, 0, 0);
  ExpectPoint(view.TransformPoint(camera.Target), 0, 0, -10);
  ExpectPoint(view.TransformPoint(CPoint3d(10, 0, 1)), 0, 1, 0);  // up is +y
  ExpectPoint(view.TransformPoint(CPoint3d(10, 1, 0)), 1, 0, 0);  // right is +x
  CTransform aboutTarget;
  // With false the origin is the target instead of the eye, and the axes stay the same.
  camera.GetViewTransform(aboutTarget, false);
  ExpectPoint(aboutTarget.TransformPoint(camera.Target), 0, 0, 0);
  ExpectPoint(aboutTarget.TransformPoint(camera.Eye), 0, 0, 10);

  CCamera degenerate = camera;
  degenerate.Up = CUnitVector3d(-1, 0, 0);
  CTransform untouched = CTransform::Translation(CVector3d(1, 2, 3));
  // An up vector along the view leaves no sideways axis to build. The call returns -1 and does not
  // write to its output, so callers must test the result before using the transform.
  EXPECT_EQ(degenerate.GetViewTransform(untouched, true), -1.0);
  ExpectPoint(untouched.GetOrigin(), 1, 2, 3);
}

}  // namespace
