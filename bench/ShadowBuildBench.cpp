// Shadow builds of a model of 10^5 faces, for the ground shadows and for the
// face shadows (stencil volumes): the first build, a sun move (the sun passes
// only) and a steady frame (nothing to rebuild).
#include <benchmark/benchmark.h>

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

// 16,667 boxes of 6 faces, on a grid, raised off the ground, with the
// parameters of one kind of shadow.
struct ShadowBenchModel {
  // The flag settles the kind for good: it picks the builder that Build() calls through the member
  // pointer, the display setting and the Fill function, and these three have to agree.
  explicit ShadowBenchModel(bool faceShadows)
      : view(CPoint3d(-50, -80, 60), CPoint3d(60, 60, 0), mirova::geometry::CUnitVector3d(0, 0, 1)),
        build(faceShadows ? &ShadowMaster::BuildShadowVolumes : &ShadowMaster::BuildGroundShadows) {
    // There are 130 boxes to a row, one unit apart, with heights cycling from 1.0 to 2.2. Box 131
    // stands in column 1 of row 1 and, as 131 % 7 is 5, is 2.0 high.
    for (int i = 0; i < 16667; ++i)
      solidtest::AddBox(scene.root, 0.6, 0.6, 1.0 + (i % 7) * 0.2,
                        CTransform::Translation(CVector3d((i % 130) * 1.0, (i / 130) * 1.0, 0.5)));
    // The shadow settings go in before the Fill call below, which is handed the same model.
    scene.model.GetShadowInfo()->SetSunDirectionQuiet(mirova::geometry::CUnitVector3d(0.3, -0.4, 0.85));
    if (faceShadows) scene.model.GetShadowInfo()->SetDisplayOnAllFacesQuiet(true);
    master.SetModel(&scene.model);
    master.Attach();
    vellomar::graphics::InitShadowRenderParams(params);
    if (faceShadows) {
      vellomar::graphics::FillFullShadowParams(params, &scene.model, &view, true, false);
    } else {
      vellomar::graphics::FillGroundShadowParams(params, &scene.model, &view, false);
    }
  }
  // Runs before the members are destroyed, so the master detaches while the scene still exists.
  ~ShadowBenchModel() { master.Detach(); }

  bool Build() { return (master.*build)(params); }

  testentities::TestModel scene;
  CViewDefinition view;
  ShadowMaster master;
  ShadowRenderParams params;
  bool (ShadowMaster::*build)(const ShadowRenderParams&);
};

// Each model is built once and kept for the process.
ShadowBenchModel& ShadowBenchShared(bool faceShadows) {
  static ShadowBenchModel* ground = nullptr;
  static ShadowBenchModel* faces = nullptr;
  // A reference to the chosen slot, so that the assignment below lands in the static pointer. Only
  // the kind asked for gets built.
  ShadowBenchModel*& model = faceShadows ? faces : ground;
  if (model == nullptr) model = new ShadowBenchModel(faceShadows);
  return *model;
}

void ShadowFirstBuild(benchmark::State& state, bool faceShadows) {
  ShadowBenchModel& m = ShadowBenchShared(faceShadows);
  for (auto _ : state) {
    // Timed along with the build; without it, the passes after the first would be steady frames.
    m.master.InvalidateAll();
    benchmark::DoNotOptimize(m.Build());
  }
}

void ShadowSunMove(benchmark::State& state, bool faceShadows) {
  ShadowBenchModel& m = ShadowBenchShared(faceShadows);
  // Brings the shared model up to date, whatever the benchmark before it left, so that the loop
  // doesn't time a first build.
  m.Build();
  // Only the notice of a time change is posted. The sun direction itself stays as the constructor
  // set it, so every pass builds for the same sun.
  ShadowNotificationPayload payload{ShadowChange::kTime, m.scene.model.GetShadowInfo()};
  for (auto _ : state) {
    CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
    benchmark::DoNotOptimize(m.Build());
  }
}

void ShadowSteadyFrame(benchmark::State& state, bool faceShadows) {
  ShadowBenchModel& m = ShadowBenchShared(faceShadows);
  m.Build();
  for (auto _ : state) benchmark::DoNotOptimize(m.Build());
}

// These wrappers bind the flag, since BENCHMARK takes a function of the state alone.
void BM_GroundShadowFirstBuild(benchmark::State& state) { ShadowFirstBuild(state, false); }
void BM_GroundShadowSunMove(benchmark::State& state) { ShadowSunMove(state, false); }
void BM_GroundShadowSteadyFrame(benchmark::State& state) { ShadowSteadyFrame(state, false); }
void BM_FaceShadowFirstBuild(benchmark::State& state) { ShadowFirstBuild(state, true); }
void BM_FaceShadowSunMove(benchmark::State& state) { ShadowSunMove(state, true); }
void BM_FaceShadowSteadyFrame(benchmark::State& state) { ShadowSteadyFrame(state, true); }

BENCHMARK(BM_GroundShadowFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroundShadowSunMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroundShadowSteadyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceShadowFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceShadowSunMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceShadowSteadyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
