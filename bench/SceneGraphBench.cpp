// The scene graph of a model of 10^5 faces (a hundred definitions of a
// thousand quads, each placed once): the whole build, and the partial update
// after one face of one definition moves; the first frame's bounds and scene
// of our writer's grid of a million faces with silhouettes drawn; and the
// facing bound of the face cache of a gently rolling grid of a million quads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/triangle_facing.h"
#include "model/file/tests/grid_model.h"
#include "model/scenes/rendering_options.h"
#include "model/operations/tests/OperationsFixtures.h"

namespace {

using mirova::geometry::CPoint3d;

constexpr int kDefinitions = 100;
constexpr int kColumns = 25;
constexpr int kRows = 40;

struct GridModel : testentities::TestModel {
  GridModel() {
    for (int d = 0; d < kDefinitions; ++d) {
      CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Tile", DefinitionKind::kComponent);
      root->GetDefinitionList()->Add(definition);
      // Stored row by row, 26 by 41. Neighbouring quads share corners, but corner (0, 0) belongs
      // to one quad alone, so moving it changes a single face.
      std::vector<CVertex*> corners;
      for (int y = 0; y <= kRows; ++y)
        for (int x = 0; x <= kColumns; ++x) corners.push_back(new CVertex(CPoint3d(x, y, 0)));
      // A row holds kColumns + 1 corners: at(0, 1) is index 26 and at(25, 40) is 1065, the last.
      auto at = [&](int x, int y) { return corners[static_cast<size_t>(y * (kColumns + 1) + x)]; };
      for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
          CFace* face = operationstest::AddFace(definition, {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
          if (d == 0 && x == 0 && y == 0) moved = face;
        }
      auto* instance = new CComponentInstance;
      root->AddEntity(instance);
      definition->AddInstance(instance);
      // A tile is 25 wide and the step is 27, so tile 1 starts at x = 27, two units past the end
      // of tile 0.
      instance->SetTransform(operationstest::Move(d * (kColumns + 2), 0));
      if (d == 0) first = definition;
    }
  }
  CComponentDefinition* first = nullptr;
  CFace* moved = nullptr;
};

// Built on the first call and shared by the two benchmarks that use it, outside their timed loops.
GridModel& Model() {
  static GridModel model;
  return model;
}

void BuildSceneGraph(benchmark::State& state) {
  GridModel& model = Model();
  for (auto _ : state) {
    // A new graph in each pass makes Update start from nothing. Its destruction at the end of the
    // pass is timed too.
    vellomar::graphics::SceneGraph graph;
    graph.SetModel(&model.model);
    graph.GetRegistry().Update();
    benchmark::DoNotOptimize(graph.GetRegistry().GetRootNode());
  }
  state.SetItemsProcessed(state.iterations() * kDefinitions * kColumns * kRows);
}

void UpdateAfterOneFaceMoves(benchmark::State& state) {
  GridModel& model = Model();
  vellomar::graphics::SceneGraph graph;
  graph.SetModel(&model.model);
  // The whole build happens here, untimed, so that the loop measures only what the moved corner
  // causes.
  graph.GetRegistry().Update();
  CVertex* corner = model.moved->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex();
  double z = 0;
  for (auto _ : state) {
    // Goes 0.5, 0, 0.5 and so on, so that every pass really moves the corner. The x and y written
    // below are those of at(0, 0), the first corner given to AddFace.
    z = z == 0 ? 0.5 : 0;
    corner->SetPosition(CPoint3d(0, 0, z));
    graph.OnEntityChanged(corner);
    graph.GetRegistry().Update();
  }
}

// Run pinned to two cores, as the viewer's first picture is measured.
void FirstFrameBoundsAndSceneOfAMillionFaces(benchmark::State& state) {
  // The lambda runs on the first call only; later calls with other iteration counts reuse the
  // grid.
  static testentities::TestModel* grid = [] {
    auto* made = new testentities::TestModel;
    made->model.GetRenderingOptions()->SetDrawSilhouettes(true);
    gridmodel::BuildGridModel(made->model, gridmodel::GridSize::ForFaces(1000000));
    return made;
  }();
  CComponent* root = grid->model.GetRootComponent();
  for (auto _ : state) {
    root->InvalidateBounds();
    benchmark::DoNotOptimize(root->GetBounds());
    // Held by pointer so that it can be destroyed while the clock is stopped; the reset must stay
    // between PauseTiming and ResumeTiming.
    auto graph = std::make_unique<vellomar::graphics::SceneGraph>();
    graph->SetModel(&grid->model);
    graph->GetRegistry().Update();
    state.PauseTiming();
    graph.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void FacingOfAMillionQuads(benchmark::State& state) {
  constexpr int kSide = 1000;
  mirova::gl::VertexCache cache;
  cache.Init(mirova::gl::kVertexCacheNormals, mirova::gl::kTriangles, false);
  cache.Reserve(6u * kSide * kSide);
  auto add = [&cache](int x, int y) {
    // The stored normal points straight up everywhere, though the surface slopes by up to 0.5 *
    // 0.01 = 0.005 along either axis.
    cache.AddNormal(0, 0, 1);
    cache.AddPosition(float(x), float(y), 0.5f * std::sin(0.01f * float(x)) * std::cos(0.01f * float(y)));
  };
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Both triangles run counter-clockwise seen from above. The comma operator keeps the calls
      // in this order, on which the winding depends.
      add(x, y), add(x + 1, y), add(x + 1, y + 1);
      add(x, y), add(x + 1, y + 1), add(x, y + 1);
    }
  for (auto _ : state) {
    const vellomar::graphics::TriangleFacing facing = vellomar::graphics::TriangleFacing::Of(cache);
    benchmark::DoNotOptimize(facing);
  }
  // Counts triangles, not quads: 2,000,000 a pass.
  state.SetItemsProcessed(state.iterations() * 2 * kSide * kSide);
}

}  // namespace

BENCHMARK(BuildSceneGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateAfterOneFaceMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrameBoundsAndSceneOfAMillionFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(FacingOfAMillionQuads)->Unit(benchmark::kMillisecond);
