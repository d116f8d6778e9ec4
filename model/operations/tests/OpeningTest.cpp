/*
 * Exercises the path from a cutting component glued to a wall, through the opening loops the wall
 * face enumerates, to the triangles left once those loops are cut out. The tests start from the
 * shared 10 x 10 wall in z = 0, make a window definition, place and glue an instance of it, and
 * then ask for a fresh enumerator or tessellation. The loops stay those of the definition, so
 * their positions come from the instance transforms, which the corner helpers make visible.
 * Triangle areas tell whether an opening was removed exactly once, and a last test compares the
 * covered region with shapely.
 */
#include "model/operations/opening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/relationship.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/face_tesselator.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/perimeter_finder.h"
#include "model/topology/polygon2d.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using operationstest::FreeRectangle;
using operationstest::Move;
using operationstest::Wall;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygon2d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// Mirrored in x, then moved: x in [0, w] lands in [x - w, x].
CTransform MirrorX(double x, double y) { return Move(x, y) * CTransform::Scaling(-1, 1, 1); }

// The placed corners of an opening loop, in ring order.
std::vector<CPoint3d> Corners(const COpeningLoop& loop) {
  // Three doubles per edge use. An opening without a loop gets an empty buffer, so GetPoints has
  // to write nothing in that case.
  std::vector<double> room(3 * (loop.GetLoop() ? loop.GetLoop()->GetEdgeUseCount() : 0));
  std::vector<CPoint3d> corners;
  const int count = loop.GetPoints(room.data(), false);
  for (int i = 0; i < count; ++i) corners.emplace_back(room[3 * i], room[3 * i + 1], room[3 * i + 2]);
  return corners;
}

// Compares each axis on its own within 1e-9. The z test against 0 holds the corner to the wall's
// plane.
bool HasCorner(const std::vector<CPoint3d>& corners, double x, double y) {
  for (const CPoint3d& p : corners)
    if (std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9 && std::abs(p.z) < 1e-9) return true;
  return false;
}

// Records triangles, and the normals that came with them.
struct Triangles : CFaceTesselator {
  // face_ is inherited, so it is assigned in the body; a constructor's initialiser list cannot
  // name a base class member.
  explicit Triangles(CFace* face) { face_ = face; }
  void Begin() override {}
  void Vertex(const CPoint3d& p) override { points.push_back(p); }
  void Normal(const CVector3d& n) override { normals.push_back(n); }
  // Summed without sign: overlapping triangles would show.
  double Area() const {
    double area = 0;
    // Points arrive three to a triangle. In z = 0 the cross product's z is twice the signed area:
    // (0,0), (2,0), (0,3) give 6, hence 3.
    for (size_t i = 0; i + 2 < points.size(); i += 3)
      area += std::abs((points[i + 1] - points[i]).Cross(points[i + 2] - points[i]).z) / 2;
    return area;
  }
  std::vector<CPoint3d> points;
  std::vector<CVector3d> normals;
};

