// The edits around one edge: absorbing a duplicate, erasing with healing,
// splitting, joining collinear edges and dividing.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/components/component_definition.h"
#include "model/components/layer.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/tests/EditFixtures.h"
#include "model/topology/vertex.h"

namespace {

using edittest::DumpRings;
using edittest::Starts;
using topologytest::CPlane3d;
using topologytest::CPoint3d;

// Topology held by a definition, which erases whatever the edits leave.
struct Held : topologytest::Curves {
  // The definition lives on the heap and is held by reference, so it goes through Erase in the
  // destructor and not through a plain member's destruction.
  Held() : definition(*new CComponentDefinition) {}
  ~Held() override { definition.Erase(); }
  // Lists every edge and face built so far.
  void List() {
    // Edges that already have a parent are passed over, so List can run again after more topology
    // is built, as the vertex insertion tests do after their fixture has listed once. Empty slots
    // are skipped too.
    for (CEdge* edge : edges)
      if (edge != nullptr && edge->CEntity::GetParent() == nullptr) definition.AddEntity(edge);
    for (CFace* face : faces)
      if (face != nullptr && face->CEntity::GetParent() == nullptr) definition.AddEntity(face);
  }
  // Reads the definition's own list and not the fixture's faces, so after an edit it answers what
  // the definition still holds.
  std::vector<CFace*> ListedFaces() {
    std::vector<CFace*> listed;
    definition.GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kFace) listed.push_back(static_cast<CFace*>(element));
    });
    return listed;
  }
  // Every loop of every listed face passes its own check.
  bool LoopsValid() {
    ValidityLog::Clear();
    ValidityContext context;
    bool valid = true;
    // The validity call stands before "&& valid", so a failing loop does not stop the later ones
    // from being checked and all their messages reach the failure text. The log is shared, hence
    // the clearing before and after.
    for (CFace* face : ListedFaces())
      for (int index = 0; index < face->GetLoopCount(); ++index)
        valid = face->GetLoopAt(index)->CheckValidity(ValidityMode::kReport, &context) == ValidityResult::kValid && valid;
    if (!valid) ADD_FAILURE() << ValidityLog::GetText().ToUtf8();
    ValidityLog::Clear();
    return valid;
  }
  CComponentDefinition& definition;
};

// Two unit squares across the edge b-c; the right one may sit on its own
// tag.
struct TwoSquares : Held {
  // The left ring walks b to c, and the right ring closes from c to b, so the shared edge has two
  // uses, the right one reversed. Listing gives nine entities: seven edges and two faces.
  TwoSquares() {
    a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(1, 1), d = Vertex(0, 1), e = Vertex(2, 0), f = Vertex(2, 1);
    left = Face({a, b, c, d});
    right = Face({b, e, f, c});
    shared = b->FindEdgeTo(c);
    List();
  }
  CVertex *a, *b, *c, *d, *e, *f;
  CFace *left, *right;
  CEdge* shared;
};

// a b c d along x, and b e across: erasing b e leaves b between two collinear
// edges, and c then too.
struct CollinearChain : Held {
  // Four edges are listed and no face. At first b carries three edges and c two, so b cannot be
  // joined across until the branch is gone.
  CollinearChain() {
    a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(2, 0), d = Vertex(3, 0), e = Vertex(1, 1);
    Edge(a, b), Edge(b, c), Edge(c, d);
    branch = Edge(b, e);
    List();
  }
  CVertex *a, *b, *c, *d, *e;
  CEdge* branch;
};

// An open arc of three edges.
struct ThreeEdgeArc : Held {
  // The chain keeps pointers to the edges in curve order, so a test can still name them after the
  // curve has shrunk or dissolved.
  ThreeEdgeArc() {
    curve = Arc(3, 90);
    curve->GetEdges(chain);
    List();
  }
  CArcCurve* curve;
  std::vector<CEdge*> chain;
};

// A quarter arc of three edges between two faces: a sector that runs along
// it and the corner beyond it, which runs along it backwards.
struct ArcBetweenFaces : Held {
  // Three edges give four arc vertices. The sector adds the centre and the corner adds (10, 10),
  // so both rings have five uses: three along the arc and two straight.
  ArcBetweenFaces() {
    curve = Arc(3, 90);
    std::vector<CVertex*> arc;
    curve->GetVertices(arc);
    std::vector<CVertex*> sector{Vertex(0, 0)};
    sector.insert(sector.end(), arc.begin(), arc.end());
    inside = Face(sector);
    std::vector<CVertex*> corner{arc.back()};
    corner.insert(corner.end(), arc.rbegin() + 1, arc.rend());
    corner.push_back(Vertex(10, 10));
    outside = Face(corner);
    // Its first three corners bend the other way.
    outside->SetPlane(CPlane3d(0, 0, 1, 0));
    List();
  }
  CArcCurve* curve;
  CFace *inside, *outside;
};

