// Merging loose points through the vertex octrees: random points, and points
// sorted along a line (the point tree's worst shape); the bucket index of the
// geometry operations beside the component's point index.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "common/geometry/point3d.h"
#include "model/operations/octree.h"
#include "model/topology/octree.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPoint3d;

std::vector<CPoint3d> Points(int count, bool sorted) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0, 100);
  std::vector<CPoint3d> points;
  for (int i = 0; i < count; ++i)
    points.push_back(sorted ? CPoint3d(i * 0.01, 0, 0) : CPoint3d(at(random), at(random), at(random)));
  return points;
}

void FindOrCreate(benchmark::State& state, bool sorted) {
  const std::vector<CPoint3d> points = Points(static_cast<int>(state.range(0)), sorted);
  for (auto _ : state) {
    COctree tree;
    // Each point twice: once made, once found.
    for (int pass = 0; pass < 2; ++pass)
      for (const CPoint3d& p : points) benchmark::DoNotOptimize(tree.FindOrCreateVertex(p));
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

// The bucket index takes vertices made beforehand; each point goes in twice.
void BucketInsert(benchmark::State& state, bool sorted) {
  const std::vector<CPoint3d> points = Points(static_cast<int>(state.range(0)), sorted);
  std::vector<std::unique_ptr<CVertex>> vertices;
  for (int pass = 0; pass < 2; ++pass)
    for (const CPoint3d& p : points) vertices.push_back(std::make_unique<CVertex>(p));
  for (auto _ : state) {
    mirova::geometry::Octree<CVertex*, CDrawingElement*> tree;
    for (const auto& vertex : vertices) benchmark::DoNotOptimize(tree.Insert(vertex.get()));
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

void BM_RandomPoints(benchmark::State& state) { FindOrCreate(state, false); }
void BM_SortedPoints(benchmark::State& state) { FindOrCreate(state, true); }

void BM_BucketRandomPoints(benchmark::State& state) { BucketInsert(state, false); }
void BM_BucketSortedPoints(benchmark::State& state) { BucketInsert(state, true); }

}  // namespace

BENCHMARK(BM_RandomPoints)->Arg(1000)->Arg(100000);
BENCHMARK(BM_SortedPoints)->Arg(1000)->Arg(5000);
BENCHMARK(BM_BucketRandomPoints)->Arg(1000)->Arg(100000);
BENCHMARK(BM_BucketSortedPoints)->Arg(1000)->Arg(100000);
