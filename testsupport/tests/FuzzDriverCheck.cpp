// A fuzz target that only counts its inputs, for the driver's own checks: the
// count is printed at exit, after the driver's summary.
#include <cstdio>

#include "testsupport/FuzzDriver.h"

namespace {

struct InputCount {
  long inputs = 0;
  ~InputCount() { std::printf("inputs: %ld\n", inputs); }
} count;

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() { return {"one", "two", "three"}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
  ++count.inputs;
  return 0;
}
