// The camera commands of the view, on the recording renderer: standard and
// iso views, wheel and window zooms, projection switches, centring and the
// history entry each command leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/core/selection_set.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/view_settings.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::testing::NoticeLog;
using mirova::testing::RecordingDesignView;

// Gives each test a 400 x 300 viewport, an empty model and a perspective camera at (3, -20, 4)
// aimed at the origin. Tests that need rounder numbers replace that camera with Look and read
// results back through Camera() and Definition(), which reach the renderer's own view definition.
class DesignViewCameraTest : public ::testing::Test {
 protected:
  DesignViewCameraTest() {
    Definition().SetViewportSize(400, 300);
    Look(CPoint3d(3, -20, 4), CPoint3d(0, 0, 0), true);
    view.SetModel(&model);
  }
  ~DesignViewCameraTest() override {
    // Detached here, while the model and the view are both still alive.
    view.SetModel(nullptr);
    // The wheel style is set through a static call, so it outlasts the fixture; without the reset
    // one test's style would carry into the next.
    ViewSettings::Reset();
  }
  CViewDefinition& Definition() { return view.renderer.definition; }
  const CCamera& Camera() { return Definition().GetCamera(); }
  // Replaces the whole camera instead of adjusting it. Up is z even for a straight-down view,
  // where it is parallel to the line of sight.
  void Look(const CPoint3d& eye, const CPoint3d& target, bool perspective) {
    CCamera camera(eye, target, CUnitVector3d(0, 0, 1));
    camera.Perspective = perspective;
    Definition().SetCamera(camera);
  }
  size_t History() { return view.GetDelegate()->GetHistory().size(); }
  // Compares component by component. A failure is reported at these lines, not at the caller's, so
  // a SCOPED_TRACE in the calling loop is what tells which case failed.
  static void ExpectNear(const CVector3d& a, const CVector3d& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
  static CVector3d V(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

  // Destruction runs in reverse order: the view goes first, then the scope, then the model that
  // both were given. The model therefore has to stay declared before them.
  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  RecordingDesignView view;
};

// Each command starts from the camera the previous one left, so the rows also test turning from
// one standard view to another. A command has to change the direction, keep the eye's distance
// from the target and leave one history entry.
TEST_F(DesignViewCameraTest, StandardViewsLookAlongTheirAxesAndRepeatNothing) {
  struct Case {
    int command;
    CVector3d direction;
    CVector3d up;
  };
  // The first two rows look along z, so they take y as up; the other four look horizontally and
  // keep z up.
  const Case cases[] = {
      {10501, {0, 0, -1}, {0, 1, 0}}, {10506, {0, 0, 1}, {0, 1, 0}}, {10502, {0, 1, 0}, {0, 0, 1}},
      {10505, {0, -1, 0}, {0, 0, 1}}, {10504, {1, 0, 0}, {0, 0, 1}}, {10503, {-1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const double distance = Camera().Eye.Distance(Camera().Target);
    // Cleared for each row so that the counts below concern this command alone.
    view.ClearCameraHistory();
    const size_t before = History();
    ASSERT_TRUE(view.RunStandardViewCommand(c.command));
    ExpectNear(V(Camera().GetDirection()), c.direction);
    ExpectNear(V(Camera().Up), c.up);
    EXPECT_EQ(History(), before + 1);
    // An empty model centres on the target, from the same distance.
    EXPECT_NEAR(Camera().Eye.Distance(Camera().Target), distance, 1e-9);
    const CPoint3d eye = Camera().Eye;
    // The same command again finds the view already in place: the eye stays put and no second
    // history entry appears.
    view.RunStandardViewCommand(c.command);
    EXPECT_TRUE(Camera().Eye.IsEqual(eye, 1e-12));
    EXPECT_EQ(History(), before + 1);
  }
  // A number outside the table is answered with false, which tells the caller that it was not a
  // standard view command.
  EXPECT_FALSE(view.RunStandardViewCommand(10600));
}

TEST_F(DesignViewCameraTest, IsoPicksTheNearestDiagonal) {
  // The three bits give the signs of x, y and z, covering all eight diagonals. For bits = 5 the
  // sign is (1, -1, 1) and the start is (1.3, -0.8, 0.6), which must come back as (1, -1, 1), not
  // normalized.
  for (int bits = 0; bits < 8; ++bits) {
    const CVector3d sign((bits & 1) ? 1 : -1, (bits & 2) ? 1 : -1, (bits & 4) ? 1 : -1);
    // Off the diagonal, but nearer to it than to any other.
    const CVector3d start(sign.x * 1.3, sign.y * 0.8, sign.z * 0.6);
    ExpectNear(view.ChooseIsoDirection(start), sign);
  }
  // In perspective the diagonal is doubled in x and y.
  view.SetIsoView(CVector3d(-1, 1, -1));
  // (-2, 2, -1) has length 3, so the camera must look along (-2/3, 2/3, -1/3).
  CVector3d expected(-2, 2, -1);
  expected.Normalize();
  ExpectNear(V(Camera().GetDirection()), expected);
}

// Runs both projections with both wheel styles, because one notch moves the camera in perspective
// but changes the ortho height in parallel projection.
TEST_F(DesignViewCameraTest, TheWheelZoomsByATenthAndWheelStyleZeroReverses) {
  struct Case {
    bool perspective;
    int style;
  };
  for (const Case& c : {Case{true, 0}, Case{true, 1}, Case{false, 0}, Case{false, 1}}) {
    SCOPED_TRACE(c.perspective);
    SCOPED_TRACE(c.style);
    Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), c.perspective);
    Definition().SetHeight(10.0);
    ViewSettings::SetWheelStyle(c.style);
    const double distance = Camera().Eye.Distance(Camera().Target);
    const double height = Definition().GetOrthoHeight();
    // The zoom distance: the depth of the point under the pixel, at least
    // the near distance.
    const double depth = std::max(Definition().GetNearPlane(), view.PickPoint(200, 150).y + 20.0);
    // The depth above has to be picked before this call, since the zoom moves the eye that it is
    // measured from. The pixel is the viewport centre, so the ray runs straight along y.
    view.ZoomWheel(200, 150, 1.0f);
    const double factor = c.style == 0 ? -0.1 : 0.1;
    if (c.perspective) {
      // Eye and target move together along the centre ray (k > 0 moves away).
      EXPECT_NEAR(Camera().Eye.Distance(Camera().Target), distance, 1e-9);
      // With a depth of 20, style 0 gives -20 + 2 = -18, which is closer, and style 1 gives -22,
      // which is farther away.
      EXPECT_NEAR(Camera().Eye.y, -20.0 - depth * factor, 1e-6);
    } else {
      // From a height of 10, style 0 leaves 9 and style 1 leaves 11.
      EXPECT_NEAR(Definition().GetOrthoHeight(), height * (1.0 + factor), 1e-9);
    }
    EXPECT_EQ(view.GetRedrawDetailFlags(), ViewSettings::GetRequiredCameraLOD());
  }
}

TEST_F(DesignViewCameraTest, AZoomWindowFillsTheViewWithTheRectangle) {
  const CCamera before = Camera();
  // A rectangle without width, and then one without height, must leave the camera alone.
  view.ZoomWindow({100, 100}, {100, 180});
  view.ZoomWindow({100, 100}, {160, 100});
  EXPECT_TRUE(Camera().Eye.IsEqual(before.Eye, 1e-12));

  // Parallel: the ortho height shrinks by the rectangle's share of the
  // height; the rectangle's centre comes to the viewport centre.
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), false);
  Definition().SetHeight(12.0);
  // Taken before the zoom, through the centre of the rectangle used below: (120 + 180) / 2 = 150
  // and (90 + 150) / 2 = 120.
  const mirova::geometry::CLine3d centreRay = view.GetPickRay(150, 120);
  view.ZoomWindow({120, 90}, {180, 150});
  // The rectangle takes 60 / 300 = 0.2 of the height but only 60 / 400 = 0.15 of the width, so the
  // height decides: 12 * 0.2 = 2.4.
  EXPECT_NEAR(Definition().GetOrthoHeight(), 12.0 * 60.0 / 300.0, 1e-9);
  CPoint3d screen;
  // Parallel pick rays here run along y, so shifting the origin by 20 in y stays on the ray and
  // must still land on the centre pixel.
  ASSERT_TRUE(Definition().WorldToScreen(centreRay.origin + CVector3d(0, 20, 0), screen));
  EXPECT_NEAR(screen.x, 200.0, 1e-6);
  EXPECT_NEAR(screen.y, 150.0, 1e-6);

