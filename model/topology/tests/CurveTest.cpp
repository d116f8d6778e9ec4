/*
 * Checks that a curve and the edges naming it stay consistent while edges are added, erased,
 * moved, split off, merged or undone. A typical test builds a chain with the Curves fixture, acts
 * on one edge, vertex or curve, and reads the result back from two sides: the edges' curve
 * pointers and the curve's own ends, count and walk. The chain is stored twice in this way, so
 * many tests compare the kept edge count with the edges a walk finds. Edges are addressed by their
 * place in the fixture's list, so the order in which a test creates them matters. An operation may
 * erase the curve itself, which is then looked for by address among the recorded notices.
 */
#include "model/topology/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CArc3d;
using namespace topologytest;

// The order of the list is the curve's own walk, and tests index into it, so a changed walk order
// would show up here first.
std::vector<CEdge*> CurveEdgesOf(const CCurve* curve) {
  std::vector<CEdge*> edges;
  curve->GetEdges(edges);
  return edges;
}

std::vector<CVertex*> VerticesOf(const CCurve* curve) {
  std::vector<CVertex*> vertices;
  curve->GetVertices(vertices);
  return vertices;
}

// Compares addresses only and never follows the pointer, so it can be asked about a curve that has
// already been erased.
bool WasDeleted(const Notices& notices, const CEntity* entity) {
  return std::find(notices.deleted.begin(), notices.deleted.end(), entity) != notices.deleted.end();
}

// The shortest chain: one edge is both first and last, and the vertex list still has two entries,
// one more than the edges.
TEST(CurveTest, OneEdgeCurve) {
  Curves t;
  CVertex* a = t.Vertex(0, 0);
  CVertex* b = t.Vertex(1, 0);
  CCurve* curve = t.Chain(new CCurve, {a, b});
  EXPECT_EQ(CurveEdgesOf(curve), std::vector<CEdge*>{t.edges[0]});
  EXPECT_EQ(VerticesOf(curve), (std::vector<CVertex*>{a, b}));
  EXPECT_EQ(curve->GetStartVertex(), a);
  EXPECT_EQ(curve->GetEndVertex(), b);
  EXPECT_EQ(curve->GetFirstEdge(), curve->GetLastEdge());
  EXPECT_EQ(curve->GetEdgeCount(), 1);
  EXPECT_FALSE(curve->IsClosed(true));
  EXPECT_DOUBLE_EQ(curve->GetLength(), 1.0);
}

TEST(CurveTest, ClosedChainListsItsStartTwice) {
  Curves t;
  std::vector<double> degrees;
  // 24 vertices at 15 degree steps, 0 to 345; repeating the first one afterwards makes the 24th
  // edge, which closes the ring, and gives the walk 25 vertices.
  for (int i = 0; i < 24; ++i) degrees.push_back(15.0 * i);
  std::vector<CVertex*> at = t.OnCircle(10, degrees);
  at.push_back(at.front());
  CCurve* curve = t.Chain(new CCurve, at);
  const std::vector<CVertex*> vertices = VerticesOf(curve);
  ASSERT_EQ(vertices.size(), 25u);
  EXPECT_EQ(vertices.front(), vertices.back());
  EXPECT_EQ(CurveEdgesOf(curve).size(), 24u);
  EXPECT_TRUE(curve->IsClosed(true));
  // The argument changes the answer for the same ring: a plain curve counts as closed with true
  // but not with false.
  EXPECT_FALSE(curve->IsClosed(false));
  // The vertices run counterclockwise seen from +z, so the normal points up; a reversed walk would
  // give -1.
  EXPECT_NEAR(curve->GetNormal().z, 1.0, 1e-9);
}

