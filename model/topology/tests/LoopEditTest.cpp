#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/topology/tests/EditFixtures.h"

namespace {

using edittest::CPlane3d;
using edittest::Listed;
using edittest::SharedRun;
using edittest::Starts;
using mirova::geometry::CVector3d;

const CVector3d kLoopEditUp(0, 0, 1);

// The same cyclic sequence, from any start.
bool SameCycle(const std::vector<CVertex*>& ring, const std::vector<CVertex*>& expected) {
  if (ring.size() != expected.size()) return false;
  for (size_t shift = 0; shift < ring.size(); ++shift) {
    bool same = true;
    for (size_t i = 0; same && i < ring.size(); ++i) same = ring[(i + shift) % ring.size()] == expected[i];
    if (same) return true;
  }
  return false;
}

// Two unit squares side by side sharing b-c, listed for the checks.
struct LoopEditTwoSquares : Listed {
  LoopEditTwoSquares() {
    a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(1, 1), d = Vertex(0, 1), e = Vertex(2, 0), f = Vertex(2, 1);
    left = Face({a, b, c, d});
    right = Face({b, e, f, c});
    shared = b->FindEdgeTo(c);
  }
  CVertex *a, *b, *c, *d, *e, *f;
  CFace *left, *right;
  CEdge* shared;
};

// A 10 x 10 square with a 4 x 4 hole, and an edge from the corner (0, 0) to
// the hole's corner (3, 3) not yet used by any loop.
struct HoleAndBridge : Listed {
  HoleAndBridge() {
    corner = Vertex(0, 0);
    face = Face({corner, Vertex(10, 0), Vertex(10, 10), Vertex(0, 10)});
    holeCorner = Vertex(3, 3);
    hole = AddLoop(face, {holeCorner, Vertex(3, 7), Vertex(7, 7), Vertex(7, 3)}, false);
    bridge = Edge(corner, holeCorner);
  }
  CVertex *corner, *holeCorner;
  CFace* face;
  CLoop* hole;
  CEdge* bridge;
};

// One loop walking p-q twice the same way: the triangles p q r and p q s.
struct SelfTouching : Listed {
  SelfTouching() {
    p = Vertex(0, 0), q = Vertex(1, 0), r = Vertex(1, 1), s = Vertex(0, 1);
    face = new CFace;
    faces.push_back(face);
    loop = new CLoop;
    face->AddLoop(loop);
    CEdgeUse* last = nullptr;
    for (auto [from, to] : std::vector<std::pair<CVertex*, CVertex*>>{{p, q}, {q, r}, {r, p}, {p, q}, {q, s}, {s, p}}) {
      CEdge* edge = Edge(from, to);
      last = new CEdgeUse(edge, edge->GetStartVertex() != from, last, loop);
    }
  }
  CVertex *p, *q, *r, *s;
  CFace* face;
  CLoop* loop;
};

// The unit square a b c d with a spur b-x-b on its bottom side.
struct Spur : Listed {
  Spur() {
    a = Vertex(0, 0), b = Vertex(1, 0), x = Vertex(1, -1), c = Vertex(1, 1), d = Vertex(0, 1);
    face = Face({a, b, c, d});
    loop = face->GetOuterLoop();
    CEdgeUse* ab = a->FindEdgeTo(b)->GetFirstUse();
    CEdge* spur = Edge(b, x);
    CEdgeUse* out = new CEdgeUse(spur, false, ab, loop);
    back = new CEdgeUse(spur, true, out, loop);
  }
  CVertex *a, *b, *x, *c, *d;
  CFace* face;
  CLoop* loop;
  CEdgeUse* back;
};

// The L of the topology fixtures, and a chain from its inner corner (1, 1)
// through (0.5, 0.5) to (0, 0).
struct LAndChain : Listed {
  LAndChain() {
    origin = Vertex(0, 0);
    inner = Vertex(1, 1);
    face = Face({origin, Vertex(2, 0), Vertex(2, 1), inner, Vertex(1, 2), Vertex(0, 2)});
    CVertex* middle = Vertex(0.5, 0.5);
    chain[0] = Edge(inner, middle);
    chain[1] = Edge(middle, origin);
  }
  CVertex *origin, *inner;
  CFace* face;
  CEdge* chain[2];
};

// The square a b c d whose bottom side has a corner b2 within the tolerance
// of b: the edge b-b2 has no length.
struct ZeroLength : Listed {
  ZeroLength() {
    a = Vertex(0, 0), b = Vertex(1, 0), b2 = Vertex(1, 0.0001), c = Vertex(1, 1), d = Vertex(0, 1);
    face = Face({a, b, b2, c, d});
    loop = face->GetOuterLoop();
    tiny = b->FindEdgeTo(b2);
  }
  CVertex *a, *b, *b2, *c, *d;
  CFace* face;
  CLoop* loop;
  CEdge* tiny;
};

TEST(LoopEditTest, MergingAlongASharedEdgeOrRunBoundsTheUnion) {
  {
    LoopEditTwoSquares t;
    CLoop* q = t.left->GetOuterLoop();
    CLoop* r = t.right->GetOuterLoop();
    q->MergeAlongEdge(r, t.shared);
    EXPECT_TRUE(SameCycle(Starts(q), {t.a, t.b, t.e, t.f, t.c, t.d}));
    EXPECT_EQ(t.Check(q), ValidityResult::kValid);
    // The right loop keeps its copy of the shared edge for the caller.
    EXPECT_EQ(r->GetEdgeUseCount(), 1u);
    EXPECT_EQ(t.shared->GetUseCount(), 1);
    EXPECT_EQ(t.shared->GetFirstUse()->GetLoop(), r);
  }
  {
    SharedRun t;
    CLoop* q = t.left->GetOuterLoop();
    CLoop* r = t.right->GetOuterLoop();
    q->MergeAlongEdge(r, t.m->FindEdgeTo(t.n));
    EXPECT_TRUE(SameCycle(Starts(q), {t.a, t.b, t.e, t.f, t.c, t.d}));
    EXPECT_EQ(t.Check(q), ValidityResult::kValid);
    EXPECT_EQ(r->GetEdgeUseCount(), 3u);
    for (CEdge* edge : {t.b->FindEdgeTo(t.m), t.m->FindEdgeTo(t.n), t.n->FindEdgeTo(t.c)})
      EXPECT_FALSE(edge->HasLoop(q));
  }
}

TEST(LoopEditTest, LoopsOfOneCycleStayAsTheyWereEitherWayRound) {
  for (bool sameWay : {false, true}) {
    SCOPED_TRACE(sameWay);
    Listed t;
    CVertex *a = t.Vertex(0, 0), *b = t.Vertex(1, 0), *c = t.Vertex(1, 1), *d = t.Vertex(0, 1);
    CFace* one = t.Face({a, b, c, d});
    CFace* two = sameWay ? t.Face({a, b, c, d}) : t.Face({a, d, c, b});
    CLoop* q = one->GetOuterLoop();
    CLoop* r = two->GetOuterLoop();
    const std::vector<uintptr_t> before = edittest::DumpRings(t);
    q->MergeAlongEdge(r, a->FindEdgeTo(b));
    EXPECT_EQ(edittest::DumpRings(t), before);
  }
}

TEST(LoopEditTest, ABridgeTakesTheHoleInAndSplittingAtItGivesTheHoleBack) {
  HoleAndBridge t;
  CLoop* outer = t.face->GetOuterLoop();
  const std::vector<CVertex*> outerStarts = Starts(outer);
  const std::vector<CVertex*> holeStarts = Starts(t.hole);
  ASSERT_TRUE(outer->BridgeToLoop(t.corner, t.bridge, t.holeCorner, t.bridge, t.hole));
  EXPECT_EQ(t.hole->GetFirstEdgeUse(), nullptr);
  t.face->RemoveLoop(t.hole, true);
  EXPECT_EQ(outer->GetEdgeUseCount(), 10u);
  EXPECT_NEAR(outer->ComputeSignedArea(kLoopEditUp), 100 - 16, 1e-9);
  EXPECT_FALSE(outer->IsConvex());
  EXPECT_EQ(t.Check(outer), ValidityResult::kValid);

  CLoop* hole = outer->SplitAtEdge(t.bridge);
  ASSERT_NE(hole, nullptr);
  EXPECT_FALSE(hole->IsOuter());
  EXPECT_EQ(hole->GetFace(), t.face);
  EXPECT_TRUE(SameCycle(Starts(outer), outerStarts));
  EXPECT_TRUE(SameCycle(Starts(hole), holeStarts));
  EXPECT_EQ(t.bridge->GetUseCount(), 0);
  t.face->AddLoop(hole);
  EXPECT_TRUE(t.AllValid(t.face));
}

TEST(LoopEditTest, SplittingWhereTheLoopTouchesItselfGivesASecondOuterLoop) {
  SelfTouching t;
  t.face->SetPlane(CPlane3d(0, 0, 1, 0));
  CLoop* piece = t.loop->SplitAtEdge(t.p->FindEdgeTo(t.q));
  ASSERT_NE(piece, nullptr);
  EXPECT_TRUE(piece->IsOuter());
  EXPECT_TRUE(SameCycle(Starts(t.loop), {t.p, t.q, t.s}));
  EXPECT_TRUE(SameCycle(Starts(piece), {t.p, t.q, t.r}));
  EXPECT_GT(piece->ComputeSignedArea(kLoopEditUp), 0);
  EXPECT_EQ(t.Check(t.loop), ValidityResult::kValid);
  auto* second = new CFace(t.face->GetPlane(), piece);
  t.faces.push_back(second);
  EXPECT_EQ(t.Check(piece), ValidityResult::kValid);
  // An edge the loop walks once does not split it.
  EXPECT_EQ(t.loop->SplitAtEdge(t.q->FindEdgeTo(t.s)), nullptr);
}

TEST(LoopEditTest, AChainAcrossTheLoopSplitsItAndAZeroAreaSideGivesNothing) {
  {
    LAndChain t;
    CLoop* loop = t.face->GetOuterLoop();
    CLoop* piece = loop->SplitByEdgeChain(t.chain, 2);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetFace(), nullptr);
    EXPECT_EQ(loop->GetEdgeUseCount(), 5u);
    EXPECT_EQ(piece->GetEdgeUseCount(), 5u);
    EXPECT_NEAR(loop->ComputeSignedArea(kLoopEditUp), 1.5, 1e-9);
    EXPECT_NEAR(piece->ComputeSignedArea(kLoopEditUp), 1.5, 1e-9);
    EXPECT_EQ(t.Check(loop), ValidityResult::kValid);
    t.faces.push_back(new CFace(t.face->GetPlane(), piece));
    EXPECT_EQ(t.Check(piece), ValidityResult::kValid);
    for (CEdge* edge : t.chain) EXPECT_EQ(edge->GetUseCount(), 2);
  }
  {
    // A new edge over the bottom side: one side of it is a ring of two uses.
    LAndChain t;
    CLoop* loop = t.face->GetOuterLoop();
    CEdge* bottom = t.origin->FindEdgeTo(t.face->GetOuterLoop()->GetFirstEdgeUse()->GetEndVertex());
    ASSERT_NE(bottom, nullptr);
    t.edges.push_back(new CEdge(bottom->GetStartVertex(), bottom->GetEndVertex()));
    CEdge* over = t.edges.back();
    EXPECT_EQ(loop->SplitByEdgeChain(&over, 1), nullptr);
    EXPECT_EQ(t.face->GetLoopCount(), 1);
    EXPECT_EQ(loop->GetEdgeUseCount(), 6u);
    EXPECT_EQ(bottom->GetUseCount(), 0);
    EXPECT_EQ(over->GetUseCount(), 1);
    // The caller takes the replaced edge away.
    bottom->Erase();
    EXPECT_EQ(t.Check(loop), ValidityResult::kValid);
  }
  {
    // Chain ends off the loop, or meeting each other.
    LAndChain t;
    CLoop* loop = t.face->GetOuterLoop();
    CEdge* loose = t.Edge(t.Vertex(5, 5), t.Vertex(6, 5));
    EXPECT_EQ(loop->SplitByEdgeChain(&loose, 1), nullptr);
    CEdge* apart[] = {t.chain[0], loose};
    EXPECT_EQ(loop->SplitByEdgeChain(apart, 2), nullptr);
    EXPECT_EQ(loop->GetEdgeUseCount(), 6u);
  }
}

