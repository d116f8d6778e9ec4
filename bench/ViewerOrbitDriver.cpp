// The viewer program turning its model for the viewer benchmark: the whole
// program runs as vellomar-viewer does, and from its first full-detail
// picture a drag of the middle button orbits the view through the view's own
// message handlers, one frame drawn and presented after each move, 120
// frames in all. Prints the first-picture line, then
//
//   orbit_fps 41.3 frames 120 reduced_frames 118 full_detail_fps 2.1
//
// and closes; full_detail_fps counts only the frames drawn at full detail
// (-1 when there were none). The Slug renderer on the OpenGL device takes the
// classic renderer's place with "slug"; --full-detail turns the view's level
// of detail off for the orbit, so that every frame is drawn at full detail:
//
//   build/viewer/ViewerOrbitDriver [--full-detail] classic|slug model.qdx
//
// Built beside the program, whose data it reads from its own folder.
//
// The orbit line also gives the process's processor time a frame, over all
// its threads (the driver's raster threads among them), in milliseconds:
//
//   cpu_ms_per_frame 212.4
//
// With VELLOMAR_ORBIT_PICTURES naming a path prefix, frames 0, 60 and 119
// are read back from the window and written as PREFIX-NNN.ppm, so that the
// pictures of two builds can be compared byte for byte; with
// VELLOMAR_ORBIT_PICTURES_FIRST=N, frames 0 to N-1 as well.
//
// VELLOMAR_ORBIT_STYLE sets the model's style before the orbit: "xray",
// "hiddenline", "shaded" (without textures), "wireframe" or "noedges".
//
// A third line gives the mean time a frame of the classic renderer's model
// stages on the drawing thread, in milliseconds (the driver's raster threads
// may still be drawing when a stage ends; the present waits for them):
//
//   orbit_stage_ms display_lists 118.0 opaque 96.1 edges 301.5 model 540.2
//
// With VELLOMAR_ORBIT_PERF_CONTROL naming the control pipe of a
// `perf record --control=fifo:PIPE -D -1` run, the profile covers the orbit
// alone: the driver writes "enable" to the pipe before the first move and
// "disable" after the last frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "common/utils/feature_switches.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/huge_page_heap.h"
#include "graphics/classic/renderer.h"
#include "graphics/slug/slug_renderer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"
#include "ui/framework/window_types.h"
#include "ui/framework/wnd.h"
#include "viewer/program/run_viewer.h"
#include "viewer/view/design_view.h"
#include "viewer/view/first_picture.h"
#include "viewer/view/qdx_timer_callback.h"

