/*
 * Builds small faces from listed corners, edits them through CFace by merging, splitting, moving
 * holes, orienting neighbours and relinking glued things, and checks the loops, areas, owners and
 * notices that result. The fixtures make the topology and list the faces they made, so a face born
 * from an edit is added to that list by hand where a test goes on using it. Expected numbers
 * follow from the corner coordinates: edge uses that vanish or appear, and areas less their holes.
 * The last test runs three of these edits as undoable operations and compares the rings before the
 * edit with those after undoing it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/entity_set.h"
#include "model/core/relationship.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/tests/EditFixtures.h"

namespace {

using edittest::CPlane3d;
using edittest::CPoint3d;
using edittest::GluedWall;
using edittest::Listed;
using edittest::Starts;
using mirova::geometry::CVector3d;
using testentities::TestModel;

const CVector3d kFaceEditUp(0, 0, 1);

// Hears the back-reference events of what it is registered with.
class Referrer : public CEntity {
 public:
  // The two lists grow together, so events[i] and payloads[i] describe the same event. In the
  // tests below a merge arrives as code 3 with the surviving face as data, and a split as code 4
  // with the new face.
  void OnReferenceEvent(int code, CEntity*, void* data) override {
    events.push_back(code);
    payloads.push_back(data);
  }
  std::vector<int> events;
  std::vector<void*> payloads;
};

// A 1 x 1 square a b c d and a 2 x 1 rectangle b e f c beside it, sharing
// b-c; the larger one has a hole.
struct SmallAndLarge : Listed {
  // Both outer loops run counter-clockwise, so small uses the shared edge from b to c and large
  // uses it from c to b. The hole is listed clockwise, against its outer loop. It measures 1 x
  // 0.5, which leaves large an area of 1.5, still more than small's 1, so large counts as the
  // larger face with or without its hole.
  SmallAndLarge() {
    a = Vertex(0, 0), b = Vertex(1, 0), c = Vertex(1, 1), d = Vertex(0, 1), e = Vertex(3, 0), f = Vertex(3, 1);
    small = Face({a, b, c, d});
    large = Face({b, e, f, c});
    hole = AddLoop(large, {Vertex(1.5, 0.25), Vertex(1.5, 0.75), Vertex(2.5, 0.75), Vertex(2.5, 0.25)}, false);
    shared = b->FindEdgeTo(c);
  }
  CVertex *a, *b, *c, *d, *e, *f;
  CFace *small, *large;
  CLoop* hole;
  CEdge* shared;
};

// A 10 x 10 square whose bottom and top sides have corners at x = 5, with a
// hole on either side of the line x = 5.
struct TwoHoles : Listed {
  // The outer loop has six corners because bottom and top are already in it; the split edge can
  // then join two existing corners. That edge is made last and belongs to no loop until a test
  // splits along it. Each hole measures 2 x 2.
  TwoHoles() {
    bottom = Vertex(5, 0);
    top = Vertex(5, 10);
    face = Face({Vertex(10, 0), Vertex(10, 10), top, Vertex(0, 10), Vertex(0, 0), bottom});
    left = AddLoop(face, {Vertex(1, 4), Vertex(1, 6), Vertex(3, 6), Vertex(3, 4)}, false);
    right = AddLoop(face, {Vertex(7, 4), Vertex(7, 6), Vertex(9, 6), Vertex(9, 4)}, false);
    split = Edge(bottom, top);
  }
  CVertex *bottom, *top;
  CFace* face;
  CLoop *left, *right;
  CEdge* split;
};

// The loop lies on the side of the face it belongs to: all its corners
// inside or on the face's outer loop.
bool LiesIn(CFace* face, CLoop* loop) {
  bool inside = true;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    // Each corner overwrites inside, so the result depends on the walk ending at the first false;
    // a later corner that is inside would otherwise hide an earlier one outside.
    inside = face->GetOuterLoop()->ClassifyPoint(use->GetStartVertex()->GetPosition(), 0.001, 0) != LoopPoint::kOutside;
    return inside;
  });
  return inside;
}

TEST(FaceEditTest, MergingTakesTheOtherFacesAreaHolesAndReferrers) {
  TestModel model;
  SmallAndLarge t;
  Referrer referrer;
  AddBackReference(t.large, &referrer);
  t.small->MergeWithFace(t.large, t.shared);
  CLoop* outer = t.small->GetOuterLoop();
  // Each face brings four edge uses and both uses of the shared edge drop out: 4 + 4 - 2 = 6.
  EXPECT_EQ(outer->GetEdgeUseCount(), 6u);
  ASSERT_EQ(t.small->GetLoopCount(), 2);
  // Index 0 is the outer loop, so the first hole sits at 1. It must be the same loop object,
  // handed over and not copied, with its face pointer updated to match.
  EXPECT_EQ(t.small->GetLoopAt(1), t.hole);
  EXPECT_EQ(t.hole->GetFace(), t.small);
  // The merged-away face keeps its outer loop and loses just the hole.
  EXPECT_EQ(t.large->GetLoopCount(), 1);
  EXPECT_NEAR(t.small->ComputeArea(), 3 - 0.5, 1e-9);
  EXPECT_TRUE(t.AllValid(t.small));
  EXPECT_EQ(referrer.events, std::vector<int>{3});
  EXPECT_EQ(referrer.payloads, std::vector<void*>{t.small});
  // The referrer is declared after t and so is destroyed before it; it has to be taken off the
  // face while both still exist.
  RemoveBackReference(t.large, &referrer);
}

TEST(FaceEditTest, MaterialsComeFromTheLargerFaceOnlyWhereTheSmallerHadOne) {
  TestModel model;
  auto* own = new CMaterial;
  auto* larger = new CMaterial;
  struct Case {
    const char* name;
    CMaterial* smallFront;
    CMaterial* largeFront;
    bool intoSmall;
    CMaterial* expected;
  };
  // Two conditions must hold for a material to change: the receiving face already has one, and the
  // other face is larger. The first case fails the former and stays without a material, the third
  // fails the latter and keeps its own.
  const Case cases[] = {
      {"into a smaller face without one", nullptr, larger, true, nullptr},
      {"into a smaller face with its own", own, larger, true, larger},
      {"into the larger face", own, larger, false, larger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallAndLarge t;
    t.small->SetMaterial(c.smallFront);
    t.large->SetMaterial(c.largeFront);
    CFace* into = c.intoSmall ? t.small : t.large;
    into->MergeWithFace(c.intoSmall ? t.large : t.small, t.shared);
    EXPECT_EQ(into->GetMaterial(), c.expected);
    // The two materials are shared by all the cases and erased after the last one, so each round
    // takes them off its faces before those go.
    t.small->SetMaterial(nullptr);
    t.large->SetMaterial(nullptr);
  }
  {
    // The larger face's positioned texture comes along with its material.
    SmallAndLarge t;
    // CopyMaterialsFromLarger is called directly here, without a merge, so both faces stay whole.
    // Small has materials on both sides, which is what lets both sides be replaced.
    t.small->SetMaterial(own);
    t.large->SetMaterial(larger);
    t.small->SetBackMaterial(own);
    t.large->SetBackMaterial(larger);
    t.large->AddAttribute(new CFaceTextureCoords);
    CFaceTextureCoords::FromEntity(t.large)->SetFrontProjection(CVector3d(0, 0, 1), true);
    t.small->CopyMaterialsFromLarger(t.large);
    EXPECT_EQ(t.small->GetBackMaterial(), larger);
    // Small had no texture coordinates of its own before the call, so finding them here shows that
    // they came with the material.
    const CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(t.small);
    ASSERT_NE(coords, nullptr);
    EXPECT_FALSE(coords->IsSideEmpty(true));
    for (CFace* face : {t.small, t.large}) face->SetMaterial(nullptr), face->SetBackMaterial(nullptr);
  }
  // No face refers to the materials any more at this point, as each block above cleared its own.
  own->Erase();
  larger->Erase();
}

TEST(FaceEditTest, TheLargerFacesOwnTagWinsUnlessThisFaceHasOneAndIsLarger) {
  TestModel model;
  CLayer* mine = model.Layers().CreateNamedLayer(u"Mine");
  CLayer* theirs = model.Layers().CreateNamedLayer(u"Theirs");
  struct Case {
    const char* name;
    CLayer* smallTag;
    CLayer* largeTag;
    bool intoSmall;
    CLayer* expected;
  };
  // The second and third cases differ in which face is larger: a tag on the receiving face yields
  // to a larger neighbour's and stands against a smaller one's. The fourth shows that a larger
  // face without a tag does not wipe out the one already there.
  const Case cases[] = {
      {"this face has none", nullptr, theirs, true, theirs},
      {"the other is larger", mine, theirs, true, theirs},
      {"this face is larger", theirs, mine, false, mine},
      {"the other has none", mine, nullptr, true, mine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallAndLarge t;
    t.small->SetLayer(c.smallTag);
    t.large->SetLayer(c.largeTag);
    CFace* into = c.intoSmall ? t.small : t.large;
    into->AdoptTagFromLarger(c.intoSmall ? t.large : t.small);
    // HasNoLayer is asked first, so that a face without a tag compares as null whatever GetLayer
    // would return for it.
    EXPECT_EQ(into->HasNoLayer() ? nullptr : into->GetLayer(), c.expected);
  }
}

TEST(FaceEditTest, SplittingAlongAChainHandsTheHolesOnTheFarSideToTheNewFace) {
  TestModel model;
  TwoHoles t;
  Referrer referrer;
  AddBackReference(t.face, &referrer);
  // The chain is passed as a count and an array, here a single edge whose ends are both corners of
  // the outer loop.
  CFace* made = t.face->SplitByEdgeChain(1, &t.split, t.face->GetOuterLoop());
  ASSERT_NE(made, nullptr);
  // Faces made through the fixture are listed by it, but this one was made by the split, so it is
  // listed by hand.
  t.faces.push_back(made);
  EXPECT_EQ(t.face->GetLoopCount(), 2);
  EXPECT_EQ(made->GetLoopCount(), 2);
  for (CLoop* hole : {t.left, t.right}) {
    CFace* holder = hole->GetFace();
    // Which half stays with the original face is left open. The checks accept either, as long as
    // each hole lies within the face that holds it and the two holders differ.
    ASSERT_TRUE(holder == t.face || holder == made);
    EXPECT_TRUE(holder->HasLoop(hole));
    EXPECT_TRUE(LiesIn(holder, hole));
  }
  EXPECT_NE(t.left->GetFace(), t.right->GetFace());
  // The split moves area between the faces without losing any: the 10 x 10 square less two holes
  // of 4 each.
  EXPECT_NEAR(t.face->ComputeArea() + made->ComputeArea(), 100 - 8, 1e-9);
  EXPECT_TRUE(t.AllValid(t.face));
  EXPECT_TRUE(t.AllValid(made));
  EXPECT_EQ(referrer.events, std::vector<int>{4});
  EXPECT_EQ(referrer.payloads, std::vector<void*>{made});
  RemoveBackReference(t.face, &referrer);
}

TEST(FaceEditTest, OnlyAHoleWithACornerOutsideMovesToTheNewFace) {
  Listed t;
  CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10)});
  CLoop* inside = t.AddLoop(face, {t.Vertex(2, 2), t.Vertex(2, 4), t.Vertex(4, 4), t.Vertex(4, 2)}, false);
  // One corner beyond the right side.
  CLoop* poking = t.AddLoop(face, {t.Vertex(8, 4), t.Vertex(8, 6), t.Vertex(12, 5)}, false);
  CFace* other = t.Face({t.Vertex(10, 0), t.Vertex(20, 0), t.Vertex(20, 10), t.Vertex(10, 10)});
  // Two corners of the poking triangle, at x = 8, lie inside this face and outside the other one.
  // Its corner at x = 12 alone is enough to move the whole loop.
  face->MoveHolesOutside(other);
  EXPECT_EQ(face->GetLoopCount(), 2);
  EXPECT_EQ(face->GetLoopAt(1), inside);
  ASSERT_EQ(other->GetLoopCount(), 2);
  EXPECT_EQ(other->GetLoopAt(1), poking);
  EXPECT_EQ(poking->GetFace(), other);
}

TEST(FaceEditTest, StrayHolesAreSortedOutsideInsideAndCoincident) {
  {
    // One loop: the lists keep what they held.
    Listed t;
    CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1)});
    // The lists start with 1, 1 and 2 placeholder entries, so that clearing or appending would
    // show in their sizes.
    std::vector<CLoop*> outside{face->GetOuterLoop()}, inside{nullptr}, coincident{nullptr, nullptr};
    face->FindStrayInnerLoops(outside, inside, coincident, true);
    EXPECT_EQ(outside.size(), 1u);
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_EQ(coincident.size(), 2u);
  }
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    Listed t;
    CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(20, 0), t.Vertex(20, 20), t.Vertex(0, 20)});
    CVertex *p = t.Vertex(1, 1), *q = t.Vertex(1, 9), *r = t.Vertex(9, 9), *s = t.Vertex(9, 1);
    // This hole is not stray itself: it lies within the outer loop and gives the nested one, from
    // (3, 3) to (5, 5), something to be inside of.
    CLoop* big = t.AddLoop(face, {p, q, r, s}, false);
    CLoop* nested = t.AddLoop(face, {t.Vertex(3, 3), t.Vertex(3, 5), t.Vertex(5, 5), t.Vertex(5, 3)}, false);
    CLoop* away = t.AddLoop(face, {t.Vertex(30, 1), t.Vertex(30, 5), t.Vertex(34, 5)}, false);
    CVertex *u = t.Vertex(11, 11), *v = t.Vertex(11, 15), *w = t.Vertex(15, 15), *x = t.Vertex(15, 11);
    CLoop* first = t.AddLoop(face, {u, v, w, x}, false);
    // The same corners from another start, or the other way round.
    CLoop* twin = reversed ? t.AddLoop(face, {x, w, v, u}, false) : t.AddLoop(face, {w, x, u, v}, false);
    // Of two holes with the same corners in the same direction, the later one is listed as
    // coincident and the first stays unlisted. With the direction reversed, neither is.
    std::vector<CLoop*> outside, inside, coincident;
    face->FindStrayInnerLoops(outside, inside, coincident, true);
    EXPECT_EQ(outside, std::vector<CLoop*>{away});
    EXPECT_EQ(inside, std::vector<CLoop*>{nested});
    EXPECT_EQ(coincident, reversed ? std::vector<CLoop*>{} : std::vector<CLoop*>{twin});
    // Without the outside test the far hole stays unlisted.
    face->FindStrayInnerLoops(outside, inside, coincident, false);
    // The lists still held the results of the first call, so an empty one also shows that a face
    // with holes has them cleared before they are filled.
    EXPECT_TRUE(outside.empty());
    face->RemoveStrayInnerLoops();
    // Six loops less the nested and the far one leave four: the outer loop, big, first and twin.
    // The twin stays in both rounds, so being listed as coincident does not get a loop removed.
    EXPECT_EQ(face->GetLoopCount(), 4);
    EXPECT_TRUE(face->HasLoop(big));
    EXPECT_TRUE(face->HasLoop(first));
    EXPECT_TRUE(face->HasLoop(twin));
  }
}

TEST(FaceEditTest, LoopsOfAFaceMergeBridgeAndSplit) {
  {
    // A hole on the bottom side becomes a notch of the outer loop.
    Listed t;
    CVertex *p = t.Vertex(4, 0), *q = t.Vertex(6, 0);
    CFace* face = t.Face({t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10), t.Vertex(0, 0), p, q});
    // The hole's closing edge runs from q to p and the outer loop's from p to q: one edge used by
    // two loops of the same face, in opposite directions.
    t.AddLoop(face, {p, t.Vertex(4, 2), t.Vertex(6, 2), q}, false);
    face->MergeTouchingLoops();
    ASSERT_EQ(face->GetLoopCount(), 1);
    // Six outer uses and four of the hole, less both uses of p-q, make 8. The notch takes 2 x 2
    // from 100, hence the area of 96.
    EXPECT_EQ(face->GetOuterLoop()->GetEdgeUseCount(), 8u);
    EXPECT_NEAR(face->ComputeArea(), 96, 1e-9);
    EXPECT_TRUE(t.AllValid(face));
  }
  {
    Listed t;
    CVertex* corner = t.Vertex(0, 0);
    CFace* face = t.Face({corner, t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10)});
    CVertex* holeCorner = t.Vertex(3, 3);
    CLoop* hole = t.AddLoop(face, {holeCorner, t.Vertex(3, 7), t.Vertex(7, 7), t.Vertex(7, 3)}, false);
    CEdge* bridge = t.Edge(corner, holeCorner);
    // Given hole first: the outer loop takes it in all the same.
    ASSERT_TRUE(face->BridgeLoops(holeCorner, bridge, hole, corner, bridge, face->GetOuterLoop()));
    ASSERT_EQ(face->GetLoopCount(), 1);
    // The bridge is walked once in each direction, so its two uses add to the four of each loop: 4
    // + 4 + 2 = 10.
    EXPECT_EQ(face->GetOuterLoop()->GetEdgeUseCount(), 10u);
    EXPECT_TRUE(t.AllValid(face));
    // Splitting at the bridge undoes the joining: its two uses go and the ring falls apart into
    // two loops again, of which the returned one is the hole.
    CLoop* back = face->SplitLoopAtEdge(bridge);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(face->GetLoopCount(), 2);
    EXPECT_EQ(face->GetLoopAt(1), back);
    EXPECT_FALSE(back->IsOuter());
    EXPECT_TRUE(t.AllValid(face));
    // After the split no loop runs along the bridge any more, so a second attempt finds nothing to
    // divide and returns null.
    EXPECT_EQ(face->SplitLoopAtEdge(bridge), nullptr);
  }
}

TEST(FaceEditTest, FilledHolesAndCommonEdgesAreFound) {
  Listed t;
  CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10)});
  CLoop* hole = t.AddLoop(face, {t.Vertex(3, 3), t.Vertex(3, 7), t.Vertex(7, 7), t.Vertex(7, 3)}, false);
  std::vector<CVertex*> corners = Starts(hole);
  // The hole runs clockwise. Reversing its corners gives a counter-clockwise face over the same
  // edges, each then used in opposite directions by the hole and the filling.
  std::reverse(corners.begin(), corners.end());
  CFace* filling = t.Face(corners);
  EXPECT_EQ(filling->FindFilledHole(), hole);
  EXPECT_EQ(face->FindFilledHole(), nullptr);
  CEdge* common = face->FindCommonEdge(filling);
  ASSERT_NE(common, nullptr);
  // The common edge has to be found through the hole, since the filling touches none of the outer
  // loop's edges.
  EXPECT_TRUE(hole->ContainsEdge(common));
  CFace* apart = t.Face({t.Vertex(20, 0), t.Vertex(21, 0), t.Vertex(21, 1)});
  EXPECT_EQ(face->FindCommonEdge(apart), nullptr);
}

// The unit cube of the topology fixtures with its y = 1 face turned inward.
struct TurnedCube : topologytest::Cube {
  // Turning one face breaks the agreement along its four edges while leaving the shape as it was.
  TurnedCube() { faces[3]->Reverse(); }
  // Every edge's two uses run opposite ways, and every normal points out.
  bool Agrees() const {
    for (const CEdge* edge : edges) {
      CEdgeUse* use = edge->GetFirstUse();
      // The count is tested first, so the partner is looked at only where an edge has exactly two
      // uses.
      if (edge->GetUseCount() != 2 || use->IsReversed() == use->GetPartner()->IsReversed()) return false;
    }
    for (CFace* face : faces) {
      const CPoint3d p = face->GetFirstVertexPoint();
      const auto n = face->GetNormal();
      double outward = 0;
      for (int i = 0; i < 3; ++i) {
        const double coordinate = i == 0 ? p.x : (i == 1 ? p.y : p.z);
        const double component = i == 0 ? n.x : (i == 1 ? n.y : n.z);
        // A cube face has one normal component of size 1, and there the coordinate is 0 or 1, so
        // the product is 0.5 or -0.5. The turned face has y = 1 and normal y = -1, giving -1 * 0.5
        // = -0.5. This test is needed besides the one on edges, which a cube turned wholly inside
        // out would pass.
        if (std::abs(component) > 0.5) outward = component * (coordinate - 0.5);
      }
      if (outward <= 0) return false;
    }
    return true;
  }
};

TEST(FaceEditTest, OrientingFromOneFaceMakesTheWholeBoxAgree) {
  {
    TurnedCube t;
    ASSERT_FALSE(t.Agrees());
    // The start face's own direction is the one the others are made to follow, so starting from
    // faces[3] would turn the rest inward.
    t.faces[0]->OrientConnectedFaces();
    EXPECT_TRUE(t.Agrees());
  }
  {
    TurnedCube t;
    std::vector<CFace*> queue;
    t.faces[0]->OrientNeighbours(queue);
    // The same walk by hand. Each call may append to the queue, so the loop goes by index and
    // rereads the size; iterators would not survive the growth.
    for (size_t next = 0; next < queue.size(); ++next) queue[next]->OrientNeighbours(queue);
    // The six faces less the start: each neighbour is queued once, although it can be reached from
    // several sides.
    EXPECT_EQ(queue.size(), 5u);
    EXPECT_TRUE(t.Agrees());
    for (CFace* face : t.faces) EXPECT_EQ(face->GetDisplayFlags() & 0x1C00, 0x400u);
  }
}

// A horizontal start face whose edge x = 1 it shares with a horizontal face
// beyond and a vertical fin; each of those carries a face that runs the
// wrong way.
struct Fin : topologytest::Topology {
  // Start runs from b to c while flat and fin run from c to b, so these three already agree. Flat
  // and beyondFlat both run from e to f, and fin and beyondFin both from g to h, so the two outer
  // faces are the ones to be turned.
  Fin() {
    CVertex *a = Vertex(0, 0, 0), *b = Vertex(1, 0, 0), *c = Vertex(1, 1, 0), *d = Vertex(0, 1, 0);
    CVertex *e = Vertex(2, 0, 0), *f = Vertex(2, 1, 0), *g = Vertex(1, 0, 1), *h = Vertex(1, 1, 1);
    start = Face({a, b, c, d});
    flat = Face({b, e, f, c});
    fin = Face({b, g, h, c});
    beyondFlat = Face({e, f, Vertex(2, 1, 1), Vertex(2, 0, 1)});
    beyondFin = Face({g, h, Vertex(0, 1, 1), Vertex(0, 0, 1)});
    spine = b->FindEdgeTo(c);
  }
  CFace *start, *flat, *fin, *beyondFlat, *beyondFin;
  CEdge* spine;
};

TEST(FaceEditTest, WhereThreeFacesMeetTheWalkGoesOnThroughTheMostParallelFirst) {
  Fin t;
  EXPECT_EQ(t.start->FindMostParallelFaceAtEdge(t.spine->FindUseOnFace(t.start)), t.flat);
  // The fin stands at right angles to both start and flat, so neither is more parallel than the
  // other; start, the one built first, is expected.
  EXPECT_EQ(t.fin->FindMostParallelFaceAtEdge(t.spine->FindUseOnFace(t.fin)), t.start);
  // Created after the fixture, so that the recorded changes are those of the orienting.
  topologytest::Notices notices;
  t.start->OrientConnectedFaces();
  auto firstNotice = [&](CEntity* entity) {
    // Gives the position of an entity's first change. An entity that never changed would give the
    // list's size, which is why both counts are asserted to be positive before the positions are
    // compared.
    return std::find(notices.changed.begin(), notices.changed.end(), entity) - notices.changed.begin();
  };
  ASSERT_GT(notices.ChangesOf(t.beyondFlat), 0);
  ASSERT_GT(notices.ChangesOf(t.beyondFin), 0);
  EXPECT_LT(firstNotice(t.beyondFlat), firstNotice(t.beyondFin));
  EXPECT_EQ(notices.ChangesOf(t.flat), 0);
  EXPECT_EQ(notices.ChangesOf(t.fin), 0);
}

TEST(FaceEditTest, SoftEdgesJoinFacesUnlessHiddenGeometryIsDrawn) {
  TestModel model;
  topologytest::Topology t;
  CVertex *a = t.Vertex(0, 0), *b = t.Vertex(1, 0), *c = t.Vertex(1, 1), *d = t.Vertex(0, 1);
  CFace* left = t.Face({a, b, c, d});
  CFace* right = t.Face({b, t.Vertex(2, 0), t.Vertex(2, 1), c});
  CFace* far = t.Face({t.Vertex(2, 0), t.Vertex(3, 0), t.Vertex(3, 1), t.Vertex(2, 1)});
  for (CFace* face : t.faces) model.root->AddEntity(face);
  // Only b-c gets the bit, so left and right are joined and far is left without a soft edge.
  b->FindEdgeTo(c)->SetFlagBit3(true);
  EXPECT_TRUE(left->HasSharedSoftEdge());
  EXPECT_FALSE(far->HasSharedSoftEdge());
  CEntitySet set;
  // The count includes the face the search starts from: left and right make 2, and left alone
  // makes 1 once hidden geometry is drawn.
  EXPECT_EQ(left->CollectSoftConnectedFaces(set), 2);
  EXPECT_TRUE(set.Contains(right));
  model.model.GetRenderingOptions()->SetDrawHiddenGeometry(true);
  EXPECT_FALSE(left->HasSharedSoftEdge());
  CEntitySet alone;
  EXPECT_EQ(left->CollectSoftConnectedFaces(alone), 1);
  // The fixture goes before the model does, so the root lets go of its faces first.
  for (CFace* face : t.faces) model.root->RemoveEntity(face);
}

// The wall split along its diagonal from (0, 0) to (10, 10), with things
// glued above and below it.
TEST(FaceEditTest, GluedThingsFollowThePieceThatHoldsThem) {
  GluedWall wall;
  // An opening above the diagonal and a glued thing that cuts nothing below.
  CRelationship* opening = wall.GlueThing(1, 6, true);
  CRelationship* glued = wall.GlueThing(6, 1, false);
  CFace* made = wall.Split();
  ASSERT_NE(made, nullptr);
  // Holder picks the piece that contains a point. The points lie one unit in from where the things
  // were glued: (2, 7) is above the diagonal and (7, 2) below it, whichever piece the split made
  // new.
  EXPECT_EQ(opening->GetFirst(), GluedWall::Holder(wall.face, made, 2, 7));
  EXPECT_EQ(glued->GetFirst(), GluedWall::Holder(wall.face, made, 7, 2));
  EXPECT_NE(opening->GetFirst(), glued->GetFirst());
}

TEST(FaceEditTest, RelinkingToPiecesErasesWhatNoPieceHolds) {
  GluedWall wall;
  CRelationship* above = wall.GlueThing(1, 6, false);
  CRelationship* below = wall.GlueThing(6, 1, false);
  // The upper-left triangle alone replaces the wall.
  CFace* piece = wall.Split();
  ASSERT_NE(piece, nullptr);
  CFace* upper = GluedWall::Holder(wall.face, piece, 2, 7);
  CFace* lower = upper == piece ? wall.face : piece;
  // The split may already have shared the two out, so both are put back on the lower piece;
  // relinking then starts from one face that holds everything.
  for (CRelationship* relationship : {above, below}) relationship->SetFirst(lower);
  CRelationshipMap* map = wall.root->GetRelationshipMap();
  ASSERT_EQ(map->Count(), 2);
  // The upper piece is the only one offered. The thing above moves to it, while the one below
  // finds no holder and its relationship leaves the map, so it is not looked at again afterwards.
  lower->RelinkRelationshipsToPieces({upper});
  EXPECT_EQ(map->Count(), 1);
  EXPECT_TRUE(map->Contains(above));
  EXPECT_EQ(above->GetFirst(), upper);
}

TEST(FaceEditTest, AFaceFillingANewHoleTakesTheThingsGluedWithinIt) {
  GluedWall wall;
  CRelationship* inside = wall.GlueThing(4, 4, false);
  CRelationship* outside = wall.GlueThing(0.5, 0.5, false);
  CVertex* v[4] = {new CVertex(CPoint3d(3, 3, 0)), new CVertex(CPoint3d(7, 3, 0)), new CVertex(CPoint3d(7, 7, 0)),
                   new CVertex(CPoint3d(3, 7, 0))};
  CEdge* ring[4];
  // The modulo closes the ring with an edge from v[3] back to v[0]. The edges go into the root
  // before the face that is built on them.
  for (int i = 0; i < 4; ++i) wall.root->AddEntity(ring[i] = new CEdge(v[i], v[(i + 1) % 4]));
  auto* filling = new CFace(4, ring, CPlane3d(0, 0, 1, 0));
  wall.root->AddEntity(filling);
  // The wall's new hole is given by the filling's own outer loop, from (3, 3) to (7, 7). The thing
  // at (4, 4) therefore changes over to the filling, and the one at (0.5, 0.5) stays on the wall.
  ASSERT_TRUE(wall.face->AddInnerLoop(filling->GetOuterLoop()));
  EXPECT_EQ(inside->GetFirst(), filling);
  EXPECT_EQ(outside->GetFirst(), wall.face);
}

TEST(FaceEditTest, UndoRestoresTheRingsOfMergedAndSplitFaces) {
  TestModel model(true);
  CUndoManager& undo = *model.model.GetUndoManager();
  auto check = [&](Listed& t, const std::function<void()>& edit) {
    // The rings are compared as dumped numbers, taken before the operation starts. The inequality
    // after the edit guards against a test that passes because nothing happened.
    const std::vector<uintptr_t> before = edittest::DumpRings(t);
    undo.StartOperation(1, u"Edit");
    edit();
    undo.CommitOperation();
    EXPECT_NE(edittest::DumpRings(t), before);
    undo.Undo();
    EXPECT_EQ(edittest::DumpRings(t), before);
    // Cleared while the fixture's objects still exist, so that no recorded step outlives them.
    undo.ClearHistory();
  };
  {
    SCOPED_TRACE("merge");
    SmallAndLarge t;
    check(t, [&] { t.small->MergeWithFace(t.large, t.shared); });
  }
  {
    SCOPED_TRACE("split");
    TwoHoles t;
    // A failing ASSERT leaves just this lambda; check still commits and undoes the operation
    // afterwards.
    check(t, [&] { ASSERT_NE(t.face->SplitByEdgeChain(1, &t.split, t.face->GetOuterLoop()), nullptr); });
  }
  {
    SCOPED_TRACE("touching loops");
    Listed t;
    CVertex *p = t.Vertex(4, 0), *q = t.Vertex(6, 0);
    CFace* face = t.Face({t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10), t.Vertex(0, 0), p, q});
    t.AddLoop(face, {p, t.Vertex(4, 2), t.Vertex(6, 2), q}, false);
    check(t, [&] { face->MergeTouchingLoops(); });
  }
}

}  // namespace