  // Perspective, nothing drawn: the old target seen through the rectangle's
  // centre comes to the centre and the rectangle's height fills the view.
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), true);
  const mirova::geometry::CLine3d ray = view.GetPickRay(260, 100);
  // The foot of the perpendicular from the old target to the ray through the rectangle's centre;
  // it fixes the depth at which the rectangle is measured.
  const CPoint3d focus = ray.ProjectPoint(CPoint3d(0, 0, 0));
  // The point seen through the middle of the rectangle's upper side, at the same y as the focus.
  // Solving for t puts both points in one plane parallel to the screen, so the 30 pixels between
  // them must grow to 150.
  const CPoint3d top = [&] {
    const mirova::geometry::CLine3d edge = view.GetPickRay(260, 70);
    const double t = (focus.y - edge.origin.y) / edge.direction.y;
    return edge.origin + CVector3d(edge.direction.x, edge.direction.y, edge.direction.z) * t;
  }();
  view.ZoomWindow({240, 70}, {280, 130});
  ASSERT_TRUE(Definition().WorldToScreen(focus, screen));
  EXPECT_NEAR(screen.x, 200.0, 1e-6);
  EXPECT_NEAR(screen.y, 150.0, 1e-6);
  ASSERT_TRUE(Definition().WorldToScreen(top, screen));
  // Window y grows downwards, so 0 is the upper border of the viewport.
  EXPECT_NEAR(screen.y, 0.0, 1e-6);
}