// A circle of 24 edges bounding a face.
struct Disc : Held {
  Disc() {
    curve = Circle(24);
    face = Face(ring);
    List();
  }
  CArcCurve* curve;
  CFace* face;
};

// Two edges between the same vertices are set up by hand, running opposite ways, so that a use
// moved from one to the other has to change its reversed flag to keep its loop walking the same
// way.
TEST(EdgeEditTest, MergeDuplicateOfCrossedEdgesFlipsTheMovedUses) {
  testentities::TestModel model;
  TwoSquares t;
  // The right square runs along its own edge c to b.
  CLoop* loop = t.right->GetOuterLoop();
  CEdgeUse* use = t.shared->FindUseInLoop(loop);
  ASSERT_TRUE(use->IsReversed());
  auto* duplicate = new CEdge(t.c, t.b);
  t.definition.AddEntity(duplicate);
  // The duplicate runs c to b, as the right loop walks, so the use is forward on it. Moving the
  // use leaves the shared edge with the left loop's use alone.
  use->SetEdge(duplicate, false);
  t.shared->SetHidden(true);
  ASSERT_EQ(t.shared->GetUseCount(), 1);

  // The moved use becomes reversed, since the shared edge runs b to c. The hidden flag goes as
  // well, because the duplicate was visible.
  t.shared->MergeDuplicate(duplicate, &t.definition);
  EXPECT_EQ(t.shared->GetUseCount(), 2);
  EXPECT_EQ(use->GetEdge(), t.shared);
  EXPECT_TRUE(use->IsReversed());
  EXPECT_FALSE(t.shared->IsHiddenFlagSet());
  EXPECT_EQ(duplicate->GetUseCount(), 0);
  // Merging empties the duplicate of uses but leaves its removal to the caller.
  t.definition.EraseEntity(duplicate);
  EXPECT_EQ(Starts(loop), (std::vector<CVertex*>{t.b, t.e, t.f, t.c}));
  EXPECT_TRUE(t.LoopsValid());
}

