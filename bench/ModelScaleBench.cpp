// A model's main jobs at 10^4, 10^5 and 10^6 faces, each as faces per second:
// building a grid mesh under one undo operation, undoing and redoing that,
// saving it as a model file, loading the file into a new model, and erasing
// every face in one operation. Beside them in the same run: the physical
// limits (deflating and inflating the same body bytes with zlib) and the
// Open Asset Import Library reading the same mesh as binary PLY and as
// Wavefront OBJ, as "Ratio_<name>" counters. After the runs, a table gives
// each goal's ratio at the largest size, and each job's growth from one size
// to the next beside the growth of the faces.
//
//   build/bench/ModelScaleBench [--faces=10000,100000] [--threads=N] [benchmark flags]
//
// --threads caps the threads a load may use (1: the load on one core, as
// before it used more; the default is one per core the process may use).
//
// The same grid, saved by bench/ModelPeakMemory, gives the peak memory of a
// load.
#include <benchmark/benchmark.h>
#include <zlib.h>

#ifdef MIROVA_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/grid_ply.h"
#include "bench/side_by_side.h"
#include "bench/temp_file.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/utils/parallel_parts.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/file/tests/grid_model.h"

namespace {

namespace scalebench {

using gridmodel::GridSize;
using mirova::bench::GridPly;
using mirova::bench::NamedBaseline;
using mirova::bench::SecondsOf;
using mirova::bench::SideBySideAll;
using mirova::bench::TempFile;
using mirova::utils::mirova_ustring;

mirova_ustring PathText(const std::string& path) { return mirova_ustring(path.c_str()); }

// A model with undo, active while it lives.
struct ActiveGrid {
  ActiveGrid() : scope(model.get()) {}
  std::unique_ptr<CVellomarModel> model = std::make_unique<CVellomarModel>(true);
  ActiveModelScope scope;
  CUndoManager& Undo() const { return *model->GetUndoManager(); }
  void Build(const GridSize& size) {
    Undo().StartOperation(1, u"Build grid");
    gridmodel::BuildGridModel(*model, size);
    Undo().CommitOperation();
  }
};

// The same mesh in the second outside form, by our own writer.
std::string GridObj(const GridSize& size) {
  const int n = size.across, m = size.along;
  std::string text;
  char line[96];
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) {
      std::snprintf(line, sizeof line, "v %d %d %.9g\n", i, j, gridmodel::GridHeight(i, j));
      text += line;
    }
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
      text += line;
    }
  return text;
}

// Raw deflate as the model file's writer stores its body.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::vector<uint8_t> out(deflateBound(&stream, bytes.size()));
  stream.next_in = const_cast<uint8_t*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

void Inflate(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) std::abort();
  stream.next_in = const_cast<uint8_t*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  if (inflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&stream);
}

// One size's inputs: a built model, its file, the file's body bytes raw and
// compressed, and the mesh in the outside forms. Kept for the size whose
// jobs run, so that at most one large model waits in memory.
struct Prepared {
  explicit Prepared(const GridSize& gridSize) : size(gridSize) {
    grid.Build(size);
    grid.Undo().ClearHistory();
    if (grid.model->SaveToPath(21000, PathText(qdx.Path()), false) != 0) std::abort();
    mirova::zip::ZipReader zip(PathText(qdx.Path()));
    if (!zip.ReadEntry(u"model.dat", body)) std::abort();
    compressed = Deflate(body, 1);
    const std::string plyBytes = GridPly(size), objText = GridObj(size);
    std::ofstream(ply.Path(), std::ios::binary).write(plyBytes.data(), static_cast<std::streamsize>(plyBytes.size()));
    std::ofstream(obj.Path(), std::ios::binary).write(objText.data(), static_cast<std::streamsize>(objText.size()));
  }
  GridSize size;
  ActiveGrid grid;
  TempFile qdx, ply, obj;
  std::vector<uint8_t> body, compressed;
};

// Released before main returns: a model must go while the notification
// centre and the other statics it talks to are still there.
std::unique_ptr<Prepared>& HeldPrepared() {
  static std::unique_ptr<Prepared> held;
  return held;
}

Prepared& PreparedFor(int64_t faces) {
  std::unique_ptr<Prepared>& held = HeldPrepared();
  const GridSize size = GridSize::ForFaces(faces);
  if (!held || held->size.Faces() != size.Faces()) {
    held.reset();
    held = std::make_unique<Prepared>(size);
  }
  return *held;
}

void CountFaces(benchmark::State& state, const GridSize& size) {
  state.SetItemsProcessed(state.iterations() * size.Faces());
  state.counters["Faces"] = static_cast<double>(size.Faces());
}