// Each row glues one 2 x 3 window and states how many loops the wall then reports and whether the
// loop counts as reversed.
TEST(OpeningTest, GluedInstancesGiveTheirLoopsAsTheCasesSay) {
  struct Case {
    const char* name;
    bool cuts;
    bool facingUp;
    bool mirrored;
    bool hidden;
    bool selected;
    bool withView;
    int loops;
    bool reversed;
  };
  // The loop is reversed when exactly one of facingUp and mirrored is set, because mirroring flips
  // the walking direction once more. Rows with 0 loops leave the reversed column unread.
  const Case cases[] = {
      {"cutting face like the host", true, true, false, false, false, false, 1, true},
      {"cutting face against the host", true, false, false, false, false, false, 1, false},
      {"mirrored, like the host", true, true, true, false, false, false, 1, false},
      {"mirrored, against the host", true, false, true, false, false, false, 1, true},
      {"cutting switched off", false, true, false, false, false, false, 0, false},
      {"hidden, with a view", true, true, false, true, false, true, 0, false},
      {"hidden but selected, with a view", true, true, false, true, true, true, 0, false},
      {"hidden, no view", true, true, false, true, false, false, 0, false},
      {"hidden but selected, no view: visible", true, true, false, true, true, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new wall for each row, so that windows glued by earlier rows are not counted.
    Wall wall;
    CComponentDefinition* window = wall.Window(2, 3, c.facingUp, c.cuts);
    // The window spans x from 0 to 2, so mirroring it and moving it to 6 lands it on 4 to 6, just
    // as the plain move to 4 does. One set of expected corners therefore serves both placements.
    CComponentInstance* instance = wall.Glue(window, c.mirrored ? MirrorX(6, 4) : Move(4, 4));
    instance->SetHidden(c.hidden);
    instance->SetSelectedBit(c.selected);
    testentities::TestView view;
    // Drawing hidden objects is switched on, yet both rows that pass the view expect no loop: the
    // option must not let a hidden instance cut.
    view.options.SetDrawHiddenObjects(true);
    auto openings = wall.Openings(c.withView ? &view : nullptr);
    ASSERT_EQ(openings->GetCount(), c.loops);
    if (c.loops == 0) continue;
    const COpeningLoop& loop = *openings->GetAt(0);
    EXPECT_EQ(loop.IsReversed(), c.reversed);
    EXPECT_EQ(loop.GetInstance(), instance);
    EXPECT_EQ(loop.GetFace(), wall.face);
    // The loop is the definition's own, by pointer. Only the transform held beside it puts it on
    // the wall.
    EXPECT_EQ(loop.GetLoop(), window->GetPerimeterFinder()->GetFace(0)->GetOuterLoop());
    const std::vector<CPoint3d> corners = Corners(loop);
    ASSERT_EQ(corners.size(), 4u);
    for (auto [x, y] : {std::pair{4.0, 4.0}, {6.0, 4.0}, {6.0, 7.0}, {4.0, 7.0}})
      EXPECT_TRUE(HasCorner(corners, x, y)) << x << ' ' << y;
    EXPECT_NEAR(loop.GetArea(), 6, 1e-9);
    // An extra transform applies on top of the placement. Doubling both sides multiplies the area
    // by four: 6 becomes 24.
    const CTransform doubled = CTransform::Scaling(2, 2, 2);
    EXPECT_NEAR(loop.GetArea(&doubled), 24, 1e-9);
  }
}

TEST(OpeningTest, NestedCuttingInstancesArePlacedWithBothTransforms) {
  Wall wall;
  CComponentDefinition* outer = wall.Window(4, 4);
  CComponentDefinition* inner = wall.Window(1, 1);
  // The inner origin goes to (2, 1) in the outer window and then, by the outer placement (3, 3),
  // to (5, 4). Its opposite corner (1, 1) ends at (6, 5).
  CComponentInstance* nested = wall.Place(inner, outer, Move(2, 1));
  outer->GetPerimeterFinder()->AddInstance(nested);
  wall.Glue(outer, Move(3, 3));

  auto openings = wall.Openings();
  ASSERT_EQ(openings->GetCount(), 2);
  EXPECT_TRUE(HasCorner(Corners(*openings->GetAt(0)), 3, 3));
  const std::vector<CPoint3d> innerCorners = Corners(*openings->GetAt(1));
  EXPECT_TRUE(HasCorner(innerCorners, 5, 4));
  EXPECT_TRUE(HasCorner(innerCorners, 6, 5));
  // Both loops name the same instance, the one glued to the wall, although the second outline
  // comes from the nested window.
  EXPECT_EQ(openings->GetAt(1)->GetInstance(), openings->GetAt(0)->GetInstance());

  // A nested instance that does not cut adds nothing.
  inner->GetBehavior()->SetCutsOpening(false);
  // The cutting switch is read when loops are gathered, so a new enumerator is needed to see the
  // change. The unique_ptr frees the raw enumerator at the end of the statement.
  EXPECT_EQ(std::unique_ptr<CEnumOpeningLoop>(wall.face->NewOpeningLoopEnumerator(nullptr))->GetCount(), 1);
}

TEST(OpeningTest, EnumerationCountsAndInsideTests) {
  Wall wall;
  CComponentDefinition* window = wall.Window(2, 2);
  // A perimeter face without loops keeps a null loop.
  window->GetPerimeterFinder()->AdoptFace(new CFace);
  wall.Glue(window, Move(4, 4));

  auto openings = wall.Openings();
  ASSERT_EQ(openings->GetCount(), 2);
  // The four sides of the window; the null loop counts as an opening but adds no edge uses.
  EXPECT_EQ(openings->GetEdgeUseCount(), 4u);
  EXPECT_EQ(openings->GetAt(1)->GetLoop(), nullptr);
  EXPECT_EQ(openings->GetAt(1)->GetArea(), 0);
  double room[6] = {};
  EXPECT_EQ(openings->GetAt(1)->GetPoints(room, true), 0);

  COpeningLoop* loop = nullptr;
  // Next hands out the loops in index order. At the end it returns false, and does so again on a
  // further call, until Reset starts over at the first loop.
  int handed = 0;
  while (openings->Next(loop)) EXPECT_EQ(loop, openings->GetAt(handed++));
  EXPECT_EQ(handed, 2);
  EXPECT_FALSE(openings->Next(loop));
  openings->Reset();
  ASSERT_TRUE(openings->Next(loop));
  EXPECT_EQ(loop, openings->GetAt(0));

  // Strict containment in the wall's frame.
  CPolygon2d outline;
  wall.face->GetOuterLoop()->ProjectToPolygon(wall.face->GetPlane(), outline);
  EXPECT_TRUE(openings->GetAt(0)->IsInsidePolygon(outline));
  // The opening's own outline, projected with its own transform, so the two boundaries coincide.
  // Shared boundary is not enough to count as inside.
  CPolygon2d touching;
  openings->GetAt(0)->GetLoop()->ProjectToPolygon(wall.face->GetPlane(), touching, &openings->GetAt(0)->GetTransform());
  EXPECT_FALSE(openings->GetAt(0)->IsInsidePolygon(touching));

  // The opening as a whole: every loop must be inside, and the null loop is
  // never inside anything.
  COpening opening;
  // The relationship taken from the first loop stands for the whole glued window, so the opening
  // gathers the null loop as well.
  ASSERT_TRUE(opening.InitFromRelationship(openings->GetAt(0)->GetRelationship(), nullptr));
  EXPECT_FALSE(opening.IsInsidePolygon(outline));
  EXPECT_EQ(opening.GetInstanceTransform().TransformPoint(CPoint3d()).x, 4);
  EXPECT_EQ(opening.GetPerimeterFinder(), window->GetPerimeterFinder());
}

// Walks one opening object through refused and accepted relationships: cutting off, ends swapped,
// then the proper glue.
TEST(OpeningTest, OpeningsAcceptOnlyVisibleCuttingGlue) {
  Wall wall;
  CComponentDefinition* window = wall.Window(2, 2, true, false);
  CComponentInstance* instance = wall.Place(window, wall.root, Move(4, 4));
  // Glued by hand, because the test needs the relationship itself, with the face first and the
  // instance second.
  auto* glue = new CRelationship(wall.face, instance);
  wall.root->GetRelationshipMap()->AddRelationship(glue);

  COpening opening;
  EXPECT_EQ(opening.GetFace(), nullptr);
  EXPECT_TRUE(opening.GetInstanceTransform().IsIdentity());
  // With the cutting off there are no loops: the opening is inside anything.
  EXPECT_FALSE(opening.InitFromRelationship(glue, nullptr));
  // A refused relationship is not kept, so the object can be tried again with another one.
  EXPECT_EQ(opening.GetRelationship(), nullptr);
  CPolygon2d anywhere;
  EXPECT_TRUE(COpening().IsInsidePolygon(anywhere));

  // The switch belongs to the definition, so the instance that is already glued starts to cut
  // without being placed again.
  window->GetBehavior()->SetCutsOpening(true);
  // Same two ends in the opposite order. It lives on the stack and is not added to the
  // relationship map.
  CRelationship backwards(instance, wall.face);
  EXPECT_FALSE(opening.InitFromRelationship(&backwards, nullptr));
  EXPECT_TRUE(opening.InitFromRelationship(glue, nullptr));
  EXPECT_EQ(opening.GetFace(), wall.face);
  EXPECT_EQ(opening.GetDefinition(), window);
  // The relationship's own enumerator: only a face first gives loops.
  EXPECT_EQ(std::unique_ptr<CEnumOpeningLoop>(CFace::NewOpeningLoopEnumeratorForRelationship(glue, nullptr))->GetCount(), 1);
  EXPECT_EQ(std::unique_ptr<CEnumOpeningLoop>(CFace::NewOpeningLoopEnumeratorForRelationship(&backwards, nullptr))->GetCount(), 0);
}

TEST(FaceTesselatorTest, HolesAndOpeningsAreCut) {
  {
    // A region with one hole and n corners in total splits into n triangles, so 8 fits four
    // corners on each ring.
    topologytest::SquareWithHole square;
    FaceToVertexArray triangles(square.face);
    triangles.Tessellate();
    EXPECT_EQ(triangles.GetTriangleCount(), 8);
  }
  // Up or down, mirrored or not, the opening always cuts.
  for (bool facingUp : {true, false})
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "up " << facingUp << " mirrored " << mirrored);
      Wall wall;
      wall.Glue(wall.Window(2, 3, facingUp), mirrored ? MirrorX(6, 4) : Move(4, 4));
      Triangles with(wall.face);
      // The second argument turns the cutting of openings on, the third the normals. The second
      // run below leaves openings out and must get the full 100.
      with.TessellateFace(nullptr, true, false);
      EXPECT_NEAR(with.Area(), 100 - 6, 1e-9);
      Triangles without(wall.face);
      without.TessellateFace(nullptr, false, false);
      EXPECT_NEAR(without.Area(), 100, 1e-9);
    }
}

