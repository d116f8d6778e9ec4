#include "common/utils/random.h"

#include <cstdint>
#include <ctime>

namespace mirova::utils {

namespace {

// A generator of our own rather than the C library's rand(): glibc's
// RAND_MAX is 2^31-1, while the scalings below are fixed on 32767. This is
// the classic linear congruential generator with a 15-bit output.
std::uint32_t g_state = 1;

}  // namespace

int RandomNext() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

bool RandomBool() { return RandomNext() % 2 == 0; }

int RandomInt(int a, int b) {
  const int r = RandomNext();
  // The span wraps like 32-bit arithmetic would; unsigned avoids overflow UB.
  const int span = static_cast<int>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a));
  const double offset = static_cast<double>(r) / kRandomMax * span;
  return static_cast<int>(static_cast<std::uint32_t>(a) +
                          static_cast<std::uint32_t>(static_cast<std::int64_t>(offset)));
}

double RandomDouble(double a, double b) {
  return static_cast<double>(RandomNext()) / kRandomMax * (b - a) + a;
}

void SeedRandom() { SeedRandom(static_cast<unsigned int>(std::time(nullptr))); }

void SeedRandom(unsigned int seed) { g_state = seed; }

}  // namespace mirova::utils
