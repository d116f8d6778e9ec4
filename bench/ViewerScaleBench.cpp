// The viewer's whole job at 10^4, 10^5 and 10^6 faces next to f3d, an
// open-source viewer, on the same grid mesh: the grid written as a model
// file by our writer (its camera showing the whole model) and the same
// triangles as binary PLY, each program run as a process of its own on an X
// server of our own (Xvfb, Mesa's llvmpipe, LP_NUM_THREADS=2 for both unless
// the environment says otherwise), in alternating runs:
//
//  - time to first picture: vellomar-viewer from its start until its first
//    full-detail frame has been presented (it prints a line then and
//    closes), against f3d rendering the PLY into a picture of the view's
//    size and ending;
//  - orbit: 120 frames of a middle-button orbit, frames per second with the
//    classic renderer and with the Slug renderer on the OpenGL device
//    (ViewerOrbitDriver, the program with a scripted drag), and with the
//    classic renderer and level of detail off, every frame drawn at full
//    detail, against f3d
//    orbiting the same grid from the same camera in a window of the same
//    size, with its cell edges (-e) and without: f3d plays an interaction
//    log of a left-button drag in which every mouse move renders one frame,
//    and a run with N moves less a run with none, next to each other, gives
//    N frames;
//  - memory: the viewer's peak resident size at its first picture against
//    f3d's peak, and what the model adds to the viewer's peak (over a run
//    with a two-face grid) against the model's own size as
//    bench/ModelPeakMemory reports it.
//
// --orbit-only measures the orbits alone (one untimed first picture a size
// still tells the view's size); --classic-only leaves the Slug orbit out,
// which at 10^6 faces takes minutes a run; --programs takes vellomar-viewer and
// ViewerOrbitDriver (and ModelPeakMemory, when the folder has it, so that the
// model's size is the other build's too) from another build's folder, so that
// two builds can be compared on one machine at one time.
//
// Medians with the smallest and largest run; "Ratio_<name>" lines are the
// viewer's median over f3d's. A table of the goals follows.
//
//   build/bench/ViewerScaleBench [--faces=10000,100000] [--runs=5] [--orbit-runs=N] [--display=N] [--keep]
//                                [--orbit-only] [--classic-only] [--programs=DIR] [--f3d-moves=N]
//   build/bench/ViewerScaleBench --check   (one run of each at 10^3 faces, checked; 77: f3d or Xvfb missing)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/grid_ply.h"
#include "common/utils/image/image_rep.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/file/tests/grid_model.h"
#include "model/scenes/camera.h"

extern char** environ;

namespace {

namespace viewerbench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- child processes --------------------------------------------------------

struct Outcome {
  bool exited = false;
  int status = -1;
  double seconds = 0;           // from the start to the end
  double lineSeconds = -1;      // from the start to the first line holding `marker`
  double peakMegabytes = 0;     // the child's own peak resident size
  std::vector<std::string> lines;
};

// The environment of this process with the names given replaced.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (changes.count(name) == 0) out.push_back(text);
  }
  for (const auto& [name, value] : changes) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Runs the program to its end, its standard output read line by line and its
// standard error into `errorLog`; killed after `limitSeconds`.
Outcome Run(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment,
            const std::string& marker, const fs::path& errorLog, double limitSeconds = 900) {
  Outcome outcome;
  int out[2];
  if (pipe(out) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<std::string> environmentTexts = EnvironmentWith(environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environmentTexts);
  // A child started through vfork takes this process's peak resident size
  // as the start of its own rusage peak; this process built the grid
  // models, so its peak is brought down to what it holds now.
  if (std::ofstream clear("/proc/self/clear_refs"); clear) clear << "5";
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
    return outcome;
  }
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::string pending;
  char buffer[4096];
  for (;;) {
    pollfd wanted{out[0], POLLIN, 0};
    const double left = limitSeconds - since();
    if (left <= 0) {
      std::fprintf(stderr, "%s took longer than %.0f s: stopped\n", argv[0], limitSeconds);
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&wanted, 1, static_cast<int>(std::min(left, 1.0) * 1000) + 1) <= 0) continue;
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (outcome.lineSeconds < 0 && !marker.empty() && line.rfind(marker, 0) == 0) outcome.lineSeconds = since();
      outcome.lines.push_back(line);
    }
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  outcome.seconds = since();
  outcome.exited = WIFEXITED(status);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1e3;
  return outcome;
}

// The value after `name` in the first line that holds it, as "name value".
std::optional<double> Field(const Outcome& outcome, const std::string& name) {
  for (const std::string& line : outcome.lines) {
    std::istringstream words(line);
    for (std::string word; words >> word;)
      if (word == name) {
        std::string value;
        if (words >> value) return std::atof(value.c_str());
      }
  }
  return std::nullopt;
}