// A triangle hangs into a square from v and the ring runs round it. A chain
// leaving v below the triangle cuts off the corner under it; the other piece
// keeps the run round the triangle, whichever pass of v the ring starts from.
TEST(LoopEditTest, AChainFromAVertexTheRingPassesTwiceLeavesFromTheCornerItRunsInto) {
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    Listed t;
    CVertex* v = t.Vertex(0, 2);
    CVertex* a = t.Vertex(1.5, 2.5);
    CVertex* b = t.Vertex(1, 3.5);
    CVertex* corner = t.Vertex(4, 0);
    std::vector<CVertex*> ring = {t.Vertex(0, 0), corner, t.Vertex(4, 4), t.Vertex(0, 4), v, b, a, v};
    std::rotate(ring.begin(), ring.begin() + (start == 0 ? 0 : start == 1 ? 4 : 7), ring.end());
    CFace* face = t.Face(ring);
    face->SetPlane(CPlane3d(0, 0, 1, 0));
    CEdge* chain = t.Edge(corner, v);
    CLoop* loop = face->GetOuterLoop();
    CLoop* piece = loop->SplitByEdgeChain(&chain, 1);
    ASSERT_NE(piece, nullptr);
    std::vector<double> areas = {loop->ComputeSignedArea(kLoopEditUp), piece->ComputeSignedArea(kLoopEditUp)};
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 4.0, 1e-9);
    EXPECT_NEAR(areas[1], 16 - 4 - 0.875, 1e-9);
    t.faces.push_back(new CFace(face->GetPlane(), piece));
  }
}