TEST(EdgeEditTest, ErasingAnEdgeHealsWhatIsAroundIt) {
  testentities::TestModel model;
  {
    SCOPED_TRACE("coplanar faces merge");
    TwoSquares t;
    CFace* left = t.left;
    // The last argument asks for collinear edges left at the ends to be joined, as the case
    // without joining shows by passing false.
    EXPECT_TRUE(t.shared->EraseWithHealing(&t.definition, true, true));
    const std::vector<CFace*> faces = t.ListedFaces();
    ASSERT_EQ(faces, std::vector<CFace*>{left});
    // b and c were left between collinear edges, which joined.
    EXPECT_EQ(left->GetEdgeCount(), 4);
    // The merged outline first has six edges, a-b, b-e, e-f, f-c, c-d and d-a. Joining a-b with
    // b-e and f-c with c-d leaves the four expected.
    EXPECT_NE(t.a->FindEdgeTo(t.e), nullptr);
    EXPECT_NE(t.d->FindEdgeTo(t.f), nullptr);
    EXPECT_TRUE(t.LoopsValid());
  }
  {
    SCOPED_TRACE("a face on a hidden tag keeps the edge");
    TwoSquares t;
    CLayer* tag = model.Layers().CreateNamedLayer(u"Hidden");
    t.right->SetLayer(tag);
    tag->SetHiddenFlag(true);
    CEdge* shared = t.shared;
    // False tells that the edge survived. The visible left face goes, while the hidden right one
    // still needs its border, so the edge keeps one use and moves to that face's tag.
    EXPECT_FALSE(shared->EraseWithHealing(&t.definition, true, true));
    EXPECT_EQ(t.ListedFaces(), std::vector<CFace*>{t.right});
    EXPECT_EQ(shared->GetLayer(), tag);
    EXPECT_EQ(shared->GetUseCount(), 1);
    EXPECT_TRUE(t.definition.Contains(shared));
    EXPECT_TRUE(t.LoopsValid());
  }
  {
    SCOPED_TRACE("collinear edges left at the vertices join");
    CollinearChain t;
    EXPECT_TRUE(t.branch->EraseWithHealing(&t.definition, true, true));
    // Four edges less the branch are three, and joining across b and then c leaves one, running
    // from a to d.
    EXPECT_EQ(t.definition.Count(), 1);
    CEdge* joined = t.a->FindEdgeTo(t.d);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(t.a->GetEdgeCount(), 1);
    EXPECT_EQ(t.d->GetEdgeCount(), 1);
  }
  {
    SCOPED_TRACE("without joining");
    CollinearChain t;
    EXPECT_TRUE(t.branch->EraseWithHealing(&t.definition, true, false));
    // The branch is gone, but a-b, b-c and c-d stay apart, with b between two of them.
    EXPECT_EQ(t.definition.Count(), 3);
    EXPECT_EQ(t.b->GetEdgeCount(), 2);
  }
  {
    SCOPED_TRACE("the first edge of a curve shortens it");
    ThreeEdgeArc t;
    // Taking an end edge leaves the other two connected, so the curve object lives on with its
    // first edge moved up by one.
    EXPECT_TRUE(t.chain[0]->EraseWithHealing(&t.definition, true, true));
    EXPECT_EQ(t.curve->GetEdgeCount(), 2);
    EXPECT_EQ(t.curve->GetFirstEdge(), t.chain[1]);
    EXPECT_EQ(t.curve->GetLastEdge(), t.chain[2]);
  }
  {
    SCOPED_TRACE("a middle edge dissolves it");
    ThreeEdgeArc t;
    // Without its middle the curve would fall into two separate parts, so both outer edges become
    // plain ones and no curve remains.
    EXPECT_TRUE(t.chain[1]->EraseWithHealing(&t.definition, true, true));
    EXPECT_EQ(t.chain[0]->GetCurve(), nullptr);
    EXPECT_EQ(t.chain[2]->GetCurve(), nullptr);
    EXPECT_TRUE(t.AllCurves().empty());
  }
}

TEST(EdgeEditTest, SplitAtPointAddsAUseToEachLoopInWalkingOrder) {
  testentities::TestModel model;
  TwoSquares t;
  const std::vector<uintptr_t> before = DumpRings(t);
  // This point lies 0.002 off the edge and is refused, while the later one at 0.0005 is accepted.
  // An end vertex is refused too, and a refusal must leave the rings untouched.
  CVertex* off = t.Vertex(1.002, 0.5);
  EXPECT_EQ(t.shared->SplitAtPoint(off), nullptr);
  EXPECT_EQ(t.shared->SplitAtPoint(t.b), nullptr);
  EXPECT_EQ(DumpRings(t), before);

  CVertex* m = t.Vertex(1.0005, 0.5);
  CEdge* piece = t.shared->SplitAtPoint(m);
  ASSERT_NE(piece, nullptr);
  // The edge split keeps its start and now ends at the new vertex, and the returned piece covers
  // the rest up to c.
  EXPECT_EQ(piece->GetStartVertex(), m);
  EXPECT_EQ(piece->GetEndVertex(), t.c);
  EXPECT_EQ(t.shared->GetEndVertex(), m);
  EXPECT_EQ(piece->CEntity::GetParent(), nullptr);
  // SplitAtPoint returns the piece without a parent, so the caller has to add it to the
  // definition.
  t.definition.AddEntity(piece);
  EXPECT_EQ(Starts(t.left->GetOuterLoop()), (std::vector<CVertex*>{t.a, t.b, m, t.c, t.d}));
  // The right loop walks from c to b, so its new use starts at m and comes last, closing the ring
  // at b. In the left loop m falls between b and c.
  EXPECT_EQ(Starts(t.right->GetOuterLoop()), (std::vector<CVertex*>{t.b, t.e, t.f, t.c, m}));
  EXPECT_TRUE(t.LoopsValid());
}

