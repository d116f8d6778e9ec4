// The display-list build of a model of 10^5 faces (one definition of a
// thousand quads placed a hundred times in a grid): one frame's walk into the
// packet sink and the queues cleared again, as the stages leave them. The
// counter "newBlocks" is the packet blocks taken from the system after the
// first frame; the pool should make it 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/instance_grid_model.h"
#include "graphics/classic/build_display_lists_traversal.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "model/scenes/view_definition.h"
#include "testsupport/NullDrawingHelper.h"

namespace {

using benchgrid::InstanceGridModel;
using benchgrid::kColumns;
using benchgrid::kInstanceColumns;
using benchgrid::kInstanceRows;
using benchgrid::kRows;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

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