TEST(CurveTest, ReleaseCountsDownAndErasesAtTheLast) {
  Curves t;
  CCurve* curve = t.Chain(new CCurve, {t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(2, 0), t.Vertex(3, 0)});
  ASSERT_EQ(curve->GetEdgeCount(), 3);
  Notices notices;
  curve->Release();
  // The first release only lowers the count from 3 to 2 and sends one change notice; the curve
  // must survive until the count has used up its three edges.
  EXPECT_EQ(curve->GetEdgeCount(), 2);
  EXPECT_EQ(notices.ChangesOf(curve), 1);
  EXPECT_TRUE(notices.deleted.empty());
  curve->Release();
  curve->Release();
  EXPECT_TRUE(WasDeleted(notices, curve));
  // The releases were made on the curve directly, not through its edges, so the edges' curve
  // pointers are cleared by hand before the fixture is torn down.
  for (CEdge* edge : t.edges) edge->SetCurve(nullptr);
}

TEST(CurveTest, EdgeDirections) {
  Curves t;
  // a -> b, c -> b (stored reversed), c -> d.
  CVertex* a = t.Vertex(0, 0);
  CVertex* b = t.Vertex(1, 0);
  CVertex* c = t.Vertex(2, 0);
  CVertex* d = t.Vertex(3, 0);
  auto* curve = new CCurve;
  for (CEdge* edge : {t.Edge(a, b), t.Edge(c, b), t.Edge(c, d)}) edge->SetCurve(curve);
  curve->RecomputeEnds(t.edges[0]);
  // Direction 1 means the edge is stored the way the curve runs, 2 that it is stored against it.
  // The middle edge is stored c to b while the curve goes b to c, hence 2.
  EXPECT_EQ(curve->GetEdgeDirection(t.edges[0]), 1);
  EXPECT_EQ(curve->GetEdgeDirection(t.edges[1]), 2);
  EXPECT_EQ(curve->GetEdgeDirection(t.edges[2]), 1);
  EXPECT_EQ(VerticesOf(curve), (std::vector<CVertex*>{a, b, c, d}));
  EXPECT_EQ(curve->GetOtherCurveEdgeAt(b, t.edges[0]), t.edges[1]);
  // At an open end there is no further edge of the curve, and the answer is null rather than the
  // edge passed in.
  EXPECT_EQ(curve->GetOtherCurveEdgeAt(a, t.edges[0]), nullptr);

  // Ends found from an inner edge start where the chain does, also when the
  // first edge is stored reversed.
  Curves r;
  CVertex* at[4] = {r.Vertex(0, 0), r.Vertex(1, 0), r.Vertex(2, 0), r.Vertex(3, 0)};
  auto* reversedFirst = new CCurve;
  for (CEdge* edge : {r.Edge(at[1], at[0]), r.Edge(at[1], at[2]), r.Edge(at[2], at[3])}) edge->SetCurve(reversedFirst);
  reversedFirst->RecomputeEnds(r.edges[1]);
  EXPECT_EQ(reversedFirst->GetFirstEdge(), r.edges[0]);
  // The free end decides, not the stored direction: the first edge is stored from at[1] to at[0],
  // yet the curve starts at at[0].
  EXPECT_EQ(reversedFirst->GetStartVertex(), at[0]);
  EXPECT_EQ(reversedFirst->GetEndVertex(), at[3]);

  // A closed two-edge curve: its first edge runs against it.
  Curves two;
  CVertex* p = two.Vertex(0, 0);
  CVertex* q = two.Vertex(1, 0);
  auto* closed = new CCurve;
  CEdge* first = new CEdge(p, q);
  CEdge* second = new CEdge(q, p);
  two.edges = {first, second};
  first->SetCurve(closed);
  second->SetCurve(closed);
  closed->SetFirstEdge(first);
  closed->SetLastEdge(second);
  // Both edges touch both vertices, so the vertex shared with the next edge cannot tell which way
  // the first one runs. The expected answer for this tie is 2, although the edge is stored from p
  // to q.
  EXPECT_EQ(closed->GetEdgeDirection(first), 2);
}

