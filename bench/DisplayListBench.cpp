// The display-list build of a model of 10^5 faces (one definition of a
// thousand quads placed a hundred times in a grid): one frame's walk into the
// packet sink and the queues cleared again, as the stages leave them. The
// counter "newBlocks" is the packet blocks taken from the system after the
// first frame; the pool should make it 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/classic/build_display_lists_traversal.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/view_definition.h"
#include "testsupport/NullDrawingHelper.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

constexpr int kInstanceColumns = 10;
constexpr int kInstanceRows = 10;
constexpr int kColumns = 25;
constexpr int kRows = 40;

struct InstanceGridModel : testentities::TestModel {
  InstanceGridModel() {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Tile", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    std::vector<CVertex*> corners;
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
        instance->SetTransform(operationstest::Move(column * (kColumns + 2), row * (kRows + 2)));
      }
  }
};

void DisplayListFrame(benchmark::State& state) {
  InstanceGridModel model;
  vellomar::graphics::SceneGraph graph;
  graph.SetModel(&model.model);
  graph.GetRegistry().Update();
  CViewDefinition view;
  view.SetViewportSize(1280, 1024);
  view.SetCameraLookAt(CPoint3d(135, -200, 300), CPoint3d(135, 210, 0), CUnitVector3d(0, 0, 1));
  view.SetNearFar(1, 5000, true);
  mirova::testing::NullDrawingHelper helper;
  vellomar::graphics::RenderPacketSink sink;
  vellomar::graphics::BuildDisplayListsTraversal traversal;
  auto frame = [&] {
    graph.BeginFrame(&helper, &view);
    traversal.Start(&graph, &sink);
    graph.Traverse(traversal);
    graph.GetInstancePath().PopFadeMode();
    const size_t packets = sink.GetQueue(vellomar::graphics::PacketQueue::kOpaqueFaces).GetCount();
    sink.ClearAll();
    return packets;
  };
  frame();
  const size_t firstFrameBlocks = sink.GetPool().GetAllocatedBlockCount();
  size_t packets = 0;
  for (auto _ : state) packets = frame();
  state.counters["packets"] = static_cast<double>(packets);
  state.counters["newBlocks"] = static_cast<double>(sink.GetPool().GetAllocatedBlockCount() - firstFrameBlocks);
  state.SetItemsProcessed(state.iterations() * kInstanceColumns * kInstanceRows * kColumns * kRows);
}

}  // namespace

BENCHMARK(DisplayListFrame)->Unit(benchmark::kMillisecond);
