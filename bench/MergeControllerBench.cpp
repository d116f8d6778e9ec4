// Merging a few new edges into a component: the work should follow the
// neighbourhood of the new edges, not the size of the component (only the
// scan for candidates walks everything), and a crowd of crossing edges goes
// through the box index rather than all pairs.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "common/geometry/point3d.h"
#include "model/core/entity_set.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/merge_controller.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPoint3d;

CEdge* AddEdge(CComponent* root, const CPoint3d& a, const CPoint3d& b) {
  auto* edge = new CEdge(new CVertex(a), new CVertex(b));
  root->AddEntity(edge);
  return edge;
}

// A component of `count` short separate edges on a grid, and ten new edges
// crossing a corner of it; merged once per run, the model built afresh.
void BM_SmallInputLargeComponent(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<testentities::TestModel>();
    testentities::TestModel& test = *model;
    for (int i = 0; i < count; ++i) {
      const double x = (i % 1000) * 2.0;
      const double y = (i / 1000) * 2.0;
      AddEdge(test.root, CPoint3d(x, y, 0), CPoint3d(x + 1, y, 0));
    }
    CEntitySet input;
    for (int i = 0; i < 10; ++i) input.Insert(AddEdge(test.root, CPoint3d(0.5 + i * 2, -1, 0), CPoint3d(0.5 + i * 2, 1, 0)));
    state.ResumeTiming();
    {
      CMergeController merger(test.root, &input);
      benchmark::DoNotOptimize(merger.Merge(false, false, true, nullptr));
    }
    // The model goes outside the timing.
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// `count` random new edges in a 10 x 10 square, all crossing each other.
void BM_RandomCrossingInput(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(0, 10);
  std::vector<std::pair<CPoint3d, CPoint3d>> segments;
  for (int i = 0; i < count; ++i)
    segments.emplace_back(CPoint3d(at(random), at(random), 0), CPoint3d(at(random), at(random), 0));
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<testentities::TestModel>();
    testentities::TestModel& test = *model;
    CEntitySet input;
    for (const auto& [a, b] : segments) input.Insert(AddEdge(test.root, a, b));
    state.ResumeTiming();
    {
      CMergeController merger(test.root, &input);
      benchmark::DoNotOptimize(merger.Merge(false, false, true, nullptr));
    }
    // The model goes outside the timing.
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_SmallInputLargeComponent)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomCrossingInput)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
