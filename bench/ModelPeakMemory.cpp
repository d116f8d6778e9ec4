// The peak memory of loading a model file beside the resident size of the
// model it gives:
//
//   build/bench/ModelPeakMemory --make FACES out.qdx   (the benchmark's grid)
//   build/bench/ModelPeakMemory [--checked] model.qdx
//
// With --checked the validity check runs after the read, as opening a file
// for the user does; a run of one load is also what a profile wants.
// Each load runs in a process of its own, so that the peak is the load's.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/file/tests/grid_model.h"

namespace {

namespace peakmemory {

// The resident size now, from the kernel's own count of pages.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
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

int Measure(const char* path, bool checked) {
  const double before = ResidentMegabytes();
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  const auto start = std::chrono::steady_clock::now();
  ModelLoadOptions options;
  options.runValidityCheck = checked;
  const int32_t result = model.LoadFromPath(mirova::utils::mirova_ustring(path), options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  return 0;
}

}  // namespace peakmemory

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return peakmemory::Make(std::atoll(argv[2]), argv[3]);
  if (argc == 2) return peakmemory::Measure(argv[1], false);
  if (argc == 3 && std::strcmp(argv[1], "--checked") == 0) return peakmemory::Measure(argv[2], true);
  std::fprintf(stderr, "usage: %s --make FACES out.qdx | %s [--checked] model.qdx\n", argv[0], argv[0]);
  return 2;
}
