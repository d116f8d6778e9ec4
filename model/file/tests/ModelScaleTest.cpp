// The jobs the model-at-scale benchmark times, checked for their results on a
// grid of 10^4 faces: building under undo, undo and redo, saving, loading and
// erasing every face.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/file/tests/grid_model.h"
#include "model/topology/edge_use.h"
#include "testsupport/TestSupport.h"

namespace {

using gridmodel::GridSize;
using gridmodel::GridSummary;

std::vector<CFace*> FacesOf(CComponent* component) {
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  return faces;
}

TEST(ModelScaleTest, AGridBuiltUndoneRedoneSavedAndReloadedKeepsItsGeometry) {
  const GridSize size = GridSize::ForFaces(10'000);
  ASSERT_EQ(size.Faces(), 10'000);
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CUndoManager& undo = *model.GetUndoManager();
  const GridSummary empty = gridmodel::SummarizeGrid(model);

  undo.StartOperation(1, u"Build grid");
  gridmodel::BuildGridModel(model, size);
  undo.CommitOperation();
  const GridSummary built = gridmodel::SummarizeGrid(model);
  // The grid plus the two definitions' own, and the five instances.
  EXPECT_EQ(built.faces, size.Faces());
  EXPECT_EQ(built.facesWithMaterial, size.Faces());
  EXPECT_EQ(built.vertices, int64_t{size.across + 1} * (size.along + 1));
  EXPECT_EQ(built.edges, 3 * int64_t{size.across} * size.along + size.across + size.along);
  EXPECT_EQ(built.instances, 5);
  EXPECT_EQ(built.definitions, 2);
  EXPECT_EQ(built.bounds[0], -7.0);
  EXPECT_EQ(built.bounds[4], size.along);

  undo.Undo();
  EXPECT_EQ(gridmodel::SummarizeGrid(model), empty);
  undo.Redo();
  EXPECT_EQ(gridmodel::SummarizeGrid(model), built);

  mirova::testing::TempDir dir;
  const std::filesystem::path file = dir / "grid.qdx";
  ASSERT_EQ(model.SaveToPath(21000, mirova::utils::mirova_ustring(file.string().c_str()), true), 0);

  CVellomarModel read(true);
  ActiveModelScope readActive(&read);
  ASSERT_EQ(read.LoadFromPath(mirova::utils::mirova_ustring(file.string().c_str()), {}), 0);
  EXPECT_EQ(gridmodel::SummarizeGrid(read), built);

  // Every face erased in one operation; the edges stay, undo brings all back.
  CUndoManager& readUndo = *read.GetUndoManager();
  readUndo.StartOperation(2, u"Erase");
  for (CFace* face : FacesOf(read.GetRootComponent())) ASSERT_TRUE(read.GetRootComponent()->EraseEntity(face));
  readUndo.CommitOperation();
  const GridSummary erased = gridmodel::SummarizeGrid(read);
  EXPECT_EQ(erased.faces, 0);
  EXPECT_EQ(erased.edges, built.edges);
  readUndo.Undo();
  EXPECT_EQ(gridmodel::SummarizeGrid(read), built);
}

// Faces erased and built again on their edges in many operations, with
// undo and redo walked over the whole history and a new branch made in its
// middle: every step gives back exactly the geometry recorded for it, while
// the memory of erased and discarded elements is reused between steps.
TEST(ModelScaleTest, ErasingAndRebuildingUnderUndoRestoresEachStepsGeometry) {
  const GridSize size = GridSize::ForFaces(10'000);
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CUndoManager& undo = *model.GetUndoManager();
  CComponent* root = model.GetRootComponent();
  std::mt19937 random(180);

  std::vector<GridSummary> states = {gridmodel::SummarizeGrid(model)};
  undo.StartOperation(1, u"Build grid");
  gridmodel::BuildGridModel(model, size);
  undo.CommitOperation();
  states.push_back(gridmodel::SummarizeGrid(model));

  // A face to build again: its ring of edges in walking order and its plane.
  struct Ring {
    std::vector<CEdge*> edges;
    mirova::geometry::CPlane3d plane;
  };
  // Erases a random share of the faces in one operation; answers their rings.
  auto eraseSome = [&](int share) {
    std::vector<CFace*> faces = FacesOf(root);
    std::shuffle(faces.begin(), faces.end(), random);
    faces.resize(faces.size() / share);
    std::vector<Ring> rings;
    undo.StartOperation(2, u"Erase");
    for (CFace* face : faces) {
      Ring ring{{}, face->GetPlane()};
      face->GetOuterLoop()->ForEachEdgeUse([&](CEdgeUse* use) {
        ring.edges.push_back(use->GetEdge());
        return true;
      });
      rings.push_back(ring);
      EXPECT_TRUE(root->EraseEntity(face));
    }
    undo.CommitOperation();
    return rings;
  };
  auto rebuild = [&](const std::vector<Ring>& rings) {
    undo.StartOperation(3, u"Rebuild");
    for (const Ring& ring : rings)
      root->AddEntity(new CFace(static_cast<int>(ring.edges.size()), ring.edges.data(), ring.plane));
    undo.CommitOperation();
  };

  for (int step = 0; step < 4; ++step) {
    std::vector<Ring> rings = eraseSome(3 + step);
    states.push_back(gridmodel::SummarizeGrid(model));
    ASSERT_LT(states.back().faces, states[states.size() - 2].faces);
    // Half of them back, in a shuffled order.
    std::shuffle(rings.begin(), rings.end(), random);
    rings.resize(rings.size() / 2);
    rebuild(rings);
    states.push_back(gridmodel::SummarizeGrid(model));
    ASSERT_EQ(states.back().faces, states[states.size() - 2].faces + static_cast<int64_t>(rings.size()));
  }

  const size_t last = states.size() - 1;
  for (size_t at = last; at > 0; --at) {
    undo.Undo();
    ASSERT_EQ(gridmodel::SummarizeGrid(model), states[at - 1]) << "undone to step " << at - 1;
  }
  for (size_t at = 1; at <= last; ++at) {
    undo.Redo();
    ASSERT_EQ(gridmodel::SummarizeGrid(model), states[at]) << "redone to step " << at;
  }

  // Back to the middle and a new branch from there: what the dropped redo
  // steps held is freed while the new steps build.
  const size_t middle = last / 2;
  for (size_t at = last; at > middle; --at) undo.Undo();
  ASSERT_EQ(gridmodel::SummarizeGrid(model), states[middle]);
  const std::vector<Ring> rings = eraseSome(2);
  const GridSummary erased = gridmodel::SummarizeGrid(model);
  rebuild(rings);
  const GridSummary rebuilt = gridmodel::SummarizeGrid(model);
  EXPECT_EQ(rebuilt.faces, states[middle].faces);
  EXPECT_EQ(rebuilt.geometryHash, states[middle].geometryHash);
  undo.Undo();
  ASSERT_EQ(gridmodel::SummarizeGrid(model), erased);
  undo.Undo();
  ASSERT_EQ(gridmodel::SummarizeGrid(model), states[middle]);
  undo.Redo();
  undo.Redo();
  ASSERT_EQ(gridmodel::SummarizeGrid(model), rebuilt);
  for (size_t at = middle; at > 0; --at) undo.Undo();
  undo.Undo();
  undo.Undo();
  EXPECT_EQ(gridmodel::SummarizeGrid(model), states[0]);
}

}  // namespace