std::optional<std::string> Word(const Outcome& outcome, const std::string& name) {
  for (const std::string& line : outcome.lines) {
    std::istringstream words(line);
    for (std::string word; words >> word;)
      if (word == name) {
        std::string value;
        if (words >> value) return value;
      }
  }
  return std::nullopt;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// --- the X server -------------------------------------------------------------

class XServer {
 public:
  // The first free display from `first`, 1280 x 1024 x 24 as the test script's.
  bool Start(int first) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) return false;
    for (int number = first; number < first + 40; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (fs::exists(socket) || fs::exists(lock)) continue;
      std::vector<std::string> arguments = {xvfb, ":" + std::to_string(number), "-screen", "0", "1280x1024x24",
                                            "-nolisten", "tcp"};
      std::vector<char*> argv = Pointers(arguments);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0) return false;
      for (int wait = 0; wait < 100 && !fs::exists(socket); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!fs::exists(socket)) {
        Stop();
        continue;
      }
      display_ = ":" + std::to_string(number);
      return true;
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  ~XServer() { Stop(); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// --- the files ------------------------------------------------------------------

// Where the camera stands: the model file's and f3d's.
struct GridCamera {
  double eye[3] = {0, 0, 1};
  double target[3] = {0, 0, 0};
  double fov = 35.0;  // vertical, degrees
  std::string Text(const double* point) const {
    char text[96];
    std::snprintf(text, sizeof text, "%.6g,%.6g,%.6g", point[0], point[1], point[2]);
    return text;
  }
};

// The grid of the model benchmarks with a camera that shows all of it in a
// view of that width over height, from the south-west and above.
std::optional<GridCamera> WriteGridModel(const gridmodel::GridSize& size, double aspect, const fs::path& path) {
  using mirova::geometry::CPoint3d;
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  model.GetUndoManager()->StartOperation(1, u"Build grid");
  gridmodel::BuildGridModel(model, size);
  model.GetUndoManager()->CommitOperation();
  model.GetUndoManager()->ClearHistory();
  const mirova::geometry::CBoundingBox3d box = model.GetRootComponent()->GetBounds();
  const CPoint3d centre((box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2, (box.zmin + box.zmax) / 2);
  const double radius = 0.5 * std::sqrt((box.xmax - box.xmin) * (box.xmax - box.xmin) +
                                        (box.ymax - box.ymin) * (box.ymax - box.ymin) +
                                        (box.zmax - box.zmin) * (box.zmax - box.zmin));
  GridCamera placed;
  // The bounding sphere inside the narrower of the two angles.
  const double halfHeight = placed.fov / 2 * M_PI / 180;
  const double halfWidth = std::atan(std::tan(halfHeight) * aspect);
  const double distance = radius / std::sin(std::min(halfHeight, halfWidth)) * 1.02;
  const double direction[3] = {-0.5, -1.0, 0.9};
  const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                  direction[2] * direction[2]);
  const double middle[3] = {centre.x, centre.y, centre.z};
  for (int axis = 0; axis < 3; ++axis) {
    placed.target[axis] = middle[axis];
    placed.eye[axis] = middle[axis] + direction[axis] / length * distance;
  }
  CCamera camera;
  camera.Set(CPoint3d(placed.eye[0], placed.eye[1], placed.eye[2]), centre,
             mirova::geometry::CUnitVector3d(0, 0, 1), 1.0, distance + 2 * radius, true, placed.fov, 1.0);
  model.SetCamera(camera);
  if (model.SaveToPath(21000, mirova::utils::mirova_ustring(path.c_str()), false) != 0) return std::nullopt;
  return placed;
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

// The licence accepted, the requirement report not due for years and the main
// window at 1024 x 768, in a profile of the run's own. Made afresh before
// every run: the program writes its window and trays back at its end.
// Mesa's shader cache stays, as it does for anyone who has started either
// program before: the untimed first runs fill it. Without it every run
// compiles its shaders afresh, and the viewer's frames stay about 30 ms
// slower for the whole run, not only the first.
bool PresetPreferences(const fs::path& home) {
  std::error_code ignored;
  for (const char* folder : {"config", "data"}) fs::remove_all(home / folder, ignored);
  if (fs::is_directory(home / "cache", ignored))
    for (const fs::directory_entry& entry : fs::directory_iterator(home / "cache", ignored))
      if (entry.path().filename() != "mesa_shader_cache") fs::remove_all(entry.path(), ignored);
  const int later = static_cast<int>(std::time(nullptr) / 86400) + 3650;
  const std::string shared = "{\"Common\": {\"AcceptedEULA\": true}, \"GlInitInformationDlg\": {\"RemindDay\": " +
                             std::to_string(later) + "}}";
  for (const char* product : {"Vellomar/Vellomar 2021/Vellomar", "Vellomar/Viewer"}) {
    fs::create_directories(home / "config" / product);
    fs::create_directories(home / "data" / product);
    if (!WriteText(home / "config" / product / "SharedPreferences.json", shared)) return false;
  }
  return WriteText(home / "config" / "Vellomar" / "Viewer.ini",
                   "[MainFrame]\nwp.showCmd=1\nwp.flags=0\nwp.ptMinPosition.x=-1\nwp.ptMinPosition.y=-1\n"
                   "wp.ptMaxPosition.x=-1\nwp.ptMaxPosition.y=-1\nwp.left=0\nwp.top=0\nwp.right=1024\n"
                   "wp.bottom=768\n");
}

// The colours of a picture file, counted up to `enough`; 0 when it cannot be read.
int CountColours(const fs::path& picture, int enough = 16) {
  mirova::imageutils::ImageRep image;
  if (!image.LoadFromFile(mirova::utils::mirova_ustring(picture.c_str())) || !image.ConvertToRGBA()) return 0;
  std::set<uint32_t> colours;
  const uint8_t* pixels = image.GetPixels();
  const size_t count = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
  for (size_t at = 0; at < count && static_cast<int>(colours.size()) < enough; ++at) {
    uint32_t value = 0;
    std::memcpy(&value, pixels + at * 4, 4);
    colours.insert(value);
  }
  return static_cast<int>(colours.size());
}

// --- figures ------------------------------------------------------------------------

struct Series {
  std::vector<double> values;
  void Add(double value) { values.push_back(value); }
  bool Empty() const { return values.empty(); }
  double Median() const {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t half = sorted.size() / 2;
    return sorted.size() % 2 != 0 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
  }
  double Min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
  std::string Text(const char* format = "%.1f") const {
    if (values.empty()) return "-";
    char text[160];
    char piece[48];
    std::string out;
    std::snprintf(piece, sizeof piece, format, Median());
    out = piece;
    std::snprintf(piece, sizeof piece, format, Min());
    out += std::string(" (") + piece + "..";
    std::snprintf(piece, sizeof piece, format, Max());
    out += std::string(piece) + ")";
    std::snprintf(text, sizeof text, "%-26s", out.c_str());
    return text;
  }
};

struct SizeFigures {
  int64_t faces = 0;
  std::string view;
  Series viewerFirstMs, f3dMs, viewerExitMs;
  Series viewerPeakMb, f3dPeakMb;
  Series classicFps, slugFps;
  // The classic orbit with level of detail off, and the frames the orbit
  // with it on drew at full detail.
  Series fullDetailFps, classicFullFramesFps;
  Series classicReduced, slugReduced;
  Series classicShadersAdded, slugShadersAdded;
  Series f3dFps, f3dEdgesFps;
  int f3dMoves = 0;
  double modelMb = 0;
  double viewerBaseMb = 0;
};

struct Options {
  std::vector<int64_t> faces = {10'000, 100'000, 1'000'000};
  int runs = 5;
  int orbitRuns = -1;
  int firstDisplay = 75;
  bool check = false;
  bool keep = false;
  bool orbitOnly = false;
  bool classicOnly = false;
  // Mouse moves of f3d's orbit; 0: enough for some seconds of frames at each size.
  int f3dMoves = 0;
  // Empty: the programs of this build.
  std::string programs;
};

class Bench {
 public:
  explicit Bench(Options options) : options_(std::move(options)) {
    if (!options_.programs.empty()) {
      viewer_ = (fs::path(options_.programs) / "vellomar-viewer").string();
      driver_ = (fs::path(options_.programs) / "ViewerOrbitDriver").string();
      const fs::path sizer = fs::path(options_.programs) / "ModelPeakMemory";
      if (access(sizer.c_str(), X_OK) == 0) modelPeakMemory_ = sizer.string();
    }
  }

  int Main() {
    f3d_ = FindOnPath("f3d");
    if (f3d_.empty()) {
      std::printf("f3d is not installed (scripts/bench.sh installs it): nothing measured\n");
      return 77;
    }
    for (const std::string& program : {viewer_, driver_, modelPeakMemory_})
      if (access(program.c_str(), X_OK) != 0) {
        std::printf("%s is not built\n", program.c_str());
        return 1;
      }
    if (!server_.Start(options_.firstDisplay)) {
      std::printf("no Xvfb could be started: nothing measured\n");
      return 77;
    }
    char pattern[] = "/tmp/mirova-viewerbenchXXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    home_ = pattern;
    const int result = Measure();
    std::error_code ignored;
    if (result == 0 && !options_.keep) fs::remove_all(home_, ignored);
    else std::printf("the runs' files and error logs are in %s\n", home_.c_str());
    server_.Stop();
    return result;
  }

 private:
  std::map<std::string, std::string> Environment(const std::string& probe) const {
    PresetPreferences(home_);
    const char* threads = std::getenv("LP_NUM_THREADS");
    return {{"DISPLAY", server_.Display()},
            {"LP_NUM_THREADS", threads != nullptr ? threads : "2"},
            {"XDG_CONFIG_HOME", (home_ / "config").string()},
            {"XDG_DATA_HOME", (home_ / "data").string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
            {"VELLOMAR_FIRST_PICTURE_EXIT", probe}};
  }

  // One run of the program to its first picture; false when it gave none.
  bool ViewerRun(const fs::path& model, SizeFigures* figures, const std::string& probe = "1") {
    const Outcome outcome = Run({viewer_, model.string()}, Environment(probe),
                                "first_picture_seconds", home_ / "viewer.log");
    const std::optional<double> peak = Field(outcome, "peak_MB");
    const std::optional<std::string> view = Word(outcome, "view");
    if (outcome.lineSeconds < 0 || !peak || !view || outcome.status != 0) {
      std::printf("vellomar-viewer %s gave no first picture (exit %d)\n", model.c_str(), outcome.status);
      return false;
    }
    const size_t cross = view->find('x');
    viewWidth_ = std::atoi(view->substr(0, cross).c_str());
    viewHeight_ = cross == std::string::npos ? 0 : std::atoi(view->substr(cross + 1).c_str());
    lastViewerPeak_ = *peak;
    if (figures != nullptr) {
      figures->viewerFirstMs.Add(outcome.lineSeconds * 1e3);
      figures->viewerExitMs.Add(outcome.seconds * 1e3);
      figures->viewerPeakMb.Add(*peak);
    }
    return true;
  }

  // f3d showing the grid as the viewer's model file shows it, in a window of the view's size.
  std::vector<std::string> F3dArguments(const fs::path& ply, const GridCamera& camera, const fs::path& picture) const {
    const std::string resolution = std::to_string(viewWidth_) + "," + std::to_string(viewHeight_);
    char angle[32];
    std::snprintf(angle, sizeof angle, "%g", camera.fov);
    return {f3d_, "--dry-run", "--up=+Z", "--output=" + picture.string(), "--resolution=" + resolution,
            "--camera-position=" + camera.Text(camera.eye), "--camera-focal-point=" + camera.Text(camera.target),
            "--camera-view-up=0,0,1", std::string("--camera-view-angle=") + angle, ply.string()};
  }

  bool F3dRun(const fs::path& ply, const GridCamera& camera, const fs::path& picture, SizeFigures* figures) {
    const Outcome outcome = Run(F3dArguments(ply, camera, picture), Environment("1"), "", home_ / "f3d.log");
    if (outcome.status != 0) {
      std::printf("f3d %s failed (exit %d)\n", ply.c_str(), outcome.status);
      return false;
    }
    if (figures != nullptr) {
      figures->f3dMs.Add(outcome.seconds * 1e3);
      figures->f3dPeakMb.Add(outcome.peakMegabytes);
    }
    return true;
  }

  // Files in Mesa's shader cache: a timed run that adds some compiled shaders
  // it should have found there, and its frames were not all warm.
  size_t ShaderCacheEntries() const {
    std::error_code ignored;
    size_t count = 0;
    const fs::path folder = home_ / "cache" / "mesa_shader_cache";
    if (!fs::is_directory(folder, ignored)) return 0;
    for (auto entry = fs::recursive_directory_iterator(folder, ignored); entry != fs::recursive_directory_iterator();
         entry.increment(ignored))
      if (entry->is_regular_file(ignored)) ++count;
    return count;
  }

  // With `fullDetail` the classic renderer's orbit with level of detail off.
  bool OrbitRun(const char* renderer, const fs::path& model, SizeFigures& figures, bool fullDetail = false) {
    const size_t cachedBefore = ShaderCacheEntries();
    std::vector<std::string> arguments = {driver_, renderer, model.string()};
    if (fullDetail) arguments.insert(arguments.begin() + 1, "--full-detail");
    const std::string name = std::string(renderer) + (fullDetail ? "-full-detail" : "");
    const Outcome outcome = Run(arguments, Environment("1"), "orbit_fps", home_ / ("orbit-" + name + ".log"));
    const std::optional<double> fps = Field(outcome, "orbit_fps");
    const std::optional<double> reduced = Field(outcome, "reduced_frames");
    const std::optional<double> fullFramesFps = Field(outcome, "full_detail_fps");
    if (!fps || outcome.status != 0) {
      std::printf("the %s orbit of %s gave no figure (exit %d)\n", name.c_str(), model.c_str(), outcome.status);
      return false;
    }
    if (fullDetail) {
      if (options_.check && reduced.value_or(-1) != 0) {
        std::printf("the orbit with level of detail off drew %.0f frames below full detail\n", reduced.value_or(-1));
        return false;
      }
      figures.fullDetailFps.Add(*fps);
      return true;
    }
    const bool slug = std::strcmp(renderer, "slug") == 0;
    if (!slug && fullFramesFps.value_or(-1) > 0) figures.classicFullFramesFps.Add(*fullFramesFps);
    const size_t added = ShaderCacheEntries() - std::min(cachedBefore, ShaderCacheEntries());
    (slug ? figures.slugShadersAdded : figures.classicShadersAdded).Add(static_cast<double>(added));
    (slug ? figures.slugFps : figures.classicFps).Add(*fps);
    (slug ? figures.slugReduced : figures.classicReduced).Add(reduced.value_or(-1));
    return true;
  }

  // An interaction log of a left-button drag (f3d's orbit) from the view's
  // centre with `moves` moves, one pixel each: right for half the viewer's
  // 120 frames, then back, and so on, so that a long run keeps near the
  // starting camera as the viewer's quarter turn does.
  bool WriteDragLog(const fs::path& path, int moves) const {
    const int y = viewHeight_ / 2;
    int x = viewWidth_ / 2;
    std::string text = "# StreamVersion 1.1\n";
    auto event = [&](const char* name) {
      text += std::string(name) + " " + std::to_string(x) + " " + std::to_string(y) + " 0 0 0 0\n";
    };
    event("LeftButtonPressEvent");
    for (int move = 0; move < moves; ++move) {
      x += (move / 60) % 2 == 0 ? 1 : -1;
      event("MouseMoveEvent");
    }
    event("LeftButtonReleaseEvent");
    return WriteText(path, text);
  }

  // f3d's run time in seconds with a drag of `moves` moves; -1 when it failed.
  double F3dDragSeconds(const fs::path& ply, const GridCamera& camera, int moves, bool edges,
                        const fs::path& picture) {
    const fs::path log = home_ / ("drag-" + std::to_string(moves) + ".log");
    if (!WriteDragLog(log, moves)) return -1;
    std::vector<std::string> arguments = F3dArguments(ply, camera, picture);
    arguments.insert(arguments.begin() + 1, "--interaction-test-play=" + log.string());
    if (edges) arguments.insert(arguments.begin() + 1, "--edges");
    const Outcome outcome = Run(arguments, Environment("1"), "", home_ / "f3d-orbit.log");
    if (outcome.status != 0) {
      std::printf("f3d's orbit of %s with %d moves failed (exit %d)\n", ply.c_str(), moves, outcome.status);
      return -1;
    }
    return outcome.seconds;
  }

  // One measure of f3d's orbit rate: a run without moves and one with
  // `moves`, in an order that alternates with `run`. In a check, the last
  // picture of the drag must differ from the still one: the moves were played.
  bool F3dOrbitRun(const fs::path& ply, const GridCamera& camera, int moves, bool edges, int run,
                   SizeFigures& figures) {
    const fs::path still = home_ / "f3d-still.png", turned = home_ / "f3d-turned.png";
    double none = -1, some = -1;
    if (run % 2 == 0) {
      none = F3dDragSeconds(ply, camera, 0, edges, still);
      some = none < 0 ? -1 : F3dDragSeconds(ply, camera, moves, edges, turned);
    } else {
      some = F3dDragSeconds(ply, camera, moves, edges, turned);
      none = some < 0 ? -1 : F3dDragSeconds(ply, camera, 0, edges, still);
    }
    if (none < 0 || some < 0) return false;
    if (options_.check && SameFile(still, turned)) {
      std::printf("f3d's picture after %d moves is its still picture: the drag was not played\n", moves);
      return false;
    }
    // A frame takes at least a tenth of a millisecond: a run that came out
    // faster than that was lost in the start-up's noise.
    (edges ? figures.f3dEdgesFps : figures.f3dFps).Add(moves / std::max(some - none, moves * 1e-4));
    return true;
  }

  static bool SameFile(const fs::path& a, const fs::path& b) {
    std::ifstream one(a, std::ios::binary), two(b, std::ios::binary);
    const std::string first((std::istreambuf_iterator<char>(one)), std::istreambuf_iterator<char>());
    const std::string second((std::istreambuf_iterator<char>(two)), std::istreambuf_iterator<char>());
    return !first.empty() && first == second;
  }

  // Enough moves for f3d's frames to stand out of its start-up's noise: some
  // seconds at f3d's own rates at each size.
  int F3dMoves(int64_t faces) const {
    if (options_.f3dMoves > 0) return options_.f3dMoves;
    if (options_.check) return 60;
    return faces <= 10'000 ? 480 : faces <= 100'000 ? 240 : 120;
  }

  bool ModelSize(const fs::path& model, SizeFigures& figures) {
    const Outcome outcome = Run({modelPeakMemory_, model.string()}, {}, "", home_ / "model.log");
    const std::optional<double> before = Field(outcome, "resident_before_MB");
    const std::optional<double> loaded = Field(outcome, "resident_loaded_MB");
    if (!before || !loaded) return false;
    figures.modelMb = *loaded - *before;
    return true;
  }

  int Measure() {
    if (!PresetPreferences(home_)) return 1;
    std::printf("X server %s (Xvfb 1280x1024x24), LP_NUM_THREADS=%s for both programs, %d runs each\n",
                server_.Display().c_str(), Environment("1").at("LP_NUM_THREADS").c_str(), options_.runs);
    std::printf("programs: %s, %s, %s\n", viewer_.c_str(), driver_.c_str(), modelPeakMemory_.c_str());
    std::fflush(stdout);
    // What the program takes without a model to speak of.
    const fs::path tiny = home_ / "tiny.qdx";
    // Its first run also tells the view's size.
    if (!WriteGridModel(gridmodel::GridSize{1, 1}, 1.0, tiny) || !ViewerRun(tiny, nullptr)) return 1;
    const double aspect = viewHeight_ > 0 ? static_cast<double>(viewWidth_) / viewHeight_ : 1.0;
    Series base;
    for (int run = 0; run < (options_.orbitOnly ? 0 : std::max(1, options_.runs / 2)); ++run) {
      if (!ViewerRun(tiny, nullptr)) return 1;
      base.Add(lastViewerPeak_);
    }
    // Untimed orbits of the tiny grid put both renderers' shaders in the cache.
    SizeFigures warmUp;
    if (options_.orbitRuns != 0 &&
        (!OrbitRun("classic", tiny, warmUp) || (!options_.classicOnly && !OrbitRun("slug", tiny, warmUp))))
      return 1;
    bool ok = true;
    for (const int64_t faces : options_.faces) {
      SizeFigures figures;
      const gridmodel::GridSize size = gridmodel::GridSize::ForFaces(faces);
      figures.faces = size.Faces();
      figures.viewerBaseMb = base.Median();
      const fs::path model = home_ / "grid.qdx";
      const fs::path ply = home_ / "grid.ply";
      const std::optional<GridCamera> camera = WriteGridModel(size, aspect, model);
      if (!camera || !WriteText(ply, mirova::bench::GridPly(size))) return 1;
      if (!options_.orbitOnly) ok = ModelSize(model, figures) && ok;
      // The first of each untimed: it fills the file cache (and f3d's shaders
      // the shader cache).
      const fs::path viewerPicture = home_ / "viewer.png";
      const fs::path f3dPicture = home_ / "f3d.png";
      if (!ViewerRun(model, nullptr, viewerPicture.string()) ||
          !F3dRun(ply, *camera, f3dPicture, nullptr))
        return 1;
      figures.view = std::to_string(viewWidth_) + "x" + std::to_string(viewHeight_);
      if (options_.check) {
        const int ours = CountColours(viewerPicture), theirs = CountColours(f3dPicture);
        std::printf("first pictures: the viewer's has %d colours, f3d's %d (at least 2 each: not blank)\n", ours,
                    theirs);
        ok = ok && ours >= 2 && theirs >= 2;
      }
      for (int run = 0; run < (options_.orbitOnly ? 0 : options_.runs); ++run) {
        // Alternating which goes first, so that neither always follows the other.
        if (run % 2 == 0) ok = ViewerRun(model, &figures) && F3dRun(ply, *camera, f3dPicture, &figures) && ok;
        else ok = F3dRun(ply, *camera, f3dPicture, &figures) && ViewerRun(model, &figures) && ok;
      }
      const int orbitRuns = options_.orbitRuns >= 0 ? options_.orbitRuns : options_.runs;
      figures.f3dMoves = F3dMoves(figures.faces);
      for (int run = 0; run < orbitRuns; ++run) {
        // The renderers in this run's order, f3d with and without its edges
        // after each.
        std::vector<const char*> renderers = {"classic"};
        if (!options_.classicOnly) renderers.insert(run % 2 == 0 ? renderers.end() : renderers.begin(), "slug");
        ok = OrbitRun(renderers.front(), model, figures) && ok;
        ok = F3dOrbitRun(ply, *camera, figures.f3dMoves, run % 2 == 0, run, figures) && ok;
        ok = OrbitRun("classic", model, figures, true) && ok;
        if (renderers.size() > 1) ok = OrbitRun(renderers.back(), model, figures) && ok;
        ok = F3dOrbitRun(ply, *camera, figures.f3dMoves, run % 2 != 0, run, figures) && ok;
      }
      Print(figures);
      results_.push_back(figures);
    }
    PrintGoals();
    if (options_.check && !ok) std::printf("FAILED: a run gave no figure or a blank picture\n");
    return ok ? 0 : 1;
  }

  static double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

  static double AddedOverModel(const SizeFigures& f) {
    return Ratio(f.viewerPeakMb.Median() - f.viewerBaseMb, f.modelMb);
  }

  void Print(const SizeFigures& f) const {
    std::printf("\n== %lld faces, view %s ==\n", static_cast<long long>(f.faces), f.view.c_str());
    if (!f.viewerFirstMs.Empty()) {
      std::printf("FirstPicture_ms     viewer %s f3d %s (viewer to its exit %s)\n", f.viewerFirstMs.Text().c_str(),
                  f.f3dMs.Text().c_str(), f.viewerExitMs.Text().c_str());
      std::printf("Ratio_FirstPicture  %.3f\n", Ratio(f.viewerFirstMs.Median(), f.f3dMs.Median()));
      std::printf("PeakMemory_MB       viewer %s f3d %s\n", f.viewerPeakMb.Text().c_str(),
                  f.f3dPeakMb.Text().c_str());
      std::printf("Ratio_PeakMemory    %.3f\n", Ratio(f.viewerPeakMb.Median(), f.f3dPeakMb.Median()));
      std::printf("ModelMemory_MB      model %.1f, viewer with a two-face grid %.1f, added by the model %.1f\n",
                  f.modelMb, f.viewerBaseMb, f.viewerPeakMb.Median() - f.viewerBaseMb);
      std::printf("PeakOverModel       %.3f (what the model adds to the viewer's peak / the model's own size)\n",
                  AddedOverModel(f));
    }
    if (f.classicFps.Empty() && f.slugFps.Empty()) {
      std::fflush(stdout);
      return;
    }
    std::printf("OrbitFps            classic %s slug %s\n", f.classicFps.Text("%.2f").c_str(),
                f.slugFps.Text("%.2f").c_str());
    std::printf("F3dOrbitFps         edges %s plain %s (%d moves less none)\n", f.f3dEdgesFps.Text("%.2f").c_str(),
                f.f3dFps.Text("%.2f").c_str(), f.f3dMoves);
    std::printf("Ratio_Orbit         classic over f3d with edges %.3f, over f3d plain %.3f\n",
                Ratio(f.classicFps.Median(), f.f3dEdgesFps.Median()), Ratio(f.classicFps.Median(), f.f3dFps.Median()));
    std::printf("FullDetailOrbitFps  classic, level of detail off %s its frames at full detail with it on %s\n",
                f.fullDetailFps.Text("%.2f").c_str(), f.classicFullFramesFps.Text("%.2f").c_str());
    std::printf("Ratio_OrbitFullDetail classic, level of detail off, over f3d with edges %.3f\n",
                Ratio(f.fullDetailFps.Median(), f.f3dEdgesFps.Median()));
    std::printf("OrbitReducedFrames  classic %s slug %s (of 120)\n", f.classicReduced.Text("%.0f").c_str(),
                f.slugReduced.Text("%.0f").c_str());
    // Warm: the untimed runs before left every shader the orbits use in
    // Mesa's cache, so a timed orbit adds nothing to it.
    std::printf("OrbitShadersCached  classic %s slug %s (files a timed orbit added to the shader cache; 0: warm)\n",
                f.classicShadersAdded.Text("%.0f").c_str(), f.slugShadersAdded.Text("%.0f").c_str());
    std::fflush(stdout);
  }

  void PrintGoals() const {
    if (results_.empty()) return;
    auto at = [&](int64_t faces) -> const SizeFigures* {
      for (const SizeFigures& f : results_)
        if (f.faces == faces) return &f;
      return nullptr;
    };
    auto verdict = [](bool holds) { return holds ? "holds" : "MISSES"; };
    std::printf("\nGoals (medians of this run):\n");
    for (const int64_t faces : {int64_t{100'000}, int64_t{1'000'000}})
      if (const SizeFigures* f = at(faces); f != nullptr && !f->viewerFirstMs.Empty()) {
        const double ratio = Ratio(f->viewerFirstMs.Median(), f->f3dMs.Median());
        std::printf("  first picture at %7lld faces: %.3f x f3d      (goal <= 1.0)  %s\n",
                    static_cast<long long>(faces), ratio, verdict(ratio <= 1.0));
      }
    for (const auto& [faces, goal] : {std::pair<int64_t, double>{100'000, 30}, {1'000'000, 10}})
      if (const SizeFigures* f = at(faces); f != nullptr && !f->classicFps.Empty()) {
        const double fps = f->classicFps.Median();
        std::printf("  classic orbit at %7lld faces: %.2f fps        (goal >= %g)  %s\n",
                    static_cast<long long>(faces), fps, goal, verdict(fps >= goal));
      }
    for (const SizeFigures& f : results_) {
      if (f.viewerPeakMb.Empty()) continue;
      const double over = AddedOverModel(f);
      std::printf("  peak memory at %9lld faces: %.3f x the model (goal <= 1.5)  %s\n",
                  static_cast<long long>(f.faces), over, verdict(over <= 1.5));
      const double overF3d = Ratio(f.viewerPeakMb.Median(), f.f3dPeakMb.Median());
      std::printf("  peak memory at %9lld faces: %.3f x f3d       (goal <= 2.0)  %s\n",
                  static_cast<long long>(f.faces), overF3d, verdict(overF3d <= 2.0));
    }
    for (const SizeFigures& f : results_)
      if (!f.classicFps.Empty() && !f.f3dEdgesFps.Empty()) {
        const double ratio = Ratio(f.classicFps.Median(), f.f3dEdgesFps.Median());
        std::printf("  classic orbit at %7lld faces: %.3f x f3d -e   (goal >= 1.0)  %s\n",
                    static_cast<long long>(f.faces), ratio, verdict(ratio >= 1.0));
      }
    // Every frame at full detail (level of detail off) against f3d with its
    // cell edges: the frame the user sees once a drag ends.
    for (const SizeFigures& f : results_)
      if (!f.fullDetailFps.Empty() && !f.f3dEdgesFps.Empty()) {
        const double ratio = Ratio(f.fullDetailFps.Median(), f.f3dEdgesFps.Median());
        std::printf("  full-detail orbit at %3lld faces: %.3f x f3d -e   (goal >= 1.0)  %s  (level of detail off)\n",
                    static_cast<long long>(f.faces), ratio, verdict(ratio >= 1.0));
      }
    // The frames the orbit with level of detail on still drew at full detail.
    for (const SizeFigures& f : results_)
      if (!f.classicFullFramesFps.Empty() && !f.f3dEdgesFps.Empty()) {
        const double ratio = Ratio(f.classicFullFramesFps.Median(), f.f3dEdgesFps.Median());
        std::printf("  full-detail frames at %2lld faces: %.3f x f3d -e   (goal >= 1.0)  %s  (of the orbit with it on)\n",
                    static_cast<long long>(f.faces), ratio, verdict(ratio >= 1.0));
      }
    const SizeFigures* small = at(100'000);
    const SizeFigures* large = at(1'000'000);
    if (small != nullptr && large != nullptr) {
      auto growth = [&](const char* what, double a, double b) {
        const double g = Ratio(b, a);
        std::printf("  growth 10^5 -> 10^6 of %-22s %.2f        (goal <= 12)  %s\n", what, g, verdict(g <= 12));
      };
      if (!small->viewerFirstMs.Empty() && !large->viewerFirstMs.Empty())
        growth("first-picture time:", small->viewerFirstMs.Median(), large->viewerFirstMs.Median());
      if (!small->classicFps.Empty() && !large->classicFps.Empty())
        growth("classic frame time:", 1 / small->classicFps.Median(), 1 / large->classicFps.Median());
      if (!small->slugFps.Empty() && !large->slugFps.Empty())
        growth("Slug frame time:", 1 / small->slugFps.Median(), 1 / large->slugFps.Median());
    }
  }

  Options options_;
  XServer server_;
  fs::path home_;
  std::string f3d_;
  std::string viewer_ = MIROVA_VIEWER_PROGRAM;
  std::string driver_ = MIROVA_VIEWER_ORBIT_DRIVER;
  std::string modelPeakMemory_ = MIROVA_MODEL_PEAK_MEMORY;
  int viewWidth_ = 1000;
  int viewHeight_ = 600;
  double lastViewerPeak_ = 0;
  std::vector<SizeFigures> results_;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  bool facesGiven = false;
  for (int at = 1; at < argc; ++at) {
    const std::string argument = argv[at];
    auto value = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (argument.rfind(prefix, 0) != 0) return std::nullopt;
      return argument.substr(prefix.size());
    };
    if (auto list = value("--faces")) {
      options.faces.clear();
      std::stringstream items(*list);
      for (std::string item; std::getline(items, item, ',');) options.faces.push_back(std::stoll(item));
      facesGiven = true;
    } else if (auto runs = value("--runs")) {
      options.runs = std::max(1, std::atoi(runs->c_str()));
    } else if (auto orbitRuns = value("--orbit-runs")) {
      options.orbitRuns = std::max(0, std::atoi(orbitRuns->c_str()));
    } else if (auto display = value("--display")) {
      options.firstDisplay = std::atoi(display->c_str());
    } else if (auto programs = value("--programs")) {
      options.programs = *programs;
    } else if (auto moves = value("--f3d-moves")) {
      options.f3dMoves = std::max(1, std::atoi(moves->c_str()));
    } else if (argument == "--orbit-only") {
      options.orbitOnly = true;
    } else if (argument == "--classic-only") {
      options.classicOnly = true;
    } else if (argument == "--keep") {
      options.keep = true;
    } else if (argument == "--check") {
      options.check = true;
    } else {
      return std::nullopt;
    }
  }
  if (options.check) {
    if (!facesGiven) options.faces = {1'000};
    options.runs = 1;
    options.orbitRuns = 1;
  }
  return options;
}

}  // namespace viewerbench

}  // namespace

int main(int argc, char** argv) {
  const std::optional<viewerbench::Options> options = viewerbench::ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s [--faces=10000,100000,1000000] [--runs=5] [--orbit-runs=N] [--display=N] [--keep] [--check]\n"
                 "       [--orbit-only] [--classic-only] [--programs=DIR] [--f3d-moves=N]\n",
                 argv[0]);
    return 2;
  }
  return viewerbench::Bench(*options).Main();
}
