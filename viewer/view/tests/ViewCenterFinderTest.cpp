/*
 * Checks the point around which a view turns, and the centre of what is visible, on small models
 * made of edges. Each test fills the model, builds a finder on the view and compares the returned
 * point with one worked out by hand. The fixture's camera looks along +Y from y = -10, so the
 * depth of a point is its y plus 10. A finder keeps the vertex count of its search, which is why a
 * changed model gets a new finder.
 */
#include "viewer/view/view_center_finder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/scenes/rendering_options.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "viewer/view/tests/support/RecordingRenderer.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::testing::RecordingDesignView;

class ViewCenterFinderTest : public ::testing::Test {
 protected:
  ViewCenterFinderTest() {
    view.renderer.definition.SetViewportSize(400, 300);
    view.renderer.definition.SetCamera(CCamera(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)));
    view.SetModel(&model);
  }
  // Detaches the view from the model while both members still exist.
  ~ViewCenterFinderTest() override { view.SetModel(nullptr); }

  // Each edge gets two vertices of its own, so a corner shared by several edges is counted once
  // for each of them. The expected averages rely on this.
  void AddEdge(const CPoint3d& a, const CPoint3d& b) {
    model.GetRootComponent()->AddEntity(new CEdge(new CVertex(a), new CVertex(b)));
  }
  // The twelve edges of the box.
  void AddBox(const CPoint3d& low, const CPoint3d& high) {
    CBoundingBox3d box;
    box.Add(low);
    box.Add(high);
    // Corners whose indices differ in one bit share an edge. Starting only from the corner with
    // that bit clear lists each edge once: 8 corners × 3 bits / 2 = 12.
    for (int a = 0; a < 8; ++a)
      for (int bit = 1; bit < 8; bit <<= 1)
        if ((a & bit) == 0) AddEdge(box.GetCorner(a), box.GetCorner(a | bit));
  }
  // The outline of a wall across the view at y.
  void AddWall(double y) {
    const std::array<CPoint3d, 4> c = {CPoint3d(-8, y, -8), CPoint3d(8, y, -8), CPoint3d(8, y, 8),
                                       CPoint3d(-8, y, 8)};
    // The modulo closes the outline by joining corner 3 to corner 0.
    for (int k = 0; k < 4; ++k) AddEdge(c[k], c[(k + 1) % 4]);
  }

  CVellomarModel model{true};
  RecordingDesignView view;
};

TEST_F(ViewCenterFinderTest, ANearBoxBeforeAFarWallPivotsAtTheBoxDepthOnTheCentreRay) {
  // A box 10 to 11 in front of the eye, straddling the centre ray, seen
  // through its front edges; the wall lies 60 away.
  AddBox(CPoint3d(-0.5, 0, -0.5), CPoint3d(0.5, 1, 0.5));
  AddWall(50);
  CViewCenterFinder finder(&view);
  int x = 0, y = 0;
  CPoint3d screen;
  // Presses the pixel over the middle of a front vertical edge, so that the box is what gets
  // picked. Adding 0.5 before the cast rounds to the nearest pixel.
  ASSERT_TRUE(view.GetViewDefinitionConst()->WorldToScreen(CPoint3d(0.5, 0, 0), screen));
  x = static_cast<int>(screen.x + 0.5);
  y = static_cast<int>(screen.y + 0.5);
  const CPoint3d pivot = finder.FindPivot(x, y);
  EXPECT_NEAR(pivot.x, 0.0, 1e-9);
  // The box spans depths 10 to 11, mean 10.5, which is y = 0.5. The wall at depth 60 has no part
  // in it. The pivot lies on the centre ray, not under the pressed pixel, so x and z are 0.
  EXPECT_NEAR(pivot.y, 0.5, 1e-9);
  EXPECT_NEAR(pivot.z, 0.0, 1e-9);
  EXPECT_TRUE(finder.IsComplete());
}

