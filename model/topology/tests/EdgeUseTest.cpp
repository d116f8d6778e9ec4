/*
 * Checks how an edge use sits in two rings at once: the ring of its loop, linked forwards and
 * backwards, and the ring of all uses of its edge, linked through partners. The tests build small
 * topologies, change one thing through an edge use, then walk both rings and compare the uses
 * found, in order, with the expected ones. Helpers at the top do the walking, and later fixtures
 * add a run shared by two loops and a snapshot for undo. Later tests also cover validity checks,
 * marks and the restoring of rings by undo and redo.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/active_model.h"
#include "model/core/entity_set.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/topology_enumerators.h"

namespace {

using namespace topologytest;

// Walks from the loop's first use until it comes back there. A null link ends the walk early, and
// the cap of 100 ends it on a ring that never returns to its first use, so damaged links show up
// as a failed comparison and not as a hang.
std::vector<CEdgeUse*> LoopRing(const CLoop* loop, bool forward = true) {
  std::vector<CEdgeUse*> ring;
  CEdgeUse* first = loop->GetFirstEdgeUse();
  for (CEdgeUse* use = first; use != nullptr && ring.size() < 100;) {
    ring.push_back(use);
    use = forward ? use->GetNext() : use->GetPrevious();
    if (use == first) break;
  }
  return ring;
}

// The same walk over partners. This ring is followed in one direction, starting from the edge's
// first use, so the result also tells which use the edge holds as its first.
std::vector<CEdgeUse*> EdgeRing(const CEdge* edge) {
  std::vector<CEdgeUse*> ring;
  CEdgeUse* first = edge->GetFirstUse();
  for (CEdgeUse* use = first; use != nullptr && ring.size() < 100;) {
    ring.push_back(use);
    use = use->GetPartner();
    if (use == first) break;
  }
  return ring;
}

// Bare edges and loops for the ring tests; erased at the end.
struct Rings {
  // Loops are erased before edges, and the tests may leave their uses in place when the fixture
  // ends.
  ~Rings() {
    for (CLoop* loop : loops) loop->Erase();
    for (CEdge* edge : edges) edge->Erase();
  }
  CEdge* Edge() { return edges.emplace_back(new CEdge); }
  CLoop* Loop() { return loops.emplace_back(new CLoop); }
  std::vector<CEdge*> edges;
  std::vector<CLoop*> loops;
};

TEST(EdgeUseTest, ConstructionLinksBothRings) {
  Rings r;
  CEdge* e = r.Edge();
  CLoop* loop = r.Loop();
  // The arguments are the edge, whether the use runs against it, the use to link after, and the
  // loop. With nothing to link after, the use starts the loop's ring and is its own next, previous
  // and partner.
  auto* first = new CEdgeUse(e, false, nullptr, loop);
  EXPECT_EQ(first->GetNext(), first);
  EXPECT_EQ(first->GetPrevious(), first);
  EXPECT_EQ(first->GetPartner(), first);
  EXPECT_EQ(loop->GetFirstEdgeUse(), first);
  EXPECT_EQ(e->GetFirstUse(), first);
  auto* second = new CEdgeUse(r.Edge(), true, first, loop);
  auto* third = new CEdgeUse(r.Edge(), false, second, loop);
  EXPECT_EQ(LoopRing(loop), (std::vector<CEdgeUse*>{first, second, third}));
  // The backward walk also begins at the first use, so only the rest is turned round: first,
  // third, second.
  EXPECT_EQ(LoopRing(loop, false), (std::vector<CEdgeUse*>{first, third, second}));
  EXPECT_EQ(loop->GetFirstEdgeUse(), first);
  // Linked after the first: between it and the second.
  auto* between = new CEdgeUse(r.Edge(), false, first, loop);
  EXPECT_EQ(LoopRing(loop), (std::vector<CEdgeUse*>{first, between, second, third}));
  // Each new use of the edge goes at the end of its ring.
  auto* other = new CEdgeUse(e, true, nullptr, r.Loop());
  auto* last = new CEdgeUse(e, false, nullptr, r.Loop());
  EXPECT_EQ(EdgeRing(e), (std::vector<CEdgeUse*>{first, other, last}));
  EXPECT_EQ(e->GetUseCount(), 3);
  // The fixture's edges have no vertices, and the use takes its start vertex from its edge.
  EXPECT_EQ(second->GetStartVertex(), nullptr);
}

TEST(EdgeUseTest, EraseUnlinksAndMovesTheFirstUses) {
  Rings r;
  CEdge* e = r.Edge();
  CLoop* single = r.Loop();
  auto* only = new CEdgeUse(e, false, nullptr, single);
  // The last use of both rings leaves both owners with a null first use, not with a pointer to the
  // erased one.
  only->Erase();
  EXPECT_EQ(single->GetFirstEdgeUse(), nullptr);
  EXPECT_EQ(e->GetFirstUse(), nullptr);

  CLoop* loop = r.Loop();
  auto* a = new CEdgeUse(r.Edge(), false, nullptr, loop);
  auto* b = new CEdgeUse(e, false, a, loop);
  auto* c = new CEdgeUse(r.Edge(), false, b, loop);
  auto* partner = new CEdgeUse(e, true, nullptr, r.Loop());
  a->Erase();  // the loop's first: its previous takes over
  EXPECT_EQ(loop->GetFirstEdgeUse(), c);
  // The ring was a, b, c. Without a it is b, c, and starting at c, which came before a, it reads
  // c, b.
  EXPECT_EQ(LoopRing(loop), (std::vector<CEdgeUse*>{c, b}));
  b->Erase();  // the edge's first: its partner takes over
  EXPECT_EQ(e->GetFirstUse(), partner);
  EXPECT_EQ(partner->GetPartner(), partner);
  EXPECT_EQ(LoopRing(loop), (std::vector<CEdgeUse*>{c}));
}

TEST(EdgeUseTest, SetEdgeMovesRingsUnlessTheEdgeIsTheSame) {
  Rings r;
  CEdge* e = r.Edge();
  CEdge* f = r.Edge();
  auto* use = new CEdgeUse(e, false, nullptr, r.Loop());
  auto* stays = new CEdgeUse(e, false, nullptr, r.Loop());
  Notices notices;
  // Giving the edge it already has changes nothing at all: the direction passed along is ignored
  // too, and no change is announced.
  use->SetEdge(e, true);
  EXPECT_FALSE(use->IsReversed());
  EXPECT_TRUE(notices.changed.empty());
  use->SetEdge(f, true);
  EXPECT_TRUE(use->IsReversed());
  // The use that moved was the first of e, so e must now start at the one that stays, whose
  // partner is itself again.
  EXPECT_EQ(EdgeRing(e), std::vector<CEdgeUse*>{stays});
  EXPECT_EQ(EdgeRing(f), std::vector<CEdgeUse*>{use});
}

TEST(EdgeUseTest, VerticesFaceAndParent) {
  Square s;
  CEdge* ab = s.a->FindEdgeTo(s.b);
  CEdgeUse* use = ab->GetFirstUse();
  EXPECT_EQ(use->GetStartVertex(), s.a);
  EXPECT_EQ(use->GetEndVertex(), s.b);
  EXPECT_EQ(use->GetFace(), s.face);
  EXPECT_FALSE(use->IsReversedOnFront());
  s.face->SetAuxMark(true);  // the face was turned over
  // The face's mark and the use's own flag cancel out. Mark set and flag clear gives reversed;
  // with the flag set as well, a few lines down, the answer is false again.
  EXPECT_TRUE(use->IsReversedOnFront());
  use->SetReversed(true);
  EXPECT_EQ(use->GetStartVertex(), s.b);
  EXPECT_FALSE(use->IsReversedOnFront());
  use->SetReversed(false);
  // Its own parent, else the edge's, else the loop's.
  EXPECT_EQ(use->GetParent(), nullptr);
  CEntity owner, faceOwner;
  // The parents are set from the last choice to the first, so each step shows the nearer owner
  // taking precedence: null, then the face's owner reached through the loop, then the edge's.
  CEntity::SetParent(s.face, &faceOwner);
  EXPECT_EQ(use->GetParent(), &faceOwner);
  CEntity::SetParent(ab, &owner);
  EXPECT_EQ(use->GetParent(), &owner);
}

TEST(EdgeUseTest, CollectingOneUseCollectsItsLoopAndEdges) {
  Square s;
  CEntitySet set;
  EXPECT_TRUE(s.face->GetOuterLoop()->GetFirstEdgeUse()->CollectForErase(&set));
  // Four uses, four edges, four vertices.
  EXPECT_EQ(set.Size(), 12u);
  // The collection starts at the use of a-b, which does not touch c, so finding c shows that it
  // went on round the loop.
  EXPECT_TRUE(set.Contains(s.c));
  EXPECT_FALSE(set.Contains(s.face));
}

TEST(EdgeUseTest, InsertForSplitEdgeKeepsTheLoopRunning) {
  Square s;
  CEdgeUse* ab = s.a->FindEdgeTo(s.b)->GetFirstUse();
  CEdge* added = s.edges.emplace_back(new CEdge);
  // The new use takes the direction of the one it is split from. A forward use is followed by the
  // added piece; a reversed one walks its edge from the far end, so there the added piece has to
  // come before it.
  CEdgeUse* after = InsertUseForSplitEdge(ab, added);
  EXPECT_EQ(ab->GetNext(), after);
  EXPECT_FALSE(after->IsReversed());
  EXPECT_EQ(added->GetFirstUse(), after);
  ab->SetReversed(true);
  CEdge* more = s.edges.emplace_back(new CEdge);
  CEdgeUse* before = InsertUseForSplitEdge(ab, more);
  EXPECT_EQ(ab->GetPrevious(), before);
  EXPECT_TRUE(before->IsReversed());
}

TEST(EdgeUseTest, PartnersAreTheOtherUsesOfTheEdge) {
  TwoFaces t;
  CEdgeUse* first = t.shared->GetFirstUse();
  // The enumerator leaves out the use it was made from and belongs to the caller. The shared edge
  // has two uses, so one partner comes out and the second call fails.
  std::unique_ptr<CEnumEdgeUse> partners(first->NewPartnerEnumerator());
  CEdgeUse* use = nullptr;
  ASSERT_TRUE(partners->Next(use));
  EXPECT_EQ(use->GetFace(), t.right);
  EXPECT_FALSE(partners->Next(use));
  std::unique_ptr<CEnumEdgeUse> alone(t.a->FindEdgeTo(t.b)->GetFirstUse()->NewPartnerEnumerator());
  EXPECT_FALSE(alone->Next(use));
  // A null starting use is allowed and gives an empty enumeration.
  CEnumEdgeUsePartners none(nullptr);
  EXPECT_FALSE(none.Next(use));
}

// Loop a runs e0 e1 e2 x, loop b runs e2 e1 e0 y the other way round.
struct EdgeUseSharedRun : Rings {
  // Without the own edges x and y, each loop consists of the three shared edges alone, so a walk
  // along the run meets no unshared edge to stop at.
  explicit EdgeUseSharedRun(bool withOwnEdges = true) {
    CEdge* e[3] = {Edge(), Edge(), Edge()};
    CLoop* la = Loop();
    CLoop* lb = Loop();
    CEdgeUse* last = nullptr;
    // Passing the previous use along as the one to link after keeps the ring in the order of the
    // vector; the first use gets null and starts the ring.
    for (CEdge* edge : {e[0], e[1], e[2]}) a.push_back(last = new CEdgeUse(edge, false, last, la));
    if (withOwnEdges) a.push_back(new CEdgeUse(Edge(), false, last, la));
    last = nullptr;
    for (CEdge* edge : {e[2], e[1], e[0]}) b.push_back(last = new CEdgeUse(edge, true, last, lb));
    if (withOwnEdges) b.push_back(new CEdgeUse(Edge(), true, last, lb));
  }
  std::vector<CEdgeUse*> a, b;
};

TEST(EdgeUseTest, MeasureSharedRunWalkedOppositely) {
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    EdgeUseSharedRun r;
    CEdgeUse* here = r.a[start];
    // Loop b holds the edges in the opposite order, so the use of e0 is a[0] and b[2], and that of
    // e2 is a[2] and b[0].
    CEdgeUse* there = r.b[2 - start];
    CEdgeUse *hereLast = nullptr, *thereLast = nullptr;
    // The first two arguments are moved as well as read. Starting from e1, here goes back from
    // a[1] to a[0] and there from b[1] to b[2], the run's beginning; the last two receive its end
    // at e2. The length is 3 from all three starts.
    EXPECT_EQ(CEdgeUse::MeasureSharedRun(here, there, hereLast, thereLast), 3);
    EXPECT_EQ(here, r.a[0]);
    EXPECT_EQ(there, r.b[2]);
    EXPECT_EQ(hereLast, r.a[2]);
    EXPECT_EQ(thereLast, r.b[0]);
  }
  // Two loops of the same three edges: the walk comes round.
  EdgeUseSharedRun triangle(false);
  CEdgeUse* here = triangle.a[1];
  CEdgeUse* there = triangle.b[1];
  CEdgeUse *hereLast = nullptr, *thereLast = nullptr;
  // Each edge is counted once, although the walk could go round the triangle without end.
  EXPECT_EQ(CEdgeUse::MeasureSharedRun(here, there, hereLast, thereLast), 3);
  // A one-use loop.
  Rings r;
  CEdge* e = r.Edge();
  here = new CEdgeUse(e, false, nullptr, r.Loop());
  there = new CEdgeUse(e, true, nullptr, r.Loop());
  // Here the next use is the use itself, so the run begins and ends on it and has length 1.
  EXPECT_EQ(CEdgeUse::MeasureSharedRun(here, there, hereLast, thereLast), 1);
  EXPECT_EQ(hereLast, here);
}

TEST(EdgeUseTest, Check) {
  Square s;
  CEdgeUse* use = s.a->FindEdgeTo(s.b)->GetFirstUse();
  // The log is not cleared between the two checks below, so the exact text compared after the
  // second also proves that the sound use logged nothing.
  ValidityLog::Clear();
  ValidityContext context;
  EXPECT_EQ(use->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kValid);
  CLoop* loop = use->GetLoop();
  use->SetLoop(nullptr);
  ValidityContext again;
  EXPECT_EQ(use->CheckValidity(ValidityMode::kReport, &again), ValidityResult::kFatal);
  EXPECT_EQ(ValidityLog::GetText().ToUtf8(), "The loop for " + use->GetDisplayName().ToUtf8() + " is not valid\n");
  use->SetLoop(loop);
  use->SetPartner(nullptr);
  ValidityContext third;
  EXPECT_EQ(use->CheckValidity(ValidityMode::kReport, &third), ValidityResult::kFatal);
  // The use is alone on its edge, so being its own partner is its sound state.
  use->SetPartner(use);
  ValidityLog::Clear();
}

// A use checked on its own (as its neighbours' checks ask) answers and logs
// the same over links as read as over links it has to test, sound or not.
TEST(EdgeUseTest, ACheckOnItsOwnOverLinksAsReadAnswersAsTheFullCheck) {
  Square s;
  CEdgeUse* use = s.a->FindEdgeTo(s.b)->GetFirstUse();
  // The sound links are kept here because the cases overwrite them one at a time.
  CLoop* loop = use->GetLoop();
  CEdgeUse* previous = use->GetPrevious();
  CEdgeUse* next = use->GetNext();
  CEdgeUse* partner = use->GetPartner();
  struct Case {
    const char* name;
    std::function<void()> damage;
    int report;
    int afterLoad;
  };
  const Case cases[] = {
      {"sound", [] {}, ValidityResult::kValid, ValidityResult::kValid},
      {"no loop", [&] { use->SetLoop(nullptr); }, ValidityResult::kFatal, ValidityResult::kFatal},
      {"no previous use", [&] { use->SetPrevious(nullptr); }, ValidityResult::kFatal, ValidityResult::kFatal},
      {"no next use", [&] { use->SetNext(nullptr); }, ValidityResult::kFatal, ValidityResult::kFatal},
      {"no partner", [&] { use->SetPartner(nullptr); }, ValidityResult::kFatal, ValidityResult::kFatal},
      // Passed over after a load only.
      {"erased", [&] { use->MarkErased(); }, ValidityResult::kUnusable, ValidityResult::kValid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    for (const int mode : {ValidityMode::kReport, ValidityMode::kAfterLoad}) {
      std::string logs[2];
      for (const bool asRead : {false, true}) {
        const ValidityCheck::LinksAsReadScope scope(asRead);
        ValidityLog::Clear();
        // No context is passed, which makes this a check of the use on its own.
        EXPECT_EQ(use->CheckValidity(mode, nullptr), mode == ValidityMode::kReport ? c.report : c.afterLoad);
        logs[asRead] = ValidityLog::GetText().ToUtf8();
      }
      EXPECT_EQ(logs[1], logs[0]);
      // Something is logged exactly when the result is not valid. The erased use is therefore
      // reported in one mode and passed over silently in the other.
      EXPECT_EQ(logs[0].empty(), (mode == ValidityMode::kReport ? c.report : c.afterLoad) == ValidityResult::kValid);
    }
    // All links and the erased state are put back whichever case ran, so that damage does not add
    // up from case to case.
    use->SetLoop(loop);
    use->SetPrevious(previous);
    use->SetNext(next);
    use->SetPartner(partner);
    use->ClearErased();
  }
  ValidityLog::Clear();
}

// The rings and lists that undo must restore exactly.
struct Shape {
  explicit Shape(const Square& s) {
    for (CVertex* vertex : {s.a, s.b, s.c, s.d})
      for (int i = 0; i < vertex->GetEdgeCount(); ++i) vertexEdges.push_back(vertex->GetEdgeAt(i));
    for (CEdge* edge : s.edges) {
      edgeRings.push_back(EdgeRing(edge));
      starts.push_back(edge->GetStartVertex());
    }
    loopRing = LoopRing(s.face->GetOuterLoop());
    // The backward walk is kept too, since a wrong previous link would not show in the forward
    // one.
    loopBack = LoopRing(s.face->GetOuterLoop(), false);
  }
  // Compares the pointers in order, so undo has to bring back the same objects in the same places;
  // equal copies would not do.
  bool operator==(const Shape&) const = default;
  std::vector<CEdge*> vertexEdges;
  std::vector<std::vector<CEdgeUse*>> edgeRings;
  std::vector<CVertex*> starts;
  std::vector<CEdgeUse*> loopRing, loopBack;
};

// Marks in 23 bits stay in the use; the rest are held beside it until the
// mark is small again, the exchange of undo clears it or the use goes.
TEST(EdgeUseTest, MarksPastTheUsesOwnBitsAreHeldAside) {
  Rings rings;
  // The count is shared by all uses, so the test compares with its value at the start and does not
  // expect zero.
  const size_t held = CEdgeUse::GetMarksHeldAside();
  auto* use = new CEdgeUse(rings.Edge(), false, nullptr, rings.Loop());
  struct Case {
    int32_t mark;
    bool aside;
  };
  // 1 << 22 is 4194304. Marks from -4194303 to 4194303 stay in the use; -4194304 is already held
  // aside, so the range is the same on both sides of zero.
  const Case cases[] = {{0, false},        {-1, false},          {(1 << 22) - 1, false}, {1 << 22, true},
                        {-(1 << 22), true}, {-(1 << 22) + 1, false}, {INT32_MAX, true},      {INT32_MIN, true},
                        {7, false}};
  // The marks are set on one use in this order, so the steps between them count too: INT32_MAX to
  // INT32_MIN must keep a single entry, and going on to 7 must release it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    use->SetMark(c.mark);
    EXPECT_EQ(use->GetMark(), c.mark);
    EXPECT_EQ(CEdgeUse::GetMarksHeldAside(), held + (c.aside ? 1 : 0));
  }
  use->SetMark(1 << 30);
  std::unique_ptr<CEntity> copy(use->Clone());
  EXPECT_EQ(static_cast<CEdgeUse*>(copy.get())->GetMark(), 0);
  // The clone started with mark 0, and after the exchange the large mark is gone from the use and
  // from the store, not handed to the clone.
  use->Swap(copy.get());
  EXPECT_EQ(use->GetMark(), 0);
  EXPECT_EQ(CEdgeUse::GetMarksHeldAside(), held);
  use->Swap(copy.get());
  use->SetMark(-(1 << 30));
  use->Erase();
  EXPECT_EQ(CEdgeUse::GetMarksHeldAside(), held);
}

TEST(EdgeUseTest, UndoAndRedoRestoreBothRings) {
  // The square lives in an inner block, so it is gone before the scope and the model are.
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CUndoManager& undo = *model.GetUndoManager();
  {
    Square s;
    // A second loop on a-b, so that its edge ring has two uses.
    auto* loop = new CLoop;
    CEdge* ab = s.a->FindEdgeTo(s.b);
    CEdgeUse* extra = new CEdgeUse(ab, true, nullptr, loop);
    const Shape before(s);
    undo.StartOperation(1, u"Erase");
    // The square's own use was made before the extra one, so it is the edge's first and the one
    // erased here.
    ab->GetFirstUse()->Erase();
    s.b->FindEdgeTo(s.c)->Erase();
    undo.CommitOperation();
    const Shape after(s);
    EXPECT_EQ(EdgeRing(ab), std::vector<CEdgeUse*>{extra});
    // Of the four uses, one was erased directly and one went with the edge b-c.
    EXPECT_EQ(after.loopRing.size(), 2u);
    undo.Undo();
    EXPECT_TRUE(Shape(s) == before);
    undo.Redo();
    EXPECT_TRUE(Shape(s) == after);
    undo.Undo();
    EXPECT_TRUE(Shape(s) == before);
    // The history is dropped while the square is whole again, before the loop and the fixture's
    // entities are erased.
    undo.ClearHistory();
    loop->Erase();
  }
}

}  // namespace
