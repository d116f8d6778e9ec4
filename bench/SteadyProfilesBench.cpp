// The profile answers of a million-face height-field grid's edges, as the
// fancy edge drawer asks them of a group's kept answers, seen from above as
// the viewer benchmark's camera sees the grid, a degree of orbit apart:
//
//  - Ask: the group's first draw, every edge asked afresh;
//  - Renew: its second, where every answer is measured for how far it holds
//    (an orbit's first frame after the first picture, and the first after a
//    drag drawn at lower detail);
//  - Reuse: a later draw, the kept answers holding for most edges.
//
// One thread: the drawer splits the same loop across its parts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/unit_vector3d.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/steady_profiles.h"
#include "model/core/active_model.h"
#include "model/file/tests/grid_model.h"
#include "model/scenes/view_definition.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using vellomar::graphics::MatrixState;
using vellomar::graphics::SteadyProfiles;

struct Grid {
  Grid() : model(true), active(&model) {
    gridmodel::BuildGrid(model.GetRootComponent(), gridmodel::GridSize::ForFaces(1'000'000), nullptr);
    model.GetRootComponent()->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() != EntityType::kEdge) return;
      auto* edge = static_cast<CEdge*>(element);
      edges.push_back(edge);
      bounds = bounds + edge->GetStartVertex()->GetPosition() + edge->GetEndVertex()->GetPosition();
    });
  }
  // Orbited `degrees` about the grid's vertical axis from the south-west.
  std::unique_ptr<MatrixState> View(double degrees) const {
    const CPoint3d centre = bounds.GetCenter();
    const double distance = 2.2 * std::sqrt(bounds.GetDiagonalSquared());
    const double angle = (degrees - 116.6) * M_PI / 180;
    const CPoint3d eye(centre.x + 0.5 * distance * std::cos(angle), centre.y + 0.5 * distance * std::sin(angle),
                       centre.z + 0.4 * distance);
    CViewDefinition definition;
    definition.SetViewportSize(833, 823);
    definition.SetPerspective(true);
    definition.SetCameraLookAt(eye, centre, CUnitVector3d(0, 0, 1));
    definition.SetNearFar(1.0, 3 * distance, true);
    auto matrices = std::make_unique<MatrixState>();
    matrices->InitFromViewDefinition(definition);
    return matrices;
  }
  // One draw's answers; the profiles found.
  size_t Draw(SteadyProfiles& kept, MatrixState& matrices) const {
    kept.BeginDraw(matrices, edges.size(), bounds);
    size_t recomputed = 0;
    size_t profiles = 0;
    for (size_t item = 0; item < edges.size(); ++item)
      profiles += kept.IsProfile(matrices, edges[item], item, recomputed) ? 1 : 0;
    kept.EndDraw(recomputed);
    return profiles;
  }
  CVellomarModel model;
  ActiveModelScope active;
  std::vector<CEdge*> edges;
  CBoundingBox3d bounds;
};

const Grid& TheGrid() {
  static const Grid* grid = new Grid;
  return *grid;
}

void Ask(benchmark::State& state) {
  const Grid& grid = TheGrid();
  const std::unique_ptr<MatrixState> view = grid.View(0.75);
  for (auto _ : state) {
    SteadyProfiles kept;
    benchmark::DoNotOptimize(grid.Draw(kept, *view));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.edges.size()));
}

void Renew(benchmark::State& state) {
  const Grid& grid = TheGrid();
  const std::unique_ptr<MatrixState> first = grid.View(0);
  const std::unique_ptr<MatrixState> second = grid.View(0.75);
  for (auto _ : state) {
    state.PauseTiming();
    SteadyProfiles kept;
    grid.Draw(kept, *first);
    state.ResumeTiming();
    benchmark::DoNotOptimize(grid.Draw(kept, *second));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.edges.size()));
}

void Reuse(benchmark::State& state) {
  const Grid& grid = TheGrid();
  std::vector<std::unique_ptr<MatrixState>> views;
  // The viewer benchmark's quarter turn in 120 frames, there and back.
  for (int frame = 0; frame < 120; ++frame) views.push_back(grid.View(0.75 * frame));
  for (int frame = 118; frame > 0; --frame) views.push_back(grid.View(0.75 * frame));
  SteadyProfiles kept;
  grid.Draw(kept, *views[0]);
  grid.Draw(kept, *views[1]);
  size_t next = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(grid.Draw(kept, *views[next]));
    next = (next + 1) % views.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.edges.size()));
}

}  // namespace

BENCHMARK(Ask)->Unit(benchmark::kMillisecond);
BENCHMARK(Renew)->Unit(benchmark::kMillisecond);
BENCHMARK(Reuse)->Unit(benchmark::kMillisecond);