TEST(CurveTest, EndMovedCarriesTheChainAlong) {
  Curves t;
  CCurve* curve = t.Straight();
  // Must be read before the vertex is moved: EndMoved is called after the move and needs both the
  // old and the new position.
  const CPoint3d old = t.line[2]->GetPosition();
  t.line[2]->SetPosition(CPoint3d(0, 2, 0));
  curve->EndMoved(t.line[2], old, CPoint3d(0, 2, 0));
  // The end goes from (2,0,0) to (0,2,0), a quarter turn about the fixed start at unchanged
  // distance 2, so the middle vertex at (1,0,0) turns to (0,1,0).
  EXPECT_TRUE(t.line[1]->GetPosition().IsWithin(CPoint3d(0, 1, 0), 1e-9));
  EXPECT_TRUE(t.line[2]->GetPosition().IsWithin(CPoint3d(0, 2, 0), 1e-9));
  EXPECT_TRUE(t.line[0]->GetPosition().IsWithin(CPoint3d(0, 0, 0), 1e-9));
}

TEST(CurveTest, ForkFailsTheCheckAndIsSplitPerBranch) {
  for (int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
    SCOPED_TRACE(mode);
    Curves t;
    // a - b - c with a branch b - d.
    CVertex* a = t.Vertex(0, 0);
    CVertex* b = t.Vertex(1, 0);
    CVertex* c = t.Vertex(2, 0);
    CVertex* d = t.Vertex(1, 1);
    auto* curve = new CCurve;
    for (CEdge* edge : {t.Edge(a, b), t.Edge(b, c), t.Edge(b, d)}) edge->SetCurve(curve);
    // The ends are set by hand to make a - b - c the curve's chain and leave b - d as the extra
    // branch.
    curve->SetFirstEdge(t.edges[0]);
    curve->SetLastEdge(t.edges[1]);
    // The log is shared by both rounds of the loop; without clearing it, text from the report
    // round could satisfy the search in the repair round.
    ValidityLog::Clear();
    Notices notices;
    const int result = curve->CheckValidity(mode, nullptr);
    const std::u16string log = ValidityLog::GetText().c_str();
    EXPECT_NE(log.find(u"The connectivity for"), std::u16string::npos) << std::string(log.begin(), log.end());
    // Report mode changes nothing: it answers that the fault can be fixed, and the branch still
    // names the curve.
    if (mode == ValidityMode::kReport) {
      EXPECT_EQ(result, ValidityResult::kFixable);
      EXPECT_EQ(t.edges[2]->GetCurve(), curve);
      continue;
    }
    EXPECT_EQ(result, ValidityResult::kValid);
    EXPECT_TRUE(WasDeleted(notices, curve));
    const std::vector<CCurve*> pieces = t.AllCurves();
    // Three edges meet at b, so no two of them can stay joined there: a - b, b - c and b - d each
    // get a new curve, and the forked one is erased.
    ASSERT_EQ(pieces.size(), 3u);
    for (CCurve* piece : pieces) {
      EXPECT_EQ(piece->GetType(), EntityType::kCurve);
      EXPECT_EQ(piece->GetEdgeCount(), 1);
      EXPECT_EQ(piece->GetFirstEdge(), piece->GetLastEdge());
    }
  }
}

