/*
 * Checks that a CFace keeps its plane, outer loop, holes, materials and cached bounds consistent
 * while it is built, turned, transformed, cloned, undone and given new loops. The tests build
 * small faces through topology fixtures, change them, and compare normals, signed areas and the
 * order of start vertices before and after. The running rule is that, about the face's own normal,
 * the outer loop has a positive signed area and a hole a negative one. Materials are created with
 * new and erased by the test itself once no face uses them. One test sends random polygons to a
 * numpy script and compares its planes and areas with the face's own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/topology/point_procs.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/topology_enumerators.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using testentities::TestModel;
using testentities::TestView;
using namespace topologytest;

// Normal of a face lying in the xy plane and facing up. A signed area measured about it is
// positive for a loop that runs counter-clockwise seen from above and negative for a clockwise
// one.
const CVector3d kFaceUp(0, 0, 1);

// Collects the start vertex of each edge use in walking order. Comparing two such lists shows more
// than a change of vertices: a loop that was reversed, or that now begins at another edge use,
// gives a different list.
std::vector<CVertex*> FaceStarts(const CLoop* loop) {
  std::vector<CVertex*> starts;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    starts.push_back(use->GetStartVertex());
    return true;
  });
  return starts;
}

// Hears the back-reference events of what it is registered with.
class FaceReferrer : public CEntity {
 public:
  // Keeps the codes in order of arrival, so a test can check both how many events came and which.
  // The data argument is expected to be the referenced entity itself.
  void OnReferenceEvent(int code, CEntity* referenced, void* data) override {
    events.push_back(code);
    EXPECT_EQ(data, referenced);
  }
  std::vector<int> events;
};

TEST(FaceTest, AClockwiseLoopTurnsThePlaneNotTheLoop) {
  Square s;
  CLoop* loop = s.face->GetOuterLoop();
  // The loop has to leave its first face before another can take it. It stays alive after the
  // removal and only loses its link to the face, so the constructor below can use it again.
  s.face->RemoveLoop(loop, false);
  EXPECT_EQ(loop->GetFace(), nullptr);
  const std::vector<CVertex*> starts = FaceStarts(loop);
  // The plane faces down while the loop runs counter-clockwise about +z. The two disagree, and the
  // plane gives way: the normal ends at +1 and the loop keeps its vertex order.
  auto* face = new CFace(CPlane3d(0, 0, -1, 0), loop);
  s.faces.push_back(face);
  EXPECT_NEAR(face->GetNormal().z, 1, 1e-12);
  EXPECT_EQ(FaceStarts(loop), starts);
  EXPECT_EQ(loop->GetFace(), face);

  // From edges listed clockwise: the new outer loop runs the other way.
  CEdge* clockwise[] = {s.d->FindEdgeTo(s.a), s.c->FindEdgeTo(s.d), s.b->FindEdgeTo(s.c), s.a->FindEdgeTo(s.b)};
  auto* built = new CFace(4, clockwise, CPlane3d(0, 0, 1, 0));
  s.faces.push_back(built);
  EXPECT_TRUE(built->GetOuterLoop()->IsOuter());
  EXPECT_GT(built->GetOuterLoop()->ComputeSignedArea(kFaceUp), 0);
  EXPECT_EQ(built->GetOuterLoop()->GetFace(), built);
  // A face with one loop has only index 0, so both the index just past the end and a negative one
  // answer null.
  EXPECT_EQ(built->GetLoopAt(1), nullptr);
  EXPECT_EQ(built->GetLoopAt(-1), nullptr);
  EXPECT_EQ(built->GetFirstVertexPoint(), built->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex()->GetPosition());
}

TEST(FaceTest, ReversingTwiceRestoresTheFaceAndTellsTheReferrersTwice) {
  TestModel model;
  SquareWithHole s;
  FaceReferrer referrer;
  // Registered by hand so that each Reverse reaches the referrer.
  AddBackReference(s.face, &referrer);
  const CPlane3d plane = s.face->GetPlane();
  const std::vector<CVertex*> outer = FaceStarts(s.face->GetOuterLoop());
  const std::vector<CVertex*> hole = FaceStarts(s.hole);
  s.face->Reverse();
  EXPECT_NEAR(s.face->GetNormal().z, -1, 1e-12);
  EXPECT_TRUE(s.face->IsSideFlagSet());
  // Reversing turns the loops along with the normal, so measured about the new normal, -z, the
  // outer loop is still positive and the hole still negative.
  EXPECT_GT(s.face->GetOuterLoop()->ComputeSignedArea(CVector3d(0, 0, -1)), 0);
  EXPECT_LT(s.hole->ComputeSignedArea(CVector3d(0, 0, -1)), 0);
  s.face->Reverse();
  EXPECT_TRUE(s.face->GetPlane().IsEqual(plane, true, 1e-12));
  EXPECT_FALSE(s.face->IsSideFlagSet());
  EXPECT_EQ(FaceStarts(s.face->GetOuterLoop()), outer);
  EXPECT_EQ(FaceStarts(s.hole), hole);
  // Each reversal sends one event with code 7, so the second is reported as well even though it
  // brings the face back to its starting state.
  EXPECT_EQ(referrer.events, (std::vector<int>{7, 7}));
  // The referrer is declared after the fixture and is therefore destroyed first. Without this the
  // face would still point to it while the fixture is torn down.
  RemoveBackReference(s.face, &referrer);
}

// Undo puts back a face that was turned over and given a hole, through the
// snapshots its clones keep.
TEST(FaceTest, UndoAndRedoOfATurnAndANewHole) {
  TestModel model(true);
  CUndoManager& undo = *model.model.GetUndoManager();
  {
    Square s;
    CVertex* u = s.Vertex(0.2, 0.2);
    CVertex* v = s.Vertex(0.6, 0.2);
    CVertex* w = s.Vertex(0.6, 0.6);
    CEdge* triangle[] = {s.Edge(u, v), s.Edge(v, w), s.Edge(w, u)};
    // The triangle runs counter-clockwise about +z, which is clockwise about -z. Once the face is
    // turned it therefore already runs the way a hole must.
    auto* hole = new CLoop(kFaceUp, triangle, 3);
    const CPlane3d plane = s.face->GetPlane();
    const std::vector<CVertex*> outer = FaceStarts(s.face->GetOuterLoop());
    const std::vector<CVertex*> holeStarts = FaceStarts(hole);
    // The turn and the new hole fall into one operation, so a single Undo has to take back both.
    undo.StartOperation(1, u"Hole");
    s.face->Reverse();
    s.face->AddInnerLoop(hole);
    undo.CommitOperation();
    // Taken after the commit, as the order that Redo has to bring back.
    const std::vector<CVertex*> turned = FaceStarts(s.face->GetOuterLoop());
    EXPECT_EQ(s.face->GetLoopCount(), 2);
    undo.Undo();
    EXPECT_EQ(s.face->GetLoopCount(), 1);
    EXPECT_TRUE(s.face->GetPlane().IsEqual(plane, true, 1e-12));
    EXPECT_EQ(FaceStarts(s.face->GetOuterLoop()), outer);
    // Undo reaches the loop as well as the face: it belongs to no face again, counts as an outer
    // loop again and has its former vertex order.
    EXPECT_EQ(hole->GetFace(), nullptr);
    EXPECT_TRUE(hole->IsOuter());
    EXPECT_EQ(FaceStarts(hole), holeStarts);
    undo.Redo();
    EXPECT_EQ(s.face->GetLoopCount(), 2);
    EXPECT_EQ(s.face->GetLoopAt(1), hole);
    EXPECT_EQ(hole->GetFace(), s.face);
    EXPECT_NEAR(s.face->GetNormal().z, -1, 1e-12);
    EXPECT_EQ(FaceStarts(s.face->GetOuterLoop()), turned);
    // The history is emptied while the face and the loops still exist, before the fixture leaves
    // the scope.
    undo.ClearHistory();
  }
}

TEST(FaceTest, ACloneSharesTheLoopsAndAddsNoMaterialUse) {
  SquareWithHole s;
  auto* back = new CMaterial;
  s.face->SetBackMaterial(back);
  // Sets the side flag on the original, so the check below can tell that the clone does not take
  // it over.
  s.face->Reverse();
  std::unique_ptr<CFace> clone(static_cast<CFace*>(s.face->Clone()));
  EXPECT_EQ(clone->GetLoopCount(), 2);
  EXPECT_EQ(clone->GetLoopAt(0), s.face->GetLoopAt(0));
  EXPECT_EQ(clone->GetLoopAt(1), s.hole);
  // The loops are shared but the list that holds them is not, so changing one face's list leaves
  // the other's alone.
  EXPECT_NE(clone->GetLoops().GetData(), s.face->GetLoops().GetData());
  EXPECT_EQ(clone->GetBackMaterial(), back);
  // The clone answers with the same back material without counting as a user. If it counted, each
  // undo snapshot would keep a material in use.
  EXPECT_EQ(back->GetUseCount(), 1);
  EXPECT_FALSE(clone->IsSideFlagSet());
  EXPECT_FALSE(clone->HasCachedBounds());
  // Undo's exchange swaps the lists back and forth, not the loops' links.
  s.face->Swap(clone.get());
  EXPECT_EQ(s.hole->GetFace(), s.face);
  EXPECT_EQ(s.face->GetBackMaterial(), back);
  // The clone still exists here, yet the count falls to 0, because only the real face's use was
  // counted.
  s.face->SetBackMaterial(nullptr);
  EXPECT_EQ(back->GetUseCount(), 0);
  back->Erase();
}

TEST(FaceTest, AMirrorTurnsEveryLoopAndARotationNone) {
  SquareWithHole s;
  const std::vector<CVertex*> outer = FaceStarts(s.face->GetOuterLoop());
  s.face->Transform(CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 1.0));
  EXPECT_EQ(FaceStarts(s.face->GetOuterLoop()), outer);
  EXPECT_NEAR(s.face->GetNormal().z, 1, 1e-12);
  // Scaling z by -1 has a negative determinant, so it is a mirror. It turns the normal from +z to
  // -z, and the loops must be reversed to keep their direction about it.
  s.face->Transform(CTransform::Scaling(1, 1, -1));
  EXPECT_NEAR(s.face->GetNormal().z, -1, 1e-12);
  EXPECT_NE(FaceStarts(s.face->GetOuterLoop()), outer);
  // The vertices stay where they are: about the mirrored normal the outer
  // loop still runs counter-clockwise and the hole clockwise.
  EXPECT_GT(s.face->GetOuterLoop()->ComputeSignedArea(CVector3d(0, 0, -1)), 0);
  EXPECT_LT(s.hole->ComputeSignedArea(CVector3d(0, 0, -1)), 0);
  // Unlike Reverse, a mirror leaves the side flag as it was.
  EXPECT_FALSE(s.face->IsSideFlagSet());
}

TEST(FaceTest, BoundsComeFromTheOuterLoopAndResetWithThePlane) {
  SquareWithHole s;
  EXPECT_FALSE(s.face->HasCachedBounds());
  EXPECT_EQ(s.face->GetCachedBounds().GetMax(), CPoint3d(10, 10, 0));
  EXPECT_TRUE(s.face->HasCachedBounds());
  // Setting a plane empties the cache even when the plane is the one already stored.
  s.face->SetPlane(s.face->GetPlane());
  EXPECT_FALSE(s.face->HasCachedBounds());
  CBoundingBox3d moved;
  // The scaling takes the corner at x = 10 to 20. The box is worked out from transformed points,
  // so it neither uses nor fills the cache, which holds untransformed bounds.
  s.face->ExtendBounds(CTransform::Scaling(2, 1, 1), moved);
  EXPECT_EQ(moved.GetMax(), CPoint3d(20, 10, 0));
  EXPECT_FALSE(s.face->HasCachedBounds());
  // A whole model's box takes the same points without keeping a cache for
  // every face; a cache kept is used, and a moved vertex empties it.
  CBoundingBox3d whole;
  s.face->ExtendBounds(whole);
  EXPECT_EQ(whole.GetMin(), CPoint3d(0, 0, 0));
  EXPECT_EQ(whole.GetMax(), CPoint3d(10, 10, 0));
  EXPECT_FALSE(s.face->HasCachedBounds());
  // Held by reference on purpose: the address is compared below, after the cache has been emptied
  // and filled again.
  const CBoundingBox3d& kept = s.face->GetCachedBounds();
  CBoundingBox3d again;
  s.face->ExtendBounds(again);
  EXPECT_EQ(again.GetMax(), kept.GetMax());
  // Moving a vertex has to reach the face's cache through the loop, as nothing is called on the
  // face itself.
  s.face->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex()->SetPosition(CPoint3d(-1, 0, 0));
  EXPECT_FALSE(s.face->HasCachedBounds());
  EXPECT_EQ(s.face->GetCachedBounds().GetMin(), CPoint3d(-1, 0, 0));
  // The refilled box lies in the same storage, so a reference taken earlier stays valid but shows
  // the new values.
  EXPECT_EQ(&s.face->GetCachedBounds(), &kept);
  CFace empty;
  CBoundingBox3d none;
  empty.ExtendBounds(none);
  // A face without loops adds no points, so the box stays in its empty state, in which the minimum
  // is greater than the maximum.
  EXPECT_GT(none.xmin, none.xmax);
  // The corner procedure measures from the first point along its axes.
  CCornersProc corners(CVector3d(1, 0, 0), CVector3d(0, 1, 0));
  s.hole->ForEachVertexPosition(corners);
  // The hole runs from 3 to 7 along x, which gives a span of 7 - 3 = 4.
  EXPECT_DOUBLE_EQ(corners.GetSpan1(), 4);
  EXPECT_EQ(corners.GetMinCorner(), CPoint3d(3, 3, 0));
  EXPECT_EQ(corners.GetMaxCorner(), CPoint3d(7, 7, 0));
  CDistanceFromLineProc distance(mirova::geometry::CLine3d(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)));
  s.hole->ForEachVertexPosition(distance);
  // The line is the x axis. The hole's corners lie 3 and 7 away from it, and the procedure keeps
  // the greatest distance.
  EXPECT_DOUBLE_EQ(distance.GetDistance(), 7);
}

TEST(FaceTest, LoopListOperations) {
  SquareWithHole s;
  // These three points run clockwise seen from above, as a hole in an upward face must.
  CLoop* second = s.AddLoop(s.face, {s.Vertex(1, 1), s.Vertex(1, 2), s.Vertex(2, 2)}, false);
  EXPECT_EQ(s.face->GetLoopCount(), 3);
  EXPECT_TRUE(s.face->HasLoop(second));
  // Four edges of the outer loop, four of the square hole and three of the triangle.
  EXPECT_EQ(s.face->GetEdgeCount(), 11);
  // The caller owns the enumerator, hence the unique_ptr. Loops come with the outer one first and
  // then the holes in the order they were added.
  std::unique_ptr<CEnumLoop> loops(s.face->NewLoopEnumerator());
  std::vector<CLoop*> listed;
  for (CLoop* loop = nullptr; loops->Next(loop);) listed.push_back(loop);
  EXPECT_EQ(listed, (std::vector<CLoop*>{s.face->GetOuterLoop(), s.hole, second}));
  std::unique_ptr<CEnumEdge> edges(s.face->NewEdgeEnumerator());
  int count = 0;
  for (CEdge* edge = nullptr; edges->Next(edge);) ++count;
  EXPECT_EQ(count, 11);

  CLoop* outer = s.face->GetOuterLoop();
  // The loop must be free of the face before it can become its outer loop.
  s.face->RemoveLoop(second, false);
  EXPECT_EQ(second->GetFace(), nullptr);
  // The former outer loop is only detached, not erased, which is why it can be put back below.
  s.face->SetOuterLoop(second);
  EXPECT_EQ(s.face->GetOuterLoop(), second);
  EXPECT_EQ(outer->GetFace(), nullptr);
  s.face->SetOuterLoop(outer);
  EXPECT_EQ(second->GetFace(), nullptr);
  // After being replaced the loop belongs to no face, so the test has to erase it.
  second->Erase();
  s.face->RemoveInnerLoops();
  EXPECT_EQ(s.face->GetLoopCount(), 1);
  EXPECT_EQ(s.face->GetEdgeCount(), 4);
}

// A small face lying in a big one gives its loop to the big face as a hole:
// it is turned to the big face's side, takes its tag and flags and keeps its
// own materials.
TEST(FaceTest, AnInnerLoopOfAnotherFaceLeavesThatFaceFillingTheHole) {
  TestModel model;
  Topology t;
  CFace* big = t.Face({t.Vertex(0, 0), t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10)});
  CVertex *p = t.Vertex(3, 3), *q = t.Vertex(7, 3), *r = t.Vertex(7, 7), *s = t.Vertex(3, 7);
  CFace* small = t.Face({p, s, r, q});  // facing down
  // The test means nothing unless the two faces start out facing opposite ways.
  ASSERT_NEAR(small->GetNormal().z, -1, 1e-12);
  CLayer* bigTag = model.Layers().CreateNamedLayer(u"Big");
  CLayer* smallTag = model.Layers().CreateNamedLayer(u"Small");
  big->SetLayer(bigTag);
  big->SetHidden(true);
  small->SetLayer(smallTag);
  auto* front = new CMaterial;
  auto* back = new CMaterial;
  auto* bigBack = new CMaterial;
  small->SetMaterial(front);
  small->SetBackMaterial(back);
  big->SetBackMaterial(bigBack);
  CLoop* given = small->GetOuterLoop();
  ASSERT_TRUE(big->AddInnerLoop(given));
  ASSERT_EQ(big->GetLoopCount(), 2);
  CLoop* hole = big->GetLoopAt(1);
  EXPECT_NE(hole, given);
  EXPECT_EQ(given->GetFace(), small);
  EXPECT_EQ(hole->GetFace(), big);
  EXPECT_FALSE(hole->IsOuter());
  EXPECT_LT(hole->ComputeSignedArea(kFaceUp), 0);
  // The small face was turned from -z to +z to match the big one. Its front and back materials
  // stay on the sides they were set for and do not change places.
  EXPECT_NEAR(small->GetNormal().z, 1, 1e-12);
  EXPECT_EQ(small->GetLayer(), bigTag);
  EXPECT_TRUE(small->IsHiddenFlagSet());
  EXPECT_EQ(small->GetMaterial(), front);
  EXPECT_EQ(small->GetBackMaterial(), back);
  // Each material still has exactly one user: taking over the tag and flags neither added a use of
  // the big face's back material nor counted the small face's own ones twice.
  EXPECT_EQ(front->GetUseCount(), 1);
  EXPECT_EQ(back->GetUseCount(), 1);
  EXPECT_EQ(bigBack->GetUseCount(), 1);
  // A loop of no face is taken as it is, turned clockwise.
  CVertex* u = t.Vertex(1, 1);
  CVertex* v = t.Vertex(2, 1);
  CVertex* w = t.Vertex(2, 2);
  CEdge* triangle[] = {t.Edge(u, v), t.Edge(v, w), t.Edge(w, u)};
  auto* loose = new CLoop(kFaceUp, triangle, 3);
  ASSERT_GT(loose->ComputeSignedArea(kFaceUp), 0);
  big->AddInnerLoop(loose);
  // With no face to leave behind, no copy is made: the list holds the very loop that was passed
  // in.
  EXPECT_EQ(big->GetLoopAt(2), loose);
  EXPECT_LT(loose->ComputeSignedArea(kFaceUp), 0);
  // Erasing the faces gives back their material uses, which must reach 0 before the materials are
  // erased.
  big->Erase();
  small->Erase();
  // The erased faces are taken off the fixture's list as well.
  t.faces.clear();
  for (CMaterial* material : {front, back, bigBack}) {
    EXPECT_EQ(material->GetUseCount(), 0);
    material->Erase();
  }
}

TEST(FaceTest, BackMaterialUsesFollowTheFace) {
  Square s;
  auto* first = new CMaterial;
  auto* second = new CMaterial;
  s.face->SetBackMaterial(first);
  // Setting the same material again must not count a second use.
  s.face->SetBackMaterial(first);
  EXPECT_EQ(first->GetUseCount(), 1);
  s.face->SetBackMaterial(second);
  EXPECT_EQ(first->GetUseCount(), 0);
  EXPECT_EQ(second->GetUseCount(), 1);
  EXPECT_FALSE(s.face->IsSideTextured(false));
  // Copying display flags from another face brings its back material.
  Square other;
  // The copied material gains a use for the second face, and each Erase below gives one back, so
  // the count goes from 2 to 0.
  other.face->CopyDisplayFlags(s.face);
  EXPECT_EQ(other.face->GetBackMaterial(), second);
  EXPECT_EQ(second->GetUseCount(), 2);
  other.face->Erase();
  s.face->Erase();
  EXPECT_EQ(second->GetUseCount(), 0);
  first->Erase();
  second->Erase();
}

// A back material is held beside its face: the entry comes with the first
// one set, goes with the last one cleared, follows the clone and undo's
// exchange, and goes with the face.
TEST(FaceTest, BackMaterialsAreHeldBesideTheirFaces) {
  TestModel model(true);
  CUndoManager& undo = *model.model.GetUndoManager();
  // The number held is shared by all faces, so the test compares with the count at the start
  // rather than with fixed numbers.
  const size_t held = CFace::GetBackMaterialsHeld();
  auto* back = new CMaterial;
  {
    Square s;
    EXPECT_EQ(s.face->GetBackMaterial(), nullptr);
    s.face->SetBackMaterial(back);
    EXPECT_EQ(CFace::GetBackMaterialsHeld(), held + 1);
    {
      std::unique_ptr<CEntity> clone(s.face->Clone());
      EXPECT_EQ(static_cast<CFace*>(clone.get())->GetBackMaterial(), back);
      // The clone has an entry of its own, which goes when the clone is destroyed at the end of
      // this scope.
      EXPECT_EQ(CFace::GetBackMaterialsHeld(), held + 2);
    }
    EXPECT_EQ(CFace::GetBackMaterialsHeld(), held + 1);
    undo.StartOperation(1, u"Clear");
    s.face->SetBackMaterial(nullptr);
    undo.CommitOperation();
    EXPECT_EQ(s.face->GetBackMaterial(), nullptr);
    // Undo can still bring the material back, but what it remembers does not count as a use.
    EXPECT_EQ(back->GetUseCount(), 0);
    undo.Undo();
    EXPECT_EQ(s.face->GetBackMaterial(), back);
    undo.Redo();
    EXPECT_EQ(s.face->GetBackMaterial(), nullptr);
    // Leaves the material set, so that erasing the face below has an entry to remove.
    undo.Undo();
    undo.ClearHistory();
    // With the history cleared, only the face's own entry is left.
    EXPECT_EQ(CFace::GetBackMaterialsHeld(), held + 1);
    s.face->Erase();
    EXPECT_EQ(CFace::GetBackMaterialsHeld(), held);
  }
  back->Erase();
}

TEST(FaceTest, SideColoursFollowTheRenderModeAndTransparency) {
  struct Case {
    const char* name;
    int32_t renderMode;
    bool alwaysVisible;
    bool hidden;
    CColor background;
    bool xray;
    bool materialTransparency;
    double transparency;  // of the front material; negative: no material
    CColor expected;
  };
  const CColor frontColor(10, 20, 30, 255);
  const CColor materialColor(200, 100, 50, 255);
  const CColor dark(20, 20, 20, 255);
  const CColor light(240, 240, 240, 255);
  // The expected alphas follow from halving: in x-ray an opaque material gets 255 * 0.5 = 127.5,
  // stored as 127, and one of transparency 0.5 gets 255 * 0.5 * 0.5 = 63.75, stored as 63. A
  // hidden face in shaded mode takes a grey that stands out from the background, 64 on the dark
  // one and 192 on the light one.
  const Case cases[] = {
      {"textured mode: the material", 2, false, false, dark, false, false, 0, materialColor},
      {"textured mode without material: the options", 2, false, false, dark, false, false, -1, frontColor},
      {"shaded mode: the background", 1, false, false, light, false, false, 0, light},
      {"shaded mode, hidden, dark", 1, false, true, dark, false, false, 0, CColor(64, 64, 64, 255)},
      {"shaded mode, hidden, light", 1, false, true, light, false, false, 0, CColor(192, 192, 192, 255)},
      {"hidden-line mode, flag 0x40", 0, true, true, dark, false, false, 0, CColor(64, 64, 64, 255)},
      {"hidden-line mode without the flag", 0, false, false, dark, false, false, 0, materialColor},
      {"monochrome mode: the options", 5, false, false, dark, false, false, 0, frontColor},
      {"x-ray", 2, false, false, dark, true, false, 0.5, CColor(200, 100, 50, 63)},
      {"x-ray, opaque", 2, false, false, dark, true, false, 0, CColor(200, 100, 50, 127)},
      {"material transparency", 2, false, false, dark, false, true, 0.5, CColor(200, 100, 50, 127)},
      {"monochrome has no material to be transparent", 5, false, false, dark, false, true, 0.5, frontColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Square s;
    TestView view;
    view.options.SetRenderMode(c.renderMode);
    view.options.SetFaceFrontColor(frontColor);
    view.options.SetBackgroundColor(c.background);
    view.options.SetModelTransparency(c.xray);
    view.options.SetMaterialTransparency(c.materialTransparency);
    CMaterial* material = nullptr;
    // A negative value leaves the face without a material, so the colour has to come from the
    // view's options.
    if (c.transparency >= 0) {
      material = new CMaterial;
      material->SetColor(materialColor);
      if (c.transparency > 0) {
        material->SetTransparency(c.transparency);
        // The value is set together with the switch that makes it count. A case with transparency
        // 0 leaves both alone and stays opaque.
        material->SetUseTransparency(true);
      }
      s.face->SetMaterial(material);
    }
    if (c.alwaysVisible) s.face->SetSelectedBit(true);
    s.face->SetHidden(c.hidden);
    // The packed value covers alpha too, so a wrong transparency fails as well as a wrong colour.
    EXPECT_EQ(s.face->GetSideColor(&view, true).GetPacked(), c.expected.GetPacked());
    // In render mode 0 the hidden flag plays no part and the selected bit decides: the hidden face
    // with the bit is visible, the unhidden one without it is not. In the other modes only the
    // hidden flag matters.
    EXPECT_EQ(s.face->IsVisible(&view), c.renderMode != 0 ? !c.hidden : c.alwaysVisible);
    // The face goes first, so the material is no longer in use when it is erased.
    s.face->Erase();
    if (material != nullptr) material->Erase();
  }
}

TEST(FaceTest, SideMaterialsComeFromTheFaceTheTagOrTheEnclosingInstance) {
  TestModel model;
  Square s;
  TestView view;
  auto* inherited = new CMaterial;
  auto* back = new CMaterial;
  view.inheritedMaterial = inherited;
  s.face->SetBackMaterial(back);
  // Starts at a value that none of the calls should leave behind, so a source that was never
  // written shows up.
  int source = -1;
  EXPECT_EQ(s.face->GetSideMaterial(&view, false, &source), back);
  EXPECT_EQ(source, SideMaterialSource::kOwn);
  // The front has no material of its own, so it falls back to the one the view inherits.
  EXPECT_EQ(s.face->GetSideMaterial(&view, true, &source), inherited);
  EXPECT_EQ(source, SideMaterialSource::kInherited);
  view.options.SetDisplayColorByLayer(true);
  CLayer* tag = model.Layers().CreateNamedLayer(u"Walls");
  tag->SetColor(CColor(1, 2, 3, 255));
  s.face->SetLayer(tag);
  // With colouring by layer switched on, the tag's material comes before the inherited one.
  EXPECT_EQ(s.face->GetSideMaterial(&view, true, &source), tag->GetMaterial());
  EXPECT_EQ(source, SideMaterialSource::kLayer);
  view.options.SetRenderMode(5);
  // Mode 5 shows no materials at all, although the tag and the view could both still supply one.
  EXPECT_EQ(s.face->GetSideMaterial(&view, true, &source), nullptr);
  EXPECT_EQ(source, SideMaterialSource::kNone);
  s.face->Erase();
  inherited->Erase();
  back->Erase();
}

// Signed areas of random planar polygons and the planes fitted through
// them, against numpy.
TEST(FaceTest, SignedAreasAndFittedPlanesAgreeWithNumpy) {
  // The fixed seed gives the same polygons on each run, so a failure can be repeated.
  std::mt19937 rng(4343);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_real_distribution<double> radius(0.5, 3);
  // Keeps the fixture behind a pointer, so that its address and the face stay valid while the
  // vector grows and moves its elements.
  struct Polygon {
    std::unique_ptr<Topology> topology;
    CFace* face;
  };
  std::vector<Polygon> polygons;
  std::ostringstream input;
  // Seventeen significant digits carry a double through text without loss, so numpy works on
  // exactly the same points.
  input.precision(17);
  for (int k = 0; k < 25; ++k) {
    CVector3d normal(unit(rng), unit(rng), unit(rng));
    normal.Normalize();
    CUnitVector3d n(normal), x, y;
    CUnitVector3d::GetArbitraryAxes(n, x, y);
    const CPoint3d origin(unit(rng) * 5, unit(rng) * 5, unit(rng) * 5);
    // A star-shaped polygon, counter-clockwise about the normal.
    const int corners = 3 + k % 7;
    auto topology = std::make_unique<Topology>();
    std::vector<CVertex*> at;
    for (int i = 0; i < corners; ++i) {
      // The jitter is at most 0.15 of a step either way, so neighbouring angles keep their order
      // and lie between 0.7 and 1.3 steps apart. Even for a triangle the widest gap is 156
      // degrees, below 180, so the polygon cannot cross itself and always winds counter-clockwise.
      const double angle = 2 * M_PI * (i + 0.3 * unit(rng) * 0.5) / corners;
      const double r = radius(rng);
      const CPoint3d p = origin + x * (r * std::cos(angle)) + y * (r * std::sin(angle));
      at.push_back(topology->Vertex(p.x, p.y, p.z));
      input << p.x << ' ' << p.y << ' ' << p.z << ' ';
    }
    input << '\n';
    auto* face = new CFace;
    topology->faces.push_back(face);
    CLoop* loop = new CLoop;
    face->AddLoop(loop);
    CEdgeUse* last = nullptr;
    for (size_t i = 0; i < at.size(); ++i) {
      // The remainder joins the last corner back to the first and closes the loop. Each edge is
      // made in walking direction, and its use is chained behind the previous one.
      CEdge* edge = topology->Edge(at[i], at[(i + 1) % at.size()]);
      last = new CEdgeUse(edge, false, last, loop);
    }
    // The fit starts from a plane facing away: storing it turns the face.
    face->SetPlane(CPlane3d(origin, -n));
    polygons.push_back({std::move(topology), face});
  }
  // The normal is the direction in which the centred points spread least, the last row of the
  // decomposition. Its sign is arbitrary, so it is flipped where needed to make the area positive.
  // Each output line holds a, b, c, d and the area, with d = -normal . centroid.
  const char* script = R"(
import sys
import numpy as np
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if not v:
        continue
    p = np.array(v).reshape(-1, 3)
    c = p.mean(axis=0)
    normal = np.linalg.svd(p - c)[2][2]
    twice = np.sum(np.cross(p, np.roll(p, -1, axis=0)), axis=0)
    if np.dot(twice, normal) < 0:
        normal = -normal
    area = 0.5 * np.dot(twice, normal)
    print(' '.join(repr(float(t)) for t in [*normal, -np.dot(normal, c), area]))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  // Without output there is nothing to compare, so the test stops here.
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (size_t k = 0; k < polygons.size(); ++k) {
    SCOPED_TRACE(k);
    double a, b, c, d, area;
    ASSERT_TRUE(results >> a >> b >> c >> d >> area);
    CFace* face = polygons[k].face;
    CPlane3d fitted;
    ASSERT_TRUE(face->RecomputePlane(&fitted, true));
    // Read from the face, not from the copy in fitted, so the check covers what the face has
    // stored.
    const CPlane3d& plane = face->GetPlane();
    EXPECT_NEAR(plane.a, a, 1e-9);
    EXPECT_NEAR(plane.b, b, 1e-9);
    EXPECT_NEAR(plane.c, c, 1e-9);
    EXPECT_NEAR(plane.d, d, 1e-9);
    EXPECT_NEAR(face->GetOuterLoop()->ComputeSignedArea(CVector3d(a, b, c)), area, 1e-9);
    // About the opposite normal the same loop has the same area with the sign changed.
    EXPECT_NEAR(face->GetOuterLoop()->ComputeSignedArea(CVector3d(-a, -b, -c)), -area, 1e-9);
  }
}

TEST(FaceTest, RecomputingNeedsThreeCorners) {
  Topology t;
  auto* face = new CFace;
  t.faces.push_back(face);
  // A recognisable plane: its d of 5 shows at the end whether a failed fit wrote to the output.
  CPlane3d out(1, 0, 0, 5);
  EXPECT_FALSE(face->RecomputePlane(&out, true));
  auto* loop = new CLoop;
  face->AddLoop(loop);
  CVertex* p = t.Vertex(0, 0);
  CVertex* q = t.Vertex(1, 0);
  CEdgeUse* first = new CEdgeUse(t.Edge(p, q), false, nullptr, loop);
  // The same edge is walked there and back, from p to q and again to p. The loop is closed but has
  // only two distinct corners, which do not fix a plane.
  new CEdgeUse(t.Edge(p, q), true, first, loop);
  EXPECT_FALSE(face->RecomputePlane(&out, true));
  EXPECT_DOUBLE_EQ(out.d, 5);
}

}  // namespace