TEST_F(ViewCenterFinderTest, EmptySkyCountsEveryVisibleVertexAndScreenTextsNeverMoveThePivot) {
  // Off the centre ray and away from the pressed pixel: nothing is picked.
  AddBox(CPoint3d(2, 0, 1), CPoint3d(3, 2, 2));
  AddWall(30);
  CViewCenterFinder finder(&view);
  const CPoint3d pivot = finder.FindPivot(5, 5);
  // Box vertices lie 10 and 12 deep, the wall's 40: each edge hands over
  // both ends, so the average is over 12 box edges and 4 wall edges.
  const double expected = (12 * (10.0 + 12.0) / 2.0 * 2 + 4 * 2 * 40.0) / (12 * 2 + 4 * 2);
  EXPECT_NEAR(pivot.x, 0.0, 1e-9);
  EXPECT_NEAR(pivot.y, -10.0 + expected, 1e-9);
  EXPECT_NEAR(pivot.z, 0.0, 1e-9);

  // The text adds neither to the count nor to the average.
  model.GetRootComponent()->AddEntity(new CText(u"note", 10.0, 10.0));
  CViewCenterFinder again(&view);
  EXPECT_TRUE(again.FindPivot(5, 5).IsEqual(pivot, 1e-12));
  EXPECT_EQ(again.GetCount(), finder.GetCount());
}

TEST_F(ViewCenterFinderTest, AnEmptyModelGivesTheTargetAndTheRootCentre) {
  // Moves the camera off the axis, so that its target (3, 0, 2) cannot be mistaken for the model
  // origin.
  view.renderer.definition.SetCamera(CCamera(CPoint3d(3, -10, 2), CPoint3d(3, 0, 2), CUnitVector3d(0, 0, 1)));
  CViewCenterFinder finder(&view);
  EXPECT_TRUE(finder.FindPivot(100, 100).IsEqual(CPoint3d(3, 0, 2), 1e-12));
  EXPECT_EQ(finder.GetCount(), 0);
}

TEST_F(ViewCenterFinderTest, FindCentreIsTheCentreOfTheVisibleVertices) {
  AddBox(CPoint3d(-1, 0, -1), CPoint3d(1, 4, 3));
  // Behind the eye: not in view.
  AddEdge(CPoint3d(0, -30, 0), CPoint3d(1, -30, 0));
  CViewCenterFinder finder(&view);
  // The middle of the box from (-1, 0, -1) to (1, 4, 3). Had the edge at y = -30 counted, y would
  // be far below 2.
  EXPECT_TRUE(finder.FindCentre().IsEqual(CPoint3d(0, 2, 1), 1e-12));
}

TEST_F(ViewCenterFinderTest, WithAComponentOpenAndTheRestHiddenOnlyItsEntitiesCount) {
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Open", DefinitionKind::kComponent);
  model.GetRootComponent()->GetDefinitionList()->Add(definition);
  auto* instance = new CComponentInstance;
  model.GetRootComponent()->AddEntity(instance);
  definition->AddInstance(instance);
  // The shift puts the component's edge at (0, 2, -1) to (1, 4, 0) in the model, with its middle
  // at (0.5, 3, -0.5). A result in the component's own coordinates would fail the check below.
  instance->SetTransform(mirova::geometry::CTransform::Translation(mirova::geometry::CVector3d(1, 2, 0)));
  definition->AddEntity(new CEdge(new CVertex(CPoint3d(-1, 0, -1)), new CVertex(CPoint3d(0, 2, 0))));
  // Outside the open component.
  AddEdge(CPoint3d(-3, 10, 2), CPoint3d(-2, 12, 2));
  model.GetRenderingOptions()->SetInactiveHidden(true);
  model.PushEditPath(instance);
  CViewCenterFinder finder(&view);
  const CPoint3d centre = finder.FindCentre();
  EXPECT_EQ(finder.GetCount(), 2);
  EXPECT_TRUE(centre.IsEqual(CPoint3d(0.5, 3, -0.5), 1e-12));
  // With the rest shown, the other edge counts too.
  model.GetRenderingOptions()->SetInactiveHidden(false);
  CViewCenterFinder all(&view);
  all.FindCentre();
  EXPECT_EQ(all.GetCount(), 4);
  // Closes the component again so the model is not torn down in the middle of an edit.
  model.PopEditPath();
}

}  // namespace
