/*
 * Runs the solid operations of CBoolSolid (union, intersection, difference, outer shell and the
 * detaching of annotations) on groups and loose faces built from cubes, and compares the results
 * with volumes, bounds and face counts worked out by hand. A test builds a BoolSolidTestModel,
 * adds operands to it and runs the operation through Undoable, which writes the model down as text
 * and brackets the operation as one undo step. The result is then measured shell by shell with the
 * helpers. ExpectUndoRestores comes last, because it takes the operation back and compares with
 * the text that Undoable stored. One test hands the result's surface to a numpy script, so that
 * its volume is also measured without the library's own code.
 */
#include "model/operations/bool_solid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/anchor_point.h"
#include "model/operations/face_shell.h"
#include "model/operations/shell_group.h"
#include "model/operations/solid_faces.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using operationstest::Move;
using solidtest::AddBox;
using solidtest::ListedOf;

// A cube: the one side length is used for all three dimensions.
struct BoolSolidTestBox {
  double side;
  CTransform placement;  // within the operand's definition
};

// Groups of boxes in a model that records undo.
struct BoolSolidTestModel : componenttest::Definitions {
  BoolSolidTestModel() : Definitions(true) {}
  // The body of a destructor runs before members and bases are destroyed, so the history is
  // dropped while the model and the recording it belongs to still exist.
  ~BoolSolidTestModel() { model.GetUndoManager()->ClearHistory(); }

  // Each call makes a definition of its own, so operands never share geometry. The box placements
  // act inside the definition, while placement moves the whole instance. No boxes gives an empty
  // group, which some tests use as a container, and a null holder puts the instance in the root.
  CComponentInstance* Operand(const std::vector<BoolSolidTestBox>& boxes, const CTransform& placement = CTransform(),
                              CComponent* holder = nullptr) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Operand", DefinitionKind::kGroup);
    root->GetDefinitionList()->Add(definition);
    for (const BoolSolidTestBox& box : boxes) AddBox(definition, box.side, box.side, box.side, box.placement);
    CComponentInstance* instance = definition->CreateInstance();
    (holder != nullptr ? holder : root)->AddEntity(instance);
    instance->SetTransform(placement);
    return instance;
  }
  // The cube's low corner lies at its own origin, so a pure move names the low corner in the
  // model: Move(5, 1, 2) with side 1 fills (5, 1, 2) to (6, 2, 3).
  CComponentInstance* Cube(const CTransform& placement, double side = 1.0) {
    return Operand({{side, CTransform()}}, placement);
  }

  // What undo has to bring back: the definitions with their contents, and
  // the root's instances with their placements.
  std::string Snapshot() const {
    // The state is flattened to text so that two moments can be compared with one string
    // comparison and a failure prints both. Definitions are written in list order, which therefore
    // has to come back as well. Nine significant digits keep round-off in the last places out of
    // the comparison: 0.1 + 0.2 prints as 0.3.
    std::ostringstream out;
    out << std::setprecision(9);
    CDefinitionList* list = root->GetDefinitionList();
    for (int index = 0; index < list->Count(); ++index) {
      CComponentDefinition* definition = list->GetDefinition(index);
      // The UTF-16 name is narrowed unit by unit, which loses nothing for the plain ASCII names
      // used here.
      out << "def " << std::string(definition->GetName().begin(), definition->GetName().end()) << " faces "
          << ListedOf<CFace>(definition, EntityType::kFace).size() << " edges "
          << ListedOf<CEdge>(definition, EntityType::kEdge).size() << " instances " << definition->GetInstanceCount()
          << "\n";
    }
    // Undo brings removed elements back at the end of the list: the root's
    // order is not compared.
    std::vector<std::string> elements;
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      std::ostringstream line;
      line << std::setprecision(9) << "root " << element->GetType();
      // Only groups get their bounds written. Other elements, such as loose faces or texts, count
      // by type alone, so a test that cares about their state has to check it itself.
      if (element->GetType() == EntityType::kGroup) {
        const CBoundingBox3d box = element->GetBounds();
        line << " " << box.xmin << " " << box.ymin << " " << box.zmin << " " << box.xmax << " " << box.ymax << " "
             << box.zmax;
      }
      elements.push_back(line.str());
    });
    std::sort(elements.begin(), elements.end());
    for (const std::string& line : elements) out << line << "\n";
    return out.str();
  }

  // Runs the operation inside an undo operation, keeps the result's
  // description and checks that undo restores the model.
  template <class Operation>
  CComponentInstance* Undoable(Operation operation) {
    // The snapshot has to be taken before the operation starts, as ExpectUndoRestores compares
    // with it. The step is committed even if the operation returns null, so whatever a failed
    // attempt left behind can be undone and checked too.
    CUndoManager& undo = *model.GetUndoManager();
    before = Snapshot();
    undo.StartOperation(1, u"Solid");
    CComponentInstance* made = operation();
    undo.CommitOperation(0, true);
    return made;
  }
  // Takes back one step, so it belongs after exactly one Undoable call. Operands added before that
  // call lie outside the step and have to be there again afterwards.
  void ExpectUndoRestores() {
    model.GetUndoManager()->Undo();
    EXPECT_EQ(Snapshot(), before);
  }

  // As a member it lasts as long as the test's model, and it is destroyed before the base class
  // that holds the model.
  UndoRecordingEnabler recording;
  // Written by Undoable, read by ExpectUndoRestores.
  std::string before;
};

