// The jobs the model-at-scale benchmark times, checked for their results on a
// grid of 10^4 faces: building under undo, undo and redo, saving, loading and
// erasing every face.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/file/tests/grid_model.h"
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

}  // namespace