TEST(CurveTest, SplitDisconnectedEndsOnAClosedRemainder) {
  // A ring hanging on a tail at a fork: once the tail has gone, whichever
  // edge comes first, the rest is a ring without an end.
  for (bool tailFirst : {true, false}) {
    SCOPED_TRACE(tailFirst);
    Curves t;
    CVertex* r[4] = {t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1), t.Vertex(0, 1)};
    CVertex* tip = t.Vertex(-1, -1);
    auto* curve = new CCurve;
    if (tailFirst) t.Edge(tip, r[0])->SetCurve(curve);
    // The modulo closes the ring with r[3] to r[0], so r[0] carries three edges of the curve: two
    // of the ring and the tail.
    for (int i = 0; i < 4; ++i) t.Edge(r[i], r[(i + 1) % 4])->SetCurve(curve);
    if (!tailFirst) t.Edge(tip, r[0])->SetCurve(curve);
    // The tail is edge 0 when it is made first and edge 4 otherwise, so it serves once as the
    // curve's first edge and once as its last.
    curve->SetFirstEdge(t.edges[0]);
    curve->SetLastEdge(t.edges[4]);
    std::vector<CCurve*> created;
    EXPECT_TRUE(curve->SplitDisconnected(created));
    int moved = 0;
    for (CCurve* piece : created) moved += piece->GetEdgeCount();
    EXPECT_EQ(moved, 5);
    for (CEdge* edge : t.edges) EXPECT_NE(edge->GetCurve(), curve);
    std::vector<int> sizes;
    // Sizes are taken by walking the pieces, while the sum above uses their kept counts; a piece
    // with wrong ends could pass one and fail the other. They are sorted because the order of
    // creation may differ between the two rounds.
    for (CCurve* piece : created) sizes.push_back(static_cast<int>(CurveEdgesOf(piece).size()));
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{1, 4}));
  }
}

TEST(CurveTest, CollectReachableEdgesWalksLongChainsWithoutRecursion) {
  // Long enough that one nested call per edge would risk exhausting the stack.
  constexpr int kEdges = 200000;
  std::vector<CVertex*> vertices;
  for (int i = 0; i <= kEdges; ++i) vertices.push_back(new CVertex(CPoint3d(i, 0, 0)));
  auto* curve = new CCurve;
  std::vector<CEdge*> edges;
  for (int i = 0; i < kEdges; ++i) {
    edges.push_back(new CEdge(vertices[i], vertices[i + 1]));
    edges.back()->SetCurve(curve);
  }
  std::set<CEdge*> reached;
  // Starting at the middle vertex, number 100000, makes the walk go both ways; following one
  // direction alone would find only half of the edges.
  EXPECT_EQ(curve->CollectReachableEdges(vertices[kEdges / 2], reached), kEdges);
  curve->RecomputeEnds(edges[kEdges / 2]);
  EXPECT_EQ(curve->GetFirstEdge(), edges.front());
  EXPECT_EQ(curve->GetLastEdge(), edges.back());
  // Erasing the first edge dissolves the whole curve.
  for (CEdge* edge : edges) edge->Erase();
}

TEST(CurveTest, AThirdEdgeAtAnInnerVertexSplitsTheCurve) {
  Curves t;
  CCurve* curve = t.Straight();
  CEdge* branch = new CEdge(t.line[1], t.Vertex(1, 1), true);
  // The branch is built directly instead of through the fixture's Edge, so it is added to the list
  // by hand to be tracked like the others.
  t.edges.push_back(branch);
  CCurve* left = t.edges[0]->GetCurve();
  CCurve* right = t.edges[1]->GetCurve();
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_NE(left, right);
  // One half keeps the old curve object and the other gets a new one; which half keeps it is left
  // open.
  EXPECT_TRUE(left == curve || right == curve);
  EXPECT_EQ(left->GetEdgeCount(), 1);
  EXPECT_EQ(right->GetEdgeCount(), 1);
  EXPECT_EQ(branch->GetCurve(), nullptr);

  // A free circle is only reopened there.
  Curves c;
  CArcCurve* circle = c.Circle(24);
  c.edges.push_back(new CEdge(c.ring[5], c.Vertex(20, 20), true));
  EXPECT_EQ(c.edges[0]->GetCurve(), circle);
  EXPECT_EQ(circle->GetEdgeCount(), 24);
  // The ring has 15 degrees per edge, so ring[5] lies at 75 degrees. The curve's start and end
  // move there from angle 0, while the count stays 24 and the arc keeps its full sweep.
  EXPECT_EQ(circle->GetStartVertex(), c.ring[5]);
  EXPECT_EQ(circle->GetEndVertex(), c.ring[5]);
  EXPECT_EQ(circle->GetArc().endAngle, kTwoPi);
  EXPECT_TRUE(circle->GetArc().GetStartPoint().IsWithin(c.ring[5]->GetPosition(), 1e-9));
}

