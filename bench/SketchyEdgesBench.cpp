// Sketchy-edge frames of a model of 10^5 faces (the instance grid): the NPR
// walk that turns every edge into strokes, sampled against an item buffer of
// the viewport's size that shows nothing (the most samples per edge) or
// without a buffer (one stroke per edge), at the fast and the slow spacing.
// No GL: the strokes go to a helper that draws nothing.
#include <benchmark/benchmark.h>

#include "bench/instance_grid_model.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/serialization/xml/xml_variant.h"
#include "graphics/classic/item_buffer.h"
#include "graphics/classic/npr_strokes.h"
#include "graphics/scene_graph/scene_graph.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "testsupport/NullDrawingHelper.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

class SketchyBenchHelper : public mirova::testing::NullDrawingHelper {
 public:
  void GetViewport(int* x, int* y, int* width, int* height) const override {
    *x = 0, *y = 0, *width = 1280, *height = 1024;
  }
  double GetLineWidth() const override { return 1.0; }
};

void SketchyEdgesFrame(benchmark::State& state) {
  const bool withBuffer = state.range(0) != 0;
  const bool fast = state.range(1) != 0;
  benchgrid::InstanceGridModel model;
  // The manager takes the style and draws with its working copy.
  model.model.GetStyleManager()->SetActiveStyle(new CQdxStyle(u"Sketchy"), false);
  model.model.GetStyleManager()->GetActiveStyle()->GetStyle().SetProperty(mirova::Style::kNPREdge,
                                                                           mirova::XmlVariant(new mirova::NPREdge));
  model.model.GetRenderingOptions()->SetEdgeType(1);
  vellomar::graphics::SceneGraph graph;
  graph.SetModel(&model.model);
  graph.GetRegistry().Update();
  CViewDefinition view;
  view.SetViewportSize(1280, 1024);
  view.SetCameraLookAt(CPoint3d(135, -200, 300), CPoint3d(135, 210, 0), CUnitVector3d(0, 0, 1));
  view.SetNearFar(1, 5000, true);
  SketchyBenchHelper helper;
  vellomar::graphics::ItemBuffer buffer;
  buffer.Resize(vellomar::graphics::ComputeItemBufferSize(1280, 1024));
  vellomar::graphics::FrameParams params;
  params.edgeStyleFlag = fast;
  vellomar::graphics::NPREdgesTraversal traversal;
  traversal.GetEdgeDrawer().SetItemBuffer(withBuffer ? &buffer : nullptr);
  for (auto _ : state) {
    graph.BeginFrame(&helper, &view, params);
    traversal.Start(&graph, nullptr);
    traversal.GetEdgeDrawer().ResetCounter();
    graph.Traverse(traversal);
    graph.GetInstancePath().PopFadeMode();
  }
  state.counters["polylines"] =
      static_cast<double>(traversal.GetEdgeDrawer().GetPolylineCounter() - vellomar::graphics::kFirstItemBufferId);
}

}  // namespace

BENCHMARK(SketchyEdgesFrame)
    ->ArgNames({"buffer", "fast"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);