// Building, undoing and redoing in each iteration; the named step is timed,
// the build's time is the baseline of the other two.
enum class Step { kBuild, kUndo, kRedo };
void BuildUndoRedo(benchmark::State& state, Step step) {
  const GridSize size = GridSize::ForFaces(state.range(0));
  double buildSeconds = 0, stepSeconds = 0;
  for (auto _ : state) {
    ActiveGrid grid;
    const double build = SecondsOf([&] { grid.Build(size); });
    const double undo = SecondsOf([&] { grid.Undo().Undo(); });
    const double redo = step == Step::kRedo ? SecondsOf([&] { grid.Undo().Redo(); }) : 0;
    const double timed = step == Step::kBuild ? build : step == Step::kUndo ? undo : redo;
    buildSeconds += build;
    stepSeconds += timed;
    state.SetIterationTime(timed);
  }
  if (step != Step::kBuild) state.counters["Ratio_Build"] = stepSeconds / buildSeconds;
  CountFaces(state, size);
}

void Save(benchmark::State& state) {
  Prepared& prepared = PreparedFor(state.range(0));
  TempFile out;
  SideBySideAll(state, {{"Deflate", [&] { benchmark::DoNotOptimize(Deflate(prepared.body, 1)); }}}, [&] {
    ActiveModelScope scope(prepared.grid.model.get());
    if (prepared.grid.model->SaveToPath(21000, PathText(out.Path()), false) != 0) std::abort();
  });
  CountFaces(state, prepared.size);
  state.counters["Body_MB"] = static_cast<double>(prepared.body.size()) / 1e6;
}

// Loading with the loader's defaults; with `validated` the validity check
// runs after the read, as opening a file for the user does.
void Load(benchmark::State& state, bool validated) {
  Prepared& prepared = PreparedFor(state.range(0));
  std::vector<uint8_t> decoded(prepared.body.size()), copied(prepared.body.size());
  std::vector<NamedBaseline> baselines = {{"Zlib", [&] {
                                             Inflate(prepared.compressed, decoded);
                                             std::memcpy(copied.data(), decoded.data(), decoded.size());
                                             benchmark::ClobberMemory();
                                           }}};
#ifdef MIROVA_HAVE_ASSIMP
  auto assimpReads = [](const std::string& path, int64_t faces) {
    return [path, faces] {
      Assimp::Importer importer;
      const aiScene* scene = importer.ReadFile(path, 0);
      if (scene == nullptr || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != faces) std::abort();
    };
  };
  baselines.push_back({"Ply", assimpReads(prepared.ply.Path(), prepared.size.Faces())});
  baselines.push_back({"Obj", assimpReads(prepared.obj.Path(), prepared.size.Faces())});
#endif
  std::unique_ptr<CVellomarModel> read;
  ModelLoadOptions options;
  options.runValidityCheck = validated;
  SideBySideAll(
      state, baselines,
      [&] {
        read = std::make_unique<CVellomarModel>(true);
        ActiveModelScope scope(read.get());
        if (read->LoadFromPath(PathText(prepared.qdx.Path()), options) != ModelLoadResult::kLoaded) std::abort();
      },
      [&] { read.reset(); });
  CountFaces(state, prepared.size);
}

void EraseFaces(benchmark::State& state) {
  const GridSize size = GridSize::ForFaces(state.range(0));
  for (auto _ : state) {
    ActiveGrid grid;
    grid.Build(size);
    grid.Undo().ClearHistory();
    CComponent* root = grid.model->GetRootComponent();
    std::vector<CDrawingElement*> faces;
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kFace) faces.push_back(element);
    });
    state.SetIterationTime(SecondsOf([&] {
      grid.Undo().StartOperation(2, u"Erase");
      for (CDrawingElement* face : faces) root->EraseEntity(face);
      grid.Undo().CommitOperation();
    }));
  }
  CountFaces(state, size);
}

