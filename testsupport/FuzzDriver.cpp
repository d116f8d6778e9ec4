// Deterministic stand-in for libFuzzer's main: a fixed seed, so that a failure
// seen in CI is seen again on the developer's machine with the same -runs.
//
//   mirova_fuzz <target> [-runs=N] [-max_total_time=S] [-min_runs=M]
//               [-artifact_prefix=P]
//
// The seeds run first, always all of them; then N generated inputs, or fewer
// when S seconds have passed since the start, but never fewer than M. The
// inputs come in the same order however many run, so a failure cut short by
// the time limit on one machine is found again with the same -runs on another.
// An input that ends the process on a fatal signal (a failed check aborts) is
// written to P followed by crash-<run>, where libFuzzer would keep it, so that
// it can be replayed, minimised and kept as a test.
#include "testsupport/FuzzDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The input being run and where it goes should it end the process; the
// handler only uses calls that are safe in a signal handler.
struct Current {
  const std::string* input = nullptr;
  char path[4096] = {};
} current;

void KeepCrashingInput(int signal_number) {
  if (current.input != nullptr && current.path[0] != '\0') {
    const int fd = ::open(current.path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      const char* at = current.input->data();
      size_t left = current.input->size();
      while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written <= 0) break;
        at += written;
        left -= static_cast<size_t>(written);
      }
      ::close(fd);
      static const char kept[] = "fuzz: the input that ended the run is kept in ";
      (void)!::write(STDERR_FILENO, kept, sizeof kept - 1);
      (void)!::write(STDERR_FILENO, current.path, std::strlen(current.path));
      (void)!::write(STDERR_FILENO, "\n", 1);
    }
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void KeepCrashingInputs() {
  for (const int signal_number : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal_number, KeepCrashingInput);
}

// Runs one input, naming it for the handler first.
void RunOne(FuzzTestOneInput test_one_input, const std::string& input, const char* prefix, const char* name) {
  if (prefix != nullptr) {
    std::snprintf(current.path, sizeof current.path, "%s%s", prefix, name);
    current.input = &input;
  }
  test_one_input(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  current.input = nullptr;
}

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
  const char* artifact_prefix = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-artifact_prefix=", 17) == 0) artifact_prefix = argv[i] + 17;
    if (std::strncmp(argv[i], "-runs=", 6) == 0) runs = std::strtol(argv[i] + 6, nullptr, 10);
    if (std::strncmp(argv[i], "-min_runs=", 10) == 0) min_runs = std::strtol(argv[i] + 10, nullptr, 10);
    if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) max_seconds = std::strtol(argv[i] + 16, nullptr, 10);
  }
  const auto deadline = start + std::chrono::seconds(max_seconds < 0 ? 0 : max_seconds);
  std::mt19937_64 rng(0x5eed);
  if (artifact_prefix != nullptr) KeepCrashingInputs();
  const std::vector<std::string> seeds = fuzz_seeds ? fuzz_seeds() : std::vector<std::string>{};
  for (size_t index = 0; index < seeds.size(); ++index) {
    RunOne(test_one_input, seeds[index], artifact_prefix, ("crash-seed-" + std::to_string(index)).c_str());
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
    RunOne(test_one_input, input, artifact_prefix, ("crash-" + std::to_string(run)).c_str());
  }
  if (run < runs) {
    std::printf("fuzz: %ld runs of %ld (time limit of %ld s), %zu seeds, no crash\n", run, runs, max_seconds,
                seeds.size());
  } else {
    std::printf("fuzz: %ld runs, %zu seeds, no crash\n", runs, seeds.size());
  }
  return 0;
}