// Records the reference events of the entity it watches.
struct Watcher : CEntity {
  // Keeps the code and the data pointer; the entity passed in is dropped, so a test cannot tell
  // from the record who sent the event.
  void OnReferenceEvent(int code, CEntity*, void* data) override { events.emplace_back(code, data); }
  std::vector<std::pair<int, void*>> events;
};

TEST(CurveTest, SetCurveCountsAndDissolveCurveTellsTheReferrers) {
  // Declared before the scope and the fixture, so it is destroyed after both and outlives the
  // entities made while it was active.
  CVellomarModel model(false);
  ActiveModelScope active(&model);
  Curves t;
  CVertex* a = t.Vertex(0, 0);
  CVertex* b = t.Vertex(1, 0);
  CVertex* c = t.Vertex(2, 0);
  CEdge* first = t.Edge(a, b);
  CEdge* second = t.Edge(b, c);
  CEntity owner;
  CEntity::SetParent(first, &owner);
  auto* curve = new CCurve;
  first->SetCurve(curve);
  second->SetCurve(curve);
  EXPECT_EQ(curve->GetEdgeCount(), 2);
  // The first edge was given a parent of its own above; the curve is expected to match the edge
  // that joined last.
  EXPECT_EQ(curve->GetParent(), second->GetParent());
  EXPECT_NE(curve->GetPersistentId(), 0u);
  curve->RecomputeEnds(first);
  Watcher watcher;
  // The watcher refers to the second edge while the dissolving starts from the first, so the event
  // shows that the curve's other edges tell their referrers too.
  AddBackReference(second, &watcher);
  Notices notices;
  first->DissolveCurve();
  EXPECT_EQ(first->GetCurve(), nullptr);
  EXPECT_EQ(second->GetCurve(), nullptr);
  EXPECT_TRUE(WasDeleted(notices, curve));
  ASSERT_EQ(watcher.events.size(), 1u);
  EXPECT_EQ(watcher.events[0], std::make_pair(5, static_cast<void*>(nullptr)));
  // The watcher goes out of scope before the fixture does, so its registration is taken back while
  // both still exist.
  RemoveBackReference(second, &watcher);
}

TEST(CurveTest, SnapPointsOnCurves) {
  Curves t;
  // Five chords: the quarter points at 90, 180 and 270 degrees fall inside
  // chords 1, 2 and 3; the first is the vertex at 0.
  CArcCurve* pentagon = t.Circle(5);
  std::vector<CEdge*> chords = CurveEdgesOf(pentagon);
  ASSERT_EQ(chords.size(), 5u);
  CPoint3d p;
  // Chords span 72 degrees each: chord 1 covers 72 to 144, chord 2 covers 144 to 216 and chord 3
  // covers 216 to 288. The result 0 means no snap point inside the edge; 3, 4 and 5 tell the
  // quarter points apart.
  EXPECT_EQ(chords[0]->GetSnapPointOnCurve(p), 0);
  EXPECT_EQ(chords[1]->GetSnapPointOnCurve(p), 3);
  EXPECT_NEAR(p.x, 0.0, 1e-9);
  EXPECT_EQ(chords[2]->GetSnapPointOnCurve(p), 4);
  EXPECT_EQ(chords[3]->GetSnapPointOnCurve(p), 5);
  EXPECT_NEAR(p.x, 0.0, 1e-9);
  EXPECT_LT(p.y, 0.0);
  // An open arc's midpoint lies inside its middle edge.
  CArcCurve* arc = t.Arc(3, 90, 5);
  std::vector<CEdge*> pieces = CurveEdgesOf(arc);
  // The three edges cover 30 degrees each, so the midpoint at 45 degrees falls in the second,
  // where x equals y. An arc's midpoint is reported as 1.
  EXPECT_EQ(pieces[1]->GetSnapPointOnCurve(p), 1);
  EXPECT_NEAR(p.x, p.y, 1e-9);
  EXPECT_EQ(pieces[0]->GetSnapPointOnCurve(p), 0);
  CEdge* plain = t.Edge(t.Vertex(20, 0), t.Vertex(21, 0));
  EXPECT_EQ(plain->GetSnapPointOnCurve(p), 0);
}

