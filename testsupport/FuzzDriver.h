// What a fuzz target defines. The driver (FuzzDriver.cpp) feeds it random
// bytes and mutations of the seeds; built with clang's -fsanitize=fuzzer the
// same target runs under libFuzzer instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Optional: well-formed inputs worth mutating. A target that defines this
// gets most of its runs spent near valid input instead of on pure noise.
std::vector<std::string> MirovaFuzzSeeds();

using FuzzTestOneInput = int (*)(const uint8_t* data, size_t size);
using FuzzSeeds = std::vector<std::string> (*)();

// Runs one target with the driver's options (argv[0] is the target's name);
// seeds may be null. Answers the process's exit status.
int RunFuzzDriver(int argc, char** argv, FuzzTestOneInput test_one_input, FuzzSeeds seeds);

// The targets linked into the one fuzz program of an ordinary build; the
// build writes the table.
struct FuzzTarget {
  const char* name;
  FuzzTestOneInput test_one_input;
  FuzzSeeds seeds;
};
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
