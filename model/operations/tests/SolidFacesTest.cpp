/*
 * Checks the face and operand helpers of the solid operations on small models whose volumes,
 * counts and positions can be worked out by hand. Most tests build boxes or single faces into a
 * fresh definition, run one helper and compare what is then listed in that definition. The volume
 * tests depend on order: faces are oriented first, and only then does the signed volume mean
 * anything, its sign following the face that seeds each surface. The later tests work on placed
 * instances instead, counting them as solids, sorting them as operands or moving their geometry
 * into local coordinates.
 */
#include "model/operations/solid_faces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/selection_set.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"

namespace {

using componenttest::Definitions;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using solidtest::RandomRigid;
using solidtest::AddBox;
using solidtest::ListedOf;

CTransform Shift(double x) { return CTransform::Translation(CVector3d(x, 0, 0)); }

// The sizes apply before the placement, which is a rigid motion in the cases below, so the volume
// is sx * sy * sz wherever the box ends up.
struct SolidBox {
  double sx, sy, sz;
  CTransform placement;
  // The face (in AddBox's order) turned over before orienting, -1 none:
  // the flags must make up for it.
  int reversed;
};

TEST(SolidFacesTest, OrientedSurfacesMeasureTheirVolume) {
  struct Case {
    const char* name;
    std::vector<SolidBox> boxes;
    double volume;  // |V| after orienting
  };
  // The two-box rows hold volumes 1 and 8. Seeds that agree give 1 + 8 = 9; turning the second
  // box's seed gives it the opposite sign, so the sum has magnitude 8 - 1 = 7.
  const Case cases[] = {
      {"unit cube", {{1, 1, 1, CTransform(), -1}}, 1.0},
      {"cube with one face turned over", {{1, 1, 1, CTransform(), 3}}, 1.0},
      {"box under a random rigid motion", {{1, 2, 3, RandomRigid(7), -1}}, 6.0},
      {"box under another rigid motion, first face turned", {{2, 0.5, 3, RandomRigid(1234), 0}}, 3.0},
      // Each box is seeded by its own first face: seeds facing the same way
      // add up, a seed facing in subtracts its box.
      {"two boxes seeded alike", {{1, 1, 1, CTransform(), -1}, {2, 2, 2, Shift(5), -1}}, 9.0},
      {"two boxes, second seed facing in", {{1, 1, 1, CTransform(), -1}, {2, 2, 2, Shift(5), 0}}, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Definitions m;
    CComponentDefinition* solid = m.Define(u"Solid");
    std::vector<CFace*> seeds;
    for (const SolidBox& box : c.boxes) {
      std::vector<CFace*> faces = AddBox(solid, box.sx, box.sy, box.sz, box.placement);
      // Turning must come before OrientFaces, which has to work out the flags from the turned
      // planes. Index 3 is the +y face, an ordinary neighbour; index 0 is the seed itself, so
      // turning it changes the sense of its whole box.
      if (box.reversed >= 0) faces[box.reversed]->Reverse();
      seeds.push_back(faces[0]);
    }

    solid->OrientFaces();
    // A seed keeps a clear flag and the rest of its box is flagged to agree with it, so the seed's
    // plane alone fixes the sign of that box's volume.
    for (CFace* seed : seeds) EXPECT_FALSE(GetSolidOrientationFlag(seed));
    // The boxes of a two-box case do not touch, so a mark on each face shows that orienting starts
    // again for every separate surface.
    for (CFace* face : ListedOf<CFace>(solid, EntityType::kFace)) EXPECT_EQ(face->GetVisitMark(), 1);
    const double volume = solid->SignedVolume();
    // The sign depends on which way the seeds face, so only the magnitude is compared here; the
    // sign is covered by the flip that follows.
    EXPECT_NEAR(std::fabs(volume), c.volume, 1e-9);
    solid->FlipFaceOrientationFlags();
    EXPECT_NEAR(solid->SignedVolume(), -volume, 1e-9);
  }
}

TEST(SolidFacesTest, OutwardBoxIsPositiveOnceItsFlagsPointOut) {
  Definitions m;
  CComponentDefinition* solid = m.Define(u"Solid");
  AddBox(solid, 2, 3, 4, CTransform::Translation(CVector3d(1, -2, 3)));
  solid->OrientFaces();
  // Planes facing out and every flag clear: the normals taken as outward are
  // the negated plane normals, which point in.
  EXPECT_NEAR(solid->SignedVolume(), -24.0, 1e-9);
  // Turning the planes makes them point in, so with clear flags the negated normals point out and
  // the same box of 2 * 3 * 4 measures +24.
  solid->ReverseAllFaces();
  solid->OrientFaces();
  EXPECT_NEAR(solid->SignedVolume(), 24.0, 1e-9);
}

TEST(SolidFacesTest, OnlyFacesOffTheirPlaneByMoreThanATenthOfTheToleranceAreTriangulated) {
  struct Case {
    double lift;
    bool triangulated;
  };
  // Three corners lie in z = 0 and the fourth is lifted by this amount. The lifts 0.00009 and
  // 0.0002 stand on either side of the limit, so a changed tolerance shows up here.
  for (const Case& c : {Case{0.0, false}, Case{0.00009, false}, Case{0.0002, true}}) {
    SCOPED_TRACE(c.lift);
    Definitions m;
    CComponentDefinition* holder = m.Define(u"Quad");
    operationstest::AddFace(holder, {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                                     new CVertex(CPoint3d(1, 1, 0)), new CVertex(CPoint3d(0, 1, c.lift))});
    EXPECT_EQ(holder->TriangulateNonPlanarFaces(), c.triangulated);
    // A split quad is replaced by its two triangles, not joined by them, so the count is 2 and not
    // 3.
    EXPECT_EQ(ListedOf<CFace>(holder, EntityType::kFace).size(), c.triangulated ? 2u : 1u);
  }
}

TEST(SolidFacesTest, ErasingAClassKeepsEdgesOtherFacesStillUse) {
  Definitions m;
  CComponentDefinition* solid = m.Define(u"Solid");
  std::vector<CFace*> faces = AddBox(solid, 1, 1, 1);
  solid->SetFaceClass(SolidFaceClass::kFirstOperand);
  for (CFace* face : faces) EXPECT_EQ(GetSolidFaceClass(face), SolidFaceClass::kFirstOperand);
  // Indices 1 and 2 are the +z and -y faces in AddBox's order, and they alone stay in the first
  // operand's class.
  for (size_t i = 0; i < faces.size(); ++i)
    if (i != 1 && i != 2) SetSolidFaceClass(faces[i], SolidFaceClass::kSecondOperand);

  // The top and the front share one edge, which goes with them; their other
  // six edges border faces that stay.
  solid->EraseFacesOfClass(SolidFaceClass::kFirstOperand);
  EXPECT_EQ(ListedOf<CFace>(solid, EntityType::kFace).size(), 4u);
  const std::vector<CEdge*> edges = ListedOf<CEdge>(solid, EntityType::kEdge);
  // A box has 12 edges. Only the one between the two erased faces loses both its uses, which
  // leaves 11.
  EXPECT_EQ(edges.size(), 11u);
  for (CEdge* edge : edges) EXPECT_GE(edge->GetUseCount(), 1);

  // With the last four faces gone no edge has a use left, so the edge list must empty as well.
  solid->EraseFacesOfClass(SolidFaceClass::kSecondOperand);
  EXPECT_TRUE(ListedOf<CFace>(solid, EntityType::kFace).empty());
  EXPECT_TRUE(ListedOf<CEdge>(solid, EntityType::kEdge).empty());
}

TEST(SolidFacesTest, StripToGeometryKeepsOnlyEdgesAndFaces) {
  Definitions m;
  CComponentDefinition* solid = m.Define(u"Solid");
  AddBox(solid, 1, 1, 1);
  solid->AddEntity(new CText(u"note", 0, 0));
  // A nested instance gives the strip a second kind of entity to remove besides the text.
  m.Place(m.Define(u"Inner"), solid);
  CComponentInstance* placed = m.Place(solid, m.root);
  placed->StripToGeometry();
  int others = 0;
  // The strip is called on the instance but judged on the definition's own list, where the
  // geometry lives. The list may hand out null entries, so they are tested before their type is
  // read.
  solid->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() != EntityType::kEdge && element->GetType() != EntityType::kFace)
      ++others;
  });
  EXPECT_EQ(others, 0);
  EXPECT_EQ(ListedOf<CFace>(solid, EntityType::kFace).size(), 6u);
}