// The volume each separate shell of the component encloses, ascending.
std::vector<double> BoolSolidTestShellVolumes(CComponent* component) {
  // The signed volume of a shell is only meaningful if its faces are oriented alike, so they are
  // oriented first. The marks are cleared because the loop below uses them to tell which faces
  // already belong to a measured shell; stale marks would make it skip shells.
  component->OrientFaces();
  component->ClearFaceMarks();
  std::vector<double> volumes;
  for (CFace* face : ListedOf<CFace>(component, EntityType::kFace)) {
    // Relies on FloodFillFaces marking what it collects: a cube's six faces then give one volume,
    // not six.
    if (face->GetVisitMark() != 0) continue;
    FaceShell shell;
    FloodFillFaces(shell.faces, face);
    // The sign depends on which way the shell faces, so it is dropped. A box inside another
    // therefore adds its own positive entry: sides 3 and 1 give {1, 27}, not 26.
    volumes.push_back(std::fabs(shell.SignedVolume()));
  }
  // Sorting makes the outcome independent of the order in which faces are listed.
  std::sort(volumes.begin(), volumes.end());
  return volumes;
}

// An empty expected list demands that there are no faces at all, as any face would start a shell.
// The size check returns from this helper before the loop could index past the end of expected,
// but the calling test carries on.
void BoolSolidTestExpectVolumes(CComponent* component, const std::vector<double>& expected) {
  const std::vector<double> volumes = BoolSolidTestShellVolumes(component);
  ASSERT_EQ(volumes.size(), expected.size());
  for (size_t i = 0; i < volumes.size(); ++i) EXPECT_NEAR(volumes[i], expected[i], 1e-9) << i;
}

// Compares with an absolute tolerance, since the coordinates have been through transforms and cuts
// and need not be exact.
void BoolSolidTestExpectBox(const CBoundingBox3d& box, const CPoint3d& low, const CPoint3d& high) {
  EXPECT_NEAR(box.xmin, low.x, 1e-9);
  EXPECT_NEAR(box.ymin, low.y, 1e-9);
  EXPECT_NEAR(box.zmin, low.z, 1e-9);
  EXPECT_NEAR(box.xmax, high.x, 1e-9);
  EXPECT_NEAR(box.ymax, high.y, 1e-9);
  EXPECT_NEAR(box.zmax, high.z, 1e-9);
}

// The box of the result's vertices as placed in its parent.
CBoundingBox3d BoolSolidTestPlacedBounds(CComponentInstance* instance) {
  // The vertices are transformed one by one, because moving the corners of the definition's own
  // box would give too large a box under a rotation. A unit square turned by 0.5 radians has
  // bounds about 1.36 wide, although turned back it measures 1.
  CBoundingBox3d box;
  for (CEdge* edge : ListedOf<CEdge>(instance->GetDefinition(), EntityType::kEdge))
    for (CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()})
      box.Add(instance->GetTransform().TransformPoint(vertex->GetPosition()));
  return box;
}

// Loose faces, edges and texts in the root are not counted, only groups and component instances.
int BoolSolidTestCountRootInstances(CComponent* root) {
  int count = 0;
  root->GetEntityList().ForEach([&](CDrawingElement* element) {
    const int type = element->GetType();
    // The || binds tighter than the conditional, and += comes last, so this adds 1 for either
    // type.
    count += type == EntityType::kComponentInstance || type == EntityType::kGroup ? 1 : 0;
  });
  return count;
}