TEST(FaceTesselatorTest, EmptyLoopsGiveNothing) {
  CFace bare;
  FaceToVertexArray none(&bare);
  none.Tessellate();
  EXPECT_EQ(none.GetTriangleCount(), 0);

  // An opening without a loop is an empty contour: the wall stays whole.
  Wall wall;
  CComponentDefinition* window = wall.Window(2, 2);
  window->GetPerimeterFinder()->AdoptFace(new CFace);
  wall.Glue(window, Move(4, 4));
  Triangles triangles(wall.face);
  triangles.TessellateFace(nullptr, true, false);
  // The 2 x 2 window still removes its 4 from 100; the face without a loop takes nothing more.
  EXPECT_NEAR(triangles.Area(), 96, 1e-9);
}

TEST(FaceTesselatorTest, NormalModeFeedsTheFaceNormal) {
  Wall wall;
  // The window faces down on purpose: the normals must still be the wall's +z, not those of the
  // opening.
  wall.Glue(wall.Window(2, 2, false), Move(4, 4));
  Triangles triangles(wall.face);
  triangles.TessellateFace(nullptr, true, true);
  ASSERT_EQ(triangles.normals.size(), triangles.points.size());
  // Without points the loop below would check nothing and pass.
  ASSERT_FALSE(triangles.points.empty());
  for (const CVector3d& n : triangles.normals) {
    EXPECT_NEAR(n.x, 0, 1e-12);
    EXPECT_NEAR(n.y, 0, 1e-12);
    EXPECT_NEAR(n.z, 1, 1e-12);
  }
  EXPECT_NEAR(triangles.Area(), 96, 1e-9);
}

