// Deterministic stand-in for libFuzzer's main: a fixed seed, so that a failure
// seen in CI is seen again on the developer's machine with the same -runs.
//
//   mirova_fuzz <target> [-runs=N] [-max_total_time=S] [-min_runs=M]
//
// The seeds run first, always all of them; then N generated inputs, or fewer
// when S seconds have passed since the start, but never fewer than M. The
// inputs come in the same order however many run, so a failure cut short by
// the time limit on one machine is found again with the same -runs on another.
#include "testsupport/FuzzDriver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

std::string Mutate(std::string input, std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 5);
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    const size_t size = input.size();
    switch (kind(rng)) {
      case 0:  // flip a bit
        if (size) input[rng() % size] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // random byte
        if (size) input[rng() % size] = static_cast<char>(rng());
        break;
      case 2:  // insert bytes
        input.insert(size ? rng() % (size + 1) : 0, std::string(1 + rng() % 8, static_cast<char>(rng())));
        break;
      case 3:  // erase a run
        if (size) {
          const size_t at = rng() % size;
          input.erase(at, 1 + rng() % (size - at));
        }
        break;
      case 4:  // interesting values: lengths and counts at their limits
        if (size >= 4) {
          static const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFE};
          const uint32_t v = values[rng() % (sizeof(values) / sizeof(values[0]))];
          std::memcpy(&input[rng() % (size - 3)], &v, 4);
        }
        break;
      default:  // truncate
        if (size) input.resize(rng() % size);
        break;
    }
  }
  return input;
}

}  // namespace

int RunFuzzDriver(int argc, char** argv, FuzzTestOneInput test_one_input, FuzzSeeds fuzz_seeds) {
  const auto start = std::chrono::steady_clock::now();
  long runs = 10000;
  long min_runs = 0;
  long max_seconds = -1;  // no limit
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) runs = std::strtol(argv[i] + 6, nullptr, 10);
    if (std::strncmp(argv[i], "-min_runs=", 10) == 0) min_runs = std::strtol(argv[i] + 10, nullptr, 10);
    if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) max_seconds = std::strtol(argv[i] + 16, nullptr, 10);
  }
  const auto deadline = start + std::chrono::seconds(max_seconds < 0 ? 0 : max_seconds);
  std::mt19937_64 rng(0x5eed);
  const std::vector<std::string> seeds = fuzz_seeds ? fuzz_seeds() : std::vector<std::string>{};
  for (const std::string& seed : seeds) {
    test_one_input(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
  }
  long run = 0;
  for (; run < runs; ++run) {
    if (max_seconds >= 0 && run >= min_runs && std::chrono::steady_clock::now() >= deadline) break;
    std::string input;
    if (!seeds.empty() && rng() % 4 != 0) {
      input = Mutate(seeds[rng() % seeds.size()], rng);
    } else {
      input.resize(rng() % 512);
      for (char& c : input) c = static_cast<char>(rng());
    }
    test_one_input(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  if (run < runs) {
    std::printf("fuzz: %ld runs of %ld (time limit of %ld s), %zu seeds, no crash\n", run, runs, max_seconds,
                seeds.size());
  } else {
    std::printf("fuzz: %ld runs, %zu seeds, no crash\n", runs, seeds.size());
  }
  return 0;
}