// Two arcs of the circle of radius 10 meeting at 90 degrees, with a third
// edge there; the second arc runs either way.
struct TwoArcs : Curves {
  explicit TwoArcs(bool sameWay) {
    first = Arc(3, 90);
    meet = first->GetEndVertex();
    std::vector<CVertex*> at;
    if (sameWay) {
      // Counterclockwise from the shared vertex at 90 degrees to 180; the arc's zero direction is
      // +y, so its angle 0 lies on that vertex.
      at.push_back(meet);
      for (double angle : {120.0, 150.0, 180.0}) at.push_back(Vertex(10 * std::cos(Radians(angle)), 10 * std::sin(Radians(angle))));
      second = Chain(new CArcCurve(CPoint3d(), CVector3d(0, 10, 0), CUnitVector3d(0, 0, 1), 0, kTwoPi), at);
    } else {
      // Clockwise from 180 degrees to the shared vertex, hence the normal along -z and the zero
      // direction along -x. Both arcs now end at the shared vertex, and joining them means turning
      // one round.
      for (double angle : {180.0, 150.0, 120.0}) at.push_back(Vertex(10 * std::cos(Radians(angle)), 10 * std::sin(Radians(angle))));
      at.push_back(meet);
      second = Chain(new CArcCurve(CPoint3d(), CVector3d(-10, 0, 0), CUnitVector3d(0, 0, -1), 0, kTwoPi), at);
    }
    // Points straight out from (0,10) to (0,20). As a third edge at the shared vertex it keeps the
    // two arcs apart until it is erased.
    third = Edge(meet, Vertex(0, 20));
  }
  CArcCurve* first;
  CArcCurve* second;
  CVertex* meet;
  CEdge* third;
};

TEST(CurveTest, ArcsOfOneCircleMergeWhenTheEdgeBetweenGoes) {
  for (bool sameWay : {true, false}) {
    for (bool hardEdgeStays : {false, true}) {
      SCOPED_TRACE(std::to_string(sameWay) + " " + std::to_string(hardEdgeStays));
      TwoArcs t(sameWay);
      ASSERT_NE(t.first, t.second);
      // With this fourth edge, erasing the third still leaves three at the vertex, so the arcs
      // must stay two curves.
      if (hardEdgeStays) t.Edge(t.meet, t.Vertex(5, 20));
      t.third->Erase();
      // The surviving curves are read from the edges, since a merge leaves only one and the
      // fixture's own arc pointers may no longer be good.
      const std::vector<CCurve*> curves = t.AllCurves();
      if (hardEdgeStays) {
        EXPECT_EQ(curves.size(), 2u);
        continue;
      }
      ASSERT_EQ(curves.size(), 1u);
      CCurve* merged = curves[0];
      EXPECT_EQ(merged->GetEdgeCount(), 6);
      EXPECT_EQ(CurveEdgesOf(merged).size(), 6u);
      // Half the circle of radius 10, about 31.42, measured along the arc; the six chords of 30
      // degrees would add up to only about 31.06.
      EXPECT_NEAR(merged->GetLength(), 10 * kPi, 1e-9);
    }
  }
}