// The new vertex already joins the start: that edge goes into this one.
TEST(EdgeEditTest, InsertVertexAbsorbsAnEdgeThatAlreadyJoinsTheNewVertex) {
  testentities::TestModel model;
  TwoSquares t;
  CVertex* m = t.Vertex(1, 0.5);
  t.Edge(t.b, m);
  // Lists just the new edge b-m, which brings the count to ten.
  t.List();
  // Unlike SplitAtPoint, this adds the piece to the definition itself. The piece adds one and the
  // absorbed b-m takes one away, so the count is ten again.
  CEdge* piece = t.shared->InsertVertex(m);
  ASSERT_NE(piece, nullptr);
  EXPECT_TRUE(t.definition.Contains(piece));
  EXPECT_EQ(t.b->FindEdgeTo(m), t.shared);
  // Seven edges, the piece and two faces: the absorbed edge is gone.
  EXPECT_EQ(t.definition.Count(), 10);
  EXPECT_EQ(m->GetEdgeCount(), 2);
  EXPECT_EQ(Starts(t.left->GetOuterLoop()), (std::vector<CVertex*>{t.a, t.b, m, t.c, t.d}));
  EXPECT_TRUE(t.LoopsValid());
}

TEST(EdgeEditTest, MergeCollinearRefusesWhatItCannotJoin) {
  testentities::TestModel model;
  {
    SCOPED_TRACE("two edges of one curve");
    ThreeEdgeArc t;
    // They meet at a vertex, yet belonging to the same curve is enough to refuse them.
    EXPECT_FALSE(t.chain[0]->MergeCollinear(t.chain[1], nullptr, &t.definition, false));
  }
  {
    SCOPED_TRACE("a vertex with three edges");
    CollinearChain t;
    CEdge* ab = t.a->FindEdgeTo(t.b);
    EXPECT_FALSE(ab->MergeCollinear(t.b->FindEdgeTo(t.c), t.b, &t.definition, false));
    // These two edges have no vertex in common. A null vertex leaves the method to find the shared
    // one, which the next case does with success.
    EXPECT_FALSE(ab->MergeCollinear(t.c->FindEdgeTo(t.d), nullptr, &t.definition, false));
    EXPECT_EQ(t.definition.Count(), 4);
  }
  {
    SCOPED_TRACE("two plain edges at a vertex of two");
    CollinearChain t;
    CEdge* cd = t.c->FindEdgeTo(t.d);
    // They meet at c, which has no third edge, so b-d replaces both and four entities become
    // three.
    EXPECT_TRUE(t.b->FindEdgeTo(t.c)->MergeCollinear(cd, nullptr, &t.definition, false));
    EXPECT_NE(t.b->FindEdgeTo(t.d), nullptr);
    EXPECT_EQ(t.definition.Count(), 3);
  }
}

