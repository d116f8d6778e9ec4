// The outline a cutting definition draws in its gluing plane.
#include "model/topology/perimeter_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/component_behavior.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/topology/loop.h"

namespace perimeter_finder_test {

using componenttest::Definitions;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

// A definition to draw on, along with its perimeter finder. Line and Rectangle take their corners
// from At, so edges that meet at a point share one vertex and the outline is connected. Sharing is
// by exact position and within one holder: the same point in the window and in a pane gives two
// vertices.
struct Window : Definitions {
  explicit Window(bool withUndo = false) : Definitions(withUndo) { window = Define(u"Window"); }
  // The vertex at the point, shared by every edge drawn to it.
  CVertex* At(CComponent* holder, const CPoint3d& p) {
    for (auto& [where, vertex] : vertices)
      if (where.first == holder && vertex->GetPosition() == p) return vertex;
    auto* vertex = new CVertex(p);
    vertices.push_back({{holder, p}, vertex});
    return vertex;
  }
  void Line(CComponent* holder, const CPoint3d& a, const CPoint3d& b) {
    holder->AddEntity(new CEdge(At(holder, a), At(holder, b)));
  }
  void Rectangle(CComponent* holder, double x0, double y0, double x1, double y1, double z = 0) {
    // With x0 < x1 and y0 < y1 the corners run counterclockwise seen from above, and the remainder
    // closes the ring from corner 3 back to 0. A rectangle drawn beside another adds its own edge
    // along the common side.
    const CPoint3d c[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    for (int i = 0; i < 4; ++i) Line(holder, c[i], c[(i + 1) % 4]);
  }
  CPerimeterFinder* Finder() { return window->GetPerimeterFinder(); }

  CComponentDefinition* window;
  std::vector<std::pair<std::pair<CComponent*, CPoint3d>, CVertex*>> vertices;
};

TEST(PerimeterFinderTest, ARectangleOnThePlaneGivesOneFaceFacingDown) {
  Window w;
  w.Rectangle(w.window, 0, 0, 2, 1);
  w.Rectangle(w.window, 5, 5, 6, 6, 1.0);  // above the plane: ignored
  CPerimeterFinder* finder = w.Finder();
  ASSERT_EQ(finder->GetFaceCount(), 1);
  CFace* face = finder->GetFace(0);
  // The rectangle was drawn counterclockwise, so facing down is the finder's choice and does not
  // follow the drawing order.
  EXPECT_NEAR(face->GetNormal().z, -1.0, 1e-9);
  EXPECT_EQ(finder->GetFaceEdgeCount(0), 4);
  // The face is the finder's own and is not placed among the entities of the definition.
  EXPECT_EQ(face->GetParent(), nullptr);
  CPoint3d outline[4];
  // The array has room for exactly the four corners. The transform is applied to the points handed
  // out, lifting them from z = 0 to 3.
  ASSERT_EQ(finder->GetFaceOuterPoints(0, outline, CTransform::Translation(CVector3d(0, 0, 3))), 4);
  for (const CPoint3d& p : outline) EXPECT_DOUBLE_EQ(p.z, 3.0);
  // The copies remember where they came from.
  for (int i = 0; i < finder->GetEdgeCount(); ++i) {
    CEdge* origin = finder->GetEdgeOrigin(finder->GetEdgeAt(i));
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->GetParent(), w.window);
  }
  // Asking again with nothing changed gives the finder already built.
  EXPECT_EQ(finder, w.Finder());
}

TEST(PerimeterFinderTest, NothingOnThePlaneGivesNothing) {
  Window w;
  w.Rectangle(w.window, 0, 0, 2, 1, 1.0);
  EXPECT_EQ(w.Finder()->GetFaceCount(), 0);
  EXPECT_EQ(w.Finder()->GetEdgeCount(), 0);
}

// Seven edges go in and four remain. The chain leaves the corner (2, 1) and ends at (4, 2); once
// its last edge is gone the one before it dangles in turn, so a single pass over the loose ends
// would not be enough.
TEST(PerimeterFinderTest, DanglingEdgesArePruned) {
  Window w;
  w.Rectangle(w.window, 0, 0, 2, 1);
  w.Line(w.window, {2, 1, 0}, {3, 2, 0});
  w.Line(w.window, {3, 2, 0}, {4, 2, 0});
  w.Line(w.window, {10, 10, 0}, {11, 10, 0});
  CPerimeterFinder* finder = w.Finder();
  EXPECT_EQ(finder->GetFaceCount(), 1);
  EXPECT_EQ(finder->GetEdgeCount(), 4);
  EXPECT_EQ(finder->GetFaceEdgeCount(0), 4);
}

TEST(PerimeterFinderTest, RectanglesSharingAnEdgeMergeIntoOneOutline) {
  Window w;
  w.Rectangle(w.window, 0, 0, 1, 1);
  w.Rectangle(w.window, 1, 0, 2, 1);
  CPerimeterFinder* finder = w.Finder();
  ASSERT_EQ(finder->GetFaceCount(), 1);
  EXPECT_EQ(finder->GetFace(0)->GetLoopCount(), 1);
  // Eight edges were drawn, two of them along x = 1, and that pair vanishes. The points (1, 0) and
  // (1, 1) stay in the outline, so it has six edges and not the four of a plain 2 by 1 rectangle.
  EXPECT_EQ(finder->GetFaceEdgeCount(0), 6);
  EXPECT_NEAR(finder->GetFace(0)->ComputeArea(), 2.0, 1e-9);
  EXPECT_EQ(finder->GetEdgeCount(), 6);
}

TEST(PerimeterFinderTest, ANestedRectangleIsDroppedAndNoHoleKept) {
  Window w;
  w.Rectangle(w.window, 0, 0, 10, 10);
  w.Rectangle(w.window, 3, 3, 4, 4);
  CPerimeterFinder* finder = w.Finder();
  ASSERT_EQ(finder->GetFaceCount(), 1);
  EXPECT_EQ(finder->GetFace(0)->GetLoopCount(), 1);
  // The area is the full 100, not 99, so the inner rectangle is neither a second face nor a hole.
  EXPECT_NEAR(finder->GetFace(0)->ComputeArea(), 100.0, 1e-9);
}

// An instance is listed when its definition cuts an opening and its plane coincides with the
// gluing plane, whichever way up it is.
TEST(PerimeterFinderTest, CuttingInstancesOnThePlaneAreListedAndCounted) {
  Window w;
  w.Rectangle(w.window, 0, 0, 4, 4);
  w.window->GetBehavior()->SetCutsOpening(true);
  CComponentDefinition* pane = w.Define(u"Pane");
  w.Rectangle(pane, 0, 0, 1, 1);
  pane->GetBehavior()->SetCutsOpening(true);
  CComponentDefinition* plain = w.Define(u"Plain");
  w.Rectangle(plain, 0, 0, 1, 1);
  CComponentInstance* onPlane = w.Place(pane, w.window, CTransform::Translation(CVector3d(1, 1, 0)));
  // Turned over in the plane is still on it; stood up or not cutting is not.
  w.Place(pane, w.window, CTransform::Rotation(CPoint3d(2, 2, 0), CVector3d(1, 0, 0), 3.14159265358979));
  w.Place(pane, w.window, CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), 1.0));
  w.Place(plain, w.window);
  CPerimeterFinder* finder = w.Finder();
  ASSERT_EQ(finder->GetInstanceCount(), 2);
  EXPECT_EQ(finder->GetInstance(0), onPlane);
  EXPECT_EQ(finder->GetFaceCount(), 1);
  // One face of the window itself plus one for each of the two listed instances.
  EXPECT_EQ(finder->GetTotalFaceCount(), 3);
}