TEST(LoopEditTest, SpursGoInPairsAndARunIsReplacedTurnedRound) {
  {
    Spur t;
    EXPECT_EQ(t.loop->GetEdgeUseCount(), 6u);
    EXPECT_EQ(t.loop->RemoveSpurs(t.back), 1u);
    EXPECT_TRUE(SameCycle(Starts(t.loop), {t.a, t.b, t.c, t.d}));
    EXPECT_EQ(t.b->FindEdgeTo(t.x)->GetUseCount(), 0);
    EXPECT_EQ(t.Check(t.loop), ValidityResult::kValid);
    EXPECT_EQ(t.loop->RemoveSpurs(nullptr), 0u);
  }
  {
    // The left square's side b-c replaced by the detour b e f c of a loop
    // that walks it the other way round.
    LoopEditTwoSquares t;
    CFace* down = t.Face({t.c, t.f, t.e, t.b});
    CLoop* left = t.left->GetOuterLoop();
    CLoop* other = down->GetOuterLoop();
    CEdgeUse* bc = t.shared->FindUseInLoop(left);
    left->ReplaceRun(bc, bc, t.e->FindEdgeTo(t.b)->FindUseInLoop(other), t.c->FindEdgeTo(t.f)->FindUseInLoop(other));
    EXPECT_TRUE(SameCycle(Starts(left), {t.a, t.b, t.e, t.f, t.c, t.d}));
    EXPECT_EQ(t.Check(left), ValidityResult::kValid);
    EXPECT_FALSE(t.shared->HasLoop(left));
  }
}