TEST(EdgeEditTest, DivideSplitsStraightEdgesAndRebuildsArcs) {
  testentities::TestModel model;
  {
    SCOPED_TRACE("straight");
    CollinearChain t;
    CEdge* cd = t.c->FindEdgeTo(t.d);
    std::vector<CEdge*> out;
    // Dividing into one piece changes nothing and hands back nothing.
    CEdge::Divide(cd, 1, out);
    EXPECT_TRUE(out.empty());
    // The edge itself keeps the first third and out receives the other two. From x = 2 to 3 the
    // cuts fall at 2.333 and 2.667, and the last piece ends at the old vertex d.
    CEdge::Divide(cd, 3, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(cd->GetEndVertex()->GetPosition(), CPoint3d(2 + 1.0 / 3, 0, 0));
    EXPECT_EQ(out[0]->GetEndVertex()->GetPosition(), CPoint3d(2 + 2.0 / 3, 0, 0));
    EXPECT_EQ(out[1]->GetEndVertex(), t.d);
    EXPECT_TRUE(t.definition.Contains(out[0]));
    EXPECT_TRUE(t.definition.Contains(out[1]));
  }
  {
    SCOPED_TRACE("only the last edge of an arc divides it");
    ThreeEdgeArc t;
    std::vector<CEdge*> out;
    // An arc is divided through its last edge, so asking by another edge leaves the curve and the
    // list as they were.
    CEdge::Divide(t.chain[0], 2, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(t.curve->GetEdgeCount(), 3);
  }
  {
    SCOPED_TRACE("an arc between two faces, into three");
    ArcBetweenFaces t;
    // The fixture must be valid beforehand, or a later failure could not be put down to the
    // division.
    ASSERT_TRUE(t.LoopsValid());
    std::vector<CEdge*> out;
    CEdge::Divide(t.curve->GetLastEdge(), 3, out);
    // For an arc, out holds the edges of all the new arcs, not just the added ones as for a
    // straight edge. Three edges over three arcs give one each.
    ASSERT_EQ(out.size(), 3u);
    for (CEdge* edge : out) {
      ASSERT_NE(edge->GetArcCurve(), nullptr);
      EXPECT_EQ(edge->GetCurve()->GetEdgeCount(), 1);
      EXPECT_EQ(edge->GetUseCount(), 2);
    }
    EXPECT_EQ(t.inside->GetOuterLoop()->GetEdgeUseCount(), 5u);
    EXPECT_EQ(t.outside->GetOuterLoop()->GetEdgeUseCount(), 5u);
    EXPECT_TRUE(t.LoopsValid());
  }
  {
    SCOPED_TRACE("a circle bounding a face, into four");
    Disc t;
    std::vector<CEdge*> out;
    CEdge::Divide(t.curve->GetLastEdge(), 4, out);
    // Twenty-four edges over four arcs give six each. The set of curves counts the distinct arcs
    // the edges belong to.
    ASSERT_EQ(out.size(), 24u);
    std::set<CCurve*> curves;
    for (CEdge* edge : out) curves.insert(edge->GetCurve());
    ASSERT_EQ(curves.size(), 4u);
    for (CCurve* curve : curves) {
      EXPECT_NE(curve->AsArcCurve(), nullptr);
      EXPECT_EQ(curve->GetEdgeCount(), 6);
    }
    CLoop* loop = t.face->GetOuterLoop();
    EXPECT_EQ(loop->GetEdgeUseCount(), 24u);
    const std::vector<CVertex*> starts = Starts(loop);
    ASSERT_EQ(starts.size(), 24u);
    // Each use starts where the one before ended, all the way round.
    CEdgeUse* use = loop->GetFirstEdgeUse();
    // The ring is circular, so the last pass compares the last use with the first.
    for (size_t i = 0; i < 24; ++i, use = use->GetNext())
      EXPECT_EQ(use->GetEndVertex(), use->GetNext()->GetStartVertex());
    EXPECT_TRUE(t.LoopsValid());
  }
}

// Each edit inside an undo operation; undo puts every ring back use by use.
TEST(EdgeEditTest, UndoRestoresEveryRing) {
  testentities::TestModel model(true);
  CUndoManager& undo = *model.model.GetUndoManager();
  // The rings are recorded before the operation starts, so building the fixture is not part of
  // what is undone. Requiring a difference after the edit keeps an edit that did nothing from
  // passing, and the history is cleared before the case's fixture goes away.
  auto check = [&](Held& t, const std::function<void()>& edit) {
    const std::vector<uintptr_t> before = DumpRings(t);
    undo.StartOperation(1, u"Edit");
    edit();
    undo.CommitOperation();
    EXPECT_NE(DumpRings(t), before);
    undo.Undo();
    EXPECT_EQ(DumpRings(t), before);
    EXPECT_TRUE(t.LoopsValid());
    undo.ClearHistory();
  };
  {
    SCOPED_TRACE("erase between coplanar faces");
    TwoSquares t;
    check(t, [&] { t.shared->EraseWithHealing(&t.definition, true, true); });
  }
  {
    SCOPED_TRACE("split");
    TwoSquares t;
    CVertex* m = t.Vertex(1, 0.5);
    // The piece is added inside the operation, so undo has to take back both the split and the
    // listing.
    check(t, [&] { t.definition.AddEntity(t.shared->SplitAtPoint(m)); });
  }
  {
    SCOPED_TRACE("join collinear edges");
    CollinearChain t;
    // This fixture has no faces, so the dump has to show a change in the edges alone for the check
    // to hold.
    check(t, [&] { t.branch->EraseWithHealing(&t.definition, true, true); });
  }
  {
    SCOPED_TRACE("divide an arc between two faces");
    ArcBetweenFaces t;
    check(t, [&] {
      std::vector<CEdge*> out;
      CEdge::Divide(t.curve->GetLastEdge(), 3, out);
    });
  }
  {
    SCOPED_TRACE("absorb a duplicate inserting a vertex");
    TwoSquares t;
    CVertex* m = t.Vertex(1, 0.5);
    // The edge to be absorbed is built and listed before the rings are recorded, so undo has to
    // bring it back.
    t.Edge(t.b, m);
    t.List();
    check(t, [&] { t.shared->InsertVertex(m); });
  }
  {
    SCOPED_TRACE("divide a circle");
    Disc t;
    check(t, [&] {
      std::vector<CEdge*> out;
      CEdge::Divide(t.curve->GetLastEdge(), 4, out);
    });
  }
}

}  // namespace
