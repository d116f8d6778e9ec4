// Linked into the libFuzzer builds of the fuzz targets in place of our own
// driver: with MIROVA_FUZZ_SEED_DIR set, the target writes its seeds into
// that folder and exits, so that a campaign starts from well-formed input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/FuzzDriver.h"

__attribute__((weak)) std::vector<std::string> MirovaFuzzSeeds() { return {}; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("MIROVA_FUZZ_SEED_DIR");
  if (folder == nullptr || *folder == '\0') return 0;
  const std::vector<std::string> seeds = MirovaFuzzSeeds();
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(folder) + "/seed-" + std::to_string(i);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(seeds[i].data(), 1, seeds[i].size(), out) != seeds[i].size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    std::fclose(out);
  }
  std::printf("wrote %zu seeds into %s\n", seeds.size(), folder);
  std::exit(0);
}
