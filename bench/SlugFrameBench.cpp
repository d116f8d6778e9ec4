// Frames of a model of 10^5 faces (one definition of a thousand quads placed
// a hundred times in a grid) drawn off screen by the Slug renderer on the
// OpenGL device next to the classic renderer, each frame finished on the GPU:
// steady frames, which replay what was recorded, and frames after a change of
// the model's material colour, which record again. Needs an X display (run by
// hand under Xvfb: DISPLAY=:N build/bench/SlugFrameBench); the benchmark's
// time is Slug's, "Baseline_ms" the classic renderer's.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdlib>
#include <memory>

#include "bench/instance_grid_model.h"
#include "bench/side_by_side.h"
#include "common/gl/glx/glx_offscreen_context.h"
#include "common/gl/glx/glx_utils.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/slug/slug_renderer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/scenes/view_definition.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using vellomar::graphics::ClassicRenderer;
using vellomar::graphics::FrameParams;
using vellomar::graphics::SlugRenderer;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

void Aim(CViewDefinition& view) {
  view.SetViewportSize(kWidth, kHeight);
  view.SetCameraLookAt(CPoint3d(135, -200, 300), CPoint3d(135, 210, 0), CUnitVector3d(0, 0, 1));
  view.SetNearFar(1, 5000, true);
}

struct BothRenderers {
  BothRenderers() {
    model.model.AddRef();
    material = new CMaterial;
    material->SetName(u"Tile");
    material->SetColor(CColor(200, 80, 40, 255));
    model.root->GetMaterialManager()->AddMaterial(material);
    model.root->SetMaterial(material);

    auto classicContext = mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    slugContext = mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    if (classicContext == nullptr || slugContext == nullptr) return;
    classic = std::make_unique<ClassicRenderer>();
    classic->SetViewStages(nullptr, nullptr, nullptr);
    classic->SetGLContext(classicContext.release());
    classic->SetModel(&model.model);
    Aim(classic->GetViewDefinition());

    slugContext->Activate();
    vellomar::graphics::SlugDeviceRequest request;
    request.deviceType = vellomar::graphics::RenderDeviceType::kOpenGL;
    slug = std::make_unique<SlugRenderer>(request);
    slug->CreateDeviceResources();
    if (slug->GetDevice() == nullptr) return;
    slug->InitializeOffscreen(kWidth, kHeight);
    slug->SetModel(&model.model);
    Aim(slug->GetViewDefinition());
    ready = true;
  }
  ~BothRenderers() {
    if (slugContext != nullptr) slugContext->Activate();
    slug.reset();
    classic.reset();
  }
  void ClassicFrame() {
    classic->Render(FrameParams{}, nullptr, &clear, 0);
    glFinish();
  }
  void SlugFrame() {
    slugContext->Activate();
    slug->Render(FrameParams{}, nullptr, &clear, 0);
    slug->GetDevice()->WaitIdle();
  }
  void ChangeColour() {
    dark = !dark;
    material->SetColor(dark ? CColor(90, 40, 20, 255) : CColor(200, 80, 40, 255));
  }

  benchgrid::InstanceGridModel model;
  CMaterial* material = nullptr;
  std::unique_ptr<mirova::gl::OffScreenGLContext> slugContext;
  std::unique_ptr<ClassicRenderer> classic;
  std::unique_ptr<SlugRenderer> slug;
  CColor clear{30, 60, 90, 255};
  bool ready = false;
  bool dark = false;
};

bool Start(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("needs an X display");
    return false;
  }
  if (!mirova::gl::WGLUtils::Initialize()) {
    state.SkipWithError("no OpenGL on the display");
    return false;
  }
  return true;
}

void SlugSteadyFrame(benchmark::State& state) {
  if (!Start(state)) return;
  {
    BothRenderers both;
    if (!both.ready) {
      state.SkipWithError("the renderers could not be made");
    } else {
      // The first frames build the scene graph and record the static stages.
      for (int i = 0; i < 3; ++i) both.ClassicFrame(), both.SlugFrame();
      mirova::bench::SideBySide(state, [&] { both.ClassicFrame(); }, [&] { both.SlugFrame(); });
    }
  }
  mirova::gl::WGLUtils::Terminate();
}

void SlugFrameAfterChange(benchmark::State& state) {
  if (!Start(state)) return;
  {
    BothRenderers both;
    if (!both.ready) {
      state.SkipWithError("the renderers could not be made");
    } else {
      for (int i = 0; i < 3; ++i) both.ClassicFrame(), both.SlugFrame();
      // Each renderer sees one change before its frame.
      mirova::bench::SideBySide(
          state, [&] { both.ChangeColour(), both.ClassicFrame(); }, [&] { both.ChangeColour(), both.SlugFrame(); });
    }
  }
  mirova::gl::WGLUtils::Terminate();
}

}  // namespace

BENCHMARK(SlugSteadyFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SlugFrameAfterChange)->Unit(benchmark::kMillisecond)->UseManualTime();