TEST(CurveTest, ArcEdgesLeaveAlongTheTangent) {
  Curves t;
  CArcCurve* circle = t.Circle(24);
  // At 15 degrees per edge this vertex lies at 45 degrees, where the tangent is (-sin 45, cos 45,
  // 0).
  CVertex* at = t.ring[3];
  CUnitVector3d along;
  // Two chords meet at an angle; the circle passes smoothly.
  ASSERT_TRUE(at->GetCollinearDirectionInPlane(CVector3d(0, 0, 1), &along));
  EXPECT_TRUE(along.IsParallelTo(CUnitVector3d(-std::sin(Radians(45)), std::cos(Radians(45)), 0)));
  // Edge 3 runs from 45 to 60 degrees, so its chord is turned 7.5 degrees from the tangent; the
  // exact comparison tells the two apart and also fixes the sign, away from the vertex.
  const CUnitVector3d leaving = t.edges[3]->GetDirectionFrom(at->GetPosition());
  EXPECT_TRUE(leaving == CUnitVector3d(-std::sin(Radians(45)), std::cos(Radians(45)), 0));
  // As a polygon the curve counts by its chords, which turn 15 degrees here, so no common
  // direction is left.
  circle->SetPolygonFlag(true);
  EXPECT_FALSE(at->GetCollinearDirectionInPlane(CVector3d(0, 0, 1), nullptr));
}

TEST(CurveTest, UndoRestoresASplitAndAFlag) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CUndoManager& undo = *model.GetUndoManager();
  Curves t;
  CCurve* curve = t.Straight();
  CArcCurve* arc = t.Arc(3, 90);
  const double radius = arc->GetArc().radius;
  // The line and the arc are made before the operation starts, so undoing it must bring back their
  // state and not remove them.
  undo.StartOperation(1, u"Split");
  // Neither is tracked by the fixture: undo takes them back.
  new CEdge(t.line[1], new CVertex(CPoint3d(1, 1, 0)), true);
  arc->SetPolygonFlag(true);
  arc->NotifyChanged();
  // Replaces the radius of 10 by 3, so the comparison after the undo has a real change to take
  // back.
  arc->SetArc(CArc3d(CPoint3d(), CPoint3d(0, 3, 0), CPoint3d(-3, 0, 0)));
  undo.CommitOperation();
  // Confirms that the split took place; otherwise the checks after the undo would pass without
  // testing anything.
  ASSERT_NE(t.edges[0]->GetCurve(), t.edges[1]->GetCurve());
  undo.Undo();
  // The pointers are compared, so undo must put the edges back on the same curve object, not on an
  // equal new one.
  EXPECT_EQ(t.edges[0]->GetCurve(), curve);
  EXPECT_EQ(t.edges[1]->GetCurve(), curve);
  EXPECT_EQ(curve->GetEdgeCount(), 2);
  EXPECT_EQ(curve->GetFirstEdge(), t.edges[0]);
  EXPECT_EQ(curve->GetLastEdge(), t.edges[1]);
  EXPECT_EQ(t.line[1]->GetEdgeCount(), 2);
  EXPECT_FALSE(arc->IsPolygon());
  EXPECT_EQ(arc->GetArc().radius, radius);
}

TEST(CurveTest, DissolveReachesEdgesInDefinitions) {
  CVellomarModel model(false);
  ActiveModelScope active(&model);
  CComponent* root = model.GetRootComponent();
  auto* definition = new CComponentDefinition;
  root->GetDefinitionList()->Add(definition);
  auto* curve = new CCurve;
  auto* chained = new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)));
  root->AddEntity(chained);
  chained->SetCurve(curve);
  // An edge that names the curve far from its chain, in a definition.
  auto* stray = new CEdge(new CVertex(CPoint3d(5, 5, 0)), new CVertex(CPoint3d(6, 5, 0)));
  definition->AddEntity(stray);
  stray->SetCurve(curve);
  // Only the chained edge is reachable from here, so the curve's ends do not lead to the stray
  // one; clearing that edge takes more than a walk along the chain.
  curve->RecomputeEnds(chained);
  Notices notices;
  curve->Dissolve();
  EXPECT_EQ(chained->GetCurve(), nullptr);
  EXPECT_EQ(stray->GetCurve(), nullptr);
  EXPECT_TRUE(WasDeleted(notices, curve));
}

}  // namespace