// The triangles' union against shapely's face minus openings.
TEST(FaceTesselatorTest, CoverageMatchesAnIndependentPolygonLibrary) {
  Wall wall;
  wall.Glue(wall.Window(2, 3), Move(1, 2));
  // Width 3 mirrored at 9 covers x from 6 to 9 and y from 6 to 8, the second box taken away in the
  // script. With the first window's 6 and this one's 6 gone, 88 remains.
  wall.Glue(wall.Window(3, 2, false), MirrorX(9, 6));
  Triangles triangles(wall.face);
  triangles.TessellateFace(nullptr, true, false);

  std::ostringstream input;
  // Seventeen significant digits carry a double through text unchanged.
  input.precision(17);
  for (const CPoint3d& p : triangles.points) input << p.x << ' ' << p.y << '\n';
  // The symmetric difference has area 0 only if the triangles neither leave gaps nor spill over
  // the expected region.
  const std::string script = R"(
import sys
from shapely.geometry import Polygon, box
from shapely.ops import unary_union
v = [tuple(map(float, line.split())) for line in sys.stdin if line.strip()]
tris = [Polygon(v[i:i + 3]) for i in range(0, len(v), 3)]
union = unary_union(tris)
expected = box(0, 0, 10, 10).difference(box(1, 2, 3, 5)).difference(box(6, 6, 9, 8))
print(union.symmetric_difference(expected).area, union.area, expected.area)
)";
  const auto out = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(out.has_value());
  std::istringstream read(*out);
  // If the script prints nothing, difference stays at -1 and fails the first check.
  double difference = -1, covered = 0, expected = 0;
  read >> difference >> covered >> expected;
  EXPECT_NEAR(difference, 0, 1e-9);
  EXPECT_NEAR(covered, expected, 1e-9);
  // The plain sum equals the area of the union only when no triangles overlap.
  EXPECT_NEAR(triangles.Area(), expected, 1e-9);
}

}  // namespace