// The console's lines, and each job's time and counters kept by name and
// faces (the median of repetitions where there are some).
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  // Plain lines with the counters in them, as the default reporter prints to a file.
  GoalReporter() : ConsoleReporter(OO_None) {}
  struct Result {
    double milliseconds = 0;
    std::map<std::string, double> counters;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto faces = run.counters.find("Faces");
      if (faces == run.counters.end()) continue;
      // The median comes after the repetitions and replaces them.
      Result& result = results_[run.run_name.function_name][static_cast<int64_t>(faces->second.value)];
      result.milliseconds = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
    }
  }

  void PrintGoals() const {
    std::printf("\nGoals (ratio, then its goal; growth is the larger size's time over the smaller's):\n");
    if (results_.empty()) return;
    auto counter = [&](const char* job, const char* name, double goal) {
      const auto found = results_.find(job);
      if (found == results_.end() || found->second.empty()) return;
      const auto& [faces, result] = *found->second.rbegin();
      const auto value = result.counters.find(name);
      if (value == result.counters.end()) return;
      std::printf("  %-16s %-12s at %9lld faces: %7.2f  (goal <= %g)\n", job, name, static_cast<long long>(faces),
                  value->second, goal);
    };
    counter("LoadValidated", "Ratio_Obj", 1.0);
    counter("LoadValidated", "Ratio_Ply", 5.0);
    counter("Load", "Ratio_Zlib", 5.0);
    counter("Save", "Ratio_Deflate", 1.5);
    for (const char* job : {"Build", "UndoBuild", "RedoBuild", "EraseFaces", "Save", "Load", "LoadValidated"}) {
      const auto found = results_.find(job);
      if (found == results_.end()) continue;
      for (auto at = found->second.begin(); std::next(at) != found->second.end(); ++at) {
        const auto next = std::next(at);
        const double faces = static_cast<double>(next->first) / static_cast<double>(at->first);
        std::printf("  %-16s growth %9lld -> %9lld faces: %7.2f  (goal <= %g for %.3gx the faces)\n", job,
                    static_cast<long long>(at->first), static_cast<long long>(next->first),
                    next->second.milliseconds / at->second.milliseconds, 1.2 * faces, faces);
      }
    }
    std::printf("  Peak memory of a load: bench/ModelPeakMemory (goal <= 1.5 the loaded model)\n");
  }

 private:
  std::map<std::string, std::map<int64_t, Result>> results_;
};

std::vector<int64_t> FaceCounts(int& argc, char** argv) {
  std::vector<int64_t> counts = {10'000, 100'000, 1'000'000};
  for (int at = 1; at < argc; ++at) {
    if (std::strncmp(argv[at], "--faces=", 8) != 0) continue;
    counts.clear();
    std::stringstream list(argv[at] + 8);
    for (std::string item; std::getline(list, item, ',');) counts.push_back(std::stoll(item));
    for (int rest = at; rest + 1 < argc; ++rest) argv[rest] = argv[rest + 1];
    --argc;
    break;
  }
  return counts;
}

// Takes --threads=N out of the arguments into the process's setting.
void TakeThreads(int& argc, char** argv) {
  for (int at = 1; at < argc; ++at) {
    if (std::strncmp(argv[at], "--threads=", 10) != 0) continue;
    mirova::utils::ParallelSettings settings = mirova::utils::GetParallelSettings();
    settings.threads = static_cast<size_t>(std::stoul(argv[at] + 10));
    mirova::utils::SetParallelSettings(settings);
    for (int rest = at; rest + 1 < argc; ++rest) argv[rest] = argv[rest + 1];
    --argc;
    break;
  }
  std::printf("Threads a load may use: %zu\n", mirova::utils::GetParallelThreadCount());
}

}  // namespace scalebench

}  // namespace

int main(int argc, char** argv) {
  using namespace scalebench;
  const std::vector<int64_t> counts = FaceCounts(argc, argv);
  TakeThreads(argc, argv);
  // Size by size, so that one size's model and files are made once.
  for (const int64_t faces : counts) {
    const int iterations = faces >= 1'000'000 ? 1 : faces >= 100'000 ? 3 : 10;
    auto add = [&](const char* name, auto&& run) {
      benchmark::RegisterBenchmark(name, run)->Arg(faces)->UseManualTime()->Iterations(iterations)->Unit(
          benchmark::kMillisecond);
    };
    add("Build", [](benchmark::State& state) { BuildUndoRedo(state, Step::kBuild); });
    add("UndoBuild", [](benchmark::State& state) { BuildUndoRedo(state, Step::kUndo); });
    add("RedoBuild", [](benchmark::State& state) { BuildUndoRedo(state, Step::kRedo); });
    add("EraseFaces", EraseFaces);
    add("Save", Save);
    add("Load", [](benchmark::State& state) { Load(state, false); });
    add("LoadValidated", [](benchmark::State& state) { Load(state, true); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifndef MIROVA_HAVE_ASSIMP
  std::fprintf(stderr, "Built without the Open Asset Import Library: no PLY and OBJ counterparts.\n");
#endif
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  HeldPrepared().reset();
  reporter.PrintGoals();
  benchmark::Shutdown();
  return 0;
}