TEST_F(DesignViewCameraTest, ZoomSelectionFitsTheSelectedEntitiesAlsoOutsideAnOpenComponent) {
  // Two boxes of edges in the root; the tall one is selected.
  const auto addBox = [&](const CPoint3d& low, const CPoint3d& high) {
    mirova::geometry::CBoundingBox3d box;
    box.Add(low);
    box.Add(high);
    std::vector<CEdge*> edges;
    for (int a = 0; a < 8; ++a)
      for (int bit = 1; bit < 8; bit <<= 1) {
        // Joins a corner only to neighbours whose extra bit is set, so each of the box's 12 edges
        // is made once and not again from its other end.
        if ((a & bit) != 0) continue;
        edges.push_back(new CEdge(new CVertex(box.GetCorner(a)), new CVertex(box.GetCorner(a | bit))));
        model.GetRootComponent()->AddEntity(edges.back());
      }
    return edges;
  };
  for (CEdge* edge : addBox(CPoint3d(10, 0, 0), CPoint3d(12, 1, 3))) model.GetSelectionSet()->Add(edge);
  // The larger, unselected box would widen the fit and shift its centre if it were counted.
  addBox(CPoint3d(-5, -5, -5), CPoint3d(0, 0, 0));
  // A component open for editing elsewhere, with the rest hidden.
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Open", DefinitionKind::kComponent);
  model.GetRootComponent()->GetDefinitionList()->Add(definition);
  auto* instance = new CComponentInstance;
  model.GetRootComponent()->AddEntity(instance);
  definition->AddInstance(instance);
  // Lies far to the side at x = 40, so a fit to the open component's content instead of the
  // selection would miss the expected centre.
  definition->AddEntity(new CEdge(new CVertex(CPoint3d(40, 0, 0)), new CVertex(CPoint3d(41, 0, 1))));

  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "component open, the rest hidden" : "nothing open");
    model.GetRenderingOptions()->SetInactiveHidden(open);
    // From here the selected box lies outside the edited component while inactive geometry is
    // hidden, and the zoom must still frame it. The pop at the end of the pass restores the path.
    if (open) model.PushEditPath(instance);
    Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), false);
    const size_t history = History();
    view.ZoomSelection();
    // Starts inverted so that the first projected corner sets all four limits. The view looks
    // along y, so four corners at one y are enough for the box's outline.
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (const double x : {10.0, 12.0})
      for (const double z : {0.0, 3.0}) {
        CPoint3d screen;
        ASSERT_TRUE(Definition().WorldToScreen(CPoint3d(x, 0.5, z), screen));
        x0 = std::min(x0, screen.x);
        x1 = std::max(x1, screen.x);
        y0 = std::min(y0, screen.y);
        y1 = std::max(y1, screen.y);
      }
    // The selected box alone fills the height to 95 percent, centred.
    EXPECT_NEAR((y1 - y0) / 300.0, 0.95, 1e-9);
    // The box is 2 wide and 3 high: 3 units fill 285 pixels and 2 units take 190, so the width
    // never limits the fit.
    EXPECT_NEAR((x0 + x1) / 2.0, 200.0, 1e-6);
    EXPECT_NEAR((y0 + y1) / 2.0, 150.0, 1e-6);
    EXPECT_EQ(History(), history + 1);
    // The zoom may not leave the hide-inactive option changed.
    EXPECT_EQ(model.GetRenderingOptions()->GetInactiveHidden(), open);
    if (open) model.PopEditPath();
  }
}

