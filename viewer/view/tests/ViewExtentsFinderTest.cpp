/*
 * Checks how the camera is moved or zoomed so that the model fills the viewport. Look sets the
 * starting camera, AddBoxEdges fills a model and remembers the box corners, and after the fit
 * ScreenExtents projects those corners with the new camera. FitExtents moves the camera itself;
 * the last two tests cover the 2D route, which measures the model on the near plane and changes
 * only the zoom scale.
 */
#include "viewer/view/view_extents_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "model/components/component.h"
#include "model/components/design_cs.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_plane.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "viewer/view/tests/support/RecordingRenderer.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::testing::RecordingDesignView;

class ViewExtentsFinderTest : public ::testing::Test {
 protected:
  ViewExtentsFinderTest() {
    Definition().SetViewportSize(400, 300);
    view.SetModel(&model);
  }
  // Detaches the view before the members are destroyed.
  ~ViewExtentsFinderTest() override { view.SetModel(nullptr); }

  CViewDefinition& Definition() { return view.renderer.definition; }
  void Look(const CPoint3d& eye, const CPoint3d& target, bool perspective) {
    CCamera camera(eye, target, CUnitVector3d(0, 0, 1));
    camera.Perspective = perspective;
    Definition().SetCamera(camera);
  }
  // The twelve edges of the box, listed in the root.
  void AddBoxEdges(const CPoint3d& low, const CPoint3d& high) { AddBoxEdges(model, low, high); }
  void AddBoxEdges(CVellomarModel& into, const CPoint3d& low, const CPoint3d& high) {
    CBoundingBox3d box;
    box.Add(low);
    box.Add(high);
    for (int a = 0; a < 8; ++a) {
      for (int bit = 1; bit < 8; bit <<= 1) {
        // Takes each edge only from the end whose bit is clear; otherwise all twelve would be
        // added twice.
        if ((a & bit) != 0) continue;
        into.GetRootComponent()->AddEntity(
            new CEdge(new CVertex(box.GetCorner(a)), new CVertex(box.GetCorner(a | bit))));
      }
    }
    // Holds the corners of the latest box only, so ScreenExtents measures that box even when an
    // earlier one was added.
    corners.clear();
    for (int k = 0; k < 8; ++k) corners.push_back(box.GetCorner(k));
  }
  // The corners' window extents after the fit: x0, x1, y0, y1.
  std::array<double, 4> ScreenExtents() {
    // The limits start inverted so that the first corner sets all four. A corner that cannot be
    // projected fails the test here. The result depends on the current camera, so call this after
    // the fit.
    std::array<double, 4> out = {1e30, -1e30, 1e30, -1e30};
    for (const CPoint3d& corner : corners) {
      CPoint3d screen;
      EXPECT_TRUE(Definition().WorldToScreen(corner, screen));
      out[0] = std::min(out[0], screen.x);
      out[1] = std::max(out[1], screen.x);
      out[2] = std::min(out[2], screen.y);
      out[3] = std::max(out[3], screen.y);
    }
    return out;
  }

  CVellomarModel model{true};
  RecordingDesignView view;
  std::vector<CPoint3d> corners;
};

// The viewport is 400 by 300, so a 95 % fit means 380 across or 285 down. The first box is 1 wide
// and 10 high: its height becomes 285 and its width about 28.5. The second is 12 wide and 1 high:
// its width becomes 380 and its height about 31.7.
TEST_F(ViewExtentsFinderTest, ParallelFitsTheLimitingExtentToNinetyFivePercent) {
  struct Case {
    const char* what;
    CPoint3d low;
    CPoint3d high;
    bool byHeight;
  };
  const Case cases[] = {
      {"tall and narrow", CPoint3d(2, 3, -4), CPoint3d(3, 4, 6), true},
      {"wide and flat", CPoint3d(-7, 0, 1), CPoint3d(5, 2, 2), false},
  };
  for (const Case& c : cases) {
    // A new model for each row keeps the first box out of the second fit.
    CVellomarModel fresh{true};
    view.SetModel(&fresh);
    AddBoxEdges(fresh, c.low, c.high);
    Look(CPoint3d(0, -50, 0), CPoint3d(0, 0, 0), false);
    CViewExtentsFinder finder(&view);
    finder.FitExtents(nullptr);
    const auto e = ScreenExtents();
    if (c.byHeight) {
      EXPECT_NEAR((e[3] - e[2]) / 300.0, 0.95, 1e-9) << c.what;
      EXPECT_LT(e[1] - e[0], 380.0) << c.what;
    } else {
      EXPECT_NEAR((e[1] - e[0]) / 400.0, 0.95, 1e-9) << c.what;
      EXPECT_LT(e[3] - e[2], 285.0) << c.what;
    }
    // Centred in the viewport.
    EXPECT_NEAR((e[0] + e[1]) / 2.0, 200.0, 1e-6) << c.what;
    EXPECT_NEAR((e[2] + e[3]) / 2.0, 150.0, 1e-6) << c.what;
    // The eye stays in front of everything.
    EXPECT_LT(Definition().GetCamera().Eye.y, c.low.y - Definition().GetNearPlane()) << c.what;
    EXPECT_EQ(finder.GetPassCount(), 1) << c.what;
    // The fresh model ends with this pass of the loop, so the view has to let go of it first.
    view.SetModel(&model);
  }
}

