// The one program of an ordinary build that holds every fuzz target: a link
// per target cost more than running all of them, so they share one binary
// and the first argument picks the target.
#include <cstdio>
#include <cstring>

#include "testsupport/FuzzDriver.h"

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (size_t i = 0; i < kFuzzTargetCount; ++i) {
      if (std::strcmp(argv[1], kFuzzTargets[i].name) == 0) {
        return RunFuzzDriver(argc - 1, argv + 1, kFuzzTargets[i].test_one_input, kFuzzTargets[i].seeds);
      }
    }
    std::fprintf(stderr, "unknown fuzz target: %s\n", argv[1]);
  }
  std::fprintf(stderr, "usage: %s <target> [-runs=N] [-max_total_time=S] [-min_runs=M]\ntargets:\n",
               argc > 0 ? argv[0] : "mirova_fuzz");
  for (size_t i = 0; i < kFuzzTargetCount; ++i) std::fprintf(stderr, "  %s\n", kFuzzTargets[i].name);
  return 2;
}