// The fixture starts in perspective, so each pair of toggles must come back to it.
TEST_F(DesignViewCameraTest, ProjectionTogglesReturnAndTwoPointLevelsTheView) {
  view.TogglePerspective();
  EXPECT_FALSE(Camera().Perspective);
  view.TogglePerspective();
  EXPECT_TRUE(Camera().Perspective);
  view.ToggleParallelProjection();
  EXPECT_FALSE(Camera().Perspective);
  view.ToggleParallelProjection();
  EXPECT_TRUE(Camera().Perspective);

  view.ToggleTwoPointPerspective();
  EXPECT_TRUE(view.IsTwoPointPerspective());
  EXPECT_NEAR(Camera().GetDirection().z, 0.0, 1e-12);
  // Levelling turns the direction only; the eye stays where it was although the old view sloped
  // down from z = 4.
  EXPECT_TRUE(Camera().Eye.IsEqual(CPoint3d(3, -20, 4), 1e-12));
  // From two-point perspective this toggle goes to ordinary perspective, not to parallel, whereas
  // the parallel toggle below goes straight to parallel.
  view.TogglePerspective();
  EXPECT_TRUE(Camera().Perspective);
  EXPECT_FALSE(Camera().Is2D);
  view.ToggleTwoPointPerspective();
  view.ToggleParallelProjection();
  EXPECT_FALSE(Camera().Perspective);

  // Looking straight down there is no level direction.
  Look(CPoint3d(0, 0, 20), CPoint3d(0, 0, 0), true);
  // The direction (0, 0, -1) has no horizontal part to keep, so the request must leave the camera
  // out of 2D.
  view.SetTwoPointPerspective();
  EXPECT_FALSE(Camera().Is2D);
}

TEST_F(DesignViewCameraTest, LeavingImagePanZoomOutsideItAnswersFalseAndPostsNothing) {
  // Created before both calls, so it would catch a notice from either of them.
  NoticeLog notices({"Changed To 3D"});
  EXPECT_FALSE(view.LeaveImagePanZoom(-1, -1));
  Definition().SetImagePanZoom(true, 2.0, 0.0, 0.0);
  EXPECT_TRUE(view.LeaveImagePanZoom(-1, -1));
  EXPECT_FALSE(Camera().Is2D);
  // No photo: no "Changed To 3D".
  EXPECT_TRUE(notices.notices.empty());
}

