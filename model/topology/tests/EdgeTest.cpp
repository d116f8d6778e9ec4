/*
 * Tests a single edge on small topologies: its ends and geometry, the ring of uses that leads to
 * loops and faces, its erasing, its flags, votes, layer and material, and its validity check.
 * Where the notices sent matter, a Notices recorder is created after the setup, so its lists hold
 * what the tested call sent, in order. The validity cases are rows of a table: each spoils a fresh
 * pair of faces, runs the check, compares the result and the log, and then mends what would be
 * left inconsistent. The validity log is shared by all of them and has to be cleared before a
 * check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/entity_set.h"
#include "model/core/validity_check.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using namespace topologytest;

std::string Log() { return ValidityLog::GetText().ToUtf8(); }

TEST(EdgeTest, VertexQueries) {
  Square s;
  CEdge* ab = s.a->FindEdgeTo(s.b);
  CEdge* bc = s.b->FindEdgeTo(s.c);
  EXPECT_EQ(ab->GetOtherVertex(s.a), s.b);
  EXPECT_EQ(ab->GetOtherVertex(s.b), s.a);
  EXPECT_EQ(ab->GetOtherVertex(s.c), s.a);  // a vertex of neither end: the start
  EXPECT_EQ(ab->GetCommonVertex(bc), s.b);
  // Opposite sides of the square do not meet.
  EXPECT_EQ(ab->GetCommonVertex(s.c->FindEdgeTo(s.d)), nullptr);
  EXPECT_TRUE(ab->UsesVertex(s.a));
  EXPECT_FALSE(ab->UsesVertex(nullptr));
  // An end is free when its vertex carries no other edge. Every corner of the square has two,
  // while the far end of x has x alone.
  EXPECT_FALSE(ab->IsFreeEnd());
  ThreeEdges t;
  EXPECT_TRUE(t.x->IsFreeEnd());
}

TEST(EdgeTest, Geometry) {
  Topology t;
  CEdge* edge = t.Edge(t.Vertex(1, 0, 0), t.Vertex(1, 4, 0));
  EXPECT_DOUBLE_EQ(edge->GetLength(), 4);
  EXPECT_EQ(edge->GetMidpoint(), CPoint3d(1, 2, 0));
  // A point 0.0005 beside the edge still counts as on it. The next one lies exactly on the line
  // but beyond the end at y = 4, so the test is against the segment.
  EXPECT_TRUE(edge->ContainsPoint(CPoint3d(1, 3, 0.0005)));
  EXPECT_FALSE(edge->ContainsPoint(CPoint3d(1, 5, 0)));
  // The direction leads away from the end given, so the two ends give opposite answers.
  EXPECT_EQ(edge->GetDirectionFrom(CPoint3d(1, 0, 0)), CUnitVector3d(0, 1, 0));
  EXPECT_EQ(edge->GetDirectionFrom(CPoint3d(1, 4, 0)), CUnitVector3d(0, -1, 0));
  const CLine3d line = edge->GetLine();
  EXPECT_EQ(line.origin, CPoint3d(1, 0, 0));
  EXPECT_EQ(line.direction, CUnitVector3d(0, 1, 0));
  const CBoundingBox3d box = edge->GetSegmentBounds();
  EXPECT_EQ(box.GetMax(), CPoint3d(1, 4, 0));
  CBoundingBox3d moved;
  edge->ExtendBounds(CTransform::Scaling(2, 2, 2), moved);
  // The ends are transformed before they extend the box: (1, 4, 0) scaled by two gives (2, 8, 0).
  EXPECT_EQ(moved.GetMax(), CPoint3d(2, 8, 0));
  const CTransform twice = CTransform::Scaling(2, 2, 2);
  // The pair holds transformed copies of the end points. Reread takes them from the vertices again
  // without the transform, so the end goes from (2, 8, 0) back to (1, 4, 0).
  CEdgePointPair pair = edge->GetPointPairForSegment(&twice);
  EXPECT_EQ(pair.end, CPoint3d(2, 8, 0));
  EXPECT_EQ(pair.edge, edge);
  pair.Reread();
  EXPECT_EQ(pair.end, CPoint3d(1, 4, 0));
  // An edge without vertices still answers: length zero and a line along z.
  CEdge bare;
  EXPECT_EQ(bare.GetLength(), 0);
  EXPECT_EQ(bare.GetLine().direction, CUnitVector3d(0, 0, 1));
}

TEST(EdgeTest, SetLengthFromFixedEnd) {
  Square s;
  Notices notices;
  // Moving either end would drag a neighbour along, so the call answers null and neither moves a
  // vertex nor sends a notice.
  EXPECT_EQ(s.a->FindEdgeTo(s.b)->SetLengthFromFixedEnd(3), nullptr);  // both ends carry other edges
  EXPECT_TRUE(notices.changed.empty());
  EXPECT_EQ(s.b->GetPosition(), CPoint3d(1, 0, 0));

  ThreeEdges t;
  CVertex* far = t.x->GetEndVertex();
  // The far end carries no other edge, so it moves along the edge to a distance of 5 from o and is
  // returned.
  EXPECT_EQ(t.x->SetLengthFromFixedEnd(5), far);
  EXPECT_EQ(far->GetPosition(), CPoint3d(5, 0, 0));
  // Only the start is free: it moves, and the end is still the answer.
  CVertex* loose = t.Vertex(0, -1, 0);
  CEdge* toward = t.Edge(loose, t.o);
  EXPECT_EQ(toward->SetLengthFromFixedEnd(2), t.o);
  // The loose vertex is pushed away from o along the edge, from y = -1 to y = -2, which makes the
  // length 2.
  EXPECT_EQ(loose->GetPosition(), CPoint3d(0, -2, 0));
}

TEST(EdgeTest, SettingAVertexErasesTheOldOneLeftBare) {
  ThreeEdges t;
  CVertex* far = t.x->GetEndVertex();
  CVertex* replacement = t.Vertex(7, 0, 0);
  Notices notices;
  // Setting the vertex the edge already has is no change and sends no notice.
  t.x->SetEndVertex(far, false);
  EXPECT_TRUE(notices.changed.empty());
  // The old end had no other edge, so it is erased along with the swap. The start vertex stays as
  // it was.
  t.x->SetEndVertex(replacement, false);
  EXPECT_EQ(notices.deleted, std::vector<CEntity*>{far});
  EXPECT_TRUE(replacement->HasEdge(t.x));
  EXPECT_EQ(t.x->GetEndVertex(), replacement);
  // Replacing by the vertex it already has says so; a foreign vertex is refused.
  EXPECT_TRUE(t.x->ReplaceVertex(replacement, replacement));
  EXPECT_FALSE(t.x->ReplaceVertex(t.y->GetEndVertex(), replacement));
  CVertex* other = t.Vertex(8, 0, 0);
  // A real replacement answers false too, so the result alone does not tell it from a refusal, and
  // the end vertex is read back to see the change.
  EXPECT_FALSE(t.x->ReplaceVertex(replacement, other));
  EXPECT_EQ(t.x->GetEndVertex(), other);
  t.x->DetachVertex(t.o);
  EXPECT_EQ(t.x->GetStartVertex(), nullptr);
  EXPECT_TRUE(t.o->HasEdge(t.x));  // the vertex is not told
  // Detaching cleared just the edge's side of the link, so the vertex's entry is removed by hand.
  t.o->RemoveEdge(t.x, false);
}

TEST(EdgeTest, UseAndFaceQueries) {
  TwoFaces t;
  CEdge* ab = t.a->FindEdgeTo(t.b);
  EXPECT_EQ(t.shared->GetUseCount(), 2);
  EXPECT_EQ(ab->GetUseCount(), 1);
  EXPECT_TRUE(t.shared->HasFace(t.right));
  EXPECT_FALSE(ab->HasFace(t.right));
  // The first use belongs to the left face, and later tests rely on this order when they reach the
  // right face's use as its partner.
  EXPECT_TRUE(t.shared->IsFirstUseFace(t.left));
  EXPECT_EQ(t.shared->GetLoopOnFace(t.right), t.right->GetOuterLoop());
  EXPECT_TRUE(t.shared->HasLoop(t.left->GetOuterLoop()));
  // The right face walks the shared edge against its direction.
  EXPECT_EQ(t.shared->FindUseOnFace(t.right)->IsReversed(), true);
  EXPECT_EQ(ab->GetCommonFace(t.shared), t.left);
  EXPECT_EQ(t.b->FindEdgeTo(t.e)->GetCommonFace(ab), nullptr);
  // Both faces meet the edge with their outer loops, so there is no inner loop to find.
  EXPECT_EQ(t.shared->FindInnerLoop(), nullptr);
  CEdge bare;
  EXPECT_EQ(bare.GetUseCount(), 0);
}

TEST(EdgeTest, CountUsesInPlane) {
  TwoFaces t;
  EXPECT_EQ(t.shared->CountUsesInPlane(CPlane3d(0, 0, 1, 0)), 2);
  EXPECT_EQ(t.shared->CountUsesInPlane(CPlane3d(0, 0, -1, 0)), 2);  // either orientation
  EXPECT_EQ(t.shared->CountUsesInPlane(CPlane3d(1, 0, 0, 0)), 1);   // the first use counts always
  EXPECT_EQ(t.a->FindEdgeTo(t.b)->CountUsesInPlane(CPlane3d(1, 0, 0, 0)), 1);
  // With no uses there is no first one to count, so the answer is zero whatever the plane.
  CEdge bare;
  EXPECT_EQ(bare.CountUsesInPlane(CPlane3d()), 0);
}

// A unit square with a square hole, and a face filling the hole.
struct HoleAndPlug : Topology {
  // The outer square measures 3 by 3 and the hole is the unit square from (1, 1) to (2, 2). The
  // hole runs p q r s, clockwise, and the plug p s r q, the other way, so the two walk the edge
  // p-q in opposite directions, as neighbouring faces do.
  HoleAndPlug() {
    outer = Face({Vertex(0, 0), Vertex(3, 0), Vertex(3, 3), Vertex(0, 3)});
    CVertex* p = Vertex(1, 1);
    CVertex* q = Vertex(1, 2);
    CVertex* r = Vertex(2, 2);
    CVertex* s = Vertex(2, 1);
    hole = AddLoop(outer, {p, q, r, s}, false);
    plug = Face({p, s, r, q});
    edge = p->FindEdgeTo(q);
  }
  CFace *outer, *plug;
  CLoop* hole;
  CEdge* edge;
};

TEST(EdgeTest, CoplanarFacePairs) {
  {
    TwoFaces t;
    CFace *first = nullptr, *second = nullptr;
    // The faces come back in the order of the edge's uses. The last argument adds a check that the
    // normals agree with the directions in which the two uses run.
    EXPECT_TRUE(t.shared->GetCoplanarFacePair(first, second, true));
    EXPECT_EQ(first, t.left);
    EXPECT_EQ(second, t.right);
    EXPECT_FALSE(t.a->FindEdgeTo(t.b)->GetCoplanarFacePair(first, second, false));  // one use
    // Normals opposite while the uses run opposite: refused with the check.
    CPlane3d flipped = t.right->GetPlane();
    // The reversed plane is still parallel, so only the check that compares normals with use
    // directions refuses the pair.
    flipped.Reverse();
    t.right->SetPlane(flipped);
    EXPECT_FALSE(t.shared->GetCoplanarFacePair(first, second, true));
    EXPECT_TRUE(t.shared->GetCoplanarFacePair(first, second, false));
    // Not parallel.
    t.right->SetPlane(CPlane3d(1, 0, 0, -1));
    EXPECT_FALSE(t.shared->GetCoplanarFacePair(first, second, false));
  }
  {
    // The vertices of both faces must fit one plane.
    TwoFaces t;
    // Lifting one corner to 0.5 while the others stay at zero leaves no single plane that holds
    // both faces.
    t.f->SetPosition(CPoint3d(2, 1, 0.5));
    CFace *first = nullptr, *second = nullptr;
    EXPECT_FALSE(t.shared->GetCoplanarFacePair(first, second, false));
  }
  {
    HoleAndPlug h;
    CFace *first = nullptr, *second = nullptr;
    EXPECT_TRUE(h.edge->GetCoplanarFacePair(first, second, true));
    EXPECT_EQ(first, h.outer);  // the edge lies on its hole
    EXPECT_EQ(second, h.plug);
    EXPECT_EQ(h.edge->FindInnerLoop(), h.hole);
  }
  {
    // One loop running along an edge both ways.
    Topology t;
    CVertex* a = t.Vertex(0, 0);
    CVertex* b = t.Vertex(1, 0);
    CVertex* c = t.Vertex(1, 1);
    CVertex* d = t.Vertex(0, 1);
    CVertex* spur = t.Vertex(0.5, 0.5);
    // The ring goes from c to the spur and straight back, so both uses of that edge lie in one
    // loop, and the pair names the same face twice.
    CFace* face = t.Face({a, b, c, spur, c, d});
    CFace *first = nullptr, *second = nullptr;
    EXPECT_TRUE(c->FindEdgeTo(spur)->GetCoplanarFacePair(first, second, true));
    EXPECT_EQ(first, face);
    EXPECT_EQ(second, face);
  }
}

TEST(EdgeTest, RemoveInnerLoopsTakesTheHoleOut) {
  HoleAndPlug h;
  Notices notices;
  // The hole's use leaves the edge with its loop, and the plug's remains. The loop is the last to
  // be deleted.
  h.edge->RemoveInnerLoops();
  EXPECT_EQ(h.outer->GetLoopCount(), 1);
  EXPECT_EQ(h.edge->GetUseCount(), 1);
  EXPECT_EQ(h.edge->GetFirstUse()->GetFace(), h.plug);
  EXPECT_EQ(notices.deleted.back(), h.hole);
}

TEST(EdgeTest, EraseLeavesVerticesThenUsesThenItself) {
  Topology t;
  CVertex* a = t.Vertex(0, 0);
  CVertex* b = t.Vertex(1, 0);
  CEdge* edge = t.Edge(a, b);
  auto* loop = new CLoop;
  // The use is tied to a loop that belongs to no face, so erasing the edge can be watched without
  // a face being involved.
  CEdgeUse* use = new CEdgeUse(edge, false, nullptr, loop);
  Notices notices;
  edge->Erase();
  EXPECT_EQ(notices.deleted, (std::vector<CEntity*>{a, b, use, edge}));
  // The loop loses its use but is not erased with the edge, so the test has to erase it.
  EXPECT_EQ(loop->GetFirstEdgeUse(), nullptr);
  loop->Erase();

  // Vertices that keep other edges stay.
  ThreeEdges three;
  CVertex* far = three.y->GetEndVertex();
  notices.Clear();
  three.y->Erase();
  // The far vertex had no other edge and goes first. The common one keeps the remaining two edges
  // and stays.
  EXPECT_EQ(notices.deleted, (std::vector<CEntity*>{far, three.y}));
  EXPECT_EQ(three.o->GetEdgeCount(), 2);
}

TEST(EdgeTest, CollectForEraseBringsVertices) {
  ThreeEdges t;
  CEntitySet set;
  EXPECT_TRUE(t.x->CollectForErase(&set));
  // The second call answers false because the edge is already in the set. Three entries are the
  // edge and its two vertices, so the other edges at o are not drawn in.
  EXPECT_FALSE(t.x->CollectForErase(&set));
  EXPECT_EQ(set.Size(), 3u);
  EXPECT_TRUE(set.Contains(t.o));
  EXPECT_TRUE(set.Contains(t.x->GetEndVertex()));
}

TEST(EdgeTest, SoftAndSmoothBits) {
  CEdge edge;
  CRenderingOptions options;
  edge.SetFlagBits3And4(true, true);
  EXPECT_TRUE(edge.GetFlagBit3());
  EXPECT_TRUE(edge.GetFlagBit4());
  EXPECT_TRUE(edge.GetFlagBit3(&options));  // the defaults hide soft edges
  EXPECT_TRUE(edge.GetFlagBit4(&options));
  options.SetHideSoftEdges(false);
  options.SetAverageSoftNormals(false);
  // The options change what is answered and not the bits on the edge, since turning them on again
  // is enough to bring both back.
  EXPECT_FALSE(edge.GetFlagBit3(&options));
  EXPECT_FALSE(edge.GetFlagBit4(&options));
  options.SetHideSoftEdges(true);
  options.SetAverageSoftNormals(true);
  EXPECT_TRUE(edge.GetFlagBit3(&options));
  EXPECT_TRUE(edge.GetFlagBit4(&options));
  Notices notices;
  edge.SetFlagBits3And4(true, false);
  // Both flags are passed, but one call sends a single change notice.
  EXPECT_EQ(notices.ChangesOf(&edge), 1);
  EXPECT_FALSE(edge.GetFlagBit4());
}

// The shadow builder's votes: a byte of the edge holds most counts; a
// count beyond it is held beside the edge until it fits again, and a copy
// starts without votes.
TEST(EdgeTest, ShadowVotesOfAnyCountReadBackAsSet) {
  CEdge edge;
  EXPECT_EQ(edge.GetShadowVotes(), 0);
  // One edge goes through all the values in this order on purpose: 5 follows 32767 and -1 follows
  // -129, so a large count left over beside the edge would show up when a small one is read back.
  for (const int16_t votes : {2, -2, 127, -127, -128, 128, 300, -32768, 32767, 5, 0, -129, -1}) {
    edge.SetShadowVotes(votes);
    EXPECT_EQ(edge.GetShadowVotes(), votes);
  }
  // A count too large for the byte is copied here, so the clone must not pick up the part held
  // beside the edge, and the original must not lose it.
  edge.SetShadowVotes(1000);
  const std::unique_ptr<CEntity> copy(edge.Clone());
  EXPECT_EQ(static_cast<CEdge*>(copy.get())->GetShadowVotes(), 0);
  EXPECT_EQ(edge.GetShadowVotes(), 1000);
}

TEST(EdgeTest, AdoptTagAndMaterialFromTheLongerOrWhenMissing) {
  Topology t;
  // The lengths are 1 and 5, which decides who may give to whom when both already have a layer or
  // a material.
  CEdge* shortEdge = t.Edge(t.Vertex(0, 0), t.Vertex(1, 0));
  CEdge* longEdge = t.Edge(t.Vertex(0, 1), t.Vertex(5, 1));
  // The topology fixture does not hold the layers and materials, so the test erases them itself at
  // the end.
  auto* walls = new CLayer;
  walls->SetName(u"Walls");
  auto* roof = new CLayer;
  roof->SetName(u"Roof");
  auto* red = new CMaterial;
  auto* blue = new CMaterial;
  // Nothing to take from an edge without.
  shortEdge->AdoptTagFrom(longEdge);
  shortEdge->AdoptMaterialFrom(longEdge);
  EXPECT_TRUE(shortEdge->HasNoLayer());
  EXPECT_EQ(shortEdge->GetMaterial(), nullptr);
  longEdge->SetLayer(walls);
  longEdge->SetMaterial(red);
  shortEdge->SetLayer(roof);
  shortEdge->SetMaterial(blue);
  // The longer edge gives; the shorter does not.
  longEdge->AdoptTagFrom(shortEdge);
  longEdge->AdoptMaterialFrom(shortEdge);
  EXPECT_EQ(longEdge->GetLayer(), walls);
  EXPECT_EQ(longEdge->GetMaterial(), red);
  shortEdge->AdoptTagFrom(longEdge);
  shortEdge->AdoptMaterialFrom(longEdge);
  EXPECT_EQ(shortEdge->GetLayer(), walls);
  EXPECT_EQ(shortEdge->GetMaterial(), red);
  // A missing one is taken from a shorter edge too.
  longEdge->SetLayer(nullptr);
  longEdge->SetMaterial(nullptr);
  longEdge->AdoptTagFrom(shortEdge);
  longEdge->AdoptMaterialFrom(shortEdge);
  EXPECT_EQ(longEdge->GetLayer(), walls);
  EXPECT_EQ(longEdge->GetMaterial(), red);
  shortEdge->SetMaterial(nullptr);
  longEdge->SetMaterial(nullptr);
  for (CEntity* entity : std::initializer_list<CEntity*>{walls, roof, red, blue}) entity->Erase();
}

// One row of the check table. The message is looked for as part of the log, except that an empty
// one demands an empty log. A row without a mend leaves nothing that has to be put back by hand.
struct EdgeCheckCase {
  const char* name;
  // Spoils the two faces; answers the edge to check.
  std::function<CEdge*(TwoFaces&)> spoil;
  int mode;
  int result;
  std::string message;  // with "E" for the edge's name
  std::function<void(TwoFaces&)> mend = nullptr;
};

TEST(EdgeTest, CheckSteps) {
  const EdgeCheckCase cases[] = {
      {"valid", [](TwoFaces& t) { return t.shared; }, ValidityMode::kRepair, ValidityResult::kValid, ""},
      {"a missing vertex",
       [](TwoFaces& t) {
         // Detaching clears the edge's pointer but c goes on listing the edge, and the mend
         // removes that entry.
         t.shared->DetachVertex(t.c);
         return t.shared;
       },
       ValidityMode::kReport, ValidityResult::kUnusable, "One of the vertices for E is NULL.\n",
       [](TwoFaces& t) { t.c->RemoveEdge(t.shared, false); }},
      {"a vertex that fails its own check",
       [](TwoFaces& t) {
         // The infinite position is the vertex's own fault, and the edge's check passes on what
         // the vertex reports.
         t.c->SetPosition(CPoint3d(std::numeric_limits<double>::infinity(), 1, 0));
         return t.shared;
       },
       ValidityMode::kReport, ValidityResult::kFixable, "The position for CVertex"},
      {"ends within the tolerance",
       [](TwoFaces& t) {
         // The ends are still two distinct vertices, but 0.0004 apart is near enough to be called
         // identical.
         t.c->SetPosition(CPoint3d(1, 0.0004, 0));
         return t.shared;
       },
       ValidityMode::kReport, ValidityResult::kUnusable, "The start and end vertices are identical for E\n"},
      {"a vertex that does not list it",
       [](TwoFaces& t) {
         // The reverse of the missing vertex: the edge still names c, while c has forgotten the
         // edge.
         t.c->RemoveEdge(t.shared, false);
         return t.shared;
       },
       ValidityMode::kReport, ValidityResult::kFixable, "E is not referenced by CVertex",
       [](TwoFaces& t) { t.c->AddEdge(t.shared, false); }},
      {"a vertex that does not list it, repaired",
       [](TwoFaces& t) {
         // Repairing puts the edge back into the vertex's list, so no mend is needed. The result
         // is valid even though the log holds the message.
         t.c->RemoveEdge(t.shared, false);
         return t.shared;
       },
       ValidityMode::kRepair, ValidityResult::kValid, " - fixed\n"},
      {"another edge joining the same vertices",
       [](TwoFaces& t) {
         // The second edge runs c to b, against the shared one, and is still found: the direction
         // does not matter.
         t.edges.push_back(new CEdge(t.c, t.b));
         return t.shared;
       },
       ValidityMode::kReport, ValidityResult::kFixable, "connect the same 2 vertices"},
      // The other edge takes both faces' uses and this one goes.
      {"another edge joining the same vertices, repaired",
       [](TwoFaces& t) {
         t.edges.push_back(new CEdge(t.c, t.b));
         // The runner gives out persistent ids before it calls spoil, so an edge made here has to
         // be given its own.
         t.edges.back()->SetPersistentId(t.edges.back()->GetRuntimeId());
         return t.shared;
       },
       ValidityMode::kRepair, ValidityResult::kValid, "connect the same 2 vertices - fixed\n",
       [](TwoFaces& t) {
         // The surviving edge takes the shared one's place at c, so the count stays at three, and
         // both faces' uses now hang on it.
         EXPECT_EQ(t.c->GetEdgeCount(), 3);
         CEdge* kept = t.c->FindEdgeTo(t.b);
         ASSERT_NE(kept, nullptr);
         EXPECT_EQ(kept->GetUseCount(), 2);
         EXPECT_TRUE(kept->HasFace(t.left));
         EXPECT_TRUE(kept->HasFace(t.right));
       }},
      {"a use that fails its own check",
       [](TwoFaces& t) {
         // The use keeps its place in the edge's ring but no longer belongs to a loop.
         t.shared->FindUseOnFace(t.right)->SetLoop(nullptr);
         return t.shared;
       },
       ValidityMode::kReport, ValidityResult::kFatal, "The loop for CEdgeUse",
       [](TwoFaces& t) {
         // The use is reached as the partner of the first one, because its loop is still null and
         // a search by face could not rely on it.
         CEdgeUse* use = t.shared->GetFirstUse()->GetPartner();
         use->SetLoop(t.right->GetOuterLoop());
       }},
      {"a use of another edge in the ring",
       [](TwoFaces& t) {
         // a-b's use joins the shared edge's ring without naming it.
         CEdgeUse* stray = t.a->FindEdgeTo(t.b)->GetFirstUse();
         // The ring of two becomes a ring of three, first use, second use, stray and back to the
         // first, while the stray still names the edge a-b.
         t.shared->GetFirstUse()->GetPartner()->SetPartner(stray);
         stray->SetPartner(t.shared->GetFirstUse());
         return t.shared;
       },
       ValidityMode::kReport, ValidityResult::kUnusable, "The edge use (CEdgeUse",
       [](TwoFaces& t) {
         CEdgeUse* stray = t.a->FindEdgeTo(t.b)->GetFirstUse();
         // The two real uses are closed into a ring again, and the stray becomes a ring of one, as
         // the single use of a-b was before.
         t.shared->GetFirstUse()->GetPartner()->SetPartner(t.shared->GetFirstUse());
         stray->SetPartner(stray);
       }},
  };
  for (const EdgeCheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TwoFaces t;
    for (CVertex* vertex : t.vertices) vertex->SetPersistentId(vertex->GetRuntimeId());
    for (CEdge* edge : t.edges) edge->SetPersistentId(edge->GetRuntimeId());
    CEdge* edge = c.spoil(t);
    edge->SetPersistentId(edge->GetRuntimeId());
    ValidityLog::Clear();
    ValidityContext context;
    EXPECT_EQ(edge->CheckValidity(c.mode, &context), c.result);
    // The edge's name is asked for only where the message has a placeholder. The row that repairs
    // a duplicate must stay without one, since its edge is gone after the check.
    std::string expected = c.message;
    // A placeholder counts here when the first capital E is followed by a space. In "The loop for
    // CEdgeUse" the first E belongs to the class name, so nothing is replaced.
    if (const size_t at = expected.find('E'); at != std::string::npos && expected.find("E ") == at)
      expected.replace(at, 1, edge->GetDisplayName().ToUtf8());
    // Skips the four characters of "for " and replaces the E alone, leaving the line end in the
    // expected text.
    if (const size_t at = expected.find("for E\n"); at != std::string::npos)
      expected.replace(at + 4, 1, edge->GetDisplayName().ToUtf8());
    if (const size_t at = expected.find("for E is"); at != std::string::npos)
      expected.replace(at + 4, 1, edge->GetDisplayName().ToUtf8());
    if (expected.empty())
      EXPECT_EQ(Log(), "");
    else
      EXPECT_NE(Log().find(expected), std::string::npos) << Log();
    // Mending has to come before the fixture ends with this pass of the loop, so that its teardown
    // finds links that agree.
    if (c.mend) c.mend(t);
  }
  // The log outlives the test, so the last row's text is cleared for whichever test reads it next.
  ValidityLog::Clear();
}

}  // namespace
