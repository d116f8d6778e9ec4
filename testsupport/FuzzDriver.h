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