// Runs a table of cases, each combining its operands in the order given. The order matters: a
// difference cuts the later operands out of the first, and an intersection in place keeps the
// first operand's frame.
TEST(BoolSolidTest, OperationsGiveTheAnalyticVolumesInTheirFrames) {
  struct Operand {
    std::vector<BoolSolidTestBox> boxes;
    CTransform placement;
  };
  // Local and world bounds together pin down the result's frame. Cubes at x = 5 and 5.5 share 5.5
  // to 6. The plain intersection puts its origin at the low corner of that overlap, so its local
  // bounds are 0 to 0.5. The one in place keeps the origin at 5, so its local bounds are 0.5 to 1,
  // while both lie at the same place in the model.
  struct Case {
    const char* name;
    std::vector<Operand> operands;
    int32_t operation;
    std::vector<double> volumes;  // per shell, ascending; none for an empty result
    // Six faces for the union of two aligned cubes require that coplanar pieces are merged:
    // without that, the sides running along both cubes would stay split.
    int faces;                    // -1: not checked
    // The result's definition bounds (empty result: not checked) and where
    // the result lies in the model.
    CPoint3d localLow, localHigh, worldLow, worldHigh;
    // Faces of the second operand kept (-1: not checked), and what else
    // the operation leaves among the definitions.
    int secondOperandFaces = -1;
    // Searched for as one piece in the snapshot after the operation, so several lines have to
    // follow each other in the order of the definition list.
    const char* leftDefinitions = "";
  };
  const Operand unitAt0 = {{{1, CTransform()}}, CTransform()};
  // The volumes follow from the overlaps. The chain of three cubes gives 3 - 0.5 - 0.25 = 2.25, as
  // the first and third only touch at x = 1. The notch box reaches from z = 0.75 to 1.25, so only
  // 0.5 * 0.5 * 0.25 of it is cut away. In the nested cases the surfaces never cross, and the
  // expected results are not those of set arithmetic: the intersection is empty, the union keeps
  // the inner surface as a second shell, and the difference stays at 27 without a cavity.
  const Case cases[] = {
      {"union of cubes overlapping by half",
       {{{{1, CTransform()}}, Move(2, 3, 4)}, {{{1, CTransform()}}, Move(2.5, 3, 4)}},
       BooleanOperation::kUnion,
       {1.5},
       6,
       {0, 0, 0},
       {1.5, 1, 1},
       {2, 3, 4},
       {3.5, 4, 5}},
      {"intersection of cubes overlapping by half",
       {{{{1, CTransform()}}, Move(5, 0, 0)}, {{{1, CTransform()}}, Move(5.5, 0, 0)}},
       BooleanOperation::kIntersect,
       {0.5},
       6,
       {0, 0, 0},
       {0.5, 1, 1},
       {5.5, 0, 0},
       {6, 1, 1}},
      {"intersection in place keeps the first frame",
       {{{{1, CTransform()}}, Move(5, 0, 0)}, {{{1, CTransform()}}, Move(5.5, 0, 0)}},
       BooleanOperation::kIntersectInPlace,
       {0.5},
       6,
       {0.5, 0, 0},
       {1, 1, 1},
       {5.5, 0, 0},
       {6, 1, 1}},
      {"intersection of disjoint cubes", {unitAt0, {{{1, CTransform()}}, Move(3, 0, 0)}}, BooleanOperation::kIntersect,
       {}, 0, {}, {}, {}, {}},
      {"difference leaves a notch",
       {{{{1, CTransform()}}, Move(5, 0, 0)}, {{{0.5, CTransform()}}, Move(5.25, 0.25, 0.75)}},
       BooleanOperation::kDifference,
       {1.0 - 0.5 * 0.5 * 0.25},
       -1,
       {0, 0, 0},
       {1, 1, 1},
       {5, 0, 0},
       {6, 1, 1},
       5},
      {"nested intersection is empty", {{{{3, CTransform()}}, CTransform()}, {{{1, Move(1, 1, 1)}}, CTransform()}},
       BooleanOperation::kIntersect, {}, 0, {}, {}, {}, {}},
      {"nested union keeps both surfaces",
       {{{{3, CTransform()}}, CTransform()}, {{{1, Move(1, 1, 1)}}, CTransform()}},
       BooleanOperation::kUnion,
       {1, 27},
       12,
       {0, 0, 0},
       {3, 3, 3},
       {0, 0, 0},
       {3, 3, 3}},
      {"nested difference drops the inner box",
       {{{{3, CTransform()}}, CTransform()}, {{{1, Move(1, 1, 1)}}, CTransform()}},
       BooleanOperation::kDifference,
       {27},
       6,
       {0, 0, 0},
       {3, 3, 3},
       {0, 0, 0},
       {3, 3, 3}},
      {"union chain of three cubes",
       {unitAt0, {{{1, CTransform()}}, Move(0.5, 0, 0)}, {{{1, CTransform()}}, Move(1, 0.5, 0)}},
       BooleanOperation::kUnion,
       {2.25},
       -1,
       {0, 0, 0},
       {2, 1.5, 1},
       {0, 0, 0},
       {2, 1.5, 1}},
      {"intersection chain of three cubes",
       {unitAt0, {{{1, CTransform()}}, Move(0.5, 0, 0)}, {{{1, CTransform()}}, Move(0.25, 0.5, 0)}},
       BooleanOperation::kIntersect,
       {0.25},
       6,
       {0, 0, 0},
       {0.5, 0.5, 1},
       {0.5, 0.5, 0},
       {1, 1, 1}},
      {"difference chain cuts two notches",
       {unitAt0, {{{0.5, CTransform()}}, Move(-0.25, 0.25, 0.75)}, {{{0.5, CTransform()}}, Move(0.75, 0.25, 0.75)}},
       BooleanOperation::kDifference,
       {1.0 - 2 * 0.25 * 0.5 * 0.25},
       -1,
       {0, 0, 0},
       {1, 1, 1},
       {0, 0, 0},
       {1, 1, 1}},
      {"an operand of two boxes is first united",
       {{{{1, CTransform()}, {1, Move(3, 0, 0)}}, CTransform()}, {{{1, CTransform()}}, Move(0.5, 0, 0)}},
       BooleanOperation::kUnion,
       {1, 1.5},
       12,
       {0, 0, 0},
       {4, 1, 1},
       {0, 0, 0},
       {4, 1, 1},
       -1,
       "def TempInstance#0 faces 6 edges 12 instances 0\n"
       "def TempInstance#1 faces 6 edges 12 instances 0\n"
       "def TempGroup faces 12 edges 24 instances 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model per case keeps definitions, temporary names and undo history from carrying
    // over.
    BoolSolidTestModel m;
    std::vector<CComponentInstance*> operands;
    for (const Operand& operand : c.operands) operands.push_back(m.Operand(operand.boxes, operand.placement));
    CBoolSolid solid;
    CComponentInstance* result =
        m.Undoable([&] { return solid.Combine(&m.model, u"Result", operands, c.operation, nullptr); });
    // Ends the whole test, not just this case, since everything below dereferences the result.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetType(), EntityType::kGroup);
    EXPECT_EQ(result->GetName(), u"Result");
    EXPECT_EQ(result->GetParent(), m.root);
    // The operands are consumed.
    EXPECT_EQ(BoolSolidTestCountRootInstances(m.root), 1);
    CComponentDefinition* definition = result->GetDefinition();
    BoolSolidTestExpectVolumes(definition, c.volumes);
    if (c.faces >= 0) {
      EXPECT_EQ(ListedOf<CFace>(definition, EntityType::kFace).size(), size_t(c.faces));
    }
    // An empty result is still a group in the root and not null; only its definition has nothing
    // in it, so there are no bounds to compare.
    if (!c.volumes.empty()) {
      EXPECT_TRUE(definition->IsSolid());
      BoolSolidTestExpectBox(definition->GetBounds(), c.localLow, c.localHigh);
      BoolSolidTestExpectBox(result->GetBounds(), c.worldLow, c.worldHigh);
    } else {
      EXPECT_EQ(definition->Count(), 0);
    }
    // The operands' private copies are gone.
    const std::string after = m.Snapshot();
    EXPECT_EQ(after.find("Operand#"), std::string::npos) << after;
    EXPECT_NE(after.find(c.leftDefinitions), std::string::npos) << after;
    if (c.secondOperandFaces >= 0) {
      // Faces carry a class that tells which operand they came from. In the notch case the floor
      // and the four walls come from the second box, while its top lies above the first cube and
      // is dropped, which leaves 5.
      int kept = 0;
      for (CFace* face : ListedOf<CFace>(definition, EntityType::kFace))
        kept += GetSolidFaceClass(face) == SolidFaceClass::kSecondOperand ? 1 : 0;
      EXPECT_EQ(kept, c.secondOperandFaces);
    }
    m.ExpectUndoRestores();
  }
}

// With nothing to combine it with, the operand itself is returned instead of the new group. The
// two cases differ only in where the offset (5, 1, 2) ends up: after a difference the definition
// starts at the origin and the instance carries the offset, after a union the geometry itself lies
// at (5, 1, 2). The bounds in the model are the same either way.
TEST(BoolSolidTest, ASingleOperandComesBackMovedAndLeavesAnEmptyGroup) {
  struct Case {
    const char* name;
    int32_t operation;
    CPoint3d localLow;  // the operand's definition bounds afterwards
  };
  const Case cases[] = {
      {"difference: back in its own frame", BooleanOperation::kDifference, {0, 0, 0}},
      {"union: left in the parent's frame", BooleanOperation::kUnion, {5, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoolSolidTestModel m;
    CComponentInstance* cube = m.Cube(Move(5, 1, 2));
    CBoolSolid solid;
    CComponentInstance* result =
        m.Undoable([&] { return solid.Combine(&m.model, u"Result", {cube}, c.operation, nullptr); });
    EXPECT_EQ(result, cube);
    BoolSolidTestExpectBox(cube->GetDefinition()->GetBounds(), c.localLow, c.localLow + CVector3d(1, 1, 1));
    BoolSolidTestExpectBox(cube->GetBounds(), {5, 1, 2}, {6, 2, 3});
    BoolSolidTestExpectVolumes(cube->GetDefinition(), {1});
    // The private copy stays while the operand places it.
    const std::string after = m.Snapshot();
    EXPECT_NE(after.find("def Operand#1 faces 6 edges 12 instances 1\n"), std::string::npos) << after;
    EXPECT_NE(after.find("def Result faces 0 edges 0 instances 1\n"), std::string::npos) << after;
    // The operand and the new group, which stays in the root without content.
    EXPECT_EQ(BoolSolidTestCountRootInstances(m.root), 2);
    m.ExpectUndoRestores();
  }
}

// A refused combination returns null and leaves no trace, not even an empty result group. A locked
// second operand stops a plain intersection but not one in place.
TEST(BoolSolidTest, OperandsThatAreNoSolidsOrRepeatedChangeNothing) {
  struct Case {
    const char* name;
    int32_t operation;
    bool open;        // the first operand lacks a face
    bool lockSecond;  // the second operand is locked
    bool succeeds;
    bool twice = false;  // the first operand given again as the second
  };
  const Case cases[] = {
      {"open surface", BooleanOperation::kUnion, true, false, false},
      {"locked second operand", BooleanOperation::kIntersect, false, true, false},
      {"locked second operand of an intersection in place", BooleanOperation::kIntersectInPlace, false, true, true},
      {"one operand twice", BooleanOperation::kUnion, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoolSolidTestModel m;
    CComponentInstance* first = m.Cube(CTransform());
    // Five faces are left, so the surface no longer encloses a volume.
    if (c.open) first->GetDefinition()->EraseEntity(ListedOf<CFace>(first->GetDefinition(), EntityType::kFace)[2]);
    // Added in every case. When the first operand is given twice, this one is no operand and
    // simply has to stay untouched.
    CComponentInstance* second = m.Cube(Move(0.5, 0, 0));
    if (c.lockSecond) second->SetFlagBit5(true);
    // Taken after the face was removed or the lock set, so it shows the model exactly as the
    // operation finds it.
    const std::string before = m.Snapshot();
    CBoolSolid solid;
    CComponentInstance* result =
        m.Undoable([&] {
          return solid.Combine(&m.model, u"Result", {first, c.twice ? first : second}, c.operation, nullptr);
        });
    EXPECT_EQ(result != nullptr, c.succeeds);
    if (!c.succeeds) {
      // Compared before undoing, so this proves that the operation itself changed nothing, rather
      // than that undo cleaned up after it.
      EXPECT_EQ(m.Snapshot(), before);
    } else {
      // The cubes span 0 to 1 and 0.5 to 1.5 in x, so the shared part is 0.5 thick.
      BoolSolidTestExpectVolumes(result->GetDefinition(), {0.5});
    }
    m.ExpectUndoRestores();
  }
}

// A pair whose operands lie in different components fails after the result
// group was made: the group stays, empty, and the operands stay where they
// were (their private copies with them, as they still place them).
TEST(BoolSolidTest, OperandsInDifferentComponentsFailAndKeepTheResultGroup) {
  BoolSolidTestModel m;
  // An empty group in the root; its definition becomes the parent of the second operand. It has no
  // offset, so the bounds of that operand read the same inside it and in the model.
  CComponentInstance* holder = m.Operand({});
  CComponentInstance* first = m.Cube(CTransform());
  CComponentInstance* second = m.Operand({{1, CTransform()}}, Move(0.5, 0, 0), holder->GetDefinition());
  CBoolSolid solid;
  CComponentInstance* result = m.Undoable(
      [&] { return solid.Combine(&m.model, u"Result", {first, second}, BooleanOperation::kUnion, nullptr); });
  EXPECT_EQ(result, nullptr);
  const std::string after = m.Snapshot();
  // Unlike a refused operand, this failure leaves something behind, so one line is looked up
  // instead of comparing the whole snapshot. The undo at the end then has to remove the group
  // again.
  EXPECT_NE(after.find("def Result faces 0 edges 0 instances 1\n"), std::string::npos) << after;
  BoolSolidTestExpectBox(first->GetBounds(), {0, 0, 0}, {1, 1, 1});
  BoolSolidTestExpectBox(second->GetBounds(), {0.5, 0, 0}, {1.5, 1, 1});
  BoolSolidTestExpectVolumes(first->GetDefinition(), {1});
  BoolSolidTestExpectVolumes(second->GetDefinition(), {1});
  m.ExpectUndoRestores();
}

// An annotation on an operand's face keeps its place as a plain point, even
// where the face itself lives on in the result.
TEST(BoolSolidTest, ATextOnAnOperandBecomesAFixedPoint) {
  BoolSolidTestModel m;
  // The cubes span x from 2 to 3 and from 2.5 to 3.5, so the face at x = 2 is outside the overlap
  // and belongs to the surface of the union.
  CComponentInstance* first = m.Cube(Move(2, 0, 0));
  CComponentInstance* second = m.Cube(Move(2.5, 0, 0));
  // The index depends on the order in which AddBox creates its faces.
  CFace* outer = ListedOf<CFace>(first->GetDefinition(), EntityType::kFace)[4];  // x = 0
  CInstancePath path;
  // The path runs from the outside in, first the instance and then the face in its definition, so
  // the anchor can follow the instance's placement.
  path.Push(first);
  path.Push(outer);
  AnchorPoint anchor;
  // The point is not given in the cube's coordinates: x = 0.25 there would come out at 2.25 in the
  // model, while the anchor is expected at x = 2, on the face.
  anchor.Set(AnchorPoint::kOnFace, CPoint3d(0.25, 0.5, 0), path, CInstancePath());
  auto* text = new CText(u"here", CText::kModelLeader, anchor, CVector3d(1, 1, 1), false);
  m.root->AddEntity(text);
  const CPoint3d at = text->GetAnchorPosition();
  // Without this precondition the later check for a plain point could pass on an anchor that was
  // never attached.
  ASSERT_EQ(text->GetAnchor().GetKind(), AnchorPoint::kOnFace);

  CBoolSolid solid;
  ASSERT_NE(m.Undoable([&] {
    return solid.Combine(&m.model, u"Result", {first, second}, BooleanOperation::kUnion, nullptr);
  }), nullptr);
  EXPECT_EQ(text->GetAnchor().GetKind(), AnchorPoint::kPoint);
  EXPECT_TRUE(text->GetAnchorPosition().IsWithin(at, 1e-9));
  EXPECT_NEAR(at.x, 2.0, 1e-9);
  m.ExpectUndoRestores();
  // The snapshot lists a text only by its type, so the anchor's return to the face needs its own
  // check.
  EXPECT_EQ(text->GetAnchor().GetKind(), AnchorPoint::kOnFace);
}

// Only annotations outside the definition are cut loose.
TEST(BoolSolidTest, DetachingAnnotationsSparesThoseInsideTheDefinition) {
  BoolSolidTestModel m;
  CComponentInstance* cube = m.Cube(Move(3, 0, 0));
  CComponentDefinition* definition = cube->GetDefinition();
  CFace* face = ListedOf<CFace>(definition, EntityType::kFace)[4];
  CInstancePath outside;
  outside.Push(cube);
  outside.Push(face);
  CInstancePath inside;
  // A text inside the definition reaches the face directly, so no instance is part of its path.
  inside.Push(face);
  AnchorPoint outer, inner;
  outer.Set(AnchorPoint::kOnFace, CPoint3d(0.5, 0.5, 0), outside, CInstancePath());
  inner.Set(AnchorPoint::kOnFace, CPoint3d(0.5, 0.5, 0), inside, CInstancePath());
  auto* onInstance = new CText(u"outside", CText::kModelLeader, outer, CVector3d(1, 1, 1), false);
  auto* inDefinition = new CText(u"inside", CText::kModelLeader, inner, CVector3d(1, 1, 1), false);
  m.root->AddEntity(onInstance);
  definition->AddEntity(inDefinition);
  const CPoint3d at = onInstance->GetAnchorPosition();

  CBoolSolid solid;
  // Called on its own here, without Combine and without an undo step, so there is no undo check at
  // the end.
  solid.DetachAnnotations(&m.model, definition);
  EXPECT_EQ(onInstance->GetAnchor().GetKind(), AnchorPoint::kPoint);
  EXPECT_TRUE(onInstance->GetAnchorPosition().IsWithin(at, 1e-9));
  // The face at x = 0 of a cube moved by 3.
  EXPECT_NEAR(at.x, 3.0, 1e-9);
  EXPECT_EQ(inDefinition->GetAnchor().GetKind(), AnchorPoint::kOnFace);
}

// The union of two cubes overlapping by half, both under one rigid motion:
// numpy measures the result's surface, placed in the model, by the
// divergence theorem and matches its corners with the moved box
// [0, 1.5] x [0, 1] x [0, 1].
TEST(BoolSolidTest, UnionUnderRigidMotionsMeasuresTheSameInNumpy) {
  // Input is a line with the 16 matrix values by column, hence the transpose after reshape. Each
  // face follows as a header with its outward direction and loop count, then per loop a corner
  // count and the corners. Every loop is cut into a fan of triangles, each adding p0 · (a × b) /
  // 6. The Newell normal of the outer loop, compared with the outward direction, fixes the sign
  // for the whole face, so a hole wound the other way subtracts. Corners are rounded before
  // duplicates are removed, as neighbouring faces repeat them.
  const char* script = R"(
import sys
import numpy as np
lines = sys.stdin.read().split('\n')
m = np.array([float(x) for x in lines[0].split()]).reshape(4, 4).T
corners = np.array([[x, y, z, 1.0] for x in (0, 1.5) for y in (0, 1) for z in (0, 1)]) @ m.T
volume = 0.0
points = []
i = 1
while i < len(lines) and lines[i]:
    head = lines[i].split()
    outward = np.array([float(x) for x in head[1:4]])
    loops = []
    i += 1
    for _ in range(int(head[4])):
        count = int(lines[i]); i += 1
        loops.append(np.array([[float(x) for x in lines[i + k].split()] for k in range(count)]))
        i += count
    outer = loops[0]
    newell = np.sum(np.cross(outer, np.roll(outer, -1, axis=0)), axis=0)
    turn = 1.0 if newell @ outward > 0 else -1.0
    for loop in loops:
        points.extend(loop)
        p0 = loop[0]
        for a, b in zip(loop[1:-1], loop[2:]):
            volume += turn * np.dot(p0, np.cross(a, b)) / 6.0
points = np.unique(np.round(np.array(points), 9), axis=0)
matched = all(np.min(np.linalg.norm(corners[:, :3] - p, axis=1)) < 1e-9 for p in points)
covered = all(np.min(np.linalg.norm(points - c[:3], axis=1)) < 1e-9 for c in corners)
print('%.12f %d %d %d' % (abs(volume), len(points), matched, covered))
)";
  // Fixed seeds make the motions repeatable, and the trace names the one that failed.
  for (unsigned seed : {11u, 29u, 4242u}) {
    SCOPED_TRACE(seed);
    BoolSolidTestModel m;
    const CTransform motion = solidtest::RandomRigid(seed);
    CComponentInstance* first = m.Cube(motion);
    // The shift is applied first, in the cube's own frame, then the motion. The other order would
    // shift along the model's x axis, and the union would no longer be the moved 1.5 x 1 x 1 box.
    CComponentInstance* second = m.Cube(motion * Move(0.5, 0, 0));
    CBoolSolid solid;
    CComponentInstance* result = m.Undoable(
        [&] { return solid.Combine(&m.model, u"Result", {first, second}, BooleanOperation::kUnion, nullptr); });
    ASSERT_NE(result, nullptr);
    CComponentDefinition* definition = result->GetDefinition();
    BoolSolidTestExpectVolumes(definition, {1.5});

    std::ostringstream input;
    // 17 significant digits carry a double through text unchanged, so the script's 1e-9 tolerances
    // are not spent on the transfer.
    input << std::setprecision(17);
    double columns[16];
    motion.GetColumnMajor(columns);
    for (double value : columns) input << value << ' ';
    input << '\n';
    const CTransform& placement = result->GetTransform();
    for (CFace* face : ListedOf<CFace>(definition, EntityType::kFace)) {
      // Under a rigid placement a normal turns like any other vector. Its length does not matter,
      // since the script only uses the sign of a dot product with it.
      CVector3d outward = placement.TransformVector(CVector3d(face->GetNormal().x, face->GetNormal().y,
                                                              face->GetNormal().z));
      // Without the flag the face's normal points into the solid, so it is reversed.
      if (!GetSolidOrientationFlag(face)) outward = outward * -1.0;
      input << "F " << outward.x << ' ' << outward.y << ' ' << outward.z << ' ' << face->GetLoopCount() << '\n';
      for (int index = 0; index < face->GetLoopCount(); ++index) {
        std::vector<CPoint3d> corners;
        // Taking only the start vertex of each use lists every corner of the loop once, in order;
        // the script closes the loop itself.
        face->GetLoopAt(index)->ForEachEdgeUse([&](CEdgeUse* use) {
          corners.push_back(placement.TransformPoint(use->GetStartVertex()->GetPosition()));
          return true;
        });
        input << corners.size() << '\n';
        for (const CPoint3d& p : corners) input << p.x << ' ' << p.y << ' ' << p.z << '\n';
      }
    }
    // A missing interpreter or numpy fails the test rather than skipping it.
    const auto output = mirova::testing::RunPython(script, input.str());
    ASSERT_TRUE(output) << "python3 with numpy did not run";
    std::istringstream answer(*output);
    double volume = 0;
    int points = 0, matched = 0, covered = 0;
    ASSERT_TRUE(answer >> volume >> points >> matched >> covered) << *output;
    EXPECT_NEAR(volume, 1.5, 1e-9);
    // A merged box has just 8 distinct corners. A vertex left over at a seam, such as x = 0.5 or x
    // = 1, would raise this count and also clear matched, while covered catches a corner that is
    // missing.
    EXPECT_EQ(points, 8);
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(covered, 1);
    m.ExpectUndoRestores();
  }
}

TEST(BoolSolidTest, OuterShellOfInstancesStartsAtTheOrigin) {
  BoolSolidTestModel m;
  CComponentInstance* first = m.Cube(Move(1, 2, 3));
  CComponentInstance* second = m.Cube(Move(1.5, 2.5, 3.5));
  CBoolSolid solid;
  CComponentInstance* result =
      m.Undoable([&] { return solid.OuterShell(&m.model, u"Shell", {first, second}, nullptr); });
  ASSERT_NE(result, nullptr);
  CComponentDefinition* definition = result->GetDefinition();
  // The cubes share a corner block of side 0.5, so the shell encloses 1 + 1 - 0.125 = 1.875.
  BoolSolidTestExpectVolumes(definition, {1.875});
  EXPECT_TRUE(definition->IsSolid());
  BoolSolidTestExpectBox(definition->GetBounds(), {0, 0, 0}, {1.5, 1.5, 1.5});
  BoolSolidTestExpectBox(result->GetBounds(), {1, 2, 3}, {2.5, 3.5, 4.5});
  EXPECT_EQ(BoolSolidTestCountRootInstances(m.root), 1);
  m.ExpectUndoRestores();
}

TEST(BoolSolidTest, OuterShellOfLooseEntitiesKeepsTheOuterSurface) {
  struct Case {
    const char* name;
    bool secondAsGroup;  // the second box comes as a group instance
  };
  const Case cases[] = {{"two loose boxes", false}, {"a loose box and a group", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoolSolidTestModel m;
    CEntitySet set;
    // Only the faces are put in the set, yet the root count below also requires their edges to
    // have moved into the group.
    for (CFace* face : AddBox(m.root, 1, 1, 1)) set.Insert(face);
    if (c.secondAsGroup) {
      // The cube is added to the root as a group first, so the set mixes loose faces with an
      // instance.
      set.Insert(m.Cube(Move(0.5, 0.5, 0.5)));
    } else {
      for (CFace* face : AddBox(m.root, 1, 1, 1, Move(0.5, 0.5, 0.5))) set.Insert(face);
    }
    CBoolSolid solid;
    CComponentInstance* result =
        m.Undoable([&] { return solid.OuterShellOfEntities(&m.model, u"Shell", set, nullptr); });
    ASSERT_NE(result, nullptr);
    CComponentDefinition* definition = result->GetDefinition();
    BoolSolidTestExpectVolumes(definition, {1.875});
    EXPECT_TRUE(definition->IsSolid());
    // Each box keeps its three faces outside the other whole and an L of
    // each of the three others.
    EXPECT_EQ(ListedOf<CFace>(definition, EntityType::kFace).size(), 12u);
    BoolSolidTestExpectBox(result->GetBounds(), {0, 0, 0}, {1.5, 1.5, 1.5});
    // Everything moved into the group.
    EXPECT_EQ(m.root->Count(), 1);
    m.ExpectUndoRestores();
  }

  // An empty set is no error: the call returns null and must leave the model alone. It runs
  // without Undoable, so a leftover group would show up directly in the comparison.
  BoolSolidTestModel m;
  CEntitySet none;
  CBoolSolid solid;
  const std::string before = m.Snapshot();
  EXPECT_EQ(solid.OuterShellOfEntities(&m.model, u"Shell", none, nullptr), nullptr);
  EXPECT_EQ(m.Snapshot(), before);
}

// While a group is open for editing, loose faces in it are worked on in the
// frame of its edit transform, which the result takes as its placement: the
// surface stays where it was.
TEST(BoolSolidTest, OuterShellOfLooseEntitiesFollowsTheEditTransform) {
  BoolSolidTestModel m;
  CComponentInstance* holder = m.Operand({}, Move(10, 0, 0));
  CComponentDefinition* opened = holder->GetDefinition();
  CEntitySet set;
  for (const CTransform& at : {CTransform(), Move(0.5, 0.5, 0.5)})
    for (CFace* face : AddBox(opened, 1, 1, 1, at)) set.Insert(face);
  // Opens the holder for editing, so the result is expected inside its definition and not in the
  // root. The path is popped at the end, after the undo.
  m.model.PushEditPath(holder);
  // Turns by 0.5 radians about z first, then lifts by 2. Seen from this frame, model heights 0 to
  // 1.5 become -2 to -0.5, as the turn leaves z alone.
  const CTransform edit = CTransform::Translation(CVector3d(0, 0, 2)) *
                          CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 0.5);
  opened->SetEditTransform(edit);

  CBoolSolid solid;
  CComponentInstance* result =
      m.Undoable([&] { return solid.OuterShellOfEntities(&m.model, u"Shell", set, nullptr); });
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetParent(), opened);
  EXPECT_TRUE(result->GetTransform().IsEqual(edit));
  BoolSolidTestExpectVolumes(result->GetDefinition(), {1.875});
  // The geometry lies rotated in the definition, so its vertices are placed one by one before the
  // box is taken.
  BoolSolidTestExpectBox(BoolSolidTestPlacedBounds(result), {0, 0, 0}, {1.5, 1.5, 1.5});
  // The geometry itself lies in the edit frame.
  EXPECT_NEAR(result->GetDefinition()->GetBounds().zmin, -2.0, 1e-9);
  // Only z is compared in the edit frame, since the rotation changes the extents in x and y.
  EXPECT_NEAR(result->GetDefinition()->GetBounds().zmax, -0.5, 1e-9);
  m.ExpectUndoRestores();
  m.model.PopEditPath();
}

}  // namespace
