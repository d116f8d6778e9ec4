/*
 * Checks CViewDefinition by building a view, driving it through its setters and comparing the
 * getters, planes and rays with values worked out by hand. PerspectiveView and ParallelView set up
 * the same camera in the two projection modes, so several tests run one set of checks over both.
 * Many checks are round trips: a pixel becomes a ray or a model point, the camera may move, and
 * Screen projects the point back to see which pixel it reaches. Tests build their own views and
 * share only constants and helpers, so their order does not matter.
 */
#include "model/scenes/view_definition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

// Radians per degree. The expected values use 15 times this, half of the default 30 degree field,
// so the view height at distance 1 is 2 * tan(15 degrees) = 0.5359.
constexpr double kViewDefinitionDeg = 0.0174532925199433;

// Compares coordinate by coordinate with non-fatal checks, so one failure still lets the other
// coordinates be reported. The default tolerance suits model coordinates; pixel comparisons pass a
// looser 1e-6.
void ViewDefinitionExpectPoint(const CPoint3d& p, const CPoint3d& q, double tol = 1e-9) {
  EXPECT_NEAR(p.x, q.x, tol);
  EXPECT_NEAR(p.y, q.y, tol);
  EXPECT_NEAR(p.z, q.z, tol);
}

// Evaluates the plane equation at p. The result is a true distance only when (a, b, c) has length
// 1. The planes tested here face outward, so a negative value means inside. With a zero normal the
// result is simply d.
double SignedDistance(const CPlane3d& plane, const CPoint3d& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// A perspective view from (10, -20, 5) at the origin, 800 x 600.
CViewDefinition PerspectiveView() {
  CViewDefinition view;
  view.SetViewportSize(800, 600);
  // The eye is sqrt(100 + 400 + 25), about 22.91, from the target. Pixel sizes and depths in the
  // tests follow from this distance.
  view.SetCameraLookAt(CPoint3d(10, -20, 5), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  // The last argument fixes the clipping distances, so a later depth fit leaves 1 and 500 as they
  // are.
  view.SetNearFar(1, 500, true);
  return view;
}

// Keeps the eye, target and clipping distances of PerspectiveView and changes just the projection.
// A height of 30 over 600 rows gives 0.05 model units per pixel, and so a visible width of 40.
CViewDefinition ParallelView() {
  CViewDefinition view = PerspectiveView();
  view.SetPerspective(false);
  view.SetHeight(30);
  return view;
}

// Gives x and y in pixels, with y growing downward, and z as window depth, 0 at the near plane and
// 1 at the far plane.
CPoint3d Screen(const CViewDefinition& view, const CPoint3d& model) {
  CPoint3d screen;
  view.WorldToScreen(model, screen);
  return screen;
}

// The getters answer from the defaults at once, but the matrices are not derived until a setter
// runs. Code that reads a matrix straight after construction therefore gets the identity.
TEST(ViewDefinition, FreshDefinitionHasIdentityMatricesUntilTheFirstSetter) {
  CViewDefinition fresh;
  EXPECT_TRUE(fresh.GetProjection().IsIdentity());
  EXPECT_TRUE(fresh.GetViewProjectionMatrix().IsIdentity());
  EXPECT_FALSE(fresh.IsProjectionChanged());
  EXPECT_NEAR(fresh.GetFovFactor(), 2 * std::tan(15 * kViewDefinitionDeg), 1e-15);
  EXPECT_EQ(fresh.GetNearPlane(), 1.0);
  EXPECT_EQ(fresh.GetFarPlane(), 10000.0);

  fresh.SetViewportSize(800, 600);
  EXPECT_FALSE(fresh.GetProjection().IsIdentity());
  EXPECT_TRUE(fresh.IsProjectionChanged());
  EXPECT_NEAR(fresh.GetFovFactor(), 0.5359, 1e-4);
  EXPECT_NEAR(fresh.GetAspect(), 1.3333, 1e-4);
  EXPECT_EQ(fresh.GetViewportCenterX(), 400.0);

  // A viewport without height counts as aspect 1 and one pixel row.
  CViewDefinition flat;
  flat.SetViewportSize(800, 0);
  EXPECT_EQ(flat.GetAspect(), 1.0);
  // The default eye is 1 unit from its target, so the single row that stands in for height 0
  // covers the whole view height of 0.5359.
  EXPECT_NEAR(flat.GetPixelSize(), 1 * 2 * std::tan(15 * kViewDefinitionDeg), 1e-12);

  // The eye-target constructor derives the parallel height from the distance.
  const CViewDefinition constructed(CPoint3d(0, 0, 10), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  // At distance 10 the 30 degree field spans 10 * 0.5359 = 5.359, so switching this view to
  // parallel would show the same height at the target.
  EXPECT_NEAR(constructed.GetCamera().Height, 20 * std::tan(15 * kViewDefinitionDeg), 1e-12);
  EXPECT_TRUE(constructed.GetProjection().IsIdentity());
}

TEST(ViewDefinition, UpdateDerivesAxesPixelSizeAndBounds) {
  const CViewDefinition view = PerspectiveView();
  const CCamera& camera = view.GetCamera();
  // The two-point constructor runs from the first point to the second. The view's z axis thus
  // points from the target back to the eye, against the view direction.
  const CUnitVector3d back(camera.Target, camera.Eye);
  EXPECT_NEAR(view.GetZAxis().x, back.x, 1e-15);
  EXPECT_NEAR(view.GetXAxis().z, 0, 1e-15);  // right stays horizontal with up along z
  EXPECT_GT(view.GetYAxis().z, 0);
  const double distance = camera.GetDistance();
  // Pixel size is measured at the target's distance: 22.91 * 0.5359 / 600, about 0.0205 model
  // units.
  EXPECT_NEAR(view.GetPixelSize(), distance * 2 * std::tan(15 * kViewDefinitionDeg) / 600, 1e-12);

  double l, r, b, t, n, f;
  view.GetFrustum(l, r, b, t, n, f);
  EXPECT_NEAR(t, std::tan(15 * kViewDefinitionDeg), 1e-12);
  EXPECT_NEAR(r, t * 800 / 600, 1e-12);
  EXPECT_EQ(l, -r);
  EXPECT_EQ(n, 1.0);
  EXPECT_EQ(f, 500.0);
  // The result tells whether an explicit frustum is in force, not whether the call worked: the
  // bounds are written in either case.
  EXPECT_FALSE(view.GetFrustumBounds(l, r, b, t));

  // The target lands on the viewport centre, whatever the viewport offset.
  CViewDefinition offset = view;
  offset.SetViewport(30, 20, 640, 480);
  const CPoint3d centre = Screen(offset, camera.Target);
  EXPECT_NEAR(centre.x, 30 + 320, 1e-9);
  // The viewport's y offset counts from the bottom edge while screen y runs down from the top, so
  // the centre is at 480 - 260 = 220.
  EXPECT_NEAR(centre.y, 480 - (240 + 20), 1e-9);

  const CViewDefinition parallel = ParallelView();
  EXPECT_NEAR(parallel.GetOrthoWidth(), 30 * 800.0 / 600, 1e-12);
  EXPECT_NEAR(parallel.GetPixelSize(), 30.0 / 600, 1e-15);
  // This getter works from the field of view even in a parallel view: 10 * 0.5359 = 5.359, whereas
  // the height really shown is the 30 that GetOrthoHeight returns.
  EXPECT_NEAR(parallel.GetViewHeightAtDistance(10), 10 * parallel.GetFovFactor(), 1e-15);
  EXPECT_EQ(parallel.GetOrthoHeight(), 30.0);
}

TEST(ViewDefinition, ExplicitFrustumAndImagePanZoomBounds) {
  CViewDefinition parallel = ParallelView();
  const double hh = 15;
  const double hw = hh * 800 / 600;
  // Scale 2 doubles the visible extent, which makes the model look smaller, and the pan counts in
  // unscaled half widths. With a half width of 20 the right edge is (2 + 0.5) * 20 = 50 and the
  // left edge (-2 + 0.5) * 20 = -30.
  parallel.SetImagePanZoom(true, 2, 0.5, 0);
  double l, r, b, t;
  parallel.GetFrustumBounds(l, r, b, t);
  EXPECT_NEAR(r, 2.5 * hw, 1e-12);
  EXPECT_NEAR(l, -1.5 * hw, 1e-12);
  EXPECT_NEAR(t, 2 * hh, 1e-12);
  EXPECT_NEAR(b, -2 * hh, 1e-12);
  parallel.GetFrustumExtents(l, r, b, t, false);  // the pan and zoom only when asked
  EXPECT_NEAR(r, hw, 1e-12);
  parallel.GetFrustumExtents(l, r, b, t, true);
  EXPECT_NEAR(r, 2.5 * hw, 1e-12);

  CViewDefinition explicitView = PerspectiveView();
  // The bounds come as left, right, bottom, top and are deliberately off centre, so a mixed-up
  // sign or side shows in the results. In perspective they grow with the distance: at 10 the right
  // edge is 6 and the height is (0.5 + 0.3) * 10 = 8.
  explicitView.SetExplicitFrustum(true, -0.4, 0.6, -0.3, 0.5);
  EXPECT_TRUE(explicitView.GetFrustumBounds(l, r, b, t));
  EXPECT_EQ(r, 0.6);
  explicitView.GetFrustumBoundsAtDistance(10, l, r, b, t);  // scaled with the distance in perspective
  EXPECT_NEAR(r, 6, 1e-12);
  EXPECT_NEAR(b, -3, 1e-12);
  explicitView.GetFrustumExtents(l, r, b, t, false);  // ignores it in perspective
  EXPECT_NEAR(t, std::tan(15 * kViewDefinitionDeg), 1e-12);
  EXPECT_NEAR(explicitView.GetViewHeightAtDistance(10), 8, 1e-12);
  EXPECT_NEAR(explicitView.GetOrthoHeight(), 0.8, 1e-12);
  // Only an off-centre frustum makes this element nonzero: (0.6 - 0.4) / (0.6 + 0.4) = 0.2.
  EXPECT_NEAR(explicitView.GetProjection().a[8], 0.2, 1e-12);  // (r + l) / (r - l)
}

// The fit pads the box's depth range by 0.5 at both ends, then sets near to 0.9 times the minimum
// and far to 1.1 times the maximum. Depths 10 to 20 become 9.5 to 20.5, hence 8.55 and 22.55. Near
// may not drop below a thousandth of far: for depths 2 to 5000, far is 5500.55, so near rises from
// 1.35 to 5.50055.
TEST(ViewDefinition, FitDepthRange) {
  struct Case {
    const char* what;
    CBoundingBox3d box;
    // With fixed clipping the planes stay at 1 and 10000, yet the padded depth range is still
    // stored.
    bool fixed;
    double nearPlane, farPlane;
    // The expected return value: true when near had to be raised to a thousandth of far.
    bool limited;
    // The padded range may be negative, as for the box behind the eye. There far is 11000, 1.1
    // times the default 10000, and near is 11. An empty box counts as depth 0, padded to -0.5 and
    // 0.5.
    double depthMin, depthMax;
  };
  // The default camera looks down from (0, 0, 1): depth is 1 - z.
  const Case cases[] = {
      {"depths 2 to 5000", {-1, 1, -1, 1, -4999, -1}, false, 5.50055, 5500.55, true, 1.5, 5000.5},
      {"depths 10 to 20", {-1, 1, -1, 1, -19, -9}, false, 8.55, 22.55, false, 9.5, 20.5},
      {"behind the eye", {-1, 1, -1, 1, 5, 10}, false, 11, 11000, true, -9.5, -3.5},
      {"empty box", CBoundingBox3d(), false, 0.00055, 0.55, true, -0.5, 0.5},
      {"fixed clipping", {-1, 1, -1, 1, -19, -9}, true, 1, 10000, false, 9.5, 20.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CViewDefinition view;
    view.SetViewportSize(100, 100);
    if (c.fixed) {
      view.SetNearFar(1, 10000, true);
    }
    EXPECT_EQ(view.FitDepthRange(c.box), c.limited);
    EXPECT_NEAR(view.GetNearPlane(), c.nearPlane, 1e-9 * c.nearPlane);
    EXPECT_NEAR(view.GetFarPlane(), c.farPlane, 1e-9 * c.farPlane);
    EXPECT_NEAR(view.GetDepthMin(), c.depthMin, 1e-12);
    EXPECT_NEAR(view.GetDepthMax(), c.depthMax, 1e-12);
    // The projection follows the new distances.
    EXPECT_NEAR(view.DepthToWindow(view.GetNearPlane()), 0, 1e-9);
    // This point lies on the view axis at exactly the far distance, so its window depth must be 1.
    // Old matrices would give another value.
    EXPECT_NEAR(Screen(view, CPoint3d(0, 0, 1 - view.GetFarPlane())).z, 1, 1e-6);
  }
  // AdjustNearFar refits from the stored range and leaves the matrices alone.
  CViewDefinition view;
  view.SetViewportSize(100, 100);
  view.FitDepthRange(CBoundingBox3d(-1, 1, -1, 1, -19, -9));
  // Overwrites the fitted planes but not the stored depth range, so AdjustNearFar has something to
  // restore: 0.9 * 9.5 = 8.55. The projection now belongs to 2 and 30, and the comparison of
  // element 10 shows that the refit does not rebuild it.
  view.SetNearFar(2, 30, false);
  const double m10 = view.GetProjection().a[10];
  EXPECT_FALSE(view.AdjustNearFar());
  EXPECT_NEAR(view.GetNearPlane(), 8.55, 1e-12);
  EXPECT_EQ(view.GetProjection().a[10], m10);
  // Once the planes are fixed, the same call must leave near at 2.
  view.SetNearFar(2, 30, true);
  EXPECT_FALSE(view.AdjustNearFar());
  EXPECT_EQ(view.GetNearPlane(), 2.0);
}

// Depth here is measured along the view direction, not along a ray. Window depth is linear in a
// parallel view but not in perspective: with planes 1 and 500, depth 7.5 maps to about 0.013 in
// parallel and 0.868 in perspective.
TEST(ViewDefinition, DepthConversionsMatchTheProjection) {
  for (const CViewDefinition& view : {PerspectiveView(), ParallelView()}) {
    SCOPED_TRACE(view.GetCamera().Perspective);
    const CCamera& camera = view.GetCamera();
    for (double depth : {1.0, 7.5, 23.0, 499.0}) {
      const CPoint3d point = camera.Eye + camera.GetDirection() * depth;
      EXPECT_NEAR(view.DepthToWindow(depth), Screen(view, point).z, 1e-9);
      // Far depths crowd together near window depth 1 in perspective, so rounding costs more
      // there, and the tolerance grows with the depth.
      EXPECT_NEAR(view.WindowToDepth(view.DepthToWindow(depth)), depth, 1e-7 * depth);
    }
  }
}

TEST(ViewDefinition, PickRaysAndScreenPoints) {
  const CViewDefinition view = PerspectiveView();
  const CCamera& camera = view.GetCamera();
  const CPoint3d q(3, 4, -2);
  const CPoint3d screen = Screen(view, q);
  // Rounding to whole pixels shifts the cursor by up to half a pixel on both axes, about 0.71
  // pixel diagonally. The ray therefore misses q slightly, and the check below allows two pixels
  // measured at q.
  const CLine3d ray = view.GetPickRay(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
  ViewDefinitionExpectPoint(ray.origin, camera.Eye);
  // The ray passes within a pixel of q.
  EXPECT_LT(std::sqrt(q.DistanceSquaredToLine(ray)), 2 * view.PixelsToModelLength(1, q));
  // The near-plane point of a pixel lies on its ray, at the near distance.
  const CPoint3d near = view.ScreenToNearPlane(200, 100);
  const CLine3d cornerRay = view.GetPickRay(200, 100);
  EXPECT_NEAR(std::sqrt(near.DistanceSquaredToLine(cornerRay)), 0, 1e-9);
  // The dot product with the view direction gives the point's depth, which must equal near. The
  // straight distance from the eye would be longer for a pixel away from the centre.
  EXPECT_NEAR((near - camera.Eye).x * camera.GetDirection().x + (near - camera.Eye).y * camera.GetDirection().y +
                  (near - camera.Eye).z * camera.GetDirection().z,
              view.GetNearPlane(), 1e-9);
  CPoint3d onPlane;
  // The plane passes through q at right angles to the view direction, so the result has the depth
  // of q but sits under the pixel (400, 300).
  ASSERT_TRUE(view.ProjectScreenPointToViewPlane(400, 300, q, onPlane));
  EXPECT_NEAR(Screen(view, onPlane).x, 400, 1e-6);
  EXPECT_NEAR(Screen(view, onPlane).y, 300, 1e-6);
  EXPECT_NEAR(onPlane.DistanceToPlane(CPlane3d(q, camera.GetDirection())), 0, 1e-9);

  // Parallel: the ray starts NearPlane behind the pixel's near-plane point,
  // in the plane of the eye, and runs along the view direction.
  const CViewDefinition parallel = ParallelView();
  const CLine3d parallelRay = parallel.GetPickRay(100, 500);
  const CCamera& parallelCamera = parallel.GetCamera();
  EXPECT_NEAR(parallelRay.origin.DistanceToPlane(CPlane3d(parallelCamera.Eye, parallelCamera.GetDirection())), 0,
              1e-9);
  ViewDefinitionExpectPoint(parallelRay.origin + parallelRay.direction * parallel.GetNearPlane(), parallel.ScreenToNearPlane(100, 500));
  EXPECT_NEAR(parallelRay.direction.x, parallelCamera.GetDirection().x, 1e-12);

  // Pixels and lengths in the view plane.
  const CVector3d offset = view.PixelToViewPlaneOffset(500, 250);
  // Offsets count from the viewport centre (400, 300) with y turned upward: pixel (500, 250) is
  // 100 to the right and 50 up.
  EXPECT_NEAR(offset.x, 100 * view.GetPixelSize(), 1e-12);
  EXPECT_NEAR(offset.y, 50 * view.GetPixelSize(), 1e-12);
  const double length = view.PixelsToModelLength(100, camera.Target);
  const CPoint3d a = Screen(view, camera.Target);
  const CPoint3d b = Screen(view, camera.Target + view.GetXAxis() * length);
  EXPECT_NEAR(b.x - a.x, 100, 1e-6);
  EXPECT_EQ(view.PixelsToModelLength(0, camera.Target), 0.0);
  EXPECT_EQ(view.PixelsToModelLength(10, camera.Eye - camera.GetDirection() * 5.0), 0.0);  // behind the eye
  // In a parallel view the point's position plays no part: 60 pixels * 0.05 = 3.
  EXPECT_NEAR(parallel.PixelsToModelLength(60, CPoint3d(1000, 0, 0)), 3, 1e-12);
  CViewDefinition zoomed = parallel;
  // The 2D scale enlarges the visible extent, so at scale 2 the same 60 pixels cover 6 units
  // instead of 3.
  zoomed.Set2DScale(2);
  zoomed.SetIs2D(true);
  EXPECT_NEAR(zoomed.PixelsToModelLength(60, CPoint3d()), 6, 1e-12);

  const CVector3d v(1, 2, 3);
  const CVector3d back = view.CameraToModelVector(view.ModelToCameraVector(v));
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.z, 3, 1e-12);
}

// When the matrix cannot be inverted, ScreenToModel reports false and leaves its output argument
// alone, so callers must test the result. GetPickRay has no such result and falls back to the ray
// from the eye along the view direction, whatever the pixel.
TEST(ViewDefinition, SingularViewProjectionLeavesPointsUnset) {
  CViewDefinition view = PerspectiveView();
  view.SetPerspectiveMatrix(-1, 1, -1, 1, 0, 100);  // a zero near distance: singular
  CPoint3d model(7, 8, 9);
  EXPECT_FALSE(view.ScreenToModel(CPoint3d(10, 10, 0.5), model));
  ViewDefinitionExpectPoint(model, CPoint3d(7, 8, 9));
  const CLine3d ray = view.GetPickRay(10, 10);
  ViewDefinitionExpectPoint(ray.origin, view.GetCamera().Eye);
  ViewDefinitionExpectPoint(ray.origin + ray.direction * 1.0, view.GetCamera().Eye + CUnitVector3d(view.GetCamera().Eye, CPoint3d()) * 1.0);
}

TEST(ViewDefinition, ZoomingAndPanning) {
  // Perspective zoom moves eye and target along the view by -a * k.
  CViewDefinition view = PerspectiveView();
  const CCamera before = view.GetCamera();
  // A positive k zooms out: here eye and target both move back by 2 * 1.5 = 3, so their distance
  // does not change.
  view.Zoom(2, 1.5);
  ViewDefinitionExpectPoint(view.GetCamera().Eye, before.Eye - before.GetDirection() * 3.0);
  ViewDefinitionExpectPoint(view.GetCamera().Target, before.Target - before.GetDirection() * 3.0);

  // Zooming about a pixel keeps the point under it on that pixel.
  view = PerspectiveView();
  const CLine3d ray = view.GetPickRay(600, 150);
  // The distance 20 is arbitrary. A point on the pixel's ray stays on that pixel as long as the
  // eye slides along the ray without turning.
  const CPoint3d under = ray.origin + ray.direction * 20.0;
  view.ZoomAbout(600, 150, 4, -0.5);
  EXPECT_NEAR(Screen(view, under).x, 600, 1e-6);
  EXPECT_NEAR(Screen(view, under).y, 150, 1e-6);

  // Parallel: the height scales with k + 1; with k = -1 the eye moves to the
  // cursor's point in its plane and the height stays.
  CViewDefinition parallel = ParallelView();
  parallel.Zoom(1, 1);
  EXPECT_NEAR(parallel.GetCamera().Height, 60, 1e-12);
  parallel = ParallelView();
  const CLine3d cursorRay = parallel.GetPickRay(600, 150);
  const CPoint3d cursorPoint = cursorRay.origin;  // parallel rays start in the eye's plane
  // A factor of k + 1 = 0 would collapse the height, so k = -1 recentres the view instead of
  // scaling it.
  parallel.ZoomAbout(600, 150, 1, -1);
  ViewDefinitionExpectPoint(parallel.GetCamera().Eye, cursorPoint, 1e-9);
  EXPECT_EQ(parallel.GetCamera().Height, 30.0);
  parallel = ParallelView();
  const CPoint3d fixedPoint = parallel.GetPickRay(600, 150).origin + parallel.GetCamera().GetDirection() * 40.0;
  // The height halves to 15 and a pixel to 0.025 units. The cursor is 200 pixels right and 150 up
  // from the centre, 10 and 7.5 units before the zoom and 5 and 3.75 after, so the eye has to
  // shift by the difference to hold the point still.
  parallel.ZoomAbout(600, 150, 1, -0.5);
  EXPECT_NEAR(parallel.GetCamera().Height, 15, 1e-12);
  EXPECT_NEAR(Screen(parallel, fixedPoint).x, 600, 1e-6);
  EXPECT_NEAR(Screen(parallel, fixedPoint).y, 150, 1e-6);

  // Image zooms keep or centre the pixel; 2D zoom scales the image.
  CViewDefinition image = PerspectiveView();
  // Image zoom must be switched on first: it decides whether Zoom and ZoomAbout change the image
  // scale or move the camera. The scale is multiplied by 1 + k, which takes it from 1 to 1.5, then
  // 3, then back to 1.5 below.
  image.SetImagePanZoom(true, 1, 0, 0);
  const CPoint3d pinned = image.GetPickRay(200, 450).origin + image.GetPickRay(200, 450).direction * 25.0;
  image.ZoomImageAbout(200, 450, 0.5);
  EXPECT_NEAR(image.GetCamera().Scale2D, 1.5, 1e-12);
  EXPECT_NEAR(Screen(image, pinned).x, 200, 1e-6);
  EXPECT_NEAR(Screen(image, pinned).y, 450, 1e-6);
  image.ZoomAbout(200, 450, 1, 1);  // perspective with 2D: the image zoom
  EXPECT_NEAR(image.GetCamera().Scale2D, 3, 1e-12);
  EXPECT_NEAR(Screen(image, pinned).x, 200, 1e-6);
  image.Zoom(1, -0.5);
  EXPECT_NEAR(image.GetCamera().Scale2D, 1.5, 1e-12);
  const CPoint3d centred = image.GetPickRay(600, 150).origin + image.GetPickRay(600, 150).direction * 25.0;
  // Unlike ZoomImageAbout, this brings the chosen pixel to the viewport centre (400, 300) as it
  // scales.
  image.ZoomImageToPoint(600, 150, 1);
  EXPECT_NEAR(Screen(image, centred).x, 400, 1e-6);
  EXPECT_NEAR(Screen(image, centred).y, 300, 1e-6);
  const CPoint3d panned = Screen(image, centred);
  // The arguments act with opposite signs on the screen: 40 moves the picture 40 pixels left,
  // while -30 is added to y and moves it 30 pixels up.
  image.PanImageByPixels(40, -30);
  EXPECT_NEAR(Screen(image, centred).x, panned.x - 40, 1e-6);
  EXPECT_NEAR(Screen(image, centred).y, panned.y - 30, 1e-6);

  // Panning the camera moves the model by v on the screen.
  view = PerspectiveView();
  const CVector3d v(1, 2, -0.5);
  const CPoint3d p(2, 3, 1);
  // Has to be taken before the pan. Shifting the camera by -v makes p appear where p + v was.
  const CPoint3d wasAt = Screen(view, p + v);
  view.PanCamera(v);
  ViewDefinitionExpectPoint(Screen(view, p), wasAt, 1e-6);
}

TEST(ViewDefinition, OrbitingAndRotating) {
  CViewDefinition view = PerspectiveView();
  const CPoint3d pivot(5, 5, 0);
  const double radius = view.GetCamera().Eye.Distance(pivot);
  // The angle is in radians here, while RotateAboutCameraAxis below takes degrees. Turning about a
  // vertical axis through the pivot keeps the eye's height of 5 and its distance from the pivot,
  // and the pivot becomes the new target.
  view.OrbitAbout(pivot, CVector3d(0, 0, 1), 90 * kViewDefinitionDeg);
  ViewDefinitionExpectPoint(view.GetCamera().Target, pivot);
  EXPECT_NEAR(view.GetCamera().Eye.Distance(pivot), radius, 1e-9);
  EXPECT_NEAR(view.GetCamera().Eye.z, 5, 1e-9);
  // The stored up vector is replaced by the true up, perpendicular to the view direction. As the
  // view tilts down, its z is about 0.98 rather than the 1 it was given.
  EXPECT_NEAR(view.GetCamera().Up.z, view.GetYAxis().z, 1e-12);

  view = PerspectiveView();
  const CPoint3d target = view.GetCamera().Target;
  const double distance = view.GetCamera().GetDistance();
  const CUnitVector3d right = view.GetXAxis();
  view.RotateAboutCameraAxis(2, 90);  // about the true up: the eye swings to the side
  ViewDefinitionExpectPoint(view.GetCamera().Target, target);
  EXPECT_NEAR(view.GetCamera().GetDistance(), distance, 1e-9);
  const CUnitVector3d back = view.GetZAxis();
  // After a quarter turn the view axis lies along the former right axis. The absolute value
  // accepts a swing to either side.
  EXPECT_NEAR(std::fabs(back.x * right.x + back.y * right.y + back.z * right.z), 1, 1e-9);
}

TEST(ViewDefinition, ResizingKeepsTheRightExtent) {
  // Visible extents at the target distance in model units.
  auto extents = [](const CViewDefinition& view) {
    return std::make_pair(view.GetViewportWidth() * view.GetPixelSize(), view.GetViewportHeight() * view.GetPixelSize());
  };
  struct Case {
    const char* what;
    bool perspective;
    bool fovIsHeight;
    int width, height;
    // The aspect decides this, not the pixel counts. From 800 x 600 (1.333), a change to 400 x 600
    // (0.667) keeps the width, and a change to 1200 x 600 (2) keeps the height, so what was
    // visible is not cropped.
    bool keepsWidth;  // else the height
  };
  const Case cases[] = {
      {"perspective, taller", true, true, 400, 600, true},
      {"perspective, wider", true, true, 1200, 600, false},
      {"horizontal field, taller", true, false, 400, 600, true},
      {"horizontal field, wider", true, false, 1200, 600, false},
      {"parallel, taller", false, true, 400, 600, true},
      {"parallel, wider", false, true, 1200, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CViewDefinition view = c.perspective ? PerspectiveView() : ParallelView();
    view.SetFOV(40, c.fovIsHeight);
    const auto before = extents(view);
    // Returns the value it replaced, the field of view in perspective or the height in parallel,
    // so a caller can put it back.
    const double former = view.SetViewportSizeKeepWidth(c.width, c.height);
    EXPECT_EQ(former, c.perspective ? 40.0 : 30.0);
    EXPECT_EQ(view.GetViewportWidth(), c.width);
    const auto after = extents(view);
    if (c.keepsWidth) {
      EXPECT_NEAR(after.first, before.first, 1e-9);
    } else {
      EXPECT_NEAR(after.second, before.second, 1e-9);
    }
  }

  // With a fixed aspect the width of the camera's image is kept: the image
  // is the box of its aspect fitted into the viewport.
  struct FixedCase {
    bool perspective;
    int fromWidth, fromHeight, toWidth, toHeight;
  };
  const FixedCase fixedCases[] = {
      {true, 800, 600, 400, 600},  {true, 800, 600, 1600, 600}, {true, 400, 600, 1600, 600},
      {false, 800, 600, 400, 600}, {false, 800, 600, 1600, 600}, {false, 400, 600, 1600, 600},
      {false, 1600, 600, 400, 900},
  };
  for (const FixedCase& c : fixedCases) {
    SCOPED_TRACE(::testing::Message() << c.perspective << " " << c.fromWidth << "x" << c.fromHeight << " to "
                                    << c.toWidth << "x" << c.toHeight);
    CViewDefinition view = c.perspective ? PerspectiveView() : ParallelView();
    CCamera camera = view.GetCamera();
    camera.AspectRatio = 1.5;
    view.SetCamera(camera);
    view.SetViewportSize(c.fromWidth, c.fromHeight);
    auto imageWidth = [](const CViewDefinition& v) {
      // The 1.5 image takes the full viewport width unless the height limits it. At 800 x 600 it
      // is 800 pixels wide, at 1600 x 600 only 600 * 1.5 = 900, so the pixel size must shrink to
      // 8/9 to keep the model width.
      return std::min(v.GetViewportWidth(), v.GetViewportHeight() * 1.5) * v.GetPixelSize();
    };
    const double before = imageWidth(view);
    const double former = view.SetViewportSizeKeepImageWidth(c.toWidth, c.toHeight);
    EXPECT_EQ(former, 30.0);  // the field of view or the height, both 30 here
    EXPECT_NEAR(imageWidth(view), before, 1e-9);
    EXPECT_EQ(view.GetViewportHeight(), c.toHeight);
  }

  CViewDefinition field = PerspectiveView();
  // The first argument is read according to the projection: degrees of field in perspective, view
  // height in model units in parallel, where 12 over 200 rows gives 0.06 per pixel.
  field.SetViewportAndField(50, 300, 200);
  EXPECT_EQ(field.GetCamera().FOV, 50.0);
  EXPECT_NEAR(field.GetAspect(), 1.5, 1e-15);
  CViewDefinition parallelField = ParallelView();
  parallelField.SetViewportAndField(12, 300, 200);
  EXPECT_EQ(parallelField.GetCamera().Height, 12.0);
  EXPECT_NEAR(parallelField.GetPixelSize(), 12.0 / 200, 1e-15);
}

TEST(ViewDefinition, FrustumPlanesEncloseWhatIsSeen) {
  for (const CViewDefinition& view : {PerspectiveView(), ParallelView()}) {
    SCOPED_TRACE(view.GetCamera().Perspective);
    CPlane3d planes[6];
    view.GetFrustumPlanes(planes[0], planes[1], planes[2], planes[3], planes[4], planes[5]);
    for (const CPlane3d& plane : planes) {
      EXPECT_NEAR(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c, 1, 1e-12);
    }
    EXPECT_LT(SignedDistance(planes[0], view.GetCamera().Target), 0);
    // Just outside each side of the view (planes in the order left, right,
    // top, bottom), then before the near and beyond the far distance.
    const CCamera& camera = view.GetCamera();
    // The probes sit 5 pixels outside one edge and at mid window depth, between near and far, so
    // just the plane of that edge should reject them.
    const CPoint3d windowProbes[4] = {{-5, 300, 0.5}, {805, 300, 0.5}, {400, -5, 0.5}, {400, 605, 0.5}};
    CPoint3d probes[6];
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(view.ScreenToModel(windowProbes[i], probes[i]));
    }
    // Both points lie on the view axis, within the four sides, at depths 0.5 and 750 against
    // planes at 1 and 500.
    probes[4] = camera.Eye + camera.GetDirection() * (0.5 * view.GetNearPlane());
    probes[5] = camera.Eye + camera.GetDirection() * (1.5 * view.GetFarPlane());
    // The probe must be outside its own plane and inside the other five, which catches swapped
    // planes as well as reversed normals.
    for (int outside = 0; outside < 6; ++outside) {
      EXPECT_GT(SignedDistance(planes[outside], probes[outside]), 0) << outside;
      for (int other = 0; other < 6; ++other) {
        if (other != outside) {
          EXPECT_LT(SignedDistance(planes[other], probes[outside]), 0) << outside << " " << other;
        }
      }
    }
  }
}

TEST(ViewDefinition, PickPlanesBoundThePixelRectangle) {
  for (bool perspective : {true, false}) {
    SCOPED_TRACE(perspective);
    const CViewDefinition view = perspective ? PerspectiveView() : ParallelView();
    const int x0 = 300, x1 = 420, y0 = 200, y1 = 260;
    CPlane3d left, right, bottom, top, nearPlane, farPlane;
    // Bottom comes before top here, the reverse of GetFrustumPlanes. As screen y runs down, y0 =
    // 200 belongs to the top plane and y1 = 260 to the bottom.
    view.GetPickPlanes(x0, x1, y0, y1, left, right, bottom, top, nearPlane, farPlane);
    // Each corner ray lies in both of its side planes.
    struct Corner {
      int x, y;
      const CPlane3d* first;
      const CPlane3d* second;
    };
    const Corner corners[] = {{x0, y0, &left, &top}, {x0, y1, &left, &bottom}, {x1, y1, &right, &bottom},
                              {x1, y0, &right, &top}};
    for (const Corner& corner : corners) {
      const CPoint3d nearPoint = view.ScreenToNearPlane(corner.x, corner.y);
      const CLine3d ray = view.GetPickRay(corner.x, corner.y);
      for (double t : {0.0, 10.0, 200.0}) {
        // A perspective ray starts at the eye, where the side planes meet. The parallel check
        // starts from the near-plane point and follows the view direction, which its side planes
        // contain.
        const CPoint3d p = perspective ? ray.origin + ray.direction * t : nearPoint + ray.direction * t;
        EXPECT_NEAR(SignedDistance(*corner.first, p), 0, 1e-6);
        EXPECT_NEAR(SignedDistance(*corner.second, p), 0, 1e-6);
      }
    }
    // Model points that show inside the rectangle are inside every plane;
    // points beside it are outside one.
    const CCamera& camera = view.GetCamera();
    for (int i = 0; i < 400; ++i) {
      // The sines scatter repeatable points up to 12 units from the target on every axis, at most
      // 20.8 away. The eye is 22.91 away, so no sample falls behind the eye or before the near
      // plane at depth 1.
      const CPoint3d p = camera.Target + CVector3d(std::sin(i * 1.7) * 12, std::cos(i * 2.3) * 12, std::sin(i * 0.9) * 12);
      const CPoint3d s = Screen(view, p);
      // Points within 1e-6 pixel of an edge count as neither inside nor outside, so rounding there
      // cannot fail the test.
      const bool inside = s.x > x0 + 1e-6 && s.x < x1 - 1e-6 && s.y > y0 + 1e-6 && s.y < y1 - 1e-6;
      const bool outside = s.x < x0 - 1e-6 || s.x > x1 + 1e-6 || s.y < y0 - 1e-6 || s.y > y1 + 1e-6;
      double worst = -std::numeric_limits<double>::infinity();
      for (const CPlane3d* plane : {&left, &right, &bottom, &top, &nearPlane, &farPlane}) {
        // The largest signed distance settles it: below 0 the point is inside all six planes,
        // above 0 at least one rejects it.
        worst = std::max(worst, SignedDistance(*plane, p));
      }
      if (inside) {
        EXPECT_LT(worst, 0) << i;
      } else if (outside) {
        EXPECT_GT(worst, 0) << i;
      }
    }
    // No far plane: a zero normal that nothing lies outside.
    EXPECT_EQ(farPlane.a, 0.0);
    EXPECT_EQ(farPlane.c, 0.0);
    // Zero times 1e300 is still 0, so the distance is just d, which has to be negative for the
    // plane to accept such a remote point.
    EXPECT_LT(SignedDistance(farPlane, CPoint3d(1e300, 0, 0)), 0);
    EXPECT_GT(SignedDistance(nearPlane, camera.Eye - camera.GetDirection() * 1.0), 0);

    // The corner and aperture forms lead to the same planes.
    CPlane3d fromCorners[6], fromAperture[6];
    // The corners are passed in reverse, as from a drag toward the upper left, and must be put in
    // order before the planes are built.
    view.GetPickPlanesForCorners(x1, y1, x0, y0, fromCorners);
    EXPECT_NEAR(fromCorners[0].d, left.d, 1e-12);
    EXPECT_NEAR(fromCorners[3].b, top.b, 1e-12);
    // The last argument is the full side of the square: 60 around (360, 230) spans 330 to 390 and
    // 200 to 260.
    view.GetPickPlanesForAperture(360, 230, 60, fromAperture);
    CPlane3d square[6];
    view.GetPickPlanes(330, 390, 200, 260, square[0], square[1], square[2], square[3], square[4], square[5]);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(fromAperture[i].d, square[i].d, 1e-12) << i;
    }
  }
}

TEST(ViewDefinition, BoxPlanesFollowTheTransform) {
  const CBoundingBox3d box(0, 2, 0, 4, 0, 6);
  const CTransform transform =
      CTransform::Rotation(CPoint3d(1, 1, 1), CVector3d(0, 0, 1), 30 * kViewDefinitionDeg) * CTransform::Translation(CVector3d(5, 0, 0));
  CPlane3d planes[6];
  CViewDefinition::GetBoxPlanes(box, transform, planes);
  const CPoint3d centre = transform.TransformPoint(CPoint3d(1, 2, 3));
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    EXPECT_LT(SignedDistance(planes[face], centre), 0);
    // Faces in the order xmin, xmax, ymin, ymax, zmin, zmax.
    CPoint3d onFace(1, 2, 3);
    // Two faces share an axis, so face / 2 picks the axis and an odd face is the high side. Face 3
    // is ymax: y becomes 4 and the distance 0, then y becomes 5 and the distance 1. Getting
    // exactly 1 also shows that the normal has unit length and points outward.
    double* coordinate = face < 2 ? &onFace.x : face < 4 ? &onFace.y : &onFace.z;
    const double low[3] = {0, 0, 0};
    const double high[3] = {2, 4, 6};
    *coordinate = face % 2 == 0 ? low[face / 2] : high[face / 2];
    EXPECT_NEAR(SignedDistance(planes[face], transform.TransformPoint(onFace)), 0, 1e-12);
    *coordinate += face % 2 == 0 ? -1 : 1;
    EXPECT_NEAR(SignedDistance(planes[face], transform.TransformPoint(onFace)), 1, 1e-12);
  }
}

TEST(ViewDefinition, CopiesAndCameraComparison) {
  const CViewDefinition view = PerspectiveView();
  CViewDefinition copy = view;
  EXPECT_TRUE(copy.IsSameCamera(view));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(copy.GetViewProjectionMatrix().a[i], view.GetViewProjectionMatrix().a[i]);
  }
  // No target is given, so the former eye-target distance of about 22.91 is carried over along the
  // new direction.
  copy.SetCameraEyeDirection(CPoint3d(0, 0, 30), CUnitVector3d(0, 0, -1), CUnitVector3d(0, 1, 0));
  EXPECT_FALSE(copy.IsSameCamera(view));
  EXPECT_NEAR(copy.GetCamera().GetDistance(), view.GetCamera().GetDistance(), 1e-9);
  copy.CopyCameraFrom(view);
  EXPECT_TRUE(copy.IsSameCamera(view));
  // Without a centre the scaling is about the origin. With (0, 0, 10) as centre, the eye at (20,
  // -40, 10) moves halfway toward it, to (10, -20, 10).
  copy.ScaleCamera(2);
  ViewDefinitionExpectPoint(copy.GetCamera().Eye, CPoint3d(20, -40, 10));
  copy.ScaleCamera(0.5, CPoint3d(0, 0, 10));
  ViewDefinitionExpectPoint(copy.GetCamera().Eye, CPoint3d(10, -20, 10));
  copy.TransformCamera(CTransform::Translation(CVector3d(0, 0, -5)));
  ViewDefinitionExpectPoint(copy.GetCamera().Eye, CPoint3d(10, -20, 5));
  int x, y, w, h;
  copy.GetViewportRect(x, y, w, h);
  EXPECT_EQ(w, 800);
  copy.GetViewportCenter(x, y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
}

}  // namespace