TEST_F(ViewExtentsFinderTest, PerspectiveFitKeepsEveryCornerInsideWithTheMargin) {
  AddBoxEdges(CPoint3d(-3, -2, 0), CPoint3d(5, 4, 3));
  Look(CPoint3d(30, -40, 25), CPoint3d(0, 0, 0), true);
  // Saved before the fit, which replaces the camera. The fit may move the eye but must not turn
  // the view.
  const CUnitVector3d before = Definition().GetCamera().GetDirection();
  CViewExtentsFinder finder(&view);
  finder.FitExtents(nullptr);
  const auto e = ScreenExtents();
  EXPECT_GE(e[0], 0.0);
  EXPECT_LE(e[1], 400.0);
  EXPECT_GE(e[2], 0.0);
  EXPECT_LE(e[3], 300.0);
  // The limiting side comes close to its edge, inside the 5 % margin.
  const double fill = std::max((e[1] - e[0]) / 400.0, (e[3] - e[2]) / 300.0);
  EXPECT_GT(fill, 0.8);
  EXPECT_LT(fill, 0.97);
  // The direction is kept.
  const CUnitVector3d after = Definition().GetCamera().GetDirection();
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
  EXPECT_NEAR(after.z, before.z, 1e-9);
}

TEST_F(ViewExtentsFinderTest, AnEyeCloserThanOneUnitToTheModelStepsBack) {
  // The fit scales with the model, so a box a thousand times smaller fits
  // from a thousand times nearer, unless the eye ends up less than a unit in
  // front of the model: then it steps back 1.05263 more (and the 5 % margin
  // scales that step as well).
  const CPoint3d eye(30, -40, 25);
  CPoint3d fitted[2];
  // The ratio of the sizes is 1000. Both boxes are scaled about the origin, which is also the
  // camera's target, so without the step back the second eye would be the first divided by 1000.
  const double sizes[2] = {10.0, 0.01};
  CVellomarModel small{true};
  CVellomarModel* models[2] = {&model, &small};
  for (int k = 0; k < 2; ++k) {
    const double s = sizes[k];
    view.SetModel(models[k]);
    AddBoxEdges(*models[k], CPoint3d(-0.3 * s, -0.2 * s, 0), CPoint3d(0.5 * s, 0.4 * s, 0.3 * s));
    Look(eye, CPoint3d(0, 0, 0), true);
    CViewExtentsFinder finder(&view);
    finder.FitExtents(nullptr);
    fitted[k] = Definition().GetCamera().Eye;
  }
  // Returns the view to the fixture's model, since the small one is a local.
  view.SetModel(&model);
  const CUnitVector3d direction = Definition().GetCamera().GetDirection();
  // About 1.108, the step after the margin has scaled it. It is subtracted along the view
  // direction, because moving back means moving against it. Both fits started from the same camera
  // and keep its direction, so the last one's serves for both.
  const double step = 1.05263 / 0.95;
  EXPECT_NEAR(fitted[1].x, fitted[0].x / 1000.0 - direction.x * step, 1e-9);
  EXPECT_NEAR(fitted[1].y, fitted[0].y / 1000.0 - direction.y * step, 1e-9);
  EXPECT_NEAR(fitted[1].z, fitted[0].z / 1000.0 - direction.z * step, 1e-9);
  // The large fit did not step: its eye is well over a unit from the box.
  EXPECT_GT(fitted[0].Distance(CPoint3d(0, 0, 0)), 10.0);
}