TEST_F(DesignViewCameraTest, CentreOnPixelBringsThePickedPointToTheCentre) {
  // A vertical edge at x = 2 seen from the front.
  Look(CPoint3d(0, -20, 0), CPoint3d(0, 0, 0), true);
  model.GetRootComponent()->AddEntity(new CEdge(new CVertex(CPoint3d(2, 0, -3)), new CVertex(CPoint3d(2, 0, 3))));
  CPoint3d screen;
  ASSERT_TRUE(Definition().WorldToScreen(CPoint3d(2, 0, 1), screen));
  const size_t before = History();
  // The pixel is rounded to whole numbers, which can put the picked point up to half a pixel off;
  // the 0.6 tolerance below allows for that.
  view.CentreOnPixel(static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)));
  ASSERT_TRUE(Definition().WorldToScreen(CPoint3d(2, 0, 1), screen));
  EXPECT_NEAR(screen.x, 200.0, 0.6);
  EXPECT_NEAR(screen.y, 150.0, 0.6);
  EXPECT_EQ(History(), before + 1);
  // The direction is kept.
  ExpectNear(V(Camera().GetDirection()), CVector3d(0, 1, 0));
}

TEST_F(DesignViewCameraTest, OnSizeTakesPositiveSizesOnly) {
  view.OnSize(640, 480);
  EXPECT_EQ(Definition().GetViewportWidth(), 640.0);
  // One bad dimension rejects the whole size: the height stays 480 and does not become 100.
  view.OnSize(0, 100);
  EXPECT_EQ(Definition().GetViewportWidth(), 640.0);
  EXPECT_EQ(Definition().GetViewportHeight(), 480.0);
}

TEST_F(DesignViewCameraTest, AligningToAFaceLooksStraightAtItAndShowsItWhole) {
  // A 2 x 4 rectangle in the plane x = 5, seen from the front left.
  CVertex* v[4] = {new CVertex(CPoint3d(5, 0, 0)), new CVertex(CPoint3d(5, 2, 0)), new CVertex(CPoint3d(5, 2, 4)),
                   new CVertex(CPoint3d(5, 0, 4))};
  CEdge* edges[4];
  for (int i = 0; i < 4; ++i) model.GetRootComponent()->AddEntity(edges[i] = new CEdge(v[i], v[(i + 1) % 4]));
  // The plane is -x + 5 = 0, with its normal towards negative x, where the eye starts. Looking
  // straight at the face therefore means looking along +x.
  auto* face = new CFace(4, edges, mirova::geometry::CPlane3d(-1, 0, 0, 5));
  model.GetRootComponent()->AddEntity(face);
  Look(CPoint3d(-10, -8, 6), CPoint3d(5, 1, 2), true);
  view.AlignViewToFace(face);
  ExpectNear(V(Camera().GetDirection()), CVector3d(1, 0, 0));
  EXPECT_TRUE(Camera().Target.IsEqual(CPoint3d(5, 1, 2), 1e-9));
  // Every corner inside, the taller side filling the height.
  double top = 1e30, bottom = -1e30;
  for (CVertex* vertex : v) {
    CPoint3d screen;
    ASSERT_TRUE(Definition().WorldToScreen(vertex->GetPosition(), screen));
    EXPECT_GE(screen.x, -1e-6);
    EXPECT_LE(screen.x, 400.0 + 1e-6);
    top = std::min(top, screen.y);
    bottom = std::max(bottom, screen.y);
  }
  // Unlike the selection zoom there is no margin: the 4-unit side spans all 300 pixels, which
  // leaves 150 for the 2-unit side.
  EXPECT_NEAR(top, 0.0, 1e-6);
  EXPECT_NEAR(bottom, 300.0, 1e-6);
}

}  // namespace
