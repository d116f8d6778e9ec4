// Face-shadow (stencil volume) builds of a model of 10^5 faces: the first build, a sun
// move (the sun passes only) and a steady frame (nothing to rebuild).
#include <benchmark/benchmark.h>

#include <memory>

#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using vellomar::graphics::ShadowMaster;
using vellomar::graphics::ShadowRenderParams;

// 16,667 boxes of 6 faces, on a grid, raised off the ground.
struct FaceShadowBenchModel {
  FaceShadowBenchModel() : view(CPoint3d(-50, -80, 60), CPoint3d(60, 60, 0), mirova::geometry::CUnitVector3d(0, 0, 1)) {
    // The index fills the grid row by row, 130 boxes to a row: i = 131 lands at x = 1, y = 1. The
    // last row, y = 128, gets the remaining 27. Heights cycle through seven values from 1.0 to
    // 2.2, so neighbours differ.
    for (int i = 0; i < 16667; ++i)
      solidtest::AddBox(scene.root, 0.6, 0.6, 1.0 + (i % 7) * 0.2,
                        CTransform::Translation(CVector3d((i % 130) * 1.0, (i / 130) * 1.0, 0.5)));
    scene.model.GetShadowInfo()->SetSunDirectionQuiet(mirova::geometry::CUnitVector3d(0.3, -0.4, 0.85));
    scene.model.GetShadowInfo()->SetDisplayOnAllFacesQuiet(true);
    master.SetModel(&scene.model);
    master.Attach();
    vellomar::graphics::InitShadowRenderParams(params);
    // Filled once, after the boxes and the sun are set; the benchmarks pass these same params to
    // each build and never refresh them.
    vellomar::graphics::FillFullShadowParams(params, &scene.model, &view, true, false);
  }
  ~FaceShadowBenchModel() { master.Detach(); }

  // Declared before the master so that it is destroyed after it: the master is given a pointer to
  // this scene's model.
  testentities::TestModel scene;
  CViewDefinition view;
  ShadowMaster master;
  ShadowRenderParams params;
};

// Built on first use and never deleted, so no destructor runs at exit. The three benchmarks share
// it, and each must bring the master to its own starting state.
FaceShadowBenchModel& FaceShadowBenchShared() {
  static FaceShadowBenchModel* model = new FaceShadowBenchModel;
  return *model;
}

void BM_FaceShadowFirstBuild(benchmark::State& state) {
  FaceShadowBenchModel& m = FaceShadowBenchShared();
  for (auto _ : state) {
    // Inside the timed loop on purpose: without it, iterations after the first would find the
    // volumes already built.
    m.master.InvalidateAll();
    benchmark::DoNotOptimize(m.master.BuildShadowVolumes(m.params));
  }
}
BENCHMARK(BM_FaceShadowFirstBuild)->Unit(benchmark::kMillisecond);

void BM_FaceShadowSunMove(benchmark::State& state) {
  FaceShadowBenchModel& m = FaceShadowBenchShared();
  // Untimed build, so that the loop starts from finished volumes even when this benchmark runs
  // alone.
  m.master.BuildShadowVolumes(m.params);
  ShadowNotificationPayload payload{ShadowChange::kTime, m.scene.model.GetShadowInfo()};
  for (auto _ : state) {
    // The sun direction itself stays as it was; the posted change alone sets off the work being
    // timed.
    CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
    benchmark::DoNotOptimize(m.master.BuildShadowVolumes(m.params));
  }
}
BENCHMARK(BM_FaceShadowSunMove)->Unit(benchmark::kMillisecond);

void BM_FaceShadowSteadyFrame(benchmark::State& state) {
  FaceShadowBenchModel& m = FaceShadowBenchShared();
  m.master.BuildShadowVolumes(m.params);
  for (auto _ : state) benchmark::DoNotOptimize(m.master.BuildShadowVolumes(m.params));
}
BENCHMARK(BM_FaceShadowSteadyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
