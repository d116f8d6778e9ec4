// A model of 10^5 faces for the frame benchmarks: one definition of a
// thousand quads placed a hundred times in a grid.
#pragma once

#include <vector>

#include "model/operations/tests/OperationsFixtures.h"

namespace benchgrid {

using mirova::geometry::CPoint3d;

constexpr int kInstanceColumns = 10;
constexpr int kInstanceRows = 10;
constexpr int kColumns = 25;
constexpr int kRows = 40;

struct InstanceGridModel : testentities::TestModel {
  InstanceGridModel() {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Tile", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    std::vector<CVertex*> corners;
    // Corners are stored row by row, 26 to a row, so at(3, 2) reads index 2 * 26 + 3 = 55.
    // Neighbouring quads get the same CVertex pointers along their common edge, not copies at
    // equal positions.
    for (int y = 0; y <= kRows; ++y)
      for (int x = 0; x <= kColumns; ++x) corners.push_back(new CVertex(CPoint3d(x, y, 0)));
    auto at = [&](int x, int y) { return corners[static_cast<size_t>(y * (kColumns + 1) + x)]; };
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x)
        operationstest::AddFace(definition, {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
    for (int row = 0; row < kInstanceRows; ++row)
      for (int column = 0; column < kInstanceColumns; ++column) {
        auto* instance = new CComponentInstance;
        root->AddEntity(instance);
        definition->AddInstance(instance);
        // A tile spans 25 by 40 units, so steps of 27 and 42 leave a gap of two between
        // neighbours; row 1, column 2 passes 54 and 42 to Move.
        instance->SetTransform(operationstest::Move(column * (kColumns + 2), row * (kRows + 2)));
      }
  }
};

}  // namespace benchgrid