// A model with a solid cube definition and the instances the count cases
// need.
struct Solids : Definitions {
  Solids() {
    cube = Define(u"Cube");
    AddBox(cube, 1, 1, 1);
    open = Define(u"Open");
    // A lone triangle encloses nothing, so instances of this definition must not count as solids.
    operationstest::AddFace(open, {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                                   new CVertex(CPoint3d(0, 1, 0))});
    // This definition has no faces of its own, only two cubes set 3 apart, so its solids are found
    // only by looking inside it.
    pair = Define(u"Pair");
    Place(cube, pair);
    Place(cube, pair, CTransform::Translation(CVector3d(3, 0, 0)));
    mixed = Define(u"Mixed");
    Place(cube, mixed);
    mixed->AddEntity(new CText(u"note", 0, 0));
    empty = Define(u"Empty");
  }
  CComponentDefinition* cube;
  CComponentDefinition* open;
  CComponentDefinition* pair;
  CComponentDefinition* mixed;
  CComponentDefinition* empty;
};

TEST(SolidFacesTest, SolidCounts) {
  Solids m;
  CComponentInstance* a = m.Place(m.cube, m.root);
  CComponentInstance* b = m.Place(m.cube, m.root);
  CComponentInstance* locked = m.Place(m.cube, m.root);
  // This flag is what the cases call locked: it stops an instance of a perfectly good cube from
  // counting.
  locked->SetFlagBit5(true);
  CComponentInstance* open = m.Place(m.open, m.root);
  CComponentInstance* pair = m.Place(m.pair, m.root);
  CComponentInstance* pair2 = m.Place(m.pair, m.root);
  CComponentInstance* mixed = m.Place(m.mixed, m.root);
  CComponentInstance* empty = m.Place(m.empty, m.root);
  auto* text = new CText(u"label", 0, 0);
  m.root->AddEntity(text);

  struct Case {
    const char* name;
    std::vector<CEntity*> members;
    CEntity* designated;
    // Asks the counts to look inside a container. CountSolidInstances then wants the container as
    // the only member: {pair} gives 2, while {text, pair} gives 0.
    bool single;
    // Lets the designated instance count although it is locked. With a and locked selected,
    // designating locked gives 2, but designating a still gives 1.
    bool honour;
    unsigned solidInstances;
    unsigned solids;
  };
  const Case cases[] = {
      {"solids", {a, b, open}, nullptr, false, false, 2, 2},
      {"a text ends the strict count", {a, text, b}, nullptr, false, false, 0, 2},
      {"locked is no solid", {a, locked}, nullptr, false, false, 1, 1},
      {"designated but not honoured", {a, locked}, locked, false, false, 1, 1},
      {"designated and honoured", {a, locked}, locked, false, true, 2, 1},
      {"honoured but another designated", {a, locked}, a, false, true, 1, 1},
      {"one container of solids", {pair}, nullptr, true, false, 2, 2},
      {"two containers", {pair, pair2}, nullptr, true, false, 0, 2},
      {"container holding a text", {mixed}, nullptr, true, false, 0, 0},
      {"empty container", {empty}, nullptr, true, false, 0, 0},
      {"container beside a text", {text, pair}, nullptr, true, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSelectionSet selection;
    for (CEntity* member : c.members) selection.Add(member, false);
    selection.SetDesignatedInstance(c.designated);
    EXPECT_EQ(CountSolidInstances(selection, c.single, c.honour), c.solidInstances);
    // CountSolids gets a plain set that carries no designated instance, so a locked member stays
    // out of its count even in the honoured case. It also passes over a text that brings the
    // strict count to 0.
    CEntitySet set;
    for (CEntity* member : c.members) set.Insert(member);
    EXPECT_EQ(CountSolids(set, c.single), c.solids);
  }
}

TEST(SolidFacesTest, OperandsComeNearestTheCommonCornerFirst) {
  Solids m;
  // Measured from (-1, -1, 0), the lowest corner of the four, first and twin lie at 0, middle at
  // the root of 5 and far at the root of 37. Far goes into the set first, so insertion order alone
  // cannot give the expected result.
  CComponentInstance* far = m.Place(m.cube, m.root, CTransform::Translation(CVector3d(5, 0, 0)));
  CComponentInstance* first = m.Place(m.cube, m.root, CTransform::Translation(CVector3d(-1, -1, 0)));
  CComponentInstance* twin = m.Place(m.pair, m.root, CTransform::Translation(CVector3d(-1, -1, 0)));
  CComponentInstance* middle = m.Place(m.cube, m.root, CTransform::Translation(CVector3d(1, 0, 0)));

  CEntitySet set;
  set.Insert(far);
  set.Insert(first);
  set.Insert(twin);
  set.Insert(middle);
  // The set's order decides the tie between the two at the same corner.
  std::vector<CComponentInstance*> expected;
  for (CEntity* entity : set)
    if (entity == first || entity == twin) expected.push_back(static_cast<CComponentInstance*>(entity));
  expected.push_back(middle);
  expected.push_back(far);

  std::vector<CComponentInstance*> order;
  // The caller owns the iterator that NewIterator returns, hence the unique_ptr.
  std::unique_ptr<IEntityIterator> it(set.NewIterator());
  ASSERT_TRUE(GatherOperandsByDistance(it.get(), order));
  EXPECT_EQ(order, expected);

  auto* text = new CText(u"label", 0, 0);
  m.root->AddEntity(text);
  // One member that is not an instance makes the whole gathering fail, and the output must stay
  // empty instead of holding the operands met before it.
  set.Insert(text);
  std::vector<CComponentInstance*> none;
  std::unique_ptr<IEntityIterator> again(set.NewIterator());
  EXPECT_FALSE(GatherOperandsByDistance(again.get(), none));
  EXPECT_TRUE(none.empty());
}

TEST(SolidFacesTest, TransformSetToLocalMovesByTheInverse) {
  Definitions m;
  CComponentDefinition* holder = m.Define(u"Holder");
  auto* edge = new CEdge(new CVertex(CPoint3d(1, 2, 3)), new CVertex(CPoint3d(4, 2, 3)));
  holder->AddEntity(edge);
  CEntitySet set;
  set.Insert(edge);

  // The identity comes first because both calls move the same edge: the second expectation starts
  // from the positions this one leaves unchanged.
  TransformSetToLocal(CTransform(), set);
  EXPECT_EQ(edge->GetStartVertex()->GetPosition(), CPoint3d(1, 2, 3));
  // The inverse subtracts the shift: (1, 2, 3) - (1, 0, -3) = (0, 2, 6), and the end (4, 2, 3)
  // goes to (3, 2, 6). Only the edge is in the set, so its vertices must be moved through it.
  TransformSetToLocal(CTransform::Translation(CVector3d(1, 0, -3)), set);
  EXPECT_EQ(edge->GetStartVertex()->GetPosition(), CPoint3d(0, 2, 6));
  EXPECT_EQ(edge->GetEndVertex()->GetPosition(), CPoint3d(3, 2, 6));
}

}  // namespace
