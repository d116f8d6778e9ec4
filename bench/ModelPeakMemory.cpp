// The peak memory of loading a model file beside the resident size of the
// model it gives:
//
//   build/bench/ModelPeakMemory --make FACES out.qdx   (the benchmark's grid)
//   build/bench/ModelPeakMemory [--threads=N] [--checked] model.qdx
//   build/bench/ModelPeakMemory --passes N model.qdx
//
// With --checked the validity check runs after the read, as opening a file
// for the user does; a run of one load is also what a profile wants.
// --passes loads the model once, then times N validity passes over it on one
// thread and N on every thread the process may use, alternating, as the
// median of each: on a busy machine the two sides share their slot.
// --threads caps the threads the load may use (the default: one per core
// the process may run on). After the figures, the loaded model's bytes per
// face by kind of object: each object's block in its pool and the lists it
// holds on the heap, and what else the model holds (its element list, the
// other parts) as the rest of the resident growth.
// Each load runs in a process of its own, so that the peak is the load's.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/utils/parallel_parts.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/file/tests/grid_model.h"
#include "model/topology/edge_use.h"

namespace {

namespace peakmemory {

// The resident size now, from the kernel's own count of pages.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// CPU seconds of the calling thread, or of the whole process: on a busy
// machine the loading thread's own time shows the load's critical path
// better than the wall clock does.
double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1e3;  // kilobytes on Linux
}

int Make(int64_t faces, const char* path) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  model.GetUndoManager()->StartOperation(1, u"Build grid");
  gridmodel::BuildGridModel(model, gridmodel::GridSize::ForFaces(faces));
  model.GetUndoManager()->CommitOperation();
  if (model.SaveToPath(21000, mirova::utils::mirova_ustring(path), false) != 0) {
    std::fprintf(stderr, "cannot save %s\n", path);
    return 1;
  }
  std::printf("saved %s\n", path);
  return 0;
}

// A pool's block for an object of the size.
double Block(size_t size) { return static_cast<double>((size + 7) / 8 * 8); }
// A vertex's edges and a face's loops: a pool block of pointers.
double PointerList(int capacity) { return capacity <= 1 ? 0.0 : Block(static_cast<size_t>(capacity) * 8); }

void PrintBytesByKind(CVellomarModel& model, double modelMegabytes) {
  double vertices = 0, edges = 0, uses = 0, loops = 0, faces = 0, attributes = 0;
  int64_t faceCount = 0;
  model.GetRootComponent()->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetAttributeContainer() != nullptr) attributes += 1;
    if (element->GetType() == EntityType::kEdge) {
      auto* edge = static_cast<CEdge*>(element);
      edges += Block(sizeof(CEdge));
      for (CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
        // Each vertex counted once, by its first edge.
        if (vertex->GetEdgeAt(0) != edge) continue;
        vertices += Block(sizeof(CVertex)) + PointerList(vertex->GetEdges().GetCapacity());
      }
    }
    if (element->GetType() != EntityType::kFace) return;
    auto* face = static_cast<CFace*>(element);
    ++faceCount;
    // A single loop is held in the face itself.
    const int loopCapacity = face->GetLoops().GetCapacity();
    faces += Block(sizeof(CFace)) + PointerList(loopCapacity <= 1 ? 0 : loopCapacity);
    for (int index = 0; index < face->GetLoopCount(); ++index) {
      loops += Block(sizeof(CLoop));
      face->GetLoopAt(index)->ForEachEdgeUse([&](CEdgeUse*) {
        uses += Block(sizeof(CEdgeUse));
        return true;
      });
    }
  });
  if (faceCount == 0) return;
  const double perFace = 1.0 / static_cast<double>(faceCount);
  const double kinds = vertices + edges + uses + loops + faces;
  std::printf("bytes_per_face vertex %.0f edge %.0f edge_use %.0f loop %.0f face %.0f attribute_holders %.3f\n",
              vertices * perFace, edges * perFace, uses * perFace, loops * perFace, faces * perFace,
              attributes * perFace);
  std::printf("bytes_per_face objects %.0f rest %.0f all %.0f\n", kinds * perFace,
              (modelMegabytes * 1e6 - kinds) * perFace, modelMegabytes * 1e6 * perFace);
}

int Measure(const char* path, bool checked) {
  const double before = ResidentMegabytes();
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  const auto start = std::chrono::steady_clock::now();
  const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  ModelLoadOptions options;
  options.runValidityCheck = checked;
  const int32_t result = model.LoadFromPath(mirova::utils::mirova_ustring(path), options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double threadSeconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
  const double processSeconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  if (result != ModelLoadResult::kLoaded) {
    std::fprintf(stderr, "cannot load %s (result %d)\n", path, result);
    return 1;
  }
  // Freed buffers count only while the allocator still holds them.
  malloc_trim(0);
  const double after = ResidentMegabytes();
  const double peak = PeakMegabytes();
  const gridmodel::GridSummary summary = gridmodel::SummarizeGrid(model);
  std::printf("faces %lld\nload_seconds %.3f\nresident_before_MB %.1f\nresident_loaded_MB %.1f\npeak_MB %.1f\n",
              static_cast<long long>(summary.faces), seconds, before, after, peak);
  std::printf("peak_over_model %.3f\n", (peak - before) / (after - before));
  std::printf("load_cpu_seconds loading_thread %.3f all_threads %.3f\n", threadSeconds, processSeconds);
  PrintBytesByKind(model, after - before);
  return 0;
}

int TimePasses(int passes, const char* path) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  if (model.LoadFromPath(mirova::utils::mirova_ustring(path), {}) != ModelLoadResult::kLoaded) {
    std::fprintf(stderr, "cannot load %s\n", path);
    return 1;
  }
  const mirova::utils::ParallelSettings machine = mirova::utils::GetParallelSettings();
  mirova::utils::ParallelSettings one = machine;
  one.threads = 1;
  std::vector<double> times[2];
  for (int pass = 0; pass < 2 * passes; ++pass) {
    mirova::utils::SetParallelSettings(pass % 2 == 0 ? one : machine);
    ValidityLog::Clear();
    const auto start = std::chrono::steady_clock::now();
    model.CheckValidity(ValidityMode::kRepair, true);
    times[pass % 2].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  mirova::utils::SetParallelSettings(machine);
  for (std::vector<double>& side : times) std::sort(side.begin(), side.end());
  std::printf("validity_pass_seconds one_thread %.3f threads_%zu %.3f (medians of %d)\n", times[0][times[0].size() / 2],
              mirova::utils::GetParallelThreadCount(), times[1][times[1].size() / 2], passes);
  return 0;
}

}  // namespace peakmemory

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--threads=", 10) == 0) {
    mirova::utils::ParallelSettings settings = mirova::utils::GetParallelSettings();
    settings.threads = static_cast<size_t>(std::atoll(argv[1] + 10));
    mirova::utils::SetParallelSettings(settings);
    ++argv;
    --argc;
  }
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return peakmemory::Make(std::atoll(argv[2]), argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--passes") == 0) return peakmemory::TimePasses(std::atoi(argv[2]), argv[3]);
  if (argc == 2) return peakmemory::Measure(argv[1], false);
  if (argc == 3 && std::strcmp(argv[1], "--checked") == 0) return peakmemory::Measure(argv[2], true);
  std::fprintf(stderr, "usage: %s --make FACES out.qdx | [--threads=N] [--checked] model.qdx | --passes N model.qdx\n", argv[0]);
  return 2;
}
