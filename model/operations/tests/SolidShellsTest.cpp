#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <numbers>
#include <set>
#include <tuple>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/operations/bool_solid.h"
#include "model/operations/face_shell.h"
#include "model/operations/shell_group.h"
#include "model/operations/solid_faces.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace {

using componenttest::Definitions;
using operationstest::Move;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using solidtest::AddBox;
using solidtest::ListedOf;
using solidtest::RandomRigid;

// How the poured operands are prepared: left as they are for the outer
// walk, else oriented and classed as the solid operations do for a union
// (both flagged inward), an intersection (both outward) or a difference (the
// first outward, the second turned over and flagged inward).
enum class Pour { kAsTheyAre, kUnion, kIntersection, kDifference };

// A unit cube A and a cube B of side sb brought into one definition as a
// solid operation pours its operands: each imprinted with the other, then
// exploded into the result, where coincident vertices, edges and faces join.
struct Poured : Definitions {
  // With turnSome, every other face of both cubes is turned over first, so
  // that the orientation flags have to make up for it.
  Poured(Pour pour, const CTransform& placeB, double sb = 1.0, const CTransform& frame = CTransform(),
         bool turnSome = false)
      : toLocalA(frame.Inverse()), toLocalB((frame * placeB).Inverse()), sizeB(sb) {
    CComponentDefinition* da = Define(u"A");
    CComponentDefinition* db = Define(u"B");
    std::vector<CFace*> faces = AddBox(da, 1, 1, 1, frame);
    const std::vector<CFace*> facesB = AddBox(db, sb, sb, sb, frame * placeB);
    faces.insert(faces.end(), facesB.begin(), facesB.end());
    for (size_t i = 1; turnSome && i < faces.size(); i += 2) faces[i]->Reverse();
    CComponentInstance* ia = Place(da, root);
    CComponentInstance* ib = Place(db, root);
    if (pour == Pour::kDifference) db->ReverseAllFaces();
    CEntitySet sa, sb2;
    da->ImprintIntersections(db, &sa, &sb2);
    da->MergeNewEdges(&sa);
    db->MergeNewEdges(&sb2);
    // The walk reads no classes, but the checks tell the cubes' faces apart
    // by them.
    da->SetFaceClass(SolidFaceClass::kFirstOperand);
    db->SetFaceClass(SolidFaceClass::kSecondOperand);
    if (pour != Pour::kAsTheyAre) {
      const bool outwardA = pour != Pour::kUnion;
      const bool outwardB = pour == Pour::kIntersection;
      for (auto [d, outward] : {std::pair{da, outwardA}, std::pair{db, outwardB}}) {
        d->OrientFaces();
        if ((d->SignedVolume() < 0) == outward) d->FlipFaceOrientationFlags();
      }
    }
    result = Define(u"Result");
    for (CComponentInstance* instance : {ia, ib}) {
      root->RemoveEntity(instance);
      result->AddEntity(instance);
      instance->Explode(nullptr, nullptr, true, false, true);
      result->EraseEntity(instance);
    }
  }
  std::vector<CFace*> Faces() const { return ListedOf<CFace>(result, EntityType::kFace); }
  // Whether the face lies inside the cube of the frame: every corner in
  // the closed cube (so the face is too, the cube being convex), and not
  // all of them on one of its sides.
  static bool FaceInside(CFace* face, const CTransform& toLocal, double side) {
    const double e = 1e-7;
    bool within = true;
    int onSide[6] = {};
    int count = 0;
    std::unique_ptr<CEnumVertex> vertices(face->NewVertexEnumerator());
    for (CVertex* v = nullptr; vertices->Next(v); ++count) {
      const CPoint3d p = toLocal.TransformPoint(v->GetPosition());
      const double c[3] = {p.x, p.y, p.z};
      for (int axis = 0; axis < 3; ++axis) {
        within = within && c[axis] > -e && c[axis] < side + e;
        onSide[2 * axis] += std::fabs(c[axis]) < e;
        onSide[2 * axis + 1] += std::fabs(c[axis] - side) < e;
      }
    }
    return within && std::none_of(std::begin(onSide), std::end(onSide), [count](int n) { return n == count; });
  }
  // No face lies inside the other cube.
  void ExpectNoFaceInsideTheOther() const {
    for (CFace* face : Faces()) {
      const bool fromA = GetSolidFaceClass(face) != SolidFaceClass::kSecondOperand;
      EXPECT_FALSE(fromA && FaceInside(face, toLocalB, sizeB));
      EXPECT_FALSE(!fromA && FaceInside(face, toLocalA, 1.0));
    }
  }