namespace {

namespace orbitdriver {

namespace mfc = mirova::mfc;

constexpr int kFrames = 120;

// Tells a waiting profiler to start or stop sampling; nothing without one.
void TellProfiler(const char* command) {
  const char* pipe = std::getenv("VELLOMAR_ORBIT_PERF_CONTROL");
  if (pipe == nullptr || *pipe == '\0') return;
  std::ofstream control(pipe);
  control << command << '\n';
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's resident size and its peak so far ("VmRSS", "VmHWM"), in MB.
void ResidentMegabytes(double& resident, double& peak) {
  resident = peak = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) resident = std::atof(line.c_str() + 6) / 1e3;  // kilobytes
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1e3;
  }
}

// The window's picture, as shown, into PREFIX-NNN.ppm; nothing without the
// variable.
void WritePicture(CDesignView& view, int frame) {
  const char* prefix = std::getenv("VELLOMAR_ORBIT_PICTURES");
  mirova::gl::IDrawingHelper* helper = view.GetDrawingHelper();
  if (prefix == nullptr || *prefix == '\0' || helper == nullptr) return;
  int width = 0, height = 0;
  view.GetViewportSize(width, height);
  if (width <= 0 || height <= 0) return;
  constexpr uint32_t kBack = 0x0405, kRgba = 0x1908, kUnsignedByte = 0x1401;
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  helper->ReadPixels(kBack, 0, 0, width, height, kRgba, kUnsignedByte, rgba.data());
  char name[4096];
  std::snprintf(name, sizeof name, "%s-%03d.ppm", prefix, frame);
  std::ofstream out(name, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  // Top row first, as the format has it.
  for (int row = height - 1; row >= 0; --row)
    for (int column = 0; column < width; ++column)
      out.write(reinterpret_cast<const char*>(&rgba[(static_cast<size_t>(row) * width + column) * 4]), 3);
}

// Frames 0, 60 and 119, and also the first few when VELLOMAR_ORBIT_PICTURES_FIRST
// names how many: the frames where the level of detail steps down.
bool IsPictureFrame(int frame) {
  const char* first = std::getenv("VELLOMAR_ORBIT_PICTURES_FIRST");
  return frame == 0 || frame == kFrames / 2 || frame == kFrames - 1 || (first != nullptr && frame < std::atoi(first));
}

// The style VELLOMAR_ORBIT_STYLE names, on the view's model; false for a
// name it does not know.
bool SetStyle(CDesignView& view) {
  const char* style = std::getenv("VELLOMAR_ORBIT_STYLE");
  CVellomarModel* model = view.GetModel();
  CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  if (style == nullptr || *style == '\0') return true;
  if (options == nullptr) return false;
  const std::string name = style;
  if (name == "xray") {
    options->SetModelTransparency(true);
    options->SetDrawBackEdges(false);
  } else if (name == "hiddenline") {
    options->SetRenderMode(1);
  } else if (name == "shaded") {
    options->SetRenderMode(2);
    options->SetTexture(false);
  } else if (name == "wireframe") {
    options->SetRenderMode(0);
  } else if (name == "noedges") {
    options->SetEdgeDisplayMode(0);
  } else {
    return false;
  }
  return true;
}

// Outside the first picture's paint: the orbit draws frames of its own.
class OrbitRun : public CQdxTimerCallback {
 public:
  void Arm(CDesignView& view, bool fullDetail) {
    view_ = &view;
    if (!SetStyle(view)) std::fprintf(stderr, "unknown VELLOMAR_ORBIT_STYLE: the model's own style is kept\n");
    if (fullDetail) view.SetLevelOfDetailEnabled(false);
    Start(mfc::USER_TIMER_MINIMUM, false);
  }
  void OnTimer() override {
    auto* window = dynamic_cast<mfc::CWnd*>(view_);
    if (window == nullptr) {
      std::fprintf(stderr, "the view is not a window\n");
      Close();
      return;
    }
    int width = 0, height = 0;
    view_->GetViewportSize(width, height);
    // Pressed at the view's centre, where the model's centre is: the orbit
    // turns about it, at the same distance, a quarter turn across the run.
    int x = width / 2;
    const int y = height / 2;
    const int step = std::max(1, height / kFrames);
    window->SendMessage(mfc::WM_MBUTTONDOWN, mfc::MK_MBUTTON, mfc::MAKELPARAM(x, y));
    int reduced = 0;
    // The model stages' running times summed over the orbit.
    constexpr int kStages[] = {vellomar::graphics::StageEntry::kBuildDisplayLists,
                               vellomar::graphics::StageEntry::kRenderOpaque, vellomar::graphics::StageEntry::kEdges,
                               vellomar::graphics::StageEntry::kRenderModel};
    double stageSeconds[std::size(kStages)] = {};
    int fullDetailFrames = 0;
    double fullDetailSeconds = 0;
    // Each frame's detail flags, the time the view measured for it, the
    // whole frame's time with the present and the memory the process holds
    // after it, to the error stream.
    using Clock = std::chrono::steady_clock;
    TellProfiler("enable");
    const auto start = Clock::now();
    const double processorStart = ProcessorSeconds();
    for (int frame = 0; frame < kFrames; ++frame) {
      const auto frameStart = Clock::now();
      x += step;
      window->SendMessage(mfc::WM_MOUSEMOVE, mfc::MK_MBUTTON, mfc::MAKELPARAM(x, y));
      // What the window's paint does.
      view_->MakeCurrent();
      view_->Draw(true);
      const double frameSeconds = std::chrono::duration<double>(Clock::now() - frameStart).count();
      double frameStageSeconds[std::size(kStages)] = {};
      if (vellomar::graphics::IRenderer* renderer = view_->GetRenderer()) {
        vellomar::graphics::FrameStatistics statistics;
        renderer->GetFrameStatistics(statistics);
        for (size_t i = 0; i < std::size(kStages); ++i) {
          frameStageSeconds[i] = statistics.stageSeconds[kStages[i]];
          stageSeconds[i] += frameStageSeconds[i];
        }
      }
      if (IsPictureFrame(frame)) WritePicture(*view_, frame);
      if (view_->IsFullDetail()) {
        ++fullDetailFrames;
        fullDetailSeconds += frameSeconds;
      } else {
        ++reduced;
      }
      double resident = 0, peak = 0;
      ResidentMegabytes(resident, peak);
      std::fprintf(stderr,
                   "orbit_frame %d flags %d drawn_ms %.1f whole_ms %.1f resident_MB %.0f peak_MB %.0f stage_ms %.0f %.0f "
                   "%.0f %.0f\n",
                   frame, view_->GetDetailFlags(), view_->GetLastFrameTime() * 1e3, frameSeconds * 1e3, resident, peak,
                   frameStageSeconds[0] * 1e3, frameStageSeconds[1] * 1e3, frameStageSeconds[2] * 1e3,
                   frameStageSeconds[3] * 1e3);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double processorSeconds = ProcessorSeconds() - processorStart;
    TellProfiler("disable");
    window->SendMessage(mfc::WM_MBUTTONUP, 0, mfc::MAKELPARAM(x, y));
    std::printf("orbit_fps %.2f frames %d reduced_frames %d full_detail_fps %.2f cpu_ms_per_frame %.1f\n",
                kFrames / seconds, kFrames, reduced, fullDetailFrames > 0 ? fullDetailFrames / fullDetailSeconds : -1.0,
                processorSeconds * 1e3 / kFrames);
    std::printf("orbit_stage_ms display_lists %.1f opaque %.1f edges %.1f model %.1f\n",
                stageSeconds[0] * 1e3 / kFrames, stageSeconds[1] * 1e3 / kFrames, stageSeconds[2] * 1e3 / kFrames,
                stageSeconds[3] * 1e3 / kFrames);
    std::fflush(stdout);
    Close();
  }

 private:
  static void Close() {
    if (mfc::CWnd* main = mfc::AfxGetMainWnd()) main->PostMessage(mfc::WM_CLOSE, 0, 0);
  }
  CDesignView* view_ = nullptr;
};

}  // namespace orbitdriver

}  // namespace

int main(int argc, char** argv) {
  using namespace orbitdriver;
  // As the program's own main does.
  mirova::utils::RestartWithHugePageHeap(argv);
  const bool fullDetail = argc == 4 && std::strcmp(argv[1], "--full-detail") == 0;
  const int first = fullDetail ? 2 : 1;
  const bool slug = argc == first + 2 && std::strcmp(argv[first], "slug") == 0;
  if (argc != first + 2 || (!slug && std::strcmp(argv[first], "classic") != 0)) {
    std::fprintf(stderr, "usage: %s [--full-detail] classic|slug model.qdx\n", argv[0]);
    return 2;
  }
  if (slug) {
    vellomar::graphics::InstallSlugRenderer();
    const std::set<std::string> switches = {"UseSlugRenderer", "SlugUseOpenGL"};
    FeatureSwitches::Enable(switches, switches);
  }
  setenv(firstpicture::kEnvironmentName, "1", 1);
  OrbitRun orbit;
  firstpicture::SetAfterFirstPicture([&](CDesignView& view) { orbit.Arm(view, fullDetail); });
  char* arguments[] = {argv[0], argv[first + 1]};
  return mirova::viewer::RunViewer(2, arguments);
}