TEST(PerimeterFinderTest, EditingOperationsClearTheirSlots) {
  Window w;
  w.Rectangle(w.window, 0, 0, 1, 1);
  CPerimeterFinder* finder = w.Finder();
  CFace* face = finder->GetFace(0);
  ASSERT_EQ(finder->IndexOfFace(face), 0);
  // Erasing empties the slot but does not close the gap, so callers walking by index must expect
  // null.
  finder->EraseFace(face);
  EXPECT_EQ(finder->GetFace(0), nullptr);
  // With the only face gone no edge is in use, so this clears the edge slots too.
  finder->EraseUnusedEdges();
  for (int i = 0; i < finder->GetEdgeCount(); ++i) EXPECT_EQ(finder->GetEdgeAt(i), nullptr);
  // The slots now hold null, yet a search for null must not report one of them as a match.
  EXPECT_EQ(finder->IndexOfEdge(nullptr), -1);
}

TEST(PerimeterFinderTest, TheFinderNeverEntersTheUndoLog) {
  Window w(true);
  // Drawn before the operation starts, so the operation can only hold what the finder itself
  // records.
  w.Rectangle(w.window, 0, 0, 1, 1);
  CUndoManager* undo = w.model.GetUndoManager();
  ASSERT_NE(undo, nullptr);
  CUndoOperation* operation = undo->StartOperation(1, u"Look");
  ASSERT_NE(operation, nullptr);
  // The finder is first asked for inside the open operation, so its faces and edges are created
  // while changes are being logged. Neither building it nor dropping it may leave a record.
  ASSERT_EQ(w.Finder()->GetFaceCount(), 1);
  EXPECT_TRUE(operation->IsEmpty());
  w.window->ClearPerimeterFinder();
  EXPECT_TRUE(operation->IsEmpty());
  undo->Abort(0, false);
}

}  // namespace perimeter_finder_test