  CComponentDefinition* result = nullptr;
  CTransform toLocalA, toLocalB;
  double sizeB;
};

// Every edge of the component still bounds a face, and every face's edges
// are listed there.
void ExpectNoBareEdges(CComponent* component) {
  const std::vector<CEdge*> edges = ListedOf<CEdge>(component, EntityType::kEdge);
  const std::set<CEdge*> listed(edges.begin(), edges.end());
  for (CEdge* edge : edges) EXPECT_GE(edge->GetUseCount(), 1);
  for (CFace* face : ListedOf<CFace>(component, EntityType::kFace)) {
    std::unique_ptr<CEnumEdge> around(face->NewEdgeEnumerator());
    for (CEdge* edge = nullptr; around->Next(edge);) EXPECT_TRUE(listed.count(edge) == 1);
  }
}

TEST(SolidShellsTest, ClosedSurfaceIsOneShellDecidedByItsVolume) {
  struct Case {
    bool flipped;  // flags turned, so that the signed volume is positive
    bool difference;
    int32_t expected;
  };
  const Case cases[] = {
      {false, false, ShellClass::kKeep},
      {false, true, ShellClass::kErase},
      {true, false, ShellClass::kErase},
      {true, true, ShellClass::kKeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flipped " << c.flipped << " difference " << c.difference);
    Definitions m;
    CComponentDefinition* solid = m.Define(u"Solid");
    AddBox(solid, 2, 1, 1, RandomRigid(3));
    solid->OrientFaces();
    if (c.flipped) solid->FlipFaceOrientationFlags();
    solid->SetFaceClass(SolidFaceClass::kFirstOperand);
    CBoolSolid operation;
    ASSERT_EQ(operation.BuildShellGroups(solid), 1u);
    BoolShellGroup* group = operation.GetShellGroups()[0];
    ASSERT_EQ(group->shells.size(), 1u);
    FaceShell* shell = group->shells[0];
    EXPECT_EQ(shell->faces.size(), 6u);
    EXPECT_TRUE(shell->nonManifoldUses.empty());
    EXPECT_NEAR(shell->SignedVolume(), c.flipped ? 2.0 : -2.0, 1e-9);
    ASSERT_NE(shell->topVertex, nullptr);
    EXPECT_DOUBLE_EQ(shell->topVertex->GetPosition().z, [&] {
      double z = -HUGE_VAL;
      for (CFace* face : shell->faces) {
        std::unique_ptr<CEnumVertex> vertices(face->NewVertexEnumerator());
        for (CVertex* v = nullptr; vertices->Next(v);) z = std::max(z, v->GetPosition().z);
      }
      return z;
    }());
    EXPECT_EQ(shell->Classify(c.difference), c.expected);
    EXPECT_EQ(shell->GetShellClass(), c.expected);

    EXPECT_TRUE(group->ClassifyAndErase(c.difference, solid));
    EXPECT_TRUE(group->shells.empty());
    const bool kept = c.expected == ShellClass::kKeep;
    EXPECT_EQ(ListedOf<CFace>(solid, EntityType::kFace).size(), kept ? 6u : 0u);
    EXPECT_EQ(ListedOf<CEdge>(solid, EntityType::kEdge).size(), kept ? 12u : 0u);
  }
}

// A face of one operand on z = 0, [0, a] x [0, 4], with two fins of the
// other operand (up and down, across the face's plane) on each of its first
// two sides: those sides become junction edges of length a and 4. The face's
// measure on a side is signed by the first fin there that belongs to the
// other operand (the fins all stand square to the face, so none is nearer):
// its normal, as its flag gives it, towards the face or away from it.
struct Fins : Definitions {
  Fins(double a, bool firstPositive, bool secondPositive, bool firstUpSameOperand = false) {
    holder = Define(u"Fins");
    v[0] = new CVertex(CPoint3d(0, 0, 0));
    v[1] = new CVertex(CPoint3d(a, 0, 0));
    v[2] = new CVertex(CPoint3d(a, 4, 0));
    v[3] = new CVertex(CPoint3d(0, 4, 0));
    face = operationstest::AddFace(holder, {v[0], v[1], v[2], v[3]});
    SetSolidFaceClass(face, SolidFaceClass::kFirstOperand);
    // Side one: the fins lie in y = 0, their plane normals -y (up) and +y
    // (down); the face lies towards +y.
    AddFin(v[0], v[1], CVector3d(0, 0, 1), firstPositive, firstUpSameOperand);
    AddFin(v[0], v[1], CVector3d(0, 0, -1), false, false);
    // Side two: in x = a, normals +x (up) and -x; the face lies towards -x.
    AddFin(v[1], v[2], CVector3d(0, 0, 1), secondPositive, false);
    AddFin(v[1], v[2], CVector3d(0, 0, -1), false, false);
  }
  void AddFin(CVertex* from, CVertex* to, const CVector3d& rise, bool flag, bool sameOperand) {
    CFace* fin = operationstest::AddFace(
        holder, {from, to, new CVertex(to->GetPosition() + rise), new CVertex(from->GetPosition() + rise)});
    SetSolidFaceClass(fin, sameOperand ? SolidFaceClass::kFirstOperand : SolidFaceClass::kSecondOperand);
    SetSolidOrientationFlag(fin, flag);
    fins.push_back(fin);
  }
  CEdge* Side(int i) const { return v[i]->FindEdgeTo(v[(i + 1) % 4]); }

  CComponentDefinition* holder;
  CVertex* v[4];
  CFace* face;
  std::vector<CFace*> fins;
};

TEST(SolidShellsTest, JunctionMeasureStopsAtTheFirstUseAboveOne) {
  struct Case {
    const char* name;
    double a;
    bool firstPositive, secondPositive, firstUpSameOperand;
    double firstMeasure;
    int32_t expected;
  };
  const Case cases[] = {
      // |-2| > 1 ends the walk before the larger +4.
      {"first side decides", 2.0, false, true, false, -2.0, ShellClass::kErase},
      {"first side decides the other way", 2.0, true, false, false, 2.0, ShellClass::kKeep},
      // |-0.5| is not above 1: the second side, larger, decides.
      {"short first side", 0.5, false, true, false, -0.5, ShellClass::kKeep},
      {"short first side, second negative", 0.5, true, false, false, 0.5, ShellClass::kErase},
      // A fin of the face's own operand is passed over: the down fin,
      // normal +y towards the face, decides.
      {"own operand's fin passed over", 2.0, false, false, true, 2.0, ShellClass::kKeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fins f(c.a, c.firstPositive, c.secondPositive, c.firstUpSameOperand);
    FaceShell shell;
    f.holder->ClearFaceMarks();
    shell.Build(f.holder, f.face);
    // The sides without fins have one use: the shell is the face alone.
    ASSERT_EQ(shell.faces.size(), 1u);
    ASSERT_EQ(shell.nonManifoldUses.size(), 2u);
    EXPECT_EQ(shell.nonManifoldUses.front()->GetEdge(), f.Side(0));
    EXPECT_EQ(shell.nonManifoldUses.back()->GetEdge(), f.Side(1));
    EXPECT_NEAR(JunctionSideMeasure(shell.nonManifoldUses.front()), c.firstMeasure, 1e-12);
    EXPECT_EQ(shell.Classify(false), c.expected);
    // The difference flag only matters without junctions.
    EXPECT_EQ(shell.Classify(true), c.expected);
  }
}

TEST(SolidShellsTest, EraseKeepsTheEdgesOtherFacesUse) {
  Fins f(2.0, true, true);
  FaceShell shell;
  f.holder->ClearFaceMarks();
  shell.Build(f.holder, f.face);
  const size_t edgesBefore = ListedOf<CEdge>(f.holder, EntityType::kEdge).size();
  shell.Erase(f.holder);
  // The two finned sides stay with the fins; the two bare sides go.
  EXPECT_EQ(ListedOf<CFace>(f.holder, EntityType::kFace).size(), f.fins.size());
  EXPECT_EQ(ListedOf<CEdge>(f.holder, EntityType::kEdge).size(), edgesBefore - 2);
  EXPECT_EQ(f.Side(0)->GetUseCount(), 2);
  EXPECT_EQ(f.Side(1)->GetUseCount(), 2);
  ExpectNoBareEdges(f.holder);
}

TEST(SolidShellsTest, MergeJoinsBoundaryListsAndDropsMatchedPairs) {
  for (const bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    Fins f(2.0, true, true);
    f.holder->ClearFaceMarks();
    FaceShell shell, fin;
    shell.Build(f.holder, f.face);
    // The first up fin: its side on the face's first side is a junction.
    fin.Build(f.holder, f.fins[0]);
    ASSERT_EQ(fin.faces.size(), 1u);
    ASSERT_EQ(fin.nonManifoldUses.size(), 1u);
    CEdgeUse* kept = shell.nonManifoldUses.back();
    EXPECT_TRUE(shell.HasBoundaryEdge(f.Side(0)));
    EXPECT_TRUE(fin.HasBoundaryUse(fin.nonManifoldUses.front()));
    EXPECT_FALSE(shell.HasBoundaryUse(fin.nonManifoldUses.front()));
    const bool finFlag = GetSolidOrientationFlag(f.fins[0]);

    shell.Merge(&fin, flip);
    EXPECT_EQ(shell.faces, (std::vector<CFace*>{f.face, f.fins[0]}));
    EXPECT_EQ(GetSolidOrientationFlag(f.fins[0]), finFlag != flip);
    EXPECT_FALSE(GetSolidOrientationFlag(f.face));
    EXPECT_EQ(shell.nonManifoldUses, std::list<CEdgeUse*>{kept});
    EXPECT_TRUE(fin.nonManifoldUses.empty());
    EXPECT_FALSE(shell.HasBoundaryEdge(f.Side(0)));

    // The small list operations.
    EXPECT_FALSE(shell.RemoveBoundaryUseOfEdge(f.Side(0)->GetFirstUse()));
    EXPECT_TRUE(shell.RemoveBoundaryUseOfEdge(f.Side(1)->GetFirstUse()));
    EXPECT_EQ(shell.PopBoundaryUse(), nullptr);
    shell.nonManifoldUses = {kept, f.Side(0)->GetFirstUse()};
    EXPECT_EQ(shell.PopBoundaryUse(), f.Side(0)->GetFirstUse());
    EXPECT_EQ(shell.nonManifoldUses.size(), 1u);
  }
}

TEST(SolidShellsTest, PointerVectorsFillTheFreedSlotWithTheLast) {
  int a = 0, b = 0, c = 0, d = 0;
  std::vector<int*> v{&a, &b, &c, &d};
  PointerVectorRemoveAt(v, 1);
  EXPECT_EQ(v, (std::vector<int*>{&a, &d, &c}));
  EXPECT_TRUE(PointerVectorRemove(v, &a));
  EXPECT_EQ(v, (std::vector<int*>{&c, &d}));
  EXPECT_FALSE(PointerVectorRemove(v, &b));
  EXPECT_FALSE(PointerVectorContains(v, &a));
  EXPECT_TRUE(PointerVectorContains(v, &d));
}

TEST(SolidShellsTest, CoincidentFirstFaceDecidesWhateverTheMeasure) {
  Poured p(Pour::kUnion, Move(0.5, 0.25, 0.25));
  CBoolSolid operation;
  ASSERT_EQ(operation.BuildShellGroups(p.result), 1u);
  BoolShellGroup* group = operation.GetShellGroups()[0];
  // The shells of A and B outside the other are kept, those inside erased.
  FaceShell* kept = nullptr;
  FaceShell* erased = nullptr;
  for (FaceShell* shell : group->shells) {
    const int32_t decided = shell->Classify(false);
    if (decided == ShellClass::kKeep && kept == nullptr) kept = shell;
    if (decided == ShellClass::kErase && erased == nullptr) erased = shell;
  }
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(erased, nullptr);
  SetSolidFaceClass(kept->faces[0], ShellClass::kEraseCoincident);
  SetSolidFaceClass(erased->faces[0], ShellClass::kKeepCoincident);
  EXPECT_EQ(kept->Classify(false), ShellClass::kEraseCoincident);
  EXPECT_EQ(erased->Classify(true), ShellClass::kKeepCoincident);

  std::set<CFace*> expected;
  for (FaceShell* shell : group->shells) {
    const int32_t decided = shell->Classify(false);
    if (decided == ShellClass::kKeep || decided == ShellClass::kKeepCoincident)
      expected.insert(shell->faces.begin(), shell->faces.end());
  }
  group->ClassifyAndErase(false, p.result);
  const std::vector<CFace*> left = p.Faces();
  EXPECT_EQ(std::set<CFace*>(left.begin(), left.end()), expected);
  ExpectNoBareEdges(p.result);
}

TEST(SolidShellsTest, PouredCubesClassifyToTheAnalyticVolume) {
  struct Case {
    const char* name;
    Pour pour;
    bool difference;
    CTransform placeB;
    double sizeB;
    size_t groups;
    double volume;  // of what is kept, its sign as the flags leave it
  };
  const Case cases[] = {
      {"union, overlapping by half", Pour::kUnion, false, Move(0.5, 0, 0), 1, 1, -1.5},
      {"intersection, overlapping by half", Pour::kIntersection, false, Move(0.5, 0, 0), 1, 1, 0.5},
      {"difference, overlapping by half", Pour::kDifference, true, Move(0.5, 0, 0), 1, 1, 0.5},
      {"union, offset on three axes", Pour::kUnion, false, Move(0.5, 0.25, 0.25), 1, 1, -1.71875},
      {"intersection, offset on three axes", Pour::kIntersection, false, Move(0.5, 0.25, 0.25), 1, 1, 0.28125},
      {"difference, offset on three axes", Pour::kDifference, true, Move(0.5, 0.25, 0.25), 1, 1, 0.71875},
      // A cube wholly inside another meets nothing: each closed shell goes
      // by its signed volume alone.
      {"union, cube inside", Pour::kUnion, false, Move(0.25, 0.25, 0.25), 0.5, 2, -1.125},
      {"intersection, cube inside", Pour::kIntersection, false, Move(0.25, 0.25, 0.25), 0.5, 2, 0.0},
      {"difference, cube inside", Pour::kDifference, true, Move(0.25, 0.25, 0.25), 0.5, 2, 1.0},
      {"union, disjoint", Pour::kUnion, false, Move(3, 0, 0), 1, 2, -2.0},
      {"intersection, disjoint", Pour::kIntersection, false, Move(3, 0, 0), 1, 2, 0.0},
  };
  for (const Case& c : cases) {
    for (const unsigned seed : {0u, 11u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      Poured p(c.pour, c.placeB, c.sizeB, seed == 0 ? CTransform() : RandomRigid(seed), seed != 0);
      CBoolSolid operation;
      const size_t groups = operation.BuildShellGroups(p.result);
      EXPECT_EQ(groups, c.groups);
      for (BoolShellGroup* group : operation.GetShellGroups())
        EXPECT_TRUE(group->ClassifyAndErase(c.difference, p.result));
      EXPECT_NEAR(p.result->SignedVolume(), c.volume, 1e-9);
      ExpectNoBareEdges(p.result);
    }
  }
}

TEST(SolidShellsTest, FloodFillCrossesJunctionsWhereShellsStop) {
  struct Case {
    const char* name;
    CTransform placeB;
    double sizeB;
    size_t groups;
    bool floodReachesAll;
  };
  const Case cases[] = {
      {"overlapping cubes", Move(0.5, 0.25, 0.25), 1, 1, true},
      {"cube inside a cube", Move(0.25, 0.25, 0.25), 0.5, 2, false},
      {"disjoint cubes", Move(3, 0, 0), 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Poured p(Pour::kAsTheyAre, c.placeB, c.sizeB);
    const std::vector<CFace*> all = p.Faces();
    p.result->ClearFaceMarks();
    std::vector<CFace*> filled;
    FloodFillFaces(filled, all[0]);
    EXPECT_EQ(filled.size(), c.floodReachesAll ? all.size() : 6u);
    EXPECT_EQ(std::set<CFace*>(filled.begin(), filled.end()).size(), filled.size());

    CBoolSolid operation;
    EXPECT_EQ(operation.BuildShellGroups(p.result), c.groups);
    // The shells split the faces between them; across junctions they do
    // not reach, so the overlapping cubes give four shells.
    std::multiset<CFace*> inShells;
    size_t shells = 0;
    for (BoolShellGroup* group : operation.GetShellGroups())
      for (FaceShell* shell : group->shells) {
        ++shells;
        inShells.insert(shell->faces.begin(), shell->faces.end());
        for (CEdgeUse* use : shell->nonManifoldUses) EXPECT_GE(use->GetEdge()->GetUseCount(), 3);
      }
    EXPECT_EQ(inShells, std::multiset<CFace*>(all.begin(), all.end()));
    EXPECT_EQ(shells, c.floodReachesAll ? 4u : 2u);
    for (CFace* face : all) EXPECT_NE(face->GetVisitMark(), 0);
    operation.ClearShellGroups();
    EXPECT_TRUE(operation.GetShellGroups().empty());
  }
}

TEST(SolidShellsTest, TopShellWithinTheToleranceIsTheMoreHorizontal) {
  struct Case {
    const char* name;
    double tiltedAbove;  // the tilted box's top above the level box's
    bool tiltedFirst;
    bool turnedSeed;  // the level box's first face turned over
    bool tiltedChosen;
  };
  const Case cases[] = {
      {"tilted higher within the tolerance", 0.0005, false, false, false},
      {"the same, tilted first", 0.0005, true, false, false},
      {"tilted lower within the tolerance", -0.0005, true, false, false},
      {"tilted higher beyond the tolerance", 0.002, false, false, true},
      {"the same, tilted first", 0.002, true, false, true},
      {"level higher beyond, seed turned over", -0.002, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Definitions m;
    CComponentDefinition* holder = m.Define(u"Boxes");
    const std::vector<CFace*> level = AddBox(holder, 1, 1, 1);
    if (c.turnedSeed) level[0]->Reverse();
    // Turned 30 degrees about y, then lifted so that its highest corner
    // lies tiltedAbove over z = 1.
    const CTransform turn = CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 1, 0), std::numbers::pi / 6);
    double top = -HUGE_VAL;
    for (const CPoint3d& corner : {CPoint3d(0, 0, 1), CPoint3d(1, 0, 1), CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)})
      top = std::max(top, turn.TransformPoint(corner).z);
    const std::vector<CFace*> tilted = AddBox(holder, 1, 1, 1, Move(5, 0, 1 + c.tiltedAbove - top) * turn);
    holder->ClearFaceMarks();
    BoolShellGroup group;
    for (CFace* seed : c.tiltedFirst ? std::vector{tilted[0], level[0]} : std::vector{level[0], tilted[0]}) {
      auto* shell = new FaceShell;
      shell->Build(holder, seed);
      group.shells.push_back(shell);
    }
    group.PickTopShell();
    FaceShell* chosen = group.shells[group.chosen];
    EXPECT_EQ(chosen->faces[0] == tilted[0], c.tiltedChosen);
    CFace* topFace = chosen->GetTopFace();
    ASSERT_NE(topFace, nullptr);
    // The top face itself, not a side at its corner.
    EXPECT_EQ(topFace, c.tiltedChosen ? tilted[1] : level[1]);
    // Turned so that the walk reads the top face's normal as pointing up:
    // the plane normal for a clear flag. That is the sense the signed
    // volume counts negative.
    EXPECT_EQ(GetSolidOrientationFlag(topFace), topFace->GetPlane().c < 0);
    EXPECT_NEAR(chosen->SignedVolume(), -1.0, 1e-9);
  }
}

TEST(SolidShellsTest, OuterWalkKeepsTheSurfaceOfTheUnion) {
  struct Case {
    const char* name;
    CTransform placeB;
    double sizeB;
    double volume;
  };
  const Case cases[] = {
      {"cubes overlapping by half", Move(0.5, 0, 0), 1, 1.5},
      {"offset on three axes", Move(0.5, 0.25, 0.25), 1, 1.71875},
      {"small cube through the top", Move(0.25, 0.25, 0.75), 0.5, 1.0625},
      {"large cube over a corner", Move(-0.5, -0.5, 0.5), 1.25, 2.671875},
  };
  for (const Case& c : cases) {
    for (const unsigned seed : {0u, 5u, 99u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      Poured p(Pour::kAsTheyAre, c.placeB, c.sizeB, seed == 0 ? CTransform() : RandomRigid(seed), seed == 5);
      CBoolSolid operation;
      ASSERT_EQ(operation.BuildShellGroups(p.result), 1u);
      BoolShellGroup* group = operation.GetShellGroups()[0];
      EXPECT_GE(group->shells.size(), 4u);
      group->WalkOuterShell(p.result);
      EXPECT_TRUE(group->shells.empty());
      // One consistently turned surface: the walk's outward sense is the
      // plane normal for a clear flag, which the signed volume counts
      // negative.
      EXPECT_NEAR(p.result->SignedVolume(), -c.volume, 1e-9);
      p.ExpectNoFaceInsideTheOther();
      ExpectNoBareEdges(p.result);
    }
  }
}

}  // namespace