TEST_F(ViewExtentsFinderTest, AnEmptyModelTurnsToTheAxesOriginAtTheSameDistance) {
  Look(CPoint3d(10, -10, 10), CPoint3d(1, 1, 1), true);
  // With nothing to fit there is no size to derive a distance from, so the old one, about 16.82,
  // has to survive both fits below.
  const double distance = CPoint3d(10, -10, 10).Distance(CPoint3d(1, 1, 1));
  model.GetRenderingOptions()->SetDisplayDesignAxes(true);
  // The model hands the axes it had back to the caller.
  model.SetDesignAxes(new CDesignCS(CPoint3d(4, 5, 6), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 1, 0),
                                    CUnitVector3d(0, 0, 1)))
      ->Erase();
  const CUnitVector3d direction = Definition().GetCamera().GetDirection();
  CViewExtentsFinder finder(&view);
  finder.FitExtents(nullptr);
  const CCamera& camera = Definition().GetCamera();
  // The target jumps to the axes' origin and the eye moves along with it, so direction and
  // distance stay the same.
  EXPECT_TRUE(camera.Target.IsEqual(CPoint3d(4, 5, 6), 1e-9));
  EXPECT_NEAR(camera.Eye.Distance(camera.Target), distance, 1e-9);
  EXPECT_NEAR(camera.GetDirection().x, direction.x, 1e-9);
  // Without the axes shown: the model origin.
  model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  CViewExtentsFinder again(&view);
  // Starts from the camera the first fit left behind, so the target really has to move from (4, 5,
  // 6) back to the origin.
  again.FitExtents(nullptr);
  EXPECT_TRUE(Definition().GetCamera().Target.IsEqual(CPoint3d(0, 0, 0), 1e-9));
  EXPECT_NEAR(Definition().GetCamera().Eye.Distance(CPoint3d(0, 0, 0)), distance, 1e-9);
}

// Edges alone settle in one pass. The same model with one visible text takes four.
TEST_F(ViewExtentsFinderTest, ATextKeepsThePassesGoing) {
  AddBoxEdges(CPoint3d(0, 0, 0), CPoint3d(1, 1, 1));
  Look(CPoint3d(5, -10, 5), CPoint3d(0, 0, 0), true);
  CViewExtentsFinder plain(&view);
  plain.FitExtents(nullptr);
  EXPECT_EQ(plain.GetPassCount(), 1);
  auto* text = new CText;
  text->SetText(u"note");
  model.GetRootComponent()->AddEntity(text);
  // A hidden text would say nothing about the passes, so its visibility is made sure of first.
  ASSERT_TRUE(text->IsVisible(&view));
  CViewExtentsFinder annotated(&view);
  annotated.FitExtents(nullptr);
  EXPECT_EQ(annotated.GetPassCount(), 4);
}

// A point exactly at the near plane distance is left out, while the other end of the same edge
// still counts. The filter works on single points, not on whole edges.
TEST_F(ViewExtentsFinderTest, TwoDModeRefusesAPointOnTheNearPlaneInPerspective) {
  Look(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), true);
  const double nearDistance = Definition().GetNearPlane();
  CViewExtentsFinder finder(&view);
  mirova::geometry::CBoundingBox2d box;
  // Beyond the near plane, on it, and behind the eye.
  const std::vector<CDrawingElement*> none;
  // An empty list yields no bounds and false. Passing null instead, as below, measures the model's
  // own entities.
  ASSERT_FALSE(finder.ComputeScreenBounds(box, &none));
  model.GetRootComponent()->AddEntity(
      new CEdge(new CVertex(CPoint3d(1, -10 + nearDistance, 0)), new CVertex(CPoint3d(2, 0, 1))));
  ASSERT_TRUE(finder.ComputeScreenBounds(box, nullptr));
  // Only the far end counts, scaled onto the near plane: x = 2 × near / 10.
  EXPECT_NEAR(box.xmin, 2.0 * nearDistance / 10.0, 1e-9);
  // Minimum and maximum agree because one point is left, (2, 0, 1) at depth 10. Had the near end
  // counted, xmax would be 1.
  EXPECT_NEAR(box.xmax, 2.0 * nearDistance / 10.0, 1e-9);
  EXPECT_NEAR(box.ymax, 1.0 * nearDistance / 10.0, 1e-9);
}

TEST_F(ViewExtentsFinderTest, FitScreenBoundsZoomsToTheBoxWithFivePercentMore) {
  Look(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), true);
  model.GetRootComponent()->AddEntity(new CEdge(new CVertex(CPoint3d(-1, 0, -0.5)), new CVertex(CPoint3d(3, 0, 0.5))));
  CViewExtentsFinder finder(&view);
  ASSERT_TRUE(finder.FitScreenBounds(nullptr));
  double left, right, bottom, top;
  Definition().GetFrustumExtents(left, right, bottom, top, false);
  const double nearDistance = Definition().GetNearPlane();
  // The edge lies at depth 10, so its 4 by 1 extent shrinks by near / 10 on the near plane, where
  // the frustum is measured too.
  const double boxWidth = 4.0 * nearDistance / 10.0;
  const double boxHeight = 1.0 * nearDistance / 10.0;
  const CCamera& camera = Definition().GetCamera();
  // The larger ratio decides, so that both dimensions fit, and 1.05 leaves the margin. A box half
  // as wide as the frustum, and limited by its width, would give 0.525.
  EXPECT_NEAR(camera.Scale2D, 1.05 * std::max(boxWidth / (right - left), boxHeight / (top - bottom)), 1e-9);
}

}  // namespace
