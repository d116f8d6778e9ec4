/*
 * Runs the validity check of a face in report and repair mode and compares the result, the log
 * text and the state left behind. Checked::Run lists the faces and their edges in the definition,
 * gives the faces ids, clears the shared log, runs the check and keeps its text. Where a repair
 * may remove the face, the name for the expected text is taken before the run. Further tests ask
 * AllVerticesOnPlane directly and undo a repair.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/topology/tests/EditFixtures.h"

namespace {

using edittest::CPlane3d;
using edittest::CPoint3d;
using edittest::Listed;
using mirova::utils::mirova_ustring;

std::string Text(const mirova_ustring& text) { return text.ToUtf8(); }
std::string Name(const CEntity* entity) { return Text(entity->GetDisplayName()); }

// A loop whose own check breaks down.
class ThrowingLoop : public CLoop {
 public:
  // The exception is expected to end inside the face's check, as a fatal result and a log line,
  // and not to reach the caller.
  int CheckValidity(int, ValidityContext*) override { throw std::runtime_error("broken"); }
};

// Faces listed in a definition with their edges, every entity with an id,
// so that the checks below the face have nothing to say.
struct Checked : Listed {
  // What a repair made is erased with the rest.
  ~Checked() override {
    definition.GetEntityList().ForEach([&](CDrawingElement* element) {
      // Entities a repair added are in the definition but not in these lists. The find keeps one
      // that is already listed from going in twice.
      if (element->GetType() == EntityType::kFace && std::find(faces.begin(), faces.end(), element) == faces.end())
        faces.push_back(static_cast<CFace*>(element));
      if (element->GetType() == EntityType::kEdge && std::find(edges.begin(), edges.end(), element) == edges.end())
        edges.push_back(static_cast<CEdge*>(element));
    });
  }
  CFace* Square(double size = 10) {
    return Face({Vertex(0, 0), Vertex(size, 0), Vertex(size, size), Vertex(0, size)});
  }
  // The corners run clockwise seen from +z, against the direction of Square. Hole(face, 3, 7) cuts
  // a 4 by 4 square out of the middle of the 10 by 10 face.
  CLoop* Hole(CFace* face, double from, double to) {
    return AddLoop(face, {Vertex(from, from), Vertex(from, to), Vertex(to, to), Vertex(to, from)}, false);
  }
  // The check in the mode, with a numbering map or without; the log it
  // wrote is kept in `log`.
  int Run(CFace* face, int mode, bool numbering = true) {
    for (CFace* each : faces) {
      if (each == nullptr) continue;
      // The kind is tested before the walk because one test puts a vertex into the loop list, and
      // ForEachEdge must not be called on that.
      for (int index = 0; index < each->GetLoopCount(); ++index)
        if (CLoop* loop = each->GetLoopAt(index); loop != nullptr && loop->IsKindOf(&CLoop::classCLoop))
          loop->ForEachEdge([&](CEdge* edge) { return Adopt(edge), true; });
      // The tests for a parent and for id 0 let Run be called again on the same face without
      // listing it twice or changing its id.
      if (each->CEntity::GetParent() == nullptr) definition.AddEntity(each);
      if (each->GetPersistentId() == 0) each->SetPersistentId(++lastId);
    }
    // The log is shared by all checks, so it is emptied before the run and again after its text is
    // copied.
    ValidityLog::Clear();
    ValidityContext context;
    const int result = face->CheckValidity(mode, numbering ? &context : nullptr);
    log = Text(ValidityLog::GetText());
    ValidityLog::Clear();
    return result;
  }
  int Count(int type) {
    int count = 0;
    definition.GetEntityList().ForEach([&](CDrawingElement* element) { count += element->GetType() == type; });
    return count;
  }
  std::string log;
};

// The line end comes with the suffix: in report mode a mendable defect is logged without a
// newline, in repair mode with " - fixed" and one.
std::string Fixed(int mode) { return mode == ValidityMode::kRepair ? " - fixed\n" : ""; }

// Results and logs are indexed by mode, 0 for report and 1 for repair. A defect that can be mended
// expects 1 and then 0, and its repair log ends with the suffix. A bad outer loop expects 2 and
// the same text in both modes, because it is not repaired.
TEST(FaceCheckTest, LoopsHolesAndThePlaneModeByMode) {
  struct Case {
    const char* name;
    // Builds the face, answers it and the log expected of each mode.
    std::function<CFace*(Checked&, std::string (&expected)[2])> build;
    int result[2];
    // What repair mode left, given the face (which may be gone).
    std::function<void(Checked&, CFace*)> repaired;
  };
  const Case cases[] = {
      {"loop 0 is a hole",
       [](Checked& t, std::string(&expected)[2]) {
         CFace* face = t.Square();
         face->GetOuterLoop()->SetOuter(false);
         expected[0] = expected[1] = "The outer loop for " + Name(face) + " is not valid\n";
         return face;
       },
       {2, 2},
       nullptr},
      {"two identical holes",
       [](Checked& t, std::string(&expected)[2]) {
         CFace* face = t.Square();
         t.Hole(face, 3, 7);
         CLoop* second = t.AddLoop(face, {t.Vertex(3, 3), t.Vertex(3, 7), t.Vertex(7, 7), t.Vertex(7, 3)}, false);
         for (int mode : {0, 1})
           expected[mode] = Name(second) + " coincident with inner loop of " + Name(face) + Fixed(mode);
         return face;
       },
       {1, 0},
       [](Checked&, CFace* face) { EXPECT_EQ(face->GetLoopCount(), 2); }},
      {"an outer loop without area",
       [](Checked& t, std::string(&expected)[2]) {
         CFace* face = t.FaceOn({t.Vertex(0, 0), t.Vertex(5, 0), t.Vertex(10, 0)}, CPlane3d(0, 0, 1, 0));
         const std::string loop = Name(face->GetOuterLoop());
         // Two lines are expected, the loop's zero area and then the face's verdict on loop 0. The
         // same flat shape as a hole, in the next case, is mendable, since the face can do without
         // a hole.
         expected[0] = expected[1] =
             loop + " for " + Name(face) + " has zero area\nLoop 0 of " + Name(face) + " is an invalid outer loop\n";
         return face;
       },
       {2, 2},
       nullptr},
      {"a hole without area",
       [](Checked& t, std::string(&expected)[2]) {
         CFace* face = t.Square();
         CLoop* flat = t.AddLoop(face, {t.Vertex(3, 3), t.Vertex(5, 3), t.Vertex(7, 3)}, false);
         for (int mode : {0, 1})
           expected[mode] = Name(flat) + " for " + Name(face) + " has zero area\nLoop 1 of " + Name(face) +
                            " is an invalid inner loop" + Fixed(mode);
         return face;
       },
       {1, 0},
       [](Checked&, CFace* face) { EXPECT_EQ(face->GetLoopCount(), 1); }},
      {"a hole inside another hole",
       [](Checked& t, std::string(&expected)[2]) {
         CFace* face = t.Square();
         t.Hole(face, 2, 8);
         CLoop* inner = t.Hole(face, 4, 6);
         for (int mode : {0, 1}) expected[mode] = Name(inner) + " inside hole of " + Name(face) + Fixed(mode);
         return face;
       },
       {1, 0},
       [](Checked&, CFace* face) { EXPECT_EQ(face->GetLoopCount(), 2); }},
      {"a hole naming another face",
       [](Checked& t, std::string(&expected)[2]) {
         CFace* face = t.Square();
         CLoop* hole = t.Hole(face, 3, 7);
         CFace* other = t.Face({t.Vertex(20, 0), t.Vertex(21, 0), t.Vertex(21, 1)});
         // Only the loop's link back to its face is changed; the loop stays in the list of the
         // first face, and the repair turns the link round again.
         hole->SetFace(other);
         for (int mode : {0, 1}) expected[mode] = Name(hole) + " does not reference " + Name(face) + Fixed(mode);
         return face;
       },
       {1, 0},
       [](Checked&, CFace* face) {
         EXPECT_EQ(face->GetLoopCount(), 2);
         EXPECT_EQ(face->GetLoopAt(1)->GetFace(), face);
       }},
      {"a plane off the vertices that a fit mends",
       [](Checked& t, std::string(&expected)[2]) {
         // The plane is z = 0.01 while the corners lie at z = 0, so each is off by 0.01. One plane
         // holds all four, so the repair keeps the face and brings d to 0.
         CFace* face = t.FaceOn({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1), t.Vertex(0, 1)}, CPlane3d(0, 0, 1, -0.01));
         for (int mode : {0, 1}) expected[mode] = "The plane equation for " + Name(face) + " is not valid" + Fixed(mode);
         return face;
       },
       {1, 0},
       [](Checked& t, CFace* face) {
         EXPECT_TRUE(t.definition.Contains(face));
         EXPECT_NEAR(face->GetPlane().d, 0, 1e-12);
         EXPECT_TRUE(face->AllVerticesOnPlane(nullptr));
       }},
      {"a lifted corner that no plane fits",
       [](Checked& t, std::string(&expected)[2]) {
         // With one corner at 0.01 and three at 0, no single plane holds all four. The repair
         // leaves two triangles instead, each planar by itself, and the original face may not be
         // used afterwards.
         CFace* face = t.FaceOn({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1, 0.01), t.Vertex(0, 1)}, CPlane3d(0, 0, 1, 0));
         for (int mode : {0, 1}) expected[mode] = "The plane equation for " + Name(face) + " is not valid" + Fixed(mode);
         return face;
       },
       {1, 0},
       [](Checked& t, CFace*) {
         EXPECT_EQ(t.Count(EntityType::kFace), 2);
         t.definition.GetEntityList().ForEach([&](CDrawingElement* element) {
           if (element->GetType() == EntityType::kFace) {
             EXPECT_TRUE(static_cast<CFace*>(element)->AllVerticesOnPlane(nullptr));
           }
         });
       }},
  };
  for (const Case& c : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (mode == 0 ? ", report" : ", repair"));
      // Each mode gets a new fixture and a newly built face, because a repair changes what it is
      // run on.
      Checked t;
      std::string expected[2];
      CFace* face = c.build(t, expected);
      EXPECT_EQ(t.Run(face, mode), c.result[mode]);
      EXPECT_EQ(t.log, expected[mode]);
      if (mode == ValidityMode::kRepair && c.repaired) c.repaired(t, face);
    }
  }
}

// The plane test walks every loop: a corner of a hole alone off the plane
// is found, whichever corner of the ring it is.
TEST(FaceCheckTest, ACornerOfAHoleOffThePlaneIsFound) {
  for (int lifted = 0; lifted < 4; ++lifted) {
    SCOPED_TRACE(lifted);
    Checked t;
    CFace* face = t.Square();
    const double corners[4][2] = {{3, 3}, {3, 7}, {7, 7}, {7, 3}};
    std::vector<CVertex*> ring;
    // Only the corner whose index equals lifted goes to 0.01; the outer loop stays at 0, so a test
    // of the outer loop alone would find nothing.
    for (int index = 0; index < 4; ++index)
      ring.push_back(t.Vertex(corners[index][0], corners[index][1], index == lifted ? 0.01 : 0));
    t.AddLoop(face, {ring[0], ring[1], ring[2], ring[3]}, false);
    EXPECT_EQ(t.Run(face, ValidityMode::kReport), ValidityResult::kFixable);
    EXPECT_EQ(t.log, "The plane equation for " + Name(face) + " is not valid");
  }
}

// The hole names another face, which counts as mendable when loops are examined. The first run
// must miss it and the second must find it, which shows that the defect was there all along.
TEST(FaceCheckTest, WithoutANumberingMapTheLoopsAreNotExamined) {
  Checked t;
  CFace* face = t.Square();
  CLoop* hole = t.Hole(face, 3, 7);
  hole->SetFace(t.Face({t.Vertex(20, 0), t.Vertex(21, 0), t.Vertex(21, 1)}));
  EXPECT_EQ(t.Run(face, ValidityMode::kReport, false), ValidityResult::kValid);
  EXPECT_EQ(t.log, "");
  // With the map the same loop is examined.
  EXPECT_EQ(t.Run(face, ValidityMode::kReport, true), ValidityResult::kFixable);
}

TEST(FaceCheckTest, ABrokenLoopListOrCheckIsFatal) {
  {
    // Something else than a loop in the list.
    Checked t;
    CFace* face = t.Square();
    CVertex* stranger = t.Vertex(50, 50);
    // The array is changed directly, past the face's own AddLoop, to get something into it that is
    // not a loop.
    auto& loops = const_cast<ShortPtrArray&>(face->GetLoops());
    loops.Add(stranger);
    EXPECT_EQ(t.Run(face, ValidityMode::kRepair), ValidityResult::kFatal);
    EXPECT_EQ(t.log, "Loop 1 for " + Name(face) + " is not a CLoop\n");
    // Taken out before the fixture is destroyed, so that the teardown finds only loops in the
    // face.
    loops.Remove(stranger);
  }
  {
    // A hole whose own check throws.
    Checked t;
    CFace* face = t.Square();
    auto* loop = new ThrowingLoop;
    loop->SetOuter(false);
    face->AddLoop(loop);
    EXPECT_EQ(t.Run(face, ValidityMode::kReport), ValidityResult::kFatal);
    EXPECT_EQ(t.log, "Unknown Error while validating " + Name(face) + "\n");
    face->RemoveLoop(loop, true);
  }
}

// A back material from another model's manager: reported, or dropped with
// the use the face held.
TEST(FaceCheckTest, AForeignBackMaterialIsDropped) {
  for (int mode : {0, 1}) {
    testentities::TestModel model;
    CVellomarModel other(false);
    topologytest::Square t;
    model.root->AddEntity(t.face);
    auto* material = new CMaterial;
    other.GetRootComponent()->GetMaterialManager()->Add(material);
    // Counted after the manager has the material, so that the checks below compare only the face's
    // own use: one more while it holds the material, the same number again once the repair has
    // dropped it.
    const int uses = material->GetUseCount();
    t.face->SetBackMaterial(material);
    ValidityLog::Clear();
    EXPECT_EQ(t.face->CheckValidity(mode, nullptr), mode == 0 ? ValidityResult::kFixable : ValidityResult::kValid);
    EXPECT_EQ(Text(ValidityLog::GetText()), "The back material for " + Name(t.face) + " is not valid" + Fixed(mode));
    ValidityLog::Clear();
    EXPECT_EQ(t.face->GetBackMaterial(), mode == 0 ? material : nullptr);
    EXPECT_EQ(material->GetUseCount(), mode == 0 ? uses + 1 : uses);
    // In report mode the face still holds the material, and must let go of it while the other
    // model exists.
    t.face->SetBackMaterial(nullptr);
    model.root->RemoveEntity(t.face);
  }
}

// A quadrilateral with a lifted corner opposite one that nearly lies on the
// line of its neighbours: of its two triangles the sliver is dropped, the
// other one is planar.
TEST(FaceCheckTest, SliversOfTheTriangulatedRepairAreDropped) {
  Checked t;
  // The corners (0, 0), (1, -0.0005), (2, 0) make a triangle of area 0.0005, below the 0.001 that
  // a kept piece must reach. The other triangle, over (0, 0), (2, 0), (1, 1), has an area of about
  // 1. Losing the sliver therefore stays within the 0.001 allowed when the areas are compared.
  CFace* face = t.FaceOn({t.Vertex(0, 0), t.Vertex(1, -0.0005), t.Vertex(2, 0), t.Vertex(1, 1, 0.01)},
                         CPlane3d(0, 0, 1, 0));
  // Area and name are taken now, because the repair replaces the face.
  const double area = face->ComputeArea();
  const std::string name = Name(face);
  EXPECT_EQ(t.Run(face, ValidityMode::kRepair), ValidityResult::kValid);
  double kept = 0;
  int pieces = 0;
  t.definition.GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() != EntityType::kFace) return;
    auto* piece = static_cast<CFace*>(element);
    ++pieces;
    kept += piece->ComputeArea();
    EXPECT_GE(std::abs(piece->ComputeArea()), 0.001);
    EXPECT_TRUE(piece->AllVerticesOnPlane(nullptr));
  });
  EXPECT_EQ(pieces, 1);
  EXPECT_NEAR(kept, area, 0.001);
  EXPECT_EQ(t.log, "The plane equation for " + name + " is not valid - fixed\n");
}

TEST(FaceCheckTest, ALoneTriangleNeedsItsOwnNormal) {
  topologytest::Topology t;
  CFace* triangle = t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(0, 1)});
  EXPECT_TRUE(triangle->AllVerticesOnPlane(nullptr));
  // A plane within the tolerance of every corner, but tilted.
  const CPlane3d tilted(0.0005, 0, 1, 0);
  EXPECT_FALSE(triangle->AllVerticesOnPlane(&tilted));
  CFace* square = t.Face({t.Vertex(0, 0, 5), t.Vertex(1, 0, 5), t.Vertex(1, 1, 5), t.Vertex(0, 1, 5)});
  // The same tilt, moved up to z = 5, again misses corners by 0.0005 at most. With four corners
  // that is accepted.
  const CPlane3d slightly(0.0005, 0, 1, -5);
  EXPECT_TRUE(square->AllVerticesOnPlane(&slightly));
}

}  // namespace

namespace {

// The repair of a face whose corner left the plane, inside the check's undo
// operation, is undone as one step.
TEST(FaceCheckTest, ARepairIsUndoneWithTheCheckOperation) {
  operationstest::Wall wall(true);
  CVertex* corner = wall.face->GetOuterLoop()->GetFirstEdgeUse()->GetEndVertex();
  const CPoint3d at = corner->GetPosition();
  // The corner is moved before the operation starts, so the step undone below holds the repair and
  // not the move.
  corner->SetPosition(CPoint3d(at.x, at.y, 0.01));
  CUndoManager& undo = *wall.model.GetUndoManager();
  const int listed = wall.root->Count();
  undo.StartOperation(1, u"Check Validity");
  ValidityContext context;
  EXPECT_EQ(wall.face->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  undo.CommitOperation();
  ValidityLog::Clear();
  EXPECT_FALSE(wall.root->Contains(wall.face));
  // Two triangles and the diagonal between them come in and the old face goes out: 3 - 1 = 2 more
  // entities.
  EXPECT_EQ(wall.root->Count(), listed + 2);
  undo.Undo();
  EXPECT_TRUE(wall.root->Contains(wall.face));
  EXPECT_EQ(wall.root->Count(), listed);
  // The old face has its four edges back, and the corner has only its two outline edges, with no
  // diagonal left on it.
  EXPECT_EQ(wall.face->GetEdgeCount(), 4);
  EXPECT_EQ(corner->GetEdgeCount(), 2);
  undo.ClearHistory();
}

}  // namespace
