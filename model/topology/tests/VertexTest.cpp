/*
 * These tests pin down how a vertex keeps its edge list, its position and its parent, and how
 * those reach the edges, loops and faces around it. Small models come from the shared fixtures, an
 * edit or query runs on one vertex, and the list is then compared in its exact order. Where change
 * or deletion notices are counted, the recorder is made after the model, so that building the
 * model does not count. The last tests damage a vertex on purpose and run the validity check in
 * its report, repair and after-load modes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "model/core/validity_check.h"
#include "model/core/vector_entity_iterator.h"
#include "model/topology/curve.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/topology_enumerators.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using namespace topologytest;

// Copies the list slot by slot, so that comparisons also see order, repeated edges and null
// entries.
std::vector<CEdge*> EdgesOf(const CVertex* vertex) {
  std::vector<CEdge*> edges;
  for (int i = 0; i < vertex->GetEdgeCount(); ++i) edges.push_back(vertex->GetEdgeAt(i));
  return edges;
}

TEST(VertexTest, EditsRecordEvenWhenNothingChanges) {
  ThreeEdges t;
  Notices notices;
  t.o->SetPosition(t.o->GetPosition());
  EXPECT_EQ(notices.ChangesOf(t.o), 1);
  CEdge stranger;
  // The stranger was never listed, so the list stays x, y, z, yet the count still goes from 1 to
  // 2.
  t.o->RemoveEdge(&stranger, false);
  EXPECT_EQ(notices.ChangesOf(t.o), 2);
  EXPECT_EQ(EdgesOf(t.o), (std::vector<CEdge*>{t.x, t.y, t.z}));
  t.o->RemoveEdge(t.y, false);
  EXPECT_EQ(EdgesOf(t.o), (std::vector<CEdge*>{t.x, t.z}));
  // An edge added again goes to the end and does not get its old slot back: x, z becomes x, z, y.
  t.o->AddEdge(t.y, false);
  EXPECT_EQ(EdgesOf(t.o), (std::vector<CEdge*>{t.x, t.z, t.y}));
}

TEST(VertexTest, MovingAVertexResetsTheBoxesOfItsFaces) {
  TwoFaces t;
  CBoundingBox3d box;
  // The passed box gathers both faces and reaches x = 2, while the left face keeps a box of its
  // own that ends at x = 1.
  t.right->ExtendBounds(box);
  t.left->ExtendBounds(box);
  EXPECT_EQ(box.GetMax(), CPoint3d(2, 1, 0));
  EXPECT_EQ(t.left->GetCachedBounds().GetMax(), CPoint3d(1, 1, 0));
  // Set to where it is: the boxes are reset all the same.
  t.c->SetPosition(t.c->GetPosition());
  EXPECT_FALSE(t.left->HasCachedBounds());
  EXPECT_FALSE(t.right->HasCachedBounds());
  // The cache has to be filled again before each further edit, or the expectation after it would
  // hold without the edit doing anything.
  t.left->ExtendBounds(box);
  t.a->Transform(CTransform::Scaling(1, 1, 1));  // so does a transform
  EXPECT_FALSE(t.left->HasCachedBounds());
  // An edge that moves nothing resets them too.
  t.left->ExtendBounds(box);
  t.shared->Transform(CTransform::Scaling(2, 2, 2));
  EXPECT_EQ(t.b->GetPosition(), CPoint3d(1, 0, 0));
  EXPECT_FALSE(t.left->HasCachedBounds());
  // A moved corner shows in the next box.
  t.f->SetPosition(CPoint3d(3, 1, 0));
  // Starts from a new box, so that the result comes from the right face alone.
  CBoundingBox3d moved;
  t.right->ExtendBounds(moved);
  EXPECT_EQ(moved.GetMax(), CPoint3d(3, 1, 0));
}

TEST(VertexTest, TransformMovesThePosition) {
  ThreeEdges t;
  CVertex* far = t.x->GetEndVertex();
  // Only x is doubled, so the end of the x edge goes from (1, 0, 0) to (2, 0, 0).
  far->Transform(CTransform::Scaling(2, 1, 1));
  EXPECT_EQ(far->GetPosition(), CPoint3d(2, 0, 0));
}

TEST(VertexTest, ParentFallsBackToTheFirstEdgeWithOne) {
  CVertex lone;
  EXPECT_EQ(lone.GetParent(), nullptr);
  ThreeEdges t;
  CEntity owner;
  EXPECT_EQ(t.o->GetParent(), nullptr);
  // x comes before y in the list but has no parent, so the search has to pass over it. Once the
  // vertex gets a parent of its own, that one wins over the edge's.
  CEntity::SetParent(t.y, &owner);
  EXPECT_EQ(t.o->GetParent(), &owner);
  CEntity own;
  CEntity::SetParent(t.o, &own);
  EXPECT_EQ(t.o->GetParent(), &own);
}

TEST(VertexTest, QueriesAroundTwoFaces) {
  TwoFaces t;
  // The queries below depend on this order: a-b first, then the shared edge b-c, then b-e.
  EXPECT_EQ(EdgesOf(t.b), (std::vector<CEdge*>{t.a->FindEdgeTo(t.b), t.shared, t.b->FindEdgeTo(t.e)}));
  EXPECT_EQ(t.b->GetFaceCount(), 2);
  EXPECT_EQ(t.b->GetLoopCount(), 2);
  EXPECT_EQ(t.a->GetFaceCount(), 1);
  EXPECT_EQ(t.b->FindEdgeTo(t.c), t.shared);
  EXPECT_EQ(t.b->FindEdgeTo(t.f), nullptr);
  EXPECT_EQ(t.b->GetOtherEdge(t.b->GetEdgeAt(0)), t.shared);
  EXPECT_TRUE(t.b->IsFirstEdge(t.a->FindEdgeTo(t.b)));
  EXPECT_TRUE(t.b->IsUsedByFace(t.right));
  EXPECT_FALSE(t.a->IsUsedByFace(t.right));
  // The first listed edge with a use on the face: a-b has none on the right.
  CEdgeUse* use = t.b->FindEdgeUseOnFace(t.right);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->GetEdge(), t.shared);
  // In the left loop both a-b and the shared edge have a use, and a-b wins because it is listed
  // first.
  EXPECT_EQ(t.b->FindEdgeUseInLoop(t.left->GetOuterLoop())->GetEdge(), t.a->FindEdgeTo(t.b));
  EXPECT_TRUE(t.b->IsEndOf(t.shared));
  EXPECT_FALSE(t.a->IsEndOf(t.shared));
}

// The answers are 0 for a fit, 1 for too few vertices, 2 when the vertices give no plane, and 3
// when a plane was found but a vertex lies off it.
TEST(VertexTest, FitPlaneToVerticesAnswers) {
  struct Case {
    const char* name;
    std::vector<CPoint3d> points;
    int result;
  };
  const Case cases[] = {
      {"two vertices", {{0, 0, 0}, {1, 0, 0}}, 1},
      {"three collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 2},
      {"four in a plane", {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, 0},
      {"the fourth off the plane", {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1.01}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CVertex*> vertices;
    for (const CPoint3d& p : c.points) vertices.push_back(new CVertex(p));
    VectorEntityIterator<CVertex> walk(vertices);
    // Values that no case produces, so that an untouched plane can be told from a written one.
    CPlane3d plane(9, 9, 9, 9);
    EXPECT_EQ(FitPlaneToVertices(walk, plane), c.result);
    if (c.result == 0 || c.result == 3) {
      // This is the plane z = 1. It is also the answer when the fourth point lies at z = 1.01, so
      // the stray point does not tilt the plane.
      EXPECT_TRUE(plane.IsEqual(CPlane3d(0, 0, 1, -1), true, 1e-9));
    } else {
      EXPECT_EQ(plane.a, 9);  // left alone
    }
    for (CVertex* vertex : vertices) vertex->Erase();
  }
}

TEST(VertexTest, CollinearDirectionInThePlane) {
  Topology t;
  CVertex* middle = t.Vertex(1, 0);
  // The first edge leaves the middle toward (0, 0) and sets the answer, (-1, 0, 0). The next one
  // runs the opposite way and arrives at the middle, and still counts as collinear.
  t.Edge(middle, t.Vertex(0, 0));
  t.Edge(t.Vertex(3, 0), middle);
  t.Edge(middle, t.Vertex(1, 0, 5));  // along the normal: ignored
  CUnitVector3d direction;
  EXPECT_TRUE(middle->GetCollinearDirectionInPlane(CVector3d(0, 0, 1), &direction));
  EXPECT_EQ(direction, CUnitVector3d(-1, 0, 0));
  // Leaves at 45 degrees to the other two in the plane, so there is no common direction any more.
  t.Edge(middle, t.Vertex(2, 1));
  EXPECT_FALSE(middle->GetCollinearDirectionInPlane(CVector3d(0, 0, 1), &direction));
  // Seen along x, only the edge up z lies in the plane.
  EXPECT_TRUE(middle->GetCollinearDirectionInPlane(CVector3d(1, 0, 0), &direction));
  // The edge to (2, 1) leans out of this plane and is left out, not projected. Projected, it would
  // run along y and spoil the answer.
  EXPECT_EQ(direction, CUnitVector3d(0, 0, 1));
  CVertex lone;
  EXPECT_FALSE(lone.GetCollinearDirectionInPlane(CVector3d(0, 0, 1), nullptr));
}

// A pair needs exactly two edges with a curve, and both must have the same one.
TEST(VertexTest, CurveEdgePair) {
  ThreeEdges t;
  CCurve one, other;
  CEdge *first = nullptr, *second = nullptr;
  EXPECT_FALSE(t.o->GetCurveEdgePair(first, second));
  EXPECT_EQ(first, nullptr);
  t.x->SetCurve(&one);
  t.z->SetCurve(&one);
  EXPECT_TRUE(t.o->GetCurveEdgePair(first, second));
  EXPECT_EQ(first, t.x);
  EXPECT_EQ(second, t.z);
  t.z->SetCurve(&other);
  EXPECT_FALSE(t.o->GetCurveEdgePair(first, second));
  // The answer was false and second still holds z, so callers have to go by the answer and not by
  // the pointers.
  EXPECT_EQ(second, t.z);
  t.y->SetCurve(&one);
  EXPECT_FALSE(t.o->GetCurveEdgePair(first, second));  // three with curves
  // The curves are declared after the fixture and so are destroyed before it; the edges must let
  // go of them first.
  for (CEdge* edge : {t.x, t.y, t.z}) edge->SetCurve(nullptr);
}

TEST(VertexTest, MergeMovesTheEdgesLastFirstAndErasesTheOther) {
  Topology t;
  CVertex* target = t.Vertex(0, 0);
  // A gap of 0.0005 still counts as coinciding, while (5, 5) below is refused.
  CVertex* other = t.Vertex(0.0005, 0);
  CEdge* kept = t.Edge(target, t.Vertex(-1, 0));
  CEdge* first = t.Edge(other, t.Vertex(1, 0));
  CEdge* second = t.Edge(t.Vertex(0, 1), other);
  CVertex* apart = t.Vertex(5, 5);
  EXPECT_FALSE(CVertex::MergeVertex(target, apart));
  Notices notices;
  EXPECT_TRUE(CVertex::MergeVertex(target, other));
  EXPECT_EQ(notices.deleted, std::vector<CEntity*>{other});
  // The other vertex lists first, second. Its edges are taken from the end, so second arrives
  // before first, both behind the edge already there.
  EXPECT_EQ(EdgesOf(target), (std::vector<CEdge*>{kept, second, first}));
  EXPECT_EQ(first->GetStartVertex(), target);
  EXPECT_EQ(second->GetEndVertex(), target);
  // A coinciding vertex without edges simply goes.
  CVertex* bare = t.Vertex(0, 0);
  EXPECT_TRUE(CVertex::MergeVertex(target, bare));
}

TEST(VertexTest, RemoveIfRedundantErasesOnlyABareVertex) {
  ThreeEdges t;
  EXPECT_FALSE(t.o->RemoveIfRedundant(nullptr, true));
  CVertex* bare = t.Vertex(4, 4);
  Notices notices;
  EXPECT_TRUE(bare->RemoveIfRedundant(nullptr, false));
  EXPECT_EQ(notices.deleted, std::vector<CEntity*>{bare});
}

// The edge survives with an empty start, and its other end is untouched.
TEST(VertexTest, EraseLeavesTheEdgesWithoutIt) {
  Topology t;
  CVertex* a = t.Vertex(0, 0);
  CVertex* b = t.Vertex(1, 0);
  CEdge* edge = t.Edge(a, b);
  a->Erase();
  EXPECT_EQ(edge->GetStartVertex(), nullptr);
  EXPECT_EQ(edge->GetEndVertex(), b);
}

TEST(VertexTest, AddEdgeBeyondTheLimitListsNothing) {
  auto* vertex = new CVertex;
  CEdge edge;
  // AddEdge answers the new count, and the same edge may be listed again and again. On a full list
  // it answers 0 and the count stays as it was.
  for (int n = 1; n <= ShortPtrArray::kMaxCount; ++n) ASSERT_EQ(vertex->AddEdge(&edge, false), n);
  EXPECT_EQ(vertex->AddEdge(&edge, false), 0);
  EXPECT_EQ(vertex->GetEdgeCount(), ShortPtrArray::kMaxCount);
  vertex->Erase();
}

// Gives each test a vertex whose list holds one edge that does not touch it and one edge twice.
// The log is shared by all tests, so it is cleared both before and after.
struct CheckFixture : ::testing::Test {
  CheckFixture() {
    ValidityLog::Clear();
    vertex = t.Vertex(0, 0);
    vertex->SetPersistentId(7);
    first = t.Edge(vertex, t.Vertex(1, 0));
    second = t.Edge(t.Vertex(0, 1), vertex);
    foreign = t.Edge(t.Vertex(5, 5), t.Vertex(6, 6));
    // first, foreign, first again, second
    vertex->RemoveEdge(second, false);
    vertex->AddEdge(foreign, false);
    vertex->AddEdge(first, false);
    vertex->AddEdge(second, false);
  }
  ~CheckFixture() override {
    // Back to first, second: the edges take it from there.
    while (vertex->HasEdge(foreign)) vertex->RemoveEdge(foreign, false);
    // Three entries left means that the repeat is still there: first, first, second. After a
    // repair only two are left and nothing more is removed.
    if (EdgesOf(vertex).size() == 3) vertex->RemoveEdge(first, false);
    ValidityLog::Clear();
  }
  std::string Log() const { return mirova::utils::mirova_ustring(ValidityLog::GetText()).ToUtf8(); }

  Topology t;
  CVertex* vertex;
  CEdge *first, *second, *foreign;
};

TEST_F(CheckFixture, ReportsForeignAndRepeatedEdges) {
  ValidityContext context;
  EXPECT_EQ(vertex->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  EXPECT_EQ(EdgesOf(vertex), (std::vector<CEdge*>{first, foreign, first, second}));
  const std::string v = vertex->GetDisplayName().ToUtf8();
  // Messages follow list order, foreign in the second slot before the repeat in the third. Without
  // a repair no line break parts them.
  EXPECT_EQ(Log(), v + " references " + foreign->GetDisplayName().ToUtf8() + " that does not use it" + v +
                       " references " + first->GetDisplayName().ToUtf8() + " more than once");
}

TEST_F(CheckFixture, RepairClearsThemInOrder) {
  ValidityContext context;
  Notices notices;
  EXPECT_EQ(vertex->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  EXPECT_EQ(EdgesOf(vertex), (std::vector<CEdge*>{first, second}));
  // Two entries were dropped, but only one change is recorded.
  EXPECT_EQ(notices.ChangesOf(vertex), 1);
  // The searched phrase is 20 characters long, so the repair note must follow the first message
  // directly.
  EXPECT_EQ(Log().find(" - fixed\n"), Log().find("that does not use it") + 20);
  // Without a numbering map the foreign edge is not looked at.
  vertex->AddEdge(foreign, false);
  ValidityLog::Clear();
  EXPECT_EQ(vertex->CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kValid);
  EXPECT_EQ(Log(), "");
}

TEST_F(CheckFixture, NullEntryIsFatal) {
  vertex->AddEdge(nullptr, false);
  ValidityContext context;
  EXPECT_EQ(vertex->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kFatal);
  // The foreign entry met before it is dropped without leaving a gap.
  EXPECT_EQ(EdgesOf(vertex), (std::vector<CEdge*>{first, first, second, nullptr}));
  EXPECT_NE(Log().find("Edge 4 attached to " + vertex->GetDisplayName().ToUtf8() + " not a CEdge\n"),
            std::string::npos);
  // The fatal result is also stored for the vertex in the context; -1 shows whether the lookup
  // wrote anything.
  int recorded = -1;
  EXPECT_TRUE(ValidityNumbering::Lookup(&context, vertex, recorded));
  EXPECT_EQ(recorded, ValidityResult::kFatal);
  // With the null left in, the list would have four entries and the fixture's cleanup, which looks
  // for three, would leave the repeat behind.
  vertex->RemoveEdge(nullptr, false);
}

TEST(VertexCheckTest, ParentAndPositionAreRepaired) {
  ThreeEdges t;
  CEntity owner;
  CEntity::SetParent(t.o, &owner);
  t.o->SetPosition(CPoint3d(std::numeric_limits<double>::quiet_NaN(), 0, 0));
  ValidityLog::Clear();
  EXPECT_EQ(t.o->CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kFixable);
  // The reduced pass after loading skips both.
  EXPECT_EQ(t.o->CheckValidity(ValidityMode::kAfterLoad, nullptr), ValidityResult::kValid);
  EXPECT_EQ(t.o->CheckValidity(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
  EXPECT_EQ(t.o->GetPosition(), CPoint3d());
  // Names the base class to read the vertex's own parent, without the fallback to its edges.
  EXPECT_EQ(t.o->CEntity::GetParent(), nullptr);
  ValidityLog::Clear();
}

}  // namespace