TEST(LoopEditTest, AHoleFindsTheCoplanarFaceThatFillsIt) {
  HoleAndBridge t;
  std::vector<CVertex*> corners = Starts(t.hole);
  std::reverse(corners.begin(), corners.end());
  EXPECT_EQ(t.hole->FindFillingFace(), nullptr);
  // Turned either way, a face over the hole's ring fills it.
  CFace* filling = t.Face(corners);
  EXPECT_EQ(t.hole->FindFillingFace(), filling);
  filling->Reverse();
  EXPECT_EQ(t.hole->FindFillingFace(), filling);
  // A face that shares one side only does not.
  CFace* beside = t.Face({corners[0], corners[1], t.Vertex(5, 1)});
  ASSERT_TRUE(t.hole->ContainsEdge(corners[0]->FindEdgeTo(corners[1])));
  filling->Erase();
  EXPECT_EQ(t.hole->FindFillingFace(), nullptr);
  (void)beside;
  EXPECT_EQ(t.face->GetOuterLoop()->FindFillingFace(), nullptr);
}

TEST(LoopEditTest, RepairReportsOrRemovesZeroLengthAndRepeatedEdges) {
  auto logged = [] { return ValidityLog::GetText().ToUtf8(); };
  auto name = [](CEntity* entity) { return entity->GetDisplayName().ToUtf8(); };
  {
    ZeroLength t;
    const std::vector<CVertex*> starts = Starts(t.loop);
    ValidityLog::Clear();
    ValidityContext context;
    EXPECT_EQ(t.loop->Repair(ValidityMode::kReport, &context), ValidityResult::kFixable);
    EXPECT_EQ(logged(), "zero length edge (" + name(t.tiny) + ") was found " + name(t.loop) + "\n");
    EXPECT_EQ(context.results.at(t.loop), 1);
    EXPECT_EQ(Starts(t.loop), starts);

    ValidityLog::Clear();
    ValidityContext repairing;
    const std::string expected = "zero length edge (" + name(t.tiny) + ") removed from " + name(t.loop) + "\n";
    EXPECT_EQ(t.loop->Repair(ValidityMode::kRepair, &repairing), ValidityResult::kValid);
    EXPECT_EQ(logged(), expected);
    EXPECT_EQ(repairing.results.at(t.loop), 0);
    EXPECT_EQ(t.loop->GetEdgeUseCount(), 4u);
    // b2 merged into b and gone (compared as a pointer only).
    EXPECT_EQ(std::find(t.vertices.begin(), t.vertices.end(), t.b2), t.vertices.end());
    EXPECT_EQ(t.b->FindEdgeTo(t.c)->GetUseCount(), 1);
    EXPECT_TRUE(SameCycle(Starts(t.loop), {t.a, t.b, t.c, t.d}));
    // The caller takes the edge without length away.
    EXPECT_EQ(t.tiny->GetUseCount(), 0);
    t.tiny->Erase();
    EXPECT_EQ(t.Check(t.loop), ValidityResult::kValid);
  }
  {
    Spur t;
    CEdge* spur = t.b->FindEdgeTo(t.x);
    const std::vector<CVertex*> starts = Starts(t.loop);
    ValidityLog::Clear();
    EXPECT_EQ(t.loop->Repair(ValidityMode::kReport, nullptr), ValidityResult::kFixable);
    EXPECT_EQ(logged(), "Repeated edge (" + name(spur) + ") found in " + name(t.loop) + "\n");
    EXPECT_EQ(Starts(t.loop), starts);
    ValidityLog::Clear();
    EXPECT_EQ(t.loop->Repair(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
    EXPECT_EQ(logged(), "Repeated edge (" + name(spur) + ") removed from " + name(t.loop) + "\n");
    EXPECT_TRUE(SameCycle(Starts(t.loop), {t.a, t.b, t.c, t.d}));
    EXPECT_EQ(t.Check(t.loop), ValidityResult::kValid);
    // Nothing left to mend.
    ValidityLog::Clear();
    EXPECT_EQ(t.loop->Repair(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
    EXPECT_FALSE(ValidityLog::HasText());
  }
}

TEST(LoopEditTest, AppendingEdgesAndChainsTurnsEachUseToRunOn) {
  Listed t;
  CVertex *a = t.Vertex(0, 0), *b = t.Vertex(1, 0), *c = t.Vertex(1, 1), *d = t.Vertex(0, 1);
  // Edges made against the walking direction where it matters.
  CEdge* ab = t.Edge(a, b);
  CEdge* cb = t.Edge(c, b);
  CEdge* cd = t.Edge(c, d);
  CEdge* ad = t.Edge(a, d);
  {
    auto* loop = new CLoop;
    CEdgeUse* first = new CEdgeUse(ab, false, nullptr, loop);
    CEdge* rest[] = {cb, cd, ad};
    loop->AppendEdges(first, rest, 3);
    EXPECT_EQ(Starts(loop), (std::vector<CVertex*>{a, b, c, d}));
    loop->Erase();
  }
  {
    auto* loop = new CLoop;
    CEdgeUse* first = new CEdgeUse(ab, false, nullptr, loop);
    CEdge* rest[] = {ad, cd, cb};
    loop->AppendEdgesBackward(first, rest, 3);
    EXPECT_EQ(Starts(loop), (std::vector<CVertex*>{a, b, c, d}));
    loop->Erase();
  }
  {
    // From b along the chain b-c-d-a: its inner vertices have two edges.
    auto* loop = new CLoop;
    CEdgeUse* first = new CEdgeUse(ab, false, nullptr, loop);
    CEdgeUse* last = loop->AppendEdgeChain(first, b, cb, ad);
    EXPECT_EQ(last->GetEdge(), ad);
    EXPECT_EQ(Starts(loop), (std::vector<CVertex*>{a, b, c, d}));
    loop->Erase();
  }
}

// Each edit inside an undo operation; undo puts every ring back use by use.
TEST(LoopEditTest, UndoRestoresEveryRing) {
  testentities::TestModel model(true);
  CUndoManager& undo = *model.model.GetUndoManager();
  // The edit inside an operation, on a fixture built beforehand.
  auto check = [&](Listed& t, const std::function<void()>& edit) {
    const std::vector<uintptr_t> before = edittest::DumpRings(t);
    undo.StartOperation(1, u"Edit");
    edit();
    undo.CommitOperation();
    EXPECT_NE(edittest::DumpRings(t), before);
    undo.Undo();
    EXPECT_EQ(edittest::DumpRings(t), before);
    undo.ClearHistory();
  };
  {
    SCOPED_TRACE("merge along a run");
    SharedRun t;
    check(t, [&] { t.left->GetOuterLoop()->MergeAlongEdge(t.right->GetOuterLoop(), t.m->FindEdgeTo(t.n)); });
  }
  {
    SCOPED_TRACE("split where the loop touches itself");
    SelfTouching t;
    check(t, [&] {
      CLoop* piece = t.loop->SplitAtEdge(t.p->FindEdgeTo(t.q));
      ASSERT_NE(piece, nullptr);
      t.face->AddLoop(piece);
    });
  }
  {
    SCOPED_TRACE("bridge, then split at the bridge");
    HoleAndBridge t;
    check(t, [&] {
      CLoop* outer = t.face->GetOuterLoop();
      ASSERT_TRUE(outer->BridgeToLoop(t.corner, t.bridge, t.holeCorner, t.bridge, t.hole));
      t.face->RemoveLoop(t.hole, true);
      outer->SplitAtEdge(t.bridge)->Erase();
    });
  }
  {
    SCOPED_TRACE("split by a chain");
    LAndChain t;
    check(t, [&] { t.face->GetOuterLoop()->SplitByEdgeChain(t.chain, 2)->Erase(); });
  }
  {
    SCOPED_TRACE("spurs");
    Spur t;
    check(t, [&] { t.loop->RemoveSpurs(t.back); });
  }
  {
    SCOPED_TRACE("repair of a zero-length edge");
    ZeroLength t;
    check(t, [&] { t.loop->Repair(ValidityMode::kRepair, nullptr); });
    EXPECT_EQ(t.b2->GetEdgeCount(), 2);
  }
  ValidityLog::Clear();
}

}  // namespace
